/*
 * Converts the rows and the job of a company import to and from their stored forms, and makes
 * changed copies of both. For each type toJson() is the one writer of the local snake_case form:
 * toMap() is derived from it, and a backend row wraps it unchanged as "raw". Reading runs the
 * other way: fromMap() goes through fromJson(), which for a row fills one slot per key by position
 * and leaves the making of the row to fromFields(). Statuses travel as names from a single table
 * used in both directions. The only shared state is constant tables built on first use.
 */
#include "features/import/data/import_records.h"

#include "core/util/json_read.h"
#include "core/util/qstr.h"
#include "features/company/data/record_reading.h"
#include "features/import/data/import_row_fields.h"

#include <QJsonArray>
#include <QJsonValue>

namespace kelvanto {

namespace {

// Read in both directions, so a status missing here would be written as "pending" and come back as
// pending, losing its outcome. A new status also needs a label, a case in isProcessedStatus() and
// an entry in allImportStatuses().
const QList<std::pair<ImportStatus, QString>>& statusNames() {
    static const QList<std::pair<ImportStatus, QString>> names{
        {ImportStatus::pending, S("pending")},     {ImportStatus::needsReview, S("needsReview")},
        {ImportStatus::done, S("done")},           {ImportStatus::failed, S("failed")},
        {ImportStatus::retriable, S("retriable")}, {ImportStatus::skipped, S("skipped")},
        {ImportStatus::duplicate, S("duplicate")},
    };
    return names;
}

using json::wholeNumber;

// ---- Writers ----

// Time stamps go out as UTC with "Z", so the same instant is always the same text.
QJsonValue stampValue(const std::optional<QDateTime>& d) {
    // A date that is set but invalid is written as null too, so it reads back as none.
    if (!d || !d->isValid()) return QJsonValue(QJsonValue::Null);
    return QJsonValue(json::isoText(d->toUTC()));
}

// A register date is a calendar day: written as its midnight with no zone, so every reader in
// any zone gets the same day back.
QJsonValue registerDateValue(const std::optional<QDateTime>& d) {
    if (!d || !d->isValid()) return QJsonValue(QJsonValue::Null);
    // The day is taken without going through UTC: midnight of 31 March in a zone two hours ahead
    // is 22:00 on 30 March in UTC, which would store the wrong day. The 23 characters are a form
    // plainDayOf() reads by hand, without the general parser.
    return QJsonValue(d->date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T00:00:00.000"));
}

// For fields that always hold a value. T is deduced from both arguments, so a field that is itself
// optional does not compile here; copyWith() assigns those directly.
template <typename T>
void keepOrSet(T& field, const std::optional<T>& change) {
    if (change) field = *change;
}

// The outer optional tells whether a change was given, the inner one is the new value. With a
// field holding "x", a change left out keeps "x", while clearText() has an outer value with
// nothing inside and leaves the field none.
void replaceIfGiven(std::optional<QString>& field, const ClearableText& change) {
    if (change) field = *change;
}

}  // namespace

// ---- ImportStatus ----

QString importStatusWire(ImportStatus s) {
    for (const auto& [value, name] : statusNames())
        if (value == s) return name;
    return S("pending");
}

// An unknown name becomes pending, which isProcessedStatus() counts as having no outcome yet.
ImportStatus importStatusFromWire(const QString& wire) {
    for (const auto& [value, name] : statusNames())
        if (name == wire) return value;
    return ImportStatus::pending;
}

// importStatusFromText() reads these labels back, so they must stay distinct from one another, and
// a reworded label is no longer recognised in sheets exported with the old wording.
QString importStatusLabel(ImportStatus s) {
    switch (s) {
        case ImportStatus::pending:
            return S("Pending");
        case ImportStatus::needsReview:
            return S("Needs review");
        case ImportStatus::done:
            return S("Done");
        case ImportStatus::failed:
            return S("Failed");
        case ImportStatus::retriable:
            return S("Will retry");
        case ImportStatus::skipped:
            return S("Skipped");
        case ImportStatus::duplicate:
            return S("Already added");
    }
    return S("Pending");
}

// Names must match exactly, labels in any case, both after trimming. " NEEDS REVIEW " gives
// needsReview and "DONE" gives done through its label, but "RETRIABLE" gives pending, because the
// label of that status is "Will retry".
ImportStatus importStatusFromText(const QString& text) {
    const QString t = text.trimmed();
    for (const auto& [value, name] : statusNames())
        if (name == t || importStatusLabel(value).compare(t, Qt::CaseInsensitive) == 0) return value;
    return ImportStatus::pending;
}

// There is no default case, so a compiler that warns about unhandled enum values points here when
// a status is added.
bool isProcessedStatus(ImportStatus s) {
    switch (s) {
        case ImportStatus::done:
        case ImportStatus::needsReview:
        case ImportStatus::failed:
        case ImportStatus::skipped:
        case ImportStatus::duplicate:
            return true;
        case ImportStatus::pending:
        case ImportStatus::retriable:
            return false;
    }
    return false;
}

const QList<ImportStatus>& allImportStatuses() {
    static const QList<ImportStatus> all{
        ImportStatus::pending,   ImportStatus::needsReview, ImportStatus::done,     ImportStatus::failed,
        ImportStatus::retriable, ImportStatus::skipped,     ImportStatus::duplicate};
    return all;
}

// ---- ImportedCompany ----

ImportedCompany::ImportedCompany(qint64 row, QString name, QString technology, QString region,
                                 ImportStatus st)
    : sourceRow(row),
      sourceName(std::move(name)),
      sourceTechnology(std::move(technology)),
      sourceRegion(std::move(region)),
      status(st) {}

// The position of a key is its slot number in RowField: "status" is at index 4 and kStatus is 4.
// Order and count must match that enum and kRowKeys, or fromJson() puts values into the wrong
// fields.
const QStringList& ImportedCompany::mapKeys() {
    static const QStringList keys{
        S("source_row"),
        S("source_name"),
        S("source_technology"),
        S("source_region"),
        S("status"),
        S("company_number"),
        S("company_name"),
        S("company_status"),
        S("date_of_creation"),
        S("sic_codes"),
        S("registered_office_address"),
        S("accounts_next_due"),
        S("accounts_last_made_up_to"),
        S("accounts_overdue"),
        S("officers"),
        S("match_confidence"),
        S("error"),
        S("processed_at"),
        S("hunter_domain"),
        S("hunter_contacts"),
        S("hunter_credits_used"),
        S("hunter_error"),
        S("hunter_looked_up_at"),
    };
    return keys;
}

// QJsonObject keeps its keys sorted, so the order of the inserts does not matter; the spelling
// must match mapKeys(), since fromJson() looks the values up by those keys.
QJsonObject ImportedCompany::toJson() const {
    QJsonArray officerList;
    for (const Officer& o : officers) officerList.append(o.toJson());
    QJsonArray contactList;
    for (const CompanyContact& c : hunterContacts) contactList.append(c.toJson());
    QJsonObject o;
    o.insert(S("source_row"), sourceRow);
    o.insert(S("source_name"), sourceName);
    o.insert(S("source_technology"), sourceTechnology);
    o.insert(S("source_region"), sourceRegion);
    o.insert(S("status"), importStatusWire(status));
    o.insert(S("company_number"), record::nullable(companyNumber));
    o.insert(S("company_name"), record::nullable(companyName));
    o.insert(S("company_status"), record::nullable(companyStatus));
    // Register dates go out as plain days, whereas processed_at and hunter_looked_up_at below are
    // instants in UTC. Swapping the two writers could move a day across midnight.
    o.insert(S("date_of_creation"), registerDateValue(dateOfCreation));
    o.insert(S("sic_codes"), QJsonArray::fromStringList(sicCodes));
    o.insert(S("registered_office_address"), record::nullable(registeredOfficeAddress));
    o.insert(S("accounts_next_due"), registerDateValue(accountsNextDue));
    o.insert(S("accounts_last_made_up_to"), registerDateValue(accountsLastMadeUpTo));
    o.insert(S("accounts_overdue"), accountsOverdue);
    o.insert(S("officers"), officerList);
    o.insert(S("match_confidence"), matchConfidence);
    o.insert(S("error"), record::nullable(error));
    o.insert(S("processed_at"), stampValue(processedAt));
    o.insert(S("hunter_domain"), record::nullable(hunterDomain));
    o.insert(S("hunter_contacts"), contactList);
    o.insert(S("hunter_credits_used"), hunterCreditsUsed);
    o.insert(S("hunter_error"), record::nullable(hunterError));
    o.insert(S("hunter_looked_up_at"), stampValue(hunterLookedUpAt));
    return o;
}

QVariantMap ImportedCompany::toMap() const {
    return toJson().toVariantMap();
}

ImportedCompany ImportedCompany::fromJson(const QJsonObject& o) {
    using namespace import_row_fields;
    RowFields f;
    const QStringList& keys = mapKeys();
    // Only the JSON side of a slot is set, so isText stays false and the readers in fromFields()
    // take their JSON branch. A missing key leaves its slot undefined.
    for (int i = 0; i < kRowFieldCount; ++i) f[size_t(i)].json = o.value(keys.at(i));
    return fromFields(f);
}

ImportedCompany ImportedCompany::fromMap(const QVariantMap& map) {
    return fromJson(QJsonObject::fromVariantMap(map));
}

QJsonObject ImportedCompany::toBackendRow() const {
    QJsonObject o;
    o.insert(S("sourceRow"), sourceRow);
    o.insert(S("raw"), toJson());
    return o;
}

// What counts is whether a change is given, not its value: false, 0 or an empty list replaces the
// old value.
ImportedCompany ImportedCompany::copyWith(const ImportedCompanyChanges& ch) const {
    ImportedCompany c = *this;
    keepOrSet(c.status, ch.status);
    // Assigned only when given, so a plain optional field can be replaced here but not set back to
    // none; only the three ClearableText fields can.
    if (ch.companyNumber) c.companyNumber = ch.companyNumber;
    if (ch.companyName) c.companyName = ch.companyName;
    if (ch.companyStatus) c.companyStatus = ch.companyStatus;
    if (ch.dateOfCreation) c.dateOfCreation = ch.dateOfCreation;
    keepOrSet(c.sicCodes, ch.sicCodes);
    if (ch.registeredOfficeAddress) c.registeredOfficeAddress = ch.registeredOfficeAddress;
    if (ch.accountsNextDue) c.accountsNextDue = ch.accountsNextDue;
    if (ch.accountsLastMadeUpTo) c.accountsLastMadeUpTo = ch.accountsLastMadeUpTo;
    keepOrSet(c.accountsOverdue, ch.accountsOverdue);
    keepOrSet(c.officers, ch.officers);
    keepOrSet(c.matchConfidence, ch.matchConfidence);
    replaceIfGiven(c.error, ch.error);
    if (ch.processedAt) c.processedAt = ch.processedAt;
    replaceIfGiven(c.hunterDomain, ch.hunterDomain);
    keepOrSet(c.hunterContacts, ch.hunterContacts);
    keepOrSet(c.hunterCreditsUsed, ch.hunterCreditsUsed);
    replaceIfGiven(c.hunterError, ch.hunterError);
    if (ch.hunterLookedUpAt) c.hunterLookedUpAt = ch.hunterLookedUpAt;
    return c;
}

std::optional<CompanyContact> ImportedCompany::topContact() const {
    std::optional<CompanyContact> best;
    qint64 bestConfidence = 0;
    for (const CompanyContact& c : hunterContacts) {
        const qint64 confidence = c.confidence.value_or(0);
        // The test for an empty best lets the first contact in even with confidence 0. The strict
        // comparison keeps the earlier on a tie: none, 70, 90, 90 gives the third contact. An
        // empty list gives none.
        if (!best || confidence > bestConfidence) {
            best = c;
            bestConfidence = confidence;
        }
    }
    return best;
}

QString ImportedCompany::hunterEmails() const {
    QStringList emails;
    for (const CompanyContact& c : hunterContacts) emails.append(c.email);
    return emails.join(S("; "));
}

// Only the role decides, in any case of letters and anywhere in the text, so "Corporate-Director"
// counts. An officer without a role is left out.
QString ImportedCompany::directorNames() const {
    QStringList names;
    for (const Officer& o : officers)
        if (o.role.value_or(QString()).toLower().contains(S("director"))) names.append(o.name);
    return names.join(S("; "));
}

// ---- ImportJob ----

const QStringList& ImportJob::mapKeys() {
    // Unlike the row's list, this one is not used by fromJson(), so a renamed key must be changed
    // here, in toJson() and in the reader.
    static const QStringList keys{S("source_file_name"),
                                  S("total"),
                                  S("cursor"),
                                  S("started_at"),
                                  S("updated_at"),
                                  S("hunter_enabled"),
                                  S("hunter_credit_budget"),
                                  S("hunter_credits_used")};
    return keys;
}

QJsonObject ImportJob::toJson() const {
    QJsonObject o;
    o.insert(S("source_file_name"), sourceFileName);
    o.insert(S("total"), total);
    o.insert(S("cursor"), cursor);
    o.insert(S("started_at"), stampValue(startedAt));
    o.insert(S("updated_at"), stampValue(updatedAt));
    o.insert(S("hunter_enabled"), hunterEnabled);
    o.insert(S("hunter_credit_budget"), hunterCreditBudget);
    o.insert(S("hunter_credits_used"), hunterCreditsUsed);
    return o;
}

QVariantMap ImportJob::toMap() const {
    return toJson().toVariantMap();
}

ImportJob ImportJob::fromJson(const QJsonObject& o) {
    ImportJob j;
    // The local form is snake_case; the backend's copy, which hydrate stores as it comes, is camelCase.
    j.sourceFileName = json::textOf(json::field(o, S("sourceFileName")));
    // "total" and "cursor" are spelt the same in both forms, so they are read directly.
    j.total = wholeNumber(o.value(S("total")));
    j.cursor = wholeNumber(o.value(S("cursor")));
    j.startedAt = json::optDateValue(json::field(o, S("startedAt")));
    j.updatedAt = json::optDateValue(json::field(o, S("updatedAt")));
    // Only a JSON true enables it; the text "true" or the number 1 reads as false.
    j.hunterEnabled = json::field(o, S("hunterEnabled")) == QJsonValue(true);
    j.hunterCreditBudget = wholeNumber(json::field(o, S("hunterCreditBudget")));
    j.hunterCreditsUsed = wholeNumber(json::field(o, S("hunterCreditsUsed")));
    return j;
}

ImportJob ImportJob::fromMap(const QVariantMap& map) {
    return fromJson(QJsonObject::fromVariantMap(map));
}

// Holds the same values as toJson(), with stamps in the same UTC text, and fromJson() accepts
// either spelling of the keys. A new field has to be added to both writers and the reader.
QJsonObject ImportJob::toBackendJson() const {
    QJsonObject o;
    o.insert(S("sourceFileName"), sourceFileName);
    o.insert(S("total"), total);
    o.insert(S("cursor"), cursor);
    o.insert(S("startedAt"), stampValue(startedAt));
    o.insert(S("updatedAt"), stampValue(updatedAt));
    o.insert(S("hunterEnabled"), hunterEnabled);
    o.insert(S("hunterCreditBudget"), hunterCreditBudget);
    o.insert(S("hunterCreditsUsed"), hunterCreditsUsed);
    return o;
}

// updatedAt is not renewed by itself: a caller that leaves it out gets a copy with the old stamp.
// The cursor is not checked against the total; with a total of 10, a cursor of 9 leaves the job
// unfinished and 10 finishes it.
ImportJob ImportJob::copyWith(const ImportJobChanges& ch) const {
    ImportJob j = *this;
    keepOrSet(j.total, ch.total);
    keepOrSet(j.cursor, ch.cursor);
    if (ch.updatedAt) j.updatedAt = ch.updatedAt;
    keepOrSet(j.hunterCreditsUsed, ch.hunterCreditsUsed);
    return j;
}

}  // namespace kelvanto
