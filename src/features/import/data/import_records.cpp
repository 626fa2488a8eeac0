#include "features/import/data/import_records.h"

#include "core/util/calendar_date.h"
#include "core/util/json_read.h"
#include "core/util/qstr.h"
#include "core/util/written_dates.h"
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
std::optional<QDate> plainDayOf(QStringView s) {
    static constexpr QStringView kZeroTime = u"T00:00:00.000";
    if (s.size() != 10 && s.size() != 19 && s.size() != 23) return std::nullopt;
    if (s.size() > 10 && s.sliced(10) != kZeroTime.first(s.size() - 10)) return std::nullopt;
    return written::writtenDay(s);
}

// The calendar day the text names (in its own zone when it has one), as a local midnight. Where
// the clocks skip that midnight, a text with the time spelt out reads as none, a bare day still
// reads as its (skipped) midnight, as the general parser has them.
std::optional<QDateTime> registerDateOfText(const QString& s, LocalMidnights* midnights) {
    if (const std::optional<QDate> day = plainDayOf(s)) {
        QDateTime t = midnights ? midnights->of(*day) : QDateTime(*day, QTime(0, 0));
        if (!t.isValid() && s.size() > 10) return std::nullopt;
        return t;
    }
    const std::optional<QDateTime> t = json::parseDateTime(s);
    if (!t) return std::nullopt;
    return QDateTime(t->date(), QTime(0, 0));
}

std::optional<QDateTime> registerDateOf(const QJsonValue& v, LocalMidnights* midnights) {
    if (v.isString()) return registerDateOfText(v.toString(), midnights);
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
// A field as read: a text kept as the QString it is (making a JSON value of each text cost more
// than the rest of a row), anything else as the JSON value the full decoder makes of it.
// Missing keys read as undefined, as QJsonObject::value() gives them.
struct FieldValue {
    QJsonValue json = QJsonValue(QJsonValue::Undefined);
    QString text;
    bool isText = false;

    void setText(QString t) {
        text = std::move(t);
        isText = true;
        json = QJsonValue(QJsonValue::Undefined);
    }
    void setJson(QJsonValue v) {
        json = std::move(v);
        text = QString();
        isText = false;
    }
    bool present() const { return isText || json::present(json); }
    QJsonValue toJson() const { return isText ? QJsonValue(text) : json; }
};

// The lenient readers of the JSON kit, with texts taken as they are.
std::optional<QString> optTextOf(const FieldValue& v) {
    if (v.isText) return v.text;
    return json::optValueText(v.json);
}
QString textOf(const FieldValue& v) {
    return v.isText ? v.text : json::textOf(v.json);
}
const FieldValue& either(const FieldValue& first, const FieldValue& second) {
    return first.present() ? first : second;
}

std::optional<QDateTime> registerDateOf(const FieldValue& v, LocalMidnights* midnights) {
    return v.isText ? registerDateOfText(v.text, midnights) : registerDateOf(v.json, midnights);
}

// A calendar day as json::optCalendarDateValue reads it; the plain forms by hand.
std::optional<QDate> calendarDayOf(const FieldValue& v) {
    if (!v.isText) return json::optCalendarDateValue(v.json);
    if (const std::optional<QDate> day = plainDayOf(v.text)) return day;
    return json::parseCalendarDate(v.text);
}

// A time stamp as json::optDateValue reads it, the form stamps are written in here by hand.
std::optional<QDateTime> stampOf(const FieldValue& v) {
    if (!v.isText) return json::optDateValue(v.json);
    if (std::optional<QDateTime> t = written::writtenStamp(v.text)) return t;
    return json::parseDateTime(v.text);
}

using RowFields = std::array<FieldValue, kRowFieldCount>;

// The stored keys as their UTF-8 bytes, in mapKeys() order.
constexpr std::array<std::string_view, kRowFieldCount> kRowKeys{
    "source_row",        "source_name",   "source_technology",         "source_region",
    "status",            "company_number", "company_name",             "company_status",
    "date_of_creation",  "sic_codes",      "registered_office_address", "accounts_next_due",
    "accounts_last_made_up_to", "accounts_overdue", "officers",          "match_confidence",
    "error",             "processed_at",   "hunter_domain",             "hunter_contacts",
    "hunter_credits_used", "hunter_error", "hunter_looked_up_at",
};

// Lists read straight from stored bytes; none where the row holds something else there, which
// the JSON readers then read from its field.
struct DirectLists {
    std::optional<QStringList> sicCodes;
    std::optional<QList<Officer>> officers;
    std::optional<QList<CompanyContact>> contacts;
};

ImportedCompany fromFields(const RowFields& f, const DirectLists& direct = {},
                           LocalMidnights* midnights = nullptr) {
    ImportedCompany r;
    r.sourceRow = wholeNumber(f[kSourceRow].toJson());
    r.sourceName = textOf(f[kSourceName]);
    r.sourceTechnology = textOf(f[kSourceTechnology]);
    r.sourceRegion = textOf(f[kSourceRegion]);
    r.status = importStatusFromWire(textOf(f[kStatus]));
    r.companyNumber = optTextOf(f[kCompanyNumber]);
    r.companyName = optTextOf(f[kCompanyName]);
    r.companyStatus = optTextOf(f[kCompanyStatus]);
    r.dateOfCreation = registerDateOf(f[kDateOfCreation], midnights);
    r.sicCodes = direct.sicCodes ? *direct.sicCodes : json::textsOf(f[kSicCodes].toJson());
    r.registeredOfficeAddress = optTextOf(f[kRegisteredOffice]);
    r.accountsNextDue = registerDateOf(f[kAccountsNextDue], midnights);
    r.accountsLastMadeUpTo = registerDateOf(f[kAccountsLastMadeUpTo], midnights);
    r.accountsOverdue = !f[kAccountsOverdue].isText && f[kAccountsOverdue].json == QJsonValue(true);
    r.officers = direct.officers ? *direct.officers : officersOf(f[kOfficers].toJson());
    r.matchConfidence = fraction(f[kMatchConfidence].toJson());
    r.error = optTextOf(f[kError]);
    r.processedAt = stampOf(f[kProcessedAt]);
    r.hunterDomain = optTextOf(f[kHunterDomain]);
    r.hunterContacts = direct.contacts ? *direct.contacts : contactsOf(f[kHunterContacts].toJson());
    r.hunterCreditsUsed = wholeNumber(f[kHunterCreditsUsed].toJson());
    r.hunterError = optTextOf(f[kHunterError]);
    r.hunterLookedUpAt = stampOf(f[kHunterLookedUpAt]);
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

// The value at the reader into `out`, a text as it is; what readPlainValue accepts.
bool readField(QCborStreamReader& r, FieldValue& out, int depth) {
    if (r.isString()) {
        std::optional<QString> text = readStoredCborText(r);
        if (!text) return false;
        out.setText(std::move(*text));
        return true;
    }
    QJsonValue value;
    if (!readPlainValue(r, value, depth)) return false;
    out.setJson(std::move(value));
    return true;
}

// The map key at the reader, matched by its stored UTF-8 bytes with no text made: its place in
// `keys`, -1 for another key, none for damage or bytes that are not UTF-8.
template <size_t N>
std::optional<int> readKey(QCborStreamReader& r, const std::array<std::string_view, N>& keys) {
    StoredCborBytes bytes;
    if (!readStoredCborUtf8(r, bytes)) return std::nullopt;
    const std::string_view key(bytes.data(), size_t(bytes.size()));
    for (size_t i = 0; i < N; ++i)
        if (keys[i] == key) return int(i);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString unread = utf8(QByteArrayView(bytes.data(), bytes.size()));
    if (utf8.hasError()) return std::nullopt;
    return -1;
}

// A list of texts at the reader as json::textsOf reads it: present elements in their text form.
bool readTexts(QCborStreamReader& r, QStringList& out, int depth) {
    if (!r.enterContainer()) return false;
    while (r.lastError() == QCborError::NoError && r.hasNext()) {
        FieldValue element;
        if (!readField(r, element, depth + 1)) return false;
        if (element.isText)
            out.append(std::move(element.text));
        else if (json::present(element.json))
            out.append(json::valueText(element.json));
    }
    return r.lastError() == QCborError::NoError && r.leaveContainer();
}

enum OfficerField : int {
    kOfficerName,
    kOfficerRole,
    kRole,
    kAppointedOn,
    kAppointedOnCamel,
    kResignedOn,
    kResignedOnCamel,
    kNationality,
    kOccupation,
    kOfficerFieldCount
};
constexpr std::array<std::string_view, kOfficerFieldCount> kOfficerKeys{
    "name",        "officer_role", "role",        "appointed_on", "appointedOn",
    "resigned_on", "resignedOn",   "nationality", "occupation",
};

// One officer as Officer::fromJson reads it.
std::optional<Officer> officerOf(const std::array<FieldValue, kOfficerFieldCount>& f) {
    Officer o;
    o.name = optTextOf(f[kOfficerName]).value_or(QString());
    o.role = optTextOf(either(f[kOfficerRole], f[kRole]));
    o.appointedOn = calendarDayOf(either(f[kAppointedOn], f[kAppointedOnCamel]));
    o.resignedOn = calendarDayOf(either(f[kResignedOn], f[kResignedOnCamel]));
    o.nationality = optTextOf(f[kNationality]);
    o.occupation = optTextOf(f[kOccupation]);
    return o;
}

enum ContactField : int {
    kEmail,
    kFirstName,
    kFirstNameCamel,
    kLastName,
    kLastNameCamel,
    kPosition,
    kDepartment,
    kSeniority,
    kConfidence,
    kType,
    kVerificationStatus,
    kVerificationStatusCamel,
    kLinkedin,
    kTwitter,
    kPhoneNumber,
    kPhoneNumberCamel,
    kSources,
    kIsManual,
    kIsManualCamel,
    kContactFieldCount
};
// clang-format off
constexpr std::array<std::string_view, kContactFieldCount> kContactKeys{
    "email", "first_name", "firstName", "last_name", "lastName", "position", "department", "seniority",
    "confidence", "type", "verification_status", "verificationStatus", "linkedin", "twitter", "phone_number",
    "phoneNumber", "sources", "is_manual", "isManual"};
// clang-format on

bool isTrue(const FieldValue& v) {
    return !v.isText && v.json.isBool() && v.json.toBool();
}

// One contact as CompanyContact::fromJson reads it; none where that throws (a confidence that is
// not a number, sources that are not a list), as contactsOf leaves such a contact out.
std::optional<CompanyContact> contactOf(const std::array<FieldValue, kContactFieldCount>& f) {
    CompanyContact c;
    c.email = optTextOf(f[kEmail]).value_or(QString());
    c.firstName = optTextOf(either(f[kFirstName], f[kFirstNameCamel]));
    c.lastName = optTextOf(either(f[kLastName], f[kLastNameCamel]));
    c.position = optTextOf(f[kPosition]);
    c.department = optTextOf(f[kDepartment]);
    c.seniority = optTextOf(f[kSeniority]);
    if (f[kConfidence].isText) return std::nullopt;
    try {
        c.confidence = record::strictInt(f[kConfidence].json, S("confidence"));
    } catch (const RecordTypeError&) {
        return std::nullopt;
    }
    c.type = optTextOf(f[kType]);
    c.verificationStatus = optTextOf(either(f[kVerificationStatus], f[kVerificationStatusCamel]));
    c.linkedin = optTextOf(f[kLinkedin]);
    c.twitter = optTextOf(f[kTwitter]);
    c.phoneNumber = optTextOf(either(f[kPhoneNumber], f[kPhoneNumberCamel]));
    if (f[kSources].present()) {
        if (f[kSources].isText || !f[kSources].json.isArray()) return std::nullopt;
        for (const QJsonValue& v : f[kSources].json.toArray())
            if (v.isObject()) c.sources.append(ContactSource::fromJson(v.toObject()));
    }
    c.isManual = isTrue(f[kIsManual]) || isTrue(f[kIsManualCamel]);
    return c;
}

// A list of objects at the reader, each read by its keys into `make`'s fields; elements that are
// not objects, and objects `make` gives none for, left out.
template <size_t N, typename T, typename Make>
bool readObjects(QCborStreamReader& r, const std::array<std::string_view, N>& keys, QList<T>& out, int depth,
                 Make make) {
    if (r.isLengthKnown()) out.reserve(qsizetype(std::min<quint64>(r.length(), 64)));
    if (!r.enterContainer()) return false;
    while (r.lastError() == QCborError::NoError && r.hasNext()) {
        if (!r.isMap()) {
            QJsonValue skipped;
            if (!readPlainValue(r, skipped, depth + 1)) return false;
            continue;
        }
        if (depth + 1 > 16 || !r.enterContainer()) return false;
        std::array<FieldValue, N> f;
        while (r.lastError() == QCborError::NoError && r.hasNext()) {
            if (!r.isString()) return false;
            const std::optional<int> at = readKey(r, keys);
            FieldValue value;
            if (!at || !readField(r, value, depth + 2)) return false;
            if (*at >= 0) f[size_t(*at)] = std::move(value);
        }
        if (r.lastError() != QCborError::NoError || !r.leaveContainer()) return false;
        if (std::optional<T> made = make(f)) out.append(std::move(*made));
    }
    return r.lastError() == QCborError::NoError && r.leaveContainer();
}

}  // namespace

ImportedCompany ImportedCompany::fromJson(const QJsonObject& o) {
    RowFields f;
    const QStringList& keys = mapKeys();
    for (int i = 0; i < kRowFieldCount; ++i) f[size_t(i)].json = o.value(keys.at(i));
    return fromFields(f);
}

std::optional<ImportedCompany> ImportedCompany::fromStoredCbor(const QByteArray& cbor, LocalMidnights* midnights) {
    QCborStreamReader r(cbor);
    if (!r.isMap() || !r.enterContainer()) return std::nullopt;
    RowFields f;
    DirectLists direct;
    int pairs = 0;
    while (r.lastError() == QCborError::NoError && r.hasNext()) {
        if (!r.isString()) return std::nullopt;
        const std::optional<int> at = readKey(r, kRowKeys);
        if (!at) return std::nullopt;
        // A key written twice keeps its later value, as decoded: each read clears the other form.
        if (*at == kSicCodes && r.isArray()) {
            QStringList codes;
            if (!readTexts(r, codes, 0)) return std::nullopt;
            direct.sicCodes = std::move(codes);
            f[kSicCodes] = FieldValue();
        } else if (*at == kOfficers && r.isArray()) {
            QList<Officer> officers;
            if (!readObjects(r, kOfficerKeys, officers, 0, officerOf)) return std::nullopt;
            direct.officers = std::move(officers);
            f[kOfficers] = FieldValue();
        } else if (*at == kHunterContacts && r.isArray()) {
            QList<CompanyContact> contacts;
            if (!readObjects(r, kContactKeys, contacts, 0, contactOf)) return std::nullopt;
            direct.contacts = std::move(contacts);
            f[kHunterContacts] = FieldValue();
        } else {
            FieldValue value;
            if (!readField(r, value, 0)) return std::nullopt;
            if (*at == kSicCodes) direct.sicCodes.reset();
            if (*at == kOfficers) direct.officers.reset();
            if (*at == kHunterContacts) direct.contacts.reset();
            if (*at >= 0) f[size_t(*at)] = std::move(value);
        }
        ++pairs;
    }
    if (r.lastError() != QCborError::NoError || !r.leaveContainer() || pairs == 0) return std::nullopt;
    if (r.currentOffset() != cbor.size()) return std::nullopt;  // bytes after the record
    return fromFields(f, direct, midnights);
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
    {
        const std::shared_lock hold(m_lock);
        const auto it = m_days.constFind(day.toJulianDay());
        if (it != m_days.constEnd()) return *it;
    }
    // Made outside the lock: two threads meeting a new day at once both make the same midnight.
    QDateTime midnight(day, QTime(0, 0));
    const std::unique_lock hold(m_lock);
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
