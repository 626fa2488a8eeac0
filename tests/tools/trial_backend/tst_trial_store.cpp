/*
 * Tests the trial store behind a fake HTTP backend: replies seeded from JSON act as lists and
 * records, writes change them in memory, and later reads, filters and counts must show the change.
 * Some tests use small seeds written here; others load the folder named by KELVANTO_TRIAL_SEED and
 * read it through the program's own repositories or straight from the store. A test makes the
 * backend, then the store on top of it, and seeds the store before the backend starts taking
 * requests. Several tests send nothing and check that the seeded data agrees with itself.
 */
#include "await_task.h"
#include "fake_backend.h"
#include "trial_store.h"
#include "write_ticket_for_tests.h"

#include "core/api/api_client.h"
#include "core/diagnostics/error_log.h"
#include "core/settings/app_settings_service.h"
#include "features/contacts/data/person_repository.h"
#include "features/suggestions/data/suggestions_repository.h"
#include "rules/trial_rules.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <limits>
#include <optional>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace std::chrono_literals;

namespace {

QJsonValue parse(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Ends the whole run, not just one test. send() puts replies through here as well, so an
    // answer that is not JSON stops the run with its text printed.
    if (error.error != QJsonParseError::NoError) qFatal("bad JSON in the test: %s", json.constData());
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

// A small seed: a list in an envelope with its total and counts by colour, a bare list named by
// "key", and a record with a nested part (no list).
const QByteArray kSeed = R"({
  "_comment": "ignored",
  "GET /things": {"things": [{"id": 1, "name": "a", "colour": "red"},
                             {"id": 2, "name": "b", "colour": "blue"}], "total": 2},
  "GET /things/counts": {"red": 1, "blue": 1, "green": 0},
  "GET /notes": [{"key": "x", "text": "one"}],
  "GET /profile": {"name": "Ann", "address": {"town": "Leeds"}}
})";

// The status stays 0 when no HTTP answer came, and the body stays null when the answer had no
// text.
struct Answer {
    int status = 0;
    QJsonValue body;
};

// Fields that say when something is due, renews or closes: ahead of the reader by design.
bool saysWhenDue(const QString& key) {
    // Keys are matched exactly, letter case included. A new field that may lie ahead of the start
    // has to be added here, or findImpossibleMoments() will report it.
    static const QStringList due{QStringLiteral("dueAt"), QStringLiteral("nextActivityAt"),
                                 QStringLiteral("expectedClose"), QStringLiteral("resetDate"),
                                 QStringLiteral("due_on"), QStringLiteral("next_due"),
                                 QStringLiteral("accounts_next_due")};
    return due.contains(key);
}

// A seeded value read as a moment: "2026-12-16T09:05:00Z", or a bare day as its first moment.
std::optional<QDateTime> momentOf(const QJsonValue& v) {
    // The shape is tested first so that ordinary text and numbers are passed over. "2026-12-16"
    // and "2026-12-16T09:05:00Z" match; "16 Dec" does not. A match can still be no real date, such
    // as "2026-02-30", which the validity checks below turn into nullopt.
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}(T\\d{2}:\\d{2}.*)?$"));
    if (!v.isString() || !shape.match(v.toString()).hasMatch()) return std::nullopt;
    const QString text = v.toString();
    if (text.size() == 10) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (!day.isValid()) return std::nullopt;
        // Midnight is the earliest reading of a bare day, so today's date is not later than a
        // start at 00:00:30 on the same day.
        return QDateTime(day, QTime(0, 0), Qt::UTC);
    }
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid()) return std::nullopt;
    // Text without a zone is parsed as local time. Changing the spec keeps the clock reading and
    // calls it UTC, so 09:05 stays 09:05 and the result does not depend on the machine's time
    // zone.
    if (at.timeSpec() == Qt::LocalTime) at.setTimeSpec(Qt::UTC);
    return at;
}

// Every moment in a seeded reply later than `start` (what already happened cannot be), and every
// record updated before it was made, with where they are.
void findImpossibleMoments(const QJsonValue& v, const QDateTime& start, const QString& where, QStringList& faults) {
    // Walks the reply depth first and builds the place as it goes: the caller passes the route, a
    // key adds ".things" and an index adds "[0]", so a fault reads like "GET
    // /things.things[0].createdAt = …". Faults are collected rather than failing at the first one.
    if (v.isArray()) {
        const QJsonArray a = v.toArray();
        for (qsizetype i = 0; i < a.size(); ++i)
            findImpossibleMoments(a.at(i), start, where + QStringLiteral("[%1]").arg(i), faults);
        return;
    }
    if (!v.isObject()) return;
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        // A moment equal to the start passes; only a later one is a fault. The exemption for due
        // fields covers this value alone, as the walk below still goes into whatever the key
        // holds.
        if (const std::optional<QDateTime> at = momentOf(it.value()); at && !saysWhenDue(it.key()) && *at > start)
            faults.append(QStringLiteral("%1.%2 = %3").arg(where, it.key(), it.value().toString()));
        findImpossibleMoments(it.value(), start, where + QLatin1Char('.') + it.key(), faults);
    }
    // Both spellings of the field names occur, so each pair is tried on each object. A missing or
    // unreadable side gives nullopt and the pair is skipped.
    for (const auto& [made, changed] : {std::pair{QStringLiteral("createdAt"), QStringLiteral("updatedAt")},
                                        std::pair{QStringLiteral("created_at"), QStringLiteral("updated_at")},
                                        std::pair{QStringLiteral("firstAt"), QStringLiteral("lastAt")},
                                        std::pair{QStringLiteral("firstSeen"), QStringLiteral("lastSeen")}}) {
        const std::optional<QDateTime> a = momentOf(o.value(made));
        const std::optional<QDateTime> b = momentOf(o.value(changed));
        // Equal moments are fine. A bare day counts as its midnight, so a record made at 09:00 and
        // changed on the same bare day would be reported.
        if (a && b && *a > *b)
            faults.append(QStringLiteral("%1: %2 %3 after %4 %5")
                              .arg(where, made, o.value(made).toString(), changed, o.value(changed).toString()));
    }
}

}  // namespace

// The trial backend's store: writes are kept in memory and later reads, filters and counts see them.
class TestTrialStore : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    // Holds on to the backend it was made with, so it is declared after it and reset before it in
    // cleanup().
    std::unique_ptr<trial::TrialStore> store;
    QNetworkAccessManager nam;

    // A null or undefined body sends no bytes, and null is also what the default argument gives,
    // so a plain GET needs two arguments. To send an empty object the caller has to pass
    // QJsonObject{}.
    Answer send(const QByteArray& method, const QString& pathAndQuery, const QJsonValue& body = {}) {
        QNetworkRequest request(backend->baseUrl().resolved(QUrl(pathAndQuery)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // Shorter than the 10 seconds waited below, so a stalled request is aborted, finishes with
        // status 0 and fails the caller's check on the status.
        request.setTransferTimeout(5000);
        const QByteArray bytes =
            body.isUndefined() || body.isNull()
                ? QByteArray()
                : (body.isArray() ? QJsonDocument(body.toArray()) : QJsonDocument(body.toObject()))
                      .toJson(QJsonDocument::Compact);
        QNetworkReply* reply = nam.sendCustomRequest(request, method, bytes);
        // The spy is made before isFinished() is asked, and no event loop runs between the two, so
        // the signal cannot slip through unseen.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished()) (void)finished.wait(10000);
        Answer a;
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray text = reply->readAll();
        // An empty text is not valid JSON and would make parse() end the run.
        if (!text.isEmpty()) a.body = parse(text);
        reply->deleteLater();
        return a;
    }

    void startWith(const QJsonObject& seed) {
        backend = std::make_unique<FakeBackend>();
        store = std::make_unique<trial::TrialStore>(*backend);
        QString error;
        // A refused seed gives -1 and an empty one cannot give a count above 0, so both stop here
        // with the store's own message. The backend starts only after the seed is in.
        QVERIFY2(store->addSeed(seed, &error) > 0, qPrintable(error));
        QVERIFY(backend->start());
    }

private slots:
    void init() { ErrorLog::resetForTests(); }
    void cleanup() {
        store.reset();
        backend.reset();
    }

    // Each row sends its writes in order, then one request whose answer is checked.
    void writesAreRemembered_data() {
        QTest::addColumn<QByteArray>("writes");  // [[method, path, body?], …]
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("expected");

        // The seed's highest id is 2, so the new item gets 3. The filter keeps ids 1 and 3, and
        // the total of 2 counts those matches, not the three items held. The limit is not taken
        // for a field to filter on.
        QTest::newRow("POST adds an item with the next id; filters and the total see it")
            << QByteArray(R"([["POST", "/things", {"name": "c", "colour": "red"}]])") << QByteArray("GET")
            << QStringLiteral("/things?colour=red&limit=50") << 200
            << QByteArray(R"({"things": [{"id": 1, "name": "a", "colour": "red"},
                                        {"id": 3, "name": "c", "colour": "red"}], "total": 2})");
        // With no writes before it, the checked request is itself the POST, sent with an empty
        // object; the answer must still carry the new id 3.
        QTest::newRow("POST answers the stored item")
            << QByteArray("[]") << QByteArray("POST") << QStringLiteral("/things") << 200
            << QByteArray(R"({"id": 3})");
        // Starting from red 1, blue 1, green 0, the POST makes red 2, and the PATCH moves item 2
        // from blue to green. Blue stays in the answer with 0 instead of disappearing.
        QTest::newRow("counts follow the items")
            << QByteArray(
                   R"([["POST", "/things", {"colour": "red"}], ["PATCH", "/things/2", {"colour": "green"}]])")
            << QByteArray("GET") << QStringLiteral("/things/counts") << 200
            << QByteArray(R"({"red": 2, "blue": 0, "green": 1})");
        // The id in the body is what separates this from the next case: with it the item is
        // replaced and loses its colour, without it the colour stays red.
        QTest::newRow("PUT naming the id replaces the item")
            << QByteArray(R"([["PUT", "/things/1", {"id": 1, "name": "z"}]])") << QByteArray("GET")
            << QStringLiteral("/things/1") << 200 << QByteArray(R"({"id": 1, "name": "z"})");
        QTest::newRow("PUT of some fields merges them")
            << QByteArray(R"([["PUT", "/things/1", {"name": "z"}]])") << QByteArray("GET")
            << QStringLiteral("/things/1") << 200 << QByteArray(R"({"id": 1, "name": "z", "colour": "red"})");
        // The last part of the path is not used as a field name: the whole body is merged into
        // item 2, so the note arrives along with the colour.
        QTest::newRow("PUT to an action of an item merges into the item")
            << QByteArray(R"([["PUT", "/things/2/colour", {"colour": "green", "note": "repainted"}]])")
            << QByteArray("GET") << QStringLiteral("/things?colour=green") << 200
            << QByteArray(R"({"things": [{"id": 2, "name": "b", "colour": "green", "note": "repainted"}],
                              "total": 1})");
        QTest::newRow("DELETE removes the item")
            << QByteArray(R"([["DELETE", "/things/1"]])") << QByteArray("GET") << QStringLiteral("/things")
            << 200 << QByteArray(R"({"things": [{"id": 2, "name": "b", "colour": "blue"}], "total": 1})");
        QTest::newRow("a deleted item is gone")
            << QByteArray(R"([["DELETE", "/things/1"]])") << QByteArray("GET") << QStringLiteral("/things/1")
            << 404 << QByteArray(R"({"message": "Not found"})");
        // The path gives "y" and the body leaves it out, so the store has to write it under this
        // list's own naming field, "key". A PATCH of an unknown item, tried next, is a 404
        // instead.
        QTest::newRow("PUT to an unknown id of a bare list adds it under that id")
            << QByteArray(R"([["PUT", "/notes/y", {"text": "two"}]])") << QByteArray("GET")
            << QStringLiteral("/notes") << 200
            << QByteArray(R"([{"key": "x", "text": "one"}, {"key": "y", "text": "two"}])");
        QTest::newRow("PATCH of an unknown item is not found")
            << QByteArray("[]") << QByteArray("PATCH") << QStringLiteral("/things/9") << 404
            << QByteArray(R"({"message": "Not found"})");
        // Unlike an item in a list, which merges when the body has no id, a record is replaced
        // outright, so the address is gone. The PATCH case after this one keeps it.
        QTest::newRow("a record is no list: a PUT becomes its reply")
            << QByteArray(R"([["PUT", "/profile", {"name": "Bo"}]])") << QByteArray("GET")
            << QStringLiteral("/profile") << 200 << QByteArray(R"({"name": "Bo"})");
        QTest::newRow("a PATCH of a record merges into its reply")
            << QByteArray(R"([["PATCH", "/profile", {"name": "Bo"}]])") << QByteArray("GET")
            << QStringLiteral("/profile") << 200
            << QByteArray(R"({"name": "Bo", "address": {"town": "Leeds"}})");
        QTest::newRow("an unknown path stays not found")
            << QByteArray("[]") << QByteArray("GET") << QStringLiteral("/nothing") << 404
            << QByteArray(R"({"message": "Not found"})");
    }
    void writesAreRemembered() {
        QFETCH(QByteArray, writes);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, expected);
        startWith(parse(kSeed).toObject());

        for (const QJsonValue& w : parse(writes).toArray()) {
            const QJsonArray write = w.toArray();
            // A DELETE is written with two elements. Reading the third from a const QJsonArray
            // gives undefined instead of failing, and send() then sends no body.
            const Answer a = send(write[0].toString().toLatin1(), write[1].toString(), write[2]);
            QVERIFY2(a.status >= 200 && a.status < 300, qPrintable(write[1].toString()));
        }
        // Anything but a GET carries an empty object, so the PATCH of the unknown item is refused
        // for its id and not for want of a body.
        const Answer a = send(method, path, method == "GET" ? QJsonValue() : QJsonValue(QJsonObject{}));
        QCOMPARE(a.status, status);
        const QJsonValue want = parse(expected);
        if (method == "POST") {  // only the new id matters here
            QCOMPARE(a.body.toObject().value(QLatin1String("id")),
                     want.toObject().value(QLatin1String("id")));
            return;
        }
        QCOMPARE(a.body, want);
    }

    // The board as the program uses it on the trial stack: a raised suggestion is listed with the
    // waiting ones, a moved one shows in its new state, and the counts follow both.
    void suggestionsBoardKeepsRaisedAndMovedSuggestions() {
        backend = std::make_unique<FakeBackend>();
        store = std::make_unique<trial::TrialStore>(*backend);
        QString error;
        QVERIFY2(store->addSeedFolder(QDir(QStringLiteral(KELVANTO_TRIAL_SEED)), &error) > 0,
                 qPrintable(error));
        QVERIFY(backend->start());
        ApiClientOptions o;
        o.baseUrl = backend->baseUrl();
        ApiClient api(o);
        SuggestionsRepository repo(api);

        const QMap<SuggestionStatus, int> before = awaitTask(repo.counts());
        const Suggestion raised =
            awaitTask(repo.create(testTicket(), QStringLiteral("Colour the rail by team"),
                                  QStringLiteral("Easier to tell apart."), std::nullopt));
        QCOMPARE(raised.title, QStringLiteral("Colour the rail by team"));
        QCOMPARE(raised.status, SuggestionStatus::suggested);
        QVERIFY(raised.raisedName.has_value());  // the backend's own fields come with it

        const QList<Suggestion> waiting = awaitTask(repo.list(SuggestionStatus::suggested));
        const auto isRaised = [&](const Suggestion& s) { return s.suggestionId == raised.suggestionId; };
        QVERIFY(std::any_of(waiting.begin(), waiting.end(), isRaised));
        // any_of already shows that it is listed; the count shows that it is listed once, not also
        // as a second copy.
        QCOMPARE(int(std::count_if(waiting.begin(), waiting.end(), isRaised)), 1);

        // Picks a waiting suggestion other than the one just raised, whichever end of the list
        // that one is on. This needs at least one seeded suggestion still waiting; with a single
        // entry, first and last would be the same.
        const qint64 moved = waiting.first().suggestionId == raised.suggestionId
                                 ? waiting.last().suggestionId
                                 : waiting.first().suggestionId;
        const Suggestion accepted =
            awaitTask(repo.setStatus(testTicket(), moved, SuggestionStatus::accepted,
                                     QStringLiteral("Good idea"), std::nullopt, std::nullopt));
        QCOMPARE(accepted.suggestionId, moved);
        QCOMPARE(accepted.status, SuggestionStatus::accepted);

        const QList<Suggestion> acceptedNow = awaitTask(repo.list(SuggestionStatus::accepted));
        const auto isMoved = [&](const Suggestion& s) { return s.suggestionId == moved; };
        QVERIFY(std::any_of(acceptedNow.begin(), acceptedNow.end(), isMoved));
        const QList<Suggestion> waitingNow = awaitTask(repo.list(SuggestionStatus::suggested));
        QVERIFY(std::none_of(waitingNow.begin(), waitingNow.end(), isMoved));

        const QMap<SuggestionStatus, int> after = awaitTask(repo.counts());
        // If 5 were waiting before, raising one makes 6 and accepting another brings it back to 5,
        // while the accepted count rises by exactly 1.
        QCOMPARE(after[SuggestionStatus::suggested], before[SuggestionStatus::suggested]);  // one in, one out
        QCOMPARE(after[SuggestionStatus::accepted], before[SuggestionStatus::accepted] + 1);
    }

    // A team setting saved on the trial stack keeps its label and is read back changed.
    void savedTeamSettingIsReadBack() {
        backend = std::make_unique<FakeBackend>();
        store = std::make_unique<trial::TrialStore>(*backend);
        QString error;
        QVERIFY2(store->addSeedFolder(QDir(QStringLiteral(KELVANTO_TRIAL_SEED)), &error) > 0,
                 qPrintable(error));
        QVERIFY(backend->start());
        ApiClientOptions o;
        o.baseUrl = backend->baseUrl();
        ApiClient api(o);

        // The temporary service lives until the end of this full expression, and so through
        // awaitTask(). Keeping the task and awaiting it in a later statement would outlive the
        // service.
        const QList<AppSetting> saved = awaitTask(AppSettingsService(api).set(
            testTicket(), QStringLiteral("crm_cc_email"), QStringLiteral("crm@example.com")));
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().value, std::optional<QString>(QStringLiteral("crm@example.com")));
        // The label was not part of the call, so it can only come from the stored setting: saving
        // a value must merge into it, not replace it.
        QCOMPARE(saved.first().label, QStringLiteral("CRM copy address"));

        // A new service on the same client, so the value read cannot come from anything the saving
        // service kept for itself.
        AppSettingsService fresh(api);
        const QList<AppSetting> read = awaitTask(fresh.all(true));
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.first().value, std::optional<QString>(QStringLiteral("crm@example.com")));
    }

    // The seeded people read through the person service as the contact page reads them: every
    // dossier passes the strict reader, any address of a person finds them, a new address is
    // recorded and one already held by somebody else is refused with the backend's reason.
    void seededPeopleReadAndTakeNewAddresses() {
        backend = std::make_unique<FakeBackend>();
        store = std::make_unique<trial::TrialStore>(*backend);
        QString error;
        QVERIFY2(store->addSeedFolder(QDir(QStringLiteral(KELVANTO_TRIAL_SEED)), &error) > 0,
                 qPrintable(error));
        // The rules are installed after the seed and before the backend starts, so the first
        // request already meets them.
        trial::installTrialRules(*store);
        QVERIFY(backend->start());
        ApiClientOptions o;
        o.baseUrl = backend->baseUrl();
        ApiClient api(o);
        PersonRepository people(api);

        const PersonDossier nameless =
            awaitTask(people.dossier(QStringLiteral("accounts@harbourlaneanalytics.example")));
        // With no name held, name() falls back to the address.
        QCOMPARE(nameless.name(), QStringLiteral("accounts@harbourlaneanalytics.example"));
        const PersonDossier outsider =
            awaitTask(people.dossier(QStringLiteral("morgan.blake@fastmail.example")));
        QVERIFY(outsider.companies.isEmpty() && outsider.signal && outsider.staged->suppressReason);
        const PersonDossier busy =
            awaitTask(people.dossier(QStringLiteral("susan.hargreaves@penninevalleyfoods.example")));
        QVERIFY(busy.events.size() > 20);
        QVERIFY(std::any_of(busy.events.begin(), busy.events.end(),
                            [](const PersonEvent& e) { return e.isMachine; }));

        // Opened by one of her addresses. The check for 3 addresses further down counts on the
        // seed giving her exactly two, so adding another to her in the seed breaks it.
        const PersonDossier grace =
            awaitTask(people.dossier(QStringLiteral("grace@quaysidedigital.example")));
        QCOMPARE(grace.email, QStringLiteral("grace@quaysidedigital.example"));
        QCOMPARE(grace.companies.size(), 2);
        QVERIFY(grace.hasMultipleAddresses());
        // Anyone else Company Contacts holds opens with what is held of them there.
        const PersonDossier held =
            awaitTask(people.dossier(QStringLiteral("Tom.Whitlock@harbourlaneanalytics.example")));
        // The name comes from what is held, not from the address: "Tom.Whitlock" opens as Thomas
        // Whitlock.
        QCOMPARE(held.name(), QStringLiteral("Thomas Whitlock"));
        QCOMPARE(held.companies.size(), 1);
        QCOMPARE(held.companies.first().companyNumber, QStringLiteral("09876543"));

        const AddEmailResult added = awaitTask(people.addEmail(
            testTicket(), *grace.personId, QStringLiteral("grace.okafor@newventure.example")));
        QVERIFY(added.added);
        // Reading by the new address proves two things at once: it now finds the same person, and
        // it was added beside her two earlier ones, making 3.
        QCOMPARE(awaitTask(people.dossier(QStringLiteral("grace.okafor@newventure.example"))).emails.size(),
                 3);
        // Tried for a different person than the address's owner. The refusal comes back as an
        // ordinary result with added false and a reason, not as a failed task.
        const AddEmailResult refused = awaitTask(
            people.addEmail(testTicket(), *busy.personId, QStringLiteral("grace@quaysidedigital.example")));
        QVERIFY(!refused.added);
        QCOMPARE(refused.reason,
                 std::optional<QString>(QStringLiteral("That address already belongs to Grace Okafor.")));
    }

    // Top Contacts shows the backend's order: the seed comes back ranked by lead score (by
    // engagement for one campaign), the unscored last. A person's contact page and the engagement
    // figures Company Contacts shows for them agree.
    void engagementAnswersAgree() {
        backend = std::make_unique<FakeBackend>();
        store = std::make_unique<trial::TrialStore>(*backend);
        QString error;
        QVERIFY2(store->addSeedFolder(QDir(QStringLiteral(KELVANTO_TRIAL_SEED)), &error) > 0,
                 qPrintable(error));
        trial::installTrialRules(*store);
        QVERIFY(backend->start());
        // Scores may fall or stay equal, and after the first row without a number no scored row
        // may follow: 90, 90, 40, null passes, while 90, null, 40 fails at the 40. Starting from
        // the largest double lets the first score through.
        const auto isRanked = [](const QJsonArray& rows, const QString& key) {
            bool unscored = false;
            double last = std::numeric_limits<double>::max();
            for (const QJsonValue& v : rows) {
                const QJsonValue score = v.toObject().value(key);
                if (!score.isDouble()) {
                    unscored = true;
                    continue;
                }
                if (unscored || score.toDouble() > last) return false;
                last = score.toDouble();
            }
            // More than five rows are required, so an empty or very short list cannot pass as
            // ranked. An error reply, being an object, reads here as an empty array and fails too.
            return rows.size() > 5;
        };
        QVERIFY(isRanked(send("GET", QStringLiteral("/engagement/top-contacts?limit=100")).body.toArray(),
                         QStringLiteral("leadScore")));
        // Asking for one campaign changes the ranking key: the order is checked on engagementScore
        // here, not on leadScore as above.
        QVERIFY(isRanked(
            send("GET", QStringLiteral("/engagement/top-contacts?campaign=Spring%20Newsletter&limit=100"))
                .body.toArray(),
            QStringLiteral("engagementScore")));

        const QString grace = QStringLiteral("grace.okafor@harbourlaneanalytics.example");
        const QJsonObject figures =
            send("GET", QStringLiteral("/engagement/contact?email=") + grace).body.toObject();
        const QJsonObject dossier =
            send("GET", QStringLiteral("/contacts/person?email=") + grace).body.toObject();
        const QJsonObject harbour = dossier.value(QStringLiteral("companies")).toArray().first().toObject();
        // Compared as JSON values, so the two answers must agree in type as well as number. It is
        // the first company of the dossier that carries the figures.
        for (const char* key : {"leadScore", "openCount", "clickCount"})
            QCOMPARE(harbour.value(QLatin1String(key)), figures.value(QLatin1String(key)));
    }

    // A feature's rule answers before the generic store and can rewrite what a later GET reads;
    // a rule that passes leaves the request to the store.
    void featureRulesAnswerFirstAndRewriteSeededReplies() {
        startWith(parse(kSeed).toObject());
        // Both method and path are tested, so a GET of the same path would pass on to the store.
        // The rule reads the seeded record, changes one field and puts it back, which keeps the
        // address in place.
        store->addRule([this](const FakeRequest& r) -> std::optional<FakeReply> {
            if (r.method != "POST" || r.path != QLatin1String("/profile/rename")) return std::nullopt;
            QJsonObject profile = store->seeded("GET", QStringLiteral("/profile"))->toObject();
            profile.insert(QStringLiteral("name"), r.json().toObject().value(QStringLiteral("name")));
            store->setSeeded("GET", QStringLiteral("/profile"), profile);
            return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
        });
        store->addRule([this](const FakeRequest& r) -> std::optional<FakeReply> {
            if (r.method != "DELETE" || r.path != QLatin1String("/things")) return std::nullopt;
            // Empties the list but leaves it a list: the later GET still answers with an object
            // holding "things", now with 0 entries.
            store->setCollectionItems(QStringLiteral("/things"), {});
            return FakeReply::json(QJsonObject{});
        });

        QCOMPARE(send("POST", QStringLiteral("/profile/rename"),
                      QJsonObject{{QStringLiteral("name"), QStringLiteral("Bea")}})
                     .status,
                 200);
        QCOMPARE(
            send("GET", QStringLiteral("/profile")).body.toObject().value(QStringLiteral("name")).toString(),
            QStringLiteral("Bea"));
        // Checked between the two requests, so the 0 seen afterwards is the work of the DELETE
        // rule.
        QCOMPARE(store->collectionItems(QStringLiteral("/things"))->size(), 2);
        QCOMPARE(send("DELETE", QStringLiteral("/things")).status, 200);
        QCOMPARE(send("GET", QStringLiteral("/things"))
                     .body.toObject()
                     .value(QStringLiteral("things"))
                     .toArray()
                     .size(),
                 0);
        // Not a rule's: the generic store still answers.
        QCOMPARE(send("GET", QStringLiteral("/notes")).body.toArray().size(), 1);
        // A path that holds no list gives no value at all, which is distinct from a list that is
        // empty.
        QVERIFY(!store->collectionItems(QStringLiteral("/nowhere")));
    }

    // Seed dates written from the day the stack starts read as dates around today, in lists and
    // records alike; other text is left as it is.
    void seedDatesFromTodayReadAsDates() {
        startWith(parse(R"({
          "GET /usage": {"resetDate": "@month+1", "since": "@today-3T09:30:00Z", "note": "@someone"},
          "GET /tasks": {"tasks": [{"id": 1, "dueAt": "@todayT14:00:00Z"}]}
        })")
                      .toObject());
        // Taken in UTC, as the expected texts are; a local date could be a day off near midnight.
        const QDate today = QDateTime::currentDateTimeUtc().date();
        const QJsonObject usage = send("GET", QStringLiteral("/usage")).body.toObject();
        // "@month+1" is the first day of the next month, with the year carried over: in December
        // 2026 it reads 2027-01-01.
        QCOMPARE(usage.value(QLatin1String("resetDate")).toString(),
                 QDate(today.year(), today.month(), 1).addMonths(1).toString(Qt::ISODate));
        QCOMPARE(usage.value(QLatin1String("since")).toString(),
                 today.addDays(-3).toString(Qt::ISODate) + QStringLiteral("T09:30:00Z"));
        // Starting with @ is not enough to be taken for a date: an unknown word after it stays as
        // written.
        QCOMPARE(usage.value(QLatin1String("note")).toString(), QStringLiteral("@someone"));
        const QJsonArray tasks =
            send("GET", QStringLiteral("/tasks")).body.toObject().value(QLatin1String("tasks")).toArray();
        QCOMPARE(tasks.first().toObject().value(QLatin1String("dueAt")).toString(),
                 today.toString(Qt::ISODate) + QStringLiteral("T14:00:00Z"));
    }

    // Whatever the hour the stack starts, nothing seeded as already done is later than the start, and
    // nothing was changed before it was made. "@now-…" reads back from the start itself.
    void seedHoldsNoMomentAfterTheStart_data() {
        QTest::addColumn<QTime>("startTime");
        // The early hours are the hard ones: a seed with "@todayT09:05:00Z" for something already
        // done would pass at 10:00 but lie ahead of a start at 00:00:30 or 03:33.
        QTest::newRow("just after midnight") << QTime(0, 0, 30);
        QTest::newRow("before the working day") << QTime(3, 33);
        QTest::newRow("mid-morning") << QTime(10, 0);
        QTest::newRow("late evening") << QTime(23, 59, 30);
    }
    void seedHoldsNoMomentAfterTheStart() {
        QFETCH(QTime, startTime);
        const QDateTime start(QDateTime::currentDateTimeUtc().date(), startTime, Qt::UTC);
        backend = std::make_unique<FakeBackend>();
        store = std::make_unique<trial::TrialStore>(*backend);
        // Set before the seed is read, so that the seeded dates count from this moment and not
        // from the real clock.
        store->setStart(start);
        QString error;
        QVERIFY2(store->addSeedFolder(QDir(QStringLiteral(KELVANTO_TRIAL_SEED)), &error) > 0, qPrintable(error));
        QStringList faults;
        for (const auto& [route, reply] : store->seededReplies()) findImpossibleMoments(reply, start, route, faults);
        // Lists at most the first 12 faults, which keeps the message readable when one bad pattern
        // repeats through the seed.
        QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 12).join(QLatin1Char('\n'))));

        // The mailbox's status line names the moment its last check's details give.
        trial::installTrialRules(*store);
        QVERIFY(backend->start());
        const QJsonObject status = send("GET", QStringLiteral("/mailbox/status")).body.toObject();
        const QDateTime checked = QDateTime::fromString(
            status.value(QLatin1String("lastPoll")).toObject().value(QLatin1String("at")).toString(), Qt::ISODate);
        QVERIFY(checked.isValid() && checked <= start);
        const QString detail = status.value(QLatin1String("detail")).toString();
        // The reply gives the moment in UTC but the sentence is in the machine's local time, so it
        // is converted before comparing: 23:30Z on 16 December reads "17 Dec at 00:30" one hour
        // east. Text after the time is left open.
        QVERIFY2(detail.startsWith(QStringLiteral("Last check %1 at %2")
                                       .arg(checked.toLocalTime().toString(QStringLiteral("d MMM")),
                                            checked.toLocalTime().toString(QStringLiteral("HH:mm")))),
                 qPrintable(detail));
    }

    // A lead's timeline names a stage move by the stage's own name, as the board shows it.
    void seededStageMovesNameRealStages() {
        backend = std::make_unique<FakeBackend>();
        store = std::make_unique<trial::TrialStore>(*backend);
        QString error;
        QVERIFY2(store->addSeedFolder(QDir(QStringLiteral(KELVANTO_TRIAL_SEED)), &error) > 0, qPrintable(error));
        QSet<QString> stageNames;
        const QJsonArray stages =
            store->seeded("GET", QStringLiteral("/leads/stages"))->toObject().value(QLatin1String("stages")).toArray();
        for (const QJsonValue& v : stages) stageNames.insert(v.toObject().value(QLatin1String("name")).toString());
        // Guards the check below: had the stages been read from the wrong place, the set would be
        // empty and each move would be blamed instead.
        QVERIFY(stageNames.contains(QStringLiteral("Qualified")));
        // A timeline is seeded as a reply or held as a collection: both are read.
        QList<std::pair<QString, QList<QJsonObject>>> timelines;
        // Routes here begin with the method, as in "GET /leads/7/activities", while the collection
        // paths further down are the bare path; hence the two different prefixes.
        for (const auto& [route, reply] : store->seededReplies()) {
            if (!route.startsWith(QLatin1String("GET /leads/")) || !route.endsWith(QLatin1String("/activities")))
                continue;
            QList<QJsonObject> entries;
            for (const QJsonValue& v : reply.toObject().value(QLatin1String("activities")).toArray())
                entries.append(v.toObject());
            timelines.append({route, entries});
        }
        for (const QString& path : store->collectionPaths())
            if (path.startsWith(QLatin1String("/leads/")) && path.endsWith(QLatin1String("/activities")))
                timelines.append({path, store->collectionItems(path).value_or(QList<QJsonObject>())});
        int moves = 0;
        for (const auto& [route, entries] : timelines) {
            for (const QJsonObject& entry : entries) {
                const QString subject = entry.value(QLatin1String("subject")).toString();
                if (!subject.startsWith(QLatin1String("Moved to "))) continue;
                ++moves;
                // "Moved to " is 9 characters long, so "Moved to Qualified" leaves "Qualified",
                // which must match a stage name exactly.
                QVERIFY2(stageNames.contains(subject.mid(9)), qPrintable(route + QLatin1String(": ") + subject));
            }
        }
        // Without at least one move found, the loop above would pass having checked nothing.
        QVERIFY(moves > 0);
    }

    // A pair of suspected duplicates that shares contacts or a mail domain holds contacts on both
    // sides: never "0 contacts" beside a contact in common.
    void duplicatePairsHoldWhatTheyShare() {
        backend = std::make_unique<FakeBackend>();
        store = std::make_unique<trial::TrialStore>(*backend);
        QString error;
        QVERIFY2(store->addSeedFolder(QDir(QStringLiteral(KELVANTO_TRIAL_SEED)), &error) > 0, qPrintable(error));
        const QJsonArray pairs = store->seeded("GET", QStringLiteral("/companies/merge-suggestions"))
                                     ->toObject()
                                     .value(QLatin1String("suggestions"))
                                     .toArray();
        QVERIFY(!pairs.isEmpty());
        for (const QJsonValue& v : pairs) {
            const QJsonObject pair = v.toObject();
            const qsizetype shared = pair.value(QLatin1String("sharedEmails")).toArray().size();
            // Two shared addresses need at least 2 contacts on each side. A shared domain alone
            // needs 1, and sharing neither needs 0. With both, the larger number counts.
            const qsizetype needed =
                std::max<qsizetype>(shared, pair.value(QLatin1String("sharedDomains")).toArray().isEmpty() ? 0 : 1);
            // A side missing from the pair reads as 0, so it fails as soon as anything is shared.
            for (const QLatin1String side : {QLatin1String("fromContacts"), QLatin1String("toContacts")})
                QVERIFY2(pair.value(side).toInteger() >= needed,
                         qPrintable(pair.value(QLatin1String("fromName")).toString() + QLatin1Char(' ') + side));
        }
    }

    void seedMomentsBeforeTheStartReadFromIt() {
        // A fixed start makes the expected texts plain constants. The odd 12 seconds show that
        // "@now" keeps the seconds.
        const QDateTime start(QDate(2026, 12, 17), QTime(3, 33, 12), Qt::UTC);
        backend = std::make_unique<FakeBackend>();
        store = std::make_unique<trial::TrialStore>(*backend);
        store->setStart(start);
        QString error;
        QVERIFY2(store->addSeed(parse(R"({"GET /log": [{"id": 1, "at": "@now-2d3h25m", "seen": "@now", "day": "@today-1"},
                                                       {"id": 2, "at": "@now-45m"}]})")
                                    .toObject(),
                                &error) > 0,
                 qPrintable(error));
        const QJsonArray log = store->seeded("GET", QStringLiteral("/log"))->toArray();
        // From 17 December 03:33:12, two days back is the 15th at 03:33:12, and 3 h 25 min less
        // gives 00:08:12, still on the 15th.
        QCOMPARE(log.at(0).toObject().value(QLatin1String("at")).toString(), QStringLiteral("2026-12-15T00:08:12Z"));
        QCOMPARE(log.at(0).toObject().value(QLatin1String("seen")).toString(), QStringLiteral("2026-12-17T03:33:12Z"));
        // "@today" also follows the start that was set, not the machine's date: one day before 17
        // December.
        QCOMPARE(log.at(0).toObject().value(QLatin1String("day")).toString(), QStringLiteral("2026-12-16"));
        QCOMPARE(log.at(1).toObject().value(QLatin1String("at")).toString(), QStringLiteral("2026-12-17T02:48:12Z"));
    }

    void badSeedIsRefusedWithItsName() {
        backend = std::make_unique<FakeBackend>();
        store = std::make_unique<trial::TrialStore>(*backend);
        QString error;
        // The key has no slash before its path, unlike those of the other seeds. The refusal is
        // -1, and the message has to quote the key so that a bad entry can be found in a long
        // seed.
        QCOMPARE(store->addSeed(QJsonObject{{QStringLiteral("GET health"), 1}}, &error), -1);
        QVERIFY2(error.contains(QLatin1String("GET health")), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestTrialStore)
#include "tst_trial_store.moc"
