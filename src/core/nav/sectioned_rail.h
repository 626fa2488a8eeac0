#pragma once

#include "core/nav/app_destination.h"

#include <QSet>
#include <QWidget>

class QVBoxLayout;

namespace kelvanto {

class NewLeadsService;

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

signals:
    void destinationChosen(AppDestination d);

private:
    void rebuild();
    void toggleSection(const QString& title);

    AppDestination m_current;
    QList<NavSection> m_sections;
    bool m_pinned;
    NewLeadsService* m_newLeads;
    QSet<QString> m_collapsed;
    bool m_collapsedRead = false;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
};

}  // namespace kelvanto
