// The deal page as a user meets it: what each access level offers, how it loads and reloads,
// closing and moving a deal, sending it back, the two layouts and the timeline.
#include "deal_env.h"

#include "core/nav/top_bar.h"
#include "core/widgets/date_time_pickers.h"
#include "core/widgets/outcome_chip.h"
#include "core/widgets/stage_progress_bar.h"
#include "core/widgets/state_view.h"
#include "features/pipeline/deal_page/add_activity_sheet.h"
#include "features/pipeline/deal_page/deal_sheets.h"
#include "features/pipeline/deal_page/deal_sidebar.h"
#include "features/pipeline/deal_page/deal_timeline.h"
#include "velmora_design/busy_button.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/velmora_theme_service.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {
FakeReply hanging() {
    FakeReply r;
    r.hang = true;
    return r;
}
QStringList tabTexts(DealDetailScreen* page) {
    QStringList out;
    for (int i = 0; i < page->tabBar()->count(); ++i) out << page->tabBar()->tabText(i);
    return out;
}
QStringList menuValues(DealDetailScreen* page) {
    QStringList out;
    QMenu* menu = page->buildMoreMenu();
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) out << a->data().toString();
    delete menu;
    return out;
}
bool stageBarTappable(DealDetailScreen* page) {
    StageProgressBar* bar = page->stageBar();
    for (int i = 0; i < bar->visibleCount(); ++i)
        if (bar->isTappable(i)) return true;
    return false;
}
// Clicks the card area of row `row` at the done (or delete) button.
void clickCardButton(DealTimelineView* view, int row, bool done) {
    QListView* list = view->list();
    const QRect item = list->visualRect(list->model()->index(row, 0));
    const QRect card = item.adjusted(8, 0, -8, -2);
    const QRect target = done ? DealTimelineDelegate::doneRect(card) : DealTimelineDelegate::deleteRect(card);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, target.center());
}
// The company search as a test answers it: the register number, or nothing when dismissed.
QCoro::Task<std::optional<QString>> answerMappingFor(bool chosen) {
    co_return chosen ? std::optional<QString>(QStringLiteral("01234567")) : std::nullopt;
}

}  // namespace

class TstDealPage : public QObject {
    Q_OBJECT

    // With KELVANTO_SHOTS_DIR set, `window` is saved there in the light, dark and classic themes to
    // be looked at.
    static void saveShots(QWidget* window, const QString& name) {
        const QString dir = qEnvironmentVariable("KELVANTO_SHOTS_DIR");
        if (dir.isEmpty()) return;
        velmora::VelmoraThemeService& themes = velmora::VelmoraThemeService::instance();
        const velmora::VelmoraThemeMode before = themes.mode();
        for (const auto& [mode, label] : {std::pair{velmora::VelmoraThemeMode::light, "light"},
                                          std::pair{velmora::VelmoraThemeMode::dark, "dark"},
                                          std::pair{velmora::VelmoraThemeMode::classic, "classic"}}) {
            themes.setMode(mode);
            QCoreApplication::processEvents();
            window->grab().save(dir + QStringLiteral("/%1-%2.png").arg(name, QLatin1String(label)));
        }
        themes.setMode(before);
    }

    std::unique_ptr<DealPageEnv> env;

private slots:
    void init() {
        env = std::make_unique<DealPageEnv>();
        QVERIFY(env->startPage());
    }
    void cleanup() {
        env.reset();
        BetaFeatures::resetForTests();
    }

    // ---- Access ----

    void accessDecidesTheActions_data() {
        QTest::addColumn<QString>("permission");
        QTest::addColumn<bool>("beta");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("share");
        QTest::addColumn<bool>("merge");
        QTest::newRow("full rights, beta off") << QString() << false << true << true << false;
        QTest::newRow("full rights, beta on") << QString() << true << true << true << true;
        QTest::newRow("view") << QStringLiteral("view") << true << false << false << false;
        QTest::newRow("edit, beta on") << QStringLiteral("edit") << true << true << false << false;
        QTest::newRow("manage, beta off") << QStringLiteral("manage") << false << true << true << false;
        QTest::newRow("manage, beta on") << QStringLiteral("manage") << true << true << true << true;
    }
    void accessDecidesTheActions() {
        QFETCH(QString, permission);
        QFETCH(bool, beta);
        QFETCH(bool, edit);
        QFETCH(bool, share);
        QFETCH(bool, merge);
        BetaFeatures::set(beta);
        if (!permission.isEmpty()) env->deal.insert(QStringLiteral("myPermission"), permission);
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        QCOMPARE(page->wonButton()->isVisible(), edit);
        QCOMPARE(page->lostButton()->isVisible(), edit);
        QCOMPARE(page->moreButton()->isVisible(), edit);
        QCOMPARE(page->addButton()->isVisible(), edit);
        QCOMPARE(stageBarTappable(page), edit);
        QCOMPARE(page->shareButton()->isVisible(), share);
        QCOMPARE(menuValues(page).contains(QStringLiteral("merge")), merge);
        QVERIFY(page->helpButton()->isVisible());
        // Viewing only is said on the top bar, with its reason; an editor sees no such sign.
        QWidget* sign = page->viewOnlySign();
        QCOMPARE(sign->isVisible(), !edit);
        QVERIFY(page->topBar()->isAncestorOf(sign));
        QVERIFY(sign->toolTip().contains(QStringLiteral("You can see this deal but not change it.")));
        // The stages offer no move in their tooltips, are greyed and take no click, while the
        // deal's own stage is still marked.
        StageProgressBar* bar = page->stageBar();
        QVERIFY(bar->visibleCount() > 1);
        QCOMPARE(bar->currentPosition(), std::optional<int>(1));
        QVERIFY(bar->isCurrent(1));
        QTRY_VERIFY(bar->stepButton(1)->isVisible());
        for (int i = 0; i < bar->visibleCount(); ++i) {
            StageStepButton* step = bar->stepButton(i);
            QCOMPARE(step->isEnabled(), edit);
            if (!step->isCurrent()) QCOMPARE(step->toolTip().contains(QStringLiteral("Move to")), edit);
        }
        if (!edit) {
            for (int i = 0; i < bar->visibleCount(); ++i) QTest::mouseClick(bar->stepButton(i), Qt::LeftButton);
            QCoreApplication::processEvents();
            QCOMPARE(page->deal().stageId, page->openingDeal().stageId);
            QCOMPARE(env->backend->count("POST", QStringLiteral("/deals/*/move")), 0);
        }
    }

    // The sign stays in view at both widths, open or closed, beside the deal's stage or outcome.
    void theViewOnlySignStaysInView_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("status");
        for (const int width : {1280, 700})
            for (const QString& status : {QStringLiteral("open"), QStringLiteral("won")})
                QTest::addRow("%d px, %s", width, qPrintable(status)) << width << status;
    }
    void theViewOnlySignStaysInView() {
        QFETCH(int, width);
        QFETCH(QString, status);
        env->deal.insert(QStringLiteral("myPermission"), QStringLiteral("view"));
        env->deal.insert(QStringLiteral("status"), status);
        if (status == QLatin1String("won")) env->deal.insert(QStringLiteral("stageId"), 40);
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        page->window()->resize(width, 800);
        QTRY_COMPARE(page->isWide(), page->width() >= DealDetailScreen::kWideFrom);
        QWidget* sign = page->viewOnlySign();
        QVERIFY(sign->isVisible());
        const QRect onBar(sign->mapTo(page->topBar(), QPoint(0, 0)), sign->size());
        QVERIFY2(page->topBar()->rect().contains(onBar), "the sign is cut off");
        StageProgressBar* bar = page->stageBar();
        QTRY_VERIFY(bar->isVisible());
        if (status == QLatin1String("open")) {
            QVERIFY(bar->currentPosition().has_value());
            QVERIFY(bar->stepButton(*bar->currentPosition())->isVisible());
        } else {
            QVERIFY(bar->findChild<OutcomeChip*>()->isVisible());
            // No way to reopen is offered to a viewer.
            QVERIFY(!bar->findChild<QLabel*>(QStringLiteral("closedText"))->text().contains(QStringLiteral("reopen")));
        }
        saveShots(page->window(), QStringLiteral("deal-view-only-%1-%2").arg(status).arg(width));
    }

    // A deal opened from an agenda row carries no rights and no company number: nothing is
    // offered until its detail says what the user may do.
    void anAgendaStandInOffersNothingUntilItsDetailLoads() {
        Deal standIn;
        standIn.dealId = 7;
        standIn.title = QStringLiteral("Acme renewal");
        env->backend->on("GET", QStringLiteral("/deals/*/detail"), refused(QStringLiteral("Nope"), 500));
        DealDetailScreen* page = env->openPage(standIn);
        QVERIFY(page);
        for (QWidget* w :
             {static_cast<QWidget*>(page->wonButton()), static_cast<QWidget*>(page->lostButton()),
              static_cast<QWidget*>(page->moreButton()), static_cast<QWidget*>(page->shareButton()),
              static_cast<QWidget*>(page->addButton())})
            QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
        QVERIFY(!stageBarTappable(page));
        // Nothing is said about viewing only before the rights are known.
        QVERIFY(!page->viewOnlySign()->isVisible());

        // Once a detail loads, the loaded deal decides: here view only.
        env->serveDetail();
        env->deal.insert(QStringLiteral("myPermission"), QStringLiteral("view"));
        QSignalSpy loaded(page, &DealDetailScreen::loadFinished);
        page->reload();
        QVERIFY(loaded.wait(5000));
        QVERIFY(!page->wonButton()->isVisible());
        QVERIFY(!page->moreButton()->isVisible());
        QVERIFY(page->viewOnlySign()->isVisible());
        env->deal.insert(QStringLiteral("myPermission"), QStringLiteral("manage"));
        page->reload();
        QVERIFY(loaded.wait(5000));
        QVERIFY(page->wonButton()->isVisible());
        QVERIFY(page->shareButton()->isVisible());
        QVERIFY(stageBarTappable(page));
        QVERIFY(!page->viewOnlySign()->isVisible());
    }

    // ---- Loading ----

    void theThreeRequestsGoOutTogether() {
        env->backend->on("GET", QStringLiteral("/deals/*/activities"), hanging());
        auto* page = new DealDetailScreen(env->openingDeal(), DealPageDependencies{env->api.get(), nullptr});
        env->nav->push(page);
        // The timeline never answers, yet the detail and stages were asked for.
        QTRY_COMPARE(env->backend->requests().size(), 3);
        QStringList paths;
        for (const FakeRequest& r : env->backend->requests()) paths << r.path;
        paths.sort();
        QCOMPARE(paths, (QStringList{QStringLiteral("/deals/7/activities"), QStringLiteral("/deals/7/detail"),
                                     QStringLiteral("/deals/stages")}));
        QVERIFY(!env->backend->requests().at(0).query.hasQueryItem(QStringLiteral("includeInactive")) ||
                env->backend->requests().at(0).path != QStringLiteral("/deals/stages"));
        QVERIFY(page->isLoading());
    }

    void aFailedDetailStillShowsTitleAndTimeline() {
        env->backend->on("GET", QStringLiteral("/deals/*/detail"), refused(QStringLiteral("Gone"), 500));
        env->activities = {
            activityJson(1, QStringLiteral("note"), {{QStringLiteral("subject"), QStringLiteral("Hi")}})};
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        QCOMPARE(page->topBar()->title(), QStringLiteral("Acme renewal"));
        QCOMPARE(page->stateView()->face(), StateFace::content);
        QCOMPARE(page->timeline()->model()->rowCount(), 1);
        QVERIFY(!page->sidebar());
    }

    // A deal deleted or merged meanwhile is "not found" in the deal page's words, not the
    // company register's.
    void aDealThatIsGoneSaysSoInItsOwnWords() {
        env->backend->on("GET", QStringLiteral("/deals/*/detail"),
                         refused(QStringLiteral("No such deal"), 404));
        env->backend->on("GET", QStringLiteral("/deals/*/activities"),
                         refused(QStringLiteral("No such deal"), 404));
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        QCOMPARE(page->stateView()->face(), StateFace::error);
        QWidget* face = page->stateView()->currentWidget();
        QCOMPARE(face->findChild<QLabel*>(QStringLiteral("stateErrorTitle"))->text(),
                 QStringLiteral("Deal not found"));
        const QString message = face->findChild<QLabel*>(QStringLiteral("stateErrorMessage"))->text();
        QVERIFY2(message.startsWith(QStringLiteral("This deal isn’t there any more")), qPrintable(message));
        QVERIFY(!message.contains(QStringLiteral("Companies House")));
    }

    // A reload whose detail and stage requests fail keeps what the last load brought.
    void aFailedReloadKeepsTheStageBarAndSidebar() {
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        QCOMPARE(page->stageBar()->visibleCount(), 3);
        QVERIFY(page->sidebar());
        env->backend->on("GET", QStringLiteral("/deals/stages"), refused(QStringLiteral("Down"), 500));
        env->backend->on("GET", QStringLiteral("/deals/*/detail"), refused(QStringLiteral("Down"), 500));
        QSignalSpy loaded(page, &DealDetailScreen::loadFinished);
        page->reload();
        QVERIFY(loaded.wait(5000));
        QCOMPARE(page->stageBar()->visibleCount(), 3);
        QVERIFY(page->sidebar());
        QVERIFY(page->sidebar()->isVisible());
    }

    void wonWithNoStageListEverLoadedSaysWhy() {
        env->backend->on("GET", QStringLiteral("/deals/stages"),
                         refused(QStringLiteral("Stages offline"), 500));
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        QVERIFY(DealPageEnv::settles(page, [&] { page->closeDeal(true); }));
        QCOMPARE(env->snackText(), QStringLiteral("Couldn’t load stages: stages offline."));
        QCOMPARE(env->backend->count("POST", QStringLiteral("/deals/*/move")), 0);
    }

    void lostWithNoLostStageSendsNothing() {
        env->stages = {stageJson(10, QStringLiteral("Lead")), stageJson(20, QStringLiteral("Qualified"))};
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        QVERIFY(DealPageEnv::settles(page, [&] { page->closeDeal(false); }));
        QCOMPARE(env->snackText(),
                 QStringLiteral("No Lost stage is set up — add one under Edit stages first."));
        QCOMPARE(velmora::DialogAnswers::lastTitle(), QString());
        QCOMPARE(env->backend->count("POST", QStringLiteral("/deals/*/move")), 0);
    }

    void anOlderSlowLoadNeverOverwritesANewerOne() {
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        // The first reload's timeline answers late with old entries; the second at once.
        int asked = 0;
        env->backend->handle("GET", QStringLiteral("/deals/*/activities"), [&asked](const FakeRequest&) {
            ++asked;
            const QJsonArray list{activityJson(asked, QStringLiteral("note"))};
            const FakeReply reply = FakeReply::json(QJsonObject{{QStringLiteral("activities"), list}});
            return asked == 1 ? reply.after(std::chrono::milliseconds(400)) : reply;
        });
        QSignalSpy loaded(page, &DealDetailScreen::loadFinished);
        QSignalSpy dropped(page, &DealDetailScreen::staleLoadDropped);
        page->reload();
        QTRY_COMPARE(asked, 1);
        page->reload();
        QVERIFY(loaded.wait(5000));
        QVERIFY(dropped.wait(5000));
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(page->activities().size(), 1);
        QCOMPARE(page->activities().at(0).activityId, 2);
    }

    void closingThePageWithRepliesOutstandingIsQuiet() {
        env->backend->on("GET", QStringLiteral("/deals/*/activities"),
                         FakeReply::json(QJsonObject{}).after(std::chrono::milliseconds(200)));
        auto* page = new DealDetailScreen(env->openingDeal(), DealPageDependencies{env->api.get(), nullptr});
        QPointer<DealDetailScreen> guard(page);
        env->nav->push(page);
        QTRY_COMPARE(env->backend->requests().size(), 3);
        env->nav->pop();
        QTRY_VERIFY(!guard);
        // The late reply lands on nothing.
        QTRY_VERIFY_WITH_TIMEOUT(env->snackText().isEmpty(), 1000);
    }

    // ---- Closing and moving ----

    void theReasonDialogDecidesTheClose_data() {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QJsonValue>("reason");
        QTest::newRow("cancel: no move") << QVariant() << false << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("skip: no reason") << QVariant(QString()) << true << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("spaces: no reason")
            << QVariant(QStringLiteral("   ")) << true << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("a reason, trimmed")
            << QVariant(QStringLiteral(" best price ")) << true << QJsonValue(QStringLiteral("best price"));
    }
    void theReasonDialogDecidesTheClose() {
        QFETCH(QVariant, answer);
        QFETCH(bool, moved);
        QFETCH(QJsonValue, reason);
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        velmora::DialogAnswers::setNextAnswer(answer);
        QVERIFY(DealPageEnv::settles(page, [&] { page->closeDeal(true); }));
        QCOMPARE(velmora::DialogAnswers::lastTitle(), QStringLiteral("Mark as won"));
        QCOMPARE(env->backend->count("POST", QStringLiteral("/deals/7/move")), moved ? 1 : 0);
        if (!moved) return;
        const QJsonObject body = env->bodyOf("POST", QStringLiteral("/deals/7/move"));
        QCOMPARE(body.value(QStringLiteral("stageId")).toInt(), 40);
        QCOMPARE(body.value(QStringLiteral("closeReason")), reason);
        QVERIFY(!body.contains(QStringLiteral("sortOrder")));
    }

    void aRefusedMovePutsTheStageBarBack() {
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        env->backend->on("POST", QStringLiteral("/deals/*/move"), refused(QStringLiteral("Locked")));
        QVERIFY(DealPageEnv::settles(page, [&] { page->moveToStage(30); }));
        QCOMPARE(env->snackText(), QStringLiteral("Couldn’t move the deal: locked."));
        QCOMPARE(page->deal().stageId, 20);
        QCOMPARE(page->stageBar()->currentPosition(), std::optional<int>(1));
    }

    void movingToAnOpenStageNeedsNoReason() {
        env->deal.insert(QStringLiteral("status"), QStringLiteral("won"));
        env->deal.insert(QStringLiteral("stageId"), 40);
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        QVERIFY(!page->wonButton()->isVisible());
        QVERIFY(page->lostButton()->isVisible());
        QVERIFY(!page->stageBar()->currentPosition() || !page->stageBar()->isReached(0));
        QVERIFY(DealPageEnv::settles(page, [&] { page->moveToStage(10); }));
        QCOMPARE(env->bodyOf("POST", QStringLiteral("/deals/7/move")),
                 (QJsonObject{{QStringLiteral("stageId"), 10}}));
        QCOMPARE(velmora::DialogAnswers::lastTitle(), QString());
    }

    void sendingBackPostsTheReasonAndClosesThePage_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("empty reason: empty body") << QString() << QJsonObject{};
        QTest::newRow("a reason") << QStringLiteral(" no budget ")
                                  << QJsonObject{{QStringLiteral("reason"), QStringLiteral("no budget")}};
    }
    void sendingBackPostsTheReasonAndClosesThePage() {
        QFETCH(QString, typed);
        QFETCH(QJsonObject, body);
        env->backend->onJson("POST", QStringLiteral("/leads/demote/*"),
                             QJsonObject{{QStringLiteral("leadId"), 42}});
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        QPointer<DealDetailScreen> guard(page);
        velmora::DialogAnswers::setNextAnswer(typed);
        QVERIFY(DealPageEnv::settles(page, [&] { page->sendBack(); }));
        QCOMPARE(env->bodyOf("POST", QStringLiteral("/leads/demote/7")), body);
        QCOMPARE(env->snackText(), QStringLiteral("“Acme renewal” sent back to the leads board"));
        QVERIFY(page->sentBack());
        QTRY_VERIFY(!guard);
    }

    void aRefusedSendBackKeepsThePage() {
        env->backend->on("POST", QStringLiteral("/leads/demote/*"), refused(QStringLiteral("Not yours")));
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        velmora::DialogAnswers::setNextAnswer(QString());
        QVERIFY(DealPageEnv::settles(page, [&] { page->sendBack(); }));
        QCOMPARE(env->snackText(), QStringLiteral("Couldn’t send the deal back: not yours."));
        QCOMPARE(env->nav->current(), page);
    }

    void theMenuFollowsTheCurrentDeal() {
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        QCOMPARE(menuValues(page),
                 (QStringList{QStringLiteral("edit"), QStringLiteral("demote"), QStringLiteral("delete")}));
        env->deal.insert(QStringLiteral("status"), QStringLiteral("merged"));
        QSignalSpy loaded(page, &DealDetailScreen::loadFinished);
        page->reload();
        QVERIFY(loaded.wait(5000));
        QCOMPARE(menuValues(page), (QStringList{QStringLiteral("edit"), QStringLiteral("delete")}));
        QVERIFY(page->wonButton()->isVisible());
        QVERIFY(page->lostButton()->isVisible());
        QVERIFY(!page->stageBar()->findChild<QWidget*>(QStringLiteral("closedHeader")));
    }

    // A refused "Clear" says why and leaves the flag standing.
    void aRefusedClearKeepsTheBanner() {
        env->deal.insert(QStringLiteral("attention"), true);
        env->deal.insert(QStringLiteral("attentionReason"), QStringLiteral("Overdue call"));
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        env->backend->on("POST", QStringLiteral("/deals/*/clear-attention"), refused(QStringLiteral("Not yours")));
        QVERIFY(DealPageEnv::settles(page, [&] { page->clearAttention(); }));
        QCOMPARE(env->snackText(), QStringLiteral("Couldn’t clear the flag: not yours."));
        QVERIFY(page->banner()->isVisible());
    }

    // Matching an unregistered company says so and reads the deal again; dismissing the search
    // does neither.
    void mappingTheCompanyReloads_data() {
        QTest::addColumn<bool>("chosen");
        QTest::newRow("a company chosen") << true;
        QTest::newRow("dismissed") << false;
    }
    void mappingTheCompanyReloads() {
        QFETCH(bool, chosen);
        auto asked = std::make_shared<QStringList>();
        DealCompanyMapping::install(
            {[](const QString& n) { return n.startsWith(QStringLiteral("XX")); },
             [chosen, asked](QWidget*, QString name, QString number) {
                 asked->append(name + QLatin1Char('|') + number);
                 return answerMappingFor(chosen);
             }});
        env->deal.insert(QStringLiteral("companyNumber"), QStringLiteral("XX12345678"));
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        const int loads = env->backend->count("GET", QStringLiteral("/deals/*/detail"));
        QVERIFY(DealPageEnv::settles(page, [&] { page->mapCompany(); }));
        QCOMPARE(*asked, QStringList{QStringLiteral("Acme Ltd|XX12345678")});
        QCOMPARE(env->backend->count("GET", QStringLiteral("/deals/*/detail")), loads + (chosen ? 1 : 0));
        QCOMPARE(env->snackText(), chosen ? QStringLiteral("Matched to Companies House") : QString());
    }

    void clearingAttentionHidesTheBannerForGood() {
        env->deal.insert(QStringLiteral("attention"), true);
        env->deal.insert(QStringLiteral("attentionReason"), QStringLiteral("<b>Overdue</b> call"));
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        QVERIFY(page->banner()->isVisible());
        auto* reason = page->banner()->findChild<QLabel*>(QStringLiteral("attentionReason"));
        QCOMPARE(reason->text(), QStringLiteral("<b>Overdue</b> call"));
        QCOMPARE(reason->textFormat(), Qt::PlainText);
        env->backend->on("POST", QStringLiteral("/deals/*/clear-attention"), FakeReply::empty());
        QVERIFY(DealPageEnv::settles(page, [&] { page->clearAttention(); }));
        QVERIFY(!page->banner()->isVisible());
        QSignalSpy loaded(page, &DealDetailScreen::loadFinished);
        page->reload();
        QVERIFY(loaded.wait(5000));
        QVERIFY(!page->banner()->isVisible());
    }

    // ---- Layout ----

    void theLayoutTurnsNarrowBelow900() {
        env->deal.insert(QStringLiteral("companyNumber"), QStringLiteral("XX12345678"));
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        env->window->resize(900, 800);
        QTRY_COMPARE(page->width(), 900);
        QVERIFY(page->isWide());
        QVERIFY(!page->header());
        QVERIFY(!tabTexts(page).contains(QStringLiteral("Details")));
        QVERIFY(page->sidebar()->isVisible());

        env->window->resize(899, 800);
        QTRY_COMPARE(page->width(), 899);
        QVERIFY(page->header());
        QCOMPARE(tabTexts(page).first(), QStringLiteral("Details"));
        QCOMPARE(tabTexts(page).size(), 8);
        QVERIFY(page->header()->findChild<QPushButton*>(QStringLiteral("notMatchedChip")));
        // "Details" shows the sidebar alone; "All" the timeline.
        page->tabBar()->setCurrentIndex(0);
        QVERIFY(page->sidebar()->isVisible());
        QVERIFY(!page->timeline()->isVisible());
        page->tabBar()->setCurrentIndex(1);
        QVERIFY(!page->sidebar()->isVisible());
        QVERIFY(page->timeline()->isVisible());
    }

    void aClosedDealWithABareSummaryOnlyOffersToReopen() {
        env->deal.insert(QStringLiteral("status"), QStringLiteral("won"));
        env->deal.insert(QStringLiteral("stageId"), 40);
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        auto* text = page->stageBar()->findChild<QLabel*>(QStringLiteral("closedText"));
        QVERIFY(text);
        QCOMPARE(text->text(), QStringLiteral("reopen by choosing a stage below"));
        QVERIFY(page->stageBar()->findChild<OutcomeChip*>());
    }

    // ---- Timeline ----

    void stageChangesShowUnderAllOnlyWithoutButtons() {
        env->activities = {activityJson(1, QStringLiteral("stage_change"),
                                        {{QStringLiteral("subject"), QStringLiteral("Moved")}}),
                           activityJson(2, QStringLiteral("call")), activityJson(3, QStringLiteral("task"))};
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        DealTimelineModel* model = page->timeline()->model();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model->rowCount(), 3);
        const DealActivity stage = model->activityAt(0);
        QVERIFY(!DealTimelineDelegate::hasDoneButton(stage, true));
        QVERIFY(!DealTimelineDelegate::hasDeleteButton(stage, true));
        QVERIFY(!DealTimelineDelegate::hasDoneButton(model->activityAt(1), true));  // a call
        QVERIFY(DealTimelineDelegate::hasDoneButton(model->activityAt(2), true));   // a task
        for (int i = 1; i < page->tabBar()->count(); ++i) {
            page->tabBar()->setCurrentIndex(i);
            for (int r = 0; r < model->rowCount(); ++r)
                QVERIFY(model->activityAt(r).type != ActivityType::stageChange);
        }
        page->tabBar()->setCurrentIndex(int(tabTexts(page).indexOf(QStringLiteral("Documents"))));
        QVERIFY(page->timeline()->showsEmpty());
    }

    void aRefusedDoneToggleIsReportedAndUndone() {
        env->activities = {activityJson(3, QStringLiteral("task"),
                                        {{QStringLiteral("subject"), QStringLiteral("Send quote")}})};
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        env->backend->on("PUT", QStringLiteral("/deals/activities/*"), refused(QStringLiteral("Read only")));
        env->backend->on("PATCH", QStringLiteral("/deals/activities/*"),
                         refused(QStringLiteral("Read only")));
        QSignalSpy done(page, &DealDetailScreen::actionFinished);
        clickCardButton(page->timeline(), 0, true);
        QVERIFY(done.wait(5000));
        QCOMPARE(env->snackText(), QStringLiteral("Couldn’t update the activity: read only."));
        // Taken back at once: no read is needed to show it open again.
        QVERIFY(!page->activities().at(0).done);
    }

    void deletingTheDeal_data() {
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<bool>("refusal");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Cancel sends nothing") << false << false << QString() << false;
        QTest::newRow("Delete removes the deal and closes the page")
            << true << false << QStringLiteral("Deal deleted.") << true;
        QTest::newRow("a refusal keeps the page")
            << true << true << QStringLiteral("Couldn’t delete the deal: not yours.") << false;
    }
    void deletingTheDeal() {
        QFETCH(bool, confirmed);
        QFETCH(bool, refusal);
        QFETCH(QString, snack);
        QFETCH(bool, closes);
        if (refusal)
            env->backend->on("DELETE", QStringLiteral("/deals/*"), refused(QStringLiteral("Not yours")));
        else
            env->backend->onJson("DELETE", QStringLiteral("/deals/*"), QJsonObject{});
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        QPointer<DealDetailScreen> guard(page);
        velmora::DialogAnswers::setNextAnswer(confirmed);
        QVERIFY(DealPageEnv::settles(page, [&] { page->deleteDeal(); }));
        QCOMPARE(env->backend->count("DELETE", QStringLiteral("/deals/7")), confirmed ? 1 : 0);
        if (!snack.isEmpty()) QCOMPARE(env->snackText(), snack);
        if (closes) {
            QTRY_VERIFY(!guard);
        } else {
            QCOMPARE(env->nav->current(), page);
        }
    }

    // The question names the deal in bold, and the gentler way out (marking it Lost) in small
    // print under the warning; Cancel sends nothing.
    void theDeleteQuestionNamesTheDealAndTheWayOut() {
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        page->deleteDeal();
        velmora::ConfirmDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = page->findChild<velmora::ConfirmDialog*>()) && dialog->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const auto* title = dialog->findChild<QLabel*>(QStringLiteral("confirmTitle"));
        const auto* emphasis = dialog->findChild<QLabel*>(QStringLiteral("confirmEmphasis"));
        const auto* message = dialog->findChild<QLabel*>(QStringLiteral("confirmMessage"));
        const auto* note = dialog->findChild<QLabel*>(QStringLiteral("confirmNote"));
        QVERIFY(title && emphasis && message && note);
        QCOMPARE(title->text(), QStringLiteral("Delete this deal?"));
        QCOMPARE(emphasis->text(), QStringLiteral("Acme renewal"));
        QVERIFY(emphasis->font().weight() >= QFont::Bold);
        QCOMPARE(message->text(), QStringLiteral("Its notes, calls and scheduled activities are deleted with "
                                                 "it. This cannot be undone."));
        QCOMPARE(note->text(), QStringLiteral("To keep the record, mark it Lost instead."));
        // Small print: the theme's small body text, under the message's body text.
        QCOMPARE(note->property("velmoraText").toString(), QStringLiteral("bodySmall"));
        QCOMPARE(message->property("velmoraText").toString(), QStringLiteral("bodyMedium"));
        QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Delete"));
        QCOMPARE(dialog->confirmButton()->property("velmoraButton").toString(), QStringLiteral("danger"));
        QVERIFY(DealPageEnv::settles(page, [&] { dialog->cancelButton()->click(); }));
        QCOMPARE(env->backend->count("DELETE", QStringLiteral("/deals/7")), 0);
        QCOMPARE(env->nav->current(), page);
    }

    // The bin asks first, naming the activity; only a yes deletes it.
    void deletingATimelineEntry_data() {
        QTest::addColumn<bool>("sure");
        QTest::addColumn<bool>("refusal");
        QTest::addColumn<QString>("snack");
        QTest::newRow("removed and reloaded") << true << false << QString();
        QTest::newRow("a refusal is reported")
            << true << true << QStringLiteral("Couldn’t delete the activity: read only.");
        QTest::newRow("declined: it stays") << false << false << QString();
    }
    void deletingATimelineEntry() {
        QFETCH(bool, sure);
        QFETCH(bool, refusal);
        QFETCH(QString, snack);
        env->activities = {activityJson(3, QStringLiteral("note"),
                                        {{QStringLiteral("subject"), QStringLiteral("Called back")}})};
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        if (refusal)
            env->backend->on("DELETE", QStringLiteral("/deals/activities/*"),
                             refused(QStringLiteral("Read only")));
        else
            env->backend->handle("DELETE", QStringLiteral("/deals/activities/*"), [this](const FakeRequest&) {
                env->activities = {};
                return FakeReply::json(QJsonObject{});
            });
        const int loadsBefore = env->backend->count("GET", QStringLiteral("/deals/7/activities"));
        QSignalSpy done(page, &DealDetailScreen::actionFinished);
        velmora::DialogAnswers::setNextAnswer(sure);
        clickCardButton(page->timeline(), 0, false);
        // A no ends it at once, before the wait begins.
        QVERIFY(!done.isEmpty() || done.wait(5000));
        QCOMPARE(velmora::DialogAnswers::lastTitle(), QStringLiteral("Delete this activity?"));
        QCOMPARE(env->backend->count("DELETE", QStringLiteral("/deals/activities/3")), sure ? 1 : 0);
        if (!sure) {
            QCOMPARE(page->activities().size(), 1);
        } else if (refusal) {
            QCOMPARE(env->snackText(), snack);
            QCOMPARE(page->activities().size(), 1);
        } else {
            QVERIFY(env->backend->count("GET", QStringLiteral("/deals/7/activities")) > loadsBefore);
            QVERIFY(page->activities().isEmpty());
        }
    }

    // The question names the activity and offers a destructive Delete.
    void theBinsQuestionNamesTheActivity() {
        env->activities = {activityJson(3, QStringLiteral("note"),
                                        {{QStringLiteral("subject"), QStringLiteral("Called back")}})};
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        clickCardButton(page->timeline(), 0, false);
        velmora::ConfirmDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = page->findChild<velmora::ConfirmDialog*>()) && dialog->isVisible());
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("confirmTitle"))->text(),
                 QStringLiteral("Delete this activity?"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("confirmEmphasis"))->text(), QStringLiteral("Called back"));
        QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Delete"));
        QCOMPARE(dialog->confirmButton()->property("velmoraButton").toString(), QStringLiteral("danger"));
        QVERIFY(DealPageEnv::settles(page, [&] { dialog->cancelButton()->click(); }));
        QCOMPARE(env->backend->count("DELETE", QStringLiteral("/deals/activities/3")), 0);
    }

    // Card heights are kept between layouts; a reload that changes what a card holds, or a
    // filter that brings other cards into view, must still size each card by its own text.
    void cardsAreSizedByWhatTheyHoldAfterAReloadAndAFilter() {
        const QString longBody = QStringLiteral("Went through the renewal terms line by line. ").repeated(8);
        env->activities = {activityJson(1, QStringLiteral("note")),
                           activityJson(2, QStringLiteral("call"), {{QStringLiteral("body"), longBody}})};
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        QListView* list = page->timeline()->list();
        const auto rowHeight = [&](int row) {
            return list->itemDelegate()
                ->sizeHint(QStyleOptionViewItem(), list->model()->index(row, 0))
                .height();
        };
        const int bare = rowHeight(0);
        const int wrapped = rowHeight(1);
        QVERIFY(wrapped > bare);

        page->tabBar()->setCurrentIndex(int(tabTexts(page).indexOf(QStringLiteral("Calls"))));
        QCOMPARE(page->timeline()->model()->rowCount(), 1);
        QCOMPARE(rowHeight(0), wrapped);

        env->activities = {activityJson(2, QStringLiteral("call"),
                                        {{QStringLiteral("subject"), QStringLiteral("Short now")}})};
        QSignalSpy loaded(page, &DealDetailScreen::loadFinished);
        page->reload();
        QVERIFY(loaded.wait(5000));
        QVERIFY(rowHeight(0) < wrapped);
    }

    void aViewOnlyTimelineHasNoButtons() {
        env->deal.insert(QStringLiteral("myPermission"), QStringLiteral("view"));
        env->activities = {activityJson(3, QStringLiteral("task"))};
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        QVERIFY(!page->timeline()->model()->canEdit());
        clickCardButton(page->timeline(), 0, false);
        QCOMPARE(env->backend->requests().size(), 0);
    }

    void theCardTimeLineReadsAsLocalTime_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("winter UTC") << QStringLiteral("2025-03-05T09:30:00Z")
                                    << QStringLiteral("5 Mar 2025 · 09:30");
        QTest::newRow("summer UTC") << QStringLiteral("2025-06-05T08:00:00.000Z")
                                    << QStringLiteral("5 Jun 2025 · 09:00");
        QTest::newRow("no zone is local")
            << QStringLiteral("2025-06-05T08:00:00") << QStringLiteral("5 Jun 2025 · 08:00");
        QTest::newRow("unreadable") << QStringLiteral("soon") << QString();
    }
    void theCardTimeLineReadsAsLocalTime() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(formatActivityWhen(text), shown);
    }

    // Edit deal names the contact the Person panel shows, also when the deal's own address is
    // empty and only the contact records name the primary contact.
    void editingShowsThePrimaryContactsAddress_data() {
        QTest::addColumn<QString>("dealEmail");
        QTest::addColumn<QString>("shown");
        QTest::newRow("only the contact records name it") << QString() << QStringLiteral("eilidh@acme.example");
        QTest::newRow("the deal's own address stands") << QStringLiteral("ops@acme.example")
                                                       << QStringLiteral("ops@acme.example");
    }
    void editingShowsThePrimaryContactsAddress() {
        QFETCH(QString, dealEmail);
        QFETCH(QString, shown);
        if (!dealEmail.isEmpty()) env->deal.insert(QStringLiteral("primaryEmail"), dealEmail);
        env->detailExtra.insert(
            QStringLiteral("contacts"),
            QJsonArray{QJsonObject{{QStringLiteral("email"), QStringLiteral("eilidh@acme.example")},
                                   {QStringLiteral("firstName"), QStringLiteral("Eilidh")},
                                   {QStringLiteral("isPrimary"), true}}});
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        page->editDeal();
        EditDealSheet* sheet = nullptr;
        QTRY_VERIFY((sheet = page->window()->findChild<EditDealSheet*>()) != nullptr);
        QCOMPARE(sheet->emailField()->text(), shown);
        sheet->reject();
    }

    // ---- The add-to-timeline sheet ----

    void choosingCallTurnsSchedulingOn() {
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        AddActivitySheet sheet(7, env->api.get(), page);
        QCOMPARE(sheet.type(), ActivityType::note);
        QVERIFY(!sheet.scheduled());
        sheet.chooseType(ActivityType::call);
        QVERIFY(sheet.scheduled());
        sheet.setScheduled(false);
        sheet.chooseType(ActivityType::call);
        QVERIFY(sheet.scheduled());
        sheet.chooseType(ActivityType::document);
        QVERIFY(!sheet.scheduled());
        QCOMPARE(sheet.subjectLabel()->text(), QStringLiteral("Document name"));
    }

    void theDueTimeGoesInUtc_data() {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QVariant>("time");
        QTest::addColumn<QString>("sent");
        QTest::newRow("summer day") << QDate(2025, 6, 5) << QVariant(QTime(9, 0))
                                    << QStringLiteral("2025-06-05T08:00:00.000Z");
        QTest::newRow("winter day") << QDate(2025, 1, 15) << QVariant(QTime(9, 0))
                                    << QStringLiteral("2025-01-15T09:00:00.000Z");
        QTest::newRow("time picker cancelled: 09:00")
            << QDate(2025, 1, 15) << QVariant() << QStringLiteral("2025-01-15T09:00:00.000Z");
    }
    void theDueTimeGoesInUtc() {
        QFETCH(QDate, day);
        QFETCH(QVariant, time);
        QFETCH(QString, sent);
        env->backend->onJson(
            "GET", QStringLiteral("/deals/users"),
            QJsonObject{{QStringLiteral("users"),
                         QJsonArray{QJsonObject{{QStringLiteral("uid"), QStringLiteral("u2")},
                                                {QStringLiteral("displayName"), QStringLiteral("Bo")}}}}});
        env->backend->onJson("POST", QStringLiteral("/deals/*/activities"),
                             QJsonObject{{QStringLiteral("activityId"), 9}});
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        auto* sheet = new AddActivitySheet(7, env->api.get(), page);
        QSignalSpy members(sheet, &AddActivitySheet::membersLoaded);
        sheet->open();
        QVERIFY(members.wait(5000));
        sheet->chooseType(ActivityType::meeting);
        velmora::DialogAnswers::setNextAnswer(day);
        velmora::DialogAnswers::setNextAnswer(time);
        QSignalSpy chosen(sheet, &AddActivitySheet::dueChosen);
        sheet->pickDue();
        QVERIFY(settled(chosen));
        QCOMPARE(lastDatePickRequest().first, QDate(2020, 1, 1));
        QCOMPARE(lastDatePickRequest().last, QDate(2035, 1, 1));
        sheet->assignee()->setCurrentIndex(1);
        sheet->subjectField()->setText(QStringLiteral("  Kick-off "));
        sheet->notesField()->setPlainText(QStringLiteral("   "));
        QSignalSpy saved(sheet, &AddActivitySheet::saveFinished);
        sheet->save();
        QVERIFY(saved.wait(5000));
        const QJsonObject body = env->bodyOf("POST", QStringLiteral("/deals/7/activities"));
        QCOMPARE(body.value(QStringLiteral("dueAt")).toString(), sent);
        QCOMPARE(body.value(QStringLiteral("subject")).toString(), QStringLiteral("Kick-off"));
        QVERIFY(!body.contains(QStringLiteral("body")));
        QVERIFY(!body.contains(QStringLiteral("link")));
        QCOMPARE(body.value(QStringLiteral("assignedTo")).toString(), QStringLiteral("u2"));
    }

    // No due time picked: logged unscheduled, without the assignee; a hidden field's text goes.
    void withoutADueTimeNothingIsScheduled() {
        env->backend->onJson(
            "GET", QStringLiteral("/deals/users"),
            QJsonObject{{QStringLiteral("users"),
                         QJsonArray{QJsonObject{{QStringLiteral("uid"), QStringLiteral("u2")}}}}});
        env->backend->onJson("POST", QStringLiteral("/deals/*/activities"),
                             QJsonObject{{QStringLiteral("activityId"), 9}});
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        auto* sheet = new AddActivitySheet(7, env->api.get(), page);
        QSignalSpy members(sheet, &AddActivitySheet::membersLoaded);
        sheet->open();
        QVERIFY(members.wait(5000));
        sheet->chooseType(ActivityType::document);
        sheet->linkField()->setText(QStringLiteral("https://example.com/quote"));
        sheet->chooseType(ActivityType::task);
        QVERIFY(sheet->scheduled());
        sheet->assignee()->setCurrentIndex(1);
        QSignalSpy saved(sheet, &AddActivitySheet::saveFinished);
        sheet->save();
        QVERIFY(saved.wait(5000));
        const QJsonObject body = env->bodyOf("POST", QStringLiteral("/deals/7/activities"));
        QCOMPARE(body.value(QStringLiteral("type")).toString(), QStringLiteral("task"));
        QCOMPARE(body.value(QStringLiteral("link")).toString(), QStringLiteral("https://example.com/quote"));
        QVERIFY(!body.contains(QStringLiteral("dueAt")));
        QVERIFY(!body.contains(QStringLiteral("assignedTo")));
    }

    // A refused entry keeps the sheet open with what was typed, and says why.
    void aRefusedEntryKeepsTheSheet() {
        env->backend->onJson("GET", QStringLiteral("/deals/users"),
                             QJsonObject{{QStringLiteral("users"), QJsonArray{}}});
        env->backend->on("POST", QStringLiteral("/deals/*/activities"),
                         refused(QStringLiteral("Deal is closed")));
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        auto* sheet = new AddActivitySheet(7, env->api.get(), page);
        QSignalSpy members(sheet, &AddActivitySheet::membersLoaded);
        sheet->open();
        QVERIFY(members.wait(5000));
        sheet->subjectField()->setText(QStringLiteral("Follow-up"));
        auto* add = sheet->findChild<QPushButton*>(QStringLiteral("addButton"));
        QVERIFY(add);
        QSignalSpy saved(sheet, &AddActivitySheet::saveFinished);
        sheet->save();
        // While it saves, a spinner takes the place of the label.
        QVERIFY(velmora::isButtonBusy(add));
        QVERIFY(!add->isEnabled());
        QVERIFY(add->text().isEmpty());
        QVERIFY(saved.wait(5000));
        QCOMPARE(env->backend->count("POST", QStringLiteral("/deals/7/activities")), 1);
        QCOMPARE(env->snackText(), QStringLiteral("Couldn’t save: deal is closed."));
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->subjectField()->text(), QStringLiteral("Follow-up"));
        QVERIFY(!velmora::isButtonBusy(add));
        QVERIFY(add->isEnabled());
        QCOMPARE(add->text(), QStringLiteral("Add"));
        sheet->reject();
    }

    void teamMembersThatFailLeaveTheOwnerAlone() {
        env->backend->on("GET", QStringLiteral("/deals/users"), refused(QStringLiteral("No"), 500));
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        auto* sheet = new AddActivitySheet(7, env->api.get(), page);
        QSignalSpy members(sheet, &AddActivitySheet::membersLoaded);
        sheet->open();
        QVERIFY(members.wait(5000));
        QCOMPARE(sheet->assignee()->count(), 1);
        QCOMPARE(sheet->assignee()->itemText(0), QStringLiteral("Deal owner (default)"));
        QVERIFY(env->snackText().isEmpty());
        sheet->reject();
    }

    // ---- Filing the company (needs the Firestore emulator) ----

    void aWonCloseFilesTheCompanyAndAFilingFailureIsReported() {
        if (useFirestoreEmulator().isEmpty()) QSKIP("No Cloud Firestore emulator (run through CTest).");
        env = std::make_unique<DealPageEnv>();
        QVERIFY(env->startPage(true));
        QTRY_VERIFY_WITH_TIMEOUT(env->groups->store().isReady(), 10000);
        DealDetailScreen* page = env->openPage();
        QVERIFY(page);
        velmora::DialogAnswers::setNextAnswer(QStringLiteral("best price"));
        QVERIFY(DealPageEnv::settles(page, [&] { page->closeDeal(true); }));
        QCOMPARE(env->groupsEnv->stored(), QStringList{QStringLiteral("Customers=01234567")});
        QVERIFY(env->snackText().isEmpty());

        env->groups->store().setSignedInUser(std::nullopt);
        velmora::DialogAnswers::setNextAnswer(QString());
        QVERIFY(DealPageEnv::settles(page, [&] { page->closeDeal(false); }));
        QVERIFY2(env->snackText().startsWith(QStringLiteral("Deal moved, but the Lost group failed: ")),
                 qPrintable(env->snackText()));
        QCOMPARE(env->backend->count("POST", QStringLiteral("/deals/7/move")), 2);
    }
};

QTEST_MAIN(TstDealPage)
#include "tst_deal_page.moc"
