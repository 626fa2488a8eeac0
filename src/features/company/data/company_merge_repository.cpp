/*
 * Turns the backend's replies about company merges into plain structs, words the record kinds for
 * display and sends the requests themselves. Each repository method builds a path with its query
 * or body and gives the client a reader that makes the result. The two list requests read parsed
 * JSON through one shared helper. The merge requests take the raw reply bytes instead, because
 * QJsonObject sorts its keys and only the text still holds the order of the counts. That order
 * matters later, as ties among the highlights keep it.
 */
#include "features/company/data/company_merge_repository.h"

#include "core/api/api_path.h"
#include "core/format.h"
#include "core/util/json_key_order.h"
#include "core/util/json_read.h"
#include "core/util/plural.h"
#include "core/util/qstr.h"
#include "features/company/data/record_reading.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace kelvanto {

namespace {

// A value that strictInt reads as none becomes 0, so the result does not tell an absent count from
// a real zero.
qint64 count(const QJsonObject& o, const QString& key) {
    return record::strictInt(o.value(key), key).value_or(0);
}

// A count map: anything but an object reads as empty; null counts read as 0.
MergeCounts readCounts(const QJsonObject& o, const QString& key) {
    MergeCounts out;
    const QJsonValue v = o.value(key);
    if (!v.isObject()) return out;
    const QJsonObject counts = v.toObject();
    // QJsonObject iterates in sorted key order, so the list built here is alphabetical until
    // restoreOrder rearranges it.
    for (auto it = counts.begin(); it != counts.end(); ++it)
        out.append({it.key(), record::strictInt(it.value(), it.key()).value_or(0)});
    return out;
}

// Puts `counts` in the order the reply text gives its keys under `member`.
void restoreOrder(MergeCounts& counts, const QByteArray& reply, const QString& member) {
    // For a reply holding {"deal": 2, "appointment": 5}, `counts` arrives as appointment, deal and
    // leaves as deal 2, appointment 5.
    const std::optional<QStringList> order = json::memberKeysInOrder(reply, member);
    // Without a key list of the same length the sorted order stays, since rebuilding from it could
    // lose a count or add one.
    if (!order || order->size() != counts.size()) return;
    QHash<QString, qint64> byKind;
    for (const auto& [kind, n] : std::as_const(counts)) byKind.insert(kind, n);
    counts.clear();
    // Only the lengths were compared, so this relies on both readings covering the same member; a
    // kind missing from `byKind` would come out as 0.
    for (const QString& kind : *order) counts.append({kind, byKind.value(kind)});
}

qint64 sum(const MergeCounts& counts) {
    qint64 total = 0;
    for (const auto& entry : counts) total += entry.second;
    return total;
}

// Shared by the list requests. The reply itself and each element go through asObject, with `key`
// naming the element; no element is skipped, and the list keeps the reply's order. When optArray
// gives none, the result is an empty list.
template <typename T>
QList<T> readListUnder(const QJsonValue& reply, const QString& key) {
    const QJsonObject o = record::asObject(reply, S("reply"));
    QList<T> out;
    if (const auto list = record::optArray(o, key))
        for (const QJsonValue& element : *list) out.append(T::fromJson(record::asObject(element, key)));
    return out;
}

}  // namespace

MergeSuggestion MergeSuggestion::fromJson(const QJsonObject& o) {
    MergeSuggestion s;
    s.fromNumber = json::textOf(o.value(S("fromNumber")));
    s.fromName = json::textOf(o.value(S("fromName")));
    s.fromContacts = count(o, S("fromContacts"));
    s.toNumber = json::textOf(o.value(S("toNumber")));
    s.toName = json::textOf(o.value(S("toName")));
    s.toContacts = count(o, S("toContacts"));
    s.score = count(o, S("score"));
    // Assigned only when the key is present, so that the struct's default of "low" survives a
    // reply without it.
    if (json::present(o.value(S("confidence")))) s.confidence = json::textOf(o.value(S("confidence")));
    s.reasons = json::textsOf(o.value(S("reasons")));
    s.sharedEmails = json::textsOf(o.value(S("sharedEmails")));
    s.sharedDomains = json::textsOf(o.value(S("sharedDomains")));
    return s;
}

CompanyMergeResult CompanyMergeResult::fromJson(const QJsonObject& o) {
    CompanyMergeResult r;
    r.loser = json::textOf(o.value(S("loser")));
    r.winner = json::textOf(o.value(S("winner")));
    r.loserName = json::textOf(o.value(S("loserName")));
    r.winnerName = json::textOf(o.value(S("winnerName")));
    r.moved = readCounts(o, S("moved"));
    r.droppedDuplicates = readCounts(o, S("droppedDuplicates"));
    return r;
}

CompanyMergeResult CompanyMergeResult::fromReply(const QByteArray& reply) {
    QJsonValue value;  // an empty reply reads as null, which is not an object
    // A blank reply skips the parser and leaves `value` null, so it is asObject that deals with
    // it; text that fails to parse throws here.
    if (!reply.trimmed().isEmpty() && !parseJsonValue(reply, &value))
        throw std::runtime_error("The server's reply could not be read.");
    CompanyMergeResult r = fromJson(record::asObject(value, S("reply")));
    // Reordering has to follow fromJson, because it rearranges the counts already read and takes
    // no numbers from the text.
    restoreOrder(r.moved, reply, S("moved"));
    restoreOrder(r.droppedDuplicates, reply, S("droppedDuplicates"));
    return r;
}

qint64 CompanyMergeResult::totalMoved() const {
    return sum(moved);
}

qint64 CompanyMergeResult::totalDropped() const {
    return sum(droppedDuplicates);
}

MergeCounts CompanyMergeResult::movedHighlights() const {
    MergeCounts out;
    for (const auto& entry : moved)
        if (entry.second > 0) out.append(entry);
    // The sort must be stable for ties to keep their order: deal 2, lead 5, filing 2, document 0
    // gives lead 5, deal 2, filing 2, the zero having been left out above.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

namespace {
// Both pointers refer to string literals, which live as long as the program, so nothing here is
// owned or freed.
struct MergeKindWords {
    const char16_t* one;
    const char16_t* many;
};

// Built on the first call and shared afterwards; initialising a local static is thread-safe, and
// the table is const from then on. A kind added here needs both forms, as mergeKindLabel shows the
// plural and mergeKindCount passes on both.
const QHash<QString, MergeKindWords>& mergeKindWords() {
    static const QHash<QString, MergeKindWords> words{
        {S("company_contact"), {u"contact", u"contacts"}},
        {S("contact_email_event"), {u"email event", u"email events"}},
        {S("contact_list_member"), {u"contact-list membership", u"contact-list memberships"}},
        {S("company_activity"), {u"history entry", u"history entries"}},
        {S("deal"), {u"deal", u"deals"}},
        {S("lead"), {u"lead", u"leads"}},
        {S("lead_signal"), {u"lead signal", u"lead signals"}},
        {S("company_sic"), {u"SIC code", u"SIC codes"}},
        {S("watchlist_entry"), {u"watch-list entry", u"watch-list entries"}},
        {S("company_group_member"), {u"group membership", u"group memberships"}},
        {S("account_period"), {u"accounts period", u"accounts periods"}},
        {S("appointment"), {u"officer appointment", u"officer appointments"}},
        {S("filing"), {u"filing", u"filings"}},
        {S("document"), {u"document", u"documents"}},
        {S("company_history"), {u"company-detail change", u"company-detail changes"}},
        {S("person_import"), {u"staged contact", u"staged contacts"}},
        {S("lead_contact"), {u"imported lead contact", u"imported lead contacts"}},
        {S("pipedrive_org_link"), {u"Pipedrive link", u"Pipedrive links"}}};
    return words;
}
}  // namespace

QString mergeKindLabel(const QString& kind) {
    const auto found = mergeKindWords().constFind(kind);
    if (found != mergeKindWords().constEnd()) return QString::fromUtf16(found->many);
    // Copied because replace() edits the string in place and `kind` is const.
    QString shown = kind;
    return shown.replace(QLatin1Char('_'), QLatin1Char(' '));
}

QString mergeKindCount(const QString& kind, qint64 n) {
    const auto found = mergeKindWords().constFind(kind);
    // An unknown kind has no singular form, so its words stay the same for any count: "new_kind"
    // gives "1 new kind" and "3 new kind".
    if (found == mergeKindWords().constEnd())
        return formatCount(double(n)) + QLatin1Char(' ') + mergeKindLabel(kind);
    return countOf(n, found->one, found->many);
}

HeldCompany HeldCompany::fromJson(const QJsonObject& o) {
    HeldCompany h;
    h.companyNumber = json::textOf(o.value(S("companyNumber")));
    h.companyName = json::textOf(o.value(S("companyName")));
    h.companyStatus = json::optValueText(o.value(S("companyStatus")));
    h.contactCount = count(o, S("contactCount"));
    return h;
}

// Matches the word anywhere and in any letter case, so "Dissolved" counts too; a company without a
// status is not dissolved.
bool HeldCompany::isDissolved() const {
    return companyStatus && companyStatus->toLower().contains(S("dissolved"));
}

QCoro::Task<QList<MergeSuggestion>> CompanyMergeRepository::suggestions() {
    const QString path = apiPath({S("companies"), S("merge-suggestions")});
    const auto read = [](const QJsonValue& v) { return readListUnder<MergeSuggestion>(v, S("suggestions")); };
    const ApiQuery noQuery;
    // Replaces the client's usual timeout for this request with the 90 seconds set in the class.
    const ApiClient::Timeout timeout(kSuggestionsTimeout);
    co_return co_await m_api.get(path, read, noQuery, timeout);
}

// The strings are taken by value because a coroutine can outlive its caller's arguments while
// suspended. The ticket is required even when `dryRun` is true; previewMerge does without one.
QCoro::Task<CompanyMergeResult> CompanyMergeRepository::merge(WriteTicket ticket, QString loser,
                                                              QString winner, bool dryRun) {
    const QString path = apiPath({S("companies"), S("merge")});
    QJsonObject body;
    body.insert(S("loser"), loser);
    body.insert(S("winner"), winner);
    body.insert(S("dryRun"), dryRun);
    co_return co_await m_api.postBytes(ticket, path, body, CompanyMergeResult::fromReply);
}

QCoro::Task<CompanyMergeResult> CompanyMergeRepository::previewMerge(QString loser, QString winner) {
    const QString path = apiPath({S("companies"), S("merge")});
    QJsonObject body;
    body.insert(S("loser"), loser);
    body.insert(S("winner"), winner);
    // Must stay true: path and body otherwise match those of merge, so this flag alone tells the
    // backend to change nothing.
    body.insert(S("dryRun"), true);
    co_return co_await m_api.postBytesToRead(path, body, CompanyMergeResult::fromReply);
}

QCoro::Task<QList<HeldCompany>> CompanyMergeRepository::searchHeld(QString query) {
    const QString path = apiPath({S("companies"), S("held-search")});
    ApiQuery params;
    // The query is passed on as typed, neither trimmed nor checked for being empty.
    params.append({S("q"), query});
    const auto read = [](const QJsonValue& v) { return readListUnder<HeldCompany>(v, S("companies")); };
    co_return co_await m_api.get(path, read, params);
}

}  // namespace kelvanto
