// WatchedCompany: reading the snake_case map, writing the map and the 19-key write body,
// copies that keep or clear fields, and the derived validation trust.
#include "features/watchlist/data/watched_company.h"
#include "support/time_zone_scope.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

using namespace kelvanto;
using kelvanto::test::TimeZoneScope;

namespace {
QVariantMap mapFrom(const char* json) {
    return QJsonDocument::fromJson(json).object().toVariantMap();
}
WatchedCompany full() {
    return WatchedCompany::fromMap(
        mapFrom("{ "
                "\"company_number\": \"00000001\", \"company_name\": \"Halden Bakeries Limited\", "
                "\"status\": \"active\", "
                "\"accounts_next_due\": \"2025-09-30T00:00:00Z\", \"accounts_last_made_up_to\": "
                "\"2024-12-31T00:00:00Z\", "
                "\"accounts_overdue\": false, \"added_at\": \"2024-05-01T09:30:00Z\", \"last_refreshed\": "
                "\"2025-01-02T10:00:00Z\", "
                "\"website\": \"https://haldenbakeries.co.uk\", \"website_confidence\": 87.9, "
                "\"website_verified\": 1, "
                "\"linkedin_url\": \"https://www.linkedin.com/company/halden\", \"twitter_url\": null, "
                "\"notes\": \"Met at trade show\", "
                "\"technology\": \"Shopify\", \"sic_codes\": [\"10710\"], \"validated\": true, "
                "\"validated_at\": \"2025-01-03T11:00:00Z\", "
                "\"validated_by\": \"sam@kelvanto.test\", \"validation_source\": \"manual\", "
                "\"jurisdiction\": \"England\", "
                "\"registry_ref\": \"R-1\"} "));
}
}  // namespace

class TstWatchedCompany : public QObject {
    Q_OBJECT
private slots:
    void readsTheMap_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("number as text")
            << QByteArray(R"({"company_number": 12345})") << "number" << QVariant(QStringLiteral("12345"));
        QTest::newRow("missing name is empty")
            << QByteArray(R"({"company_number": "1"})") << "name" << QVariant(QString());
        QTest::newRow("accounts_overdue 1 is false")
            << QByteArray(R"({"company_number": "1", "accounts_overdue": 1})") << "overdue"
            << QVariant(false);
        QTest::newRow("accounts_overdue true")
            << QByteArray(R"({"company_number": "1", "accounts_overdue": true})") << "overdue"
            << QVariant(true);
        QTest::newRow("validated 1 is true")
            << QByteArray(R"({"company_number": "1", "validated": 1})") << "validated" << QVariant(true);
        QTest::newRow("website_verified 1 is true")
            << QByteArray(R"({"company_number": "1", "website_verified": 1})") << "verified"
            << QVariant(true);
        QTest::newRow("website_confidence 87.9 is 87")
            << QByteArray(R"({"company_number": "1", "website_confidence": 87.9})") << "confidence"
            << QVariant(87);
        QTest::newRow("missing added_at is the epoch")
            << QByteArray(R"({"company_number": "1"})") << "addedAt"
            << QVariant(QStringLiteral("1970-01-01T00:00:00.000Z"));
        QTest::newRow("unparsable added_at is the epoch")
            << QByteArray(R"({"company_number": "1", "added_at": "soon"})") << "addedAt"
            << QVariant(QStringLiteral("1970-01-01T00:00:00.000Z"));
        QTest::newRow("unparsable due date is none")
            << QByteArray(R"({"company_number": "1", "accounts_next_due": "n/a"})") << "due" << QVariant();
        QTest::newRow("sic codes: blanks dropped, kept untrimmed")
            << QByteArray(R"({"company_number": "1", "sic_codes": ["62020", "  ", "", " 70229"]})") << "sic"
            << QVariant(QStringList{QStringLiteral("62020"), QStringLiteral(" 70229")});
        QTest::newRow("sic codes not a list")
            << QByteArray(R"({"company_number": "1", "sic_codes": "62020"})") << "sic"
            << QVariant(QStringList());
    }
    void readsTheMap() {
        QFETCH(QByteArray, json);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        const WatchedCompany c =
            WatchedCompany::fromMap(QJsonDocument::fromJson(json).object().toVariantMap());
        if (field == QLatin1String("number")) QCOMPARE(c.companyNumber, expected.toString());
        if (field == QLatin1String("name")) QCOMPARE(c.companyName, expected.toString());
        if (field == QLatin1String("overdue")) QCOMPARE(c.accountsOverdue, expected.toBool());
        if (field == QLatin1String("validated")) QCOMPARE(c.validated, expected.toBool());
        if (field == QLatin1String("verified")) QCOMPARE(c.websiteVerified, expected.toBool());
        if (field == QLatin1String("confidence"))
            QCOMPARE(c.websiteConfidence, std::optional<int>(expected.toInt()));
        if (field == QLatin1String("addedAt"))
            QCOMPARE(c.toMap().value(QStringLiteral("added_at")).toString(), expected.toString());
        if (field == QLatin1String("due")) QVERIFY(!c.accountsNextDue.has_value());
        if (field == QLatin1String("sic")) QCOMPARE(c.sicCodes, expected.toStringList());
    }

    void unreadableRecordsAreRefused_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("no company number") << QByteArray(R"({"company_name": "Nameless Ltd"})");
        QTest::newRow("confidence as text")
            << QByteArray(R"({"company_number": "1", "website_confidence": "high"})");
    }
    void unreadableRecordsAreRefused() {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(
            UnreadableRecord, WatchedCompany::fromMap(QJsonDocument::fromJson(json).object().toVariantMap()));
    }

    void mapHasAll26KeysAndRoundTrips() {
        const WatchedCompany c = full();
        const QVariantMap m = c.toMap();
        QCOMPARE(m.size(), 26);
        QVERIFY(m.value(QStringLiteral("twitter_url")).isNull());
        QCOMPARE(m.value(QStringLiteral("accounts_next_due")).toString(),
                 QStringLiteral("2025-09-30T00:00:00.000"));
        QCOMPARE(WatchedCompany::fromMap(m), c);
    }

    // The accounts dates are days: whatever zone wrote them and whatever zone reads them, the
    // same day comes back, in the map and the write body alike.
    void accountsDatesKeepTheirDay_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QDate>("day");
        const QDate summer(2025, 8, 31);
        QTest::newRow("register date, London summer")
            << QByteArray("Europe/London") << "2025-08-31" << summer;
        QTest::newRow("register date, Tokyo") << QByteArray("Asia/Tokyo") << "2025-08-31" << summer;
        QTest::newRow("own form read in Tokyo")
            << QByteArray("Asia/Tokyo") << "2025-08-31T00:00:00.000" << summer;
        QTest::newRow("own form read in New York")
            << QByteArray("America/New_York") << "2025-08-31T00:00:00.000" << summer;
        QTest::newRow("older UTC form from London summer, read there")
            << QByteArray("Europe/London") << "2025-08-30T23:00:00.000Z" << summer;
        QTest::newRow("older UTC form from London summer, read in Tokyo")
            << QByteArray("Asia/Tokyo") << "2025-08-30T23:00:00.000Z" << summer;
        QTest::newRow("older UTC form from Tokyo, read in London")
            << QByteArray("Europe/London") << "2025-08-30T15:00:00.000Z" << summer;
        QTest::newRow("older UTC form from Kolkata, read in London")
            << QByteArray("Europe/London") << "2025-08-30T18:30:00.000Z" << summer;
        QTest::newRow("older UTC form from New York, read in Tokyo")
            << QByteArray("Asia/Tokyo") << "2025-08-31T04:00:00.000Z" << summer;
        QTest::newRow("older UTC form from London winter, read in Tokyo")
            << QByteArray("Asia/Tokyo") << "2025-01-31T00:00:00.000Z" << QDate(2025, 1, 31);
        QTest::newRow("an offset keeps the day written")
            << QByteArray("Asia/Tokyo") << "2025-08-31T00:00:00+01:00" << summer;
        QTest::newRow("a stamp within the day keeps its day")
            << QByteArray("Europe/London") << "2023-11-30T10:15:37Z" << QDate(2023, 11, 30);
    }
    void accountsDatesKeepTheirDay() {
        QFETCH(QByteArray, zone);
        QFETCH(QString, stored);
        QFETCH(QDate, day);
        TimeZoneScope scope(zone.constData());
        const WatchedCompany c =
            WatchedCompany::fromMap({{QStringLiteral("company_number"), QStringLiteral("1")},
                                     {QStringLiteral("accounts_next_due"), stored},
                                     {QStringLiteral("accounts_last_made_up_to"), stored}});
        QCOMPARE(c.accountsNextDue, std::optional<QDate>(day));
        QCOMPARE(c.accountsLastMadeUpTo, std::optional<QDate>(day));
        const QString written = day.toString(Qt::ISODate) + QStringLiteral("T00:00:00.000");
        const QVariantMap map = c.toMap();
        QCOMPARE(map.value(QStringLiteral("accounts_next_due")).toString(), written);
        QCOMPARE(map.value(QStringLiteral("accounts_last_made_up_to")).toString(), written);
        QCOMPARE(c.toBody().value(QStringLiteral("accountsNextDue")).toString(), written);
        QCOMPARE(c.toBody().value(QStringLiteral("accountsLastMadeUpTo")).toString(), written);
        QCOMPARE(WatchedCompany::fromMap(map), c);
    }

    void writeBodyHas19KeysAndNoValidationFields() {
        const QJsonObject body = full().toBody();
        const QStringList expected =
            QString::fromLatin1(
                "companyNumber companyName status accountsNextDue accountsLastMadeUpTo accountsOverdue "
                "addedAt lastRefreshed website websiteConfidence websiteVerified linkedinUrl twitterUrl "
                "facebookUrl instagramUrl youtubeUrl whatsapp notes technology")
                .split(QLatin1Char(' '));
        QCOMPARE(expected.size(), 19);
        QStringList keys = body.keys();
        QStringList sortedExpected = expected;
        keys.sort();
        sortedExpected.sort();
        QCOMPARE(keys, sortedExpected);
        for (const char* absent :
             {"validated", "validatedAt", "validatedBy", "sicCodes", "jurisdiction", "registryRef"})
            QVERIFY2(!body.contains(QLatin1String(absent)), absent);
        QCOMPARE(body.value(QStringLiteral("websiteConfidence")).toInt(), 87);
        QVERIFY(body.value(QStringLiteral("twitterUrl")).isNull());
        QCOMPARE(body.value(QStringLiteral("addedAt")).toString(),
                 QStringLiteral("2024-05-01T09:30:00.000Z"));
    }

    void copyKeepsOrClears() {
        const WatchedCompany c = full();
        WatchedCompanyChanges clearWebsite;
        clearWebsite.website = cleared;
        QVERIFY(!c.copyWith(clearWebsite).website.has_value());

        WatchedCompanyChanges keepStatus;  // status given with no value keeps it
        QCOMPARE(c.copyWith(keepStatus).status, c.status);

        WatchedCompanyChanges clearTime;
        clearTime.validatedAt = cleared;
        const WatchedCompany untimed = c.copyWith(clearTime);
        QVERIFY(!untimed.validatedAt.has_value());
        QVERIFY(untimed.validated);

        WatchedCompanyChanges renamed;
        renamed.companyName = QStringLiteral("Halden Bakeries (North) Ltd");
        renamed.notes = std::optional<QString>(QStringLiteral("Call in March"));
        const WatchedCompany r = c.copyWith(renamed);
        QCOMPARE(r.companyName, QStringLiteral("Halden Bakeries (North) Ltd"));
        QCOMPARE(r.notes, std::optional<QString>(QStringLiteral("Call in March")));
        QCOMPARE(r.sicCodes, c.sicCodes);
        QCOMPARE(r.validationSource, c.validationSource);
        QCOMPARE(r.addedAt, c.addedAt);
    }

    void validationTrust_data() {
        QTest::addColumn<bool>("validated");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("trust");
        QTest::newRow("ticked") << true << QString() << int(ValidationTrust::valid);
        QTest::newRow("processed without tick") << false << "processed" << int(ValidationTrust::valid);
        QTest::newRow("manual") << false << "manual" << int(ValidationTrust::valid);
        QTest::newRow("Manual is case-sensitive") << false << "Manual" << int(ValidationTrust::none);
        QTest::newRow("automapped") << false << "automapped" << int(ValidationTrust::needsCheck);
        QTest::newRow("hunter") << false << "hunter" << int(ValidationTrust::needsCheck);
        QTest::newRow("no source") << false << QString() << int(ValidationTrust::none);
    }
    void validationTrust() {
        QFETCH(bool, validated);
        QFETCH(QString, source);
        QFETCH(int, trust);
        WatchedCompany c(QStringLiteral("1"), QStringLiteral("A"), QDateTime::currentDateTimeUtc());
        c.validated = validated;
        if (!source.isNull()) c.validationSource = source;
        QCOMPARE(int(c.validationTrust()), trust);
        QVERIFY(validationTrustText(c.validationTrust()).startsWith(QLatin1String("ValidationTrust.")));
    }
};

QTEST_GUILESS_MAIN(TstWatchedCompany)
#include "tst_watched_company.moc"
