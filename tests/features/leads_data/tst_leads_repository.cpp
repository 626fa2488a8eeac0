// The leads service against the fake backend: what each operation sends, how replies are read,
// and that a malformed reply is logged once and reaches the caller as the reader's failure.
#include "core/api/api_client.h"
#include "core/diagnostics/error_log.h"
#include "core/util/strict_json.h"
#include "fake_backend.h"
#include "features/leads/data/leads_repository.h"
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

using Op = RepositoryOp<LeadsRepository>;
// Fixes the repository type so that a row need only give a lambda. Calls with different result
// types can then share one table column.
template <typename F>
Op op(F call) {
    return repositoryOp<LeadsRepository>(call);
}

}  // namespace

// One backend and one client serve the whole class. Tests stay independent because init() clears
// routes, recorded requests and the error log before each one.
class TstLeadsRepository : public QObject {
    Q_OBJECT

    FakeBackend m_backend;
    // Held by pointer because the client can be made only once the backend has started and its
    // address is known. Declared after the backend, it is also destroyed first.
    std::unique_ptr<ApiClient> m_api;

    // Makes a fresh repository for each call, on the shared client. It is cheap to drop, and
    // outlivesItsRepository checks that dropping it early does no harm.
    LeadsRepository repo() { return LeadsRepository(*m_api); }

private slots:
    // The backend must be running before baseUrl() is read. If it does not start, the check
    // returns early and Qt Test runs none of the tests.
    void initTestCase() {
        QVERIFY(m_backend.start());
        m_api = std::make_unique<ApiClient>(ApiClientOptions{m_backend.baseUrl()});
    }
    // Qt Test calls this before every test and every data row, which is what lets the tests expect
    // exactly one request or one log entry.
    void init() {
        m_backend.clearRoutes();
        m_backend.clearRequests();
        // One reply every reader accepts, for the operations whose reply is not under test.
        m_backend.setFallback(
            FakeReply::json(json(R"({"leadId": 1, "stageId": 2, "dealId": 3, "activityId": 4})")));
        // The log is shared by the whole process, so entries from an earlier row would upset the
        // counts.
        ErrorLog::resetForTests();
    }

    // One row per operation or variant: the call, then the method, path, query and body the
    // backend must receive. kNoBody means nothing is sent, which differs from an empty object {}.
    void requests_data() {
        QTest::addColumn<Op>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");  // decoded
        QTest::addColumn<QJsonValue>("body");

        using R = LeadsRepository;
        // A typed empty value for the snooze row, which passes its missing reason explicitly.
        const std::optional<QString> none;
        // Board and single leads
        QTest::newRow("board") << op([](R r) { return r.board(); }) << QByteArray("GET") << u"/leads/board"_s
                               << QString() << kNoBody;
        QTest::newRow("lead detail") << op([](R r) { return r.leadDetail(5); }) << QByteArray("GET")
                                     << u"/leads/5"_s << QString() << kNoBody;
        // Fields that were not given are left out altogether, not sent as null or as empty text.
        QTest::newRow("create lead, title only: absent keys left out")
            << op([](R r) { return r.createLead(testTicket(), u"Fit-out"_s, u"inbound-email"_s); })
            << QByteArray("POST") << u"/leads"_s << QString()
            << json(R"({"title": "Fit-out", "source": "inbound-email"})");
        // Every optional argument is filled in, which ties each position in the call to its key: 3
        // to stageId, then name, email and organisation.
        QTest::newRow("create lead, everything")
            << op([](R r) {
                   return r.createLead(testTicket(), u"Fit-out"_s, u"manual"_s, 3, u"Ann"_s, u"a@b.co"_s,
                                       u"Acme"_s);
               })
            << QByteArray("POST") << u"/leads"_s << QString()
            << json(R"({"title": "Fit-out", "stageId": 3, "contactName": "Ann", "contactEmail": "a@b.co",
                        "organisation": "Acme", "source": "manual"})");
        // The opposite rule to creating: an empty company name is sent as "", so a caller can
        // clear it. Leaving the key out would not tell the backend that.
        QTest::newRow("update lead: both keys, even empty")
            << op([](R r) { return r.updateLead(testTicket(), 5, u"SC1"_s, QString()); }) << QByteArray("PUT")
            << u"/leads/5"_s << QString() << json(R"({"companyNumber": "SC1", "companyName": ""})");
        // Deleting sends no body at all, unlike the actions below that post {}.
        QTest::newRow("delete lead") << op([](R r) { return r.deleteLead(testTicket(), 5); })
                                     << QByteArray("DELETE") << u"/leads/5"_s << QString() << kNoBody;
        // Life cycle
        QTest::newRow("move") << op([](R r) { return r.moveLead(testTicket(), 5, 2); }) << QByteArray("POST")
                              << u"/leads/5/move"_s << QString() << json(R"({"stageId": 2})");
        // The action is in the path and there is nothing to add, yet a JSON object is still sent.
        QTest::newRow("clear attention")
            << op([](R r) { return r.clearLeadAttention(testTicket(), 5); }) << QByteArray("POST")
            << u"/leads/5/clear-attention"_s << QString() << json("{}");
        QTest::newRow("snooze without reason posts {}")
            << op([none](R r) { return r.snoozeLead(testTicket(), 5, none); }) << QByteArray("POST")
            << u"/leads/5/snooze"_s << QString() << json("{}");
        QTest::newRow("snooze with reason")
            << op([](R r) { return r.snoozeLead(testTicket(), 5, u"After summer"_s); }) << QByteArray("POST")
            << u"/leads/5/snooze"_s << QString() << json(R"({"reason": "After summer"})");
        QTest::newRow("unsnooze") << op([](R r) { return r.unsnoozeLead(testTicket(), 5); })
                                  << QByteArray("POST") << u"/leads/5/unsnooze"_s << QString() << json("{}");
        // The reason is left to its default here. The key disappears and the body becomes {}.
        QTest::newRow("archive without reason posts {}")
            << op([](R r) { return r.archiveLead(testTicket(), 5); }) << QByteArray("POST")
            << u"/leads/5/archive"_s << QString() << json("{}");
        QTest::newRow("archive with reason")
            << op([](R r) { return r.archiveLead(testTicket(), 5, u"Dup"_s); }) << QByteArray("POST")
            << u"/leads/5/archive"_s << QString() << json(R"({"reason": "Dup"})");
        QTest::newRow("promote") << op([](R r) { return r.promoteLead(testTicket(), 5); })
                                 << QByteArray("POST") << u"/leads/5/promote"_s << QString() << json("{}");
        // The dry-run choice travels in the body together with the target, so a preview and a real
        // merge use the same path.
        QTest::newRow("merge into a deal, dry run")
            << op([](R r) { return r.mergeLead(testTicket(), 5, u"deal"_s, 9, true); }) << QByteArray("POST")
            << u"/leads/5/merge"_s << QString()
            << json(R"({"targetType": "deal", "targetId": 9, "dryRun": true})");
        // Timeline
        QTest::newRow("activities") << op([](R r) { return r.activities(5); }) << QByteArray("GET")
                                    << u"/leads/5/activities"_s << QString() << kNoBody;
        // Without subject and body only the type is sent.
        QTest::newRow("add activity, type only")
            << op([](R r) { return r.addActivity(testTicket(), 5, u"call"_s); }) << QByteArray("POST")
            << u"/leads/5/activities"_s << QString() << json(R"({"type": "call"})");
        QTest::newRow("add activity, everything")
            << op([](R r) { return r.addActivity(testTicket(), 5, u"note"_s, u"S"_s, u"B"_s); })
            << QByteArray("POST") << u"/leads/5/activities"_s << QString()
            << json(R"({"type": "note", "subject": "S", "body": "B"})");
        // The path names the activity alone; the id of its lead is not needed.
        QTest::newRow("delete activity")
            << op([](R r) { return r.deleteActivity(testTicket(), 8); }) << QByteArray("DELETE")
            << u"/leads/activities/8"_s << QString() << kNoBody;
        // Stages
        QTest::newRow("stages: no query") << op([](R r) { return r.stages(); }) << QByteArray("GET")
                                          << u"/leads/stages"_s << QString() << kNoBody;
        // The parameter appears only when inactive stages are asked for. The row above shows that
        // the default call has no query.
        QTest::newRow("all stages: includeInactive=true")
            << op([](R r) { return r.stages(true); }) << QByteArray("GET") << u"/leads/stages"_s
            << u"includeInactive=true"_s << kNoBody;
        QTest::newRow("create stage")
            << op([](R r) { return r.createStage(testTicket(), u"New"_s); }) << QByteArray("POST")
            << u"/leads/stages"_s << QString() << json(R"({"name": "New"})");
        // With neither name nor flag given the request is still made, with an empty object.
        QTest::newRow("update stage with nothing sends {}")
            << op([](R r) { return r.updateStage(testTicket(), 4); }) << QByteArray("PUT")
            << u"/leads/stages/4"_s << QString() << json("{}");
        // The missing name is left out, but false is a value like any other and must be sent.
        // Treating it as absent would make hiding a stage impossible.
        QTest::newRow("hide stage") << op([](R r) {
            return r.updateStage(testTicket(), 4, std::nullopt, false);
        }) << QByteArray("PUT") << u"/leads/stages/4"_s
                                    << QString() << json(R"({"active": false})");
        QTest::newRow("rename and show stage")
            << op([](R r) { return r.updateStage(testTicket(), 4, u"Warm"_s, true); }) << QByteArray("PUT")
            << u"/leads/stages/4"_s << QString() << json(R"({"name": "Warm", "active": true})");
        QTest::newRow("delete stage") << op([](R r) { return r.deleteStage(testTicket(), 4); })
                                      << QByteArray("DELETE") << u"/leads/stages/4"_s << QString() << kNoBody;
        // The ids are sent in exactly the order given, since that order is the whole message.
        QTest::newRow("reorder stages") << op([](R r) {
            return r.reorderStages(testTicket(), {3, 1, 2});
        }) << QByteArray("PUT") << u"/leads/stages/reorder"_s
                                        << QString() << json(R"({"order": [3, 1, 2]})");
        // League, parked, signals, tidy-up
        QTest::newRow("league: limit=200") << op([](R r) { return r.league(); }) << QByteArray("GET")
                                           << u"/leads/league"_s << u"limit=200"_s << kNoBody;
        QTest::newRow("parked") << op([](R r) { return r.parkedLeads(); }) << QByteArray("GET")
                                << u"/leads/parked"_s << QString() << kNoBody;
        // The call names no status, so "new" is the default filter and it is sent explicitly.
        QTest::newRow("signals: status=new") << op([](R r) { return r.leadSignals(); }) << QByteArray("GET")
                                             << u"/leads/signals"_s << u"status=new"_s << kNoBody;
        QTest::newRow("signal count") << op([](R r) { return r.signalCount(); }) << QByteArray("GET")
                                      << u"/leads/signals/count"_s << QString() << kNoBody;
        // With no company number given, only the action is sent.
        QTest::newRow("dismiss signal")
            << op([](R r) { return r.processSignal(testTicket(), 6, u"dismiss"_s); }) << QByteArray("POST")
            << u"/leads/signals/6/process"_s << QString() << json(R"({"action": "dismiss"})");
        QTest::newRow("create from signal with company")
            << op([](R r) { return r.processSignal(testTicket(), 6, u"create"_s, u"SC1"_s); })
            << QByteArray("POST") << u"/leads/signals/6/process"_s << QString()
            << json(R"({"action": "create", "companyNumber": "SC1"})");
        QTest::newRow("tidy-up dry run")
            << op([](R r) { return r.reconcileMailshotLeads(testTicket(), true); }) << QByteArray("POST")
            << u"/leads/reconcile-mailshot"_s << QString() << json(R"({"dryRun": true})");
        // The default is a real run: a caller who wants only a preview must pass true, as the row
        // above does. The flag is sent in both cases.
        QTest::newRow("tidy-up for real by default")
            << op([](R r) { return r.reconcileMailshotLeads(testTicket()); }) << QByteArray("POST")
            << u"/leads/reconcile-mailshot"_s << QString() << json(R"({"dryRun": false})");
    }
    // Runs one row against the fallback reply set in init(). Its four ids satisfy readers that
    // require one, and the list readers find no list in it and return empty.
    void requests() {
        QFETCH(Op, call);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QJsonValue, body);

        // Waiting for the task to finish ensures that the request has been recorded before it is
        // examined.
        awaitTask(call(repo()));
        // Exactly one request: a repeated or extra call would fail here, even if the last one
        // looked right.
        QCOMPARE(m_backend.requests().size(), 1);
        const FakeRequest sent = m_backend.last();
        QCOMPARE(sent.method, method);
        QCOMPARE(sent.path, path);
        // Fully decoded, so the table can hold readable text in place of percent escapes.
        QCOMPARE(sent.query.toString(QUrl::FullyDecoded), query);
        // An undefined body is the mark for "send nothing", so the raw bytes must be empty.
        // Comparing parsed JSON could not tell that as directly.
        if (body.isUndefined())
            QVERIFY2(sent.body.isEmpty(), sent.body.constData());
        else
            QCOMPARE(sent.json(), body);  // keys and values; a JSON object has no order
        QVERIFY(ErrorLog::instance().entries().isEmpty());
    }

    // The board puts up with a missing or odd list, because an empty column is better than no
    // board.
    void boardReplies() {
        m_backend.onJson("GET", u"/leads/board"_s,
                         json(R"({"leads": [{"leadId": 1, "stageId": 9}, {"leadId": 2, "stageId": 9}]})"));
        // Stage 9 is not described anywhere in the reply, yet both its leads are kept.
        const LeadBoard noStages = awaitTask(repo().board());
        QVERIFY(noStages.stages.isEmpty());
        QCOMPARE(noStages.leads.size(), 2);

        m_backend.onJson("GET", u"/leads/board"_s,
                         json(R"({"stages": [{"stageId": 1, "name": "New"}], "leads": {"leadId": 1}})"));
        // Leads given as an object read as an empty list, while the stages in the same reply
        // survive.
        const LeadBoard noLeads = awaitTask(repo().board());
        QCOMPARE(noLeads.stages.size(), 1);
        QVERIFY(noLeads.leads.isEmpty());
    }

    // Replies that are thin or slightly odd but still acceptable. The last check shows that none
    // of them leaves an entry in the error log.
    void otherReplies() {
        m_backend.onJson("GET", u"/leads/parked"_s, json(R"({"leads": null})"));
        // Null in place of the list means no parked leads. An object in the same place is refused,
        // as malformedReplies shows.
        QVERIFY(awaitTask(repo().parkedLeads()).isEmpty());
        m_backend.onJson("GET", u"/leads/signals/count"_s, json("{}"));
        // A missing count reads as 0, whereas a count given as text fails.
        QCOMPARE(awaitTask(repo().signalCount()), 0);
        m_backend.onJson("POST", u"/leads/signals/6/process"_s, json("{}"));
        // Dismissing creates no lead, so a reply without leadId is a normal answer and gives an
        // empty optional.
        QCOMPARE(awaitTask(repo().processSignal(testTicket(), 6, u"dismiss"_s)), std::nullopt);
        m_backend.onJson("POST", u"/leads/signals/6/process"_s, json(R"({"leadId": 41})"));
        QCOMPARE(awaitTask(repo().processSignal(testTicket(), 6, u"create"_s)), std::optional<qint64>(41));

        m_backend.onJson("POST", u"/leads/reconcile-mailshot"_s, json(R"({"dryRun": true})"));
        // Counts that are missing read as 0 and missing samples as an empty list.
        QCOMPARE(awaitTask(repo().reconcileMailshotLeads(testTicket(), true)),
                 (LeadTidyUpResult{0, 0, true, 0, {}}));
        m_backend.onJson("POST", u"/leads/reconcile-mailshot"_s,
                         json(R"({"deleted": 3, "created": 1, "keptWorked": 2, "dryRun": "true",
                                  "samples": ["Ann at ACME", 12]})"));
        // Members run created, deleted, dryRun, keptWorked, samples, so deleted 3 and created 1
        // appear as 1, 3. The text "true" is not the flag true and reads as false, although the
        // request asked for a dry run. The number 12 becomes "12".
        QCOMPARE(awaitTask(repo().reconcileMailshotLeads(testTicket(), true)),
                 (LeadTidyUpResult{1, 3, false, 2, {u"Ann at ACME"_s, u"12"_s}}));

        m_backend.onJson(
            "GET", u"/leads/league"_s,
            json(R"({"leads": [{"leadId": 2, "stageId": 1, "score": 9}, {"leadId": 1, "stageId": 1}]})"));
        const QList<LeagueEntry> league = awaitTask(repo().league());
        QCOMPARE(league.size(), 2);
        QCOMPARE(league[0].lead.leadId, 2);  // the backend's order
        // The second row has no score, which reads as 0 on the row.
        QCOMPARE(league[1].score, 0);

        m_backend.onJson("POST", u"/leads"_s, json(R"({"leadId": 77})"));
        // Creating gives back just the new lead's id, taken from the reply.
        QCOMPARE(awaitTask(repo().createLead(testTicket(), u"T"_s, u"manual"_s)), 77);
        m_backend.on("DELETE", u"/leads/5"_s, FakeReply::empty());  // nothing to read
        // The reply has no body, so the task must finish without trying to parse one.
        awaitTask(repo().deleteLead(testTicket(), 5));
        QVERIFY(ErrorLog::instance().entries().isEmpty());
    }

    // A reply of the wrong shape fails after the call with the reader's message, logged once
    // with method and path; never as a transport failure.
    void malformedReplies_data() {
        // Each row gives a call, the route that answers it, the faulty reply and the key the
        // failure must name.
        QTest::addColumn<Op>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QJsonValue>("reply");
        QTest::addColumn<QString>("key");
        using R = LeadsRepository;
        // Here leadId is required, since the caller needs the new id. Processing a signal accepts
        // the same {} because it may create nothing.
        QTest::newRow("create answers no leadId")
            << op([](R r) { return r.createLead(testTicket(), u"T"_s, u"manual"_s); }) << QByteArray("POST")
            << u"/leads"_s << json("{}") << u"leadId"_s;
        // The text "3" is not turned into a number, even though it looks like one.
        QTest::newRow("promote answers dealId as text")
            << op([](R r) { return r.promoteLead(testTicket(), 5); }) << QByteArray("POST")
            << u"/leads/5/promote"_s << json(R"({"dealId": "3"})") << u"dealId"_s;
        // An element inside a real list is held to the strict rules, so one bad lead fails the
        // board. Index 1 is the second lead.
        QTest::newRow("board lead without leadId")
            << op([](R r) { return r.board(); }) << QByteArray("GET") << u"/leads/board"_s
            << json(R"({"leads": [{"leadId": 1, "stageId": 1}, {"stageId": 1}]})") << u"leads[1].leadId"_s;
        // The first activity is complete, but it is not returned on its own: a partial list would
        // hide the loss from the user.
        QTest::newRow("activity without leadId fails the list")
            << op([](R r) { return r.activities(5); }) << QByteArray("GET") << u"/leads/5/activities"_s
            << json(R"({"activities": [{"activityId": 1, "leadId": 5}, {"activityId": 2}]})")
            << u"activities[1].leadId"_s;
        // Only null or a missing list may stand for no leads here. The board's reader is more
        // lenient about the same key.
        QTest::newRow("parked leads an object")
            << op([](R r) { return r.parkedLeads(); }) << QByteArray("GET") << u"/leads/parked"_s
            << json(R"({"leads": {}})") << u"leads"_s;
        QTest::newRow("samples a text")
            << op([](R r) { return r.reconcileMailshotLeads(testTicket(), true); }) << QByteArray("POST")
            << u"/leads/reconcile-mailshot"_s << json(R"({"samples": "x"})") << u"samples"_s;
        // Absent would read as 0, but a value of the wrong type is an error.
        QTest::newRow("count as text")
            << op([](R r) { return r.signalCount(); }) << QByteArray("GET") << u"/leads/signals/count"_s
            << json(R"({"count": "2"})") << u"count"_s;
        QTest::newRow("merge fieldsFilled an object")
            << op([](R r) { return r.mergeLead(testTicket(), 5, u"lead"_s, 6, true); }) << QByteArray("POST")
            << u"/leads/5/merge"_s << json(R"({"fieldsFilled": {}})") << u"fieldsFilled"_s;
        // The reply itself is not an object, so there is no key to blame and the placeholder
        // "(reply)" is used.
        QTest::newRow("reply a list") << op([](R r) { return r.leadSignals(); }) << QByteArray("GET")
                                      << u"/leads/signals"_s << json("[]") << u"(reply)"_s;
    }
    void malformedReplies() {
        QFETCH(Op, call);
        QFETCH(QByteArray, method);
        QFETCH(QString, route);
        QFETCH(QJsonValue, reply);
        QFETCH(QString, key);
        // A route set here takes precedence over the fallback, which would otherwise answer with
        // an acceptable reply.
        m_backend.onJson(method, route, reply);

        // The failure comes out of the awaited task, so callers handle it where they wait for the
        // result.
        const strict::ReplyFormatError e = readFailure(call(repo()));
        QCOMPARE(e.key(), key);
        const QList<ErrorEntry> entries = ErrorLog::instance().entries();
        // One entry only: the reader's failure must not be logged again on its way to the caller.
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().source, u"API"_s);
        QCOMPARE(entries.first().message, e.message());
        // Joins method and path with a space, for example "GET /leads/board", so the log tells
        // which call went wrong.
        QCOMPARE(entries.first().detail, std::optional<QString>(QString::fromLatin1(method) + u' ' + route));
    }

    // A failed request stays the client's ApiException, logged once by the client alone.
    void serverFailure() {
        // The body carries a message for the user, which must survive into the exception along
        // with the status.
        m_backend.onJson("POST", u"/leads/5/move"_s, json(R"({"message": "Stage is gone"})"), 500);
        // Asking for ApiException by type shows that the repository passes the client's failure on
        // without turning it into a format error.
        const ApiException e = awaitFailure<ApiException>(repo().moveLead(testTicket(), 5, 2));
        QCOMPARE(e.statusCode(), 500);
        QCOMPARE(e.toString(), u"ApiException(500): Stage is gone"_s);
        // A second entry would mean that the repository had logged what the client already logged.
        QCOMPARE(ErrorLog::instance().entries().size(), 1);
    }

    // The repository may be gone before the reply comes: screens make one per call.
    void outlivesItsRepository() {
        m_backend.onJson("GET", u"/leads/stages"_s, json(R"({"stages": [{"stageId": 1, "name": "New"}]})"));
        // The lambda is called at once, so the repository is destroyed when it returns, while the
        // task is still pending. The task may therefore rely on the client, which outlives it, but
        // not on the repository object.
        QCoro::Task<QList<LeadStage>> pending = [this] {
            LeadsRepository temporary(*m_api);
            return temporary.stages();
        }();
        // The task is moved because it cannot be copied. Reading the name proves that the reply
        // was parsed after the repository had gone.
        QCOMPARE(awaitTask(std::move(pending)).first().name, u"New"_s);
    }
};

// The tests need an event loop for the network calls but no GUI, which this main provides.
QTEST_GUILESS_MAIN(TstLeadsRepository)
#include "tst_leads_repository.moc"
