// The contact records, their local form and the finder's credit records.
#include "company_test_env.h"
#include "core/util/clock.h"
#include "features/company/data/contact_models.h"
#include "features/company/data/record_reading.h"

#include <QTest>

using namespace kelvanto;
using kelvanto::test::jsonObject;

// Feeds small JSON objects to the record readers and compares the fields, the derived values and
// the forms written back out. Lists and numbers of the wrong JSON type must throw RecordTypeError,
// while a flag of the wrong type simply counts as not set. The tests are independent of each
// other; the one thing they could share is the clock override, which is cleared after each test.
class TestContactModels : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function and data row, even a failed one, so the fixed time set in
    // fetchedAt can't leak into later tests.
    void cleanup() { Clock::setForTests({}); }
    void contactReadsBothKeyStyles();
    void manualFlag_data();
    void manualFlag();
    void confidence();
    void wrongShapesFailTheRead_data();
    void wrongShapesFailTheRead();
    void fetchedAt();
    void organisationSpelling();
    void localFormReadsBack();
    void backendForm();
    void fullName_data();
    void fullName();
    void linkedinUrl_data();
    void linkedinUrl();
    void twitterUrl_data();
    void twitterUrl();
    void hunterUsage();
    void surplusResult();
};

// The two inputs hold the same values and differ in key style, apart from a stray number in the
// first one's sources. Comparing whole records means a field read under just one of the styles
// shows up as a difference.
void TestContactModels::contactReadsBothKeyStyles() {
    const CompanyContact snake = CompanyContact::fromJson(jsonObject(R"({"email": " Jo.Bloggs@Acme.co.uk ",
        "first_name": "Jo", "last_name": "Bloggs", "position": "Finance Director", "department": "finance",
        "seniority": "executive", "confidence": 94, "type": "personal", "verification_status": "valid",
        "linkedin": "jobloggs", "twitter": "@jobloggs", "phone_number": "+44 20 7946 0000",
        "sources": [{"domain": "acme.co.uk", "uri": "https://acme.co.uk/team", "extracted_on": "2024-01-02",
                     "last_seen_on": "2024-05-06", "still_on_page": true}, 5]})"));
    const CompanyContact camel = CompanyContact::fromJson(jsonObject(R"({"email": " Jo.Bloggs@Acme.co.uk ",
        "firstName": "Jo", "lastName": "Bloggs", "position": "Finance Director", "department": "finance",
        "seniority": "executive", "confidence": 94, "type": "personal", "verificationStatus": "valid",
        "linkedin": "jobloggs", "twitter": "@jobloggs", "phoneNumber": "+44 20 7946 0000",
        "sources": [{"domain": "acme.co.uk", "uri": "https://acme.co.uk/team", "extractedOn": "2024-01-02",
                     "lastSeenOn": "2024-05-06", "stillOnPage": true}]})"));
    QCOMPARE(snake, camel);
    QCOMPARE(snake.email, QStringLiteral(" Jo.Bloggs@Acme.co.uk "));  // not trimmed or lower-cased
    QCOMPARE(snake.key(), QStringLiteral("jo.bloggs@acme.co.uk"));
    // The list held one object and the number 5. An entry that is not an object is skipped, unlike
    // a sources value that is not a list, which fails the read.
    QCOMPARE(snake.sources.size(), 1);
    QCOMPARE(snake.sources[0].stillOnPage, std::optional<bool>(true));

    // Nothing is required: an empty object gives an empty email, unset optionals, a false manual
    // flag and no sources, without throwing.
    const CompanyContact empty = CompanyContact::fromJson(QJsonObject());
    QCOMPARE(empty.email, QString());
    QVERIFY(!empty.firstName && !empty.confidence && !empty.isManual && empty.sources.isEmpty());
    // A still-on-page flag that is not a boolean is none; the camel twin is tried next.
    const ContactSource s =
        ContactSource::fromJson(jsonObject(R"({"still_on_page": "yes", "stillOnPage": false})"));
    QCOMPARE(s.stillOnPage, std::optional<bool>(false));
}

void TestContactModels::manualFlag_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("manual");
    // The flag is an "or" of both keys, not the first one found: a false under is_manual does not
    // stop a true under isManual from counting.
    QTest::newRow("either key true") << QByteArray(R"({"is_manual": false, "isManual": true})") << true;
    QTest::newRow("snake true") << QByteArray(R"({"is_manual": true})") << true;
    QTest::newRow("neither key") << QByteArray("{}") << false;
    // Only a JSON boolean counts, so the text "true" leaves the flag off instead of throwing.
    QTest::newRow("text true is not true") << QByteArray(R"({"isManual": "true"})") << false;
}

void TestContactModels::manualFlag() {
    QFETCH(QByteArray, json);
    QFETCH(bool, manual);
    QCOMPARE(CompanyContact::fromJson(QJsonDocument::fromJson(json).object()).isManual, manual);
}

void TestContactModels::confidence() {
    // The fraction is cut off, not rounded: 87.9 becomes 87, where rounding would give 88.
    QCOMPARE(CompanyContact::fromJson(jsonObject(R"({"confidence": 87.9})")).confidence,
             std::optional<qint64>(87));
    // A number sent as text is an error even when it would parse, so a change in the backend's
    // types is noticed.
    QVERIFY_THROWS_EXCEPTION(RecordTypeError,
                             CompanyContact::fromJson(jsonObject(R"({"confidence": "87"})")));
}

// Each row breaks one field and leaves the rest absent, which is allowed, so the throw can come
// from that field alone. The sources row also shows that an error inside one contact fails the
// whole read rather than dropping that contact.
void TestContactModels::wrongShapesFailTheRead_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("contacts not a list") << QByteArray(R"({"contacts": {"items": []}})");
    QTest::newRow("sources not a list")
        << QByteArray(R"({"contacts": [{"email": "a@b.c", "sources": "x"}]})");
    QTest::newRow("creditsUsed as text") << QByteArray(R"({"creditsUsed": "3"})");
    QTest::newRow("credits_remaining as text") << QByteArray(R"({"credits_remaining": "3"})");
}

void TestContactModels::wrongShapesFailTheRead() {
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(RecordTypeError,
                             CompanyContacts::fromJson(QJsonDocument::fromJson(json).object()));
}

void TestContactModels::fetchedAt() {
    const QDateTime now(QDate(2024, 6, 3), QTime(9, 30));
    // The clock is fixed so that the default time can be compared exactly; with the real clock the
    // expected value would already have moved on.
    Clock::setForTests([now] { return now; });
    const CompanyContacts stamped = CompanyContacts::fromJson(jsonObject(R"({"contacts": []})"));
    // With no fetched_at in the input, the time of reading is used.
    QCOMPARE(stamped.fetchedAt, std::optional<QDateTime>(now));
    const CompanyContacts unparsable =
        CompanyContacts::fromJson(jsonObject(R"({"fetched_at": "last week"})"));
    // A time that is present but unreadable stays unset. It does not fall back to the current
    // time, which would make data of unknown age look fresh.
    QVERIFY(!unparsable.fetchedAt);
    QVERIFY(unparsable.toMap().value(QStringLiteral("fetched_at")).isNull());
    const CompanyContacts given =
        CompanyContacts::fromJson(jsonObject(R"({"fetched_at": "2024-05-01T08:00:00Z"})"));
    // The input is in UTC, so both sides are compared in UTC and the result doesn't depend on the
    // machine's time zone.
    QCOMPARE(given.fetchedAt->toUTC(), QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC));
}

void TestContactModels::organisationSpelling() {
    // Both spellings are read but only "organisation" is written, so a record that arrived with
    // the other spelling changes key once it is stored.
    const CompanyContacts r = CompanyContacts::fromJson(jsonObject(R"({"organization": "Acme Widgets"})"));
    QCOMPARE(r.organisation, std::optional<QString>(QStringLiteral("Acme Widgets")));
    const QVariantMap m = r.toMap();
    QCOMPARE(m.value(QStringLiteral("organisation")).toString(), QStringLiteral("Acme Widgets"));
    QVERIFY(!m.contains(QStringLiteral("organization")));
    // When both spellings are present the one with an "s" wins: "A" is kept and "B" is ignored.
    QCOMPARE(
        CompanyContacts::fromJson(jsonObject(R"({"organisation": "A", "organization": "B"})")).organisation,
        std::optional<QString>(QStringLiteral("A")));
}

// The input mixes snake and camel keys on purpose. Writing it with toMap must give snake_case
// alone, and fromMap must then rebuild an equal record.
void TestContactModels::localFormReadsBack() {
    const CompanyContacts r =
        CompanyContacts::fromJson(jsonObject(R"({"domain": "acme.co.uk", "organisation": "Acme",
        "creditsUsed": 3, "creditsRemaining": 97, "resetDate": "2024-07-01", "fetched_at": "2024-06-03T09:30:00.000",
        "contacts": [{"email": "a@acme.co.uk", "firstName": "Ann", "confidence": 90,
                      "sources": [{"uri": "https://acme.co.uk"}]},
                     {"email": "b@acme.co.uk", "isManual": true}]})"));
    const QVariantMap m = r.toMap();
    // QVariantMap keeps its keys sorted, so the expected list is alphabetical. An exact comparison
    // also catches a key that was added by accident.
    QCOMPARE(m.keys(), (QStringList{QStringLiteral("contacts"), QStringLiteral("credits_remaining"),
                                    QStringLiteral("credits_used"), QStringLiteral("domain"),
                                    QStringLiteral("fetched_at"), QStringLiteral("organisation"),
                                    QStringLiteral("reset_date")}));
    const QVariantMap contact = m.value(QStringLiteral("contacts")).toList().first().toMap();
    // All 14 fields are written even though this contact set only four of them; the unset ones are
    // stored as null.
    QCOMPARE(contact.size(), 14);
    QVERIFY(contact.contains(QStringLiteral("verification_status")));
    // A null variant also comes back for a missing key, so it is the count of 14 above that shows
    // nothing was left out.
    QVERIFY(contact.value(QStringLiteral("last_name")).isNull());
    // The same holds for a source: just uri was given, yet five entries are written.
    QCOMPARE(contact.value(QStringLiteral("sources")).toList().first().toMap().size(), 5);
    // Equality covers the nested contacts and sources as well as the time, so a field added to a
    // record must be handled in both toMap and fromMap.
    QCOMPARE(CompanyContacts::fromMap(m), r);
    // Of the two contacts only the second has isManual set, so one is returned.
    QCOMPARE(r.manualContacts().size(), 1);
}

void TestContactModels::backendForm() {
    CompanyContact c;
    c.email = QStringLiteral("a@acme.co.uk");
    c.firstName = QStringLiteral("Ann");
    c.isManual = true;
    ContactSource s;
    s.extractedOn = QStringLiteral("2024-01-02");
    c.sources.append(s);
    const QJsonObject o = c.toBackendJson();
    // The size and the loop below work together: 14 entries, and 14 names that are all found,
    // leave no room for an extra or misspelt key.
    QCOMPARE(o.size(), 14);
    for (const char* key :
         {"email", "firstName", "lastName", "position", "department", "seniority", "confidence", "type",
          "verificationStatus", "linkedin", "twitter", "phoneNumber", "isManual", "sources"})
        QVERIFY2(o.contains(QString::fromLatin1(key)), key);
    // QJsonObject gives Undefined, not Null, for a missing key. This therefore proves that the
    // unset last name is sent as an explicit null.
    QVERIFY(o.value(QStringLiteral("lastName")).isNull());
    QCOMPARE(o.value(QStringLiteral("isManual")), QJsonValue(true));
    // Sources go in their local (snake_case) form.
    QCOMPARE(
        o.value(QStringLiteral("sources")).toArray().first().toObject().value(QStringLiteral("extracted_on")),
        QJsonValue(QStringLiteral("2024-01-02")));
}

void TestContactModels::fullName_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("name");
    QTest::newRow("both") << QByteArray(R"({"first_name": "Ann", "last_name": "Lee"})")
                          << QStringLiteral("Ann Lee");
    QTest::newRow("last only") << QByteArray(R"({"last_name": "Lee"})") << QStringLiteral("Lee");
    // An empty first name counts as absent, so the result is an empty string with no stray space
    // from the join.
    QTest::newRow("empty first, no last") << QByteArray(R"({"first_name": ""})") << QString();
}

void TestContactModels::fullName() {
    QFETCH(QByteArray, json);
    QFETCH(QString, name);
    QCOMPARE(CompanyContact::fromJson(QJsonDocument::fromJson(json).object()).fullName(), name);
}

// A bare name is put under "in/", a value with a slash is taken as a path on the site, and a full
// address is kept. The value is trimmed first, so blanks alone give no link.
void TestContactModels::linkedinUrl_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<std::optional<QString>>("url");
    QTest::newRow("bare name") << QStringLiteral(" annlee ")
                               << std::optional<QString>(
                                      QStringLiteral("https://www.linkedin.com/in/annlee"));
    QTest::newRow("path with slash") << QStringLiteral("company/acme")
                                     << std::optional<QString>(
                                            QStringLiteral("https://www.linkedin.com/company/acme"));
    QTest::newRow("in/ path") << QStringLiteral("in/annlee")
                              << std::optional<QString>(QStringLiteral("https://www.linkedin.com/in/annlee"));
    QTest::newRow("full address unchanged")
        << QStringLiteral("https://uk.linkedin.com/in/annlee")
        << std::optional<QString>(QStringLiteral("https://uk.linkedin.com/in/annlee"));
    QTest::newRow("capital scheme gets the prefix")
        << QStringLiteral("HTTPS://linkedin.com/in/x")
        << std::optional<QString>(QStringLiteral("https://www.linkedin.com/HTTPS://linkedin.com/in/x"));
    QTest::newRow("blank") << QStringLiteral("  ") << std::optional<QString>();
}

void TestContactModels::linkedinUrl() {
    QFETCH(QString, value);
    QFETCH(std::optional<QString>, url);
    CompanyContact c;
    c.linkedin = value;
    QCOMPARE(c.linkedinUrl(), url);
}

void TestContactModels::twitterUrl_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<std::optional<QString>>("url");
    QTest::newRow("handle with @") << QStringLiteral("@annlee")
                                   << std::optional<QString>(QStringLiteral("https://twitter.com/annlee"));
    // Only the first @ is removed, wherever it stands: "ann@lee@x" becomes "annlee@x".
    QTest::newRow("inner @ loses only the first")
        << QStringLiteral("ann@lee@x")
        << std::optional<QString>(QStringLiteral("https://twitter.com/annlee@x"));
    QTest::newRow("http address unchanged")
        << QStringLiteral("http://twitter.com/annlee")
        << std::optional<QString>(QStringLiteral("http://twitter.com/annlee"));
    // A blank value must give no link at all, not the bare site address.
    QTest::newRow("blank") << QStringLiteral(" ") << std::optional<QString>();
}

void TestContactModels::twitterUrl() {
    QFETCH(QString, value);
    QFETCH(std::optional<QString>, url);
    CompanyContact c;
    c.twitter = value;
    QCOMPARE(c.twitterUrl(), url);
}

void TestContactModels::hunterUsage() {
    const HunterUsage u = HunterUsage::fromJson(jsonObject(R"({"used": 412.8, "cap": 1000, "remaining": 588,
        "reset_date": "2024-07-01"})"));
    // Usage counts are cut to whole numbers in the same way as confidence: 412.8 reads as 412.
    QCOMPARE(u.used, 412);
    QCOMPARE(u.cap, std::optional<qint64>(1000));
    QCOMPARE(u.remaining, 588);
    QCOMPARE(u.resetDate, std::optional<QString>(QStringLiteral("2024-07-01")));
    const HunterUsage empty = HunterUsage::fromJson(QJsonObject());
    QCOMPARE(empty.used, 0);
    // An absent cap stays unset, so it can be told from a cap of 0, whereas an absent used count
    // is simply 0.
    QVERIFY(!empty.cap);
    QVERIFY_THROWS_EXCEPTION(RecordTypeError, HunterUsage::fromJson(jsonObject(R"({"used": "12"})")));
}

void TestContactModels::surplusResult() {
    const SurplusResult r = SurplusResult::fromJson(jsonObject(R"({"ran": true, "reason": "Spent 40 credits",
        "creditsSpent": 40, "creditsRemaining": 12, "resetDate": "2024-07-01",
        "counts": {"leadPeople": 5, "dealPeople": 3, "companiesSearched": 20, "companiesRechecked": 2,
                   "emailsFound": 31}})"));
    // The people, company and email totals sit in a nested counts object in the JSON but are plain
    // fields of the result.
    QVERIFY(r.ran);
    QCOMPARE(r.creditsSpent, 40);
    QCOMPARE(r.emailsFound, 31);
    QCOMPARE(r.companiesRechecked, 2);
    // This reader is lenient about shape: the text "true" is not taken as true, and a list in
    // place of the counts object reads as all zeros instead of throwing.
    const SurplusResult noCounts =
        SurplusResult::fromJson(jsonObject(R"({"ran": "true", "counts": [1, 2]})"));
    QVERIFY(!noCounts.ran);
    QCOMPARE(noCounts.reason, QString());
    QCOMPARE(noCounts.leadPeople + noCounts.dealPeople + noCounts.emailsFound, 0);
}

QTEST_GUILESS_MAIN(TestContactModels)
#include "tst_contact_models.moc"
