// The rule tools against the fake backend, as an administrator uses them: the qualification rule
// with its preview, save and apply; the workflow rules and their editor; the activity outcomes;
// the unsubscribe groups with the wrongly-suppressed report; and late answers after a close.
#include "tools_env.h"

#include "features/admin/activity_outcomes/activity_outcomes_screen.h"
#include "features/admin/data/qualification_repository.h"
#include "features/admin/enquiries/enquiry_inbox_screen.h"
#include "features/admin/enquiries/enquiry_mailbox_screen.h"
#include "features/admin/qualification/lead_qualification_screen.h"
#include "features/admin/qualification/qualification_parts.h"
#include "features/admin/unsubscribe_groups/unsubscribe_groups_screen.h"
#include "features/admin/widgets/text_prompt.h"
#include "features/admin/workflows/workflow_builder_screen.h"
#include "features/admin/workflows/workflows_screen.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "velmora_design/busy_button.h"
#include "velmora_design/toggle_switch.h"
#include "velmora_design/velmora_kit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QToolButton>

#include <functional>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Lets a test table hold the factory type in a column and QFETCH read it back.
// closingWhileLoadingShowsNothing uses it to give each row the screen it has to build.
Q_DECLARE_METATYPE(std::function<QWidget*()>)

namespace {

// Builds the rule as the server's JSON. The four numbers and the match are what the tests vary;
// the window and the stranger fields stay fixed. Called without arguments it gives the same values
// that the screen fills in for an empty rule, as the first row of theStoredRuleIsReadStrictly_data
// spells out, so a change to those defaults has to be made in both places.
QJsonObject ruleJson(int clicks = 1, int opens = 1, int campaigns = 0, int score = 0,
                     const QString& match = u"any"_s) {
    return {{u"minHumanClicks"_s, clicks},
            {u"minHumanOpens"_s, opens},
            {u"minCampaigns"_s, campaigns},
            {u"minRawScore"_s, score},
            {u"match"_s, match},
            {u"windowDays"_s, QJsonValue::Null},
            {u"strangerMode"_s, u"holding-area"_s},
            {u"strangerMinClicks"_s, 1},
            {u"strangerMinOpens"_s, 3}};
}

// Goes through fromJson instead of setting fields, so a rule made here has passed the same reading
// as one that came from the server.
QualificationRule rule(int clicks, int opens, int campaigns, int score, const QString& match = u"any"_s) {
    return QualificationRule::fromJson(ruleJson(clicks, opens, campaigns, score, match));
}

// Waits until every reply the client is waiting for has come back and been handled.
bool waitForReplies(AdminEnv& env, int count) {
    // The manager is looked up among the children of the API client. If the client stops owning it
    // that way, this returns false and the calling test fails at its QVERIFY, not by a hang.
    auto* network = env.api->findChild<QNetworkAccessManager*>();
    if (!network) return false;
    // The spy counts only replies that finish from here on. Call this while the replies are still
    // outstanding: one that has already finished is not counted, and the wait then runs out after
    // five seconds and gives false.
    QSignalSpy answered(network, &QNetworkAccessManager::finished);
    while (answered.size() < count)
        if (!answered.wait(5000)) return false;
    // Handling a reply may post further events. The second pass runs what the first one posted, so
    // a caller that then checks that nothing changed is not merely checking too early.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return true;
}

}  // namespace

// Tests the qualification screen through its own widgets and signals, with the fake backend behind
// it. Most tests start from open(), which leaves the screen loaded, previewed once and with an
// empty request log; the tests about loading set up their own replies instead.
class TstLeadQualification : public QObject {
    Q_OBJECT

    std::unique_ptr<AdminEnv> env;

    // Opens the screen on a stored rule, by default 1 click or 3 opens, and returns once both the
    // load and the first preview are done. It gives nullptr when either does not come, so callers
    // check the pointer first. The delay is passed to the screen and is how long it waits after an
    // edit before it asks for a preview; the short default keeps the tests quick.
    LeadQualificationScreen* open(const QJsonObject& stored = ruleJson(1, 3, 0, 0),
                                  std::chrono::milliseconds delay = 20ms) {
        env->backend.onJson("GET", u"/leads/qualification"_s,
                            QJsonObject{{u"rule"_s, stored}, {u"updatedAt"_s, u"2026-03-01T09:30:00Z"_s}});
        env->backend.onJson("POST", u"/leads/qualification/preview"_s,
                            QJsonObject{{u"qualifyingContacts"_s, 12}, {u"totalContacts"_s, 400}});
        auto* screen = new LeadQualificationScreen(delay);
        // The spy's wait sees only a signal that arrives while it is waiting. This therefore
        // relies on the first preview finishing after openScreen has returned from the load, which
        // the delay before a preview allows for.
        QSignalSpy previewed(screen, &LeadQualificationScreen::previewFinished);
        if (!openScreen(*env, screen, &LeadQualificationScreen::loadFinished)) return nullptr;
        if (!previewed.wait(5000)) return nullptr;
        // Forgets the requests of the load and of the first preview, so that a test can count the
        // previews, saves and applies it causes itself, starting from zero.
        env->backend.clearRequests();
        return screen;
    }

private slots:
    // The queued dialog answers are static and outlive the environment, so they are cleared on
    // both sides of a test. An answer can stay unused: applyChecksFirstAndAsks queues one even in
    // the row where no dialog opens, and the next test would otherwise pick it up.
    void init() {
        env = std::make_unique<AdminEnv>();
        QVERIFY(env->start());
        velmora::DialogAnswers::clear();
    }
    void cleanup() {
        velmora::DialogAnswers::clear();
        env.reset();
    }

    // Each row gives a stored rule and what the screen would save back. An absent key is filled
    // with its default, while a key of the wrong type makes the whole load fail; the two are
    // deliberately kept apart.
    void theStoredRuleIsReadStrictly_data() {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QString>("sentBack");  // the rule's JSON as saved again; empty: the load fails
        QTest::newRow("missing keys give the defaults")
            << QJsonObject{}
            << uR"({"match":"any","minCampaigns":0,"minHumanClicks":1,"minHumanOpens":1,"minRawScore":0,"strangerMinClicks":1,"strangerMinOpens":3,"strangerMode":"holding-area","windowDays":null})"_s;
        // 2.7 clicks are read as 2, cut and not rounded to 3. The window of 30 days and the match
        // "all" come back as they were, and the keys left out take the same defaults as in the row
        // above.
        QTest::newRow("fractions are cut, a window is kept")
            << QJsonObject{{u"minHumanClicks"_s, 2.7}, {u"windowDays"_s, 30}, {u"match"_s, u"all"_s}}
            << uR"({"match":"all","minCampaigns":0,"minHumanClicks":2,"minHumanOpens":1,"minRawScore":0,"strangerMinClicks":1,"strangerMinOpens":3,"strangerMode":"holding-area","windowDays":30})"_s;
        // The text "3" is not turned into the number 3, nor replaced by the default. Either would
        // put a bar on the screen that differs from the stored one, and a later save would write
        // it back.
        QTest::newRow("a number as text fails") << QJsonObject{{u"minHumanOpens"_s, u"3"_s}} << QString();
    }
    void theStoredRuleIsReadStrictly() {
        QFETCH(QJsonObject, stored);
        QFETCH(QString, sentBack);
        // This reply has no updatedAt, which is why the "last changed" line is expected to be
        // empty further down.
        env->backend.onJson("GET", u"/leads/qualification"_s, QJsonObject{{u"rule"_s, stored}});
        env->backend.onJson("POST", u"/leads/qualification/preview"_s, QJsonObject{});
        auto* screen =
            openScreen(*env, new LeadQualificationScreen(20ms), &LeadQualificationScreen::loadFinished);
        QVERIFY(screen);
        // After a failed load there is no rule to compare, so these rows end with the check that
        // the error view is shown.
        if (sentBack.isEmpty()) {
            QCOMPARE(screen->stateView()->face(), StateFace::error);
            return;
        }
        // QJsonObject keeps its keys in sorted order, so the compact text is stable and can be
        // compared as a whole. That also catches a key that is extra or missing, which a check of
        // single values would not.
        QCOMPARE(QString::fromUtf8(QJsonDocument(screen->rule().toJson()).toJson(QJsonDocument::Compact)),
                 sentBack);
        // Filling in defaults or cutting a fraction does not count as an edit. A rule that was
        // just loaded is clean even when its JSON would be saved in a different form from the one
        // received.
        QVERIFY(!screen->isDirty());
        QCOMPARE(screen->lastChangedLine(), QString());
    }

    // A reply with no "rule" key is an error, while an empty rule object is read as all defaults.
    // Without that difference an unrelated reply would show up as a valid default bar. The
    // repository is called directly here, so the exception is seen before a screen turns it into a
    // view.
    void aReplyWithoutARuleFailsTheLoad() {
        env->backend.onJson("GET", u"/leads/qualification"_s, QJsonObject{{u"description"_s, u"x"_s}});
        QualificationRepository repo(*env->api);
        QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(repo.get()));
    }

    // In a rule 0 means that a criterion is off, so each sentence names only the criteria above 0,
    // joined by "or" for "any" and by commas with a last "and" for "all".
    void theRuleReadsAsASentence_data() {
        QTest::addColumn<QualificationRule>("rule");
        QTest::addColumn<QString>("words");
        // With four zeros nothing is left to join, so the match "all" has no effect and the
        // sentence says that no bar is set.
        QTest::newRow("all off, whatever the match")
            << rule(0, 0, 0, 0, u"all"_s)
            << u"Every contact who opens or clicks becomes a lead — no bar is set."_s;
        QTest::newRow("one part alone")
            << rule(0, 0, 0, 10)
            << u"A contact becomes a lead when they have an engagement score of 10 or more."_s;
        // The noun follows the number although "or more" comes between them: 1 gives "1 or more
        // click" and 3 gives "3 or more opens". The campaigns part in the next row is worded
        // differently and says "campaigns" even for 1.
        QTest::newRow("click or opens")
            << rule(1, 3, 0, 0)
            << u"A contact becomes a lead when they have 1 or more click or 3 or more opens."_s;
        QTest::newRow("three parts, all")
            << rule(2, 1, 1, 0, u"all"_s)
            << u"A contact becomes a lead when they have 2 or more clicks, 1 or more open and engagement with 1 or more campaigns."_s;
    }
    void theRuleReadsAsASentence() {
        QFETCH(QualificationRule, rule);
        QFETCH(QString, words);
        // describeLocally is static and works from the rule alone. The sentence therefore needs
        // neither a screen nor an answer from the server.
        QCOMPARE(LeadQualificationScreen::describeLocally(rule), words);
    }

    // Starts with clicks off at 0, opens at 1, campaigns off at 0 and the score at 3. The score of
    // 3 is chosen because it is not a multiple of the score's step, so one step down has to stop
    // at 0 and not go below it.
    void steppersStepAndSwitchCriteriaOff() {
        LeadQualificationScreen* screen = open(ruleJson(0, 1, 0, 3));
        QVERIFY(screen);
        QualificationStepper* clicks = screen->stepper(u"Clicks"_s);
        QualificationStepper* score = screen->stepper(u"Engagement score"_s);
        QualificationStepper* campaigns = screen->stepper(u"Campaigns engaged"_s);
        // At 0 the stepper cannot go lower, shows a dash in place of the number, and its hint says
        // that the criterion is off.
        QVERIFY(!clicks->minusButton()->isEnabled());
        QCOMPARE(clicks->shownValue(), u"—"_s);
        QCOMPARE(clicks->shownHint(), u"Off — not part of the test"_s);
        score->minusButton()->click();
        QCOMPARE(screen->rule().minRawScore, 0);
        // The score moves in steps of 5: three clicks from 0 give 15. The step down from 3 above
        // gave 0, not -2.
        for (int i = 0; i < 3; ++i) score->plusButton()->click();
        QCOMPARE(screen->rule().minRawScore, 15);
        QualificationRule big = screen->rule();
        // edit() puts the value in directly, since reaching it by clicks would take thousands of
        // them. One more step turns 9999 into 10000, so the stepper does not stop at four digits.
        big.minHumanOpens = 9999;
        screen->edit(big);
        screen->stepper(u"Opens"_s)->plusButton()->click();
        QCOMPARE(screen->rule().minHumanOpens, 10000);
        // The warning belongs to the campaigns criterion only while it is in use: none at 0, shown
        // at 1, and gone again when the stepper returns to 0.
        QCOMPARE(campaigns->warning(), QString());
        campaigns->plusButton()->click();
        QCOMPARE(
            campaigns->warning(),
            u"Campaign names are only recorded for engagement after 13 August 2026; earlier interactions count as zero."_s);
        campaigns->minusButton()->click();
        QCOMPARE(campaigns->warning(), QString());
    }

    // Whether the rule is dirty is decided by comparing it with the saved one, not by remembering
    // that something was touched. Clicks go from 1 to 2 and back to 1, and the Save, Discard and
    // Apply buttons must all return to their first state.
    void settingAnEditBackMakesTheRuleClean() {
        LeadQualificationScreen* screen = open();
        QVERIFY(screen);
        QCOMPARE(screen->saveButton()->text(), u"Saved"_s);
        screen->stepper(u"Clicks"_s)->plusButton()->click();
        QCOMPARE(screen->saveButton()->text(), u"Save rule"_s);
        // isVisibleTo asks whether the button would be shown if the screen were, so the answer
        // does not depend on the state of the window around it.
        QVERIFY(screen->discardButton()->isVisibleTo(screen));
        // Applying sends only a dryRun flag and no rule, so the server works with the bar it has
        // stored. With unsaved edits the result would not match what is on the screen, hence the
        // button is off until the rule is saved.
        QVERIFY(!screen->applyButton()->isEnabled());
        QCOMPARE(screen->applyButton()->text(), u"Save the rule first"_s);
        screen->stepper(u"Clicks"_s)->minusButton()->click();
        QCOMPARE(screen->saveButton()->text(), u"Saved"_s);
        QVERIFY(!screen->saveButton()->isEnabled());
        QVERIFY(!screen->discardButton()->isVisibleTo(screen));
        QVERIFY(screen->applyButton()->isEnabled());
        QCOMPARE(screen->applyButton()->text(), u"Check and apply…"_s);
        // The stored reply names a time but no person, so the line ends after the date.
        // saveFailureUsesThePrintedForm covers the form with "by".
        QCOMPARE(screen->lastChangedLine(), u"Last changed 1 Mar 2026"_s);
    }

    // The five clicks come in one go, without the event loop running between them, and well within
    // the delay of 150 ms. The wait starts anew with each edit, so one request goes out, carrying
    // the final value: 1 + 5 = 6 clicks.
    void aBurstOfEditsSendsOnePreview() {
        LeadQualificationScreen* screen = open(ruleJson(1, 3, 0, 0), 150ms);
        QVERIFY(screen);
        QSignalSpy previewed(screen, &LeadQualificationScreen::previewFinished);
        for (int i = 0; i < 5; ++i) screen->stepper(u"Clicks"_s)->plusButton()->click();
        QVERIFY(previewed.wait(5000));
        const QList<QJsonObject> sent = bodies(*env, "POST", u"/leads/qualification/preview"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].value(u"minHumanClicks"_s).toInt(), 6);
        // An absent window is sent as an explicit null. Had the key been left out, value() would
        // give Undefined, which is not equal to Null, and this check would fail.
        QCOMPARE(sent[0].value(u"windowDays"_s), QJsonValue(QJsonValue::Null));
    }

    // Two previews are under way at once and the older one answers last. The screen must keep the
    // newer answer, or its words and counts would describe a rule that is no longer the one being
    // edited.
    void aLatePreviewOfAnOlderRuleIsDropped() {
        LeadQualificationScreen* screen = open();
        QVERIFY(screen);
        // The preview of clicks 2 answers late, after that of clicks 3.
        env->backend.handle("POST", u"/leads/qualification/preview"_s, [](const FakeRequest& r) {
            // The reply repeats the number of clicks it was asked about, so the words on the
            // screen tell which request they came from.
            const int clicks = r.json().toObject().value(u"minHumanClicks"_s).toInt();
            const FakeReply reply =
                FakeReply::json(QJsonObject{{u"description"_s, u"clicks %1"_s.arg(clicks)}});
            return clicks == 2 ? reply.after(400ms) : reply;
        });
        QSignalSpy previewed(screen, &LeadQualificationScreen::previewFinished);
        screen->stepper(u"Clicks"_s)->plusButton()->click();
        // Waits until the first preview has reached the backend. A second edit made before that
        // would fall into the same delay, and the two would be merged into one request with no
        // race to test.
        QTRY_COMPARE(env->backend.count("POST", u"/leads/qualification/preview"_s), 1);
        screen->stepper(u"Clicks"_s)->plusButton()->click();
        QTRY_COMPARE(previewed.size(), 1);
        QCOMPARE(screen->ruleInWords(), u"clicks 3"_s);
        // The preview of clicks 3 has been handled by now, so the one reply waited for here is the
        // late one of clicks 2. Only after it has arrived do the checks below prove that it was
        // dropped.
        QVERIFY(waitForReplies(*env, 1));
        QCOMPARE(screen->ruleInWords(), u"clicks 3"_s);
        QCOMPARE(screen->preview()->description, u"clicks 3"_s);
    }

    // The count of 12 in 400 comes from the preview that open() waited for. After the failed one
    // it stays on the screen, although the rule now asks for one more open than the rule it was
    // counted for.
    void aFailedPreviewKeepsTheLastOne() {
        LeadQualificationScreen* screen = open();
        QVERIFY(screen);
        QCOMPARE(screen->previewLines().first(), u"Qualifies 12 of your 400 contacts."_s);
        env->backend.onJson("POST", u"/leads/qualification/preview"_s, QJsonObject{{u"message"_s, u"down"_s}},
                            503);
        QSignalSpy previewed(screen, &LeadQualificationScreen::previewFinished);
        screen->stepper(u"Opens"_s)->plusButton()->click();
        // previewFinished is emitted for a failed preview as well. The screen also stops showing
        // that it is previewing, and the failure raises no message.
        QVERIFY(previewed.wait(5000));
        QCOMPARE(screen->previewLines().first(), u"Qualifies 12 of your 400 contacts."_s);
        QVERIFY(!screen->isPreviewing());
        QCOMPARE(env->snack(), QString());
    }

    // Saves twice from the same screen: a refused save has to leave everything ready for a second
    // try, and the accepted one then makes the rule clean.
    void saveFailureUsesThePrintedForm() {
        LeadQualificationScreen* screen = open();
        QVERIFY(screen);
        env->backend.onJson("PUT", u"/leads/qualification"_s, QJsonObject{{u"message"_s, u"boom"_s}}, 500);
        screen->stepper(u"Clicks"_s)->plusButton()->click();
        QSignalSpy saved(screen, &LeadQualificationScreen::saveFinished);
        screen->saveButton()->click();
        // Checked straight after the click, before the event loop has run, so the spinner must
        // come from the click itself and not from an answer.
        QVERIFY(velmora::isButtonBusy(screen->saveButton()));  // the spinner while it saves
        QVERIFY(saved.wait(5000));
        QCOMPARE(env->snack(), u"Couldn’t save: boom."_s);
        // The edit survives the failure: the rule is still dirty and the button offers the save
        // again. Marking it clean here would lose the change without a word.
        QVERIFY(screen->isDirty());
        QVERIFY(!velmora::isButtonBusy(screen->saveButton()));
        QCOMPARE(screen->saveButton()->text(), u"Save rule"_s);
        QVERIFY(screen->saveButton()->isEnabled());
        env->backend.onJson("PUT", u"/leads/qualification"_s, QJsonObject{{u"rule"_s, ruleJson(2, 3, 0, 0)}});
        // The answer to the PUT holds only the rule, while the time and the person are in the GET.
        // The "last changed" line checked at the end can therefore only be right if the screen
        // reads the rule again after saving.
        env->backend.onJson("GET", u"/leads/qualification"_s,
                            QJsonObject{{u"rule"_s, ruleJson(2, 3, 0, 0)},
                                        {u"updatedAt"_s, u"2026-12-17T10:05:00Z"_s},
                                        {u"updatedBy"_s, u"ann@firm.example"_s}});
        // Removes the failure's message, so that the next check of the snack bar can be met only
        // by what the second save says.
        env->clearSnacks();
        screen->saveButton()->click();
        QVERIFY(saved.wait(5000));
        QCOMPARE(env->snack(),
                 u"Saved. New engagement is judged by this bar; existing leads are unchanged."_s);
        QVERIFY(!screen->isDirty());
        // The whole rule is sent, not just the changed number. The refused attempt was recorded
        // too, hence last().
        QCOMPARE(bodies(*env, "PUT", u"/leads/qualification"_s).last(), ruleJson(2, 3, 0, 0));
        // "Last changed" names this save, not the one before it.
        QCOMPARE(screen->lastChangedLine(), u"Last changed 17 Dec 2026 by ann@firm.example"_s);
    }

    // With the server not answering, "Check and apply…" still opens its question at once with a
    // spinner; it shows the dry run when the server answers again, and Cancel sends nothing more.
    void checkAndApplyOpensWhileTheServerHangs() {
        // No dialog answer is queued in this test, so the real dialog opens and can be looked up,
        // read and closed with a key.
        LeadQualificationScreen* screen = open();
        QVERIFY(screen);
        env->backend.onJson("POST", u"/leads/qualification/apply"_s, QJsonObject{{u"demoted"_s, 2}});
        env->backend.pause();
        QSignalSpy applied(screen, &LeadQualificationScreen::applyFinished);
        screen->applyButton()->click();
        QualificationApplyDialog* dialog = nullptr;
        // The paused backend cannot answer, so a dialog that waited for the dry run would not
        // appear within the second allowed. The lookup is repeated inside the condition because
        // the dialog does not exist yet when the macro starts.
        QTRY_VERIFY_WITH_TIMEOUT(
            (dialog = screen->findChild<QualificationApplyDialog*>()) && dialog->isVisible(), 1000);
        QVERIFY(dialog->isChecking());
        env->backend.resume();
        QTRY_VERIFY(!dialog->isChecking());
        auto* confirm = dialog->findChild<QPushButton*>(u"applyConfirm"_s);
        QVERIFY(confirm && confirm->isVisible());
        // The label shows that the reply has arrived in the open dialog: the 2 is the "demoted"
        // count of the dry run.
        QCOMPARE(confirm->text(), u"Remove 2 & apply"_s);
        QTest::keyClick(dialog, Qt::Key_Escape);
        // applyFinished also ends a cancelled run. The log then holds the dry run alone, so
        // closing with Escape sent no real one.
        QVERIFY(applied.wait(5000));
        QCOMPARE(bodies(*env, "POST", u"/leads/qualification/apply"_s),
                 (QList<QJsonObject>{QJsonObject{{u"dryRun"_s, true}}}));
    }

    // A row gives the counts of a dry run with the text and the button label that follow from
    // them. Counts of 0 or left out produce no line of their own.
    void applyChecksFirstAndAsks_data() {
        QTest::addColumn<QJsonObject>("dryRun");
        QTest::addColumn<QStringList>("lines");  // empty: no dialog
        QTest::addColumn<QString>("confirm");
        // Contacts held back or unclassified are not changes to leads. With 4 and 2 of them but
        // nothing removed, archived or added, there is nothing to confirm and no dialog may open.
        QTest::newRow("nothing to change, some held back")
            << QJsonObject{{u"heldBack"_s, 4}, {u"unclassified"_s, 2}, {u"dryRun"_s, true}} << QStringList{}
            << QString();
        // One removal gives the singular wording and the line about keeping the engagement, and
        // the number goes into the button. The one contact held back is not mentioned in the
        // question.
        QTest::newRow("one removal with samples")
            << QJsonObject{{u"demoted"_s, 1},
                           {u"heldBack"_s, 1},
                           {u"samples"_s, QJsonArray{u"a@x.example"_s}}}
            << QStringList{u"This will:"_s,
                           u"•  Remove 1 lead that no longer meets the bar"_s,
                           u"•  Keep their engagement in “To Process” so nothing is lost"_s,
                           u"To be removed, for example:"_s,
                           u"   a@x.example"_s,
                           u"A lead already promoted to a deal is never touched. A removed lead cannot be restored with its history."_s}
            << u"Remove 1 & apply"_s;
        // Without a removal the line about keeping engagement and the samples disappear and the
        // button says just "Apply". The warning that ends the question stays.
        QTest::newRow("additions only, no samples")
            << QJsonObject{{u"created"_s, 3}, {u"archived"_s, 2}}
            << QStringList{u"This will:"_s, u"•  Archive 2 you have worked (kept, not deleted)"_s,
                           u"•  Add 3 leads that now meet the bar"_s,
                           u"A lead already promoted to a deal is never touched. A removed lead cannot be restored with its history."_s}
            << u"Apply"_s;
    }
    void applyChecksFirstAndAsks() {
        QFETCH(QJsonObject, dryRun);
        QFETCH(QStringList, lines);
        QFETCH(QString, confirm);
        LeadQualificationScreen* screen = open();
        QVERIFY(screen);
        env->backend.onJson("POST", u"/leads/qualification/apply"_s, dryRun);
        const QualificationApplyResult result = QualificationApplyResult::fromJson(dryRun);
        // The text is checked on the static helpers first. The clicks that follow answer the
        // dialog through the queue, which records its title but not its lines.
        if (!lines.isEmpty()) {
            QCOMPARE(QualificationApplyAsk::lines(result), lines);
            QCOMPARE(QualificationApplyAsk::confirmLabel(result), confirm);
        }
        // Dismissed: no real run.
        velmora::DialogAnswers::setNextAnswer(false);
        QSignalSpy applied(screen, &LeadQualificationScreen::applyFinished);
        screen->applyButton()->click();
        QVERIFY(applied.wait(5000));
        QCOMPARE(bodies(*env, "POST", u"/leads/qualification/apply"_s),
                 (QList<QJsonObject>{QJsonObject{{u"dryRun"_s, true}}}));
        // The empty title proves that no dialog was asked for. The screen went from the dry run
        // directly to its message.
        if (lines.isEmpty()) {
            QCOMPARE(env->snack(), u"Nothing to change — your leads already match the bar."_s);
            QCOMPARE(velmora::DialogAnswers::lastTitle(), QString());
            return;
        }
        QCOMPARE(velmora::DialogAnswers::lastTitle(), u"Apply the bar to existing leads?"_s);
        // Confirmed: the real run's own counts are reported.
        env->backend.clearRequests();
        // The dry run and the real run answer with different numbers. If the screen reported the
        // dry run it would say 1 removed, so the message with 5, 4, 3 and 2 can come only from the
        // second reply.
        env->backend.handle("POST", u"/leads/qualification/apply"_s, [](const FakeRequest& r) {
            if (r.json().toObject().value(u"dryRun"_s).toBool())
                return FakeReply::json(QJsonObject{{u"demoted"_s, 1}});
            return FakeReply::json(
                QJsonObject{{u"demoted"_s, 5}, {u"heldBack"_s, 4}, {u"archived"_s, 3}, {u"created"_s, 2}});
        });
        velmora::DialogAnswers::setNextAnswer(true);
        screen->applyButton()->click();
        QVERIFY(applied.wait(5000));
        // The order matters as well as the content: the dry run goes out first, and the real run
        // only after the answer was yes.
        QCOMPARE(bodies(*env, "POST", u"/leads/qualification/apply"_s),
                 (QList<QJsonObject>{QJsonObject{{u"dryRun"_s, true}}, QJsonObject{{u"dryRun"_s, false}}}));
        QCOMPARE(env->snack(), u"Removed 5, held 4 for review, archived 3, added 2."_s);
    }
};

// Tests the list of workflow rules and its editor, separately and together. Editors opened through
// openEditor stand alone with given stages; those opened from the list get the stages the list has
// loaded.
class TstWorkflows : public QObject {
    Q_OBJECT

    std::unique_ptr<AdminEnv> env;
    // Stage 10 comes first on purpose: a new "move stage" action starts on the first stage, which
    // theEditorKeepsTheListUntilASave checks by its id, using the same stage in its list.
    const QList<PipelineStage> stages{PipelineStage{10, u"Proposal"_s}, PipelineStage{11, u"Won"_s}};

    static QJsonObject stageJson(qint64 id, const QString& name, bool active = true) {
        return {{u"stageId"_s, id}, {u"name"_s, name}, {u"active"_s, active}};
    }

    // The list needs both routes, since it names stages that the rules know only by id. Both
    // replies are set before the screen is made, because opening it starts the load.
    WorkflowsScreen* openList(const QJsonArray& rules, const QJsonArray& stageList) {
        env->backend.onJson("GET", u"/deals/workflows"_s, QJsonObject{{u"rules"_s, rules}});
        env->backend.onJson("GET", u"/deals/stages"_s, QJsonObject{{u"stages"_s, stageList}});
        return openScreen(*env, new WorkflowsScreen(), &WorkflowsScreen::loadFinished);
    }

    // No rule means a new one, which is later saved by POST; a given rule is saved by PUT under
    // its id. The navigator deletes an editor once it has closed, so the pointer must not be used
    // after a successful save or after leaving.
    WorkflowBuilderScreen* openEditor(const std::optional<WorkflowRule>& rule,
                                      const QList<PipelineStage>& given) {
        auto* editor = new WorkflowBuilderScreen(given, rule);
        env->nav->push(editor);
        return editor;
    }

    // Saves and gives what went out, or the refusal shown.
    QString saveAndSay(WorkflowBuilderScreen* editor) {
        env->clearSnacks();
        env->backend.clearRequests();
        QSignalSpy finished(editor, &WorkflowBuilderScreen::saveFinished);
        editor->save();
        // A refusal is shown inside save() itself. A message at this point therefore means that
        // the rule failed a check and there is no answer to wait for.
        if (!env->snack().isEmpty()) return env->snack();
        if (!finished.wait(5000)) return u"(no answer)"_s;
        // Gives every request sent since the log was cleared, joined in order. A test that
        // compares this with one "POST ..." thus also proves that nothing else went out.
        return env->sent().join(u' ');
    }

private slots:
    // Sets replies that accept any save, so the tests need to set up only what they care about.
    // The star in the PUT route stands for the id of the rule.
    void init() {
        env = std::make_unique<AdminEnv>();
        QVERIFY(env->start());
        velmora::DialogAnswers::clear();
        env->backend.onJson("POST", u"/deals/workflows"_s, QJsonObject{{u"ruleId"_s, 77}});
        env->backend.onJson("PUT", u"/deals/workflows/*"_s, QJsonObject{});
    }
    void cleanup() {
        velmora::DialogAnswers::clear();
        env.reset();
    }

    // Each row is valid except for the one thing it names, so the message shows which check
    // refused it. The stale days of "14" are a good number for the same reason.
    void savingChecksTheRuleFirst_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("trigger");
        QTest::addColumn<QString>("stale");
        QTest::addColumn<QStringList>("conditions");
        QTest::addColumn<bool>("withAction");
        QTest::addColumn<bool>("withStages");
        QTest::addColumn<QString>("said");
        const int enter = int(WorkflowTrigger::enterStage), stale = int(WorkflowTrigger::dealStale);
        QTest::newRow("blank name") << u"  "_s << enter << u"14"_s << QStringList{} << true << true
                                    << u"Give the rule a name."_s;
        QTest::newRow("no actions") << u"R"_s << enter << u"14"_s << QStringList{} << false << true
                                    << u"Add at least one action."_s;
        // With an empty list of stages there is none for the editor to preselect. The other rows
        // get the two stages and pass this check without choosing one.
        QTest::newRow("enter stage without a stage") << u"R"_s << enter << u"14"_s << QStringList{} << true
                                                     << false << u"Pick the stage that triggers this rule."_s;
        // Zero, a negative number, a fraction and a word are refused with the same message. Only
        // the "deal is stale" trigger is used, since the days belong to it.
        for (const QString& days : {u"0"_s, u"-1"_s, u"1.5"_s, u"x"_s})
            QTest::addRow("stale days %s", qPrintable(days))
                << u"R"_s << stale << days << QStringList{} << true << true
                << u"Enter a positive number of days."_s;
        // With "Only if" on and no row filled in, the rule is refused and not saved without
        // conditions. Saved that way it would act on every deal while its editor said otherwise.
        QTest::newRow("all values blank")
            << u"R"_s << enter << u"14"_s << QStringList{u""_s, u"  "_s} << true << true
            << u"Add at least one complete condition, or turn “Only if” off."_s;
        // "more than" and "less than" compare numbers: a word would never match.
        QTest::newRow("a word after >") << u"R"_s << enter << u"14"_s << QStringList{u"abc"_s} << true << true
                                        << u"“Value >” needs a number; “abc” is not one."_s;
        // A single blank row among filled ones is not an error. The body checked in the test must
        // then hold one condition, made from "5".
        QTest::newRow("a blank row among filled ones is dropped")
            << u"R"_s << enter << u"14"_s << QStringList{u""_s, u"5"_s} << true << true
            << u"POST /deals/workflows"_s;
    }
    void savingChecksTheRuleFirst() {
        QFETCH(QString, name);
        QFETCH(int, trigger);
        QFETCH(QString, stale);
        QFETCH(QStringList, conditions);
        QFETCH(bool, withAction);
        QFETCH(bool, withStages);
        QFETCH(QString, said);
        WorkflowBuilderScreen* editor =
            openEditor(std::nullopt, withStages ? stages : QList<PipelineStage>{});
        editor->nameField()->setText(name);
        // The trigger is picked by the value stored with the item and not by its position, so
        // reordering the box does not change what a row tests.
        editor->triggerBox()->setCurrentIndex(editor->triggerBox()->findData(trigger));
        editor->staleField()->setText(stale);
        if (withAction) editor->addAction(u"log_note"_s);
        if (!conditions.isEmpty()) {
            editor->conditionsSwitch()->setChecked(true);
            // Switching "Only if" on already gives one row, so the loop starts at 1. For two
            // values one row is added, and the next loop fills both.
            for (qsizetype i = 1; i < conditions.size(); ++i) editor->addConditionRow();
            for (qsizetype i = 0; i < conditions.size(); ++i) editor->rows()[i].value->setText(conditions[i]);
        }
        QCOMPARE(saveAndSay(editor), said);
        if (said.startsWith(u"POST"_s)) {
            const QJsonObject sent = bodies(*env, "POST", u"/deals/workflows"_s).first();
            // The row's field and comparison were left at their first settings, which are sent as
            // "value" and "gt", with "all" as the match. The text "5" goes out as the number 5.
            QCOMPARE(sent.value(u"conditions"_s).toObject(),
                     (QJsonObject{
                         {u"match"_s, u"all"_s},
                         {u"rules"_s, QJsonArray{QJsonObject{
                                          {u"field"_s, u"value"_s}, {u"op"_s, u"gt"_s}, {u"value"_s, 5}}}}}));
        }
    }

    void conditionValuesAreTyped_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QJsonValue>("sent");
        QTest::newRow("whole") << u"5"_s << QJsonValue(5);
        QTest::newRow("decimal") << u"5.5"_s << QJsonValue(5.5);
        QTest::newRow("word") << u"x"_s << QJsonValue(u"x"_s);
        // "inf" and "nan" can be parsed as floating-point numbers, but JSON has no way to write
        // them. They are sent as the words that were typed.
        QTest::newRow("not finite") << u"inf"_s << QJsonValue(u"inf"_s);
        QTest::newRow("nan") << u"nan"_s << QJsonValue(u"nan"_s);
    }
    void conditionValuesAreTyped() {
        QFETCH(QString, typed);
        QFETCH(QJsonValue, sent);
        const QJsonValue v = WorkflowBuilderScreen::typedValue(typed);
        QCOMPARE(v, sent);
        QCOMPARE(v.type(), sent.type());
    }

    // Goes through three saves: a new rule, an existing one with its conditions switched off, and
    // the same one unchanged. Each uses a fresh editor, since a successful save closes the one
    // before.
    void newAndExistingRulesSendTheirBodies() {
        // A new stale rule, "Only if" off, one action with unset keys.
        WorkflowBuilderScreen* editor = openEditor(std::nullopt, stages);
        editor->nameField()->setText(u" Chase "_s);
        editor->triggerBox()->setCurrentIndex(
            editor->triggerBox()->findData(int(WorkflowTrigger::dealStale)));
        editor->staleField()->setText(u"21"_s);
        editor->addAction(u"flag"_s);
        QCOMPARE(saveAndSay(editor), u"POST /deals/workflows"_s);
        // Comparing the whole text shows what is left out as well. The name is trimmed, conditions
        // are null, a new rule is sent as active, and neither a trigger stage nor the action's
        // unused keys appear; a flag's reason is sent even when it is empty.
        QCOMPARE(
            QString::fromUtf8(QJsonDocument(bodies(*env, "POST", u"/deals/workflows"_s).first())
                                  .toJson(QJsonDocument::Compact)),
            uR"({"actions":[{"reason":"","type":"flag"}],"active":true,"conditions":null,"name":"Chase","staleDays":21,"triggerType":"deal_stale"})"_s);

        // An existing enter-stage rule with its conditions switched off, then one row on.
        WorkflowRule existing;
        existing.ruleId = 5;
        existing.name = u"Proposal follow-up"_s;
        existing.trigger = WorkflowTrigger::enterStage;
        existing.triggerStageId = 11;
        // An enter-stage rule has no use for stale days. The value is set so that the check below
        // can show that it is not sent.
        existing.staleDays = 9;
        existing.conditions =
            WorkflowConditions{u"any"_s, {WorkflowCondition{u"value"_s, u"gt"_s, QJsonValue(1000)}}};
        existing.actions = {WorkflowAction{u"log_note"_s, {}, {}, {}, {}, u"Sent {deal}"_s, {}, {}}};
        editor = openEditor(existing, stages);
        QVERIFY(editor->conditionsSwitch()->isChecked());
        QCOMPARE(editor->rows().first().value->text(), u"1000"_s);
        QVERIFY(!editor->isMatchLineShown());
        // Switching conditions off on an existing rule sends an empty set with the match "all",
        // whereas a new rule sends null. Its former match "any" is not carried along.
        editor->conditionsSwitch()->setChecked(false);
        QCOMPARE(saveAndSay(editor), u"PUT /deals/workflows/5"_s);
        QJsonObject put = bodies(*env, "PUT", u"/deals/workflows/*"_s).first();
        QCOMPARE(put.value(u"conditions"_s).toObject(),
                 (QJsonObject{{u"match"_s, u"all"_s}, {u"rules"_s, QJsonArray{}}}));
        // Saving the editor leaves the active state alone: the key is not in the body. That state
        // is changed by the switch in the list, which has a route of its own.
        QVERIFY(!put.contains(u"active"_s));
        QVERIFY(!put.contains(u"staleDays"_s));
        QCOMPARE(put.value(u"triggerStageId"_s).toInteger(), 11);
        QCOMPARE(put.value(u"actions"_s).toArray(),
                 (QJsonArray{QJsonObject{{u"type"_s, u"log_note"_s}, {u"text"_s, u"Sent {deal}"_s}}}));

        editor = openEditor(existing, stages);
        QCOMPARE(saveAndSay(editor), u"PUT /deals/workflows/5"_s);
        put = bodies(*env, "PUT", u"/deals/workflows/*"_s).first();
        // One row hides the match line, yet the match is still sent.
        QCOMPARE(put.value(u"conditions"_s).toObject().value(u"match"_s).toString(), u"any"_s);
    }

    // Leaving a changed rule (back arrow, Alt+Left) asks first, as the other editors do; an
    // unchanged one closes at once.
    void leavingAChangedRuleAsksFirst() {
        // No answer has been queued, and the editor must close without needing one.
        WorkflowBuilderScreen* untouched = openEditor(std::nullopt, stages);
        QVERIFY(env->nav->goBack());
        QTRY_VERIFY(env->nav->current() != untouched);

        // A QPointer becomes null when its widget is deleted. The end of the test waits for
        // exactly that, which a plain pointer could not show.
        QPointer<WorkflowBuilderScreen> editor = openEditor(std::nullopt, stages);
        editor->nameField()->setText(u"Chase"_s);
        velmora::DialogAnswers::setNextAnswer(false);
        // The key goes to the name field, not to the screen, so the shortcut must work while the
        // user is still typing there.
        QTest::keyClick(editor->nameField(), Qt::Key_Left, Qt::AltModifier);
        QTRY_COMPARE(velmora::DialogAnswers::lastTitle(), u"Discard changes?"_s);
        // The answer no keeps the same editor on top, with its text. The second attempt, answered
        // yes, goes through the navigator instead of the key.
        QCOMPARE(env->nav->current(), editor.data());
        velmora::DialogAnswers::setNextAnswer(true);
        QVERIFY(env->nav->goBack());
        QTRY_VERIFY(!editor);
    }

    void theListSaysWhatEachRuleDoes() {
        // The three rules cover the gaps in the data: a trigger stage that is not in the loaded
        // list, a rule without actions or run count, and a rule whose condition refers to a stage
        // by id.
        const QJsonArray rules{
            QJsonObject{{u"ruleId"_s, 1},
                        {u"name"_s, u"Gone stage"_s},
                        {u"triggerType"_s, u"enter_stage"_s},
                        {u"triggerStageId"_s, 99},
                        {u"active"_s, true},
                        {u"runCount"_s, 3},
                        {u"actions"_s, QJsonArray{QJsonObject{{u"type"_s, u"create_activity"_s},
                                                              {u"activityType"_s, u"call"_s},
                                                              {u"dueInDays"_s, 1}},
                                                  QJsonObject{{u"type"_s, u"flag"_s}}}}},
            QJsonObject{{u"ruleId"_s, 2},
                        {u"name"_s, u"Quiet"_s},
                        {u"triggerType"_s, u"deal_won"_s},
                        {u"active"_s, false}},
            QJsonObject{
                {u"ruleId"_s, 3},
                {u"name"_s, u"Big ones"_s},
                {u"triggerType"_s, u"deal_won"_s},
                {u"active"_s, true},
                {u"conditions"_s,
                 QJsonObject{
                     {u"match"_s, u"any"_s},
                     {u"rules"_s,
                      QJsonArray{
                          QJsonObject{{u"field"_s, u"value"_s}, {u"op"_s, u"gt"_s}, {u"value"_s, 5000}},
                          QJsonObject{{u"field"_s, u"stageId"_s}, {u"op"_s, u"is"_s}, {u"value"_s, 10}}}}}},
                {u"actions"_s, QJsonArray{QJsonObject{{u"type"_s, u"flag"_s}}}}}};
        WorkflowsScreen* screen = openList(rules, QJsonArray{stageJson(10, u"Proposal"_s)});
        QVERIFY(screen);
        // Stage 99 is unknown, so the line falls back to "a stage" and does not show the number.
        // Actions are joined into one line, 1 day is singular, and the run count gets a line of
        // its own.
        QCOMPARE(screen->tileLines(1),
                 (QStringList{u"When a deal enters a stage"_s, u"Create call in 1 day · Flag the deal"_s,
                              u"Fired 3×"_s}));
        // Without actions the second line stays but is empty; without a run count there is no
        // third line.
        QCOMPARE(screen->tileLines(2), (QStringList{u"When deal is won"_s, QString()}));
        // A rule's conditions are part of what it does.
        QCOMPARE(screen->tileLines(3),
                 (QStringList{u"When deal is won"_s, u"Only if Value > 5000 or Stage is Proposal"_s,
                              u"Flag the deal"_s}));
        // A struck-through name marks the rule that is switched off; the active rule's name is
        // checked as the counterpart.
        auto* quiet = screen->tile(2)->findChild<velmora::ElidedLabel*>(u"tileName"_s);
        QVERIFY(quiet->font().strikeOut());
        QVERIFY(!screen->tile(1)->findChild<velmora::ElidedLabel*>(u"tileName"_s)->font().strikeOut());
        QVERIFY(screen->newRuleButton()->isEnabled());
    }

    // The switch shows its new value at once; refused, it goes back, said in plain words; taken,
    // the list read again agrees.
    void theSwitchShowsAtOnceAndGoesBackWhenRefused() {
        const QJsonObject on{{u"ruleId"_s, 1},
                             {u"name"_s, u"R"_s},
                             {u"triggerType"_s, u"deal_created"_s},
                             {u"active"_s, true}};
        WorkflowsScreen* screen = openList(QJsonArray{on}, QJsonArray{stageJson(10, u"Proposal"_s)});
        QVERIFY(screen);
        // The server's "Admins only" is fitted into the sentence, with a small first letter and a
        // full stop.
        env->backend.onJson("POST", u"/deals/workflows/*/toggle"_s,
                            QJsonObject{{u"message"_s, u"Admins only"_s}}, 403);
        QSignalSpy done(screen, &WorkflowsScreen::actionFinished);
        screen->tileSwitch(1)->click();
        // Read before the event loop runs, so the change comes from the click alone. The switch is
        // fetched from the screen for each check, so the test does not depend on the tile
        // surviving a new reading of the list.
        QVERIFY(!screen->tileSwitch(1)->isChecked());
        QVERIFY(done.wait(5000));
        QCOMPARE(env->snack(), u"Couldn’t switch “R” off: admins only."_s);
        QVERIFY(screen->tileSwitch(1)->isChecked());
        // After a refusal the switch is set back locally. The list is not read again, so the
        // toggle is the only request.
        QCOMPARE(env->sent(), QStringList{u"POST /deals/workflows/1/toggle"_s});

        env->backend.onJson("POST", u"/deals/workflows/*/toggle"_s, QJsonObject{});
        QJsonObject off = on;
        off.insert(u"active"_s, false);
        // The list must now answer with the rule off. With the earlier reply still in place, the
        // reading after the toggle would turn the switch on again.
        env->backend.onJson("GET", u"/deals/workflows"_s, QJsonObject{{u"rules"_s, QJsonArray{off}}});
        screen->tileSwitch(1)->click();
        QVERIFY(!screen->tileSwitch(1)->isChecked());
        QVERIFY(done.wait(5000));
        QVERIFY(!screen->tileSwitch(1)->isChecked());
        // The body names the state wanted and does not just ask for a change, so it is the same in
        // the refused attempt and in the repeated one.
        QCOMPARE(bodies(*env, "POST", u"/deals/workflows/*/toggle"_s).last(),
                 (QJsonObject{{u"active"_s, false}}));
    }

    void noStagesNoNewRule() {
        WorkflowsScreen* screen = openList(QJsonArray{}, QJsonArray{});
        QVERIFY(screen);
        QVERIFY(!screen->newRuleButton()->isEnabled());
        QCOMPARE(screen->stateView()->face(), StateFace::empty);
        // openScreen clears the request log after the load, so 0 means that the stages were not
        // asked for a second time.
        QCOMPARE(env->backend.requestsTo("GET", u"/deals/stages"_s).size(), 0);
    }

    // Opens the editor from the list twice. The first is discarded and must cause no traffic; the
    // second is saved, after which the list reads its rules again.
    void theEditorKeepsTheListUntilASave() {
        const QJsonObject r{{u"ruleId"_s, 1},
                            {u"name"_s, u"R"_s},
                            {u"triggerType"_s, u"deal_created"_s},
                            {u"active"_s, true},
                            {u"actions"_s, QJsonArray{QJsonObject{{u"type"_s, u"send_email"_s}}}}};
        WorkflowsScreen* screen = openList(QJsonArray{r}, QJsonArray{stageJson(10, u"Proposal"_s)});
        QVERIFY(screen);
        screen->openEditor(screen->rules().first());
        auto* editor = qobject_cast<WorkflowBuilderScreen*>(env->nav->current());
        QVERIFY(editor);
        // An action of this type still gets a header and a card in the editor, so a stored rule
        // that contains one can be opened.
        QCOMPARE(editor->actionHeaders(), QStringList{u"Send email (coming soon)"_s});
        QVERIFY(editor->actionCard(0)->findChild<QLineEdit*>(u"reasonField"_s));
        editor->addAction(u"create_activity"_s);
        QCOMPARE(editor->actionHeaders().last(), u"Create task in 2 days"_s);
        QLineEdit* days = editor->actionCard(1)->findChild<QLineEdit*>(u"inDaysField"_s);
        days->selectAll();
        // An emptied field counts as 0 days, both in the header and in the action. It does not
        // fall back to the 2 days a new action starts with, and it is not left unset.
        QTest::keyClick(days, Qt::Key_Backspace);
        QCOMPARE(editor->actionHeaders().last(), u"Create task in 0 days"_s);
        QCOMPARE(editor->actions().last().dueInDays, std::optional<qint64>(0));
        // Leaving the changed rule asks first; discarding keeps the list as it was.
        velmora::DialogAnswers::setNextAnswer(true);
        editor->findChild<QToolButton*>(u"backButton"_s)->click();
        QTRY_COMPARE(env->nav->current(), screen);
        // Discarding sends nothing and does not make the list load again.
        QCOMPARE(env->backend.requests().size(), 0);

        env->backend.onJson("GET", u"/deals/workflows"_s, QJsonObject{{u"rules"_s, QJsonArray{}}});
        screen->openEditor(std::nullopt);
        editor = qobject_cast<WorkflowBuilderScreen*>(env->nav->current());
        editor->nameField()->setText(u"New"_s);
        editor->addAction(u"move_stage"_s);
        // The spy is on the list, not on the editor. The list loads again only after the save has
        // succeeded, so this one wait covers the save, the closing and the new reading.
        QSignalSpy loaded(screen, &WorkflowsScreen::loadFinished);
        editor->save();
        QVERIFY(loaded.wait(5000));
        QCOMPARE(env->nav->current(), screen);
        QCOMPARE(env->sent(), (QStringList{u"POST /deals/workflows"_s, u"GET /deals/workflows"_s,
                                           u"GET /deals/stages"_s}));
        // No stage was picked, so the action carries the first one loaded, 10.
        QCOMPARE(bodies(*env, "POST", u"/deals/workflows"_s).first().value(u"actions"_s).toArray(),
                 (QJsonArray{QJsonObject{{u"type"_s, u"move_stage"_s}, {u"toStageId"_s, 10}}}));
    }
};

// Covers two small screens that share the same set-up, and at the end a test of closing that runs
// over the screens of several features.
class TstOutcomesAndGroups : public QObject {
    Q_OBJECT

    std::unique_ptr<AdminEnv> env;

    static QJsonObject outcome(qint64 id, const QString& name, const QJsonValue& type = {},
                               bool active = true) {
        QJsonObject o{{u"outcomeId"_s, id}, {u"name"_s, name}, {u"active"_s, active}};
        // A default-made QJsonValue is Null and not Undefined. An outcome without a type therefore
        // carries "activityType": null; only an explicit Undefined would leave the key out.
        if (!type.isUndefined()) o.insert(u"activityType"_s, type);
        return o;
    }

    ActivityOutcomesScreen* openOutcomes(const QJsonArray& outcomes) {
        env->backend.onJson("GET", u"/deals/activity-outcomes"_s, QJsonObject{{u"outcomes"_s, outcomes}});
        return openScreen(*env, new ActivityOutcomesScreen(), &ActivityOutcomesScreen::loadFinished);
    }

    UnsubscribeGroupsScreen* openGroups(const QJsonArray& groups) {
        env->backend.onJson("GET", u"/contact-lists/unsub-groups"_s, QJsonObject{{u"groups"_s, groups}});
        return openScreen(*env, new UnsubscribeGroupsScreen(), &UnsubscribeGroupsScreen::loadFinished);
    }

private slots:
    void init() {
        env = std::make_unique<AdminEnv>();
        QVERIFY(env->start());
        velmora::DialogAnswers::clear();
    }
    void cleanup() {
        velmora::DialogAnswers::clear();
        env.reset();
    }

    // shownLines gives headings with a leading "# " and outcomes without it, so both the grouping
    // and the order are compared at once.
    void outcomesAreGroupedByType_data() {
        QTest::addColumn<QJsonArray>("outcomes");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("task, none, call")
            << QJsonArray{outcome(1, u"Done"_s, u"task"_s), outcome(2, u"Other"_s),
                          outcome(3, u"No answer"_s, u"call"_s)}
            << QStringList{u"# Calls"_s, u"No answer"_s,    u"# Tasks"_s,
                           u"Done"_s,    u"# Every type"_s, u"Other"_s};
        // "email" has no heading of its own and is shown under "Every type", but it is sorted by
        // its word, between "call" and "meeting". The heading therefore appears twice, with the
        // untyped outcomes last. Within a group the order received is kept: "Sent" stays before
        // "Later".
        QTest::newRow("an unknown type word is placed by the word")
            << QJsonArray{outcome(1, u"Sent"_s, u"email"_s), outcome(2, u"Other"_s),
                          outcome(3, u"Booked"_s, u"meeting"_s), outcome(4, u"Left message"_s, u"call"_s),
                          outcome(5, u"Later"_s, u"email"_s)}
            << QStringList{u"# Calls"_s,    u"Left message"_s, u"# Every type"_s, u"Sent"_s, u"Later"_s,
                           u"# Meetings"_s, u"Booked"_s,       u"# Every type"_s, u"Other"_s};
    }
    void outcomesAreGroupedByType() {
        QFETCH(QJsonArray, outcomes);
        QFETCH(QStringList, shown);
        ActivityOutcomesScreen* screen = openOutcomes(outcomes);
        QVERIFY(screen);
        QCOMPARE(env->backend.requestsTo("GET", u"/deals/activity-outcomes"_s).size(), 0);
        QCOMPARE(screen->shownLines(), shown);
    }

    void switchingAnOutcomeSaysWhatChanged() {
        ActivityOutcomesScreen* screen = openOutcomes(QJsonArray{outcome(3, u"No answer"_s, u"call"_s)});
        QVERIFY(screen);
        // The reply to the change holds the whole list. The GET still says that the outcome is
        // active, so a screen that read the list again would turn the switch back on and fail the
        // checks below.
        env->backend.onJson(
            "PUT", u"/deals/activity-outcomes/*"_s,
            QJsonObject{{u"outcomes"_s, QJsonArray{outcome(3, u"No answer"_s, u"call"_s, false)}}});
        QSignalSpy done(screen, &ActivityOutcomesScreen::actionFinished);
        screen->rowSwitch(3)->click();
        // Shown at once, before the server answers.
        QVERIFY(!screen->rowSwitch(3)->isChecked());
        QVERIFY(done.wait(5000));
        QCOMPARE(bodies(*env, "PUT", u"/deals/activity-outcomes/*"_s).first(),
                 (QJsonObject{{u"active"_s, false}}));
        QCOMPARE(env->snack(), u"“No answer” is no longer offered — existing activities keep it"_s);
        QVERIFY(!screen->rowSwitch(3)->isChecked());
        // An outcome that is switched off stays in the list, struck through and with a note,
        // because older activities still refer to it.
        QVERIFY(screen->row(3)->findChild<QLabel*>(u"outcomeName"_s)->font().strikeOut());
        QCOMPARE(screen->row(3)->findChild<QLabel*>(u"outcomeNote"_s)->text(),
                 u"Not offered — kept for older activities"_s);
        env->backend.onJson(
            "PUT", u"/deals/activity-outcomes/*"_s,
            QJsonObject{{u"outcomes"_s, QJsonArray{outcome(3, u"No answer"_s, u"call"_s, true)}}});
        env->clearSnacks();
        screen->rowSwitch(3)->click();
        QVERIFY(done.wait(5000));
        QCOMPARE(env->snack(), u"“No answer” is offered again"_s);
    }

    // The rename takes at most 100 characters and counts them as they are typed.
    void theRenameFieldIsLimitedAndCounted() {
        ActivityOutcomesScreen* screen = openOutcomes(QJsonArray{outcome(3, u"No answer"_s, u"call"_s)});
        QVERIFY(screen);
        screen->row(3)->findChild<QToolButton*>(u"renameButton"_s)->click();
        TextPromptDialog* dialog = nullptr;
        // No answer is queued, so the real prompt opens. It is searched for from the window, and
        // repeatedly, since it may not be there right after the click.
        QTRY_VERIFY((dialog = screen->window()->findChild<TextPromptDialog*>()) != nullptr);
        auto* counter = dialog->findChild<QLabel*>(u"promptCounter"_s);
        QVERIFY(counter);
        // The prompt starts with the current name, "No answer", which has 9 characters.
        QCOMPARE(counter->text(), u"9 / 100"_s);
        dialog->field()->selectAll();
        // The typed text replaces the selected name. Of the 120 characters the last 20 are not
        // taken, and the counter stops together with the field.
        QTest::keyClicks(dialog->field(), QString(120, u'x'));
        QCOMPARE(dialog->field()->text().size(), 100);
        QCOMPARE(counter->text(), u"100 / 100"_s);
        dialog->reject();
        QVERIFY(env->backend.requestsTo("PUT", u"/deals/activity-outcomes/*"_s).isEmpty());
    }

    void renameAndAddSendWhatWasTyped() {
        ActivityOutcomesScreen* screen = openOutcomes(QJsonArray{outcome(3, u"No answer"_s, u"call"_s)});
        QVERIFY(screen);
        const QJsonObject list{{u"outcomes"_s, QJsonArray{outcome(3, u"No answer"_s, u"call"_s)}}};
        env->backend.onJson("PUT", u"/deals/activity-outcomes/*"_s, list);
        env->backend.onJson("POST", u"/deals/activity-outcomes"_s, list);
        QSignalSpy done(screen, &ActivityOutcomesScreen::actionFinished);
        // Renaming to the same name is still sent to the server, and the body carries the name
        // alone.
        velmora::DialogAnswers::setNextAnswer(u"No answer"_s);
        screen->row(3)->findChild<QToolButton*>(u"renameButton"_s)->click();
        QVERIFY(done.wait(5000));
        QCOMPARE(bodies(*env, "PUT", u"/deals/activity-outcomes/*"_s).first(),
                 (QJsonObject{{u"name"_s, u"No answer"_s}}));

        // Blanks alone do not make a name. The refusal comes before any request, as the count of 0
        // shows.
        velmora::DialogAnswers::setNextAnswer(QVariantMap{{u"name"_s, u"   "_s}, {u"type"_s, u"call"_s}});
        screen->add();
        QTRY_COMPARE(env->snack(), u"An outcome needs a name."_s);
        QCOMPARE(env->backend.count("POST", u"/deals/activity-outcomes"_s), 0);

        velmora::DialogAnswers::setNextAnswer(
            QVariantMap{{u"name"_s, u" Call back "_s}, {u"type"_s, QString()}});
        screen->addButton()->click();
        QVERIFY(done.wait(5000));
        velmora::DialogAnswers::setNextAnswer(
            QVariantMap{{u"name"_s, u"Wrong number"_s}, {u"type"_s, u"call"_s}});
        screen->add();
        QVERIFY(done.wait(5000));
        // The name is trimmed, and the empty type is left out and not sent as empty text. The list
        // holds exactly the two accepted outcomes, so the blank one did not go out later either.
        QCOMPARE(bodies(*env, "POST", u"/deals/activity-outcomes"_s),
                 (QList<QJsonObject>{QJsonObject{{u"name"_s, u"Call back"_s}, {u"sortOrder"_s, 100}},
                                     QJsonObject{{u"name"_s, u"Wrong number"_s},
                                                 {u"activityType"_s, u"call"_s},
                                                 {u"sortOrder"_s, 100}}}));
    }

    // The second part of the message appears only when groups were switched off by the sync: 0
    // leaves it out, 2 adds it.
    void syncSaysWhatItDid_data() {
        QTest::addColumn<int>("updated");
        QTest::addColumn<int>("deactivated");
        QTest::addColumn<QString>("said");
        QTest::newRow("one") << 1 << 0 << u"Synced 1 group"_s;
        QTest::newRow("some gone") << 3 << 2
                                   << u"Synced 3 groups · 2 no longer in SendGrid (kept, marked inactive)"_s;
    }
    void syncSaysWhatItDid() {
        QFETCH(int, updated);
        QFETCH(int, deactivated);
        QFETCH(QString, said);
        UnsubscribeGroupsScreen* screen =
            openGroups(QJsonArray{QJsonObject{{u"groupId"_s, 1}, {u"name"_s, u"News"_s}}});
        QVERIFY(screen);
        env->backend.onJson("POST", u"/contact-lists/unsub-groups/sync"_s,
                            QJsonObject{{u"updated"_s, updated}, {u"deactivated"_s, deactivated}});
        QSignalSpy done(screen, &UnsubscribeGroupsScreen::actionFinished);
        screen->syncButton()->click();
        QVERIFY(screen->isBusy());
        QVERIFY(done.wait(5000));
        QCOMPARE(env->snack(), said);
        // The reply to the sync has only counts, so the groups themselves are read again
        // afterwards.
        QCOMPARE(env->sent(), (QStringList{u"POST /contact-lists/unsub-groups/sync"_s,
                                           u"GET /contact-lists/unsub-groups"_s}));
    }

    // These rows belong to theReportCountsWhoWasBlocked further down; Qt Test pairs the two by
    // name. linesShown counts the sentence too: with 20 samples the report has the sentence, 8
    // addresses and one more line, 10 in all.
    void theReportCountsWhoWasBlocked_data() {
        QTest::addColumn<int>("affected");
        QTest::addColumn<int>("samples");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<int>("linesShown");
        QTest::newRow("one") << 1 << 0
                             << u"1 contact is blocked from everything having only left one group."_s << 1;
        QTest::newRow("nobody") << 0 << 0
                                << u"Nobody — no one is suppressed purely because they left a single group."_s
                                << 1;
        QTest::newRow("twenty samples, eight shown")
            << 20 << 20 << u"20 contacts are blocked from everything having only left one group."_s << 10;
    }
    // "not in SendGrid" stands right after the group's name, not at the far side of the card; a
    // name too long for the card is cut short, the words still after it.
    void notInSendGridFollowsTheName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short name") << u"Old offers"_s << false;
        QTest::newRow("long name") << QString(u"Quarterly offers for the northern region "_s).repeated(4)
                                   << true;
    }
    void notInSendGridFollowsTheName() {
        QFETCH(QString, name);
        QFETCH(bool, cut);
        UnsubscribeGroupsScreen* screen =
            openGroups(QJsonArray{QJsonObject{{u"groupId"_s, 3}, {u"name"_s, name}, {u"active"_s, false}}});
        QVERIFY(screen);
        auto* tag = screen->findChild<QLabel*>(u"notInSendGrid"_s);
        QVERIFY(tag);
        // The positions below mean something only once the label is on screen and laid out.
        QTRY_VERIFY(tag->isVisible());
        velmora::ElidedLabel* shown = nullptr;
        // The label is found by its full text, since the text it shows may already be shortened
        // for the long name.
        for (auto* label : screen->findChildren<velmora::ElidedLabel*>())
            if (label->fullText() == name) shown = label;
        QVERIFY(shown);
        // Both boxes are mapped into the card, because the two labels may have different parents
        // and their own positions could not be compared.
        QWidget* card = tag->parentWidget();
        const QRect nameBox(shown->mapTo(card, QPoint(0, 0)), shown->size());
        const QRect tagBox(tag->mapTo(card, QPoint(0, 0)), tag->size());
        // QRect's right() is the last pixel inside the box, so two labels that touch give a
        // difference of 1. A difference of up to 16 thus allows a gap of 15 pixels.
        QVERIFY2(tagBox.left() > nameBox.right() && tagBox.left() - nameBox.right() <= 16,
                 qPrintable(u"%1 .. %2"_s.arg(nameBox.right()).arg(tagBox.left())));
        QCOMPARE(shown->text() != name, cut);
        // With a short name the tag has to end in the left half of the card. A tag pushed to the
        // far edge would fail here.
        if (!cut) QVERIFY(tagBox.right() < card->width() / 2);
        QVERIFY(tagBox.right() <= card->width());
    }

    // "Refresh" reads the groups again, whatever the last sync did.
    void refreshReadsTheGroupsAgain() {
        UnsubscribeGroupsScreen* screen = openGroups(
            QJsonArray{QJsonObject{{u"groupId"_s, 1}, {u"name"_s, u"News"_s}, {u"unsubCount"_s, 12}}});
        QVERIFY(screen);
        QCOMPARE(screen->groupLines().size(), 1);
        // The server's list grows between the two readings, so the second line can come only from
        // the refresh and not from what the screen already had.
        env->backend.onJson(
            "GET", u"/contact-lists/unsub-groups"_s,
            QJsonObject{{u"groups"_s, QJsonArray{QJsonObject{{u"groupId"_s, 1}, {u"name"_s, u"News"_s}},
                                                 QJsonObject{{u"groupId"_s, 2}, {u"name"_s, u"Offers"_s}}}}});
        QSignalSpy loaded(screen, &UnsubscribeGroupsScreen::loadFinished);
        screen->refreshButton()->click();
        QVERIFY(loaded.wait(5000));
        QCOMPARE(screen->groupLines().size(), 2);
    }

    void theReportCountsWhoWasBlocked() {
        QFETCH(int, affected);
        QFETCH(int, samples);
        QFETCH(QString, sentence);
        QFETCH(int, linesShown);
        UnsubscribeGroupsScreen* screen = openGroups(QJsonArray{
            QJsonObject{{u"groupId"_s, 1},
                        {u"name"_s, u"News"_s},
                        {u"unsubCount"_s, 12},
                        {u"listCount"_s, 0},
                        {u"description"_s, u"Monthly newsletter"_s}},
            QJsonObject{
                {u"groupId"_s, 2}, {u"name"_s, u"Old"_s}, {u"active"_s, false}, {u"listCount"_s, 1}}});
        QVERIFY(screen);
        // Missing counts read as 0, a missing description leaves out its part, and the wording
        // follows the number: "0 lists use it" but "1 list uses it".
        QCOMPARE(screen->groupLines(), (QStringList{u"12 opted out · 0 lists use it · Monthly newsletter"_s,
                                                    u"0 opted out · 1 list uses it"_s}));
        QJsonArray list;
        for (int i = 0; i < samples; ++i) list.append(QJsonObject{{u"email"_s, u"p%1@x.example"_s.arg(i)}});
        env->backend.onJson("GET", u"/contact-lists/unsub-groups/wrongly-suppressed"_s,
                            QJsonObject{{u"affected"_s, affected}, {u"samples"_s, list}});
        QSignalSpy done(screen, &UnsubscribeGroupsScreen::actionFinished);
        QCOMPARE(screen->checkButton()->text(), u"Check"_s);
        screen->checkButton()->click();
        QVERIFY(done.wait(5000));
        const QStringList lines = screen->reportLines();
        QCOMPARE(lines.size(), linesShown);
        QCOMPARE(lines.first(), sentence);
        // The addresses are numbered from p0, so the eighth and last one shown is p7.
        if (samples > 0) QCOMPARE(lines.last(), u"   p7@x.example"_s);
        QCOMPARE(screen->reportIsFinding(), affected != 0);
        QCOMPARE(screen->checkButton()->text(), u"Check again"_s);

        // The failed check must leave the previous report in place. Clearing it would look like a
        // result of its own.
        env->backend.onJson("GET", u"/contact-lists/unsub-groups/wrongly-suppressed"_s, QJsonObject{}, 500);
        screen->checkButton()->click();
        QVERIFY(done.wait(5000));
        QVERIFY(env->snack().startsWith(u"Couldn’t check: "_s));
        QCOMPARE(screen->reportLines(), lines);
    }

    void noGroupsShowsTheEmptyViewWithoutTheReport() {
        UnsubscribeGroupsScreen* screen = openGroups(QJsonArray{});
        QVERIFY(screen);
        QCOMPARE(screen->stateView()->face(), StateFace::empty);
        // With no groups there is nothing to check, so the report's button is not just hidden: the
        // screen has none.
        QVERIFY(!screen->checkButton());
        auto* text = screen->stateView()->currentWidget()->findChild<QLabel*>(u"emptyText"_s);
        QCOMPARE(text->text(),
                 u"No unsubscribe groups yet.\n\nCreate them in SendGrid, then Sync to bring them in."_s);
    }

    // Every screen drops what arrives after it has closed.
    void closingWhileLoadingShowsNothing_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<std::function<QWidget*()>>("make");
        // The lambda is wrapped in std::function because a table cell must have exactly the type
        // declared for its column.
        QTest::newRow("outcomes") << u"/deals/activity-outcomes"_s
                                  << std::function<QWidget*()>([] { return new ActivityOutcomesScreen(); });
        QTest::newRow("groups") << u"/contact-lists/unsub-groups"_s
                                << std::function<QWidget*()>([] { return new UnsubscribeGroupsScreen(); });
        QTest::newRow("workflows") << u"/deals/workflows"_s
                                   << std::function<QWidget*()>([] { return new WorkflowsScreen(); });
        QTest::newRow("mailbox") << u"/mailbox/status"_s
                                 << std::function<QWidget*()>([] { return new EnquiryMailboxScreen(); });
        QTest::newRow("inbox") << u"/mailbox/inbox"_s
                               << std::function<QWidget*()>([] { return new EnquiryInboxScreen(); });
        QTest::newRow("qualification")
            << u"/leads/qualification"_s
            << std::function<QWidget*()>([] { return new LeadQualificationScreen(); });
    }
    void closingWhileLoadingShowsNothing() {
        QFETCH(QString, route);
        QFETCH(std::function<QWidget*()>, make);
        // The late answer is a failure on purpose: a screen that was still listening would have a
        // message to show. The 200 ms leave time to close it first.
        env->backend.on("GET", route,
                        FakeReply::json(QJsonObject{{u"message"_s, u"late"_s}}, 500).after(200ms));
        QWidget* screen = make();
        env->nav->push(screen);
        // Waits until the request has reached the backend, so the screen is closed in the middle
        // of loading and not before it began.
        QTRY_COMPARE(env->backend.requestsTo("GET", route).size(), 1);
        env->nav->pop();
        // The answer has to come back before the checks; otherwise the empty snack bar would prove
        // nothing. The count of 1 shows that it set off no further request.
        QVERIFY(waitForReplies(*env, 1));
        QCOMPARE(env->snack(), QString());
        QCOMPARE(env->backend.requests().size(), 1);
    }
};

// Hands one object of each class to the test runner. A new test class has to be added here as
// well, or it compiles without being run.
KELVANTO_TEST_CLASSES(new TstLeadQualification, new TstWorkflows, new TstOutcomesAndGroups)
#include "tst_rule_tools.moc"
