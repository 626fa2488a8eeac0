/*
 * Checks both directions of the suggestions traffic: what the repository sends and what it makes
 * of the reply. Each test gives a local fake backend a canned answer, calls the repository through
 * a real ApiClient and waits for the task. It then compares the request the backend recorded with
 * the expected method, path, query or body, and the returned records with the JSON. The answer
 * must be set up before the call, and last() is read only after the task has ended. A few tests
 * skip the network and call the reading and naming functions directly.
 */
#include "await_task.h"
#include "fake_backend.h"
#include "write_ticket_for_tests.h"

#include "core/api/api_client.h"
#include "core/diagnostics/error_log.h"
#include "features/suggestions/data/suggestions_repository.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace std::chrono_literals;

namespace {

// Shared by listing and creating, which differ only in the method: GET reads the suggestions, POST
// adds one.
const QString kList = QStringLiteral("/suggestions");

// A record with every field filled in. Its times come in three spellings on purpose: to the
// second, with milliseconds, and as a date alone. Changing a value here means changing the field
// checks in listsAllSuggestions().
QJsonObject fullSuggestion() {
    return QJsonObject{
        {QStringLiteral("suggestionId"), 41},
        {QStringLiteral("title"), QStringLiteral("Let me filter the board by owner")},
        {QStringLiteral("detail"), QStringLiteral("I only care about my own deals on Mondays.")},
        {QStringLiteral("area"), QStringLiteral("Sales pipeline")},
        {QStringLiteral("status"), QStringLiteral("released")},
        {QStringLiteral("raisedBy"), QStringLiteral("uid-priya")},
        {QStringLiteral("raisedName"), QStringLiteral("Priya Shah")},
        {QStringLiteral("raisedAt"), QStringLiteral("2026-09-02T08:15:00Z")},
        {QStringLiteral("decidedBy"), QStringLiteral("uid-tom")},
        {QStringLiteral("decidedName"), QStringLiteral("Tom Bradley")},
        {QStringLiteral("decidedAt"), QStringLiteral("2026-10-20T16:00:00.000Z")},
        {QStringLiteral("decisionNote"), QStringLiteral("Shipped with the board rework.")},
        {QStringLiteral("targetRelease"), QStringLiteral("v1.4")},
        {QStringLiteral("releaseLink"), QStringLiteral("https://kelvanto.example/releases/1.4")},
        {QStringLiteral("releasedAt"), QStringLiteral("2026-10-21")},
        {QStringLiteral("updatedAt"), QStringLiteral("2026-10-21T09:00:00Z")}};
}

// Adds the id to a record; without a second argument the result is the smallest record that can
// still be read. An id already in o is replaced. The object is taken by value, so the caller's own
// copy stays as it was.
QJsonObject withId(qint64 id, QJsonObject o = {}) {
    o.insert(QStringLiteral("suggestionId"), id);
    return o;
}

}  // namespace

// Nothing is shared between cases apart from the error log, which init() empties: backend, client
// and repository are built anew for every data row.
class TestSuggestionsRepository : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<ApiClient> api;
    // Built from a reference to the client, so api has to exist before it and must not be replaced
    // while it is in use.
    std::unique_ptr<SuggestionsRepository> repo;

private slots:
    void init() {
        // The log is one instance for the whole process. unreadableReplies() counts its entries,
        // so what earlier cases logged must be gone.
        ErrorLog::resetForTests();
        backend = std::make_unique<FakeBackend>();
        // The address is read only after the backend has started. If the start fails, QVERIFY
        // leaves init() here and the test does not run.
        QVERIFY(backend->start());
        ApiClientOptions o;
        o.baseUrl = backend->baseUrl();
        // Short limits keep a case without an answer from holding up the whole run.
        o.receiveTimeout = 2s;
        o.connectTimeout = 2s;
        api = std::make_unique<ApiClient>(o);
        repo = std::make_unique<SuggestionsRepository>(*api);
    }
    void cleanup() {
        // Taken down in the reverse order of building: first the repository that uses the client,
        // then the client that talks to the backend, then the backend itself.
        repo.reset();
        api.reset();
        backend.reset();
    }

    // The wire word is what the backend sends and receives, so a change to it breaks the exchange.
    // Label and description are only shown to the user and may be reworded together with this
    // table.
    void statusTexts_data() {
        QTest::addColumn<SuggestionStatus>("status");
        QTest::addColumn<QString>("wire");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("description");
        QTest::newRow("suggested") << SuggestionStatus::suggested << "suggested"
                                   << "Suggested"
                                   << "Waiting to be looked at";
        QTest::newRow("accepted") << SuggestionStatus::accepted << "accepted"
                                  << "Accepted"
                                  << "A good idea — not scheduled yet";
        QTest::newRow("scheduled") << SuggestionStatus::scheduled << "scheduled"
                                   << "Scheduled"
                                   << "Lined up to be built";
        QTest::newRow("developed") << SuggestionStatus::developed << "developed"
                                   << "Developed"
                                   << "Built, waiting for a release";
        QTest::newRow("released") << SuggestionStatus::released << "released"
                                  << "Released"
                                  << "Out in a release";
        QTest::newRow("rejected") << SuggestionStatus::rejected << "rejected"
                                  << "Rejected"
                                  << "Not going ahead";
    }
    void statusTexts() {
        QFETCH(SuggestionStatus, status);
        QFETCH(QString, wire);
        QFETCH(QString, label);
        QFETCH(QString, description);
        QCOMPARE(SuggestionStatusX::wire(status), wire);
        QCOMPARE(SuggestionStatusX::label(status), label);
        QCOMPARE(SuggestionStatusX::description(status), description);
        // Reading back the written word must give the same state. This matters because an unknown
        // word silently becomes suggested, so a misspelt one would otherwise go unnoticed.
        QCOMPARE(SuggestionStatusX::fromWire(wire), status);
        QVERIFY(!SuggestionStatusX::iconName(status).isEmpty());
    }

    // The order itself is part of the promise, not just the contents: rejected comes last, after
    // the steps from suggested to released. counts() compares its keys with this same list.
    void statusOrder() {
        QCOMPARE(SuggestionStatusX::all(),
                 (QList<SuggestionStatus>{SuggestionStatus::suggested, SuggestionStatus::accepted,
                                          SuggestionStatus::scheduled, SuggestionStatus::developed,
                                          SuggestionStatus::released, SuggestionStatus::rejected}));
    }

    void listsAllSuggestions() {
        backend->onJson(
            "GET", kList,
            QJsonObject{{QStringLiteral("suggestions"), QJsonArray{fullSuggestion(), withId(42)}}});
        const QList<Suggestion> list = awaitTask(repo->list());
        const FakeRequest r = backend->last();
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.path, kList);
        // Without a filter there must be no query at all, not even an empty status parameter.
        QVERIFY(r.rawQuery.isEmpty());

        QCOMPARE(list.size(), 2);
        const Suggestion& s = list[0];
        QCOMPARE(s.suggestionId, qint64(41));
        QCOMPARE(s.title, QStringLiteral("Let me filter the board by owner"));
        QCOMPARE(s.detail,
                 std::optional<QString>(QStringLiteral("I only care about my own deals on Mondays.")));
        QCOMPARE(s.area, std::optional<QString>(QStringLiteral("Sales pipeline")));
        QCOMPARE(s.status, SuggestionStatus::released);
        QCOMPARE(s.raisedBy, std::optional<QString>(QStringLiteral("uid-priya")));
        QCOMPARE(s.raisedName, std::optional<QString>(QStringLiteral("Priya Shah")));
        // The Z in the text means UTC, so 08:15 must stay 08:15 whatever the time zone of the
        // machine running the test.
        QCOMPARE(s.raisedAt, std::optional<QDateTime>(QDateTime(QDate(2026, 9, 2), QTime(8, 15), Qt::UTC)));
        QCOMPARE(s.decidedBy, std::optional<QString>(QStringLiteral("uid-tom")));
        QCOMPARE(s.decidedName, std::optional<QString>(QStringLiteral("Tom Bradley")));
        // The form with milliseconds must be read like the one without.
        QCOMPARE(s.decidedAt,
                 std::optional<QDateTime>(QDateTime(QDate(2026, 10, 20), QTime(16, 0), Qt::UTC)));
        QCOMPARE(s.decisionNote, std::optional<QString>(QStringLiteral("Shipped with the board rework.")));
        QCOMPARE(s.targetRelease, std::optional<QString>(QStringLiteral("v1.4")));
        QCOMPARE(s.releaseLink,
                 std::optional<QString>(QStringLiteral("https://kelvanto.example/releases/1.4")));
        QVERIFY(s.releasedAt);
        // The backend sent only a date here, so only the date is compared and the time of day is
        // left open.
        QCOMPARE(s.releasedAt->date(), QDate(2026, 10, 21));

        // A bare record: everything optional is none, the title empty, the state suggested.
        const Suggestion& bare = list[1];
        QCOMPARE(bare.suggestionId, qint64(42));
        QCOMPARE(bare.title, QString());
        QCOMPARE(bare.detail, std::nullopt);
        QCOMPARE(bare.raisedAt, std::nullopt);
        QCOMPARE(bare.status, SuggestionStatus::suggested);

        // Writing the record and reading it again must lose nothing. The full record is used
        // because a dropped field would not show in the bare one.
        QCOMPARE(Suggestion::fromJson(s.toJson()), s);
    }

    // The reader accepts snake_case names such as suggestion_id beside the camelCase ones the
    // other tests use.
    void snakeCaseKeys() {
        backend->onJson("GET", kList,
                        QJsonObject{{QStringLiteral("suggestions"),
                                     QJsonArray{QJsonObject{
                                         {QStringLiteral("suggestion_id"), 7},
                                         {QStringLiteral("title"), QStringLiteral("Dark charts")},
                                         {QStringLiteral("raised_name"), QStringLiteral("Elena")},
                                         {QStringLiteral("decision_note"), QStringLiteral("Later")},
                                         {QStringLiteral("target_release"), QStringLiteral("v2")},
                                         {QStringLiteral("decided_at"), QStringLiteral("garbage")}}}}});
        const auto list = awaitTask(repo->list());
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].suggestionId, qint64(7));
        QCOMPARE(list[0].raisedName, std::optional<QString>(QStringLiteral("Elena")));
        QCOMPARE(list[0].decisionNote, std::optional<QString>(QStringLiteral("Later")));
        QCOMPARE(list[0].targetRelease, std::optional<QString>(QStringLiteral("v2")));
        // A date that cannot be read becomes none and the rest of the record survives. That is
        // milder than a wrong JSON type, which fails the whole reply.
        QCOMPARE(list[0].decidedAt, std::nullopt);
    }

    void listFilteredByState_data() {
        QTest::addColumn<SuggestionStatus>("status");
        QTest::addColumn<QString>("query");
        QTest::newRow("rejected") << SuggestionStatus::rejected << "rejected";
        QTest::newRow("suggested") << SuggestionStatus::suggested << "suggested";
        QTest::newRow("scheduled") << SuggestionStatus::scheduled << "scheduled";
    }
    // The full query is compared, so for rejected it must be exactly "status=rejected" with
    // nothing added. The reply is empty because only the request matters here.
    void listFilteredByState() {
        QFETCH(SuggestionStatus, status);
        QFETCH(QString, query);
        backend->onJson("GET", kList, QJsonObject{{QStringLiteral("suggestions"), QJsonArray{}}});
        QCOMPARE(awaitTask(repo->list(status)).size(), 0);
        QCOMPARE(backend->last().path, kList);
        QCOMPARE(backend->last().rawQuery, QStringLiteral("status=") + query);
    }

    // A missing key and a null both mean no suggestions, not an error. A reply that is itself an
    // array is taken as the list, so two records in it give a count of 2.
    void listReplyShapes_data() {
        QTest::addColumn<QJsonValue>("reply");
        QTest::addColumn<int>("count");
        QTest::newRow("no suggestions key") << QJsonValue(QJsonObject{{QStringLiteral("total"), 0}}) << 0;
        QTest::newRow("null suggestions")
            << QJsonValue(QJsonObject{{QStringLiteral("suggestions"), QJsonValue()}}) << 0;
        QTest::newRow("bare list") << QJsonValue(QJsonArray{withId(1), withId(2)}) << 2;
    }
    void listReplyShapes() {
        QFETCH(QJsonValue, reply);
        QFETCH(int, count);
        backend->onJson("GET", kList, reply);
        QCOMPARE(awaitTask(repo->list()).size(), count);
    }

    void statusReading_data() {
        QTest::addColumn<QJsonValue>("status");
        QTest::addColumn<SuggestionStatus>("expected");
        // Undefined stands for a key that is absent, which is a different case from a key holding
        // null in the next row.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << SuggestionStatus::suggested;
        QTest::newRow("null") << QJsonValue() << SuggestionStatus::suggested;
        QTest::newRow("other word") << QJsonValue(QStringLiteral("parked")) << SuggestionStatus::suggested;
        // The words are matched with their exact case, so "Accepted" is as unknown as "parked" and
        // falls back to suggested.
        QTest::newRow("capitals") << QJsonValue(QStringLiteral("Accepted")) << SuggestionStatus::suggested;
        QTest::newRow("developed") << QJsonValue(QStringLiteral("developed")) << SuggestionStatus::developed;
    }
    void statusReading() {
        QFETCH(QJsonValue, status);
        QFETCH(SuggestionStatus, expected);
        QJsonObject o = withId(3);
        // An undefined value is not inserted, so the record of that row has no status key at all.
        if (!status.isUndefined()) o.insert(QStringLiteral("status"), status);
        QCOMPARE(Suggestion::fromJson(o).status, expected);
    }

    // A fraction is cut towards zero, not rounded: 12.9 gives 12. The negative row tells cutting
    // from rounding down, since -3.7 gives -3 and not -4.
    void suggestionId_data() {
        QTest::addColumn<QJsonValue>("id");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("whole") << QJsonValue(12) << qint64(12);
        QTest::newRow("fraction cut") << QJsonValue(12.9) << qint64(12);
        QTest::newRow("negative fraction cut") << QJsonValue(-3.7) << qint64(-3);
    }
    void suggestionId() {
        QFETCH(QJsonValue, id);
        QFETCH(qint64, expected);
        QCOMPARE(Suggestion::fromJson(QJsonObject{{QStringLiteral("suggestionId"), id}}).suggestionId,
                 expected);
    }

    // A record that breaks the rules fails the whole reply with status 0.
    void unreadableReplies_data() {
        QTest::addColumn<QJsonObject>("record");
        QTest::newRow("missing id") << QJsonObject{{QStringLiteral("title"), QStringLiteral("x")}};
        // Numbers written as text are not converted: the id has to be a JSON number.
        QTest::newRow("id as text") << QJsonObject{{QStringLiteral("suggestionId"), QStringLiteral("12")}};
        QTest::newRow("detail as number") << withId(1, {{QStringLiteral("detail"), 5}});
        QTest::newRow("area as object") << withId(1, {{QStringLiteral("area"), QJsonObject{}}});
        // A status of the wrong type is an error, whereas an unknown word in statusReading() is
        // merely taken as suggested.
        QTest::newRow("status as number") << withId(1, {{QStringLiteral("status"), 2}});
    }
    void unreadableReplies() {
        QFETCH(QJsonObject, record);
        // A readable record stands before the broken one, so the test shows that the good one is
        // not returned on its own.
        backend->onJson("GET", kList,
                        QJsonObject{{QStringLiteral("suggestions"), QJsonArray{withId(1), record}}});
        const auto e = awaitFailure<ApiException>(repo->list());
        // There is no HTTP error to report, so the code is 0. unreachableBackend() expects the
        // same value, so 0 alone does not tell a caller which of the two happened.
        QCOMPARE(e.statusCode(), 0);
        // One failure makes one entry, however many records the reply held.
        QCOMPARE(ErrorLog::instance().entries().size(), 1);
    }

    // Covers the ways a number can arrive: 3 stays 3, 2.6 is cut to 2, a null counts as 0, and so
    // does a state the backend left out, here accepted.
    void counts() {
        backend->onJson("GET", QStringLiteral("/suggestions/counts"),
                        QJsonObject{{QStringLiteral("suggested"), 3},
                                    {QStringLiteral("rejected"), 2.6},
                                    {QStringLiteral("released"), QJsonValue()},
                                    {QStringLiteral("total"), 5}});
        const QMap<SuggestionStatus, int> counts = awaitTask(repo->counts());
        QCOMPARE(backend->last().method, QByteArray("GET"));
        QCOMPARE(backend->last().path, QStringLiteral("/suggestions/counts"));
        // QMap returns its keys sorted by enum value. Equality with all() therefore proves that
        // every state is present, that total has not become an entry, and that the enum is
        // declared in the listed order.
        QCOMPARE(counts.keys(), SuggestionStatusX::all());
        QCOMPARE(counts.value(SuggestionStatus::suggested), 3);
        QCOMPARE(counts.value(SuggestionStatus::accepted), 0);
        QCOMPARE(counts.value(SuggestionStatus::released), 0);
        QCOMPARE(counts.value(SuggestionStatus::rejected), 2);
    }

    void countsOnlySuggested() {
        backend->onJson("GET", QStringLiteral("/suggestions/counts"),
                        QJsonObject{{QStringLiteral("suggested"), 4}});
        const auto counts = awaitTask(repo->counts());
        // All six states are filled in even though the backend named one, so callers need not
        // handle a missing state.
        QCOMPARE(counts.size(), 6);
        QCOMPARE(counts.value(SuggestionStatus::suggested), 4);
        // The fallback of -1 tells a stored 0 from a state that is missing from the map, which
        // value() would otherwise also report as 0.
        for (const SuggestionStatus s : SuggestionStatusX::all())
            if (s != SuggestionStatus::suggested) QCOMPARE(counts.value(s, -1), 0);
    }

    // The body column holds exactly what may be sent. Details the user did not give are absent
    // from it, neither null nor empty text.
    void create_data() {
        QTest::addColumn<std::optional<QString>>("detail");
        QTest::addColumn<std::optional<QString>>("area");
        QTest::addColumn<QJsonObject>("body");
        const QString title = QStringLiteral("Export the agenda");
        QTest::newRow("title only") << std::optional<QString>() << std::optional<QString>()
                                    << QJsonObject{{QStringLiteral("title"), title}};
        QTest::newRow("with area") << std::optional<QString>()
                                   << std::optional<QString>(QStringLiteral("Settings"))
                                   << QJsonObject{{QStringLiteral("title"), title},
                                                  {QStringLiteral("area"), QStringLiteral("Settings")}};
        QTest::newRow("everything") << std::optional<QString>(QStringLiteral("As a spreadsheet"))
                                    << std::optional<QString>(QStringLiteral("Activities"))
                                    << QJsonObject{
                                           {QStringLiteral("title"), title},
                                           {QStringLiteral("detail"), QStringLiteral("As a spreadsheet")},
                                           {QStringLiteral("area"), QStringLiteral("Activities")}};
    }
    void create() {
        QFETCH(std::optional<QString>, detail);
        QFETCH(std::optional<QString>, area);
        QFETCH(QJsonObject, body);
        // The reply carries id 90, which the request never mentions, so finding it in the result
        // proves that the record comes from the backend and was not put together from the
        // arguments.
        backend->onJson("POST", kList,
                        withId(90, {{QStringLiteral("title"), QStringLiteral("Export the agenda")},
                                    {QStringLiteral("status"), QStringLiteral("suggested")}}));
        // Both writes, create() and setStatus(), take a ticket as their first argument; the
        // reading calls do without one.
        const Suggestion s =
            awaitTask(repo->create(testTicket(), QStringLiteral("Export the agenda"), detail, area));
        const FakeRequest r = backend->last();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, kList);
        // Comparing the whole object also catches a key that should not have been sent, which
        // checking the fields one by one would miss.
        QCOMPARE(r.json().toObject(), body);
        QCOMPARE(s.suggestionId, qint64(90));
        QCOMPARE(s.status, SuggestionStatus::suggested);
    }

    void setStatus_data() {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<SuggestionStatus>("status");
        QTest::addColumn<std::optional<QString>>("note");
        QTest::addColumn<std::optional<QString>>("release");
        QTest::addColumn<std::optional<QString>>("link");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        // Stands for an argument that was not given, so the rows below show at a glance which ones
        // are set.
        const std::optional<QString> none;
        QTest::newRow("rejected with a note")
            << qint64(12) << SuggestionStatus::rejected
            << std::optional<QString>(QStringLiteral("Out of scope")) << none << none
            << "/suggestions/12/status"
            << QJsonObject{{QStringLiteral("status"), QStringLiteral("rejected")},
                           {QStringLiteral("note"), QStringLiteral("Out of scope")}};
        // The release and the link travel under longer names, targetRelease and releaseLink, while
        // the note of the row above is sent as plain note.
        QTest::newRow("scheduled with release and link")
            << qint64(5) << SuggestionStatus::scheduled << none
            << std::optional<QString>(QStringLiteral("v1.5"))
            << std::optional<QString>(QStringLiteral("https://kelvanto.example/r/1.5"))
            << "/suggestions/5/status"
            << QJsonObject{{QStringLiteral("status"), QStringLiteral("scheduled")},
                           {QStringLiteral("targetRelease"), QStringLiteral("v1.5")},
                           {QStringLiteral("releaseLink"), QStringLiteral("https://kelvanto.example/r/1.5")}};
        // The state alone is a complete request: with no extras the body has a single key.
        QTest::newRow("accepted, nothing else")
            << qint64(77) << SuggestionStatus::accepted << none << none << none << "/suggestions/77/status"
            << QJsonObject{{QStringLiteral("status"), QStringLiteral("accepted")}};
    }
    void setStatus() {
        QFETCH(qint64, id);
        QFETCH(SuggestionStatus, status);
        QFETCH(std::optional<QString>, note);
        QFETCH(std::optional<QString>, release);
        QFETCH(std::optional<QString>, link);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        // The star lets one rule answer for any id, so a request for the wrong suggestion would be
        // answered too. That is why the path is compared separately below.
        backend->onJson("PUT", QStringLiteral("/suggestions/*/status"),
                        withId(id, {{QStringLiteral("status"), SuggestionStatusX::wire(status)}}));
        // The id goes into the path and not into the body: for 12 the path is
        // /suggestions/12/status, and the body starts with the state.
        const Suggestion s = awaitTask(repo->setStatus(testTicket(), id, status, note, release, link));
        const FakeRequest r = backend->last();
        QCOMPARE(r.method, QByteArray("PUT"));
        QCOMPARE(r.path, path);
        QCOMPARE(r.json().toObject(), body);
        QCOMPARE(s.suggestionId, id);
        QCOMPARE(s.status, status);
    }

    // The backend decides who may move a suggestion; its refusal reaches the caller as it was said.
    void refusedMove() {
        backend->onJson("PUT", QStringLiteral("/suggestions/*/status"),
                        QJsonObject{{QStringLiteral("message"),
                                     QStringLiteral("Only administrators can move suggestions")}},
                        403);
        // The note, release and link are left out here, so they must be optional for callers who
        // only move a suggestion.
        const auto e =
            awaitFailure<ApiException>(repo->setStatus(testTicket(), 3, SuggestionStatus::accepted));
        // Unlike an unreadable reply, a refusal keeps the HTTP status, so a caller can tell a 403
        // from a failure with code 0.
        QCOMPARE(e.statusCode(), 403);
        // The text comes from the message key of the reply and must arrive unchanged, since it
        // gives the reason for the refusal.
        QCOMPARE(e.message(), QStringLiteral("Only administrators can move suggestions"));
    }

    // Builds a client and repository of its own, because the ones from init() point at a backend
    // that does answer. The client is declared first, so it outlives the repository that refers to
    // it.
    void unreachableBackend() {
        ApiClientOptions o;
        o.baseUrl = FakeBackend::refusedUrl();
        o.connectTimeout = 2s;
        ApiClient refused(o);
        SuggestionsRepository offline(refused);
        // No reply came, so there is no HTTP status and the code is 0. The failure must reach the
        // caller as an ApiException and not as a map full of zeros.
        QCOMPARE(awaitFailure<ApiException>(offline.counts()).statusCode(), 0);
    }
};

// Nothing here draws a window, so the test runs with a core application and needs no display. It
// still has the event loop that the network calls depend on.
QTEST_GUILESS_MAIN(TestSuggestionsRepository)
#include "tst_suggestions_repository.moc"
