// The board screen as a user sees it: the empty board, the filter bar, the columns' layout,
// searching, opening a deal, and which tiles may be picked up and dropped where.
#include "board_env.h"

#include "core/widgets/state_view.h"
#include "features/pipeline/pipeline_pages.h"
#include "velmora_design/chip.h"
#include "velmora_design/velmora_icons.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

using namespace kelvanto;
using namespace kelvanto::test;

class TstBoardScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<PipelineBoardEnv> env;

    static bool reloads(PipelineBoardScreen* screen, const std::function<void()>& action) {
        QSignalSpy loaded(&screen->controller(), &PipelineBoardController::loadFinished);
        action();
        return loaded.wait(5000);
    }
    static QLabel* labelWithText(QWidget* in, const QString& text) {
        for (QLabel* l : in->findChildren<QLabel*>())
            if (l->isVisible() && l->text() == text) return l;
        return nullptr;
    }

private slots:
    void init() {
        env = std::make_unique<PipelineBoardEnv>();
        QVERIFY(env->start());
    }
    void cleanup() { env.reset(); }

    void aBoardWithoutStagesOffersToSetThemUp() {
        PipelineBoardScreen* screen = env->open(boardJson({}, {}));
        QVERIFY(screen);
        QCOMPARE(screen->stateView()->face(), StateFace::empty);
        QVERIFY(labelWithText(screen, QStringLiteral("No pipeline stages yet.")));
        QVERIFY(!screen->newDealButton()->isEnabled());
        auto* setUp = screen->findChild<QPushButton*>(QStringLiteral("setUpStagesButton"));
        QVERIFY(setUp);
        QTest::mouseClick(setUp, Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<StageAdminScreen*>(env->nav->current()));
        // Coming back loads the board again.
        env->board = smallBoard();
        QVERIFY(reloads(screen, [&] { env->nav->pop(); }));
        QCOMPARE(screen->stateView()->face(), StateFace::content);
        QVERIFY(screen->newDealButton()->isEnabled());
    }

    void aBoardWithStagesAndNoDealsShowsEveryColumn() {
        QJsonObject board = smallBoard();
        board.insert(QStringLiteral("deals"), QJsonArray{});
        PipelineBoardScreen* screen = env->open(board);
        QVERIFY(screen);
        QCOMPARE(screen->columns().size(), 5);
        for (StageColumn* c : screen->columns())
            QVERIFY(c->findChild<QLabel*>(QStringLiteral("emptyDropHint")));
        QCOMPARE(screen->filterBar()->countLabel()->text(), QStringLiteral("0 deals"));
        QCOMPARE(screen->filterBar()->countLabel()->property("velmoraTone").toString(),
                 QStringLiteral("onSurfaceVariant"));
    }

    // Typing filters at once; the count turns to the error colour when nothing is left; "Clear"
    // shows while anything is set (a lone space too) and puts everything back.
    void searchingNarrowsAtEveryKeystroke() {
        QJsonObject board = smallBoard();
        QJsonArray deals = board.value(QStringLiteral("deals")).toArray();
        deals.append(dealJson(5, 20, 20, {{QStringLiteral("companyName"), QStringLiteral("Acme Widgets")}}));
        board.insert(QStringLiteral("deals"), deals);
        PipelineBoardScreen* screen = env->open(board);
        QVERIFY(screen);
        PipelineFilterBar* bar = screen->filterBar();
        QCOMPARE(bar->countLabel()->text(), QStringLiteral("5 deals"));
        QVERIFY(!bar->clearButton()->isVisible());

        QTest::keyClicks(bar->searchField(), QStringLiteral("acme"));
        QCOMPARE(bar->countLabel()->text(), QStringLiteral("1 of 5 shown"));
        QCOMPARE(PipelineBoardEnv::tileIds(screen, 20), QList<qint64>{5});
        QVERIFY(bar->clearSearchAction()->isVisible());
        QTest::keyClicks(bar->searchField(), QStringLiteral("zzz"));
        QCOMPARE(bar->countLabel()->text(), QStringLiteral("0 of 5 shown"));
        QCOMPARE(bar->countLabel()->property("velmoraTone").toString(), QStringLiteral("error"));

        bar->searchField()->setText(QStringLiteral(" "));
        QCOMPARE(bar->countLabel()->text(), QStringLiteral("5 deals"));
        QVERIFY(bar->clearButton()->isVisible());
        QTest::mouseClick(bar->clearButton(), Qt::LeftButton);
        QVERIFY(bar->searchField()->text().isEmpty());
        QVERIFY(!bar->clearButton()->isVisible());
        QVERIFY(env->backend->requests().isEmpty());  // filtering never asks the backend
    }

    void theMineChipNeedsASignedInUser_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed in") << true;
        QTest::newRow("signed out") << false;
    }
    void theMineChipNeedsASignedInUser() {
        QFETCH(bool, signedIn);
        env = std::make_unique<PipelineBoardEnv>();
        QVERIFY(env->start(false, signedIn));
        PipelineBoardScreen* screen = env->open(smallBoard());
        QVERIFY(screen);
        QCOMPARE(screen->filterBar()->mineChip()->isVisible(), signedIn);
    }

    void thePipelineChoiceListsTheBoardsPipelines_data() {
        QTest::addColumn<QStringList>("sources");  // one per deal, "-" for none
        QTest::addColumn<QStringList>("items");    // empty: no drop-down
        QTest::newRow("none") << QStringList{QStringLiteral("-"), QStringLiteral(" ")} << QStringList{};
        QTest::newRow("imported and raised here")
            << QStringList{QStringLiteral("B"), QStringLiteral(" A "), QStringLiteral("-")}
            << QStringList{QStringLiteral("All pipelines"), QStringLiteral("A"), QStringLiteral("B"),
                           QStringLiteral("Created here")};
    }
    void thePipelineChoiceListsTheBoardsPipelines() {
        QFETCH(QStringList, sources);
        QFETCH(QStringList, items);
        QJsonArray deals;
        for (int i = 0; i < sources.size(); ++i) {
            QJsonObject extra;
            if (sources[i] != QLatin1String("-"))
                extra.insert(QStringLiteral("pipedrivePipeline"), sources[i]);
            deals.append(dealJson(i + 1, 10, 10 * (i + 1), extra));
        }
        QJsonObject board = smallBoard();
        board.insert(QStringLiteral("deals"), deals);
        PipelineBoardScreen* screen = env->open(board);
        QVERIFY(screen);
        QComboBox* box = screen->filterBar()->pipelineBox();
        QCOMPARE(box->isVisible(), !items.isEmpty());
        QStringList shown;
        for (int i = 0; i < box->count() && box->isVisible(); ++i) shown << box->itemText(i);
        QCOMPARE(shown, items);
        if (items.isEmpty()) return;
        box->setCurrentIndex(3);
        emit box->activated(3);
        QCOMPARE(screen->controller().pipeline(), std::optional<QString>(kNoPipeline));
        QCOMPARE(PipelineBoardEnv::tileIds(screen, 10), QList<qint64>{3});
    }

    // Five columns in a narrow window stay 260 wide and scroll sideways under a bar that is always
    // shown; a column out of sight makes its tiles when it is scrolled to; the place scrolled to
    // survives a reload.
    void aNarrowWindowScrollsSidewaysAndKeepsItsPlace() {
        env = std::make_unique<PipelineBoardEnv>();
        QVERIFY(env->start(false, true, QSize(900, 700)));
        QJsonArray stages;
        QJsonArray deals;
        for (int i = 1; i <= 5; ++i) {
            stages.append(stageJson(i, QStringLiteral("Stage %1").arg(i)));
            deals.append(dealJson(i, i, 10));
        }
        PipelineBoardScreen* screen = env->open(boardJson(stages, deals));
        QVERIFY(screen);
        QCOMPARE(screen->columns().size(), 5);
        QCOMPARE(screen->columnWidth(), 260.0);
        QCOMPARE(screen->columns().at(0)->width(), 260);
        QCOMPARE(screen->boardScroll()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QScrollBar* bar = screen->boardScroll()->horizontalScrollBar();
        QCOMPARE(PipelineBoardEnv::tileIds(screen, 1), QList<qint64>{1});
        QVERIFY(PipelineBoardEnv::tileIds(screen, 5).isEmpty());
        QCOMPARE(screen->column(5)->countLabel()->text(), QStringLiteral("1"));
        bar->setValue(bar->maximum());
        QCOMPARE(PipelineBoardEnv::tileIds(screen, 5), QList<qint64>{5});
        QVERIFY(bar->maximum() > 100);
        bar->setValue(100);
        QVERIFY(reloads(screen, [&] { QTest::mouseClick(screen->refreshButton(), Qt::LeftButton); }));
        QCOMPARE(screen->boardScroll()->horizontalScrollBar()->value(), 100);

        // A plain wheel over the board, where no column list takes it, moves it a column a notch.
        bar->setValue(0);
        QWidget* viewport = screen->boardScroll()->viewport();
        const auto turn = [&](int delta) {
            const QPointF at(10, 5);
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
        };
        turn(-120);
        QCOMPARE(bar->value(), 272);
        turn(120);
        QCOMPARE(bar->value(), 0);
    }

    void tappingATileOpensTheDealAndClosingItReloads() {
        PipelineBoardScreen* screen = env->open(smallBoard());
        QVERIFY(screen);
        PointerDraggable* tile = PipelineBoardEnv::slotOf(screen, 2)->draggable();
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
        QTRY_VERIFY(qobject_cast<DealDetailScreen*>(env->nav->current()));
        QCOMPARE(qobject_cast<DealDetailScreen*>(env->nav->current())->deal().dealId, 2);
        QVERIFY(reloads(screen, [&] { env->nav->pop(); }));
    }

    void aViewOnlyDealCannotBePickedUp() {
        QJsonObject board = smallBoard();
        board.insert(
            QStringLiteral("deals"),
            QJsonArray{dealJson(1, 10, 10, {{QStringLiteral("myPermission"), QStringLiteral("view")}}),
                       dealJson(2, 10, 20, {{QStringLiteral("myPermission"), QStringLiteral("edit")}})});
        PipelineBoardScreen* screen = env->open(board);
        QVERIFY(screen);
        QVERIFY(!PipelineBoardEnv::slotOf(screen, 1)->draggable()->isDragEnabled());
        QVERIFY(PipelineBoardEnv::slotOf(screen, 2)->draggable()->isDragEnabled());
        StageColumn* proposal = screen->column(30);
        env->drag(screen, 1, proposal, QPoint(proposal->width() / 2, proposal->height() / 2));
        QCoreApplication::processEvents();
        QVERIFY(!PipelineBoardEnv::slotOf(screen, 1)->draggable()->isDragging());
        QVERIFY(env->backend->requests().isEmpty());
        QCOMPARE(PipelineBoardEnv::tileIds(screen, 10), (QList<qint64>{1, 2}));
    }

    // Under a sort the column's order is not a manual one: a drop within the column is refused
    // everywhere in it, while another column still takes the deal.
    void aSortedColumnRefusesItsOwnDeals() {
        PipelineBoardScreen* screen = env->open(smallBoard());
        QVERIFY(screen);
        screen->controller().setSort(DealSort::newestFirst);
        QVERIFY(screen->filterBar()->sortInfo()->isVisible());
        DealSlot* third = PipelineBoardEnv::slotOf(screen, 3);
        QSignalSpy refused(third, &DealSlot::dropRequested);
        env->drag(screen, 1, third, PipelineBoardEnv::lowerHalf(third));
        QCoreApplication::processEvents();
        QCOMPARE(refused.count(), 0);
        QVERIFY(env->backend->requests().isEmpty());

        QSignalSpy done(&screen->controller(), &PipelineBoardController::dropFinished);
        StageColumn* qualified = screen->column(20);
        DealSlot* four = PipelineBoardEnv::slotOf(screen, 4);
        env->drag(screen, 1, qualified, four->mapTo(qualified, PipelineBoardEnv::lowerHalf(four)));
        QVERIFY(done.wait(5000));
        QCOMPARE(env->backend->count("POST", QStringLiteral("/deals/1/move")), 1);
        QCOMPARE(env->backend->requestsTo("POST", QStringLiteral("/deals/reorder"))
                     .at(0)
                     .json()
                     .toObject()
                     .value(QStringLiteral("order")),
                 QJsonValue(QJsonArray{4, 1}));
    }

    // Tiles are kept across redraws only while their deal is unchanged: a reload that renames a
    // deal shows the new title, and a long column makes more tiles as it is scrolled.
    void tilesFollowTheBoard() {
        QJsonObject board = smallBoard();
        QJsonArray deals = board.value(QStringLiteral("deals")).toArray();
        for (int i = 0; i < 30; ++i) deals.append(dealJson(100 + i, 30, 10 * (i + 1)));
        board.insert(QStringLiteral("deals"), deals);
        PipelineBoardScreen* screen = env->open(board);
        QVERIFY(screen);
        QPointer<DealSlot> kept = PipelineBoardEnv::slotOf(screen, 1);
        screen->filterBar()->searchField()->setText(QStringLiteral("Deal"));
        QCOMPARE(PipelineBoardEnv::slotOf(screen, 1), kept.data());

        deals.replace(0, dealJson(1, 10, 10, {{QStringLiteral("title"), QStringLiteral("Renamed deal")}}));
        board.insert(QStringLiteral("deals"), deals);
        env->board = board;
        QVERIFY(reloads(screen, [&] { screen->controller().reload(); }));
        QCOMPARE(PipelineBoardEnv::slotOf(screen, 1)
                     ->card()
                     ->findChild<QLabel*>(QStringLiteral("dealTitle"))
                     ->text(),
                 QStringLiteral("Renamed deal"));

        StageColumn* proposal = screen->column(30);
        const qsizetype made = proposal->tiles().size();
        QVERIFY(made < 30);
        QScrollBar* bar = proposal->findChild<QScrollArea*>(QStringLiteral("stageList"))->verticalScrollBar();
        bar->setValue(bar->maximum());
        QTRY_VERIFY(proposal->tiles().size() > made);
    }

    void theHelpNamesTheBoardsPipelines() {
        const HelpContent none = PipelineBoardScreen::helpContent({});
        QVERIFY(!none.sections.at(1).body.contains(QStringLiteral("merged")));
        QVERIFY(none.sections.at(0).body.startsWith(QStringLiteral("Each column is a pipeline stage")));
        QVERIFY(none.sections.at(0).body.contains(QStringLiteral("Drag a tile to another column")));
        const HelpContent two = PipelineBoardScreen::helpContent(
            {QStringLiteral("Sales"), QStringLiteral("Renewals"), kNoPipeline});
        QVERIFY(two.sections.at(1).body.contains(QStringLiteral("(Sales, Renewals)")));
        QVERIFY(!two.sections.at(1).body.contains(kNoPipeline));
    }
};

QTEST_MAIN(TstBoardScreen)
#include "tst_board_screen.moc"
