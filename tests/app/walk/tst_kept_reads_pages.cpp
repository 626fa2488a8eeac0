// What a page keeps on show when it reads again and the server goes quiet, in the program as main
// starts it: the deal page after a stage move, a lead's timeline on Refresh, a company's history on
// its own Refresh, and the stage lists after an add keep what they showed, say they wait for the
// server, and show the server's answer once it comes, with nobody pressing Refresh.
#include "walk_frame.h"

#include "app/kelvanto_app.h"
#include "core/health/backend_health_service.h"
#include "core/nav/navigator.h"
#include "core/nav/screen_openers.h"
#include "core/nav/shell_services.h"
#include "core/widgets/stage_progress_bar.h"
#include "core/widgets/state_view.h"
#include "features/company/company_detail_screen.h"
#include "features/company/company_page_controller.h"
#include "features/company/widgets/company_timeline_card.h"
#include "features/leads/board/lead_stage_admin_screen.h"
#include "features/leads/lead_page/lead_detail_screen.h"
#include "features/pipeline/board/stage_admin_screen.h"
#include "features/pipeline/deal_page/deal_detail_screen.h"
#include "features/pipeline/deal_page/deal_timeline.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;

// Names of their own: the walk's test files share one unit in a unity build.
namespace {

const QString kWaitingNote = QStringLiteral("Waiting for the server — showing what was loaded before.");

bool seenNow(const QWidget* w) {
    return w && w->isVisible() && w->width() > 0 && w->height() > 0 && w->window()->isVisible();
}

// The note above what `view` keeps on show, as the user reads it; empty when there is none.
QString noteOf(const StateView* view) {
    for (auto* text : view->findChildren<QLabel*>(QStringLiteral("stateNoteText")))
        if (seenNow(text)) return text->text();
    return QString();
}

bool spinnerIn(const QWidget* root) {
    for (QWidget* w : root->findChildren<QWidget*>(QStringLiteral("stateLoading")))
        if (seenNow(w)) return true;
    return false;
}

// What `view` showed before the read is on show still, with no spinner or error face in its place.
bool keeps(const StateView* view, const QWidget* shown) {
    return view->currentWidget() == shown && seenNow(shown) &&
           (view->face() == StateFace::content || view->face() == StateFace::empty) && !spinnerIn(view);
}

}  // namespace

class TstKeptReadsPages : public QObject {
    Q_OBJECT

    WalkFrame frame;

    QWidget* main() const { return &frame.window(); }
    Navigator& nav() const { return frame.navigator(); }

    // The backend falls into `trouble` at the first read of a path starting with `prefix`: the
    // write before it is answered, the page's read after it is not.
    void troubleFromRead(const QString& prefix, WalkFrame::Trouble trouble) {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(&frame.backend(), &FakeBackend::requestReceived, this,
                              [this, prefix, trouble, connection](const FakeRequest& request) {
                                  if (request.method != "GET" || !request.path.startsWith(prefix)) return;
                                  disconnect(*connection);
                                  frame.setTrouble(trouble);
                              });
    }

    // The page pushed on top, once it is there; null when it never came.
    template <typename Screen>
    Screen* pushedPage() {
        (void)QTest::qWaitFor([this] { return qobject_cast<Screen*>(nav().current()) != nullptr; }, 15000);
        return qobject_cast<Screen*>(nav().current());
    }

    static void troubleRows() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("hangs");
        for (int width : {1280, 700}) {
            QTest::addRow("%d px, no answer", width) << width << true;
            QTest::addRow("%d px, 503", width) << width << false;
        }
    }

private slots:
    void initTestCase() {
        QString why;
        if (!frame.start(&why)) QFAIL(qPrintable(why));
    }

    void cleanup() {
        frame.setTrouble(WalkFrame::Trouble::none);
        while (nav().depth() > 1) nav().pop();
        frame.closeLeftovers();
        main()->resize(1280, 800);
        QVERIFY(frame.goTo(AppDestination::settings));
        frame.settle();
        // The next test starts with the server heard again.
        if (BackendHealthService* health = ShellServices::get().backendHealth)
            QTRY_VERIFY_WITH_TIMEOUT(health->state() == BackendHealth::up && health->failureCount() == 0,
                                     15000);
    }

    // A stage move is read back: the deal stays on show while the read waits.
    void theDealPageKeepsTheDealWhenReadAfterAMove_data() { troubleRows(); }
    void theDealPageKeepsTheDealWhenReadAfterAMove() {
        QFETCH(int, width);
        QFETCH(bool, hangs);
        const WalkFrame::Trouble trouble =
            hangs ? WalkFrame::Trouble::hangs : WalkFrame::Trouble::unavailable;
        main()->resize(width, 800);
        QVERIFY(frame.goTo(AppDestination::pipeline));
        WalkContext c{frame, {}};
        QVERIFY2(clickRow(QStringLiteral("stageList"), 0)(c), qPrintable(c.why));
        auto* page = pushedPage<DealDetailScreen>();
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading() && page->stages() && page->canEdit(), 15000);
        frame.settle();
        StateView* view = page->stateView();
        QWidget* shown = view->currentWidget();
        QVERIFY(keeps(view, shown));

        // An open stage other than the deal's own.
        StageProgressBar* bar = page->stageBar();
        QAbstractButton* target = nullptr;
        qint64 targetId = 0;
        for (int i = 0; i < bar->visibleCount() && !target; ++i) {
            if (bar->isCurrent(i) || !bar->isTappable(i)) continue;
            for (const PipelineStage& s : *page->stages())
                if (s.stageId == bar->stepButton(i)->step().id && !s.isWon && !s.isLost) {
                    target = bar->stepButton(i);
                    targetId = s.stageId;
                }
        }
        QVERIFY2(target, "no open stage to move the deal to");

        troubleFromRead(QStringLiteral("/deals/%1/").arg(page->deal().dealId), trouble);
        target->click();
        QTRY_VERIFY_WITH_TIMEOUT(page->isLoading() || page->hasLoadError(), 10000);
        QVERIFY2(keeps(view, shown), "the deal gave way as the read began");
        QTRY_COMPARE_WITH_TIMEOUT(noteOf(view), kWaitingNote, 10000);
        frame.shootInThemes(QStringLiteral("deal_page_waiting"));
        QVERIFY2(keeps(view, shown), "the deal gave way while the server was silent");
        QVERIFY(seenNow(page->timeline()));

        frame.setTrouble(WalkFrame::Trouble::none);
        QTRY_VERIFY_WITH_TIMEOUT(page->detail() && page->detail()->deal.stageId == targetId &&
                                     !page->isLoading() && !page->hasLoadError(),
                                 15000);
        QTRY_COMPARE(noteOf(view), QString());
        QVERIFY(keeps(view, shown));
    }

    // Refresh on a lead's page keeps its timeline on show while the read waits.
    void aLeadsTimelineStaysWhenRefreshed_data() { troubleRows(); }
    void aLeadsTimelineStaysWhenRefreshed() {
        QFETCH(int, width);
        QFETCH(bool, hangs);
        const WalkFrame::Trouble trouble =
            hangs ? WalkFrame::Trouble::hangs : WalkFrame::Trouble::unavailable;
        main()->resize(width, 800);
        QVERIFY(frame.goTo(AppDestination::leads));
        WalkContext c{frame, {}};
        QVERIFY2(clickRow(QStringLiteral("leadColumnView"), 0)(c), qPrintable(c.why));
        auto* page = pushedPage<LeadDetailScreen>();
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading() && !page->hasLoadError(), 15000);
        frame.settle();
        StateView* view = page->timelineState();
        QWidget* shown = view->currentWidget();
        QVERIFY(keeps(view, shown));

        QSignalSpy loaded(page, &LeadDetailScreen::loadFinished);
        frame.setTrouble(trouble);
        const QList<QKeySequence> refresh = QKeySequence::keyBindings(QKeySequence::Refresh);
        QVERIFY(!refresh.isEmpty());
        const QKeyCombination press = refresh.first()[0];
        // A window's shortcut goes to the active window only.
        main()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main()));
        QTest::keyClick(page, press.key(), press.keyboardModifiers());
        QTRY_VERIFY(page->isLoading() || page->hasLoadError());
        QVERIFY2(keeps(view, shown), "the timeline gave way as the read began");
        QTRY_COMPARE_WITH_TIMEOUT(noteOf(view), kWaitingNote, 10000);
        frame.shootInThemes(QStringLiteral("lead_timeline_waiting"));
        QVERIFY2(keeps(view, shown), "the timeline gave way while the server was silent");

        loaded.clear();
        frame.setTrouble(WalkFrame::Trouble::none);
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && !page->isLoading() && !page->hasLoadError(), 15000);
        QTRY_COMPARE(noteOf(view), QString());
        QVERIFY(seenNow(view->currentWidget()));
        QVERIFY(!spinnerIn(view));
    }

    // The history card's own Refresh keeps its entries on show while the read waits.
    void aCompanysHistoryStaysWhenRefreshed_data() { troubleRows(); }
    void aCompanysHistoryStaysWhenRefreshed() {
        QFETCH(int, width);
        QFETCH(bool, hangs);
        const WalkFrame::Trouble trouble =
            hangs ? WalkFrame::Trouble::hangs : WalkFrame::Trouble::unavailable;
        main()->resize(width, 800);
        QVERIFY(frame.goTo(AppDestination::watch));
        openCompany(nav().current(), QStringLiteral("09876543"), true);
        QTRY_VERIFY_WITH_TIMEOUT(nav().depth() == 2, 15000);
        // The page's own read done: a saved copy shown first is built again once it answers,
        // and the card with it.
        auto* company = qobject_cast<CompanyDetailScreen*>(nav().current());
        QVERIFY(company);
        QTRY_VERIFY_WITH_TIMEOUT(!company->controller()->isLoading() && !company->controller()->isShowingSavedCopy(),
                                 15000);
        frame.settle();
        CompanyTimelineCard* card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = company->findChild<CompanyTimelineCard*>()) != nullptr &&
                                     seenNow(card->listView()),
                                 15000);
        frame.settle();
        StateView* view = card->stateView();
        QListView* shown = card->listView();
        const int rows = shown->model()->rowCount();
        QVERIFY(rows > 0);

        frame.setTrouble(trouble);
        card->refreshButton()->click();
        QVERIFY2(keeps(view, shown), "the entries gave way as the read began");
        QVERIFY(seenNow(card->countLabel()));
        QTRY_COMPARE_WITH_TIMEOUT(noteOf(view), kWaitingNote, 10000);
        frame.shootInThemes(QStringLiteral("company_history_waiting"));
        QVERIFY2(keeps(view, shown), "the entries gave way while the server was silent");
        QCOMPARE(shown->model()->rowCount(), rows);

        frame.setTrouble(WalkFrame::Trouble::none);
        QTRY_VERIFY_WITH_TIMEOUT(noteOf(view).isEmpty() && card->refreshButton()->isEnabled(), 15000);
        QVERIFY(seenNow(card->listView()));
        QVERIFY(!spinnerIn(view));
        QCOMPARE(card->listView()->model()->rowCount(), rows);
    }

    // A stage added is read back: the list stays on show while the read waits, and the new stage
    // shows once the server answers.
    void theStageListsStayWhenReadAfterAnAdd_data() {
        QTest::addColumn<bool>("leads");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("hangs");
        QTest::newRow("deal stages, 1280 px, no answer") << false << 1280 << true;
        QTest::newRow("deal stages, 700 px, 503") << false << 700 << false;
        QTest::newRow("lead stages, 1280 px, 503") << true << 1280 << false;
        QTest::newRow("lead stages, 700 px, no answer") << true << 700 << true;
    }
    void theStageListsStayWhenReadAfterAnAdd() {
        QFETCH(bool, leads);
        QFETCH(int, width);
        QFETCH(bool, hangs);
        const WalkFrame::Trouble trouble =
            hangs ? WalkFrame::Trouble::hangs : WalkFrame::Trouble::unavailable;
        main()->resize(width, 800);
        QVERIFY(frame.goTo(leads ? AppDestination::leads : AppDestination::pipeline));
        WalkContext c{frame, {}};
        const Step editStages =
            leads ? openMenuOf(QStringLiteral("Edit stages")) : click(QStringLiteral("Edit stages"));
        QVERIFY2(editStages(c), qPrintable(c.why));
        QTRY_COMPARE_WITH_TIMEOUT(nav().depth(), 2, 15000);
        QWidget* page = nav().current();
        const auto names = [page, leads] {
            QStringList out;
            if (leads) {
                for (const LeadStage& s : qobject_cast<LeadStageAdminScreen*>(page)->stages()) out << s.name;
            } else {
                for (const PipelineStage& s : qobject_cast<StageAdminScreen*>(page)->stages()) out << s.name;
            }
            return out;
        };
        auto* view = page->findChild<StateView*>();
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(view->face() == StateFace::content, 15000);
        frame.settle();
        QWidget* shown = view->currentWidget();
        const QStringList before = names();
        const QString name = QStringLiteral("Kept %1").arg(QString::fromLatin1(QTest::currentDataTag()));

        troubleFromRead(leads ? QStringLiteral("/leads/stages") : QStringLiteral("/deals/stages"), trouble);
        QVERIFY2(click(QStringLiteral("Add stage"))(c), qPrintable(c.why));
        QVERIFY2(type(QStringLiteral("stageNameField"), name)(c), qPrintable(c.why));
        QVERIFY2(clickNamed(QStringLiteral("stageNameSave"))(c), qPrintable(c.why));
        QTRY_VERIFY_WITH_TIMEOUT(
            view->note() != StateView::Note::none || spinnerIn(view) || view->face() == StateFace::error,
            10000);
        QVERIFY2(keeps(view, shown), "the stages gave way as the read began");
        QTRY_COMPARE_WITH_TIMEOUT(noteOf(view), kWaitingNote, 10000);
        frame.shootInThemes(QStringLiteral("stage_list_waiting"));
        QVERIFY2(keeps(view, shown), "the stages gave way while the server was silent");
        QCOMPARE(names(), before);

        frame.setTrouble(WalkFrame::Trouble::none);
        QTRY_VERIFY_WITH_TIMEOUT(names().contains(name), 15000);
        QTRY_COMPARE(noteOf(view), QString());
        QVERIFY(keeps(view, shown));
    }
};

QTEST_MAIN(TstKeptReadsPages)
#include "tst_kept_reads_pages.moc"
