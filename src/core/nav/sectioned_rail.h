#pragma once

#include "core/nav/app_destination.h"

#include <QSet>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace kelvanto {

class NewLeadsService;

// Why a destination is highlighted, one line each (new leads, leads or deals needing attention);
// empty when it is not. Shared by the rail and the drawer.
QStringList highlightReasons(const NewLeadsService* newLeads, AppDestination d);
// The text colour of a highlighted destination.
QColor highlightColor();

// The wide window's side rail: sections with headers and destination tiles, 200 pixels wide when
// pinned open, 84 when collapsed. Pinned open, a section can be folded away by its header
// (remembered in "nav_sections_collapsed_v1"), except the one holding the shown destination.
class SectionedRail : public QWidget {
    Q_OBJECT
public:
    SectionedRail(AppDestination current, QList<NavSection> sections, bool pinned, NewLeadsService* newLeads,
                  QWidget* parent = nullptr);

    void setSections(QList<NavSection> sections);
    void setPinned(bool pinned);
    bool isPinned() const { return m_pinned; }
    QSet<QString> collapsedSections() const { return m_collapsed; }
    // Highlight reasons of a tile (one line each); empty when it is not highlighted.
    QStringList highlightReasons(AppDestination d) const;

    QScrollArea* scrollArea() const { return m_scroll; }
    // The tile of the shown destination, when its section shows tiles.
    QWidget* currentTile() const;

signals:
    void destinationChosen(AppDestination d);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void revealCurrent();
    void toggleSection(const QString& title);

    AppDestination m_current;
    QList<NavSection> m_sections;
    bool m_pinned;
    NewLeadsService* m_newLeads;
    QSet<QString> m_collapsed;
    bool m_collapsedRead = false;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
};

}  // namespace kelvanto
