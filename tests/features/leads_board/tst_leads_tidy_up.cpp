/*
 * Exercises the tidy-up button of the leads board, which works in two requests to the same
 * address. The first is a dry run whose counts decide what happens next: with nothing to do there
 * is only a snack, otherwise a dialog lists the changes. Confirming sends the real run, cancelling
 * sends nothing, and both end in tidyUpFinished. The tests tell the two requests apart by the
 * dryRun flag in the body, and they set the backend's replies before clicking because the dry run
 * starts with the click.
 */
#include "leads_env.h"

#include "await_task.h"

#include "features/leads/board/tidy_up_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

// Builds a reply in the shape shared by the dry run and the real run, so one helper serves both.
QJsonObject tidy(int deleted, int created, int keptWorked, QJsonArray samples = {}) {
    return {{u"deleted"_s, deleted},
            {u"created"_s, created},
            {u"keptWorked"_s, keptWorked},
            {u"samples"_s, samples}};
}

// The search goes through all nested children, so labels inside inner containers of the dialog are
// found too.
QStringList labelTexts(QWidget* w) {
    QStringList texts;
    for (QLabel* l : w->findChildren<QLabel*>()) texts << l->text();
    return texts;
}

// Answers the dry run with `dry` and the real run with `real`.
void serveTidyUp(FakeBackend& backend, QJsonObject dry, QJsonObject real) {
    // Both replies are captured by value because the handler runs long after this function has
    // returned. A body without dryRun reads as false and so gets the real reply.
    backend.handle("POST", u"/leads/reconcile-mailshot"_s, [dry, real](const FakeRequest& r) {
        return FakeReply::json(r.json().toObject().value(u"dryRun"_s).toBool() ? dry : real);
    });
}

// Counts the requests that would change data. One that lacks the flag counts as real, so
// forgetting to send it cannot pass unnoticed.
int realRuns(const FakeBackend& backend) {
    int n = 0;
    for (const FakeRequest& r : backend.requestsTo("POST", u"/leads/reconcile-mailshot"_s))
        if (!r.json().toObject().value(u"dryRun"_s).toBool()) ++n;
    return n;
}

}  // namespace

// The mailshot tidy-up: it checks first, asks with the counts, and only then changes anything.
class TstLeadsTidyUp : public QObject {
    Q_OBJECT

    std::unique_ptr<LeadsEnv> env;

    // One stage and no leads are enough here, since the tidy-up counts come from the backend's
    // replies and not from the cards on the board.
    LeadsBoardScreen* open() {
        env->serveBoard({stageJson(1, u"New"_s)}, {});
        return env->openBoard();
    }

private slots:
    void init() {
        env = std::make_unique<LeadsEnv>();
        QVERIFY(env->start());
    }
    void cleanup() { env.reset(); }

    void nothingToDoSaysSoWithoutADialog() {
        LeadsBoardScreen* screen = open();
        QVERIFY(screen);
        serveTidyUp(env->backend, tidy(0, 0, 0), tidy(0, 0, 0));
        // Set up before the click, so that the signal cannot be missed however quickly the dry run
        // is answered.
        QSignalSpy done(screen, &LeadsBoardScreen::tidyUpFinished);
        QTest::mouseClick(screen->tidyButton(), Qt::LeftButton);
        QVERIFY(done.wait(5000));
        QCOMPARE(env->snackText(),
                 u"Nothing to tidy up — the leads already match the verified engagement."_s);
        QCOMPARE(env->snacks()->currentDurationMs(), 4000);
        QVERIFY(!LeadsEnv::openDialog<TidyUpDialog>(screen));
        const auto sent = env->backend.requestsTo("POST", u"/leads/reconcile-mailshot"_s);
        QCOMPARE(sent.size(), 1);
        // With all counts at zero the dry run is the whole exchange; no real run follows it.
        QCOMPARE(sent.first().json().toObject(), (QJsonObject{{u"dryRun"_s, true}}));
    }

    // Each row gives the dry-run counts, the bullet lines and the button text. A count of zero
    // leaves its line out, and the button names a number only when leads would be deleted: tidy(0,
    // 0, 2) gives one line and plain "Tidy up".
    void theDialogListsWhatWouldChange_data() {
        QTest::addColumn<QJsonObject>("dryRun");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("button");
        QTest::newRow("only worked leads")
            << tidy(0, 0, 2) << QStringList{u"•  Archive 2 you have worked (kept, not deleted)"_s}
            << u"Tidy up"_s;
        QTest::newRow("one deletion, singular")
            << tidy(1, 0, 0)
            << QStringList{u"•  DELETE 1 lead whose engagement was automated, not a person"_s}
            << u"Delete 1 & tidy up"_s;
        // The sample title holds markup on purpose, so the checks below can tell whether it is
        // shown as typed or rendered.
        QTest::newRow("all three, plural")
            << tidy(3, 2, 1, {u"Scanner <b>bot</b> — Acme"_s})
            << QStringList{u"•  DELETE 3 leads whose engagement was automated, not a person"_s,
                           u"•  Add 2 leads for genuine engagement that was masked"_s,
                           u"•  Archive 1 you have worked (kept, not deleted)"_s}
            << u"Delete 3 & tidy up"_s;
    }
    void theDialogListsWhatWouldChange() {
        QFETCH(QJsonObject, dryRun);
        QFETCH(QStringList, lines);
        QFETCH(QString, button);
        LeadsBoardScreen* screen = open();
        QVERIFY(screen);
        serveTidyUp(env->backend, dryRun, tidy(0, 0, 0));
        QTest::mouseClick(screen->tidyButton(), Qt::LeftButton);
        auto* dialog = LeadsEnv::waitForDialog<TidyUpDialog>(screen);
        QVERIFY(dialog);
        // The screen counts as busy only while a request runs, not while the dialog waits for an
        // answer.
        QVERIFY(!screen->isTidying());
        QStringList bullets;
        // The dialog has other labels too, so only those starting with a bullet are compared, in
        // the order they are found.
        for (const QString& t : labelTexts(dialog))
            if (t.startsWith(u"•"_s)) bullets << t;
        QCOMPARE(bullets, lines);
        // In a button text a single ampersand marks a shortcut key, so a visible one is written
        // twice. The pairs are folded back before comparing with the plain wording.
        QCOMPARE(dialog->confirmButton()->text().replace(u"&&"_s, u"&"_s), button);
        const QStringList samples = dryRun.value(u"samples"_s).toVariant().toStringList();
        for (const QString& s : samples) QVERIFY(labelTexts(dialog).contains(u"   "_s + s));
        // Lead titles come from outside the program. With Qt's automatic format a title containing
        // tags would be rendered as rich text instead of shown literally.
        for (QLabel* l : dialog->findChildren<QLabel*>()) QCOMPARE(l->textFormat(), Qt::PlainText);

        // Cancel sends nothing more.
        QSignalSpy done(screen, &LeadsBoardScreen::tidyUpFinished);
        // Cancelling also ends in tidyUpFinished, so the wait works here as well. The one request
        // counted afterwards is the dry run.
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QVERIFY(done.wait(5000));
        QCOMPARE(env->backend.count("POST", u"/leads/reconcile-mailshot"_s), 1);
    }

    void theRealRunReportsAndReloadsOnlyTheTabInView() {
        LeadsBoardScreen* screen = open();
        QVERIFY(screen);
        // The league's reply has to be in place before the tab is switched, because switching
        // starts its load.
        env->backend.onJson("GET", u"/leads/league"_s, QJsonObject{{u"leads"_s, QJsonArray{}}});
        screen->tabBar()->setCurrentIndex(1);
        QVERIFY(screen->leagueTab());
        QSignalSpy leagueLoaded(screen->leagueTab(), &LeagueTab::loadFinished);
        QVERIFY(leagueLoaded.wait(5000));
        // Editing stages and adding a lead belong to the board, so both buttons are hidden while
        // the league is in view.
        QVERIFY(screen->editStagesButton()->isHidden());
        QVERIFY(screen->newLeadButton()->isHidden());

        serveTidyUp(env->backend, tidy(3, 1, 0), tidy(3, 1, 0));
        // Forgets the opening loads of both tabs. From here a league GET can only come from the
        // reload after the real run, and a board GET would be one too many.
        env->backend.clearRequests();
        QTest::mouseClick(screen->tidyButton(), Qt::LeftButton);
        auto* dialog = LeadsEnv::waitForDialog<TidyUpDialog>(screen);
        QVERIFY(dialog);
        QSignalSpy done(screen, &LeadsBoardScreen::tidyUpFinished);
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QVERIFY(done.wait(5000));
        QCOMPARE(env->snackText(), u"Removed 3, added 1."_s);
        QCOMPARE(realRuns(env->backend), 1);
        QTRY_COMPARE(env->backend.count("GET", u"/leads/league"_s), 1);
        QCOMPARE(env->backend.count("GET", u"/leads/board"_s), 0);
    }

    void aWorkedCountIsReportedAndAFailureSaysSo() {
        LeadsBoardScreen* screen = open();
        QVERIFY(screen);
        // The two replies differ on purpose: the dry run promises no deletion and the real run
        // reports one. "Removed 1" in the snack therefore proves that the message uses the real
        // run's counts.
        serveTidyUp(env->backend, tidy(0, 0, 2), tidy(1, 0, 2));
        QTest::mouseClick(screen->tidyButton(), Qt::LeftButton);
        auto* dialog = LeadsEnv::waitForDialog<TidyUpDialog>(screen);
        QVERIFY(dialog);
        QSignalSpy done(screen, &LeadsBoardScreen::tidyUpFinished);
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QVERIFY(done.wait(5000));
        QCOMPARE(env->snackText(), u"Removed 1, added 0, archived 2 you had worked."_s);

        // Replaces the handler for dry and real runs alike, so the next click already fails at the
        // check and no dialog appears.
        env->backend.onJson("POST", u"/leads/reconcile-mailshot"_s, QJsonObject{{u"message"_s, u"Busy"_s}},
                            503);
        QTest::mouseClick(screen->tidyButton(), Qt::LeftButton);
        // The spy from the first round is used again; wait() returns on the next emission, not on
        // the one already recorded.
        QVERIFY(done.wait(5000));
        QVERIFY(env->waitForSnack(u"Couldn’t check: busy."_s));
        QVERIFY(!screen->isTidying());
    }

    void theButtonRestsWhileTidyingAndLeavingDropsTheDialog() {
        LeadsBoardScreen* screen = open();
        QVERIFY(screen);
        // The 300 ms delay keeps the dry run open while the busy state is checked and the screen
        // is replaced.
        env->backend.on("POST", u"/leads/reconcile-mailshot"_s,
                        FakeReply::json(tidy(1, 0, 0)).after(std::chrono::milliseconds(300)));
        QTest::mouseClick(screen->tidyButton(), Qt::LeftButton);
        // Checked straight after the click without waiting, so the busy state must be set before
        // the reply can arrive.
        QVERIFY(screen->isTidying());
        QVERIFY(!screen->tidyButton()->isEnabled());
        QVERIFY(screen->findChild<QWidget*>(u"tidyRing"_s)->isVisible());
        screen->runTidyUp();  // a second press while tidying does nothing
        QTRY_COMPARE(env->backend.count("POST", u"/leads/reconcile-mailshot"_s), 1);

        // The guarded pointer turns null when the screen is destroyed, which lets the test wait
        // for that without touching a dead object.
        QPointer<LeadsBoardScreen> gone(screen);
        auto* other = new QWidget();
        env->nav->resetTo(other);
        QTRY_VERIFY(!gone);
        // A later request ends after the dry run: by then its reply has come for a screen that is gone.
        env->backend.on("GET", u"/leads/board"_s,
                        FakeReply::json(boardJson({}, {})).after(std::chrono::milliseconds(300)));
        LeadsRepository repo(*env->api);
        (void)awaitTask(repo.board());
        // Searched from the window, since the screen that would have opened the dialog no longer
        // exists.
        QVERIFY(env->window->findChildren<TidyUpDialog*>().isEmpty());
    }
};

QTEST_MAIN(TstLeadsTidyUp)
#include "tst_leads_tidy_up.moc"
