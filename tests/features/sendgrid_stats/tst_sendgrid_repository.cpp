// The SendGrid relay's client against the fake backend: the requests it sends, how it reads the
// replies (missing, null and odd values), and how a wrong reply fails.
#include "fake_backend.h"
#include "strict_repository_test.h"

#include "core/api/api_client.h"
#include "core/diagnostics/error_log.h"
#include "features/sendgrid/data/sendgrid_repository.h"

#include <QTest>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

#ifndef KELVANTO_TEST_METATYPE_STD_OPTIONAL_QINT64  // declared once when a folder's tests share a translation unit
#define KELVANTO_TEST_METATYPE_STD_OPTIONAL_QINT64
// Drives the SendGrid repository through a real API client against a fake backend and checks both
// directions: the paths and queries the backend records, and what the JSON replies turn into. A
// test registers a reply and then awaits the repository's task, with awaitFailure or readFailure
// where it has to fail. Two kinds of failure are kept apart: a reply that is a list at the top, or
// an empty campaign id, ends in an ApiException, while a wrong value further in ends in a
// ReplyFormatError that names its key path and leaves the error log empty.
Q_DECLARE_METATYPE(std::optional<qint64>)
#endif
#ifndef KELVANTO_TEST_METATYPE_STD_OPTIONAL_QSTRING  // declared once when a folder's tests share a translation unit
#define KELVANTO_TEST_METATYPE_STD_OPTIONAL_QSTRING
Q_DECLARE_METATYPE(std::optional<QString>)

#endif
class TstSendgridRepository : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    // Points at the backend's address, so cleanup releases it before the backend.
    std::unique_ptr<ApiClient> api;

    // Gives a fresh repository by value. The temporary lives until the end of the full expression,
    // which covers awaitTask(repo().stats()); a task kept in a variable for later would outlive
    // it.
    SendgridRepository repo() { return SendgridRepository(*api); }

    // Wraps one campaign's JSON in the list the matrix endpoint answers with and returns the
    // single row read from it, so the table needs to spell out only the campaign.
    CampaignMatrixRow onlyRow(const char* campaign) {
        backend->onJson("GET", u"/sendgrid/campaign-matrix"_s,
                        QJsonObject{{u"campaigns"_s, QJsonArray{json(campaign)}}});
        const QList<CampaignMatrixRow> rows = awaitTask(repo().campaignMatrix());
        // QVERIFY cannot be used here because it returns without a value, so an unexpected number
        // of rows aborts the whole run.
        if (rows.size() != 1) qFatal("expected one row");
        return rows.first();
    }

private slots:
    void init() {
        // The log is shared by the whole process. Without this, entries from an earlier test would
        // upset the checks that expect exactly one entry or none.
        ErrorLog::resetForTests();
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->start());
        ApiClientOptions o;
        o.baseUrl = backend->baseUrl();
        o.receiveTimeout = std::chrono::seconds(5);
        api = std::make_unique<ApiClient>(o);
    }
    void cleanup() {
        api.reset();
        backend.reset();
    }

    // A missing key and an explicit null must read the same. Each reply is served to both
    // endpoints, since both keep their list under "campaigns".
    void anEmptyOrNullListReadsAsNoCampaigns_data() {
        QTest::addColumn<QString>("reply");
        QTest::newRow("empty object") << u"{}"_s;
        QTest::newRow("null campaigns") << u"{\"campaigns\": null}"_s;
    }
    void anEmptyOrNullListReadsAsNoCampaigns() {
        QFETCH(QString, reply);
        backend->onJson("GET", u"/sendgrid/campaign-matrix"_s, json(reply.toUtf8().constData()));
        backend->onJson("GET", u"/sendgrid/singlesends"_s, json(reply.toUtf8().constData()));
        QVERIFY(awaitTask(repo().campaignMatrix()).isEmpty());
        QVERIFY(awaitTask(repo().campaigns()).isEmpty());
        // Looks the matrix request up by its path, because the most recent request by now is the
        // one for single sends.
        QCOMPARE(backend->requestsTo("GET", u"/sendgrid/campaign-matrix"_s).first().rawQuery, QString());
    }

    // Decimals are cut off, not rounded: 12.9 delivered reads as 12 and 2.7 verified clicks as 2.
    // A null or missing count in "stats" reads as 0, while a missing verified figure stays unset,
    // so "not verified" can be told from "verified, none".
    void aMatrixRowReadsItsFields_data() {
        QTest::addColumn<QString>("campaign");
        QTest::addColumn<QString>("id");
        QTest::addColumn<std::optional<QString>>("sendAt");
        QTest::addColumn<qint64>("delivered");
        QTest::addColumn<qint64>("bounces");
        QTest::addColumn<std::optional<qint64>>("verifiedOpens");
        QTest::addColumn<std::optional<qint64>>("verifiedClicks");
        // A table cell must have exactly its column's type, so an absent figure is passed as a
        // typed empty optional and not as a bare nullopt.
        const std::optional<qint64> none;
        QTest::newRow("decimal and null stats, no verified")
            << uR"({"id": "a", "sendAt": "2025-03-05T09:00:00Z", "stats": {"delivered": 12.9, "bounces": null}})"_s
            << u"a"_s << std::optional<QString>(u"2025-03-05T09:00:00Z"_s) << qint64(12) << qint64(0) << none
            << none;
        QTest::newRow("missing stats, null verified, null send time")
            << uR"({"id": "b", "sendAt": null, "verified": null})"_s << u"b"_s << std::optional<QString>()
            << qint64(0) << qint64(0) << none << none;
        // Zero is a real figure: verified opens are set to 0, while clicks, missing from the same
        // object, stay unset. The empty send time is likewise kept as a set, empty string, unlike
        // null in the row above.
        QTest::newRow("verified opens 0 only, empty send time")
            << uR"({"id": "c", "sendAt": "", "verified": {"opens": 0, "machine": 4}})"_s << u"c"_s
            << std::optional<QString>(u""_s) << qint64(0) << qint64(0) << std::optional<qint64>(0) << none;
        // An id sent as a JSON number is read as text, here "12345".
        QTest::newRow("numeric id, both verified")
            << uR"({"id": 12345, "verified": {"opens": 3, "clicks": 2.7}})"_s << u"12345"_s
            << std::optional<QString>() << qint64(0) << qint64(0) << std::optional<qint64>(3)
            << std::optional<qint64>(2);
    }
    void aMatrixRowReadsItsFields() {
        QFETCH(QString, campaign);
        const CampaignMatrixRow r = onlyRow(campaign.toUtf8().constData());
        QTEST(r.id, "id");
        QTEST(r.sendAt, "sendAt");
        QTEST(r.stat(u"delivered"_s), "delivered");
        QTEST(r.stat(u"bounces"_s), "bounces");
        // No reply in the table has "opens" under "stats", so this shows that stat() answers 0 for
        // an absent key instead of failing.
        QCOMPARE(r.stat(u"opens"_s), qint64(0));
        QTEST(r.verifiedOpens, "verifiedOpens");
        QTEST(r.verifiedClicks, "verifiedClicks");
    }

    // The second entry leaves out the name and has a numeric id and a null send time. It must
    // still be read, as "7" with an empty name and no time, and keep its place after the first.
    void singleSendsReadInOrder() {
        backend->onJson("GET", u"/sendgrid/singlesends"_s, json(R"({"campaigns": [
            {"id": "x1", "name": "First", "status": "triggered", "sendAt": "2025-03-05T09:00:00Z"},
            {"id": 7, "sendAt": null}]})"));
        const QList<SendgridCampaign> list = awaitTask(repo().campaigns());
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].name, u"First"_s);
        QCOMPARE(list[0].status, u"triggered"_s);
        QCOMPARE(list[1].id, u"7"_s);
        QCOMPARE(list[1].name, QString());
        QVERIFY(!list[1].sendAt);
    }

    // Rates are percentages of requests: 190 of 200 is 95.0 and 3 of 200 is 1.5. With zero or
    // missing requests there is no rate at all, even though 5 were delivered, so a caller has to
    // handle the unset value.
    void ratesAreSharesOfRequests_data() {
        QTest::addColumn<QString>("totals");
        QTest::addColumn<std::optional<double>>("delivered");
        QTest::addColumn<std::optional<double>>("bounce");
        QTest::newRow("no requests") << uR"({"requests": 0, "delivered": 5})"_s << std::optional<double>()
                                     << std::optional<double>();
        QTest::newRow("missing requests")
            << uR"({"delivered": 5})"_s << std::optional<double>() << std::optional<double>();
        QTest::newRow("200/190/3") << uR"({"requests": 200, "delivered": 190, "bounces": 3})"_s
                                   << std::optional<double>(95.0) << std::optional<double>(1.5);
    }
    void ratesAreSharesOfRequests() {
        QFETCH(QString, totals);
        backend->onJson("GET", u"/sendgrid/stats"_s,
                        QJsonObject{{u"totals"_s, json(totals.toUtf8().constData())}});
        const SendgridStats s = awaitTask(repo().stats());
        QTEST(s.deliveredRate(), "delivered");
        QTEST(s.bounceRate(), "bounce");
        // All e-mail's totals are asked for without a query string.
        QCOMPARE(backend->last().rawQuery, QString());
        QCOMPARE(backend->last().path, u"/sendgrid/stats"_s);
    }

    // The id may hold characters that mean something in a URL. Sent raw, "/" would split the
    // segment, "?" would start a query and "#" a fragment, so they must go out as %2F, %3F and
    // %23. The backend records the path still encoded, which makes the comparison possible.
    void aCampaignIdIsOneEncodedSegment() {
        // One campaign's figures arrive under "stats", while the reply for all e-mail has them
        // under "totals"; both end up in the same type.
        backend->onJson("GET", u"/sendgrid/singlesends/*/stats"_s, json(R"({"stats": {"requests": 4}})"));
        const SendgridStats s = awaitTask(repo().campaignStats(u"a/b?c#d"_s));
        QCOMPARE(s.get(u"requests"_s), qint64(4));
        QCOMPARE(backend->last().path, u"/sendgrid/singlesends/a%2Fb%3Fc%23d/stats"_s);
        QCOMPARE(backend->last().rawQuery, QString());
        // Missing or null "stats" reads as no figures.
        backend->onJson("GET", u"/sendgrid/singlesends/*/stats"_s, json(R"({"stats": null})"));
        QVERIFY(awaitTask(repo().campaignStats(u"x"_s)).totals.isEmpty());
    }

    // An empty id would leave an empty segment in the path, so the call fails before anything is
    // sent. The status code is 0 because there was no HTTP answer to take one from.
    void anEmptyCampaignIdSendsNothing() {
        const ApiException e = awaitFailure<ApiException>(repo().campaignStats(QString()));
        QCOMPARE(e.statusCode(), 0);
        QVERIFY(!e.message().isEmpty());
        QVERIFY(backend->requests().isEmpty());
    }

    // Flags are read strictly: the string "true" and the number 1 both count as false, and so does
    // a missing key.
    void statusAndAccountRead_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<std::optional<double>>("reputation");
        QTest::newRow("only JSON true counts")
            << uR"({"configured": "true", "ok": 1})"_s << false << false << std::optional<double>();
        QTest::newRow("empty") << u"{}"_s << false << false << std::optional<double>();
        QTest::newRow("connected")
            << uR"({"configured": true, "ok": true, "reputation": 97.5, "type": "paid"})"_s << true << true
            << std::optional<double>(97.5);
    }
    void statusAndAccountRead() {
        QFETCH(QString, reply);
        backend->onJson("GET", u"/sendgrid/status"_s, json(reply.toUtf8().constData()));
        backend->onJson("GET", u"/sendgrid/account"_s, json(reply.toUtf8().constData()));
        const SendgridStatus s = awaitTask(repo().status());
        QTEST(s.configured, "configured");
        QTEST(s.ok, "ok");
        QTEST(s.reputation, "reputation");
        // The account's reputation keeps its decimals.
        const SendgridAccount a = awaitTask(repo().account());
        QTEST(a.reputation, "reputation");
        // Whether a type is expected is worked out from the reply's own text, so the table needs
        // no column for it; only the "connected" row has one.
        QCOMPARE(a.type.has_value(), reply.contains(u"type"_s));
        // Only the row with configured set to true sends a type, so the optionals are dereferenced
        // for that row alone.
        if (s.configured) {
            QCOMPARE(*s.type, u"paid"_s);
            QCOMPARE(*a.type, u"paid"_s);
        } else {
            QVERIFY(!s.type && !s.email && !s.error);
        }
    }

    // The whole reply is a list where an object is expected. This counts as a failed call: an
    // ApiException with status 0 and a single log entry, although the backend did answer.
    void aListReplyIsAnApiExceptionLoggedOnce() {
        backend->onJson("GET", u"/sendgrid/campaign-matrix"_s, QJsonArray{QJsonObject{}});
        const ApiException e = awaitFailure<ApiException>(repo().campaignMatrix());
        QCOMPARE(e.statusCode(), 0);
        QCOMPARE(ErrorLog::instance().entries().size(), 1);
    }

    // The key is the path to the offending value, with the list index in it, as in
    // campaigns[0].stats.opens. The string "3" is refused as a count and not converted, whereas a
    // null count reads as 0.
    void aWrongValueFurtherInIsTheConversionErrorUnlogged_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("key");
        QTest::newRow("stats not an object")
            << uR"({"campaigns": [{"id": "a", "stats": [1]}]})"_s << u"campaigns[0].stats"_s;
        QTest::newRow("a count not a number")
            << uR"({"campaigns": [{"id": "a", "stats": {"opens": "3"}}]})"_s << u"campaigns[0].stats.opens"_s;
        QTest::newRow("verified not an object")
            << uR"({"campaigns": [{"id": "a", "verified": 3}]})"_s << u"campaigns[0].verified"_s;
        QTest::newRow("campaigns not a list") << uR"({"campaigns": {"id": "a"}})"_s << u"campaigns"_s;
    }
    void aWrongValueFurtherInIsTheConversionErrorUnlogged() {
        QFETCH(QString, reply);
        QFETCH(QString, key);
        backend->onJson("GET", u"/sendgrid/campaign-matrix"_s, json(reply.toUtf8().constData()));
        const strict::ReplyFormatError e = readFailure(repo().campaignMatrix());
        QCOMPARE(e.key(), key);
        QVERIFY(ErrorLog::instance().entries().isEmpty());
    }

    // The same rule holds for the totals: a list in place of the object fails with the plain key
    // "totals", and nothing is logged.
    void statsThatAreNotAnObjectFailUnlogged() {
        backend->onJson("GET", u"/sendgrid/stats"_s, json(R"({"totals": [1, 2]})"));
        const strict::ReplyFormatError e = readFailure(repo().stats());
        QCOMPARE(e.key(), u"totals"_s);
        QVERIFY(ErrorLog::instance().entries().isEmpty());
    }
};

QTEST_MAIN(TstSendgridRepository)
#include "tst_sendgrid_repository.moc"
