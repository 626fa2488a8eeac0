// The trial backend's pipeline: the seeded board read as the program reads it, and moves,
// reorders and refusals kept while the backend runs.
#include "await_task.h"
#include "fake_backend.h"
#include "fake_firebase_tokens.h"
#include "rules/trial_rules.h"
#include "trial_store.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/diagnostics/error_log.h"
#include "features/pipeline/data/pipeline_repository.h"

#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

class TstPipelineTrialRules : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<trial::TrialStore> store;
    std::unique_ptr<ApiClient> api;

    BoardData board() {
        PipelineRepository repo(*api);
        return awaitTask(repo.board());
    }
    static const Deal* find(const BoardData& b, qint64 id) {
        for (const Deal& d : b.deals)
            if (d.dealId == id) return &d;
        return nullptr;
    }

private slots:
    void init() {
        ErrorLog::resetForTests();
        backend = std::make_unique<FakeBackend>();
        store = std::make_unique<trial::TrialStore>(*backend);
        QString error;
        QVERIFY2(store->addSeedFolder(QDir(QStringLiteral(KELVANTO_TRIAL_SEED)), &error) > 0,
                 qPrintable(error));
        trial::installTrialRules(*store);
        QVERIFY(backend->start());
        ApiClientOptions o;
        o.baseUrl = backend->baseUrl();
        api = std::make_unique<ApiClient>(o);
        api->setTokenSource(
            []() -> QCoro::Task<std::optional<QString>> { co_return fakeIdToken(QStringLiteral("me-42")); });
    }
    void cleanup() {
        api.reset();
        store.reset();
        backend.reset();
    }

    // The seed reads with the program's own readers; the hidden stage and its deal stay off the
    // board, and the stand-in owner becomes whoever asks.
    void theSeededBoardReads() {
        const BoardData b = board();
        QCOMPARE(b.stages.size(), 7);
        QCOMPARE(
            std::count_if(b.stages.begin(), b.stages.end(), [](const PipelineStage& s) { return s.isWon; }),
            1);
        QCOMPARE(
            std::count_if(b.stages.begin(), b.stages.end(), [](const PipelineStage& s) { return s.isLost; }),
            1);
        QCOMPARE(b.deals.size(), 39);
        QVERIFY(std::any_of(b.deals.begin(), b.deals.end(),
                            [](const Deal& d) { return d.ownerUid == QStringLiteral("me-42"); }));
        QVERIFY(!find(b, 5009)->canEdit());
        QVERIFY(find(b, 5012)->canEdit() && !find(b, 5012)->canManage());
        QCOMPARE(find(b, 5026)->stageName, std::optional<QString>(QStringLiteral("Signed")));
        QVERIFY(find(b, 5026)->stageIsWon);
        QCOMPARE(pipelinesIn(b.deals), (QStringList{QStringLiteral("Legacy Sales"),
                                                    QStringLiteral("Partner Channel"), kNoPipeline}));
    }

    void aMoveAndAReorderAreThereAfterTheReload() {
        PipelineRepository repo(*api);
        awaitTask(repo.moveDeal(5001, 6, 50));
        awaitTask(repo.reorderDeals(6, {5027, 5001, 5026, 5028, 5029}));
        const BoardData b = board();
        QCOMPARE(find(b, 5001)->stageId, 6);
        QCOMPARE(find(b, 5001)->status, QStringLiteral("won"));
        QList<qint64> order;
        for (const Deal& d : b.dealsFor(6)) order.append(d.dealId);
        QCOMPARE(order, (QList<qint64>{5027, 5001, 5026, 5028, 5029}));
    }

    void aViewOnlyDealRefusesWrites() {
        PipelineRepository repo(*api);
        try {
            awaitTask(repo.moveDeal(5009, 3));
            QFAIL("the move went through");
        } catch (const ApiException& e) {
            QCOMPARE(e.statusCode(), 403);
        }
        QCOMPARE(find(board(), 5009)->stageId, 2);
    }
};

QTEST_MAIN(TstPipelineTrialRules)
#include "tst_pipeline_trial_rules.moc"
