#pragma once

#include "features/pipeline/data/pipeline_models.h"

#include <QPair>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace kelvanto {

// Which of the sidebar's panels are open, keyed in their fixed order: summary, details, source,
// person, participants, organisation, history.
using SidebarPanels = QList<QPair<QString, bool>>;

// The panels as they open when nothing is stored.
SidebarPanels defaultSidebarPanels();
// The panels from the stored list ("key=1" open, "key=<anything else>" closed); entries without
// "=", starting with it, or naming no panel are skipped. No list gives the defaults.
SidebarPanels restoreSidebarPanels(const std::optional<QStringList>& stored);
// The stored form: one "key=1" or "key=0" per panel, in order.
QStringList storedSidebarPanels(const SidebarPanels& panels);

// The preferences key that holds the stored form, shared by every deal.
inline const QString kSidebarPanelsKey = QStringLiteral("deal_sidebar_expanded_v1");

// The facts of one deal: a summary that is always open, six panels that fold open and shut, and
// the update and creation dates. Which panels are open is remembered for every deal.
class DealSidebar : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openCompany;
        std::function<void(const QString& email)> openContact;
        std::function<void()> openHistory;
    };
    DealSidebar(const DealDetail& detail, Actions actions, QWidget* parent = nullptr);

    const SidebarPanels& panels() const { return m_panels; }
    bool isOpen(const QString& key) const;
    // Opens or closes a panel and stores the new state.
    void toggle(const QString& key);
    // The heading of a panel (tap to toggle) and its body, filled in if it was not yet.
    QWidget* heading(const QString& key) const;
    QWidget* panelBody(const QString& key);

private:
    void build();
    void applyPanels();
    QWidget* summary();
    QWidget* contactBlock(const DealContact& contact, bool detailed);
    QWidget* detailsBody();
    QWidget* sourceBody();
    QWidget* personBody();
    QWidget* participantsBody();
    QWidget* organisationBody();
    QWidget* historyBody();
    using BodyBuilder = QWidget* (DealSidebar::*)();
    void addPanel(QVBoxLayout* column, const QString& key, const QString& icon, const QString& title,
                  std::optional<qint64> count, BodyBuilder build);
    void fill(const QString& key);

    DealDetail m_detail;
    Actions m_actions;
    SidebarPanels m_panels;
    QHash<QString, QWidget*> m_headings;
    QHash<QString, QWidget*> m_bodies;
    // A panel's content is built when it first opens: a deal with hundreds of contacts would
    // otherwise build a block for each behind a closed heading.
    QHash<QString, BodyBuilder> m_unbuilt;
};

}  // namespace kelvanto
