#include "rules/watchlist_rules.h"

#include "rules/caller.h"
#include "trial_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>

namespace kelvanto::trial {

namespace {

using namespace Qt::StringLiterals;
using test::FakeReply;
using test::FakeRequest;

const QString kWatchlist = u"/watchlist"_s;

// Every key of a record, in the order GET "/watchlist" lists them.
const char* const kRecordKeys[] = {
    "company_number",   "company_name", "status",         "accounts_next_due", "accounts_last_made_up_to",
    "accounts_overdue", "added_at",     "last_refreshed", "website",           "website_confidence",
    "website_verified", "linkedin_url", "twitter_url",    "facebook_url",      "instagram_url",
    "youtube_url",      "whatsapp",     "notes",          "technology",        "sic_codes",
    "validated",        "validated_at", "validated_by",   "validation_source", "jurisdiction",
    "registry_ref"};

QString nowIso() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

// "accountsNextDue" → "accounts_next_due".
QString snakeCase(const QString& key) {
    QString out;
    for (const QChar c : key) {
        if (c.isUpper()) {
            out += u'_';
            out += c.toLower();
        } else {
            out += c;
        }
    }
    return out;
}

QJsonObject emptyRecord(const QString& number) {
    QJsonObject o;
    for (const char* key : kRecordKeys) o.insert(QLatin1String(key), QJsonValue());
    o.insert(u"company_number"_s, number);
    o.insert(u"company_name"_s, QString());
    o.insert(u"accounts_overdue"_s, false);
    o.insert(u"website_verified"_s, false);
    o.insert(u"validated"_s, false);
    o.insert(u"sic_codes"_s, QJsonArray());
    o.insert(u"added_at"_s, nowIso());
    return o;
}

qsizetype indexOf(const QList<QJsonObject>& items, const QString& number) {
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i].value(u"company_number"_s).toString() == number) return i;
    return -1;
}

FakeReply failure(int status, const QString& message) {
    return FakeReply::json(QJsonObject{{u"message"_s, message}}, status);
}

// The company number of "/watchlist/<n>" or "/watchlist/<n>/validated", decoded.
QStringList segmentsAfterWatchlist(const FakeRequest& r) {
    QStringList parts = r.path.split(u'/', Qt::SkipEmptyParts).mid(1);
    for (QString& part : parts) part = QUrl::fromPercentEncoding(part.toUtf8());
    return parts;
}

FakeReply setValidated(TrialStore& store, const QString& number, const FakeRequest& r) {
    const QJsonValue tick = r.json().toObject().value(u"validated"_s);
    if (!tick.isBool()) return failure(400, u"\"validated\" must be true or false"_s);
    QJsonObject record = watchCompany(store, number, {});
    record.insert(u"validated"_s, tick.toBool());
    record.insert(u"validated_at"_s, tick.toBool() ? QJsonValue(nowIso()) : QJsonValue());
    record.insert(u"validated_by"_s, tick.toBool() ? QJsonValue(callerName(r)) : QJsonValue());
    QList<QJsonObject> items = store.collectionItems(kWatchlist).value_or(QList<QJsonObject>());
    items[indexOf(items, number)] = record;
    store.setCollectionItems(kWatchlist, items);
    return FakeReply::json(QJsonObject{{u"validated"_s, record.value(u"validated"_s)},
                                       {u"validated_at"_s, record.value(u"validated_at"_s)},
                                       {u"validated_by"_s, record.value(u"validated_by"_s)}});
}

// An unverified company's own details: its name, website, jurisdiction and registry reference,
// on its watch-list record and on the profile its company page reads.
FakeReply setDetails(TrialStore& store, const QString& number, const FakeRequest& r) {
    const QJsonObject body = r.json().toObject();
    const QString name = body.value(u"companyName"_s).toString().trimmed();
    if (name.isEmpty()) return failure(400, u"A company needs a name"_s);
    QJsonObject changes{{u"companyName"_s, name}};
    for (const QString& key : {u"website"_s, u"jurisdiction"_s, u"registryRef"_s})
        changes.insert(key, body.value(key).isString() ? body.value(key) : QJsonValue());
    const QJsonObject record = watchCompany(store, number, changes);
    const QString profilePath = u"/companies/"_s + number;
    if (std::optional<QJsonValue> profile = store.seeded("GET", profilePath);
        profile && profile->isObject()) {
        QJsonObject p = profile->toObject();
        p.insert(u"company_name"_s, name);
        store.setSeeded("GET", profilePath, p);
    }
    return FakeReply::json(record);
}

}  // namespace

QJsonObject registerProfile(const TrialStore& store, const QString& companyNumber) {
    const QJsonObject seeded =
        store.seeded("GET", u"/companies/"_s + companyNumber).value_or(QJsonValue()).toObject();
    if (!seeded.isEmpty()) return seeded;
    for (const QJsonObject& c : store.collectionItems(u"/trial/register"_s).value_or(QList<QJsonObject>()))
        if (c.value(u"company_number"_s).toString().compare(companyNumber, Qt::CaseInsensitive) == 0)
            return c;
    return {};
}

QJsonObject watchCompany(TrialStore& store, const QString& companyNumber, const QJsonObject& body) {
    QList<QJsonObject> items = store.collectionItems(kWatchlist).value_or(QList<QJsonObject>());
    const qsizetype at = indexOf(items, companyNumber);
    QJsonObject record = at >= 0 ? items[at] : emptyRecord(companyNumber);
    if (at < 0) {
        const QJsonObject profile = registerProfile(store, companyNumber);
        record.insert(u"company_name"_s, profile.value(u"company_name"_s).toString(companyNumber));
        if (profile.value(u"company_status"_s).isString())
            record.insert(u"status"_s, profile.value(u"company_status"_s));
        if (profile.value(u"sic_codes"_s).isArray())
            record.insert(u"sic_codes"_s, profile.value(u"sic_codes"_s));
    }
    for (auto it = body.begin(); it != body.end(); ++it) {
        const QString key = snakeCase(it.key());
        if (key == QLatin1String("company_number")) continue;  // the path names the company
        // A record keeps its name when a write has none (an older client's empty name).
        if (key == QLatin1String("company_name") && it.value().toString().trimmed().isEmpty()) continue;
        record.insert(key, it.value());
    }
    if (at >= 0)
        items[at] = record;
    else
        items.append(record);
    store.setCollectionItems(kWatchlist, items);
    return record;
}

void installWatchlistRules(TrialStore& store) {
    TrialStore* s = &store;
    store.addRule([s](const FakeRequest& r) -> std::optional<FakeReply> {
        if (r.method == "GET" || !(r.path == kWatchlist || r.path.startsWith(kWatchlist + u'/')))
            return std::nullopt;
        const QStringList rest = segmentsAfterWatchlist(r);
        if (r.method == "POST" && rest == QStringList{u"bulk"_s}) {
            const QJsonValue companies = r.json().toObject().value(u"companies"_s);
            if (!companies.isArray()) return failure(400, u"\"companies\" must be a list"_s);
            int saved = 0;
            for (const QJsonValue& v : companies.toArray()) {
                const QString number = v.toObject().value(u"companyNumber"_s).toString().trimmed();
                if (number.isEmpty()) continue;
                watchCompany(*s, number, v.toObject());
                ++saved;
            }
            return FakeReply::json(QJsonObject{{u"saved"_s, saved}});
        }
        if (rest.size() == 1 && r.method == "PUT") {
            if (!r.json().isObject()) return failure(400, u"The body must be a company"_s);
            return FakeReply::json(watchCompany(*s, rest.first(), r.json().toObject()));
        }
        if (rest.size() == 2 && rest.at(1) == QLatin1String("validated") && r.method == "PUT")
            return setValidated(*s, rest.first(), r);
        if (rest.size() == 2 && rest.at(1) == QLatin1String("details") && r.method == "PUT")
            return setDetails(*s, rest.first(), r);
        return std::nullopt;  // a removal is the store's own
    });
}

}  // namespace kelvanto::trial
