#pragma once

#include "features/company/data/activity_models.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>

#include <optional>

namespace kelvanto {

// The plain text of an activity's body, which is often an HTML e-mail: scripts and styles go,
// line-ending tags become new lines, other tags blanks, the common entities are decoded, blank
// runs shrink and more than one empty line becomes one. The result is shown as plain text only.
QString activityBodyText(const QString& body);

// The title an entry shows: its display title, read from the plain text of its body when there
// is no subject (an e-mail's HTML would otherwise show its tags).
QString activityTitle(const CompanyActivity& activity);

// The chip label and icon name of an activity type word; an unknown word is its own label.
QString activityTypeLabel(const QString& type);
QString activityTypeIcon(const QString& type);

// The small line under an entry's title: when, with whom, by whom and, while open, when it is due.
QString activitySubtitle(const CompanyActivity& activity);

// True when the entry has a body worth opening: not empty and not just its subject again.
bool activityHasBody(const CompanyActivity& activity);

// What a row shows from an entry's body: its title and whether it opens. Turning a long HTML
// e-mail into text takes milliseconds, so it is worked out once per entry, on a worker thread
// where a whole page arrives. Uses nothing but its argument.
struct TimelineEntryLook {
    QString title;
    bool hasBody = false;
};
TimelineEntryLook timelineEntryLook(const CompanyActivity& activity);
QList<TimelineEntryLook> timelineEntryLooks(const QList<CompanyActivity>& activities);

// The entries of a company's history, in the order the backend gave them.
class CompanyTimelineModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        SubtitleRole = Qt::UserRole + 1,
        IconNameRole,
        OverdueRole,  // not done and due before now
        DoneRole,
        StruckRole,   // done and had a due time: shown struck through
        HasBodyRole,  // opens to its full text
        ActivityIdRole,
        ExpandedRole,  // shows its full text under the row
        BodyTextRole,  // the plain text of the body, worked out when first asked for
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const CompanyActivity& at(int row) const { return m_entries.at(row); }
    const QList<CompanyActivity>& entries() const { return m_entries; }
    int rowOf(qint64 activityId) const;  // -1 when not held

    // `looks`, when given, are the entries' own (timelineEntryLooks); an entry without one has
    // its look worked out at its first paint. Either way it is kept until the entry is replaced
    // with another subject or body.
    void setEntries(QList<CompanyActivity> entries, QList<TimelineEntryLook> looks = {});
    void append(const QList<CompanyActivity>& more, const QList<TimelineEntryLook>& looks = {});
    void replaceAt(int row, CompanyActivity activity);

    // Entries shown with their full text. A new first page starts with every entry closed; more
    // pages and done ticks leave them as they are.
    void setExpanded(int row, bool expanded);
    QList<int> expandedRows() const;

private:
    const TimelineEntryLook& lookAt(int row) const;

    QList<CompanyActivity> m_entries;
    mutable QList<std::optional<TimelineEntryLook>> m_looks;  // beside m_entries
    QSet<qint64> m_expanded;                                  // activity ids
    mutable QHash<qint64, QString> m_bodyTexts;               // of expanded entries, by activity id
};

}  // namespace kelvanto
