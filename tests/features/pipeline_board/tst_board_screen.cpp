// The board screen as a user sees it: the empty board, the filter bar, the columns' layout,
// searching, opening a deal, and which tiles may be picked up and dropped where.
#include "board_env.h"

#include "core/widgets/state_view.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/pipeline/pipeline_pages.h"
#include "velmora_design/chip.h"
#include "velmora_design/velmora_icons.h"

#include <QAbstractItemModelTester>
#include <QApplication>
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

    // "New deal" asks the server nothing before its sheet shows: with the server not answering the
    // sheet opens at once with the board's stages and says its companies load, and takes them when
    // the server answers again.
    void newDealOpensItsSheetAtOnceWhileTheServerHangs() {
        env->board = smallBoard();
        ContactListsRepository lists(*env->api);
        auto* screen = new PipelineBoardScreen({env->api.get(), env->groups.get(), &lists}, *env->auth);
        QSignalSpy loaded(&screen->controller(), &PipelineBoardController::loadFinished);
        env->nav->push(screen);
        QVERIFY(loaded.wait(5000));
        env->backend->onJson("GET", QStringLiteral("/contact-lists/company-contacts"),
                             QJsonObject{{QStringLiteral("companies"), QJsonArray{}}});
        env->backend->pause();
        QTest::mouseClick(screen->newDealButton(), Qt::LeftButton);
        CreateDealSheet* sheet = nullptr;
        const auto shown = [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                QList<CreateDealSheet*> found = top->findChildren<CreateDealSheet*>();
                if (auto* self = qobject_cast<CreateDealSheet*>(top)) found.append(self);
                for (CreateDealSheet* s : found)
                    if (s->isVisible()) sheet = s;
            }
            return sheet != nullptr;
        };
        QVERIFY2(QTest::qWaitFor(shown, 1000), "the sheet waited for the server");
        QCOMPARE(sheet->stageField()->count(), 5);
        QVERIFY(labelWithText(sheet, QStringLiteral("Loading…")));
        QSignalSpy companies(sheet, &CreateDealSheet::companiesLoaded);
        env->backend->resume();
        QVERIFY(companies.wait(5000));
        QVERIFY(!labelWithText(sheet, QStringLiteral("Loading…")));
        sheet->reject();
        env->nav->pop();
    }

    // A board that fails to load says so; "Retry" loads it again.
    void aFailedLoadOffersRetry() {
        env->backend->onJson("GET", QStringLiteral("/deals/board"),
                             QJsonObject{{QStringLiteral("error"), QStringLiteral("down")}}, 503);
        auto* screen = new PipelineBoardScreen({env->api.get(), env->groups.get(), nullptr}, *env->auth);
        QSignalSpy loaded(&screen->controller(), &PipelineBoardController::loadFinished);
        env->nav->push(screen);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(screen->stateView()->face(), StateFace::error);
        auto* retry = screen->stateView()->findChild<QPushButton*>(QStringLiteral("stateRetry"));
        QVERIFY(retry);
        env->board = smallBoard();
        env->backend->handle("GET", QStringLiteral("/deals/board"),
                             [this](const FakeRequest&) { return FakeReply::json(env->board); });
        QVERIFY(reloads(screen, [&] { QTest::mouseClick(retry, Qt::LeftButton); }));
        QCOMPARE(screen->stateView()->face(), StateFace::content);
        // The open deals' stages; the closed ones stay out while they hold nothing shown.
        QCOMPARE(screen->columns().size(), screen->controller().view().columns.size());
        QVERIFY(!screen->columns().isEmpty());
    }

    void aBoardWithStagesAndNoDealsShowsEveryColumn() {
        QJsonObject board = smallBoard();
        board.insert(QStringLiteral("deals"), QJsonArray{});
        PipelineBoardScreen* screen = env->open(board);
        QVERIFY(screen);
        // The open deals' stages; the closed ones stay out while they hold nothing shown.
        QCOMPARE(screen->columns().size(), screen->controller().view().columns.size());
        QVERIFY(!screen->columns().isEmpty());
        for (StageColumn* c : screen->columns()) {
            QVERIFY(c->emptyHint()->isVisible());
            QCOMPARE(c->emptyHint()->text(), QStringLiteral("Drop a deal here"));
            QVERIFY(!c->view()->isVisible());
        }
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
        const int barHeight = bar->heightForWidth(bar->width());

        QTest::keyClicks(bar->searchField(), QStringLiteral("acme"));
        // "Clear" appearing does not push the board down.
        QVERIFY(bar->clearButton()->isVisible());
        QCOMPARE(bar->heightForWidth(bar->width()), barHeight);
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
    // shown; a column out of sight shows its cards when it is scrolled to; the place scrolled to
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
        // The open deals' stages; the closed ones stay out while they hold nothing shown.
        QCOMPARE(screen->columns().size(), screen->controller().view().columns.size());
        QVERIFY(!screen->columns().isEmpty());
        QCOMPARE(screen->columnWidth(), 260.0);
        QCOMPARE(screen->columns().at(0)->width(), 260);
        QCOMPARE(screen->boardScroll()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QScrollBar* bar = screen->boardScroll()->horizontalScrollBar();
        // Whether the first card of a column lies within the board's view.
        const auto inSight = [&](qint64 stageId) {
            StageColumn* c = screen->column(stageId);
            const QRect card = c->view()->cardRect(0);
            const QRect shown(c->view()->viewport()->mapTo(screen->boardScroll()->viewport(), card.topLeft()),
                              card.size());
            return !card.isEmpty() && screen->boardScroll()->viewport()->rect().contains(shown);
        };
        QCOMPARE(PipelineBoardEnv::tileIds(screen, 5), QList<qint64>{5});
        QVERIFY(inSight(1));
        QVERIFY(!inSight(5));
        QCOMPARE(screen->column(5)->countLabel()->text(), QStringLiteral("1"));
        bar->setValue(bar->maximum());
        QVERIFY(inSight(5));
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

    // At 700 px "New deal" floats over the lower end of a column. Scrolled to its end, a long
    // column's last card stops clear of the button, wherever the board is scrolled sideways.
    void aLongColumnsLastCardClearsTheNewDealButton() {
        env = std::make_unique<PipelineBoardEnv>();
        QVERIFY(env->start(false, true, QSize(700, 800)));
        QJsonArray stages;
        QJsonArray deals;
        for (int s = 1; s <= 3; ++s) {
            stages.append(stageJson(s, QStringLiteral("Stage %1").arg(s)));
            for (int i = 0; i < 25; ++i) deals.append(dealJson(s * 100 + i, s, 10 * (i + 1)));
        }
        PipelineBoardScreen* screen = env->open(boardJson(stages, deals));
        QVERIFY(screen);
        QPushButton* button = screen->newDealButton();
        QTRY_VERIFY(button->isVisible());
        const QRect buttonRect(button->mapTo(screen, QPoint(0, 0)), button->size());
        QScrollBar* sideways = screen->boardScroll()->horizontalScrollBar();
        int underButton = 0;
        for (const int x : {sideways->minimum(), sideways->maximum()}) {
            sideways->setValue(x);
            for (StageColumn* c : screen->columns()) {
                DealColumnView* list = c->view();
                const QRect listRect(list->mapTo(screen, QPoint(0, 0)), list->size());
                if (!listRect.intersects(buttonRect)) continue;
                ++underButton;
                QScrollBar* bar = list->verticalScrollBar();
                QVERIFY(bar->maximum() > 0);
                bar->setValue(bar->maximum());
                const int last = list->model()->rowCount() - 1;
                const QRect card = list->cardRect(last);
                QVERIFY(!card.isEmpty());
                const QRect shown(list->viewport()->mapTo(screen, card.topLeft()), card.size());
                QVERIFY2(!shown.intersects(buttonRect),
                         qPrintable(QStringLiteral("stage %1: card bottom %2, button top %3")
                                        .arg(c->stage().stageId)
                                        .arg(shown.bottom())
                                        .arg(buttonRect.top())));
                QVERIFY(listRect.contains(shown));
            }
        }
        QVERIFY(underButton > 0);
    }

    void tappingATileOpensTheDealAndClosingItReloads() {
        PipelineBoardScreen* screen = env->open(smallBoard());
        QVERIFY(screen);
        DealColumnView* view = screen->column(10)->view();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cardRect(1).center());
        QTRY_VERIFY(qobject_cast<DealDetailScreen*>(env->nav->current()));
        QCOMPARE(qobject_cast<DealDetailScreen*>(env->nav->current())->deal().dealId, 2);
        QVERIFY(reloads(screen, [&] { env->nav->pop(); }));
        // Return opens the card the keyboard is on.
        view->setFocus();
        view->setCurrentIndex(view->model()->index(2, 0));
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_VERIFY(qobject_cast<DealDetailScreen*>(env->nav->current()));
        QCOMPARE(qobject_cast<DealDetailScreen*>(env->nav->current())->deal().dealId, 3);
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
        DealColumnView* view = screen->column(10)->view();
        // A press and a move start a drag of the editable deal only.
        QSignalSpy started(view, &DealColumnView::dragStarted);
        const auto pressAndMove = [&](int row) {
            const QPoint from = view->cardRect(row).center();
            QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
            const QPoint to = from + QPoint(0, 2 * QApplication::startDragDistance());
            QMouseEvent move(QEvent::MouseMove, to, view->viewport()->mapToGlobal(to), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &move);
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
        };
        pressAndMove(0);
        QCOMPARE(started.size(), 0);
        pressAndMove(1);
        QCOMPARE(started.size(), 1);
        QVERIFY(!env->drag(screen, 1, PipelineBoardEnv::onColumn(screen, 30)));
        QCoreApplication::processEvents();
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
        QVERIFY(!env->drag(screen, 1, PipelineBoardEnv::onCard(screen, 3, true)));
        QVERIFY(!env->drag(screen, 1, PipelineBoardEnv::onColumn(screen, 10)));
        QCoreApplication::processEvents();
        QVERIFY(env->backend->requests().isEmpty());

        QSignalSpy done(&screen->controller(), &PipelineBoardController::dropFinished);
        QVERIFY(env->drag(screen, 1, PipelineBoardEnv::onCard(screen, 4, true)));
        QVERIFY(done.wait(5000));
        QCOMPARE(env->backend->count("POST", QStringLiteral("/deals/1/move")), 1);
        QCOMPARE(env->backend->requestsTo("POST", QStringLiteral("/deals/reorder"))
                     .at(0)
                     .json()
                     .toObject()
                     .value(QStringLiteral("order")),
                 QJsonValue(QJsonArray{4, 1}));
    }

    // Cards follow the board: a reload that renames a deal shows the new title, and a long column
    // shows its last cards when scrolled to its end. Neither a keystroke nor a reload moves a
    // column away from where it was scrolled to, or from the card the keyboard is on.
    void cardsFollowTheBoardAndColumnsKeepTheirPlace() {
        QJsonObject board = smallBoard();
        QJsonArray deals = board.value(QStringLiteral("deals")).toArray();
        for (int i = 0; i < 30; ++i) deals.append(dealJson(100 + i, 30, 10 * (i + 1)));
        board.insert(QStringLiteral("deals"), deals);
        PipelineBoardScreen* screen = env->open(board);
        QVERIFY(screen);
        QAbstractItemModelTester tester(screen->column(30)->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);

        deals.replace(0, dealJson(1, 10, 10, {{QStringLiteral("title"), QStringLiteral("Renamed deal")}}));
        board.insert(QStringLiteral("deals"), deals);
        env->board = board;
        QVERIFY(reloads(screen, [&] { screen->controller().reload(); }));
        const DealColumnModel* lead = screen->column(10)->model();
        QCOMPARE(lead->lookAt(lead->rowOf(1)).title, QStringLiteral("Renamed deal"));
        QVERIFY(lead->index(lead->rowOf(1))
                    .data(Qt::AccessibleTextRole)
                    .toString()
                    .startsWith(QStringLiteral("Renamed deal")));

        DealColumnView* proposal = screen->column(30)->view();
        QScrollBar* bar = proposal->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QVERIFY(!proposal->viewport()->rect().intersects(proposal->cardRect(29)));
        bar->setValue(bar->maximum());
        QVERIFY(proposal->viewport()->rect().intersects(proposal->cardRect(29)));

        bar->setValue(bar->maximum() / 2);
        const int scrolled = bar->value();
        proposal->setCurrentIndex(proposal->indexAt(QPoint(20, proposal->viewport()->height() / 2)));
        const qint64 current = proposal->currentIndex().data(DealColumnModel::DealIdRole).toLongLong();
        QVERIFY(current >= 100);
        screen->filterBar()->searchField()->setText(QStringLiteral("Deal"));
        QCOMPARE(bar->value(), scrolled);
        QCOMPARE(proposal->currentIndex().data(DealColumnModel::DealIdRole).toLongLong(), current);
        QVERIFY(reloads(screen, [&] { screen->controller().reload(); }));
        QCOMPARE(bar->value(), scrolled);
        QCOMPARE(proposal->currentIndex().data(DealColumnModel::DealIdRole).toLongLong(), current);
    }

    // Where a dragged deal would land shows as it hovers: a line above or below a card that takes
    // it, or the column lit where no card does; never for a deal of the column's own stage on the
    // column itself.
    void aHoveringDealShowsWhereItWouldLand_data() {
        QTest::addColumn<qint64>("dragged");
        QTest::addColumn<qint64>("overDeal");  // 0: over the foot of the column instead
        QTest::addColumn<qint64>("overStage");
        QTest::addColumn<bool>("lower");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("lit");
        QTest::addColumn<int>("line");  // the row the line is drawn at, -1 for none
        QTest::newRow("another stage's card, upper half")
            << qint64(4) << qint64(2) << qint64(10) << false << true << false << 1;
        QTest::newRow("its own column's card, lower half")
            << qint64(1) << qint64(3) << qint64(10) << true << true << false << 2;
        QTest::newRow("another column where no card is")
            << qint64(1) << qint64(0) << qint64(20) << false << true << true << -1;
        QTest::newRow("an empty column")
            << qint64(1) << qint64(0) << qint64(30) << false << true << true << -1;
        QTest::newRow("its own column where no card is")
            << qint64(1) << qint64(0) << qint64(10) << false << false << false << -1;
    }
    void aHoveringDealShowsWhereItWouldLand() {
        QFETCH(qint64, dragged);
        QFETCH(qint64, overDeal);
        QFETCH(qint64, overStage);
        QFETCH(bool, lower);
        QFETCH(bool, taken);
        QFETCH(bool, lit);
        QFETCH(int, line);
        PipelineBoardScreen* screen = env->open(smallBoard());
        QVERIFY(screen);
        StageColumn* source = PipelineBoardEnv::columnOf(screen, dragged);
        StageColumn* column = screen->column(overStage);
        const PipelineBoardEnv::Spot spot = overDeal ? PipelineBoardEnv::onCard(screen, overDeal, lower)
                                                     : PipelineBoardEnv::onColumn(screen, overStage);
        std::unique_ptr<QMimeData> data(
            source->model()->mimeData({source->model()->index(source->model()->rowOf(dragged), 0)}));
        const QPoint at = spot.widget->mapTo(env->window.get(), spot.pos);
        QWidget* target = env->dropTargetAt(at);
        QVERIFY(target);
        const QPoint pos = target->mapFrom(env->window.get(), at);
        QDragEnterEvent enter(pos, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(pos, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QCOMPARE(move.isAccepted(), taken);
        QCOMPARE(column->isHighlighted(), lit);
        QCOMPARE(column->view()->landingRow(), line);
        if (line >= 0) QCOMPARE(column->view()->landingBelow(), lower);
        QDragLeaveEvent leave;
        QApplication::sendEvent(target, &leave);
        QVERIFY(!column->isHighlighted());
        QCOMPARE(column->view()->landingRow(), -1);
        QVERIFY(env->backend->requests().isEmpty());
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
