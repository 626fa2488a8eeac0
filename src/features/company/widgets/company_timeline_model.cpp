/*
 * Turns activities into the rows of a history list: free functions derive the title, subtitle,
 * label and icon of one entry, and the model hands them to views through its roles. m_looks runs
 * parallel to m_entries by row, while the open rows and converted body texts are keyed by activity
 * id, so appending a page disturbs neither. Both caches are mutable because the const data() fills
 * them on first demand. setEntries() starts all this state afresh, append() extends it, and
 * replaceAt() drops what a changed subject or body makes stale.
 */
#include "features/company/widgets/company_timeline_model.h"

#include "core/format.h"

#include <QRegularExpression>

namespace kelvanto {

// Markup goes before entities are decoded; the other way round, "&lt;b&gt;" written as text would
// turn into a tag and be removed. "<p>Hi&nbsp;Bo</p><p>2 &lt; 3</p>" first gets a new line for
// each "</p>" and a blank for each "<p>", then its entities decoded, and ends as "Hi Bo", a new
// line and " 2 < 3".
QString activityBodyText(const QString& body) {
    using RE = QRegularExpression;
    // The back reference ties the closing tag to the one that opened, and the lazy match stops at
    // the first such end, so text between two scripts survives. This has to run before the general
    // tag pattern, which would remove the tags and leave the code between them as text.
    static const RE scripts(QStringLiteral("<(script|style)[^>]*>[\\s\\S]*?<\\/\\1>"),
                            RE::CaseInsensitiveOption);
    static const RE breaks(QStringLiteral("<br\\s*/?>"), RE::CaseInsensitiveOption);
    static const RE blockEnds(QStringLiteral("</(p|div|tr|li|h[1-6])>"), RE::CaseInsensitiveOption);
    static const RE tags(QStringLiteral("<[^>]+>"));
    static const RE blanks(QStringLiteral("[ \\t]+"));
    static const RE emptyLines(QStringLiteral("\\n{3,}"));

    QString text = body;
    text.replace(scripts, QStringLiteral(" "));
    text.replace(breaks, QStringLiteral("\n"));
    text.replace(blockEnds, QStringLiteral("\n"));
    text.replace(tags, QStringLiteral(" "));
    // "&amp;" before "&lt;"/"&gt;": an escaped entity ("&amp;lt;") reads as the entity's text.
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    // Runs after "&nbsp;" and the tags have become blanks, so those shrink too. The pattern leaves
    // new lines alone, since the next step counts them.
    text.replace(blanks, QStringLiteral(" "));
    text.replace(emptyLines, QStringLiteral("\n\n"));
    return text.trimmed();
}

namespace {

struct TimelineTypeLook {
    const char* type;
    const char* label;
    const char* icon;
};

constexpr TimelineTypeLook kTimelineTypes[] = {
    {"call", "Calls", "call"},
    {"email", "Emails", "email"},
    {"note", "Notes", "sticky_note_2"},
    {"task", "Tasks", "task_alt"},
    {"meeting", "Meetings", "groups"},
    {"linkedin", "LinkedIn", "person_search"},
    {"deadline", "Deadlines", "alarm"},
    {"lunch", "Lunches", "restaurant"},
    {"stage_change", "Stage changes", "radio_button_unchecked"},
    {"document", "Documents", "description"},
};

// The match is exact, case included. The pointer leads into the constant table and so stays valid;
// null means an unknown word, for which each caller has its own fallback.
const TimelineTypeLook* timelineLookOf(const QString& type) {
    for (const TimelineTypeLook& look : kTimelineTypes)
        if (type == QLatin1String(look.type)) return &look;
    return nullptr;
}

bool isBlankText(const std::optional<QString>& text) {
    return !text || text->trimmed().isEmpty();
}

}  // namespace

QString activityTypeLabel(const QString& type) {
    const TimelineTypeLook* look = timelineLookOf(type);
    return look ? QString::fromLatin1(look->label) : type;
}

QString activityTypeIcon(const QString& type) {
    const TimelineTypeLook* look = timelineLookOf(type);
    return QString::fromLatin1(look ? look->icon : "radio_button_unchecked");
}

// The copy carries the plain body, so displayTitle() works on text without tags while the caller's
// entry stays untouched. An entry with a subject, or with no body, skips both the copy and the
// conversion.
QString activityTitle(const CompanyActivity& a) {
    if (isBlankText(a.subject) && a.body) {
        CompanyActivity readable = a;
        readable.body = activityBodyText(*a.body);
        return readable.displayTitle();
    }
    return a.displayTitle();
}

// Parts without a value are left out, so the separator never stands alone: an open entry with a
// contact and a due date but nothing else reads "with Ann · due " and the date. A done entry loses
// its due part.
QString activitySubtitle(const CompanyActivity& a) {
    QStringList parts;
    if (const QString at = formatIsoDate(a.activityAt.value_or(QString())); !at.isEmpty()) parts << at;
    if (!isBlankText(a.contactName)) parts << QStringLiteral("with ") + a.contactName->trimmed();
    if (!isBlankText(a.actorName)) parts << QStringLiteral("by ") + a.actorName->trimmed();
    if (!a.done) {
        if (const QString due = formatIsoDate(a.dueAt.value_or(QString())); !due.isEmpty())
            parts << QStringLiteral("due ") + due;
    }
    return parts.join(QStringLiteral(" · "));
}

// Compares the stored body, not its plain text, so no conversion is needed. The subject "Call
// back" with the body " Call back " counts as having no body, since both sides are trimmed.
bool activityHasBody(const CompanyActivity& a) {
    const QString body = a.body.value_or(QString()).trimmed();
    return !body.isEmpty() && body != a.subject.value_or(QString()).trimmed();
}

TimelineEntryLook timelineEntryLook(const CompanyActivity& activity) {
    return TimelineEntryLook{activityTitle(activity), activityHasBody(activity)};
}

// Look i belongs to activity i; setEntries() and append() pair them by position.
QList<TimelineEntryLook> timelineEntryLooks(const QList<CompanyActivity>& activities) {
    QList<TimelineEntryLook> looks;
    looks.reserve(activities.size());
    for (const CompanyActivity& a : activities) looks.append(timelineEntryLook(a));
    return looks;
}

// A list has no children, so a valid parent must answer 0.
int CompanyTimelineModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant CompanyTimelineModel::data(const QModelIndex& index, int role) const {
    // Past this check the row is within m_entries, which at() and lookAt() below require.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const CompanyActivity& a = m_entries.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return lookAt(index.row()).title;
        case SubtitleRole:
            return activitySubtitle(a);
        case IconNameRole:
            return activityTypeIcon(a.activityType);
        case OverdueRole:
            return a.overdue();
        case DoneRole:
            return a.done;
        case StruckRole:
            return a.done && a.dueAt.has_value();
        case HasBodyRole:
            return lookAt(index.row()).hasBody;
        case ActivityIdRole:
            return a.activityId;
        case ExpandedRole:
            return m_expanded.contains(a.activityId);
        case BodyTextRole: {
            // The converted text is kept by activity id, so repaints and resizes of an open row do
            // not convert it again. A missing body is stored as an empty text.
            auto it = m_bodyTexts.constFind(a.activityId);
            if (it == m_bodyTexts.cend())
                it = m_bodyTexts.insert(a.activityId, activityBodyText(a.body.value_or(QString())));
            return *it;
        }
        default:
            return {};
    }
}

QHash<int, QByteArray> CompanyTimelineModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(SubtitleRole, "subtitle");
    names.insert(IconNameRole, "iconName");
    names.insert(OverdueRole, "overdue");
    names.insert(DoneRole, "done");
    names.insert(StruckRole, "struck");
    names.insert(HasBodyRole, "hasBody");
    names.insert(ActivityIdRole, "activityId");
    names.insert(ExpandedRole, "expanded");
    names.insert(BodyTextRole, "bodyText");
    return names;
}

// Needs a row in range and m_looks as long as m_entries. The reference points into m_looks, so use
// it before the entries change.
const TimelineEntryLook& CompanyTimelineModel::lookAt(int row) const {
    std::optional<TimelineEntryLook>& look = m_looks[row];
    if (!look) look = timelineEntryLook(m_entries.at(row));
    return *look;
}

int CompanyTimelineModel::rowOf(qint64 activityId) const {
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).activityId == activityId) return i;
    return -1;
}

void CompanyTimelineModel::setEntries(QList<CompanyActivity> entries, QList<TimelineEntryLook> looks) {
    beginResetModel();
    m_entries = std::move(entries);
    m_expanded.clear();
    m_bodyTexts.clear();
    // One empty slot per entry. Looks are taken over just when their number matches: 25 looks for
    // 25 entries fill the slots, while an empty or uneven list leaves them to lookAt().
    m_looks = QList<std::optional<TimelineEntryLook>>(m_entries.size());
    if (looks.size() == m_entries.size())
        for (qsizetype i = 0; i < looks.size(); ++i) m_looks[i] = std::move(looks[i]);
    endResetModel();
}

void CompanyTimelineModel::append(const QList<CompanyActivity>& more, const QList<TimelineEntryLook>& looks) {
    // An empty page would announce a last row before the first, which beginInsertRows() does not
    // allow.
    if (more.isEmpty()) return;
    const int first = int(m_entries.size());
    // The last row is inclusive: 25 entries held and 10 more announce rows 25 to 34.
    beginInsertRows({}, first, first + int(more.size()) - 1);
    m_entries.append(more);
    // Keeps the looks already worked out and adds empty slots for the new rows.
    m_looks.resize(m_entries.size());
    if (looks.size() == more.size())
        for (qsizetype i = 0; i < looks.size(); ++i) m_looks[first + i] = looks[i];
    endInsertRows();
}

void CompanyTimelineModel::replaceAt(int row, CompanyActivity activity) {
    if (row < 0 || row >= m_entries.size()) return;
    // A tick leaves the subject and the body as they were: so does their look.
    if (activity.subject != m_entries[row].subject || activity.body != m_entries[row].body) {
        // Must happen before the entry is overwritten, because the old id is the key of the cached
        // text.
        m_looks[row].reset();
        m_bodyTexts.remove(m_entries[row].activityId);
    }
    m_entries[row] = std::move(activity);
    // No roles are named, which tells views that any of them may have changed.
    emit dataChanged(index(row), index(row));
}

void CompanyTimelineModel::setExpanded(int row, bool expanded) {
    if (row < 0 || row >= m_entries.size()) return;
    const qint64 id = m_entries.at(row).activityId;
    // Setting the state a row already has sends no signal, so views do not lay it out again for
    // nothing.
    if (m_expanded.contains(id) == expanded) return;
    if (expanded)
        m_expanded.insert(id);
    else
        m_expanded.remove(id);
    emit dataChanged(index(row), index(row), {ExpandedRole});
}

QList<int> CompanyTimelineModel::expandedRows() const {
    QList<int> rows;
    if (m_expanded.isEmpty()) return rows;
    // Walks the entries rather than the set, which has no order, so the rows come out ascending.
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_expanded.contains(m_entries.at(i).activityId)) rows.append(i);
    return rows;
}

}  // namespace kelvanto

#include "moc_company_timeline_model.cpp"
