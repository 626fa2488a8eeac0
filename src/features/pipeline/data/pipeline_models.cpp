#include "features/pipeline/data/pipeline_models.h"

#include "core/format.h"
#include "core/util/json_read.h"
#include "core/util/strict_json.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kelvanto {

namespace {

using namespace strict;
using namespace Qt::StringLiterals;

bool blank(const std::optional<QString>& s) {
    return !s || s->trimmed().isEmpty();
}

std::optional<QDateTime> parsedDate(const std::optional<QString>& s) {
    if (!s) return std::nullopt;
    return json::parseDateTime(*s);
}

}  // namespace

// ---- Deal ----

Deal Deal::fromJson(const QJsonObject& o) {
    Deal d;
    d.dealId = requiredInt(o, u"dealId"_s);
    d.companyNumber = text(o, u"companyNumber"_s);
    d.companyName = optText(o, u"companyName"_s);
    d.companyStatus = optText(o, u"companyStatus"_s);
    d.stageId = requiredInt(o, u"stageId"_s);
    d.title = text(o, u"title"_s);
    d.value = optNumber(o, u"value"_s);
    d.primaryEmail = optText(o, u"primaryEmail"_s);
    d.ownerUid = optText(o, u"ownerUid"_s);
    d.status = text(o, u"status"_s, QStringLiteral("open"));
    d.expectedClose = optText(o, u"expectedClose"_s);
    d.sortOrder = integer(o, u"sortOrder"_s, 0);
    d.stageName = optText(o, u"stageName"_s);
    d.stageIsWon = flag(o, u"stageIsWon"_s);
    d.stageIsLost = flag(o, u"stageIsLost"_s);
    d.nextActivityAt = optText(o, u"nextActivityAt"_s);
    d.attention = flag(o, u"attention"_s);
    d.attentionReason = optText(o, u"attentionReason"_s);
    d.myPermission = optText(o, u"myPermission"_s);
    d.createdAt = optText(o, u"createdAt"_s);
    d.updatedAt = optText(o, u"updatedAt"_s);
    d.closedAt = optText(o, u"closedAt"_s);
    d.closeReason = optText(o, u"closeReason"_s);
    d.closeDateExact = flag(o, u"closeDateExact"_s);
    d.pipedrivePipeline = optText(o, u"pipedrivePipeline"_s);
    return d;
}

std::optional<QString> Deal::valueLabel() const {
    if (!value) return std::nullopt;
    return formatMoney(*value);
}

QString Deal::companyDisplay() const {
    const QString name = companyName.value_or(QString()).trimmed();
    if (!name.isEmpty()) return name;
    return QStringLiteral("No. ") + companyNumber;
}

std::optional<QDateTime> Deal::nextActivityDate() const {
    return parsedDate(nextActivityAt);
}

bool Deal::hasNextActivity() const {
    return nextActivityAt && !nextActivityAt->isEmpty();
}

bool Deal::canManage() const {
    return !myPermission || *myPermission == QLatin1String("manage");
}

bool Deal::canEdit() const {
    return !myPermission || *myPermission != QLatin1String("view");
}

Deal Deal::copyWith(std::optional<qint64> newStageId, std::optional<qint64> newSortOrder) const {
    Deal copy = *this;
    if (newStageId) copy.stageId = *newStageId;
    if (newSortOrder) copy.sortOrder = *newSortOrder;
    return copy;
}

// ---- Stages and the board ----

PipelineStage PipelineStage::fromJson(const QJsonObject& o) {
    PipelineStage s;
    s.stageId = requiredInt(o, u"stageId"_s);
    s.name = text(o, u"name"_s);
    s.sortOrder = integer(o, u"sortOrder"_s, 0);
    s.isWon = flag(o, u"isWon"_s);
    s.isLost = flag(o, u"isLost"_s);
    s.active = flagDefaultTrue(o, u"active"_s);
    return s;
}

BoardData BoardData::fromJson(const QJsonObject& o) {
    BoardData b;
    b.stages = objects(o, u"stages"_s, NonList::empty, &PipelineStage::fromJson);
    b.deals = objects(o, u"deals"_s, NonList::empty, &Deal::fromJson);
    return b;
}

QList<Deal> BoardData::dealsFor(qint64 stageId) const {
    QList<Deal> out;
    for (const Deal& d : deals)
        if (d.stageId == stageId) out.append(d);
    std::stable_sort(out.begin(), out.end(),
                     [](const Deal& a, const Deal& b) { return a.sortOrder < b.sortOrder; });
    return out;
}

BoardData BoardData::withStageOrder(qint64 stageId, const QList<qint64>& order) const {
    BoardData b = *this;
    for (Deal& d : b.deals) {
        const qsizetype at = order.indexOf(d.dealId);
        if (at >= 0) d = d.copyWith(stageId, qint64(at) * 10 + 10);
    }
    return b;
}

// ---- Activities ----

namespace {

struct ActivityTypeInfo {
    ActivityType type;
    const char* wire;
    const char* label;
    const char* icon;
};

constexpr ActivityTypeInfo kActivityTypes[] = {
    {ActivityType::note, "note", "Note", "sticky_note_2"},
    {ActivityType::call, "call", "Call", "call"},
    {ActivityType::meeting, "meeting", "Meeting", "event"},
    {ActivityType::email, "email", "Email", "email"},
    {ActivityType::task, "task", "Task", "task_alt"},
    {ActivityType::document, "document", "Document", "description"},
    {ActivityType::stageChange, "stage_change", "Stage change", "swap_horiz"},
};

const ActivityTypeInfo& infoOf(ActivityType type) {
    return kActivityTypes[int(type)];
}

}  // namespace

QString wireName(ActivityType type) {
    return QString::fromLatin1(infoOf(type).wire);
}
QString label(ActivityType type) {
    return QString::fromLatin1(infoOf(type).label);
}
QString iconName(ActivityType type) {
    return QString::fromLatin1(infoOf(type).icon);
}

ActivityType activityTypeFromWire(const std::optional<QString>& wire) {
    if (wire)
        for (const ActivityTypeInfo& info : kActivityTypes)
            if (*wire == QLatin1String(info.wire)) return info.type;
    return ActivityType::note;
}

QList<ActivityType> activityUserTypes() {
    QList<ActivityType> out;
    for (const ActivityTypeInfo& info : kActivityTypes)
        if (info.type != ActivityType::stageChange) out.append(info.type);
    return out;
}

std::optional<ActivityStatus> activityStatusFromWire(const std::optional<QString>& wire) {
    if (!wire) return std::nullopt;
    if (*wire == QLatin1String("planned")) return ActivityStatus::planned;
    if (*wire == QLatin1String("overdue")) return ActivityStatus::overdue;
    if (*wire == QLatin1String("done")) return ActivityStatus::done;
    return std::nullopt;
}

DealActivity DealActivity::fromJson(const QJsonObject& o) {
    DealActivity a;
    a.activityId = requiredInt(o, u"activityId"_s);
    a.dealId = optInt(o, u"dealId"_s);
    a.type = activityTypeFromWire(optText(o, u"type"_s));
    a.subject = optText(o, u"subject"_s);
    a.body = optText(o, u"body"_s);
    a.link = optText(o, u"link"_s);
    a.activityAt = optText(o, u"activityAt"_s);
    a.dueAt = optText(o, u"dueAt"_s);
    a.assignedTo = optText(o, u"assignedTo"_s);
    a.status = activityStatusFromWire(optText(o, u"status"_s));
    a.done = flag(o, u"done"_s);
    a.createdBy = optText(o, u"createdBy"_s);
    return a;
}

AgendaActivity AgendaActivity::fromJson(const QJsonObject& o) {
    AgendaActivity a;
    a.activity = DealActivity::fromJson(o);
    a.dealTitle = text(o, u"dealTitle"_s);
    a.companyName = optText(o, u"companyName"_s);
    a.dealStatus = optText(o, u"dealStatus"_s);
    a.companyNumber = optText(o, u"companyNumber"_s);
    a.contactEmail = optText(o, u"contactEmail"_s);
    a.outcomeName = optText(o, u"outcomeName"_s);
    a.outcomeNote = optText(o, u"outcomeNote"_s);
    return a;
}

bool AgendaActivity::dealClosed() const {
    return dealStatus && (*dealStatus == QLatin1String("won") || *dealStatus == QLatin1String("lost"));
}

QString AgendaActivity::aboutLabel() const {
    if (!dealTitle.isEmpty()) return dealTitle;
    if (companyName && !companyName->isEmpty()) return *companyName;
    if (contactEmail && !contactEmail->isEmpty()) return *contactEmail;
    return QStringLiteral("—");
}

ActivityOutcome ActivityOutcome::fromJson(const QJsonObject& o) {
    ActivityOutcome a;
    a.outcomeId = requiredInt(o, u"outcomeId"_s);
    a.name = text(o, u"name"_s);
    a.activityType = optText(o, u"activityType"_s);
    a.active = flagDefaultTrue(o, u"active"_s);
    return a;
}

// ---- The deal page ----

DealCompany DealCompany::fromJson(const QJsonObject& o) {
    DealCompany c;
    c.companyNumber = text(o, u"companyNumber"_s);
    c.companyName = optText(o, u"companyName"_s);
    c.companyStatus = optText(o, u"companyStatus"_s);
    c.website = optText(o, u"website"_s);
    c.technology = optText(o, u"technology"_s);
    c.jurisdiction = optText(o, u"jurisdiction"_s);
    c.registryRef = optText(o, u"registryRef"_s);
    c.unverifiedNumber = flag(o, u"unverifiedNumber"_s);
    return c;
}

QString DealCompany::displayName() const {
    const QString name = companyName.value_or(QString()).trimmed();
    if (!name.isEmpty()) return name;
    return QStringLiteral("No. ") + companyNumber;
}

DealContact DealContact::fromJson(const QJsonObject& o) {
    DealContact c;
    c.email = optText(o, u"email"_s);
    c.firstName = optText(o, u"firstName"_s);
    c.lastName = optText(o, u"lastName"_s);
    c.position = optText(o, u"position"_s);
    c.phone = optText(o, u"phone"_s);
    c.linkedinUrl = optText(o, u"linkedinUrl"_s);
    c.targetProspect = flag(o, u"targetProspect"_s);
    c.leadScore = optInt(o, u"leadScore"_s);
    c.engagementScore = optInt(o, u"engagementScore"_s);
    c.bounced = flag(o, u"bounced"_s);
    c.unsubscribed = flag(o, u"unsubscribed"_s);
    c.isPrimary = flag(o, u"isPrimary"_s);
    return c;
}

QString DealContact::displayName() const {
    QStringList parts;
    if (!blank(firstName)) parts.append(*firstName);
    if (!blank(lastName)) parts.append(*lastName);
    const QString name = parts.join(QLatin1Char(' ')).trimmed();
    if (!name.isEmpty()) return name;
    // An address of blanks is no address.
    return blank(email) ? QStringLiteral("Unnamed contact") : email->trimmed();
}

DealDetail DealDetail::fromJson(const QJsonObject& o) {
    DealDetail d;
    const QJsonObject deal = objectOrEmpty(o, u"deal"_s);
    d.deal = nested(u"deal"_s, deal, &Deal::fromJson);
    d.company = nested(u"company"_s, objectOrEmpty(o, u"company"_s), &DealCompany::fromJson);
    d.contacts = objects(o, u"contacts"_s, NonList::emptyIfAbsent, &DealContact::fromJson);
    const QJsonObject history = objectOrEmpty(o, u"history"_s);
    nested(u"history"_s, history, [&d](const QJsonObject& h) {
        d.companyActivities = integer(h, u"companyActivities"_s, 0);
        d.dealActivities = integer(h, u"dealActivities"_s, 0);
        d.openItems = integer(h, u"openItems"_s, 0);
        return 0;
    });
    d.pipedrivePipeline = optText(deal, u"pipedrivePipeline"_s);
    d.pipedriveOwner = optText(deal, u"pipedriveOwner"_s);
    d.pipedriveId = optText(deal, u"pipedriveId"_s);
    d.ownerName = optText(deal, u"ownerName"_s);
    d.orgType = optText(deal, u"orgType"_s);
    d.source = optText(deal, u"source"_s);
    d.stageName = optText(deal, u"stageName"_s);
    return d;
}

QList<DealContact> DealDetail::participants() const {
    QList<DealContact> out;
    for (const DealContact& c : contacts)
        if (!c.isPrimary) out.append(c);
    return out;
}

std::optional<DealContact> DealDetail::primaryContact() const {
    for (const DealContact& c : contacts)
        if (c.isPrimary) return c;
    return std::nullopt;
}

bool DealDetail::isImported() const {
    if (pipedriveId && !pipedriveId->isEmpty()) return true;
    return source.value_or(QString()).startsWith(QLatin1String("pipedrive"));
}

// ---- View rules ----

QString label(DealSort sort) {
    switch (sort) {
        case DealSort::stageOrder:
            return QStringLiteral("Manual order");
        case DealSort::newestFirst:
            return QStringLiteral("Newest added");
        case DealSort::oldestFirst:
            return QStringLiteral("Oldest added");
        case DealSort::recentlyUpdated:
            return QStringLiteral("Recently updated");
        case DealSort::valueHighLow:
            return QStringLiteral("Value (high–low)");
        case DealSort::closeSoonest:
            return QStringLiteral("Closing soonest");
        case DealSort::nameAZ:
            return QStringLiteral("Name A–Z");
    }
    return {};
}

QList<DealSort> allDealSorts() {
    return {DealSort::stageOrder,   DealSort::newestFirst,  DealSort::oldestFirst, DealSort::recentlyUpdated,
            DealSort::valueHighLow, DealSort::closeSoonest, DealSort::nameAZ};
}

QString label(DealStatusFilter filter) {
    switch (filter) {
        case DealStatusFilter::open:
            return QStringLiteral("Open");
        case DealStatusFilter::won:
            return QStringLiteral("Won");
        case DealStatusFilter::lost:
            return QStringLiteral("Lost");
        case DealStatusFilter::all:
            return QStringLiteral("All (incl. won & lost)");
    }
    return {};
}

std::optional<QString> admittedStatus(DealStatusFilter filter) {
    switch (filter) {
        case DealStatusFilter::open:
            return QStringLiteral("open");
        case DealStatusFilter::won:
            return QStringLiteral("won");
        case DealStatusFilter::lost:
            return QStringLiteral("lost");
        case DealStatusFilter::all:
            return std::nullopt;
    }
    return std::nullopt;
}

bool matches(DealStatusFilter filter, const Deal& deal) {
    if (deal.status == QLatin1String("merged")) return false;
    const auto admitted = admittedStatus(filter);
    return !admitted || deal.status == *admitted;
}

QList<DealStatusFilter> allDealStatusFilters() {
    return {DealStatusFilter::open, DealStatusFilter::won, DealStatusFilter::lost, DealStatusFilter::all};
}

namespace {

bool passes(const Deal& d, const DealViewOptions& options, const QString& needle, const QString* searchText) {
    if (!matches(options.status, d)) return false;
    if (options.attentionOnly && !d.attention) return false;
    if (options.noNextStepOnly && (d.hasNextActivity() || d.status != QLatin1String("open"))) return false;
    if (options.ownerUid && d.ownerUid != options.ownerUid) return false;
    if (options.pipeline) {
        if (*options.pipeline == kNoPipeline) {
            if (!blank(d.pipedrivePipeline)) return false;
        } else if (d.pipedrivePipeline != options.pipeline) {
            return false;
        }
    }
    if (!needle.isEmpty()) {
        if (searchText) return searchText->contains(needle);
        return dealSearchText(d).contains(needle);
    }
    return true;
}

// Orders by a key that some deals lack: those without it go last in either direction. Each
// deal's key is worked out once (a date parsed once), not in every comparison.
template <typename Key>
void sortByKey(QList<Deal>& deals, Key keyOf, bool descending) {
    using K = decltype(keyOf(deals.first()));
    std::vector<std::pair<K, qsizetype>> keyed;
    keyed.reserve(size_t(deals.size()));
    for (qsizetype i = 0; i < deals.size(); ++i) keyed.emplace_back(keyOf(deals[i]), i);
    std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto& a, const auto& b) {
        const K& ka = a.first;
        const K& kb = b.first;
        if (!ka || !kb) return ka.has_value() && !kb.has_value();
        return descending ? *kb < *ka : *ka < *kb;
    });
    QList<Deal> sorted;
    sorted.reserve(deals.size());
    for (const auto& k : keyed) sorted.append(std::move(deals[k.second]));
    deals = std::move(sorted);
}

std::optional<qint64> instant(const std::optional<QString>& s) {
    const auto t = parsedDate(s);
    if (!t) return std::nullopt;
    return t->toMSecsSinceEpoch();
}

}  // namespace

QString dealSearchText(const Deal& d) {
    return QStringList{d.title, d.companyName.value_or(QString()), d.companyNumber,
                       d.primaryEmail.value_or(QString()), d.pipedrivePipeline.value_or(QString())}
        .join(QLatin1Char(' '))
        .toLower();
}

QList<Deal> applyDealViewOptions(const QList<Deal>& deals, const DealViewOptions& options,
                                 const QStringList& searchTexts) {
    const QString needle = options.search.trimmed().toLower();
    const bool prepared = searchTexts.size() == deals.size();
    QList<qsizetype> kept;
    kept.reserve(deals.size());
    for (qsizetype i = 0; i < deals.size(); ++i)
        if (passes(deals[i], options, needle, prepared ? &searchTexts[i] : nullptr)) kept.append(i);
    // Every deal kept: the list itself, shared rather than copied deal by deal (a keystroke that
    // keeps a column as it was then costs that column next to nothing, here and where it is shown).
    QList<Deal> out;
    if (kept.size() == deals.size()) {
        out = deals;
    } else {
        out.reserve(kept.size());
        for (const qsizetype i : std::as_const(kept)) out.append(deals[i]);
    }

    switch (options.sort) {
        case DealSort::stageOrder: {
            const auto bySortOrder = [](const Deal& a, const Deal& b) { return a.sortOrder < b.sortOrder; };
            if (!std::is_sorted(out.cbegin(), out.cend(), bySortOrder))
                std::stable_sort(out.begin(), out.end(), bySortOrder);
            break;
        }
        case DealSort::newestFirst:
            sortByKey(
                out, [](const Deal& d) { return instant(d.createdAt); }, true);
            break;
        case DealSort::oldestFirst:
            sortByKey(
                out, [](const Deal& d) { return instant(d.createdAt); }, false);
            break;
        case DealSort::recentlyUpdated:
            sortByKey(
                out, [](const Deal& d) { return instant(d.updatedAt); }, true);
            break;
        case DealSort::valueHighLow:
            sortByKey(
                out, [](const Deal& d) { return d.value; }, true);
            break;
        case DealSort::closeSoonest:
            sortByKey(
                out, [](const Deal& d) { return instant(d.expectedClose); }, false);
            break;
        case DealSort::nameAZ: {
            // Plain code-unit order of the lower-cased titles, never the locale's collation.
            QList<std::pair<QString, Deal>> keyed;
            keyed.reserve(out.size());
            for (const Deal& d : out) keyed.append({d.title.toLower(), d});
            std::stable_sort(keyed.begin(), keyed.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            out.clear();
            for (const auto& k : keyed) out.append(k.second);
            break;
        }
    }
    return out;
}

std::optional<QString> closedSummary(const Deal& deal) {
    const bool won = deal.status == QLatin1String("won");
    if (!won && deal.status != QLatin1String("lost")) return std::nullopt;
    QStringList words{won ? QStringLiteral("Won") : QStringLiteral("Lost")};
    if (const auto closed = parsedDate(deal.closedAt)) {
        // The calendar day as written, not moved into local time.
        const QString day = formatDate(closed);
        words.append(deal.closeDateExact ? day : QStringLiteral("about ") + day);
    }
    QString out = words.join(QLatin1Char(' '));
    const QString reason = deal.closeReason.value_or(QString()).trimmed();
    if (!reason.isEmpty()) out += QStringLiteral(" — ") + reason;
    return out;
}

QStringList pipelinesIn(const QList<Deal>& deals) {
    QSet<QString> seen;
    QStringList out;
    bool someWithout = false;
    for (const Deal& d : deals) {
        const QString p = d.pipedrivePipeline.value_or(QString()).trimmed();
        if (p.isEmpty()) {
            someWithout = true;
        } else if (!seen.contains(p)) {
            seen.insert(p);
            out.append(p);
        }
    }
    std::sort(out.begin(), out.end());  // QString's operator< compares code units
    if (someWithout && !out.isEmpty()) out.append(kNoPipeline);
    return out;
}

// ---- Drops ----

QList<qint64> dealOrderAfterDrop(const QList<qint64>& fullOrder, const QList<qint64>& shownIds,
                                 qint64 draggedId, const DealDropPoint& point) {
    if (point.tileId && *point.tileId == draggedId) return fullOrder;

    QList<qint64> others;  // the shown tiles other than the dragged deal, in shown order
    for (qint64 id : shownIds)
        if (id != draggedId) others.append(id);

    // How many of those lie above the drop line.
    qsizetype above = others.size();
    if (point.tileId) {
        const qsizetype at = others.indexOf(*point.tileId);
        if (at >= 0) above = point.lowerHalf ? at + 1 : at;
    }

    QList<qint64> order = fullOrder;
    const bool ownStage = order.removeAll(draggedId) > 0;
    if (above > 0) {
        order.insert(order.indexOf(others[above - 1]) + 1, draggedId);
    } else if (!others.isEmpty()) {
        order.insert(std::max<qsizetype>(order.indexOf(others.first()), 0), draggedId);
    } else if (ownStage) {
        return fullOrder;
    } else {
        order.append(draggedId);
    }
    return order;
}

std::optional<qint64> sortOrderIn(const QList<qint64>& order, qint64 dealId) {
    const qsizetype at = order.indexOf(dealId);
    if (at < 0) return std::nullopt;
    return qint64(at) * 10 + 10;
}

}  // namespace kelvanto
