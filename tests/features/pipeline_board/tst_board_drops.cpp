// The board as a user drags on it: what each drop sends and in which order, what it shows when a
// step fails, which tiles can be picked up and where, and a board closed while a drop is saving.
#include "board_env.h"

#include "features/groups/data/lifecycle_groups.h"

#include <QPointer>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace std::chrono_literals;

class TstBoardDrops : public QObject {
    Q_OBJECT

    std::unique_ptr<PipelineBoardEnv> env;

    // Waits for the drop's last step (its reload) to end.
    static bool dropped(PipelineBoardScreen* screen, const std::function<void()>& drag) {
        QSignalSpy done(&screen->controller(), &PipelineBoardController::dropFinished);
        drag();
        return done.wait(10000);
    }

    static QJsonObject body(const FakeRequest& r) { return r.json().toObject(); }

    // The small board with a won deal in the Won column, shown with every status.
    PipelineBoardScreen* openWithWonColumn() {
        QJsonObject board = smallBoard();
        QJsonArray deals = board.value(QStringLiteral("deals")).toArray();
        deals.append(dealJson(9, 40, 10, {{QStringLiteral("status"), QStringLiteral("won")}}));
        board.insert(QStringLiteral("deals"), deals);
        PipelineBoardScreen* screen = env->open(board);
        if (screen) screen->controller().setStatus(DealStatusFilter::all);
        return screen;
    }

private slots:
    void initTestCase() {
        if (useFirestoreEmulator().isEmpty()) QSKIP("No Cloud Firestore emulator (run through CTest).");
    }
    void init() {
        env = std::make_unique<PipelineBoardEnv>();
        QVERIFY(env->start(true));
        QTRY_VERIFY_WITH_TIMEOUT(env->groups->store().isReady(), 10000);
    }
    void cleanup() { env.reset(); }

    void aDropIntoAWonStageMovesFilesReordersAndReloads() {
        PipelineBoardScreen* screen = openWithWonColumn();
        QVERIFY(screen);
        QVERIFY(screen->column(40));
        QVERIFY(
            dropped(screen, [&] { QVERIFY(env->drag(screen, 2, PipelineBoardEnv::onColumn(screen, 40))); }));

        QCOMPARE(env->sent(),
                 (QStringList{QStringLiteral("POST /deals/2/move"), QStringLiteral("groups"),
                              QStringLiteral("POST /deals/reorder"), QStringLiteral("GET /deals/board")}));
        const QList<FakeRequest> moves = env->backend->requestsTo("POST", QStringLiteral("/deals/2/move"));
        QCOMPARE(body(moves.at(0)),
                 (QJsonObject{{QStringLiteral("stageId"), 40}, {QStringLiteral("sortOrder"), 20}}));
        const FakeRequest reorder = env->backend->requestsTo("POST", QStringLiteral("/deals/reorder")).at(0);
        QCOMPARE(body(reorder),
                 (QJsonObject{{QStringLiteral("stageId"), 40}, {QStringLiteral("order"), QJsonArray{9, 2}}}));
        QCOMPARE(env->groupsEnv->stored(), QStringList{QStringLiteral("Customers=C2")});
        QVERIFY(env->snackText().isEmpty());
    }

    void aReorderInsideAColumnSendsOnlyTheOrder_data() {
        QTest::addColumn<qint64>("dragged");
        QTest::addColumn<qint64>("onto");
        QTest::addColumn<bool>("lower");
        QTest::addColumn<QJsonArray>("order");
        QTest::newRow("first onto the upper half of the third")
            << qint64(1) << qint64(3) << false << QJsonArray{2, 1, 3};
        QTest::newRow("first onto the lower half of the third")
            << qint64(1) << qint64(3) << true << QJsonArray{2, 3, 1};
        QTest::newRow("last onto the upper half of the first")
            << qint64(3) << qint64(1) << false << QJsonArray{3, 1, 2};
    }
    void aReorderInsideAColumnSendsOnlyTheOrder() {
        QFETCH(qint64, dragged);
        QFETCH(qint64, onto);
        QFETCH(bool, lower);
        QFETCH(QJsonArray, order);
        PipelineBoardScreen* screen = env->open(smallBoard());
        QVERIFY(screen);
        QVERIFY(dropped(screen, [&] {
            QVERIFY(env->drag(screen, dragged, PipelineBoardEnv::onCard(screen, onto, lower)));
        }));
        QCOMPARE(env->sent(),
                 (QStringList{QStringLiteral("POST /deals/reorder"), QStringLiteral("GET /deals/board")}));
        QCOMPARE(body(env->backend->requests().at(0)),
                 (QJsonObject{{QStringLiteral("stageId"), 10}, {QStringLiteral("order"), order}}));
    }

    void aDropOnItsOwnTileSendsNothing_data() {
        QTest::addColumn<bool>("lower");
        QTest::newRow("upper half") << false;
        QTest::newRow("lower half") << true;
    }
    void aDropOnItsOwnTileSendsNothing() {
        QFETCH(bool, lower);
        PipelineBoardScreen* screen = env->open(smallBoard());
        QVERIFY(screen);
        QVERIFY(dropped(screen,
                        [&] { QVERIFY(env->drag(screen, 2, PipelineBoardEnv::onCard(screen, 2, lower))); }));
        QVERIFY(env->backend->requests().isEmpty());
        QCOMPARE(PipelineBoardEnv::tileIds(screen, 10), (QList<qint64>{1, 2, 3}));
    }

    void aFailedMoveSaysSoSendsNothingMoreAndPutsTheTileBack() {
        env->backend->on(
            "POST", QStringLiteral("/deals/*/move"),
            FakeReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Stage closed")}}, 500));
        PipelineBoardScreen* screen = env->open(smallBoard());
        QVERIFY(screen);
        QVERIFY(
            dropped(screen, [&] { QVERIFY(env->drag(screen, 1, PipelineBoardEnv::onColumn(screen, 30))); }));
        QCOMPARE(env->snackText(), QStringLiteral("Couldn’t move the deal: stage closed."));
        QCOMPARE(env->sent(),
                 (QStringList{QStringLiteral("POST /deals/1/move"), QStringLiteral("GET /deals/board")}));
        QCOMPARE(PipelineBoardEnv::tileIds(screen, 10), (QList<qint64>{1, 2, 3}));
        QVERIFY(PipelineBoardEnv::tileIds(screen, 30).isEmpty());
    }

    void aFilingFailureIsReportedAndTheMoveStands() {
        env->groups->store().setSignedInUser(std::nullopt);
        PipelineBoardScreen* screen = openWithWonColumn();
        QVERIFY(screen);
        QVERIFY(
            dropped(screen, [&] { QVERIFY(env->drag(screen, 4, PipelineBoardEnv::onColumn(screen, 40))); }));
        QVERIFY2(env->snackText().startsWith(QStringLiteral("Deal moved, but the Customers group failed: ")),
                 qPrintable(env->snackText()));
        QCOMPARE(env->backend->count("POST", QStringLiteral("/deals/4/move")), 1);
        QCOMPARE(env->backend->count("POST", QStringLiteral("/deals/reorder")), 1);
    }

    // A board closed while a drop's move is on its way: nothing more is sent, nothing shown.
    void closingTheBoardMidDropStopsQuietly() {
        PipelineBoardScreen* screen = env->open(smallBoard());
        QVERIFY(screen);
        QPointer<PipelineBoardScreen> board(screen);
        env->backend->handle("POST", QStringLiteral("/deals/*/move"), [this, board](const FakeRequest&) {
            env->nav->pop();
            delete board.data();  // gone before its reply arrives
            return FakeReply::json(QJsonObject{});
        });
        const BoardData data = screen->controller().board();
        awaitTask(screen->controller().dropTask(data.dealsFor(10).at(0), data.stages.at(3), DealDropPoint{}));
        QVERIFY(!board);
        QCOMPARE(env->sent(), QStringList{QStringLiteral("POST /deals/1/move")});
        QVERIFY(env->groupsEnv->stored().isEmpty());
        QVERIFY(env->snackText().isEmpty());
    }
};

QTEST_MAIN(TstBoardDrops)
#include "tst_board_drops.moc"
