/*
 * Checks how the board moves a suggestion to another status, from the permission check that
 * decides whether a menu exists to the PUT request that carries the change. openWith() serves one
 * suggestion and opens the board with permission granted, chooseMove() triggers a menu entry and
 * hands back the dialog, and confirm() presses its button and waits for the board to finish. Tests
 * then compare the recorded requests, the message and the cards. The suggestion must be served
 * before the board opens, because the first load fetches it and the menu hangs on its card.
 */
#include "board_env.h"

#include "features/suggestions/suggestion_dialogs.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <stdexcept>

using namespace kelvanto;
using namespace kelvanto::test;

// Lets the enum be stored in a QVariant, which is how test table columns are carried. The macro
// has to stand outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(kelvanto::SuggestionStatus)

namespace {

// A coroutine that finishes without suspending, so the board gets its answer through a Task but
// without a real delay.
QCoro::Task<bool> answer(bool yes) {
    co_return yes;
}
// The co_return is never reached, yet it is what makes this a coroutine. Without it the exception
// would leave the call itself instead of being stored in the Task and rethrown to whoever awaits
// it.
QCoro::Task<bool> fail() {
    throw std::runtime_error("no token");
    co_return false;
}

// Keeps "no check at all" apart from "a check that answers no", since the board has to handle an
// empty function as well as a negative answer.
enum class Check { none, no, yes, failing };

// Turns a table value into the function handed to the board. For none it returns an empty
// function, the same as the default argument of BoardEnv::open().
MayMoveCheck checkFor(Check c) {
    switch (c) {
        case Check::none:
            return {};
        case Check::no:
            return [] { return answer(false); };
        case Check::yes:
            return [] { return answer(true); };
        case Check::failing:
            return [] { return fail(); };
    }
    // Reached only by a value outside the enum; it gives every path a return value.
    return {};
}

}  // namespace

// Placed after the unnamed namespace closes, since the macro needs global scope; the name is still
// visible here.
Q_DECLARE_METATYPE(Check)

// Moving a suggestion along: who sees "Move it on", what its menu offers, the dialog and what it sends.
class TstSuggestionMove : public QObject {
    Q_OBJECT

    std::unique_ptr<BoardEnv> env;

    // Grants permission because the move menu is missing without it, and serves first because
    // open() returns only after the first load has ended.
    SuggestionsScreen* openWith(const QJsonObject& suggestion) {
        env->serve(QJsonArray{suggestion});
        return env->open(std::nullopt, checkFor(Check::yes));
    }

    // Finds the entry by the status number stored in the action's data, so it does not depend on
    // label texts. Returns null when there is no card or no menu, and after five seconds when no
    // entry matches, as happens for the suggestion's current status.
    static MoveSuggestionDialog* chooseMove(SuggestionsScreen* screen, SuggestionStatus target) {
        SuggestionCard* card = BoardEnv::cards(screen).value(0);
        if (!card || !card->moveMenu()) return nullptr;
        for (QAction* a : card->moveMenu()->actions())
            if (a->data().toInt() == int(target)) a->trigger();
        return BoardEnv::waitForDialog<MoveSuggestionDialog>(screen);
    }

    // True means the board has finished with the attempt, which includes a refused note and a
    // failed request. Callers must check the requests or the message to learn the outcome.
    static bool confirm(SuggestionsScreen* screen, MoveSuggestionDialog* dialog) {
        QSignalSpy done(screen, &SuggestionsScreen::actionFinished);
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        return done.wait(5000);
    }

private slots:
    void init() {
        env = std::make_unique<BoardEnv>();
        QVERIFY(env->start());
        // The star stands for the suggestion's id. The reply repeats the status from the request,
        // so one handler serves every target.
        env->backend.handle("PUT", QStringLiteral("/suggestions/*/status"), [](const FakeRequest& r) {
            return FakeReply::json(suggestionJson(
                5, QStringLiteral("Moved"), r.json().toObject().value(QStringLiteral("status")).toString()));
        });
    }
    void cleanup() { env.reset(); }

    // A check that throws counts as a no: the board must still load and show its cards, only
    // without the menu.
    void menuOnlyWhenTheCheckSaysYes_data() {
        QTest::addColumn<Check>("check");
        QTest::addColumn<bool>("shown");
        QTest::newRow("no check handed in") << Check::none << false;
        QTest::newRow("check says no") << Check::no << false;
        QTest::newRow("check fails") << Check::failing << false;
        QTest::newRow("check says yes") << Check::yes << true;
    }
    void menuOnlyWhenTheCheckSaysYes() {
        QFETCH(Check, check);
        QFETCH(bool, shown);
        env->serve(QJsonArray{suggestionJson(1, QStringLiteral("A"), QStringLiteral("suggested")),
                              suggestionJson(2, QStringLiteral("B"), QStringLiteral("accepted"))});
        SuggestionsScreen* screen = env->open(std::nullopt, checkFor(check));
        QVERIFY(screen);
        // Read straight after the first load, so the answer to the check has to be in by the time
        // loadFinished is emitted.
        QCOMPARE(screen->mayMove(), shown);
        const QList<SuggestionCard*> cards = BoardEnv::cards(screen);
        QCOMPARE(cards.size(), 2);
        for (SuggestionCard* card : cards) {
            // Without permission the button must not exist at all; a hidden one would still be
            // found here and fail the comparison.
            auto* button = card->findChild<QToolButton*>(QStringLiteral("moveItOn"));
            QCOMPARE(button != nullptr, shown);
            if (button) QCOMPARE(button->toolTip(), QStringLiteral("Move it on"));
        }
    }

    // Builds one row per status from the labels. The row for "Accepted" serves the status
    // "accepted" and expects the other five labels, starting with "Suggested" and then
    // "Scheduled".
    void menuNeverOffersTheCurrentState_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("offered");
        const QStringList labels{QStringLiteral("Suggested"), QStringLiteral("Accepted"),
                                 QStringLiteral("Scheduled"), QStringLiteral("Developed"),
                                 QStringLiteral("Released"),  QStringLiteral("Rejected")};
        for (const QString& label : labels) {
            QStringList others = labels;
            others.removeOne(label);
            QTest::newRow(qPrintable(label.toLower())) << label.toLower() << others;
        }
    }
    void menuNeverOffersTheCurrentState() {
        QFETCH(QString, current);
        QFETCH(QStringList, offered);
        SuggestionsScreen* screen = openWith(suggestionJson(5, QStringLiteral("Dark mode"), current));
        QVERIFY(screen);
        SuggestionCard* card = BoardEnv::cards(screen).value(0);
        QVERIFY(card && card->moveMenu());
        QStringList labels;
        // Collected in menu order and compared as a list, so a changed order fails as well as a
        // missing or extra entry.
        for (QAction* a : card->moveMenu()->actions()) labels << a->text();
        QCOMPARE(labels, offered);
    }

    // Only a rejection carries a hint in the note field, and only scheduled and released show the
    // release field.
    void dialogFitsTheTarget_data() {
        QTest::addColumn<SuggestionStatus>("target");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("noteHint");
        QTest::addColumn<bool>("releaseShown");
        QTest::newRow("rejected") << SuggestionStatus::rejected << QStringLiteral("Mark as rejected")
                                  << QStringLiteral("The person who suggested this will read it") << false;
        QTest::newRow("scheduled") << SuggestionStatus::scheduled << QStringLiteral("Mark as scheduled")
                                   << QString() << true;
        QTest::newRow("released") << SuggestionStatus::released << QStringLiteral("Mark as released")
                                  << QString() << true;
        QTest::newRow("accepted") << SuggestionStatus::accepted << QStringLiteral("Mark as accepted")
                                  << QString() << false;
    }
    void dialogFitsTheTarget() {
        QFETCH(SuggestionStatus, target);
        QFETCH(QString, title);
        QFETCH(QString, noteHint);
        QFETCH(bool, releaseShown);
        // Starts from "developed" because none of the rows targets it, so every target is on offer
        // in the menu. The release and link are there to be found prefilled.
        SuggestionsScreen* screen = openWith(suggestionJson(
            5, QStringLiteral("Dark mode"), QStringLiteral("developed"),
            QJsonObject{{QStringLiteral("targetRelease"), QStringLiteral("v1.4")},
                        {QStringLiteral("releaseLink"), QStringLiteral("https://example.test/1.4")}}));
        QVERIFY(screen);
        MoveSuggestionDialog* dialog = chooseMove(screen, target);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), title);
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("moveSuggestionTitle"))->text(),
                 QStringLiteral("Dark mode"));
        QCOMPARE(dialog->noteField()->placeholderText(), noteHint);
        QCOMPARE(dialog->noteField()->toPlainText(), QString());
        // The release field may be hidden, but the next check wants it filled in every row,
        // because a move sends the existing release along whatever the target.
        QCOMPARE(dialog->releaseField()->isVisible(), releaseShown);
        QCOMPARE(dialog->releaseField()->text(), QStringLiteral("v1.4"));
        QCOMPARE(dialog->linkField()->text(), QStringLiteral("https://example.test/1.4"));
        QCOMPARE(dialog->confirmButton()->text(), SuggestionStatusX::label(target));
        // Only a rejection must have a note, so only there does the test require the cursor to
        // start in the note field.
        if (target == SuggestionStatus::rejected)
            QTRY_COMPARE(QApplication::focusWidget(), dialog->noteField());
        dialog->reject();
    }

    void rejectionWithoutAReasonIsRefused_data() {
        QTest::addColumn<QString>("note");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("  \n\t ");
    }
    // Blanks, line breaks and tabs do not count as a reason. The board finishes the attempt with a
    // message and sends no PUT.
    void rejectionWithoutAReasonIsRefused() {
        QFETCH(QString, note);
        SuggestionsScreen* screen =
            openWith(suggestionJson(5, QStringLiteral("Dark mode"), QStringLiteral("suggested")));
        QVERIFY(screen);
        MoveSuggestionDialog* dialog = chooseMove(screen, SuggestionStatus::rejected);
        QVERIFY(dialog);
        dialog->noteField()->setPlainText(note);
        QVERIFY(confirm(screen, dialog));
        QCOMPARE(env->snackText(),
                 QStringLiteral("Say why — a rejection with no reason reads as nobody having read it."));
        QCOMPARE(env->backend.count("PUT", QStringLiteral("/suggestions/*/status")), 0);
    }

    // The existing column holds extra fields of the served suggestion, which prefill the dialog.
    // The body column is the exact JSON expected, so a key that should be left out must be absent,
    // not empty.
    void moveSends_data() {
        QTest::addColumn<QJsonObject>("existing");
        QTest::addColumn<SuggestionStatus>("target");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("release");  // typed over the pre-filled value when not null
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("rejected with a reason")
            << QJsonObject{} << SuggestionStatus::rejected << QStringLiteral("  Out of scope for this year. ")
            << QString()
            << QJsonObject{{QStringLiteral("status"), QStringLiteral("rejected")},
                           {QStringLiteral("note"), QStringLiteral("Out of scope for this year.")}};
        // With no note and no release, the status is the only key in the body.
        QTest::newRow("accepted without a note")
            << QJsonObject{} << SuggestionStatus::accepted << QString() << QString()
            << QJsonObject{{QStringLiteral("status"), QStringLiteral("accepted")}};
        QTest::newRow("scheduled with a release")
            << QJsonObject{} << SuggestionStatus::scheduled << QString() << QStringLiteral(" v2.0 ")
            << QJsonObject{{QStringLiteral("status"), QStringLiteral("scheduled")},
                           {QStringLiteral("targetRelease"), QStringLiteral("v2.0")}};
        // The release column is null here, so nothing is typed: the v1.4 and the link in the body
        // come from the prefilled fields.
        QTest::newRow("any move sends the existing release again")
            << QJsonObject{{QStringLiteral("targetRelease"), QStringLiteral("v1.4")},
                           {QStringLiteral("releaseLink"), QStringLiteral("https://example.test/1.4")}}
            << SuggestionStatus::developed << QStringLiteral("Built") << QString()
            << QJsonObject{{QStringLiteral("status"), QStringLiteral("developed")},
                           {QStringLiteral("note"), QStringLiteral("Built")},
                           {QStringLiteral("targetRelease"), QStringLiteral("v1.4")},
                           {QStringLiteral("releaseLink"), QStringLiteral("https://example.test/1.4")}};
    }
    void moveSends() {
        QFETCH(QJsonObject, existing);
        QFETCH(SuggestionStatus, target);
        QFETCH(QString, note);
        QFETCH(QString, release);
        QFETCH(QJsonObject, body);
        SuggestionsScreen* screen =
            openWith(suggestionJson(5, QStringLiteral("Dark mode"), QStringLiteral("suggested"), existing));
        QVERIFY(screen);
        MoveSuggestionDialog* dialog = chooseMove(screen, target);
        QVERIFY(dialog);
        dialog->noteField()->setPlainText(note);
        // A null text leaves the prefilled release alone. An empty but non-null one would clear
        // it, so rows that mean "untouched" need QString().
        if (!release.isNull()) dialog->releaseField()->setText(release);
        // Must exist before confirm(), since the reload follows the move. The wait further down
        // needs the reload to end only after it has begun waiting.
        QSignalSpy loaded(screen, &SuggestionsScreen::loadFinished);
        QVERIFY(confirm(screen, dialog));
        const QList<FakeRequest> puts =
            env->backend.requestsTo("PUT", QStringLiteral("/suggestions/*/status"));
        QCOMPARE(puts.size(), 1);
        // The request was looked up by pattern, so the real path is checked too: it must carry the
        // id 5 of the suggestion served above.
        QCOMPARE(puts.first().path, QStringLiteral("/suggestions/5/status"));
        QCOMPARE(puts.first().json().toObject(), body);
        QVERIFY(loaded.wait(5000));  // a move reloads the board, with no message
        QVERIFY(!env->snacks()->isShowing());
    }

    // The server's sentence is joined to the board's own words with a lower-case first letter, and
    // its full stop is not doubled.
    void refusedMoveShowsTheFailure() {
        env->backend.onJson("PUT", QStringLiteral("/suggestions/*/status"),
                            QJsonObject{{QStringLiteral("message"),
                                         QStringLiteral("Only administrators can move suggestions.")}},
                            403);
        SuggestionsScreen* screen =
            openWith(suggestionJson(5, QStringLiteral("Dark mode"), QStringLiteral("suggested")));
        QVERIFY(screen);
        MoveSuggestionDialog* dialog = chooseMove(screen, SuggestionStatus::accepted);
        QVERIFY(dialog);
        QVERIFY(confirm(screen, dialog));
        QCOMPARE(env->snackText(),
                 QStringLiteral("Could not update that: only administrators can move suggestions."));
        QCOMPARE(env->backend.count("GET", QStringLiteral("/suggestions")), 1);  // the board stays as it was
        QCOMPARE(BoardEnv::cards(screen).size(), 1);
    }

    // The note is filled in so that the rejection would be accepted if confirmed. That way the
    // missing PUT can only come from cancelling, not from the rule about reasons.
    void cancelSendsNothing() {
        SuggestionsScreen* screen =
            openWith(suggestionJson(5, QStringLiteral("Dark mode"), QStringLiteral("suggested")));
        QVERIFY(screen);
        MoveSuggestionDialog* dialog = chooseMove(screen, SuggestionStatus::rejected);
        QVERIFY(dialog);
        dialog->noteField()->setPlainText(QStringLiteral("No"));
        QSignalSpy done(screen, &SuggestionsScreen::actionFinished);
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        // Cancelling must report actionFinished too; the request count is read only after that,
        // when a PUT would have had its chance to go out.
        QVERIFY(done.wait(5000));
        QCOMPARE(env->backend.count("PUT", QStringLiteral("/suggestions/*/status")), 0);
    }
};

// Builds this test as a program of its own, with a QApplication for the widgets; the generated moc
// code has to follow in the same source file.
QTEST_MAIN(TstSuggestionMove)
#include "tst_suggestion_move.moc"
