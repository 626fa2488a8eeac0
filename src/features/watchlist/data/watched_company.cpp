/*
 * Converts a watched company between its stored form (a map with snake_case keys, or the CBOR
 * bytes of such a map), the typed record, and the camelCase JSON bodies. Both readers, fromMap()
 * and fromStoredCbor(), only sort the values into one slot per key and pass the slots to
 * fromFields(), so types, defaults and refusals are decided in one place. fromStoredCbor() gives
 * none for bytes it cannot take, while a record whose content is unusable throws UnreadableRecord
 * on either path. toMap() writes the same keys the readers look up, so the two sides have to
 * change together.
 */
#include "features/watchlist/data/watched_company.h"

#include "core/util/calendar_date.h"
#include "core/util/json_read.h"
#include "core/util/written_dates.h"
#include "platform/box_store/stored_cbor.h"

#include <QCborStreamReader>
#include <QCborValue>
#include <QJsonArray>
#include <QJsonValue>
#include <QTimeZone>

#include <array>
#include <cmath>
#include <string_view>

namespace kelvanto {

// The switch has no default; a value outside the enumerators falls through to the null string at
// the end.
QString validationTrustText(ValidationTrust t) {
    switch (t) {
        case ValidationTrust::valid:
            return QStringLiteral("ValidationTrust.valid");
        case ValidationTrust::needsCheck:
            return QStringLiteral("ValidationTrust.needsCheck");
        case ValidationTrust::none:
            return QStringLiteral("ValidationTrust.none");
    }
    return {};
}

namespace {

// A slot that no key filled is an invalid QVariant and a stored null is a null one; both count as
// missing.
bool absent(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return false;
    }
}

// Texts are returned as they are, untrimmed. Other types go through their JSON form, so a company
// number stored as a number can still be read.
QString textOf(const QVariant& v) {
    if (v.typeId() == QMetaType::QString) return v.toString();
    return json::valueText(QJsonValue::fromVariant(v));
}

std::optional<QString> optTextOf(const QVariant& v) {
    if (absent(v)) return std::nullopt;
    return textOf(v);
}

using written::writtenMidnight;
using written::writtenStamp;

// A QDateTime is taken unchanged. A text goes to writtenStamp() first, and to the general parser
// only when that gives none.
std::optional<QDateTime> optDateOf(const QVariant& v) {
    if (absent(v)) return std::nullopt;
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime();
    const QString text = textOf(v);
    if (std::optional<QDateTime> t = writtenStamp(text)) return t;
    return json::parseDateTime(text);
}

// A QDateTime is turned into its ISO text and parsed like a stored text, so one rule decides which
// calendar day it means. An invalid QDate counts as missing.
std::optional<QDate> optDayOf(const QVariant& v) {
    if (absent(v)) return std::nullopt;
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().isValid() ? std::optional(v.toDate()) : std::nullopt;
    if (v.typeId() == QMetaType::QDateTime) return json::parseCalendarDate(json::isoText(v.toDateTime()));
    const QString text = textOf(v);
    if (std::optional<QDate> d = writtenMidnight(text)) return d;
    return json::parseCalendarDate(text);
}

// True for a boolean true and for a number equal to 1 (1 or 1.0). A 2, the text "1" and a missing
// value are all false.
bool trueOrOne(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    return isNumber(v) && v.toDouble() == 1.0;
}

// A missing value becomes a null that keeps its key in the map, and absent() recognises it on
// reading. A present but empty text stays a text, so the two remain distinct.
QVariant textOrNull(const std::optional<QString>& s) {
    return s ? QVariant(*s) : QVariant::fromValue(nullptr);
}
QVariant dateOrNull(const std::optional<QDateTime>& t) {
    return t ? QVariant(json::isoUtc(*t)) : QVariant::fromValue(nullptr);
}
QVariant dayOrNull(const std::optional<QDate>& d) {
    return d ? QVariant(json::calendarDateText(*d)) : QVariant::fromValue(nullptr);
}
// Null rather than an undefined value, which QJsonObject would drop together with its key.
QJsonValue jsonText(const std::optional<QString>& s) {
    return s ? QJsonValue(*s) : QJsonValue(QJsonValue::Null);
}
QJsonValue jsonDate(const std::optional<QDateTime>& t) {
    return t ? QJsonValue(json::isoUtc(*t)) : QJsonValue(QJsonValue::Null);
}
QJsonValue jsonDay(const std::optional<QDate>& d) {
    return d ? QJsonValue(json::calendarDateText(*d)) : QJsonValue(QJsonValue::Null);
}

// For fields that always have a value: a change can set them but not clear them.
template <typename T>
void keepOrSet(T& field, const std::optional<T>& given) {
    if (given) field = *given;
}
// For fields that may be empty there are two cases: a `given` without a value leaves the field
// alone, and one that holds none clears it.
template <typename T>
void replaceIfGiven(std::optional<T>& field, const Clearable<T>& given) {
    if (given) field = *given;
}

}  // namespace

WatchedCompany::WatchedCompany(QString number, QString name, QDateTime added,
                               std::optional<QString> registerStatus)
    : companyNumber(std::move(number)),
      companyName(std::move(name)),
      status(std::move(registerStatus)),
      addedAt(std::move(added)) {}

namespace {

// The keys of the stored map, each read into its own slot before any field is made.
enum Field : int {
    kNumber,
    kName,
    kStatus,
    kNextDue,
    kLastMadeUpTo,
    kOverdue,
    kAddedAt,
    kLastRefreshed,
    kWebsite,
    kConfidence,
    kVerified,
    kLinkedin,
    kTwitter,
    kFacebook,
    kInstagram,
    kYoutube,
    kWhatsapp,
    kNotes,
    kTechnology,
    kSicCodes,
    kValidated,
    kValidatedAt,
    kValidatedBy,
    kValidationSource,
    kJurisdiction,
    kRegistryRef,
    // Has to stay last, as its value is the number of keys; a new key goes before it.
    kFieldCount
};

// Position links a key to its Field: kWebsite is 8, and index 8 here is "website". The compiler
// does not check the order, so swapping two entries would load values into the wrong fields.
constexpr std::array<std::string_view, kFieldCount> kFieldKeys{
    "company_number",   "company_name", "status",         "accounts_next_due", "accounts_last_made_up_to",
    "accounts_overdue", "added_at",     "last_refreshed", "website",           "website_confidence",
    "website_verified", "linkedin_url", "twitter_url",    "facebook_url",      "instagram_url",
    "youtube_url",      "whatsapp",     "notes",          "technology",        "sic_codes",
    "validated",        "validated_at", "validated_by",   "validation_source", "jurisdiction",
    "registry_ref"};

using Fields = std::array<QVariant, kFieldCount>;
// The signature of fromFields() spells the count out as 26, so a new key means changing it there
// as well.
static_assert(kFieldCount == 26, "fromFields() takes one slot a key");

int fieldOf(std::string_view key) {
    for (int i = 0; i < kFieldCount; ++i)
        if (kFieldKeys[size_t(i)] == key) return i;
    return -1;
}

// The length is compared first, which rules out most keys cheaply: for "status", with 6
// characters, no other key gets as far as the text comparison.
int fieldOf(QStringView key) {
    for (int i = 0; i < kFieldCount; ++i) {
        const std::string_view k = kFieldKeys[size_t(i)];
        if (key.size() == qsizetype(k.size()) && key == QLatin1StringView(k.data(), qsizetype(k.size())))
            return i;
    }
    return -1;
}

// What QCborValue::toVariant() gives for the value at the reader, read without a container for
// the kinds a stored record holds (texts, nulls, booleans). `ok` false when the bytes are damaged.
QVariant readStoredValue(QCborStreamReader& r, bool& ok) {
    if (r.isString()) {
        std::optional<QString> text = readStoredCborText(r);
        ok = text.has_value();
        return text ? QVariant(std::move(*text)) : QVariant();
    }
    if (r.isNull() || r.isBool()) {
        // Taken before next(), which moves the reader past the value.
        const QVariant v = r.isNull() ? QVariant::fromValue(nullptr) : QVariant(r.toBool());
        ok = r.next();
        return v;
    }
    // Numbers, lists and anything odd: Qt's own decoding of just this value.
    const QCborValue v = QCborValue::fromCbor(r);
    // fromCbor() also moves the reader on; damaged bytes show in the reader's error, so that is
    // what decides `ok`.
    ok = r.lastError() == QCborError::NoError;
    return v.toVariant();
}

// The field of a text key, -1 for another key. Keys of another kind, and short ones beyond ASCII,
// give none: only the full decoder turns them into texts the way it always has.
std::optional<int> readStoredKey(QCborStreamReader& r) {
    // The longest key, "accounts_last_made_up_to", has 24 characters.
    constexpr qsizetype kLongest = 32;  // longer than every key of ours
    if (!r.isString()) return std::nullopt;
    // A long or chunked key is decoded into a QString and looked up normally, so an unknown one
    // gives -1 and does not cost the whole record.
    if (!r.isLengthKnown() || r.length() > quint64(kLongest)) {
        const std::optional<QString> key = readStoredCborText(r);
        if (!key) return std::nullopt;
        return fieldOf(QStringView(*key));
    }
    const qsizetype length = qsizetype(r.length());
    char buffer[kLongest];
    qsizetype size = 0;
    // The text, then its end, which also moves the reader on to the value.
    for (int step = 0; step < 3; ++step) {
        // For "status" the first step reads 6 bytes and the next one reports the end of the
        // string. The buffer is not null-terminated, so `size` alone says how much of it is text.
        const auto read = r.readStringChunk(buffer + size, kLongest - size);
        if (read.status == QCborStreamReader::EndOfString) {
            if (size != length) return std::nullopt;
            for (qsizetype i = 0; i < size; ++i)
                if (quint8(buffer[i]) >= 0x80) return std::nullopt;
            return fieldOf(std::string_view(buffer, size_t(size)));
        }
        if (read.status != QCborStreamReader::Ok || read.data > kLongest - size) return std::nullopt;
        size += read.data;
    }
    // The end did not come within three steps: the key counts as not read, and fromStoredCbor()
    // gives none.
    return std::nullopt;
}

}  // namespace

// Unknown keys are skipped, and a key the map lacks leaves its slot invalid, which fromFields()
// treats as missing.
WatchedCompany WatchedCompany::fromMap(const QVariantMap& m) {
    Fields f;
    for (auto it = m.begin(); it != m.end(); ++it) {
        const int at = fieldOf(QStringView(it.key()));
        if (at >= 0) f[size_t(at)] = it.value();
    }
    return fromFields(f);
}

// All or nothing: one key or value that cannot be read gives none for the whole record, never a
// partly filled one.
std::optional<WatchedCompany> WatchedCompany::fromStoredCbor(const QByteArray& cbor) {
    QCborStreamReader r(cbor);
    if (!r.isMap() || !r.enterContainer()) return std::nullopt;
    Fields f;
    int pairs = 0;
    while (r.lastError() == QCborError::NoError && r.hasNext()) {
        const std::optional<int> at = readStoredKey(r);
        // No result means the key could not be read, which ends the attempt; -1 means a readable
        // key that is not ours, and the loop goes on.
        if (!at) return std::nullopt;
        bool ok = false;
        // Read even when the key is not ours, because this is what brings the reader to the next
        // key.
        QVariant value = readStoredValue(r, ok);
        if (!ok) return std::nullopt;
        // A key written twice keeps its later value, as in a decoded map.
        if (*at >= 0) f[size_t(*at)] = std::move(value);
        ++pairs;
    }
    // The loop also ends on a read error, so the error is checked before the container is left. An
    // empty map gives none here, whereas fromMap() throws for its missing number.
    if (r.lastError() != QCborError::NoError || !r.leaveContainer() || pairs == 0) return std::nullopt;
    return fromFields(f);
}

// Expects the slots in the order of Field. Throws UnreadableRecord for a missing or empty company
// number and for a confidence that is no finite number; other missing values get a default.
WatchedCompany WatchedCompany::fromFields(const std::array<QVariant, 26>& f) {
    const QVariant& number = f[kNumber];
    if (absent(number) || textOf(number).isEmpty())
        throw UnreadableRecord("a watched company without a company number");

    WatchedCompany c;
    c.companyNumber = textOf(number);
    c.companyName = absent(f[kName]) ? QString() : textOf(f[kName]);
    c.status = optTextOf(f[kStatus]);
    c.accountsNextDue = optDayOf(f[kNextDue]);
    c.accountsLastMadeUpTo = optDayOf(f[kLastMadeUpTo]);
    const QVariant& overdue = f[kOverdue];
    // Only a real boolean counts: a stored 1 gives false here, while websiteVerified and validated
    // accept it.
    c.accountsOverdue = overdue.typeId() == QMetaType::Bool && overdue.toBool();
    // Only made when missing: a local-time date costs a time-zone look-up on every record.
    const std::optional<QDateTime> addedAt = optDateOf(f[kAddedAt]);
    // Without a usable date the record still loads, with the start of 1970 as its added date.
    c.addedAt = addedAt ? *addedAt : QDateTime::fromMSecsSinceEpoch(0);
    c.lastRefreshed = optDateOf(f[kLastRefreshed]);
    c.website = optTextOf(f[kWebsite]);
    const QVariant& confidence = f[kConfidence];
    // A missing confidence stays none, but a present one of another type, such as the text "85",
    // makes the record unreadable. NaN and the infinities are refused too, as they have no whole
    // number to become.
    if (!absent(confidence)) {
        if (!isNumber(confidence)) throw UnreadableRecord("website_confidence is not a number");
        const double d = confidence.toDouble();
        if (!std::isfinite(d)) throw UnreadableRecord("website_confidence is not a number");
        c.websiteConfidence = json::truncated<int>(d);
    }
    c.websiteVerified = trueOrOne(f[kVerified]);
    c.linkedinUrl = optTextOf(f[kLinkedin]);
    c.twitterUrl = optTextOf(f[kTwitter]);
    c.facebookUrl = optTextOf(f[kFacebook]);
    c.instagramUrl = optTextOf(f[kInstagram]);
    c.youtubeUrl = optTextOf(f[kYoutube]);
    c.whatsapp = optTextOf(f[kWhatsapp]);
    c.notes = optTextOf(f[kNotes]);
    c.technology = optTextOf(f[kTechnology]);
    const QVariant& sic = f[kSicCodes];
    // Any other type leaves the list empty. Null and blank elements are dropped and the rest kept
    // untrimmed: " 62020 ", "" and null give the single code " 62020 ".
    if (sic.typeId() == QMetaType::QVariantList || sic.typeId() == QMetaType::QStringList) {
        for (const QVariant& e : sic.toList()) {
            if (absent(e)) continue;
            const QString code = textOf(e);
            if (!code.trimmed().isEmpty()) c.sicCodes.append(code);
        }
    }
    c.validated = trueOrOne(f[kValidated]);
    c.validatedAt = optDateOf(f[kValidatedAt]);
    c.validatedBy = optTextOf(f[kValidatedBy]);
    c.validationSource = optTextOf(f[kValidationSource]);
    c.jurisdiction = optTextOf(f[kJurisdiction]);
    c.registryRef = optTextOf(f[kRegistryRef]);
    return c;
}

// Writes all 26 keys, with nulls for missing values. The texts have to match kFieldKeys: a key
// spelled differently here would be skipped on reading and its value lost.
QVariantMap WatchedCompany::toMap() const {
    const QVariant null = QVariant::fromValue(nullptr);
    return {
        {QStringLiteral("company_number"), companyNumber},
        {QStringLiteral("company_name"), companyName},
        {QStringLiteral("status"), textOrNull(status)},
        {QStringLiteral("accounts_next_due"), dayOrNull(accountsNextDue)},
        {QStringLiteral("accounts_last_made_up_to"), dayOrNull(accountsLastMadeUpTo)},
        {QStringLiteral("accounts_overdue"), accountsOverdue},
        {QStringLiteral("added_at"), json::isoUtc(addedAt)},
        {QStringLiteral("last_refreshed"), dateOrNull(lastRefreshed)},
        {QStringLiteral("website"), textOrNull(website)},
        {QStringLiteral("website_confidence"), websiteConfidence ? QVariant(*websiteConfidence) : null},
        {QStringLiteral("website_verified"), websiteVerified},
        {QStringLiteral("linkedin_url"), textOrNull(linkedinUrl)},
        {QStringLiteral("twitter_url"), textOrNull(twitterUrl)},
        {QStringLiteral("facebook_url"), textOrNull(facebookUrl)},
        {QStringLiteral("instagram_url"), textOrNull(instagramUrl)},
        {QStringLiteral("youtube_url"), textOrNull(youtubeUrl)},
        {QStringLiteral("whatsapp"), textOrNull(whatsapp)},
        {QStringLiteral("notes"), textOrNull(notes)},
        {QStringLiteral("technology"), textOrNull(technology)},
        {QStringLiteral("sic_codes"), QVariant(sicCodes)},
        {QStringLiteral("validated"), validated},
        {QStringLiteral("validated_at"), dateOrNull(validatedAt)},
        {QStringLiteral("validated_by"), textOrNull(validatedBy)},
        {QStringLiteral("validation_source"), textOrNull(validationSource)},
        {QStringLiteral("jurisdiction"), textOrNull(jurisdiction)},
        {QStringLiteral("registry_ref"), textOrNull(registryRef)},
    };
}

// Leaves out the SIC codes, the validation fields, the jurisdiction and the registry reference, so
// an ordinary write says nothing about them. Missing optional values are sent as null.
QJsonObject WatchedCompany::toBody() const {
    return {
        {QStringLiteral("companyNumber"), companyNumber},
        {QStringLiteral("companyName"), companyName},
        {QStringLiteral("status"), jsonText(status)},
        {QStringLiteral("accountsNextDue"), jsonDay(accountsNextDue)},
        {QStringLiteral("accountsLastMadeUpTo"), jsonDay(accountsLastMadeUpTo)},
        {QStringLiteral("accountsOverdue"), accountsOverdue},
        {QStringLiteral("addedAt"), json::isoUtc(addedAt)},
        {QStringLiteral("lastRefreshed"), jsonDate(lastRefreshed)},
        {QStringLiteral("website"), jsonText(website)},
        {QStringLiteral("websiteConfidence"),
         websiteConfidence ? QJsonValue(*websiteConfidence) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("websiteVerified"), websiteVerified},
        {QStringLiteral("linkedinUrl"), jsonText(linkedinUrl)},
        {QStringLiteral("twitterUrl"), jsonText(twitterUrl)},
        {QStringLiteral("facebookUrl"), jsonText(facebookUrl)},
        {QStringLiteral("instagramUrl"), jsonText(instagramUrl)},
        {QStringLiteral("youtubeUrl"), jsonText(youtubeUrl)},
        {QStringLiteral("whatsapp"), jsonText(whatsapp)},
        {QStringLiteral("notes"), jsonText(notes)},
        {QStringLiteral("technology"), jsonText(technology)},
    };
}

// Adds the 7 fields toBody() leaves out to its 19, so the body covers the whole record. A field
// added to toBody() is carried here as well.
QJsonObject WatchedCompany::toRestoringBody() const {
    QJsonObject body = toBody();
    body.insert(QStringLiteral("sicCodes"), QJsonArray::fromStringList(sicCodes));
    body.insert(QStringLiteral("validated"), validated);
    body.insert(QStringLiteral("validatedAt"), jsonDate(validatedAt));
    body.insert(QStringLiteral("validatedBy"), jsonText(validatedBy));
    body.insert(QStringLiteral("validationSource"), jsonText(validationSource));
    body.insert(QStringLiteral("jurisdiction"), jsonText(jurisdiction));
    body.insert(QStringLiteral("registryRef"), jsonText(registryRef));
    return body;
}

// Keeps the held spelling when the names differ only in case or outer spaces: held "Example Ltd"
// against "EXAMPLE LTD" stays "Example Ltd". A really different register name wins and is returned
// untrimmed; a blank one never replaces the held name.
QString companyNameToShow(const QString& held, const QString& registerName) {
    const QString fresh = registerName.trimmed();
    if (fresh.isEmpty()) return held;
    if (held.trimmed().compare(fresh, Qt::CaseInsensitive) == 0) return held;
    return registerName;
}

// Works on a copy and leaves this record as it is. Fields without a line here, such as the company
// number, added date, technology and validation source, are carried over. No change implies
// another: a new website keeps the old websiteVerified unless the caller sets it, as
// fetchAndStoreWebsite() does.
WatchedCompany WatchedCompany::copyWith(const WatchedCompanyChanges& ch) const {
    WatchedCompany c = *this;
    keepOrSet(c.companyName, ch.companyName);
    if (ch.status) c.status = *ch.status;
    if (ch.accountsNextDue) c.accountsNextDue = *ch.accountsNextDue;
    if (ch.accountsLastMadeUpTo) c.accountsLastMadeUpTo = *ch.accountsLastMadeUpTo;
    keepOrSet(c.accountsOverdue, ch.accountsOverdue);
    if (ch.lastRefreshed) c.lastRefreshed = *ch.lastRefreshed;
    replaceIfGiven(c.website, ch.website);
    replaceIfGiven(c.websiteConfidence, ch.websiteConfidence);
    keepOrSet(c.websiteVerified, ch.websiteVerified);
    replaceIfGiven(c.linkedinUrl, ch.linkedinUrl);
    replaceIfGiven(c.twitterUrl, ch.twitterUrl);
    replaceIfGiven(c.facebookUrl, ch.facebookUrl);
    replaceIfGiven(c.instagramUrl, ch.instagramUrl);
    replaceIfGiven(c.youtubeUrl, ch.youtubeUrl);
    replaceIfGiven(c.whatsapp, ch.whatsapp);
    replaceIfGiven(c.notes, ch.notes);
    keepOrSet(c.validated, ch.validated);
    replaceIfGiven(c.validatedAt, ch.validatedAt);
    replaceIfGiven(c.validatedBy, ch.validatedBy);
    return c;
}

// The tick is tested before the doubtful sources, so a validated company with the source
// "suggested" is valid, and without the tick it needs a check. Sources are compared exactly, case
// included; a missing or unknown one gives none.
ValidationTrust WatchedCompany::validationTrust() const {
    const QString source = validationSource.value_or(QString());
    if (validated || source == QLatin1String("manual") || source == QLatin1String("processed"))
        return ValidationTrust::valid;
    if (source == QLatin1String("automapped") || source == QLatin1String("suggested") ||
        source == QLatin1String("hunter"))
        return ValidationTrust::needsCheck;
    return ValidationTrust::none;
}

}  // namespace kelvanto
