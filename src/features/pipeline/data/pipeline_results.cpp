/*
 * Turns the JSON objects the backend returns into plain value structs, and derives a few labels,
 * flags and one sum from them. Each fromJson reads its fields by key through the strict helpers,
 * and the larger structs hand their lists and inner objects to the fromJson of the smaller ones,
 * so a PipelineReport is built from the bottom up in one call. Some keys are read and then
 * dropped, purely so that a malformed value is still noticed. The derived methods work on the
 * stored fields alone, keep no state and can be called in any order.
 */
#include "features/pipeline/data/pipeline_results.h"

#include "core/util/strict_json.h"

namespace kelvanto {

namespace {

using namespace strict;
using namespace Qt::StringLiterals;

// The trimmed text when it holds more than blanks.
std::optional<QString> filledTrimmed(const std::optional<QString>& s) {
    // Absent and blank text both come back as nullopt, so callers need a single test before
    // falling back: "  Ann " gives "Ann", while "   " gives nothing.
    if (!s) return std::nullopt;
    const QString t = s->trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

}  // namespace

// ---- Sharing ----

TeamMember TeamMember::fromJson(const QJsonObject& o) {
    // The braces fill the members by position, so this order must follow the declaration in the
    // header. Swapping the two optional texts there would still compile and would exchange name
    // and address.
    return TeamMember{text(o, u"uid"_s), optText(o, u"displayName"_s), optText(o, u"email"_s)};
}

QString TeamMember::label() const {
    // A display name made only of blanks counts as missing and falls through to the address. The
    // uid at the end is returned as stored, untrimmed.
    if (const auto n = filledTrimmed(displayName)) return *n;
    if (const auto e = filledTrimmed(email)) return *e;
    return uid;
}

DealGrant DealGrant::fromJson(const QJsonObject& o) {
    // The fallback permission "view" repeats the member's default in the header; change the two
    // together.
    return DealGrant{text(o, u"uid"_s), text(o, u"permission"_s, u"view"_s), optText(o, u"name"_s)};
}

QString DealGrant::label() const {
    return filledTrimmed(name).value_or(uid);
}

DealAccess DealAccess::fromJson(const QJsonObject& o) {
    return DealAccess{optText(o, u"ownerUid"_s),
                      objects(o, u"grants"_s, NonList::empty, &DealGrant::fromJson)};
}

// ---- Imports and review queues ----

DealImportResult DealImportResult::fromJson(const QJsonObject& o) {
    // The counts are copied as reported. Nothing here checks that they add up to the total.
    DealImportResult r;
    r.total = integer(o, u"total"_s);
    r.imported = integer(o, u"imported"_s);
    r.skipped = integer(o, u"skipped"_s);
    r.matched = integer(o, u"matched"_s);
    r.staged = integer(o, u"staged"_s);
    r.stagesCreated = integer(o, u"stagesCreated"_s);
    r.unmatchedCompanies = texts(o, u"unmatchedCompanies"_s, NonList::emptyIfAbsent);
    r.notUsed = texts(o, u"notUsed"_s, NonList::emptyIfAbsent);
    return r;
}

LeadImportResult LeadImportResult::fromJson(const QJsonObject& o) {
    LeadImportResult r;
    r.leadsImported = integer(o, u"leadsImported"_s);
    r.leadsSkipped = integer(o, u"leadsSkipped"_s);
    r.contactsStaged = integer(o, u"contactsStaged"_s);
    r.matched = integer(o, u"matched"_s);
    r.unmatchedCompanies = texts(o, u"unmatchedCompanies"_s, NonList::emptyIfAbsent);
    r.notUsed = texts(o, u"notUsed"_s, NonList::emptyIfAbsent);
    (void)optInt(o, u"total"_s);  // not held, but it must be a number when present
    return r;
}

DealImportStagingRow DealImportStagingRow::fromJson(const QJsonObject& o) {
    DealImportStagingRow r;
    // The id is required because matching or discarding a held row addresses it by this number;
    // the other fields are optional.
    r.stgId = requiredInt(o, u"stgId"_s);
    r.title = optText(o, u"title"_s);
    r.organisation = optText(o, u"organisation"_s);
    r.value = optNumber(o, u"value"_s);
    r.stageName = optText(o, u"stageName"_s);
    return r;
}

ImportMapping ImportMapping::fromJson(const QJsonObject& o) {
    return ImportMapping{requiredInt(o, u"mappingId"_s), text(o, u"name"_s), objectOrNone(o, u"mapping"_s)};
}

LeadContact LeadContact::fromJson(const QJsonObject& o) {
    LeadContact c;
    // Setting the address, looking it up, promoting and deleting all address the contact by this
    // id, so it is required.
    c.leadContactId = requiredInt(o, u"leadContactId"_s);
    c.fullName = optText(o, u"fullName"_s);
    c.organisation = optText(o, u"organisation"_s);
    c.companyNumber = optText(o, u"companyNumber"_s);
    c.companyName = optText(o, u"companyName"_s);
    c.orgType = optText(o, u"orgType"_s);
    c.email = optText(o, u"email"_s);
    c.status = text(o, u"status"_s, u"staged"_s);
    return c;
}

QString LeadContact::displayName() const {
    return filledTrimmed(fullName).value_or(u"(no name)"_s);
}

bool LeadContact::isPromoted() const {
    // An exact, case-sensitive comparison: "staged" and any unknown status count as not promoted.
    return status == QLatin1String("promoted");
}

bool LeadContact::isMatched() const {
    // The presence test must come first, since dereferencing an empty optional is undefined. An
    // empty number counts as unmatched, like an absent one.
    return companyNumber && !companyNumber->isEmpty();
}

// ---- The report ----

ReportTotal ReportTotal::fromJson(const QJsonObject& o) {
    return ReportTotal{integer(o, u"count"_s), number(o, u"value"_s)};
}

ReportStage ReportStage::fromJson(const QJsonObject& o) {
    (void)requiredInt(o, u"stageId"_s);  // not held, but a row without one is malformed
    (void)optInt(o, u"sortOrder"_s);
    ReportStage s;
    s.name = text(o, u"name"_s);
    s.isWon = flag(o, u"isWon"_s);
    s.isLost = flag(o, u"isLost"_s);
    s.dealCount = integer(o, u"dealCount"_s);
    s.totalValue = number(o, u"totalValue"_s);
    return s;
}

ReportForecast ReportForecast::fromJson(const QJsonObject& o) {
    return ReportForecast{optText(o, u"month"_s), integer(o, u"dealCount"_s), number(o, u"totalValue"_s)};
}

ReportOwner ReportOwner::fromJson(const QJsonObject& o) {
    ReportOwner r;
    r.ownerUid = optText(o, u"ownerUid"_s);
    r.ownerName = optText(o, u"ownerName"_s);
    r.openCount = integer(o, u"openCount"_s);
    r.openValue = number(o, u"openValue"_s);
    r.wonValue = number(o, u"wonValue"_s);
    return r;
}

QString ReportOwner::displayName() const {
    if (const auto n = filledTrimmed(ownerName)) return *n;
    // Reached only without a usable name. An owner id that is present gives "Unknown", a missing
    // one "Unassigned".
    return ownerUid ? u"Unknown"_s : u"Unassigned"_s;
}

ReportStaleDeal ReportStaleDeal::fromJson(const QJsonObject& o) {
    (void)requiredInt(o, u"dealId"_s);
    (void)optNumber(o, u"value"_s);
    // The deal id and value checked above are not kept, so a row cannot lead its holder back to
    // the deal.
    return ReportStaleDeal{text(o, u"title"_s), optText(o, u"companyName"_s), optText(o, u"updatedAt"_s),
                           optText(o, u"ownerName"_s)};
}

PipelineReport PipelineReport::fromJson(const QJsonObject& o) {
    PipelineReport r;
    r.generatedAt = optText(o, u"generatedAt"_s);
    r.byStage = objects(o, u"byStage"_s, NonList::empty, &ReportStage::fromJson);
    const QJsonObject status = objectOrNone(o, u"status"_s);
    // Reads one total from two levels down, for example status, then "open". The lambda holds the
    // status object by reference, so it must not outlive this function.
    const auto total = [&status](const QString& name) {
        return nested(u"status"_s, status, [&name](const QJsonObject& s) {
            return nested(name, objectOrNone(s, name), &ReportTotal::fromJson);
        });
    };
    r.open = total(u"open"_s);
    r.won = total(u"won"_s);
    r.lost = total(u"lost"_s);
    r.forecast = objects(o, u"forecast"_s, NonList::empty, &ReportForecast::fromJson);
    r.byOwner = objects(o, u"byOwner"_s, NonList::empty, &ReportOwner::fromJson);
    r.stalest = objects(o, u"stalest"_s, NonList::empty, &ReportStaleDeal::fromJson);
    (void)optText(o, u"ownerUid"_s);
    return r;
}

// Sums the stage rows rather than using the separately reported open total, and nothing here makes
// the two agree. With open stages of 100 and 250 and a won stage of 400 the result is 350; without
// stages it is 0.
double PipelineReport::openPipelineValue() const {
    double sum = 0;
    for (const ReportStage& s : byStage)
        if (!s.isWon && !s.isLost) sum += s.totalValue;
    return sum;
}

// ---- E-mail lookup and merges ----

LeadEmailCandidate LeadEmailCandidate::fromJson(const QJsonObject& o) {
    return LeadEmailCandidate{text(o, u"email"_s), optText(o, u"name"_s), optText(o, u"position"_s)};
}

LeadEmailLookupResult LeadEmailLookupResult::fromJson(const QJsonObject& o) {
    LeadEmailLookupResult r;
    r.email = optText(o, u"email"_s);
    r.saved = flag(o, u"saved"_s);
    r.domain = optText(o, u"domain"_s);
    r.creditsUsed = integer(o, u"creditsUsed"_s);
    r.creditsRemaining = integer(o, u"creditsRemaining"_s);
    r.others = objects(o, u"others"_s, NonList::empty, &LeadEmailCandidate::fromJson);
    return r;
}

DealMergePreview DealMergePreview::fromJson(const QJsonObject& o) {
    DealMergePreview p;
    p.activitiesMoved = integer(o, u"activitiesMoved"_s);
    p.companyActivitiesMoved = integer(o, u"companyActivitiesMoved"_s);
    p.grantsMoved = integer(o, u"grantsMoved"_s);
    // Kept optional, unlike the counts, so that no value reported stays distinct from a value of
    // 0.
    p.valueMoved = optNumber(o, u"valueMoved"_s);
    return p;
}

}  // namespace kelvanto
