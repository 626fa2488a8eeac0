// The VAT check and the company activity requests.
#include "company_test_env.h"
#include "write_ticket_for_tests.h"

#include <QTest>

using namespace kelvanto;
using namespace kelvanto::test;

// Checks the requests the company repository sends for VAT checks and company activities, and how
// it reads the replies. Each test sets a canned reply on the fake backend, awaits one repository
// call, and then compares the recorded path, query or body and the parsed result. Replies that
// cannot be read must surface as an ApiException with status 0. The counts tests feed raw bytes,
// because the order of the keys in the reply is part of what they check.
class TestCompanyActivities : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { env = std::make_unique<CompanyTestEnv>(); }
    void init() { env->reset(); }
    void cleanupTestCase() { env.reset(); }

    void vatCheckSendsDigitsOnly_data();
    void vatCheckSendsDigitsOnly();
    void activitiesQuery_data();
    void activitiesQuery();
    void activitiesOfWrongShapeFail();
    void countsAndDone();
    void countsKeepTheReplyOrder_data();
    void countsKeepTheReplyOrder();

private:
    std::unique_ptr<CompanyTestEnv> env;
};

void TestCompanyActivities::vatCheckSendsDigitsOnly_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("path");
    // Letters and blanks are dropped and the digits are joined in their order, so "GB 123 4567 89"
    // becomes 123456789.
    QTest::newRow("prefix and spaces")
        << QStringLiteral("GB 123 4567 89") << QStringLiteral("/vat/check/123456789");
    // With no digit left the last path segment is empty. The typed slashes and dots do not reach
    // the path, so they cannot lead the request to another route.
    QTest::newRow("no digits") << QStringLiteral("GB/../x") << QStringLiteral("/vat/check/");
}

void TestCompanyActivities::vatCheckSendsDigitsOnly() {
    QFETCH(QString, typed);
    QFETCH(QString, path);
    env->backend.onJson("GET", QStringLiteral("/vat/check/**"), jsonObject(R"({"outcome": "approved",
        "name": "ACME WIDGETS LIMITED", "address": "1 Mill Rd, Leeds", "consultationNumber": "ABC-123"})"));
    // The path without digits gets a reply of its own, since the second row still sends a request.
    env->backend.onJson("GET", QStringLiteral("/vat/check/"), jsonObject(R"({"outcome": "invalidFormat",
        "errorMessage": "No digits"})"));
    const VatCheckResult r = awaitTask(env->repo->vatCheck(typed));
    QCOMPARE(env->backend.last().path, path);
    // Both rows share this check, so either outcome passes. The path compared above is what tells
    // the rows apart.
    QVERIFY(r.outcome == VatOutcome::approved || r.outcome == VatOutcome::invalidFormat);
}

void TestCompanyActivities::activitiesQuery_data() {
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<bool>("openOnly");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("query");
    QTest::newRow("first page") << QStringList() << false << 0 << QStringLiteral("limit=25&offset=0");
    // The types are joined with a comma that is sent as %2C, and openOnly appears as 1 when true.
    // The first row shows that an empty list and a false flag are left out.
    QTest::newRow("types and open only")
        << QStringList{QStringLiteral("call"), QStringLiteral("email")} << true << 25
        << QStringLiteral("limit=25&offset=25&types=call%2Cemail&openOnly=1");
}

void TestCompanyActivities::activitiesQuery() {
    QFETCH(QStringList, types);
    QFETCH(bool, openOnly);
    QFETCH(int, offset);
    QFETCH(QString, query);
    env->backend.onJson("GET", QStringLiteral("/companies/01234567/activities"), jsonObject(R"({"total": 26,
        "activities": [{"activityId": 9, "activityType": "call", "subject": "Renewal", "dueAt": "2024-06-10T09:00:00Z"}]})"));
    const CompanyActivityPage page =
        awaitTask(env->repo->activities(QStringLiteral("01234567"), 25, offset, types, openOnly));
    QCOMPARE(env->backend.last().rawQuery, query);
    // The total is taken from the reply and not from the length of the page, which holds one
    // activity here.
    QCOMPARE(page.total, 26);
    QCOMPARE(page.activities.first().displayTitle(), QStringLiteral("Renewal"));
}

void TestCompanyActivities::activitiesOfWrongShapeFail() {
    // One activity without an id makes the whole page fail; it is not skipped while the rest is
    // returned.
    env->backend.onJson("GET", QStringLiteral("/companies/01234567/activities"),
                        jsonObject(R"({"activities": [{"subject": "no id"}]})"));
    QCOMPARE(awaitFailure<ApiException>(env->repo->activities(QStringLiteral("01234567"), 25)).statusCode(),
             0);
}

void TestCompanyActivities::countsAndDone() {
    // A null count must not make the reply unreadable, so "note" stands beside a normal number.
    env->backend.onJson("GET", QStringLiteral("/companies/01234567/activities/counts"),
                        jsonObject(R"({"byType": {"call": 3, "note": null}, "total": 3, "open": 2})"));
    const CompanyActivityCounts counts = awaitTask(env->repo->activityCounts(QStringLiteral("01234567")));
    QCOMPARE(counts.count(QStringLiteral("call")), 3);
    QCOMPARE(counts.open, 2);
    // The reply to this change has no body, and the call must succeed without one.
    env->backend.on("PUT", QStringLiteral("/company-activities/*"), FakeReply::empty(204));
    awaitTask(env->repo->setActivityDone(testTicket(), 4711, true));
    QCOMPARE(env->backend.last().path, QStringLiteral("/company-activities/4711"));
    QCOMPARE(env->backend.last().json(), QJsonValue(QJsonObject{{QStringLiteral("done"), true}}));
}

// "byType" comes in the order the backend gives it, which is not the alphabetical order of a
// parsed JSON object; a reply that cannot be read still fails with status 0.
void TestCompanyActivities::countsKeepTheReplyOrder_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("order");  // empty with failed
    QTest::addColumn<bool>("failed");
    // Sorted keys would give call, email, note, task. The null count of "note" must still hold its
    // place in the order.
    QTest::newRow("not alphabetical")
        << QByteArray(
               R"({"total": 9, "byType": {"task": 1, "call": 3, "note": null, "email": 5}, "open": 2})")
        << QStringList{QStringLiteral("task"), QStringLiteral("call"), QStringLiteral("note"),
                       QStringLiteral("email")}
        << false;
    // The first byType sits inside "meta" and must be passed over. The string "}{" holds braces
    // that do not count as structure, and the keys have to be unescaped before they are compared.
    QTest::newRow("escaped keys; a nested byType is not the one")
        << QByteArray(
               "{\"meta\": {\"byType\": {\"x\": 1}, \"s\": \"}{\"},\n \"byType\" : { \"z\\u00e9ro\": 1, "
               "\"a\\\"b\": 2, \"meeting\": 0 } }")
        << QStringList{QString::fromUtf8("z\u00e9ro"), QStringLiteral("a\"b"), QStringLiteral("meeting")}
        << false;
    QTest::newRow("none") << QByteArray(R"({"byType": {}, "total": 0})") << QStringList() << false;
    // The outer object is never closed, so the counts may not be taken from the part that looks
    // complete.
    QTest::newRow("not JSON") << QByteArray("{\"byType\": {\"call\": 3}") << QStringList() << true;
    QTest::newRow("byType a list") << QByteArray(R"({"byType": ["call"]})") << QStringList() << true;
}

void TestCompanyActivities::countsKeepTheReplyOrder() {
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, order);
    QFETCH(bool, failed);
    // Sent as raw bytes because building the reply from a QJsonObject would sort its keys and lose
    // the order under test.
    env->backend.on("GET", QStringLiteral("/companies/01234567/activities/counts"),
                    FakeReply::text(reply, 200, "application/json"));
    if (failed) {
        QCOMPARE(
            awaitFailure<ApiException>(env->repo->activityCounts(QStringLiteral("01234567"))).statusCode(),
            0);
        return;
    }
    const CompanyActivityCounts counts = awaitTask(env->repo->activityCounts(QStringLiteral("01234567")));
    QStringList types;
    for (const auto& [type, n] : counts.byType) types.append(type);
    QCOMPARE(types, order);
    // Values are looked up by key in a normal parse, where order does not matter. A null gives 0
    // through toInteger, so "note" must be counted as 0.
    for (const auto& [type, n] : counts.byType)
        QCOMPARE(n, QJsonDocument::fromJson(reply)
                        .object()
                        .value(QStringLiteral("byType"))
                        .toObject()
                        .value(type)
                        .toInteger());
}

QTEST_GUILESS_MAIN(TestCompanyActivities)
#include "tst_company_activities.moc"
