/*
 * Turns the backend's JSON replies into plain lead structs and holds the rules that label, filter
 * and sort them for display. Each model has a static reader that fills a default-built struct key
 * by key through the strict helpers, and the nested readers (board, league) reuse the lead's own.
 * The display half takes leads by const reference and returns new text or lists, so nothing here
 * changes its input or shares state between calls. The column view runs in a fixed order: filter,
 * sort a list of indexes, then copy the leads out in that order.
 */
#include "features/leads/data/lead_models.h"

#include "core/format.h"
#include "core/source_labels.h"
#include "core/util/json_read.h"
#include "core/util/strict_json.h"

#include <QDateTime>

#include <algorithm>
#include <numeric>

namespace kelvanto {

using namespace Qt::StringLiterals;

namespace {

// Folds absent and empty into one value, so use it only where that difference does not matter.
QString orEmpty(const std::optional<QString>& s) {
    return s.value_or(QString());
}

// An empty string counts as absent, but nothing is trimmed: a single space still counts as
// present.
bool present(const std::optional<QString>& s) {
    return s && !s->isEmpty();
}

}  // namespace

// ---- Lead ----

Lead Lead::fromJson(const QJsonObject& j) {
    // Ids go through the required reader, while counters and status carry a fallback that repeats
    // the struct's own initial value. Keep the two in step when either changes.
    Lead l;
    l.leadId = strict::requiredInt(j, u"leadId"_s);
    l.stageId = strict::requiredInt(j, u"stageId"_s);
    l.title = strict::text(j, u"title"_s);
    l.contactName = strict::optText(j, u"contactName"_s);
    l.contactEmail = strict::optText(j, u"contactEmail"_s);
    l.contactPhone = strict::optText(j, u"contactPhone"_s);
    l.organisation = strict::optText(j, u"organisation"_s);
    l.companyNumber = strict::optText(j, u"companyNumber"_s);
    l.companyName = strict::optText(j, u"companyName"_s);
    l.source = strict::optText(j, u"source"_s);
    l.sourceRef = strict::optText(j, u"sourceRef"_s);
    l.ownerUid = strict::optText(j, u"ownerUid"_s);
    l.status = strict::text(j, u"status"_s, u"open"_s);
    l.dealId = strict::optInt(j, u"dealId"_s);
    l.sortOrder = strict::integer(j, u"sortOrder"_s, 0);
    l.createdAt = strict::optText(j, u"createdAt"_s);
    l.updatedAt = strict::optText(j, u"updatedAt"_s);
    l.interactionCount = strict::integer(j, u"interactionCount"_s, 0);
    l.campaignCount = strict::integer(j, u"campaignCount"_s, 0);
    l.archivedReason = strict::optText(j, u"archivedReason"_s);
    l.mergedIntoId = strict::optInt(j, u"mergedIntoId"_s);
    l.attention = strict::flag(j, u"attention"_s);
    l.attentionReason = strict::optText(j, u"attentionReason"_s);
    // Kept optional rather than defaulted to 0, because moreEngaged ranks a lead without a score
    // below one that scored 0.
    l.score = strict::optInt(j, u"score"_s);
    return l;
}

Lead Lead::copyWith(qint64 newStageId) const {
    Lead copy = *this;
    // sortOrder is carried over unchanged, so the copy takes its place in the new stage by its old
    // number: a lead with 3 moved among 1, 2 and 5 lands between 2 and 5.
    copy.stageId = newStageId;
    return copy;
}

bool Lead::isMatched() const {
    return present(companyNumber);
}

bool Lead::isMailshotLead() const {
    // Only the start is compared, so "mailshot-open" and "mailshot-click" both count while
    // "Mailshot-open" does not. An absent source gives false.
    return orEmpty(source).startsWith(u"mailshot"_s);
}

std::optional<QString> Lead::lastCampaign() const {
    const QString ref = orEmpty(sourceRef).trimmed();
    // A reference that itself starts with "mailshot", in any case, is not taken as a campaign
    // name, so leadOrigin falls back to its general wording instead of showing it. What is
    // returned is the trimmed text.
    if (ref.isEmpty() || ref.toLower().startsWith(u"mailshot"_s)) return std::nullopt;
    return ref;
}

QString Lead::subtitle() const {
    QStringList parts;
    if (present(contactName)) parts << *contactName;
    // An empty register name falls through to the organisation, and at most one of the two is
    // shown. With nothing present the join gives an empty string.
    if (present(companyName))
        parts << *companyName;
    else if (present(organisation))
        parts << *organisation;
    return parts.join(u" · "_s);
}

// ---- Stages, board and the other rows ----

LeadStage LeadStage::fromJson(const QJsonObject& j) {
    LeadStage s;
    s.stageId = strict::requiredInt(j, u"stageId"_s);
    s.name = strict::text(j, u"name"_s);
    s.active = strict::flagDefaultTrue(j, u"active"_s);
    (void)strict::optInt(j, u"sortOrder"_s);  // the list's order is the board order
    return s;
}

LeadBoard LeadBoard::fromJson(const QJsonObject& j) {
    // The braces fill the struct by position, so these two reads must stay in the order its
    // members are declared. Stages are not sorted here.
    return LeadBoard{strict::objects(j, u"stages"_s, strict::NonList::empty, &LeadStage::fromJson),
                     strict::objects(j, u"leads"_s, strict::NonList::empty, &Lead::fromJson)};
}

QList<Lead> LeadBoard::leadsFor(qint64 stageId) const {
    QList<Lead> out;
    for (const Lead& l : leads)
        if (l.stageId == stageId) out.append(l);
    // The sort is stable, so leads with equal places keep their order from the reply. That matters
    // because a missing sortOrder reads as 0, and several such leads then tie.
    std::stable_sort(out.begin(), out.end(),
                     [](const Lead& a, const Lead& b) { return a.sortOrder < b.sortOrder; });
    return out;
}

LeadActivity LeadActivity::fromJson(const QJsonObject& j) {
    LeadActivity a;
    // leadId is checked below but not stored, so code that needs the owning lead must remember
    // which one it asked for.
    a.activityId = strict::requiredInt(j, u"activityId"_s);
    (void)strict::requiredInt(j, u"leadId"_s);
    a.type = strict::text(j, u"type"_s, u"note"_s);
    a.subject = strict::optText(j, u"subject"_s);
    a.body = strict::optText(j, u"body"_s);
    // Entries written on the lead (notes, tasks, mailshot events) carry only the time they were
    // made; without it the timeline showed them with no day at all.
    a.activityAt = strict::optText(j, u"activityAt"_s);
    // createdAt is read only when activityAt is absent or blank, and it replaces the blank text
    // even when it is itself absent.
    if (!a.activityAt || a.activityAt->trimmed().isEmpty()) a.activityAt = strict::optText(j, u"createdAt"_s);
    return a;
}

LeadSignal LeadSignal::fromJson(const QJsonObject& j) {
    LeadSignal s;
    s.signalId = strict::requiredInt(j, u"signalId"_s);
    s.email = strict::text(j, u"email"_s);
    s.emailDomain = strict::optText(j, u"emailDomain"_s);
    s.openCount = strict::integer(j, u"openCount"_s, 0);
    s.clickCount = strict::integer(j, u"clickCount"_s, 0);
    s.lastCampaign = strict::optText(j, u"lastCampaign"_s);
    s.companyNumber = strict::optText(j, u"companyNumber"_s);
    s.companyName = strict::optText(j, u"companyName"_s);
    // Carried but not kept; still numbers or absent.
    for (const QString& key : {u"bounceCount"_s, u"eventCount"_s, u"leadId"_s}) (void)strict::optInt(j, key);
    return s;
}

// Same test as Lead::isMatched: the number decides, so a company name alone is not enough.
bool LeadSignal::hasCompany() const {
    return present(companyNumber);
}

LeagueEntry LeagueEntry::fromJson(const QJsonObject& j) {
    LeagueEntry e;
    // A league row is flat: the lead's own keys and the engagement counters sit in the same
    // object, so the whole object goes to the lead reader first.
    e.lead = Lead::fromJson(j);
    e.score = strict::integer(j, u"score"_s, 0);
    e.openCount = strict::integer(j, u"openCount"_s, 0);
    e.clickCount = strict::integer(j, u"clickCount"_s, 0);
    return e;
}

MergePreview MergePreview::fromJson(const QJsonObject& j) {
    MergePreview m;
    m.activitiesMoved = strict::integer(j, u"activitiesMoved"_s, 0);
    m.companyActivitiesMoved = strict::integer(j, u"companyActivitiesMoved"_s, 0);
    // An absent list reads as empty, but a value of another type fails, unlike the board's lists.
    m.fieldsFilled = strict::texts(j, u"fieldsFilled"_s, strict::NonList::emptyIfAbsent);
    return m;
}

QStringList MergePreview::filledLabels() const {
    QStringList out;
    out.reserve(fieldsFilled.size());
    // One label comes out for each key, in the same order, with repeats kept.
    for (const QString& f : fieldsFilled) {
        if (f == u"contact_name")
            out << u"contact name"_s;
        else if (f == u"contact_email")
            out << u"email"_s;
        else if (f == u"contact_phone")
            out << u"phone"_s;
        else if (f == u"company_number")
            out << u"company"_s;
        else
            out << f;  // "organisation" reads as itself
    }
    return out;
}

// ---- Filters and sorts ----

QList<LeadOriginFilter> allLeadOriginFilters() {
    using F = LeadOriginFilter;
    // Kept by hand: a new filter must be added here as well as in label and matches, and nothing
    // at compile time ties this list to the enum.
    return {F::all, F::mailshot, F::enquiry, F::imported, F::manual};
}

QString label(LeadOriginFilter filter) {
    switch (filter) {
        case LeadOriginFilter::all:
            return u"All sources"_s;
        case LeadOriginFilter::mailshot:
            return u"Mailshot engagement"_s;
        case LeadOriginFilter::enquiry:
            return u"Website enquiries"_s;
        case LeadOriginFilter::imported:
            return u"Imported"_s;
        case LeadOriginFilter::manual:
            return u"Added by hand"_s;
    }
    // Reached only for a value outside the enumerators; the switch has no default, so compilers
    // can warn when one is left out.
    return {};
}

bool matches(LeadOriginFilter filter, const Lead& lead) {
    // The trimmed source serves the exact comparisons only; the mailshot case asks the lead, which
    // does not trim. So " enquiry " matches enquiry, while " mailshot-open" matches only the all
    // filter.
    const QString source = orEmpty(lead.source).trimmed();
    switch (filter) {
        case LeadOriginFilter::all:
            return true;
        case LeadOriginFilter::mailshot:
            return lead.isMailshotLead();
        case LeadOriginFilter::enquiry:
            return source == u"enquiry";
        case LeadOriginFilter::imported:
            return source == u"import";
        case LeadOriginFilter::manual:
            // A lead with no source at all counts as added by hand. Any other source, such as
            // "referral", shows only under all.
            return source.isEmpty() || source == u"manual";
    }
    return false;
}

QList<LeadSort> allLeadSorts() {
    using S = LeadSort;
    return {S::stageOrder, S::newestFirst, S::oldestFirst, S::recentlyUpdated, S::mostEngaged, S::nameAZ};
}

QString label(LeadSort sort) {
    switch (sort) {
        case LeadSort::stageOrder:
            return u"Manual order"_s;
        case LeadSort::newestFirst:
            return u"Newest added"_s;
        case LeadSort::oldestFirst:
            return u"Oldest added"_s;
        case LeadSort::recentlyUpdated:
            return u"Recently updated"_s;
        case LeadSort::mostEngaged:
            return u"Most engaged"_s;
        case LeadSort::nameAZ:
            return u"Name A–Z"_s;
    }
    return {};
}

// ---- Display rules ----

QString leadOrigin(const Lead& lead) {
    if (lead.isMailshotLead()) {
        // The source is known to be present here, since isMailshotLead is false without one. A
        // mailshot source other than these two exact strings reads as "Engaged".
        const QString verb = lead.source == u"mailshot-click"_s  ? u"Clicked"_s
                             : lead.source == u"mailshot-open"_s ? u"Opened"_s
                                                                 : u"Engaged"_s;
        // With source "mailshot-click" and reference "Spring" this gives "Clicked: Spring";
        // without a usable reference the next line gives "Clicked a mailshot".
        if (const std::optional<QString> campaign = lead.lastCampaign()) return verb + u": "_s + *campaign;
        return verb + u" a mailshot"_s;
    }
    return sourceLabel(orEmpty(lead.source));
}

QString leadEngagementSummary(const Lead& lead) {
    QStringList parts;
    // A count of 1 is left out because it shows no repeat. Three interactions in one campaign give
    // "3 interactions" with no campaign part.
    if (lead.interactionCount > 1) parts << QString::number(lead.interactionCount) + u" interactions"_s;
    if (lead.campaignCount > 1) parts << QString::number(lead.campaignCount) + u" campaigns"_s;
    const QString updated = formatIsoRelative(orEmpty(lead.updatedAt));
    if (!updated.isEmpty()) parts << u"updated "_s + updated;
    return parts.join(u" · "_s);
}

namespace {

// Milliseconds since the epoch; none when absent or unparsable.
std::optional<qint64> instant(const std::optional<QString>& iso) {
    // Times are compared as instants rather than as text, so stamps written with different UTC
    // offsets still order correctly.
    if (!iso) return std::nullopt;
    const std::optional<QDateTime> t = json::parseDateTime(*iso);
    if (!t || !t->isValid()) return std::nullopt;
    return t->toMSecsSinceEpoch();
}

// Unparsable times sort after every parsable one in both directions.
bool dateBefore(const std::optional<qint64>& a, const std::optional<qint64>& b, bool laterFirst) {
    // Two missing times give false both ways, which makes them equal and keeps this a valid
    // ordering for the sort. The direction flag is not consulted here, which is what holds missing
    // times at the end.
    if (!a || !b) return a.has_value() && !b.has_value();
    return laterFirst ? *a > *b : *a < *b;
}

bool moreEngaged(const Lead& a, const Lead& b) {
    // Each test decides only when the values differ; otherwise the next one is tried. Scores of 40
    // and 40 with 5 and 2 interactions put the lead with 5 first.
    if (a.score && b.score && *a.score != *b.score) return *a.score > *b.score;
    if (a.score.has_value() != b.score.has_value()) return a.score.has_value();
    if (a.interactionCount != b.interactionCount) return a.interactionCount > b.interactionCount;
    return a.campaignCount > b.campaignCount;
}

QString searchText(const Lead& l) {
    // The fields are joined by spaces, so a search can run across two neighbours. The origin text
    // is included, so typing "clicked" finds leads labelled that way.
    return QStringList{l.title,
                       orEmpty(l.contactName),
                       orEmpty(l.contactEmail),
                       orEmpty(l.organisation),
                       orEmpty(l.companyName),
                       orEmpty(l.companyNumber),
                       orEmpty(l.sourceRef),
                       leadOrigin(l)}
        .join(u' ')
        .toLower();
}

}  // namespace

QList<Lead> applyLeadViewOptions(const QList<Lead>& leads, LeadOriginFilter origin, const QString& search,
                                 LeadSort sort, bool unmatchedOnly) {
    // A search of spaces only becomes empty and filters nothing.
    const QString needle = search.trimmed().toLower();
    QList<Lead> kept;
    for (const Lead& l : leads) {
        if (!matches(origin, l)) continue;
        if (unmatchedOnly && l.isMatched()) continue;
        // Tested last because it builds a long string for each lead; the cheaper checks above drop
        // what they can first.
        if (!needle.isEmpty() && !searchText(l).contains(needle)) continue;
        kept.append(l);
    }

    // Keys are worked out once per lead, not once per comparison: boards hold thousands.
    std::vector<qsizetype> order(size_t(kept.size()));
    // Sorting moves these indexes, not the leads. kept must not change after this point, since
    // every key list below is matched to it by position.
    std::iota(order.begin(), order.end(), 0);
    auto sortBy = [&](auto before) {
        // Stable, and the indexes start ascending, so ties keep the order the caller passed in.
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return before(a, b); });
    };
    // Takes a pointer to the date member, so one routine serves both createdAt and updatedAt. The
    // keys live only in this call, which is enough because the sort finishes before it returns.
    auto dateSort = [&](auto field, bool laterFirst) {
        std::vector<std::optional<qint64>> keys;
        keys.reserve(order.size());
        for (const Lead& l : kept) keys.push_back(instant(l.*field));
        sortBy([&](qsizetype a, qsizetype b) {
            return dateBefore(keys[size_t(a)], keys[size_t(b)], laterFirst);
        });
    };
    switch (sort) {
        case LeadSort::stageOrder:
            sortBy([&](qsizetype a, qsizetype b) { return kept[a].sortOrder < kept[b].sortOrder; });
            break;
        case LeadSort::newestFirst:
            dateSort(&Lead::createdAt, true);
            break;
        case LeadSort::oldestFirst:
            dateSort(&Lead::createdAt, false);
            break;
        case LeadSort::recentlyUpdated:
            // There is no fallback to createdAt: a lead without an update time goes to the end.
            dateSort(&Lead::updatedAt, true);
            break;
        case LeadSort::mostEngaged:
            sortBy([&](qsizetype a, qsizetype b) { return moreEngaged(kept[a], kept[b]); });
            break;
        case LeadSort::nameAZ: {
            QStringList names;
            names.reserve(kept.size());
            // Lower-casing makes the order ignore case, but the comparison is by character code
            // rather than locale, so a title starting with "é" comes after one starting with "z".
            for (const Lead& l : kept) names << l.title.toLower();
            sortBy([&](qsizetype a, qsizetype b) { return names[a] < names[b]; });
            break;
        }
    }
    QList<Lead> out;
    out.reserve(kept.size());
    // An order of 2, 0, 1 puts the third kept lead first, then the first and the second.
    for (qsizetype i : order) out.append(kept[i]);
    return out;
}

}  // namespace kelvanto
