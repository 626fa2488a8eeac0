// The hand-written reader of a row's stored CBOR, which reads a row of the store without the
// full decoder, and the helpers a read of the whole store shares between its rows: the local
// midnights of register days and the pool of equal texts.
#include "features/import/data/import_records.h"

#include "core/util/qstr.h"
#include "features/import/data/import_row_fields.h"
#include "platform/box_store/stored_cbor.h"

#include <QCborStreamReader>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

namespace kelvanto::import_row_fields {

namespace {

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

}  // namespace kelvanto::import_row_fields

namespace kelvanto {

// ---- A row read from its stored CBOR ----

std::optional<ImportedCompany> ImportedCompany::fromStoredCbor(const QByteArray& cbor,
                                                               LocalMidnights* midnights) {
    using namespace import_row_fields;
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

}  // namespace kelvanto
