// The engagement store's client against the fake backend: what each operation sends, batching of
// event recording, long waits, how replies are read and how malformed ones fail.
#include "core/api/api_client.h"
#include "core/diagnostics/error_log.h"
#include "core/util/strict_json.h"
#include "fake_backend.h"
#include "features/engagement/data/engagement_repository.h"
#include "strict_repository_test.h"
#include "write_ticket_for_tests.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <functional>
#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

using Op = std::function<QCoro::Task<void>(EngagementRepository&)>;
// Wraps a repository call of whatever result type as an Op. The result goes through discard, so
// calls returning lists, counts or objects all fit one test data column. The callable is captured
// by value because the row outlives the expression that built it.
template <typename F>
Op op(F call) {
    return [call](EngagementRepository& r) { return discard(call(r)); };
}

// Sets just the address and the type. The other fields stay unset, so toJson leaves their keys out
// and the event has exactly two.
EmailEvent ev(const QString& email, const QString& event) {
    EmailEvent e;
    e.email = email;
    e.event = event;
    return e;
}

// Addresses are numbered from p0 in list order, so a test can tell from the first address of a
// batch where in the list that batch began. An n of 0 gives an empty list.
QList<EmailEvent> events(int n) {
    QList<EmailEvent> out;
    for (int i = 0; i < n; ++i) out.append(ev(u"p%1@x.com"_s.arg(i), u"open"_s));
    return out;
}

// Each counter is a different multiple of k, so two counters mixed up while reading or adding give
// a wrong number. With k = 2, recorded is 2, skipped 4 and internalSkipped 18. With withSuppressed
// false the key is missing altogether rather than 0.
QJsonObject counters(qint64 k, bool withSuppressed = true) {
    QJsonObject o{{u"recorded"_s, k},      {u"skipped"_s, 2 * k},        {u"matched"_s, 3 * k},
                  {u"unmatched"_s, 4 * k}, {u"opens"_s, 5 * k},          {u"clicks"_s, 6 * k},
                  {u"bounces"_s, 7 * k},   {u"internalSkipped"_s, 9 * k}};
    if (withSuppressed) o.insert(u"suppressed"_s, 8 * k);
    return o;
}

}  // namespace

// Lets an Op travel through a test data column. The macro has to stand outside any namespace,
// which is why it follows the anonymous one that holds Op.
Q_DECLARE_METATYPE(Op)
Q_DECLARE_METATYPE(kelvanto::EmailEvent)

class TstEngagementRepository : public QObject {
    Q_OBJECT

    FakeBackend m_backend;
    // One client serves all the tests except the one that needs a shorter time-out. It is declared
    // after the backend and so is destroyed before it.
    std::unique_ptr<ApiClient> m_api;

private slots:
    void initTestCase() {
        QVERIFY(m_backend.start());
        // Made only once the backend has started, since the options need its base URL.
        m_api = std::make_unique<ApiClient>(ApiClientOptions{m_backend.baseUrl()});
    }
    // Qt Test runs this before each data row too, so the request counts and the log checks in a
    // test concern that row alone.
    void init() {
        m_backend.clearRoutes();
        m_backend.clearRequests();
        // An empty list answers the calls that expect a list. Tests whose call expects an object
        // must put another fallback or a route in its place.
        m_backend.setFallback(FakeReply::json(QJsonArray()));
        ErrorLog::resetForTests();
    }

    void requests_data() {
        QTest::addColumn<Op>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");  // as sent, still encoded
        // kNoBody in this column stands for a request without a body. Other rows give the JSON
        // value the body must parse to.
        QTest::addColumn<QJsonValue>("body");
        using R = EngagementRepository;
        QTest::newRow("top contacts, no campaign")
            << op([](R& r) { return r.topContacts(std::nullopt, 100); }) << QByteArray("GET")
            << u"/engagement/top-contacts"_s << u"limit=100"_s << kNoBody;
        // Top contacts treats an empty campaign like none. The recipients call below differs:
        // there an empty campaign is sent as "campaign=".
        QTest::newRow("top contacts, empty campaign sends only the limit")
            << op([](R& r) { return r.topContacts(QString(), 10); }) << QByteArray("GET")
            << u"/engagement/top-contacts"_s << u"limit=10"_s << kNoBody;
        // The characters here would change the query if sent raw: & would end the parameter, + can
        // be read as a space and % would start an escape. They must arrive as %26, %2B and %25,
        // and the spaces as %20.
        QTest::newRow("top contacts, a campaign arrives intact")
            << op([](R& r) { return r.topContacts(u"Spring & Summer + 10%"_s, 100); }) << QByteArray("GET")
            << u"/engagement/top-contacts"_s << u"limit=100&campaign=Spring%20%26%20Summer%20%2B%2010%25"_s
            << kNoBody;
        QTest::newRow("contact: an address with + arrives intact")
            << op([](R& r) { return r.contactEngagement(u"SC1"_s, u"a+b@x.com"_s); }) << QByteArray("GET")
            << u"/engagement/contact"_s << u"companyNumber=SC1&email=a%2Bb%40x.com"_s << kNoBody;
        // An absent optional drops its parameter, while an empty campaign keeps it. That gives
        // "campaign=&type=open" here, and "days=7&type=click" in the next row, where the campaign
        // is the absent one.
        QTest::newRow("recipients, empty campaign still sent, no days")
            << op([](R& r) { return r.campaignRecipients(QString(), std::nullopt, u"open"_s); })
            << QByteArray("GET") << u"/engagement/campaign/recipients"_s << u"campaign=&type=open"_s
            << kNoBody;
        QTest::newRow("recipients, no campaign, days")
            << op([](R& r) { return r.campaignRecipients(std::nullopt, 7, u"click"_s); }) << QByteArray("GET")
            << u"/engagement/campaign/recipients"_s << u"days=7&type=click"_s << kNoBody;
        QTest::newRow("truth") << op([](R& r) { return r.campaignTruth(u"May"_s); }) << QByteArray("GET")
                               << u"/engagement/campaign/truth"_s << u"campaign=May"_s << kNoBody;
        QTest::newRow("timeline") << op([](R& r) { return r.campaignTimeline(u"May"_s); })
                                  << QByteArray("GET") << u"/engagement/campaign/timeline"_s
                                  << u"campaign=May"_s << kNoBody;
        QTest::newRow("links") << op([](R& r) { return r.campaignLinks(u"May"_s); }) << QByteArray("GET")
                               << u"/engagement/campaign/links"_s << u"campaign=May"_s << kNoBody;
        // The body carries the two set fields and no keys for the unset ones. The progress
        // callback does nothing, since this row checks the request alone.
        QTest::newRow("record one event") << op([](R& r) {
            return r.recordEvents(testTicket(), {ev(u"a@x.com"_s, u"open"_s)}, [](qint64, qint64) {});
        }) << QByteArray("POST") << u"/engagement/events"_s
                                          << QString()
                                          << json(R"({"events": [{"email": "a@x.com", "event": "open"}]})");
        // Recomputing has nothing to say but still sends an empty JSON object, not an empty body.
        QTest::newRow("recompute") << op([](R& r) { return r.recomputeScores(testTicket()); })
                                   << QByteArray("POST") << u"/engagement/recompute-scores"_s << QString()
                                   << json("{}");
    }
    void requests() {
        QFETCH(Op, call);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QJsonValue, body);
        // These calls read an object, so the list fallback from init would make them fail. The
        // path "/engagement/top-contacts" ends in "contacts", not "contact", and so rightly keeps
        // the list.
        if (method == "POST" || path.endsWith(u"contact"_s) || path.endsWith(u"truth"_s))
            m_backend.setFallback(FakeReply::json(QJsonObject()));
        EngagementRepository repo(*m_api);
        awaitTask(call(repo));
        // Exactly one request, so a call that retried or asked twice would fail here.
        QCOMPARE(m_backend.requests().size(), 1);
        const FakeRequest sent = m_backend.last();
        QCOMPARE(sent.method, method);
        QCOMPARE(sent.path, path);
        // Compared while still encoded. After decoding, a wrongly escaped + or & could look right.
        QCOMPARE(sent.rawQuery, query);
        // An undefined expectation means that not a single byte may be sent. Otherwise the parsed
        // values are compared, so spacing in the row's text does not matter.
        if (body.isUndefined())
            QVERIFY(sent.body.isEmpty());
        else
            QCOMPARE(sent.json(), body);
        QVERIFY(ErrorLog::instance().entries().isEmpty());
    }

    void recordingGoesInBatchesOneAfterAnother_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("batches");
        // An empty list must not send an empty batch. 1000 is the largest batch, so exactly 1000
        // must not leave an empty second one, and 2500 leaves a remainder of 500.
        QTest::newRow("none: no request") << 0 << QList<int>{};
        QTest::newRow("exactly 1000: one") << 1000 << QList<int>{1000};
        QTest::newRow("2500: three") << 2500 << QList<int>{1000, 1000, 500};
    }
    void recordingGoesInBatchesOneAfterAnother() {
        QFETCH(int, count);
        QFETCH(QList<int>, batches);
        // Counts the requests and is also the multiplier of the reply, so request 1 is answered
        // with counters(1), request 2 with counters(2) and so on. The sum then shows whether all
        // the replies were added up.
        int served = 0;
        m_backend.handle("POST", u"/engagement/events"_s, [&served](const FakeRequest&) {
            // The last batch's reply lacks "suppressed": it counts 0.
            ++served;
            // Replies 1 and 2 carry suppressed 8 and 16. Only the row with 2500 events reaches a
            // third reply.
            return FakeReply::json(counters(served, served < 3));
        });
        QList<std::pair<qint64, qint64>> progress;
        EngagementRepository repo(*m_api);
        const RecordEventsResult r =
            awaitTask(repo.recordEvents(testTicket(), events(count), [&progress](qint64 sent, qint64 total) {
                progress.append({sent, total});
            }));
        const QList<FakeRequest> sent = m_backend.requestsTo("POST", u"/engagement/events"_s);
        QCOMPARE(sent.size(), batches.size());
        // Index of the event that heads the current batch. Once the batch's size is added it is
        // also the number sent so far, which the progress callback must report: 1000, 2000 and
        // 2500, each of 2500.
        int first = 0;
        QList<std::pair<qint64, qint64>> expected;
        for (int b = 0; b < batches.size(); ++b) {
            const QJsonArray batch = sent[b].json()[u"events"_s].toArray();
            QCOMPARE(batch.size(), batches[b]);
            QCOMPARE(batch.first()[u"email"_s].toString(), u"p%1@x.com"_s.arg(first));  // list order
            first += batches[b];
            expected.append({first, count});
        }
        // Also proves that the callback is not called at all when there is nothing to record.
        QCOMPARE(progress, expected);
        // Sum of the multipliers. Three batches give 3 * 4 / 2 = 6, so the total recorded must be
        // 6, skipped 12 and matched 18.
        const qint64 k = qint64(batches.size()) * (batches.size() + 1) / 2;  // 1 + 2 + … per batch
        RecordEventsResult want;
        if (count > 0) {
            // The values follow the field order of the struct. The eighth, suppressed, starts at 0
            // and is added up below because it does not follow k.
            want = RecordEventsResult{k, 2 * k, 3 * k, 4 * k, 5 * k, 6 * k, 7 * k, 0, 9 * k};
            // Adds what the replies that have the key say: 8 for one batch, 8 + 16 = 24 for three.
            for (int b = 1; b <= batches.size(); ++b)
                if (b < 3) want.suppressed += 8 * b;
        }
        QCOMPARE(r, want);
    }

    // The batch body is written by hand for speed: the backend must receive exactly the bytes
    // QJsonDocument writes for the events' JSON form.
    void aBatchTravelsAsQtWritesIt_data() {
        QTest::addColumn<QList<EmailEvent>>("batch");
        QTest::newRow("email and event only") << QList<EmailEvent>{ev(u"a@x.com"_s, u"open"_s)};
        EmailEvent full = ev(u"ann@x.com"_s, u"click"_s);
        full.url = u"https://x.com/p?a=1&b=2"_s;
        full.reason = u"550 5.1.1 no such user"_s;
        full.campaign = u"Spring offer"_s;
        full.subject = u"Hello"_s;
        full.eventAt = u"2024-03-05T10:00:00.000Z"_s;
        full.isUnique = true;
        full.userAgent = u"Mozilla/5.0 (X11)"_s;
        full.messageId = u"msg-1.filter"_s;
        full.seq = u"1709251197"_s;
        QTest::newRow("every field") << QList<EmailEvent>{full};
        // Set but empty texts and a set false differ from unset fields: their keys must be
        // written.
        EmailEvent blanks = ev(u"b@x.com"_s, u"open"_s);
        blanks.isUnique = false;
        blanks.url = u""_s;
        blanks.campaign = u""_s;
        QTest::newRow("false and empty texts kept") << QList<EmailEvent>{blanks};
        EmailEvent escapes = ev(u"q\"u@x.com"_s, u"open"_s);
        escapes.reason = u"back\\slash / \"quoted\""_s;
        escapes.subject = u"tab\there\nline\r\b\f\x01\x1f\x7f end"_s;
        QTest::newRow("quotes, backslashes and control characters") << QList<EmailEvent>{escapes};
        // Covers two-byte, three-byte and four-byte UTF-8, the line separator U+2028 and halves of
        // a surrogate pair on their own. A lone half has no valid UTF-8 form, so here the outcome
        // must match whatever Qt writes.
        EmailEvent wide = ev(u"zoë@x.com"_s, u"open"_s);
        wide.campaign = u"日本 😀 \u2028 \u00a0"_s;
        wide.userAgent = QString(QChar(0xD800)) + u"lone"_s + QChar(0xDC00);
        QTest::newRow("non-ASCII and lone surrogates") << QList<EmailEvent>{wide};
        // Joins full and sparse events, so that separators are checked and nothing of one event
        // shows up in the next.
        QTest::newRow("several events")
            << QList<EmailEvent>{full, ev(u"c@x.com"_s, u"bounce"_s), escapes, wide};
    }
    void aBatchTravelsAsQtWritesIt() {
        QFETCH(QList<EmailEvent>, batch);
        m_backend.onJson("POST", u"/engagement/events"_s, counters(1));
        EngagementRepository repo(*m_api);
        // Recording must also work with no progress callback given.
        awaitTask(repo.recordEvents(testTicket(), batch, {}));
        QJsonArray list;
        for (const EmailEvent& e : batch) list.append(e.toJson());
        // QJsonObject keeps its keys sorted, so the expected bytes have campaign before email and
        // email before event, whatever order the fields were set in.
        const QByteArray want =
            QJsonDocument(QJsonObject{{u"events"_s, list}}).toJson(QJsonDocument::Compact);
        const QList<FakeRequest> sent = m_backend.requestsTo("POST", u"/engagement/events"_s);
        QCOMPARE(sent.size(), 1);
        // Bytes are compared, not parsed values, so a different escape or key order fails even
        // where the JSON means the same.
        QCOMPARE(sent[0].body, want);
        QCOMPARE(sent[0].header("Content-Type"), QByteArray("application/json"));
    }

    // 2500 events would need three requests and the second is answered with 500. The failure must
    // reach the caller as an ApiException, with no further batch sent.
    void aRefusedBatchEndsTheRecording() {
        int served = 0;
        m_backend.handle("POST", u"/engagement/events"_s, [&served](const FakeRequest&) {
            ++served;
            return served == 2 ? FakeReply::json(QJsonObject{{u"message"_s, u"boom"_s}}, 500)
                               : FakeReply::json(counters(1));
        });
        QList<qint64> progress;
        EngagementRepository repo(*m_api);
        try {
            awaitTask(repo.recordEvents(testTicket(), events(2500),
                                        [&progress](qint64 sent, qint64) { progress.append(sent); }));
            // Reached only if no exception came. Without it the test would pass on a swallowed
            // failure.
            QFAIL("the refused batch was accepted");
        } catch (const ApiException& e) {
            QCOMPARE(e.statusCode(), 500);
        }
        QCOMPARE(m_backend.count("POST", u"/engagement/events"_s), 2);  // no third
        // Progress was reported for the accepted batch alone. The refused one does not count as
        // sent.
        QCOMPARE(progress, QList<qint64>{1000});
    }

    void longWaitsOutlastTheDefaultTimeout() {
        // A client whose own receive time-out is far shorter than the backend's answer.
        ApiClientOptions options{m_backend.baseUrl()};
        // The replies below come after 600 ms, four times this limit. The calls can succeed only
        // if recomputing and recording wait longer than the client's own setting.
        options.receiveTimeout = std::chrono::milliseconds(150);
        ApiClient shortClient(options);
        m_backend.on("POST", u"/engagement/recompute-scores"_s,
                     FakeReply::json(QJsonObject{{u"updated"_s, 42}}).after(std::chrono::milliseconds(600)));
        EngagementRepository repo(shortClient);
        QCOMPARE(awaitTask(repo.recomputeScores(testTicket())), 42);
        m_backend.on("POST", u"/engagement/events"_s,
                     FakeReply::json(counters(1)).after(std::chrono::milliseconds(600)));
        QCOMPARE(awaitTask(repo.recordEvents(testTicket(), events(1), {})).recorded, 1);
        // Without "updated" the count is 0.
        m_backend.onJson("POST", u"/engagement/recompute-scores"_s, QJsonObject());
        QCOMPARE(awaitTask(repo.recomputeScores(testTicket())), 0);
    }

    void repliesAreRead() {
        // The five contacts cover, in turn, a padded name, a blank name, an address with nothing
        // before the @, one without an @, and an empty object.
        m_backend.onJson("GET", u"/engagement/top-contacts"_s, json(R"([
            {"email": "ann@x.com", "contactName": "  Ann  ", "leadScore": 12.9, "openCount": null},
            {"email": "bob@x.com", "contactName": "   ", "companyName": "Bolt", "engagementScore": 0},
            {"email": "@x.com"}, {"email": "nobody"}, {}])"));
        EngagementRepository repo(*m_api);
        const QList<TopContact> top = awaitTask(repo.topContacts(std::nullopt, 100));
        QCOMPARE(top.size(), 5);
        QCOMPARE(top[0].contactName, u"  Ann  "_s);
        // The stored name keeps its spaces; trimming happens only for display.
        QCOMPARE(top[0].displayName(), u"Ann"_s);
        // 12.9 is cut to 12, not rounded to 13.
        QCOMPARE(top[0].leadScore, 12);
        // A JSON null count reads as 0, whereas a missing score stays absent.
        QCOMPARE(top[0].openCount, 0);
        QCOMPARE(top[0].engagementScore, std::nullopt);  // missing is absent
        QCOMPARE(top[1].contactName, std::nullopt);      // blank is absent
        // With no usable name the part before the @ is shown, even though a company name is there.
        QCOMPARE(top[1].displayName(), u"bob"_s);
        QCOMPARE(top[1].engagementScore, 0);  // a present 0 is kept
        QCOMPARE(top[1].leadScore, std::nullopt);
        // Nothing stands before the @, so the whole address is shown rather than an empty text.
        QCOMPARE(top[2].displayName(), u"@x.com"_s);
        QCOMPARE(top[3].displayName(), u"nobody"_s);
        QCOMPARE(top[4].email, QString());

        m_backend.onJson("GET", u"/engagement/contact"_s, json(R"({
            "openCount": 3, "clickCount": 1, "bounced": "yes", "leadScore": 42, "lastEngagedAt": "2024-03-05T10:00:00Z",
            "events": [{"eventType": "open", "isUnique": false, "userAgent": "Mozilla/5.0"},
                       {"eventType": "click", "isUnique": true, "userAgent": "SomeBOT/1"},
                       {"eventType": "open", "isUnique": "no"},
                       {"eventType": "open", "userAgent": "Mozilla/5.0 GoogleImageProxy"}]})"));
        const ContactEngagement c = awaitTask(repo.contactEngagement(u"SC1"_s, u"a@x.com"_s));
        QCOMPARE(c.bounced, false);  // only JSON true
        QCOMPARE(c.events.size(), 4);
        QCOMPARE(c.events[0].likelyBot(), true);  // not unique, browser agent
        QCOMPARE(c.events[1].likelyBot(), true);  // "BOT" in capitals
        QCOMPARE(c.events[2].isUnique, std::nullopt);
        // The text "no" is not a JSON boolean, so isUnique is absent, and there is no agent
        // either. Being absent must not be taken for false, or this open would count as a bot's.
        QCOMPARE(c.events[2].likelyBot(), false);  // nothing at all
        // isUnique is missing here, so the proxy's name in the agent decides alone.
        QCOMPARE(c.events[3].likelyBot(), true);
        QVERIFY(c.hasAny());

        m_backend.onJson("GET", u"/engagement/contact"_s, json(R"({"leadScore": 80, "events": null})"));
        const ContactEngagement scoreOnly = awaitTask(repo.contactEngagement(u"SC1"_s, u"a@x.com"_s));
        // A lead score by itself is no engagement, and a null event list reads as empty.
        QVERIFY(!scoreOnly.hasAny());

        // 2.7 is cut to 2, the three missing counts become 0 and the keys that are not counts of
        // this type are ignored.
        m_backend.onJson(
            "GET", u"/engagement/campaign/truth"_s,
            json(R"({"humanOpens": 5, "machineOpens": 2.7, "campaign": "May", "recipients": 9})"));
        QCOMPARE(awaitTask(repo.campaignTruth(u"May"_s)), (CampaignTruth{5, 2, 0, 0, 0}));
        QVERIFY(ErrorLog::instance().entries().isEmpty());
    }

    void anEventWithOnlyAnAddressAndATypeHasTwoKeys() {
        QCOMPARE(ev(u"a@x.com"_s, u"open"_s).toJson().keys(), (QStringList{u"email"_s, u"event"_s}));
        // Values in the order of the fields, one for each, with isUnique set to false to show that
        // false is written.
        EmailEvent full{u"a@x.com"_s, u"click"_s, u"u"_s,  u"r"_s, u"c"_s, u"s"_s,
                        u"t"_s,       false,      u"ua"_s, u"m"_s, u"q"_s};
        QCOMPARE(full.toJson().size(), 11);
        QCOMPARE(full.toJson()[u"isUnique"_s], QJsonValue(false));
    }

    void malformedReplies_data() {
        QTest::addColumn<QByteArray>("route");
        QTest::addColumn<QByteArray>("reply");
        // Where the reply is rejected decides how the failure looks, so each row says which of the
        // two kinds it expects.
        QTest::addColumn<bool>("asApiFailure");  // status 0 and logged, else the reader's own failure
        QTest::newRow("a list where an object is expected")
            << QByteArray("/engagement/contact") << QByteArray("[]") << true;
        QTest::newRow("an object where a list is expected")
            << QByteArray("/engagement/top-contacts") << QByteArray("{}") << true;
        QTest::newRow("an empty body") << QByteArray("/engagement/contact") << QByteArray("") << true;
        // A count sent as text fails here as an API failure. The same mistake in a top contact,
        // below, surfaces as the reader's failure.
        QTest::newRow("truth reads inside the converter")
            << QByteArray("/engagement/campaign/truth") << QByteArray(R"({"humanOpens": "5"})") << true;
        QTest::newRow("events not a list")
            << QByteArray("/engagement/contact") << QByteArray(R"({"events": {}})") << false;
        // A valid JSON number, but far beyond an integer's range, so it must be refused rather
        // than converted.
        QTest::newRow("a count of 1e300")
            << QByteArray("/engagement/contact") << QByteArray(R"({"openCount": 1e300})") << false;
        QTest::newRow("a count as text")
            << QByteArray("/engagement/top-contacts") << QByteArray(R"([{"openCount": "3"}])") << false;
        QTest::newRow("a contact name that is not text")
            << QByteArray("/engagement/top-contacts") << QByteArray(R"([{"contactName": 7}])") << false;
        QTest::newRow("a list element that is not an object")
            << QByteArray("/engagement/campaign/links") << QByteArray(R"([1])") << false;
    }
    void malformedReplies() {
        QFETCH(QByteArray, route);
        QFETCH(QByteArray, reply);
        QFETCH(bool, asApiFailure);
        m_backend.on("GET", QString::fromLatin1(route), FakeReply::text(reply, 200, "application/json"));
        EngagementRepository repo(*m_api);
        // Called on the spot. The lambda awaits nothing, so it merely picks the call that fits the
        // route and hands back its task.
        QCoro::Task<void> call = [&]() -> QCoro::Task<void> {
            if (route.endsWith("contact")) return discard(repo.contactEngagement(u"S"_s, u"a@x.com"_s));
            if (route.endsWith("top-contacts")) return discard(repo.topContacts(std::nullopt, 100));
            if (route.endsWith("truth")) return discard(repo.campaignTruth(u"May"_s));
            return discard(repo.campaignLinks(u"May"_s));
        }();
        if (asApiFailure) {
            try {
                awaitTask(std::move(call));
                QFAIL("accepted");
            } catch (const ApiException& e) {
                // The backend did answer with 200. Status 0 marks a reply that could not be used,
                // as opposed to an HTTP error.
                QCOMPARE(e.statusCode(), 0);
            }
            QCOMPARE(ErrorLog::instance().entries().size(), 1);
        } else {
            // These failures come from reading the values after the request itself has succeeded,
            // so the error log stays empty.
            readFailure(std::move(call));
            QVERIFY(ErrorLog::instance().entries().isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TstEngagementRepository)
#include "tst_engagement_repository.moc"
