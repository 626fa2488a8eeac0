// The company merge requests and the reading of their replies.
#include "await_task.h"
#include "core/api/api_client.h"
#include "core/diagnostics/error_log.h"
#include "fake_backend.h"
#include "features/company/data/company_merge_repository.h"
#include "write_ticket_for_tests.h"

#include <QJsonDocument>
#include <QTest>

#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// Checks what CompanyMergeRepository sends for merges, suggestions and held searches, and how it
// reads replies that are complete, sparse or malformed. Each test sets a canned reply on a local
// fake backend, runs one repository call to its end with awaitTask or awaitFailure, and then looks
// at the result and the recorded request. Count maps are flattened into text such as
// "deal=2,lead=1", so that comparing two strings also compares the order of the entries. One
// backend, client and repository serve the whole run, and routes, requests and the error log are
// emptied before each test.
QString countsText(const MergeCounts& counts) {
    QStringList parts;
    for (const auto& [kind, n] : counts) parts.append(kind + QLatin1Char('=') + QString::number(n));
    return parts.join(QLatin1Char(','));
}

}  // namespace

class TestCompanyMergeRepository : public QObject {
    Q_OBJECT
private slots:
    // The backend has to be running before the client is built, because the client takes its base
    // URL at that point.
    void initTestCase() {
        QVERIFY(backend.start());
        api = std::make_unique<ApiClient>(ApiClientOptions{backend.baseUrl()});
        repo = std::make_unique<CompanyMergeRepository>(*api);
    }
    // Some tests look at the last request and expect exactly one error log entry, so leftovers
    // from an earlier test or data row would spoil them.
    void init() {
        backend.clearRoutes();
        backend.clearRequests();
        ErrorLog::resetForTests();
    }
    // The repository was built on the client, so it goes first, and both go while the backend
    // still exists.
    void cleanupTestCase() {
        repo.reset();
        api.reset();
    }

    void mergeSendsLoserWinnerAndDryRun_data();
    void mergeSendsLoserWinnerAndDryRun();
    void countMapsKeepTheReplyOrder_data();
    void countMapsKeepTheReplyOrder();
    void highlightsAreLargestFirstWithTiesInReplyOrder();
    void repliesOfTheWrongShapeFail_data();
    void repliesOfTheWrongShapeFail();
    void suggestionsReadLeniently();
    void heldSearchSendsTheQueryUntrimmed();

private:
    FakeBackend backend;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<CompanyMergeRepository> repo;
};

void TestCompanyMergeRepository::mergeSendsLoserWinnerAndDryRun_data() {
    QTest::addColumn<bool>("dryRun");
    QTest::newRow("dry run") << true;
    QTest::newRow("merge") << false;
}

void TestCompanyMergeRepository::mergeSendsLoserWinnerAndDryRun() {
    QFETCH(bool, dryRun);
    backend.on("POST", QStringLiteral("/companies/merge"),
               FakeReply::text(R"j({"loser": "XX00000001",
        "winner": "01234567", "loserName": "Acme (unverified)", "winnerName": "ACME LTD",
        "moved": {"deal": 1}})j",
                               200, "application/json"));
    const CompanyMergeResult r = awaitTask(
        repo->merge(testTicket(), QStringLiteral("XX00000001"), QStringLiteral("01234567"), dryRun));
    const FakeRequest sent = backend.last();
    QCOMPARE(sent.method, QByteArray("POST"));
    QCOMPARE(sent.path, QStringLiteral("/companies/merge"));
    const QJsonObject body = sent.json().toObject();
    // Exactly three fields: an extra one in the body fails the test as well.
    QCOMPARE(body.size(), 3);
    QCOMPARE(body.value(QStringLiteral("loser")).toString(), QStringLiteral("XX00000001"));
    QCOMPARE(body.value(QStringLiteral("winner")).toString(), QStringLiteral("01234567"));
    // Compared as a JSON value and not through toBool, which would read a missing field as false
    // and let the "merge" row pass without it.
    QCOMPARE(body.value(QStringLiteral("dryRun")), QJsonValue(dryRun));
    QCOMPARE(r.loserName, QStringLiteral("Acme (unverified)"));
    QCOMPARE(r.winner, QStringLiteral("01234567"));
    QCOMPARE(r.totalMoved(), 1);
}

// The replies are raw text because order matters here: a QJsonObject sorts its keys, so building
// the reply from one would lose the order under test.
void TestCompanyMergeRepository::countMapsKeepTheReplyOrder_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("moved");
    QTest::addColumn<QString>("dropped");
    QTest::addColumn<qint64>("totalMoved");
    QTest::addColumn<qint64>("totalDropped");
    // Sorted keys would put company_contact first. The totals are 1 + 2 + 5 = 8 moved and 1 + 2 =
    // 3 dropped.
    QTest::newRow("reply order, not sorted")
        << QByteArray(R"({"moved": {"watchlist_entry": 1, "deal": 2, "company_contact": 5},
                          "droppedDuplicates": {"lead": 1, "company_contact": 2}})")
        << QStringLiteral("watchlist_entry=1,deal=2,company_contact=5")
        << QStringLiteral("lead=1,company_contact=2") << qint64(8) << qint64(3);
    // 3.0 becomes 3, 2.7 becomes 2 and null becomes 0, giving a total of 5. The kind with null
    // stays in the map as an entry of 0 and is not left out.
    QTest::newRow("fractions truncated, null counts 0")
        << QByteArray(R"({"moved": {"filing": 3.0, "lead": null, "deal": 2.7}})")
        << QStringLiteral("filing=3,lead=0,deal=2") << QString() << qint64(5) << qint64(0);
    QTest::newRow("moved missing") << QByteArray(R"({"loser": "XX00000001"})") << QString() << QString()
                                   << qint64(0) << qint64(0);
    // A map of the wrong type inside a proper reply reads as empty. This is milder than a reply
    // that is itself not an object, which fails.
    QTest::newRow("moved null or not an object")
        << QByteArray(R"({"moved": null, "droppedDuplicates": [1, 2]})") << QString() << QString()
        << qint64(0) << qint64(0);
    // Kinds are not checked against a known list, so one the backend adds later still shows up and
    // still counts in the total.
    QTest::newRow("unknown kinds carried")
        << QByteArray(R"({"moved": {"zebra_record": 4, "alpha_record": 1}})")
        << QStringLiteral("zebra_record=4,alpha_record=1") << QString() << qint64(5) << qint64(0);
}

void TestCompanyMergeRepository::countMapsKeepTheReplyOrder() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, moved);
    QFETCH(QString, dropped);
    QFETCH(qint64, totalMoved);
    QFETCH(qint64, totalDropped);
    backend.on("POST", QStringLiteral("/companies/merge"), FakeReply::text(reply, 200, "application/json"));
    const CompanyMergeResult r =
        awaitTask(repo->merge(testTicket(), QStringLiteral("XX00000001"), QStringLiteral("01234567"), true));
    QCOMPARE(countsText(r.moved), moved);
    QCOMPARE(countsText(r.droppedDuplicates), dropped);
    QCOMPARE(r.totalMoved(), totalMoved);
    QCOMPARE(r.totalDropped(), totalDropped);
    // With nothing moved there is nothing to highlight, whether the map was missing, null or
    // empty.
    if (totalMoved == 0) QVERIFY(r.movedHighlights().isEmpty());
}

void TestCompanyMergeRepository::highlightsAreLargestFirstWithTiesInReplyOrder() {
    backend.on("POST", QStringLiteral("/companies/merge"),
               FakeReply::text(R"({"moved": {"deal": 2, "company_contact": 5, "filing": 0, "lead": 2}})", 200,
                               "application/json"));
    const CompanyMergeResult r =
        awaitTask(repo->merge(testTicket(), QStringLiteral("XX00000001"), QStringLiteral("01234567"), true));
    // 5 comes first, deal and lead tie at 2 and stay in reply order, and filing is left out
    // because its count is 0. An unstable sort could swap the tied pair.
    QCOMPARE(countsText(r.movedHighlights()), QStringLiteral("company_contact=5,deal=2,lead=2"));
}

// These replies all arrive with status 200, so it is the reading of the body that has to reject
// them.
void TestCompanyMergeRepository::repliesOfTheWrongShapeFail_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("merge: a list") << QByteArray("POST") << QStringLiteral("/companies/merge")
                                   << QByteArray("[]");
    QTest::newRow("merge: empty body")
        << QByteArray("POST") << QStringLiteral("/companies/merge") << QByteArray();
    // A count given as text is an error, although null or a missing map is accepted. Reading "2"
    // as 0 would hide a real number.
    QTest::newRow("merge: count as text") << QByteArray("POST") << QStringLiteral("/companies/merge")
                                          << QByteArray(R"({"moved": {"deal": "2"}})");
    // An object where the list belongs fails, while a null list reads as empty.
    QTest::newRow("suggestions: not a list")
        << QByteArray("GET") << QStringLiteral("/companies/merge-suggestions")
        << QByteArray(R"({"suggestions": {"a": 1}})");
    QTest::newRow("suggestions: score as text")
        << QByteArray("GET") << QStringLiteral("/companies/merge-suggestions")
        << QByteArray(R"({"suggestions": [{"score": "high"}]})");
    QTest::newRow("held search: element not an object")
        << QByteArray("GET") << QStringLiteral("/companies/held-search")
        << QByteArray(R"({"companies": ["x"]})");
}

void TestCompanyMergeRepository::repliesOfTheWrongShapeFail() {
    QFETCH(QByteArray, method);
    QFETCH(QString, route);
    QFETCH(QByteArray, reply);
    backend.on(method, route, FakeReply::text(reply, 200, "application/json"));
    // Starts with status 1 so that the check for 0 below can pass only with an exception that was
    // really caught.
    ApiException failure(1, QString());
    // The end of the route picks the call. "/companies/merge-suggestions" does not end in
    // "/merge", so it falls through to the second branch.
    if (route.endsWith(QStringLiteral("/merge")))
        failure = awaitFailure<ApiException>(
            repo->merge(testTicket(), QStringLiteral("XX00000001"), QStringLiteral("01234567"), true));
    else if (route.endsWith(QStringLiteral("suggestions")))
        failure = awaitFailure<ApiException>(repo->suggestions());
    else
        failure = awaitFailure<ApiException>(repo->searchHeld(QStringLiteral("acme")));
    // Status 0 sets a reply that could not be read apart from an HTTP error, even though the
    // server answered 200.
    QCOMPARE(failure.statusCode(), 0);
    // Each unreadable reply is logged once, not once per layer it passes through.
    QCOMPARE(ErrorLog::instance().entries().size(), 1);
}

void TestCompanyMergeRepository::suggestionsReadLeniently() {
    // The first entry mixes types on purpose, with a number where text is usual and a fraction for
    // a count. The second has a single field, to show the defaults.
    backend.on("GET", QStringLiteral("/companies/merge-suggestions"),
               FakeReply::text(R"({"suggestions": [
        {"fromNumber": 12345678, "fromName": "Acme", "fromContacts": 3.9, "toNumber": "01234567",
         "toName": "ACME LTD", "toContacts": 7, "score": 88, "confidence": "high",
         "reasons": ["same domain", 2], "sharedEmails": ["a@acme.test"], "sharedDomains": ["acme.test"]},
        {"fromNumber": "XX00000002"}]})",
                               200, "application/json"));
    const QList<MergeSuggestion> list = awaitTask(repo->suggestions());
    QCOMPARE(backend.last().path, QStringLiteral("/companies/merge-suggestions"));
    QCOMPARE(list.size(), 2);
    // A company number sent as a JSON number is turned into text digit by digit, with no exponent
    // or decimal point.
    QCOMPARE(list[0].fromNumber, QStringLiteral("12345678"));
    // 3.9 is cut to 3, not rounded to 4.
    QCOMPARE(list[0].fromContacts, 3);
    QCOMPARE(list[0].confidence, QStringLiteral("high"));
    // The number 2 among the reasons becomes the text "2" and is not dropped.
    QCOMPARE(list[0].reasons, (QStringList{QStringLiteral("same domain"), QStringLiteral("2")}));
    QCOMPARE(list[0].sharedDomains, QStringList{QStringLiteral("acme.test")});
    // Without a stated confidence a suggestion counts as "low", so missing data never makes a
    // match look stronger.
    QCOMPARE(list[1].confidence, QStringLiteral("low"));
    QCOMPARE(list[1].score, 0);
    QVERIFY(list[1].reasons.isEmpty());

    backend.onJson("GET", QStringLiteral("/companies/merge-suggestions"),
                   QJsonObject{{QStringLiteral("suggestions"), QJsonValue()}});
    QVERIFY(awaitTask(repo->suggestions()).isEmpty());
}

void TestCompanyMergeRepository::heldSearchSendsTheQueryUntrimmed() {
    backend.on("GET", QStringLiteral("/companies/held-search"),
               FakeReply::text(R"({"companies": [
        {"companyNumber": "01234567", "companyName": "ACME LTD", "companyStatus": "Dissolved on 2020-01-02",
         "contactCount": 4},
        {"companyNumber": "XX00000001", "companyName": "Acme"}]})",
                               200, "application/json"));
    // The spaces at both ends must arrive unchanged, so any trimming is up to the caller. The &
    // and + must be escaped in the URL: a bare & would end the parameter, and a bare + can be read
    // as a space.
    const QList<HeldCompany> held = awaitTask(repo->searchHeld(QStringLiteral("  acme & co+ ")));
    QCOMPARE(backend.last().queryValue(QStringLiteral("q")), QStringLiteral("  acme & co+ "));
    QCOMPARE(held.size(), 2);
    // The status is a whole phrase with a date, so isDissolved cannot rely on the text being
    // exactly "dissolved".
    QVERIFY(held[0].isDissolved());
    QCOMPARE(held[0].contactCount, 4);
    // A missing status stays absent instead of becoming empty text, and such a company does not
    // count as dissolved.
    QVERIFY(!held[1].companyStatus);
    QVERIFY(!held[1].isDissolved());

    // A reply without the list means no companies were found and is not an error.
    backend.onJson("GET", QStringLiteral("/companies/held-search"), QJsonObject{});
    QVERIFY(awaitTask(repo->searchHeld(QStringLiteral("x"))).isEmpty());
}

// Nothing here needs a window, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestCompanyMergeRepository)
#include "tst_company_merge_repository.moc"
