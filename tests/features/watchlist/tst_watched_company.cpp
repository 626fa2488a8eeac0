// WatchedCompany: reading the snake_case map, writing the map and the 19-key write body,
// copies that keep or clear fields, and the derived validation trust.
#include "core/cache/hive_boxes.h"
#include "core/util/calendar_date.h"
#include "core/util/json_read.h"
#include "features/watchlist/data/watched_company.h"
#include "platform/box_store/box_store.h"
#include "support/time_zone_scope.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamWriter>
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
// Bytes written item by item, for the shapes QCborValue never writes (repeated keys, chunked
// texts, texts that are not UTF-8).
QByteArray written(const std::function<void(QCborStreamWriter&)>& write) {
    QByteArray out;
    QCborStreamWriter w(&out);
    write(w);
    return out;
}
QByteArray stored(const QCborMap& map) {
    return QCborValue(map).toCbor();
}
QCborMap numbered(const QCborMap& rest = {}) {
    QCborMap m = rest;
    m.insert(QStringLiteral("company_number"), QStringLiteral("00000001"));
    return m;
}

// How a stored record reads: the company, or why it was refused.
struct Reading {
    std::optional<WatchedCompany> company;
    QString refused;
};
// The mirror's long-standing way: the box's decoding into a QVariantMap, then fromMap().
Reading readThroughTheMap(const QByteArray& cbor) {
    const QVariantMap map = asStringKeyedMap(decodeBoxValue(cbor));
    if (map.isEmpty()) return {std::nullopt, QStringLiteral("not a map")};
    try {
        return {WatchedCompany::fromMap(map), {}};
    } catch (const UnreadableRecord& e) {
        return {std::nullopt, QString::fromUtf8(e.what())};
    }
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

    // The quick reader of stored bytes gives what decoding them into a map always gave, for
    // records as this program writes them and for odd ones; what it does not read itself it
    // leaves to the map (the `quick` column says which).
    void storedBytesReadAsThroughTheMap_data() {
        QTest::addColumn<QByteArray>("cbor");
        QTest::addColumn<bool>("quick");
        const QDateTime at(QDate(2024, 5, 1), QTime(9, 30), QTimeZone::utc());
        WatchedCompany everything = full();
        everything.facebookUrl = QStringLiteral("https://facebook.com/halden");
        everything.instagramUrl = QStringLiteral("https://instagram.com/halden");
        everything.youtubeUrl = QStringLiteral("https://youtube.com/@halden");
        everything.whatsapp = QStringLiteral("+44 7700 900123");
        everything.accountsOverdue = true;
        QTest::newRow("every field, as written") << encodeBoxValue(everything.toMap()) << true;
        QTest::newRow("the minimal record, as written")
            << encodeBoxValue(
                   WatchedCompany(QStringLiteral("SC123456"), QStringLiteral("Corran Marine"), at).toMap())
            << true;
        QTest::newRow("only a number") << stored(numbered()) << true;
        QTest::newRow("number as a whole number")
            << stored(QCborMap{{QStringLiteral("company_number"), 12345}}) << true;
        QCborMap nulls;
        for (const QString& key : everything.toMap().keys()) nulls.insert(key, QCborValue(nullptr));
        nulls.insert(QStringLiteral("company_number"), QStringLiteral("1"));
        QTest::newRow("nulls everywhere") << stored(nulls) << true;
        QCborMap undefinedName = numbered();
        undefinedName.insert(QStringLiteral("company_name"), QCborValue(QCborSimpleType::Undefined));
        QTest::newRow("undefined name") << stored(undefinedName) << true;
        QTest::newRow("non-ASCII texts")
            << stored(numbered(
                   {{QStringLiteral("company_name"), QStringLiteral("Ådalen Bäckerei Ünlü 北京 🍞 Ltd")},
                    {QStringLiteral("notes"), QStringLiteral("Café — ‘quoted’\n\tline two")},
                    {QStringLiteral("sic_codes"),
                     QCborArray{QStringLiteral("６２０２０"), QStringLiteral(" ")}}}))
            << true;
        QTest::newRow("wrong kinds")
            << stored(numbered(
                   {{QStringLiteral("company_name"), 42},
                    {QStringLiteral("status"), true},
                    {QStringLiteral("accounts_overdue"), 1},
                    {QStringLiteral("validated"), 1.0},
                    {QStringLiteral("website_verified"), QStringLiteral("true")},
                    {QStringLiteral("website_confidence"), 87.9},
                    {QStringLiteral("added_at"), 1714555800},
                    {QStringLiteral("last_refreshed"), QStringLiteral("2024-01-02 10:00:00")},
                    {QStringLiteral("accounts_next_due"), QStringLiteral("n/a")},
                    {QStringLiteral("sic_codes"), QStringLiteral("62020")},
                    {QStringLiteral("notes"), QCborArray{1, QStringLiteral("two")}},
                    {QStringLiteral("technology"), QCborMap{{QStringLiteral("cms"), QStringLiteral("x")}}},
                    {QStringLiteral("website"), QByteArray("\x00\xff", 2)}}))
            << true;
        QTest::newRow("dates as date tags")
            << stored(numbered({{QStringLiteral("added_at"), QCborValue(at)},
                                {QStringLiteral("accounts_next_due"), QCborValue(at)}}))
            << true;
        QTest::newRow("a half-size float and a huge number") << written([](QCborStreamWriter& w) {
            w.startMap(3);
            w.append(QLatin1StringView("company_number"));
            w.append(QLatin1StringView("1"));
            w.append(QLatin1StringView("website_confidence"));
            w.append(qfloat16(61.5f));
            w.append(QLatin1StringView("validated"));
            w.append(quint64(18446744073709551615ULL));
            w.endMap();
        }) << true;
        QTest::newRow("confidence as text is refused")
            << stored(numbered({{QStringLiteral("website_confidence"), QStringLiteral("high")}})) << true;
        QTest::newRow("no company number is refused")
            << stored(QCborMap{{QStringLiteral("company_name"), QStringLiteral("Nameless Ltd")}}) << true;
        QTest::newRow("a blank company number is refused")
            << stored(QCborMap{{QStringLiteral("company_number"), QString()}}) << true;
        QTest::newRow("other keys only are refused")
            << stored(QCborMap{{QStringLiteral("colour"), QStringLiteral("red")}}) << true;
        QTest::newRow("keys of later versions are passed over")
            << stored(numbered({{QStringLiteral("a_much_longer_key_than_any_of_ours_here"), 1},
                                {QStringLiteral("nested"), QCborMap{{1, QCborArray{QStringLiteral("x")}}}}}))
            << true;
        QTest::newRow("a repeated key keeps its later value") << written([](QCborStreamWriter& w) {
            w.startMap(3);
            for (const char* name : {"Old Name Ltd", "New Name Ltd"}) {
                w.append(QLatin1StringView("company_name"));
                w.append(QLatin1StringView(name));
            }
            w.append(QLatin1StringView("company_number"));
            w.append(QLatin1StringView("7"));
            w.endMap();
        }) << true;
        QTest::newRow("open-ended map and a chunked text")
            << written([](QCborStreamWriter& w) {
                   w.startMap();
                   w.append(QLatin1StringView("company_number"));
                   w.append(QLatin1StringView("8"));
                   w.append(QLatin1StringView("company_name"));
                   w.appendTextString("Kestrel ", 8);  // chunks are written by hand below
                   w.endMap();
               }).replace(QByteArray("\x68Kestrel "), QByteArray("\x7f\x64Kest\x64rel \xff"))
            << true;
        QTest::newRow("bytes after the map are ignored")
            << stored(numbered()) + QByteArray("\xff\x00", 2) << true;

        // Left to the map: it turns such keys into texts its own way, or refuses the bytes.
        QTest::newRow("an empty map") << stored(QCborMap{}) << false;
        QTest::newRow("not a map") << QCborValue(QStringLiteral("not a map")).toCbor() << false;
        QTest::newRow("a list") << QCborValue(QCborArray{QStringLiteral("00000001")}).toCbor() << false;
        QTest::newRow("a number as a key") << stored(numbered({{7, QStringLiteral("seven")}})) << false;
        QTest::newRow("a non-ASCII key")
            << stored(numbered({{QStringLiteral("número"), QStringLiteral("x")}})) << false;
        QTest::newRow("a value that is not UTF-8") << written([](QCborStreamWriter& w) {
            w.startMap(2);
            w.append(QLatin1StringView("company_number"));
            w.append(QLatin1StringView("9"));
            w.append(QLatin1StringView("company_name"));
            w.appendTextString("Caf\xe9 Ltd", 8);
            w.endMap();
        }) << false;
        QTest::newRow("an unknown key's value that is not UTF-8") << written([](QCborStreamWriter& w) {
            w.startMap(2);
            w.append(QLatin1StringView("company_number"));
            w.append(QLatin1StringView("9"));
            w.append(QLatin1StringView("remark"));
            w.appendTextString("\xc3\x28", 2);
            w.endMap();
        }) << false;
        QTest::newRow("cut short") << encodeBoxValue(full().toMap()).left(120) << false;
        QTest::newRow("a map that announces pairs it lacks") << QByteArray("\xa3") << false;
        QTest::newRow("no bytes") << QByteArray() << false;
    }
    void storedBytesReadAsThroughTheMap() {
        QFETCH(QByteArray, cbor);
        QFETCH(bool, quick);
        const Reading expected = readThroughTheMap(cbor);
        Reading got;
        bool answered = true;
        try {
            got.company = WatchedCompany::fromStoredCbor(cbor);
            answered = got.company.has_value();
        } catch (const UnreadableRecord& e) {
            got.refused = QString::fromUtf8(e.what());
        }
        QCOMPARE(answered, quick);
        if (!answered) return;
        QCOMPARE(got.refused, expected.refused);
        QCOMPARE(got.company.has_value(), expected.company.has_value());
        if (!got.company) return;
        QCOMPARE(got.company->toMap(), expected.company->toMap());
        QVERIFY(*got.company == *expected.company);
        QCOMPARE(got.company->addedAt.timeSpec(), expected.company->addedAt.timeSpec());
    }

    // Stamps and days in the form this program writes them are read without the lenient reader's
    // patterns; every text still reads as that reader reads it.
    void datesReadAsTheLenientReader_data() {
        QTest::addColumn<QString>("text");
        for (const char* text :
             {"2024-05-01T09:30:00.000Z", "2025-08-31T00:00:00.000", "2024-02-29T23:59:59.999Z",
              "2023-02-29T10:00:00.000Z", "2023-02-29T00:00:00.000", "2025-13-01T00:00:00.000", "2025-04-31T00:00:00.000",
              "2024-05-01T24:00:00.000Z", "2024-05-01T23:60:00.000Z", "2024-05-01T23:59:60.000Z",
              "0999-05-01T09:30:00.000Z", "0000-01-01T00:00:00.000", "2024-05-01T09:30:00.000z",
              "2024-05-01T09:30:00.000+01:00", "2024-05-01T09:30:00Z", "2024-05-01 09:30:00.000Z",
              "2025-08-30T23:00:00.000Z", "2025-08-31T00:00:00.001", " 2024-05-01T09:30:00.000Z",
              "2025-08-31", "2024-05-01T09:30:00.000ZZ", "２０２４-05-01T09:30:00.000Z", "soon", ""})
            QTest::newRow(text[0] ? text : "empty") << QString::fromUtf8(text);
    }
    void datesReadAsTheLenientReader() {
        QFETCH(QString, text);
        const QVariantMap map{{QStringLiteral("company_number"), QStringLiteral("1")},
                              {QStringLiteral("added_at"), text},
                              {QStringLiteral("last_refreshed"), text},
                              {QStringLiteral("accounts_next_due"), text}};
        const std::optional<QDateTime> stamp = json::parseDateTime(text);
        const std::optional<QDate> day = json::parseCalendarDate(text);
        for (const WatchedCompany& c : {WatchedCompany::fromMap(map),
                                        *WatchedCompany::fromStoredCbor(encodeBoxValue(map))}) {
            QCOMPARE(c.lastRefreshed, stamp);
            if (stamp) QCOMPARE(c.lastRefreshed->timeSpec(), stamp->timeSpec());
            QCOMPARE(c.addedAt, stamp.value_or(QDateTime::fromMSecsSinceEpoch(0)));
            QCOMPARE(c.accountsNextDue, day);
        }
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
