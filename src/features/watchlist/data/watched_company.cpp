#include "features/watchlist/data/watched_company.h"

#include "core/util/calendar_date.h"
#include "core/util/json_read.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QTimeZone>

#include <cmath>

namespace kelvanto {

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

QString textOf(const QVariant& v) {
    if (v.typeId() == QMetaType::QString) return v.toString();
    return json::valueText(QJsonValue::fromVariant(v));
}

std::optional<QString> optTextOf(const QVariantMap& m, const char* key) {
    const QVariant v = m.value(QLatin1String(key));
    if (absent(v)) return std::nullopt;
    return textOf(v);
}

std::optional<QDateTime> optDateOf(const QVariantMap& m, const char* key) {
    const QVariant v = m.value(QLatin1String(key));
    if (absent(v)) return std::nullopt;
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime();
    return json::parseDateTime(textOf(v));
}

std::optional<QDate> optDayOf(const QVariantMap& m, const char* key) {
    const QVariant v = m.value(QLatin1String(key));
    if (absent(v)) return std::nullopt;
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().isValid() ? std::optional(v.toDate()) : std::nullopt;
    if (v.typeId() == QMetaType::QDateTime) return json::parseCalendarDate(json::isoText(v.toDateTime()));
    return json::parseCalendarDate(textOf(v));
}

bool trueOrOne(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    return isNumber(v) && v.toDouble() == 1.0;
}

QVariant textOrNull(const std::optional<QString>& s) {
    return s ? QVariant(*s) : QVariant::fromValue(nullptr);
}
QVariant dateOrNull(const std::optional<QDateTime>& t) {
    return t ? QVariant(json::isoUtc(*t)) : QVariant::fromValue(nullptr);
}
QVariant dayOrNull(const std::optional<QDate>& d) {
    return d ? QVariant(json::calendarDateText(*d)) : QVariant::fromValue(nullptr);
}
QJsonValue jsonText(const std::optional<QString>& s) {
    return s ? QJsonValue(*s) : QJsonValue(QJsonValue::Null);
}
QJsonValue jsonDate(const std::optional<QDateTime>& t) {
    return t ? QJsonValue(json::isoUtc(*t)) : QJsonValue(QJsonValue::Null);
}
QJsonValue jsonDay(const std::optional<QDate>& d) {
    return d ? QJsonValue(json::calendarDateText(*d)) : QJsonValue(QJsonValue::Null);
}

template <typename T>
void keepOrSet(T& field, const std::optional<T>& given) {
    if (given) field = *given;
}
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

WatchedCompany WatchedCompany::fromMap(const QVariantMap& m) {
    const QVariant number = m.value(QStringLiteral("company_number"));
    if (absent(number) || textOf(number).isEmpty())
        throw UnreadableRecord("a watched company without a company number");

    WatchedCompany c;
    c.companyNumber = textOf(number);
    c.companyName = absent(m.value(QStringLiteral("company_name")))
                        ? QString()
                        : textOf(m.value(QStringLiteral("company_name")));
    c.status = optTextOf(m, "status");
    c.accountsNextDue = optDayOf(m, "accounts_next_due");
    c.accountsLastMadeUpTo = optDayOf(m, "accounts_last_made_up_to");
    const QVariant overdue = m.value(QStringLiteral("accounts_overdue"));
    c.accountsOverdue = overdue.typeId() == QMetaType::Bool && overdue.toBool();
    // Only made when missing: a local-time date costs a time-zone look-up on every record.
    const std::optional<QDateTime> addedAt = optDateOf(m, "added_at");
    c.addedAt = addedAt ? *addedAt : QDateTime::fromMSecsSinceEpoch(0);
    c.lastRefreshed = optDateOf(m, "last_refreshed");
    c.website = optTextOf(m, "website");
    const QVariant confidence = m.value(QStringLiteral("website_confidence"));
    if (!absent(confidence)) {
        if (!isNumber(confidence)) throw UnreadableRecord("website_confidence is not a number");
        const double d = confidence.toDouble();
        if (!std::isfinite(d)) throw UnreadableRecord("website_confidence is not a number");
        c.websiteConfidence = json::truncated<int>(d);
    }
    c.websiteVerified = trueOrOne(m.value(QStringLiteral("website_verified")));
    c.linkedinUrl = optTextOf(m, "linkedin_url");
    c.twitterUrl = optTextOf(m, "twitter_url");
    c.facebookUrl = optTextOf(m, "facebook_url");
    c.instagramUrl = optTextOf(m, "instagram_url");
    c.youtubeUrl = optTextOf(m, "youtube_url");
    c.whatsapp = optTextOf(m, "whatsapp");
    c.notes = optTextOf(m, "notes");
    c.technology = optTextOf(m, "technology");
    const QVariant sic = m.value(QStringLiteral("sic_codes"));
    if (sic.typeId() == QMetaType::QVariantList || sic.typeId() == QMetaType::QStringList) {
        for (const QVariant& e : sic.toList()) {
            if (absent(e)) continue;
            const QString code = textOf(e);
            if (!code.trimmed().isEmpty()) c.sicCodes.append(code);
        }
    }
    c.validated = trueOrOne(m.value(QStringLiteral("validated")));
    c.validatedAt = optDateOf(m, "validated_at");
    c.validatedBy = optTextOf(m, "validated_by");
    c.validationSource = optTextOf(m, "validation_source");
    c.jurisdiction = optTextOf(m, "jurisdiction");
    c.registryRef = optTextOf(m, "registry_ref");
    return c;
}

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
