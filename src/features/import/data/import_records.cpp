#include "features/import/data/import_records.h"

#include "core/util/json_read.h"
#include "core/util/qstr.h"
#include "features/company/data/record_reading.h"
#include "platform/box_store/stored_cbor.h"

#include <QCborStreamReader>
#include <QJsonArray>
#include <QJsonValue>
#include <QStringDecoder>
#include <QVarLengthArray>
#include <QTimeZone>

#include <array>
#include <cmath>
#include <limits>
#include <string_view>

namespace kelvanto {

namespace {

const QList<std::pair<ImportStatus, QString>>& statusNames() {
    static const QList<std::pair<ImportStatus, QString>> names{
        {ImportStatus::pending, S("pending")},     {ImportStatus::needsReview, S("needsReview")},
        {ImportStatus::done, S("done")},           {ImportStatus::failed, S("failed")},
        {ImportStatus::retriable, S("retriable")}, {ImportStatus::skipped, S("skipped")},
        {ImportStatus::duplicate, S("duplicate")},
    };
    return names;
}

// ---- Lenient readers of the local form ----

using json::fraction;
using json::wholeNumber;

QList<Officer> officersOf(const QJsonValue& v) {
    QList<Officer> out;
    if (!v.isArray()) return out;
    for (const QJsonValue& e : v.toArray())
        if (e.isObject()) out.append(Officer::fromJson(e.toObject()));
    return out;
}

// A contact whose fields have impossible kinds (a confidence in words) is left out rather than
// making the whole row unreadable.
QList<CompanyContact> contactsOf(const QJsonValue& v) {
    QList<CompanyContact> out;
    if (!v.isArray()) return out;
    for (const QJsonValue& e : v.toArray()) {
        if (!e.isObject()) continue;
        try {
            out.append(CompanyContact::fromJson(e.toObject()));
        } catch (const RecordTypeError&) {
        }
    }
    return out;
}

// ---- Writers ----

// Time stamps go out as UTC with "Z", so the same instant is always the same text.
QJsonValue stampValue(const std::optional<QDateTime>& d) {
    if (!d || !d->isValid()) return QJsonValue(QJsonValue::Null);
    return QJsonValue(json::isoText(d->toUTC()));
}

// A register date is a calendar day: written as its midnight with no zone, so every reader in
// any zone gets the same day back.
QJsonValue registerDateValue(const std::optional<QDateTime>& d) {
    if (!d || !d->isValid()) return QJsonValue(QJsonValue::Null);
    return QJsonValue(d->date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T00:00:00.000"));
}

// The day of "yyyy-MM-dd", alone or followed by a zero time with no zone, as register dates are
// written here; none for any other text. Read by hand: the general parser made a local time
// first, asking the system zone once more per date.
std::optional<QDate> plainDayOf(const QJsonValue& v) {
    if (!v.isString()) return std::nullopt;
    const QString s = v.toString();
    static constexpr QStringView kZeroTime = u"T00:00:00.000";
    if (s.size() != 10 && s.size() != 19 && s.size() != 23) return std::nullopt;
    if (s.at(4) != QLatin1Char('-') || s.at(7) != QLatin1Char('-')) return std::nullopt;
    if (s.size() > 10 && QStringView(s).sliced(10) != kZeroTime.first(s.size() - 10)) return std::nullopt;
    const auto number = [&s](qsizetype from, qsizetype count) {
        int n = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = s.at(i).unicode();
            if (c < u'0' || c > u'9') return -1;
            n = n * 10 + int(c - u'0');
        }
        return n;
    };
    const int y = number(0, 4), m = number(5, 2), d = number(8, 2);
    if (y < 0 || m < 0 || d < 0) return std::nullopt;
    const QDate day(y, m, d);
    if (!day.isValid()) return std::nullopt;
    return day;
}

// The calendar day the text names (in its own zone when it has one), as a local midnight. Where
// the clocks skip that midnight, a text with the time spelt out reads as none, a bare day still
// reads as its (skipped) midnight, as the general parser has them.
std::optional<QDateTime> registerDateOf(const QJsonValue& v, LocalMidnights* midnights) {
    if (const std::optional<QDate> day = plainDayOf(v)) {
        QDateTime t = midnights ? midnights->of(*day) : QDateTime(*day, QTime(0, 0));
        if (!t.isValid() && v.toString().size() > 10) return std::nullopt;
        return t;
    }
    const std::optional<QDateTime> t = json::optDateValue(v);
    if (!t) return std::nullopt;
    return QDateTime(t->date(), QTime(0, 0));
}

template <typename T>
void keepOrSet(T& field, const std::optional<T>& change) {
    if (change) field = *change;
}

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

ImportStatus importStatusFromWire(const QString& wire) {
    for (const auto& [value, name] : statusNames())
        if (name == wire) return value;
    return ImportStatus::pending;
}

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

namespace {

// The stored keys in mapKeys() order, each read into its own slot before the row is made.
enum RowField : int {
    kSourceRow,
    kSourceName,
    kSourceTechnology,
    kSourceRegion,
    kStatus,
    kCompanyNumber,
    kCompanyName,
    kCompanyStatus,
    kDateOfCreation,
    kSicCodes,
    kRegisteredOffice,
    kAccountsNextDue,
    kAccountsLastMadeUpTo,
    kAccountsOverdue,
    kOfficers,
    kMatchConfidence,
    kError,
    kProcessedAt,
    kHunterDomain,
    kHunterContacts,
    kHunterCreditsUsed,
    kHunterError,
    kHunterLookedUpAt,
    kRowFieldCount
};
// Missing keys read as undefined, as QJsonObject::value() gives them.
using RowFields = std::array<QJsonValue, kRowFieldCount>;

RowFields emptyFields() {
    RowFields f;
    f.fill(QJsonValue(QJsonValue::Undefined));
    return f;
}

// The stored keys as their UTF-8 bytes, in mapKeys() order.
constexpr std::array<std::string_view, kRowFieldCount> kRowKeys{
    "source_row",        "source_name",   "source_technology",         "source_region",
    "status",            "company_number", "company_name",             "company_status",
    "date_of_creation",  "sic_codes",      "registered_office_address", "accounts_next_due",
    "accounts_last_made_up_to", "accounts_overdue", "officers",          "match_confidence",
    "error",             "processed_at",   "hunter_domain",             "hunter_contacts",
    "hunter_credits_used", "hunter_error", "hunter_looked_up_at",
};

ImportedCompany fromFields(const RowFields& f, LocalMidnights* midnights = nullptr) {
    ImportedCompany r;
    r.sourceRow = wholeNumber(f[kSourceRow]);
    r.sourceName = json::textOf(f[kSourceName]);
    r.sourceTechnology = json::textOf(f[kSourceTechnology]);
    r.sourceRegion = json::textOf(f[kSourceRegion]);
    r.status = importStatusFromWire(json::textOf(f[kStatus]));
    r.companyNumber = json::optValueText(f[kCompanyNumber]);
    r.companyName = json::optValueText(f[kCompanyName]);
    r.companyStatus = json::optValueText(f[kCompanyStatus]);
    r.dateOfCreation = registerDateOf(f[kDateOfCreation], midnights);
    r.sicCodes = json::textsOf(f[kSicCodes]);
    r.registeredOfficeAddress = json::optValueText(f[kRegisteredOffice]);
    r.accountsNextDue = registerDateOf(f[kAccountsNextDue], midnights);
    r.accountsLastMadeUpTo = registerDateOf(f[kAccountsLastMadeUpTo], midnights);
    r.accountsOverdue = f[kAccountsOverdue] == QJsonValue(true);
    r.officers = officersOf(f[kOfficers]);
    r.matchConfidence = fraction(f[kMatchConfidence]);
    r.error = json::optValueText(f[kError]);
    r.processedAt = json::optDateValue(f[kProcessedAt]);
    r.hunterDomain = json::optValueText(f[kHunterDomain]);
    r.hunterContacts = contactsOf(f[kHunterContacts]);
    r.hunterCreditsUsed = wholeNumber(f[kHunterCreditsUsed]);
    r.hunterError = json::optValueText(f[kHunterError]);
    r.hunterLookedUpAt = json::optDateValue(f[kHunterLookedUpAt]);
    return r;
}

// ---- Reading stored CBOR without the full decoder ----

// The value at the reader as the full decoder ends with it (CBOR to QVariant to JSON), for the
// kinds a stored row holds: texts, whole numbers within 64 bits, finite decimals, booleans,
// nulls, lists, and maps with text keys. False for anything else, and for damage.
bool readPlainValue(QCborStreamReader& r, QJsonValue& out, int depth = 0) {
    constexpr int kDeepest = 16;
    if (depth > kDeepest) return false;
    switch (r.type()) {
        case QCborStreamReader::String: {
            std::optional<QString> text = readStoredCborText(r);
            if (!text) return false;
            out = QJsonValue(std::move(*text));
            return true;
        }
        case QCborStreamReader::UnsignedInteger: {
            const quint64 n = r.toUnsignedInteger();
            if (n > quint64(std::numeric_limits<qint64>::max())) return false;
            out = QJsonValue(qint64(n));
            return r.next();
        }
        case QCborStreamReader::NegativeInteger: {
            // Held as its magnitude; 0 stands for -2^64.
            const quint64 n = quint64(r.toNegativeInteger());
            if (n == 0 || n > quint64(std::numeric_limits<qint64>::max())) return false;
            out = QJsonValue(-qint64(n));
            return r.next();
        }
        case QCborStreamReader::Float16:
        case QCborStreamReader::Float:
        case QCborStreamReader::Double: {
            const double d = r.isDouble()  ? r.toDouble()
                             : r.isFloat() ? double(r.toFloat())
                                           : double(r.toFloat16());
            if (!std::isfinite(d)) return false;
            out = QJsonValue(d);
            return r.next();
        }
        case QCborStreamReader::SimpleType:
            if (r.isNull()) {
                out = QJsonValue(QJsonValue::Null);
            } else if (r.isBool()) {
                out = QJsonValue(r.toBool());
            } else {
                return false;
            }
            return r.next();
        case QCborStreamReader::Array: {
            if (!r.enterContainer()) return false;
            QJsonArray list;
            while (r.lastError() == QCborError::NoError && r.hasNext()) {
                QJsonValue element;
                if (!readPlainValue(r, element, depth + 1)) return false;
                list.append(element);
            }
            if (r.lastError() != QCborError::NoError || !r.leaveContainer()) return false;
            out = list;
            return true;
        }
        case QCborStreamReader::Map: {
            if (!r.enterContainer()) return false;
            QJsonObject map;
            while (r.lastError() == QCborError::NoError && r.hasNext()) {
                if (!r.isString()) return false;
                const std::optional<QString> key = readStoredCborText(r);
                QJsonValue value;
                if (!key || !readPlainValue(r, value, depth + 1)) return false;
                map.insert(*key, value);  // a key written twice keeps its later value, as decoded
            }
            if (r.lastError() != QCborError::NoError || !r.leaveContainer()) return false;
            out = map;
            return true;
        }
        default:
            return false;
    }
}

// The map key at the reader, matched by its stored UTF-8 bytes with no text made: its slot in the
// row, -1 for a key not read here, none for damage or bytes that are not UTF-8.
std::optional<int> readRowKey(QCborStreamReader& r) {
    QVarLengthArray<char, 64> bytes;
    for (;;) {
        const qsizetype chunk = r.currentStringChunkSize();
        if (chunk < 0) return std::nullopt;
        const qsizetype had = bytes.size();
        bytes.resize(had + chunk);
        const auto part = r.readStringChunk(bytes.data() + had, chunk);
        if (part.status == QCborStreamReader::EndOfString) {
            bytes.resize(had);
            break;
        }
        if (part.status != QCborStreamReader::Ok) return std::nullopt;
        bytes.resize(had + part.data);
    }
    const std::string_view key(bytes.data(), size_t(bytes.size()));
    for (int i = 0; i < kRowFieldCount; ++i)
        if (kRowKeys[size_t(i)] == key) return i;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString unread = utf8(QByteArrayView(bytes.data(), bytes.size()));
    if (utf8.hasError()) return std::nullopt;
    return -1;
}

}  // namespace

ImportedCompany ImportedCompany::fromJson(const QJsonObject& o) {
    RowFields f = emptyFields();
    const QStringList& keys = mapKeys();
    for (int i = 0; i < kRowFieldCount; ++i) f[size_t(i)] = o.value(keys.at(i));
    return fromFields(f);
}

std::optional<ImportedCompany> ImportedCompany::fromStoredCbor(const QByteArray& cbor, LocalMidnights* midnights) {
    QCborStreamReader r(cbor);
    if (!r.isMap() || !r.enterContainer()) return std::nullopt;
    RowFields f = emptyFields();
    int pairs = 0;
    while (r.lastError() == QCborError::NoError && r.hasNext()) {
        if (!r.isString()) return std::nullopt;
        const std::optional<int> at = readRowKey(r);
        QJsonValue value;
        if (!at || !readPlainValue(r, value)) return std::nullopt;
        if (*at >= 0) f[size_t(*at)] = std::move(value);
        ++pairs;
    }
    if (r.lastError() != QCborError::NoError || !r.leaveContainer() || pairs == 0) return std::nullopt;
    if (r.currentOffset() != cbor.size()) return std::nullopt;  // bytes after the record
    return fromFields(f, midnights);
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

ImportedCompany ImportedCompany::copyWith(const ImportedCompanyChanges& ch) const {
    ImportedCompany c = *this;
    keepOrSet(c.status, ch.status);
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

QString ImportedCompany::directorNames() const {
    QStringList names;
    for (const Officer& o : officers)
        if (o.role.value_or(QString()).toLower().contains(S("director"))) names.append(o.name);
    return names.join(S("; "));
}

// ---- LocalMidnights ----

QDateTime LocalMidnights::of(QDate day) {
    const auto it = m_days.constFind(day.toJulianDay());
    if (it != m_days.constEnd()) return *it;
    QDateTime midnight(day, QTime(0, 0));
    m_days.insert(day.toJulianDay(), midnight);
    return midnight;
}

// ---- ImportTextPool ----

void ImportTextPool::share(QString& text) {
    if (text.isEmpty()) return;
    const auto it = m_texts.constFind(text);
    if (it == m_texts.constEnd())
        m_texts.insert(text);
    else
        text = *it;
}

void ImportTextPool::share(std::optional<QString>& text) {
    if (text) share(*text);
}

void ImportTextPool::share(ImportedCompany& row) {
    share(row.sourceTechnology);
    share(row.sourceRegion);
    share(row.companyStatus);
    for (QString& code : row.sicCodes) share(code);
    for (Officer& o : row.officers) {
        share(o.role);
        share(o.nationality);
        share(o.occupation);
    }
    for (CompanyContact& c : row.hunterContacts) {
        share(c.position);
        share(c.department);
        share(c.seniority);
        share(c.type);
        share(c.verificationStatus);
    }
}

// ---- ImportJob ----

const QStringList& ImportJob::mapKeys() {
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
    j.total = wholeNumber(o.value(S("total")));
    j.cursor = wholeNumber(o.value(S("cursor")));
    j.startedAt = json::optDateValue(json::field(o, S("startedAt")));
    j.updatedAt = json::optDateValue(json::field(o, S("updatedAt")));
    j.hunterEnabled = json::field(o, S("hunterEnabled")) == QJsonValue(true);
    j.hunterCreditBudget = wholeNumber(json::field(o, S("hunterCreditBudget")));
    j.hunterCreditsUsed = wholeNumber(json::field(o, S("hunterCreditsUsed")));
    return j;
}

ImportJob ImportJob::fromMap(const QVariantMap& map) {
    return fromJson(QJsonObject::fromVariantMap(map));
}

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

ImportJob ImportJob::copyWith(const ImportJobChanges& ch) const {
    ImportJob j = *this;
    keepOrSet(j.total, ch.total);
    keepOrSet(j.cursor, ch.cursor);
    if (ch.updatedAt) j.updatedAt = ch.updatedAt;
    keepOrSet(j.hunterCreditsUsed, ch.hunterCreditsUsed);
    return j;
}

}  // namespace kelvanto
