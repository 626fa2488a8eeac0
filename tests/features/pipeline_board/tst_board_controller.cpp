// The board without its widgets: column widths, the count, the filters, which columns show, an
// older load against a newer one, and where a drop lands while filters hide deals of the column.
#include "board_env.h"

using namespace kelvanto;
using namespace kelvanto::test;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(kelvanto::DealStatusFilter)
Q_DECLARE_METATYPE(std::function<void(kelvanto::PipelineBoardController&)>)

class TstBoardController : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<PipelineBoardController> controller;
    std::optional<QString> uid = QStringLiteral("u1");

    void loadBoard(const QJsonObject& board) {
        backend->onJson("GET", QStringLiteral("/deals/board"), board);
        awaitTask(controller->load());
        backend->clearRequests();
    }

    static QList<qint64> ids(const QList<Deal>& deals) {
        QList<qint64> out;
        for (const Deal& d : deals) out.append(d.dealId);
        return out;
    }

private slots:
    void init() {
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->start());
        backend->setFallback(FakeReply::json(QJsonObject{}));
        ApiClientOptions o;
        o.baseUrl = backend->baseUrl();
        api = std::make_unique<ApiClient>(o);
        uid = QStringLiteral("u1");
        controller = std::make_unique<PipelineBoardController>(api.get(), nullptr, [this] { return uid; });
    }
    void cleanup() {
        controller.reset();
        api.reset();
        backend.reset();
    }

    void columnWidth_data() {
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("available");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("sideways");
        QTest::newRow("three in 1,000") << 3 << 1000.0 << (988.0 / 3 - 12) << false;
        QTest::newRow("five in 1,000: the least, scrolling") << 5 << 1000.0 << 260.0 << true;
        QTest::newRow("one in 2,000: the most") << 1 << 2000.0 << 420.0 << false;
        QTest::newRow("none") << 0 << 800.0 << 300.0 << false;
    }
    void columnWidth() {
        QFETCH(int, columns);
        QFETCH(double, available);
        QFETCH(double, width);
        QFETCH(bool, sideways);
        QCOMPARE(boardColumnWidth(columns, available), width);
        QCOMPARE(boardScrollsSideways(columns, width, available), sideways);
    }

    void countText_data() {
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("text");
        QTest::newRow("all shown") << 57 << 57 << "57 deals";
        QTest::newRow("one") << 1 << 1 << "1 deal";
        QTest::newRow("empty board") << 0 << 0 << "0 deals";
        QTest::newRow("some hidden") << 12 << 57 << "12 of 57 shown";
        QTest::newRow("all hidden") << 0 << 57 << "0 of 57 shown";
    }
    void countText() {
        QFETCH(int, shown);
        QFETCH(int, total);
        QFETCH(QString, text);
        QCOMPARE(boardCountText(shown, total), text);
    }

    void filtersActive_data() {
        QTest::addColumn<std::function<void(PipelineBoardController&)>>("change");
        QTest::addColumn<bool>("active");
        using F = std::function<void(PipelineBoardController&)>;
        QTest::newRow("nothing") << F([](PipelineBoardController&) {}) << false;
        QTest::newRow("a search of one space")
            << F([](PipelineBoardController& c) { c.setSearch(QStringLiteral(" ")); }) << true;
        QTest::newRow("a sort") << F([](PipelineBoardController& c) { c.setSort(DealSort::nameAZ); }) << true;
        QTest::newRow("mine") << F([](PipelineBoardController& c) { c.setMineOnly(true); }) << true;
        QTest::newRow("deals raised here")
            << F([](PipelineBoardController& c) { c.setPipeline(kNoPipeline); }) << true;
        QTest::newRow("every status")
            << F([](PipelineBoardController& c) { c.setStatus(DealStatusFilter::all); }) << true;
        QTest::newRow("cleared") << F([](PipelineBoardController& c) {
            c.setAttentionOnly(true);
            c.setSearch(QStringLiteral("x"));
            c.clearFilters();
        }) << false;
    }
    void filtersActive() {
        QFETCH(std::function<void(PipelineBoardController&)>, change);
        QFETCH(bool, active);
        change(*controller);
        QCOMPARE(controller->filtersActive(), active);
    }

    // Empty won and lost columns go under the open filter, other empty ones stay; under another
    // status every empty column goes; with nothing shown at all every column stays.
    void whichColumnsShow_data() {
        QTest::addColumn<DealStatusFilter>("status");
        QTest::addColumn<QJsonArray>("deals");
        QTest::addColumn<QList<qint64>>("columns");
        QTest::newRow("open: empty Won and Lost hidden")
            << DealStatusFilter::open << QJsonArray{dealJson(1, 10, 10)} << QList<qint64>{10, 20, 30};
        QTest::newRow("won: only columns with won deals")
            << DealStatusFilter::won
            << QJsonArray{dealJson(1, 10, 10),
                          dealJson(2, 40, 10, {{QStringLiteral("status"), QStringLiteral("won")}})}
            << QList<qint64>{40};
        QTest::newRow("nothing shown: every column")
            << DealStatusFilter::lost << QJsonArray{dealJson(1, 10, 10)} << QList<qint64>{10, 20, 30, 40, 50};
        QTest::newRow("no deals: every column")
            << DealStatusFilter::open << QJsonArray{} << QList<qint64>{10, 20, 30, 40, 50};
    }
    void whichColumnsShow() {
        QFETCH(DealStatusFilter, status);
        QFETCH(QJsonArray, deals);
        QFETCH(QList<qint64>, columns);
        QJsonObject board = smallBoard();
        board.insert(QStringLiteral("deals"), deals);
        loadBoard(board);
        controller->setStatus(status);
        QList<qint64> shown;
        for (const BoardColumnView& c : controller->view().columns) shown.append(c.stage.stageId);
        QCOMPARE(shown, columns);
        QCOMPARE(controller->view().total, int(deals.size()));
    }

    // A reload whose deals no longer carry the chosen pipeline drops that filter; one that still
    // does keeps it.
    void aVanishedPipelineChoiceIsCleared() {
        QJsonObject board = smallBoard();
        board.insert(
            QStringLiteral("deals"),
            QJsonArray{
                dealJson(1, 10, 10, {{QStringLiteral("pipedrivePipeline"), QStringLiteral("Sales")}}),
                dealJson(2, 10, 20, {{QStringLiteral("pipedrivePipeline"), QStringLiteral("Renewals")}})});
        loadBoard(board);
        controller->setPipeline(QStringLiteral("Renewals"));
        QCOMPARE(controller->view().shown, 1);
        loadBoard(board);
        QCOMPARE(controller->pipeline(), std::optional<QString>(QStringLiteral("Renewals")));
        board.insert(QStringLiteral("deals"),
                     QJsonArray{dealJson(1, 10, 10,
                                         {{QStringLiteral("pipedrivePipeline"), QStringLiteral("Sales")}})});
        QSignalSpy changed(controller.get(), &PipelineBoardController::filtersChanged);
        loadBoard(board);
        QVERIFY(!controller->pipeline());
        QCOMPARE(changed.count(), 1);
        QVERIFY(!controller->filtersActive());
        QCOMPARE(controller->view().total, 1);
    }

    void mineShowsOnlyTheUsersDealsAndNothingWhenSignedOut() {
        QJsonObject board = smallBoard();
        board.insert(QStringLiteral("deals"),
                     QJsonArray{dealJson(1, 10, 10, {{QStringLiteral("ownerUid"), QStringLiteral("u1")}}),
                                dealJson(2, 10, 20, {{QStringLiteral("ownerUid"), QStringLiteral("u2")}})});
        loadBoard(board);
        controller->setMineOnly(true);
        QCOMPARE(ids(controller->view().columns.at(0).deals), (QList<qint64>{1}));
        uid.reset();
        QCOMPARE(ids(controller->view().columns.at(0).deals), (QList<qint64>{1, 2}));
    }

    // A slow first reply arriving after a second load has finished changes nothing.
    void anOlderLoadNeverReplacesANewerOne() {
        int calls = 0;
        backend->handle("GET", QStringLiteral("/deals/board"), [&calls](const FakeRequest&) {
            ++calls;
            const QJsonObject board =
                boardJson({stageJson(calls, QStringLiteral("Stage %1").arg(calls))}, {});
            return calls == 1 ? FakeReply::json(board).after(300ms) : FakeReply::json(board);
        });
        QCoro::Task<void> first = controller->load();
        QCoro::Task<void> second = controller->load();
        awaitTask(std::move(second));
        QCOMPARE(controller->board().stages.at(0).stageId, 2);
        awaitTask(std::move(first));
        QCOMPARE(controller->board().stages.at(0).stageId, 2);
        QVERIFY(!controller->isLoading());
    }

    // Where a drop lands while filters hide deals of the column: next to the tile it was dropped
    // on, with every deal of the stage renumbered and sent.
    void dropsUnderFilters_data() {
        QTest::addColumn<QJsonArray>("deals");
        QTest::addColumn<std::function<void(PipelineBoardController&)>>("filter");
        QTest::addColumn<qint64>("dragged");
        QTest::addColumn<qint64>("onto");  // 0: the column body
        QTest::addColumn<bool>("lower");
        QTest::addColumn<QJsonArray>("order");
        using F = std::function<void(PipelineBoardController&)>;
        const QJsonObject mine{{QStringLiteral("ownerUid"), QStringLiteral("u1")}};
        const QJsonObject theirs{{QStringLiteral("ownerUid"), QStringLiteral("u2")}};
        QTest::newRow("mine: after the tile dropped after, not after the colleague's deal")
            << QJsonArray{dealJson(1, 10, 10, mine), dealJson(2, 10, 20, theirs), dealJson(3, 10, 30, mine),
                          dealJson(4, 20, 10, mine)}
            << F([](PipelineBoardController& c) { c.setMineOnly(true); }) << qint64(4) << qint64(1) << true
            << QJsonArray{1, 4, 2, 3};
        QTest::newRow("open filter: the hidden won deal is renumbered and sent")
            << QJsonArray{dealJson(1, 10, 10),
                          dealJson(2, 10, 20, {{QStringLiteral("status"), QStringLiteral("won")}}),
                          dealJson(3, 10, 30), dealJson(4, 20, 10)}
            << F([](PipelineBoardController&) {}) << qint64(4) << qint64(1) << true << QJsonArray{1, 4, 2, 3};
        QTest::newRow("column body: after the last shown tile")
            << QJsonArray{dealJson(1, 10, 10),
                          dealJson(2, 10, 20, {{QStringLiteral("title"), QStringLiteral("zzz")}}),
                          dealJson(4, 20, 10)}
            << F([](PipelineBoardController& c) { c.setSearch(QStringLiteral("deal")); }) << qint64(4)
            << qint64(0) << false << QJsonArray{1, 4, 2};
        QTest::newRow("empty stage: the deal alone")
            << QJsonArray{dealJson(4, 20, 10)} << F([](PipelineBoardController&) {}) << qint64(4) << qint64(0)
            << false << QJsonArray{4};
    }
    void dropsUnderFilters() {
        QFETCH(QJsonArray, deals);
        QFETCH(std::function<void(PipelineBoardController&)>, filter);
        QFETCH(qint64, dragged);
        QFETCH(qint64, onto);
        QFETCH(bool, lower);
        QFETCH(QJsonArray, order);
        QJsonObject board = smallBoard();
        board.insert(QStringLiteral("deals"), deals);
        loadBoard(board);
        filter(*controller);
        const Deal deal = *std::find_if(controller->board().deals.begin(), controller->board().deals.end(),
                                        [dragged](const Deal& d) { return d.dealId == dragged; });
        DealDropPoint point;
        if (onto) point = DealDropPoint{onto, lower};
        awaitTask(controller->dropTask(deal, controller->board().stages.at(0), point));

        const QList<FakeRequest> moves =
            backend->requestsTo("POST", QStringLiteral("/deals/%1/move").arg(dragged));
        QCOMPARE(moves.size(), 1);
        qint64 sortOrder = 0;
        for (int i = 0; i < order.size(); ++i)
            if (order.at(i).toInteger() == dragged) sortOrder = i * 10 + 10;
        QCOMPARE(moves.at(0).json().toObject(),
                 (QJsonObject{{QStringLiteral("stageId"), 10}, {QStringLiteral("sortOrder"), sortOrder}}));
        const QList<FakeRequest> reorders = backend->requestsTo("POST", QStringLiteral("/deals/reorder"));
        QCOMPARE(reorders.size(), 1);
        QCOMPARE(reorders.at(0).json().toObject().value(QStringLiteral("order")).toArray(), order);
    }
};

QTEST_MAIN(TstBoardController)
#include "tst_board_controller.moc"
