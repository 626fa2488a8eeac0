// The trial backend's agenda: the seed read with the program's own readers, placed around today,
// and completions and new activities kept while the backend runs, with the overdue count after.
#include "await_task.h"
#include "fake_backend.h"
#include "fake_firebase_tokens.h"
#include "rules/trial_rules.h"
#include "trial_store.h"
#include "write_ticket_for_tests.h"

#include "core/api/api_client.h"
#include "core/diagnostics/error_log.h"
#include "features/pipeline/data/pipeline_repository.h"

#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

// Each test gets its own seeded backend, and a client that reaches it through its base URL. The
// tests go through PipelineRepository, so the trial rules and the program's own parsing are
// checked together, and a write in one test can't change the counts in another.
class TstActivitiesTrialRules : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    // Built on a reference to the backend, so it has to be destroyed first.
    std::unique_ptr<trial::TrialStore> store;
    std::unique_ptr<ApiClient> api;

private slots:
    void init() {
        ErrorLog::resetForTests();
        backend = std::make_unique<FakeBackend>();
        store = std::make_unique<trial::TrialStore>(*backend);
        QString error;
        // A result of zero fails as well as a negative one, because the tests below need seeded
        // activities.
        QVERIFY2(store->addSeedFolder(QDir(QStringLiteral(KELVANTO_TRIAL_SEED)), &error) > 0,
                 qPrintable(error));
        trial::installTrialRules(*store);
        QVERIFY(backend->start());
        ApiClientOptions o;
        o.baseUrl = backend->baseUrl();
        api = std::make_unique<ApiClient>(o);
        // Signs the client in as me-42. The lambda captures nothing, so the coroutine holds no
        // reference that could dangle.
        api->setTokenSource(
            []() -> QCoro::Task<std::optional<QString>> { co_return fakeIdToken(QStringLiteral("me-42")); });
    }
    void cleanup() {
        api.reset();
        store.reset();
        backend.reset();
    }

    // The flag passed to `agenda` chooses between the user's own activities (false) and the team's
    // (true).
    void theSeededAgendaCoversEveryGroup() {
        PipelineRepository repo(*api);
        const QList<AgendaActivity> mine = awaitTask(repo.agenda(false));
        const QList<AgendaActivity> team = awaitTask(repo.agenda(true));
        QVERIFY(mine.size() >= 25);
        QVERIFY(team.size() > mine.size());
        int overdue = 0, done = 0, undated = 0, closed = 0, loose = 0;
        for (const AgendaActivity& a : mine) {
            // Each comparison adds 0 or 1. The tallies overlap: an undated activity without a deal
            // raises both `undated` and `loose`.
            overdue += a.activity.status == ActivityStatus::overdue;
            done += a.activity.done;
            undated += !a.activity.dueAt.has_value();
            closed += a.dealClosed();
            loose += !a.activity.dealId.has_value();
        }
        // Lower bounds rather than exact counts, so the seed can gain activities without breaking
        // the test.
        QVERIFY(overdue >= 3 && done >= 3 && undated >= 2 && closed >= 3 && loose >= 5);
        // The separate count must match the user's own agenda, not the larger team one.
        QCOMPARE(awaitTask(repo.overdueCount()), qint64(overdue));
        QVERIFY(!awaitTask(repo.activityOutcomes(false, ActivityType::call)).isEmpty());
        QVERIFY(awaitTask(repo.activityOutcomes(false, ActivityType::task)).isEmpty());
    }

    void completionsAndNewActivitiesAreKept() {
        PipelineRepository repo(*api);
        const qint64 before = awaitTask(repo.overdueCount());
        qint64 overdueId = 0;
        // There is no break, so the last overdue call in the list is used. An id of 0 means none
        // was found.
        for (const AgendaActivity& a : awaitTask(repo.agenda(false)))
            if (a.activity.status == ActivityStatus::overdue && a.activity.type == ActivityType::call)
                overdueId = a.activity.activityId;
        QVERIFY(overdueId);
        const qint64 outcome = awaitTask(repo.activityOutcomes(false, ActivityType::call)).first().outcomeId;
        awaitTask(repo.setActivityDone(testTicket(), overdueId, outcome, QStringLiteral("Call back Friday")));
        // Completing one activity lowers the count by exactly one, for example from 5 to 4.
        QCOMPARE(awaitTask(repo.overdueCount()), before - 1);
        const qint64 id = awaitTask(
            repo.addLooseActivity(testTicket(), ActivityType::call, QStringLiteral("New"),
                                  QStringLiteral("2030-01-02T09:00:00.000Z"), QStringLiteral("09876543"),
                                  QStringLiteral("someone@example.com")));
        bool sawDone = false, sawNew = false;
        // The agenda is read again after both writes. The flags are checked after the loop, so an
        // activity missing from the list fails the test instead of being passed over.
        for (const AgendaActivity& a : awaitTask(repo.agenda(false))) {
            if (a.activity.activityId == overdueId)
                sawDone =
                    a.activity.done && a.outcomeNote == QStringLiteral("Call back Friday") && a.outcomeName;
            if (a.activity.activityId == id) sawNew = a.contactEmail == QStringLiteral("someone@example.com");
        }
        QVERIFY(sawDone);
        QVERIFY(sawNew);
    }
};

QTEST_MAIN(TstActivitiesTrialRules)
#include "tst_activities_trial_rules.moc"
