// The segment builder as a user meets it: the starting rule and its count, switching fields and
// operators, the value editors, the date picker, the live count with late replies, and saving.
#include "segments_env.h"

#include "core/format.h"
#include "core/nav/top_bar.h"
#include "core/widgets/date_time_pickers.h"
#include "features/segments/segment_builder_screen.h"
#include "features/segments/widgets/segment_rule_card.h"
#include "strict_repository_test.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Gives every opened segment id 12 and the name "Engaged". Later tests depend on both: an existing
// id makes saving a PUT to /segments/12, and the name must be non-blank for the save to be sent at
// all.
Segment segmentWith(QList<SegmentRule> rules, QString match = u"all"_s) {
    Segment s;
    s.segmentId = 12;
    s.name = u"Engaged"_s;
    s.matchMode = std::move(match);
    s.rules = std::move(rules);
    return s;
}

// Starts from forField so the operator and default value suit the field's kind. The value is
// replaced only when one is given, so a boolean rule made without a value keeps its default, while
// from is assigned even when empty.
SegmentRule ruleOf(SegmentField field, std::optional<QString> value = {}, std::optional<QString> from = {}) {
    SegmentRule r = SegmentRule::forField(field);
    if (value) r.value = value;
    r.from = std::move(from);
    return r;
}

// Picks an entry by its visible text, as a user would. A missing text fails the test here, but
// QVERIFY2 returns only from this helper, so the calling test runs on to its next check.
void choose(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    box->setCurrentIndex(index);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal
    // is sent by hand. Without it, code listening for activated would never hear of the change.
    emit box->activated(index);
}

// A body without "rules" gives an empty array here, so callers that take first() rely on the
// request having carried at least one rule.
QJsonArray sentRules(const FakeRequest& r) {
    return r.json().toObject().value(u"rules"_s).toArray();
}

}  // namespace

// Test data columns store their values through Qt's meta-type system; this lets
// onlyTheNewestCountIsShown_data hold its delays as durations rather than bare numbers.
Q_DECLARE_METATYPE(std::chrono::milliseconds)

class TstSegmentBuilder : public QObject {
    Q_OBJECT

    std::unique_ptr<SegmentsEnv> env;

    // Opens the builder and waits for the count it asks for at once.
    SegmentBuilderScreen* open(std::optional<Segment> segment = std::nullopt) {
        auto* screen = new SegmentBuilderScreen(SegmentsEnv::list(), std::move(segment), *env->api);
        // The spy must exist before the push, since pushing the screen is what sets off the first
        // count and a signal emitted earlier would go unrecorded.
        QSignalSpy replied(screen, &SegmentBuilderScreen::previewReplied);
        env->nav->push(screen);
        // A timeout gives a null pointer instead of a failure, so each caller checks the result
        // with QVERIFY before using it. A count that fails on the backend still ends this wait,
        // because previewReplied is emitted for errors too.
        if (!replied.wait(5000)) return nullptr;
        return screen;
    }
    // Counts from the start of the current test, because init builds a new environment each time.
    // The request made by open() is therefore already included: right after open() the answer is
    // 1.
    int previews() const { return env->backend.count("POST", u"/segments/preview"_s); }
    // Calls last() on the list of requests, so at least one preview must have been sent. Having
    // gone through open() guarantees that.
    FakeRequest lastPreview() const { return env->backend.requestsTo("POST", u"/segments/preview"_s).last(); }

private slots:
    // Runs before every test and every data row, so requests, routes and screens do not carry
    // over. The default count of 1234 is large enough to show the thousands separator in the
    // label; tests that need another reply replace this route before or after opening.
    void init() {
        env = std::make_unique<SegmentsEnv>();
        QVERIFY(env->start());
        env->backend.onJson("POST", u"/segments/preview"_s, QJsonObject{{u"count"_s, 1234}});
    }
    void cleanup() { env.reset(); }

    // A rule with both bounds untouched is still sent, but its "from" and "to" keys are left out
    // rather than sent as empty strings. The exact comparison of the rules array would fail on any
    // extra key.
    void aNewSegmentStartsWithAnOpenLeadScoreRuleAndCountsIt() {
        SegmentBuilderScreen* b = open();
        QVERIFY(b);
        QCOMPARE(b->topBar()->title(), u"New segment"_s);
        QCOMPARE(b->ruleCards().size(), 1);
        SegmentRuleCard* card = b->ruleCards().first();
        QCOMPARE(card->fieldBox()->currentText(), u"Lead score"_s);
        QCOMPARE(card->opBox()->currentText(), u"between"_s);
        QCOMPARE(card->fromField()->text(), QString());
        QCOMPARE(card->toField()->text(), QString());
        QCOMPARE(previews(), 1);
        const QJsonObject body = lastPreview().json().toObject();
        QCOMPARE(body.value(u"baseListId"_s), QJsonValue(7));
        QCOMPARE(body.value(u"match"_s), QJsonValue(u"all"_s));
        QCOMPARE(sentRules(lastPreview()),
                 (QJsonArray{QJsonObject{{u"field"_s, u"leadScore"_s}, {u"op"_s, u"between"_s}}}));
        // open() has already waited for the reply, so the spinner can be checked at once without
        // polling.
        QVERIFY(!b->countSpinner()->isVisible());
        QCOMPARE(b->countLabel()->text(), u"1,234"_s);
    }

    // Each row gives the rule to begin with, the label of the field to switch to, and the exact
    // JSON expected afterwards. Any leftover from the old rule would show up as an extra key.
    void switchingAFieldResetsTheRule_data() {
        QTest::addColumn<SegmentRule>("start");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QJsonObject>("sent");
        // Both fields hold dates, so the old bound would still make sense after the switch. It is
        // dropped all the same: the sent rule has neither "from" nor "to".
        QTest::newRow("last opened to last clicked clears the dates")
            << ruleOf(SegmentField::lastOpened, {}, u"2026-03-01T00:00:00.000"_s) << u"Last clicked"_s
            << QJsonObject{{u"field"_s, u"lastClicked"_s}, {u"op"_s, u"between"_s}};
        // Here the kind changes from text to boolean. The text "acme" must not survive; the rule
        // takes the boolean default, sent as a JSON true and not as the text "true".
        QTest::newRow("email to validated says yes")
            << ruleOf(SegmentField::email, u"acme"_s) << u"Validated"_s
            << QJsonObject{{u"field"_s, u"validated"_s}, {u"op"_s, u"is"_s}, {u"value"_s, true}};
    }
    void switchingAFieldResetsTheRule() {
        QFETCH(SegmentRule, start);
        QFETCH(QString, to);
        QFETCH(QJsonObject, sent);
        SegmentBuilderScreen* b = open(segmentWith({start}));
        QVERIFY(b);
        QSignalSpy replied(b, &SegmentBuilderScreen::previewReplied);
        choose(b->ruleCards().first()->fieldBox(), to);
        QVERIFY(replied.wait(5000));
        QCOMPARE(sentRules(lastPreview()), QJsonArray{sent});
        QTRY_COMPARE(b->ruleCards().first()->fieldBox()->currentText(), to);
        // The card is looked up again after the switch instead of being kept from before, so the
        // checks read the card the screen holds now, with the editors of the new field.
        SegmentRuleCard* card = b->ruleCards().first();
        // The accessors return null for editors the card does not have, so each row checks only
        // its own kind: the date boxes for "Last clicked", the yes button for "Validated".
        if (card->fromDateBox()) {
            QCOMPARE(card->fromDateBox()->text(), u"any"_s);
            QCOMPARE(card->toDateBox()->text(), u"any"_s);
        }
        if (card->yesButton()) QVERIFY(card->yesButton()->isChecked());
    }

    // Unlike a field switch, an operator change leaves the value alone. The same card pointer is
    // used before and after the change, so the test also relies on the card not being replaced.
    void anotherOperatorKeepsTheValue() {
        SegmentBuilderScreen* b = open(segmentWith({ruleOf(SegmentField::position, u"director"_s)}));
        QVERIFY(b);
        QSignalSpy replied(b, &SegmentBuilderScreen::previewReplied);
        SegmentRuleCard* card = b->ruleCards().first();
        choose(card->opBox(), u"does not contain"_s);
        QVERIFY(replied.wait(5000));
        QCOMPARE(card->valueField()->text(), u"director"_s);
        QCOMPARE(sentRules(lastPreview()), (QJsonArray{QJsonObject{{u"field"_s, u"position"_s},
                                                                   {u"op"_s, u"notContains"_s},
                                                                   {u"value"_s, u"director"_s}}}));
    }

    void dateBoxesShowTheDayOrAny() {
        SegmentRule r = ruleOf(SegmentField::lastOpened, {}, u"2026-03-01T00:00:00.000"_s);
        // A bound that cannot be read as a date is shown as "any", the same as a missing one, and
        // does not stop the screen from opening.
        r.to = u"soon"_s;
        SegmentBuilderScreen* b = open(segmentWith({r}));
        QVERIFY(b);
        QCOMPARE(b->ruleCards().first()->fromDateBox()->text(), u"1 Mar 2026"_s);
        QCOMPARE(b->ruleCards().first()->toDateBox()->text(), u"any"_s);
    }

    // The bound is sent as local date and time with no offset, so the chosen day must never pass
    // through UTC. In a zone one hour ahead in summer, midnight on 1 July would become 23:00 on 30
    // June and the wrong day would be sent. The rows cover a winter day, a summer day and the day
    // the clocks change.
    void aPickedDayIsSentAsThatDayAtMidnight_data() {
        QTest::addColumn<std::optional<QString>>("bound");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("picked");
        QTest::addColumn<QString>("sent");
        // With no bound to start from, the picker opens on the fixed day 1 January 2026, not on
        // today's date, which keeps this row independent of when it runs.
        QTest::newRow("no bound: starts on 1 January 2026, winter day")
            << std::optional<QString>() << QDate(2026, 1, 1) << QDate(2026, 3, 1)
            << u"2026-03-01T00:00:00.000"_s;
        QTest::newRow("starts at the bound, summer day unshifted")
            << std::optional<QString>(u"2026-03-01T00:00:00.000"_s) << QDate(2026, 3, 1) << QDate(2026, 7, 1)
            << u"2026-07-01T00:00:00.000"_s;
        QTest::newRow("the day summer time starts") << std::optional<QString>() << QDate(2026, 1, 1)
                                                    << QDate(2026, 3, 29) << u"2026-03-29T00:00:00.000"_s;
    }
    void aPickedDayIsSentAsThatDayAtMidnight() {
        QFETCH(std::optional<QString>, bound);
        QFETCH(QDate, start);
        QFETCH(QDate, picked);
        QFETCH(QString, sent);
        SegmentBuilderScreen* b = open(segmentWith({ruleOf(SegmentField::lastOpened, {}, bound)}));
        QVERIFY(b);
        SegmentRuleCard* card = b->ruleCards().first();
        QSignalSpy picks(card, &SegmentRuleCard::datePickFinished);
        QSignalSpy replied(b, &SegmentBuilderScreen::previewReplied);
        // The answer has to be queued before the click, since the click is what opens the picker
        // that takes it.
        velmora::DialogAnswers::setNextAnswer(picked);
        card->fromDateBox()->click();
        QTRY_COMPARE(picks.count(), 1);
        // Reads back what the picker was asked for: the starting day comes from the row, while the
        // limits of 2015 and 2035 are the same whatever the bound.
        const DatePickRequest asked = lastDatePickRequest();
        QCOMPARE(asked.initial, start);
        QCOMPARE(asked.first, QDate(2015, 1, 1));
        QCOMPARE(asked.last, QDate(2035, 1, 1));
        QVERIFY(replied.wait(5000));
        QCOMPARE(sentRules(lastPreview()).first().toObject().value(u"from"_s).toString(), sent);
        QCOMPARE(card->fromDateBox()->text(), formatDate(picked));

        // Cancelling changes nothing and asks no count.
        const int before = previews();
        // An invalid QVariant stands for closing the picker without a day. datePickFinished is
        // emitted for that as well, so the second pick tells the test the picker is done before it
        // checks that nothing changed.
        velmora::DialogAnswers::setNextAnswer(QVariant());
        card->toDateBox()->click();
        QTRY_COMPARE(picks.count(), 2);
        QCOMPARE(card->toDateBox()->text(), u"any"_s);
        QCOMPARE(previews(), before);
    }

    // The two delays decide which reply comes back first. In the first row the reply for 50
    // overtakes the one for 5 by about 850 ms; in the second the reply for 5 comes at once and the
    // one for 50 some 700 ms later.
    void onlyTheNewestCountIsShown_data() {
        QTest::addColumn<std::chrono::milliseconds>("delayFor5");
        QTest::addColumn<std::chrono::milliseconds>("delayFor50");
        QTest::newRow("the reply for 5 arrives last")
            << std::chrono::milliseconds(900) << std::chrono::milliseconds(50);
        QTest::newRow("the reply for 5 arrives first")
            << std::chrono::milliseconds(0) << std::chrono::milliseconds(700);
    }
    void onlyTheNewestCountIsShown() {
        QFETCH(std::chrono::milliseconds, delayFor5);
        QFETCH(std::chrono::milliseconds, delayFor50);
        SegmentBuilderScreen* b = open();
        QVERIFY(b);
        // The count is ten times the sent "from", so the number on screen tells which request it
        // answers: 5 gives 50 and 50 gives 500. The delays are captured by copy because the
        // backend keeps the handler and runs it after this statement.
        env->backend.handle("POST", u"/segments/preview"_s, [=](const FakeRequest& r) {
            const QString from = sentRules(r).first().toObject().value(u"from"_s).toString();
            const auto delay = from == u"5"_s ? delayFor5 : delayFor50;
            return FakeReply::json(QJsonObject{{u"count"_s, from.toInt() * 10}}).after(delay);
        });
        QSignalSpy replied(b, &SegmentBuilderScreen::previewReplied);
        QTest::keyClicks(b->ruleCards().first()->fromField(), u"5"_s);
        QTest::keyClicks(b->ruleCards().first()->fromField(), u"0"_s);
        // Each keystroke asks its own count, so the total is three: the one from open() at index
        // 0, "5" at index 1 and "50" at index 2.
        QTRY_COMPARE(previews(), 3);
        const QList<FakeRequest> sent = env->backend.requestsTo("POST", u"/segments/preview"_s);
        QCOMPARE(sentRules(sent[1]).first().toObject().value(u"from"_s), QJsonValue(u"5"_s));
        QCOMPARE(sentRules(sent[2]).first().toObject().value(u"from"_s), QJsonValue(u"50"_s));

        // previewReplied is emitted for every reply, including one the screen throws away, so the
        // number of signals shows how many replies have come in whatever their order.
        QTRY_COMPARE(replied.count(), 1);
        if (delayFor5 < delayFor50) {
            // The older reply came first: dropped, and the spinner stays for the newest.
            QVERIFY(b->isPreviewing());
            QVERIFY(b->countSpinner()->isVisible());
            QTRY_COMPARE(replied.count(), 2);
        }
        // By now the reply for 50 has arrived in either row. In the first row the one for 5 is
        // still on its way, yet the screen no longer counts as busy, because only the newest
        // request matters.
        QVERIFY(!b->isPreviewing());
        QCOMPARE(b->count(), 500);
        // In the first row this waits for the late reply for 5. The count must still be 500
        // afterwards; a screen that took any reply as it came would drop to 50 here.
        QTRY_COMPARE(replied.count(), 2);
        QCOMPARE(b->count(), 500);
        QCOMPARE(b->countLabel()->text(), u"500"_s);
        QVERIFY(!b->countSpinner()->isVisible());
    }

    // The failing route is set before the screen opens, so the first count already fails. The
    // count is then empty rather than 0, and no snack appears, since the user did not ask for this
    // request.
    void aFailedCountShowsADashAndNoMessage() {
        env->backend.onJson("POST", u"/segments/preview"_s, QJsonObject{{u"message"_s, u"busy"_s}}, 500);
        SegmentBuilderScreen* b = open();
        QVERIFY(b);
        QVERIFY(!b->count());
        QCOMPARE(b->countLabel()->text(), u"—"_s);
        QCOMPARE(env->snackText(), QString());
    }

    void savingSendsTheTrimmedNameAndTheRulesAsTheyStand() {
        env->backend.onJson("POST", u"/segments"_s, QJsonObject{{u"segmentId"_s, 40}});
        SegmentBuilderScreen* b = open();
        QVERIFY(b);
        QSignalSpy saved(b, &SegmentBuilderScreen::saved);
        // A blank name is refused before anything is sent.
        QTest::keyClicks(b->nameField(), u"   "_s);
        b->saveButton()->click();
        QVERIFY(env->waitForSnack(u"Give the segment a name."_s));
        // Paths are matched exactly: the preview sent by open() went to /segments/preview and is
        // not counted here.
        QCOMPARE(env->backend.count("POST", u"/segments"_s), 0);
        QCOMPARE(previews(), 1);  // the name asks no count

        b->nameField()->setText(u" Hot leads "_s);
        b->anyButton()->click();
        // Removes the only rule. A segment with no rules can still be saved, and it goes out as an
        // empty "rules" array, not as a missing key.
        b->ruleCards().first()->removeButton()->click();
        QTRY_COMPARE(b->ruleCards().size(), 0);
        b->saveButton()->click();
        // Checked straight after the click, before any event can bring the reply: Save is disabled
        // while the request is under way, so a second click cannot create the segment twice.
        QVERIFY(!b->saveButton()->isEnabled());
        QVERIFY(saved.wait(5000));
        const FakeRequest post = env->backend.requestsTo("POST", u"/segments"_s).last();
        const QJsonObject body = post.json().toObject();
        QCOMPARE(body.value(u"name"_s), QJsonValue(u"Hot leads"_s));
        QCOMPARE(body.value(u"match"_s), QJsonValue(u"any"_s));
        QCOMPARE(body.value(u"rules"_s), QJsonValue(QJsonArray()));
        // After a successful save the screen leaves the stack and may be deleted, so b is only
        // compared as an address from here on.
        QTRY_VERIFY(env->nav->current() != b);
    }

    // The route is a PUT because the opened segment already has id 12. A 409 must leave the user
    // where they were, with the typed text, an enabled button and the label back to "Save".
    void aRefusedSaveKeepsEveryEditAndSaveUsable() {
        env->backend.onJson("PUT", u"/segments/*"_s, QJsonObject{{u"message"_s, u"Name taken"_s}}, 409);
        const Segment given = segmentWith({ruleOf(SegmentField::company, u"ltd"_s)});
        SegmentBuilderScreen* b = open(given);
        QVERIFY(b);
        QCOMPARE(b->nameField()->text(), u"Engaged"_s);
        QSignalSpy failed(b, &SegmentBuilderScreen::saveFailed);
        QTest::keyClicks(b->ruleCards().first()->valueField(), u"x"_s);
        b->saveButton()->click();
        QVERIFY(failed.wait(5000));
        QCOMPARE(env->backend.requestsTo("PUT", u"/segments/12"_s).size(), 1);
        // The backend's message is worked into a sentence: "Name taken" loses its capital and
        // gains a full stop.
        QVERIFY(env->waitForSnack(u"Couldn’t save: name taken."_s));
        QVERIFY(b->saveButton()->isEnabled());
        QCOMPARE(b->saveButton()->text(), u"Save"_s);
        QCOMPARE(env->nav->current(), b);
        // The typed "x" lands at the end of "ltd", and both the rules and the card must still say
        // "ltdx". The caller's own segment keeps "ltd", so the edits live in the screen's copy.
        QCOMPARE(b->rules().first().value, u"ltdx"_s);
        QCOMPARE(b->ruleCards().first()->valueField()->text(), u"ltdx"_s);
        QCOMPARE(given.rules.first().value, u"ltd"_s);
    }

    // Leaving by any of the back paths asks first when an edit would be lost; "Keep editing"
    // stays with every edit, "Discard" leaves without sending anything.
    void leavingWithUnsavedEditsAsksFirst_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("discard");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("left");
        QTest::newRow("untouched, by the arrow") << u"none"_s << u"arrow"_s << false << false << true;
        // Unsaved changes are judged by comparing with the starting state, not by whether a field
        // was touched, so typing a letter and deleting it leaves nothing to lose.
        QTest::newRow("a name typed and taken back")
            << u"name undone"_s << u"arrow"_s << false << false << true;
        QTest::newRow("a name, Alt+Left, Keep editing")
            << u"name"_s << u"alt-left"_s << false << true << false;
        QTest::newRow("the match mode, Escape, Discard") << u"match"_s << u"escape"_s << true << true << true;
        QTest::newRow("a rule removed, by the arrow, Discard")
            << u"rule"_s << u"arrow"_s << true << true << true;
        QTest::newRow("a rule's value, Escape, Keep editing")
            << u"value"_s << u"escape"_s << false << true << false;
    }
    void leavingWithUnsavedEditsAsksFirst() {
        QFETCH(QString, edit);
        QFETCH(QString, way);
        QFETCH(bool, discard);
        QFETCH(bool, asked);
        QFETCH(bool, left);
        SegmentBuilderScreen* b = open(segmentWith({ruleOf(SegmentField::company, u"ltd"_s)}));
        QVERIFY(b);
        if (edit == u"name"_s) QTest::keyClicks(b->nameField(), u" and warm"_s);
        if (edit == u"name undone"_s) {
            QTest::keyClicks(b->nameField(), u"x"_s);
            QTest::keyClick(b->nameField(), Qt::Key_Backspace);
        }
        if (edit == u"match"_s) b->anyButton()->click();
        if (edit == u"rule"_s) {
            b->ruleCards().first()->removeButton()->click();
            QTRY_COMPARE(b->ruleCards().size(), 0);
        }
        if (edit == u"value"_s) QTest::keyClicks(b->ruleCards().first()->valueField(), u"x"_s);
        QTRY_VERIFY(!b->isPreviewing());  // the count an edit asks for has come back
        QCOMPARE(b->hasUnsavedChanges(), asked);
        // Queued even for rows that expect no question. There the answer is false, "Keep editing",
        // so a question shown by mistake would hold the screen in place and fail the row.
        velmora::DialogAnswers::setNextAnswer(discard);
        if (way == u"arrow"_s)
            b->topBar()->findChild<QToolButton*>(u"backButton"_s)->click();
        else if (way == u"alt-left"_s)
            QTest::keyClick(b, Qt::Key_Left, Qt::AltModifier);
        else
            QTest::keyClick(b, Qt::Key_Escape);
        if (left) {
            QTRY_VERIFY(env->nav->current() != b);
        } else {
            QTRY_COMPARE(velmora::DialogAnswers::lastTitle(), u"Discard changes?"_s);
            // Lets pending events run once more, so that a screen wrongly popped after the answer
            // would be seen before the next check.
            QTest::qWait(0);
            QCOMPARE(env->nav->current(), b);
            QVERIFY(b->hasUnsavedChanges());
        }
        QCOMPARE(velmora::DialogAnswers::lastTitle(), asked ? u"Discard changes?"_s : QString());
        // Covers both ways of saving, create and update, since leaving must send neither,
        // whichever answer was given.
        QCOMPARE(env->backend.count("POST", u"/segments"_s) + env->backend.count("PUT", u"/segments/12"_s),
                 0);
    }

    // Queues no answer, so the real dialog is shown and its buttons are pressed. The click on the
    // arrow must return while the question is still open, or the test could never reach those
    // buttons.
    void theQuestionOffersDiscardOrKeepEditing() {
        SegmentBuilderScreen* b = open();
        QVERIFY(b);
        QTest::keyClicks(b->nameField(), u"Hot"_s);
        b->topBar()->findChild<QToolButton*>(u"backButton"_s)->click();
        const auto shownQuestion = []() -> velmora::ConfirmDialog* {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<velmora::ConfirmDialog*>(w); d && d->isVisible()) return d;
            return nullptr;
        };
        // The dialog deletes itself once answered. QPointer turns null at that moment, which makes
        // the wait for it to be gone possible; a plain pointer would be left dangling.
        QPointer<velmora::ConfirmDialog> dialog;
        // The search is repeated until a visible dialog turns up. The inner brackets mark the
        // assignment as intended, and its result is what the macro tests.
        QTRY_VERIFY((dialog = shownQuestion()));
        QCOMPARE(dialog->confirmButton()->text(), u"Discard"_s);
        QCOMPARE(dialog->cancelButton()->text(), u"Keep editing"_s);
        dialog->cancelButton()->click();
        QTRY_VERIFY(!dialog);  // answered and gone
        QCOMPARE(env->nav->current(), b);
        QCOMPARE(b->nameField()->text(), u"Hot"_s);
        // Asked again, the answer "Discard" leaves.
        b->topBar()->findChild<QToolButton*>(u"backButton"_s)->click();
        QTRY_VERIFY((dialog = shownQuestion()));
        dialog->confirmButton()->click();
        QTRY_VERIFY(env->nav->current() != b);
    }
};

// Supplies main() with the application object that widgets need. Since the test class is declared
// in a .cpp file, the generated .moc file has to be included after it.
QTEST_MAIN(TstSegmentBuilder)
#include "tst_segment_builder.moc"
