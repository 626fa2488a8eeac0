/*
 * Drives the board's add dialog through real clicks against a fake HTTP backend and checks three
 * things: the requests that went out, the message shown, and what the next dialog holds. Each test
 * builds its own environment in init(), opens a board, opens the dialog with openAdd() and mostly
 * submits it with send(). The board reports the end of an attempt through actionFinished, whether
 * it was sent, refused or cancelled, and a reload through loadFinished. Replies must be registered
 * before the step that triggers the request.
 */
#include "board_env.h"

#include "core/api/outcome_unknown.h"
#include "features/suggestions/suggestion_dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace kelvanto;
using namespace kelvanto::test;

// Adding a suggestion from the board's "Suggest" button.
class TstSuggestionAdd : public QObject {
    Q_OBJECT

    std::unique_ptr<BoardEnv> env;

    // Returns null when no dialog becomes visible within five seconds. The wait is needed because
    // the click does not have to open the dialog at once: after an unanswered send the board first
    // asks the server.
    AddSuggestionDialog* openAdd(SuggestionsScreen* screen) {
        QTest::mouseClick(screen->suggestButton(), Qt::LeftButton);
        return BoardEnv::waitForDialog<AddSuggestionDialog>(screen);
    }

    // Fills the dialog, presses "Send it" and waits until the board has dealt with it.
    static bool send(SuggestionsScreen* screen, AddSuggestionDialog* dialog, const QString& title,
                     const QString& detail, const std::optional<QString>& area = std::nullopt) {
        // Both texts replace whatever the dialog was filled with, while an area left as nullopt
        // keeps the prefilled one.
        dialog->titleField()->setText(title);
        dialog->detailField()->setPlainText(detail);
        if (area) dialog->areaField()->setText(*area);
        // wait() counts only signals that arrive while it runs, so the result is true just when
        // the board finishes after the click has returned. True means the attempt ended, not that
        // anything was sent.
        QSignalSpy done(screen, &SuggestionsScreen::actionFinished);
        QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
        return done.wait(5000);
    }

private slots:
    // Runs before each test function and each data row, so request counts start at zero every
    // time. A failed start here makes Qt Test skip the test body.
    void init() {
        env = std::make_unique<BoardEnv>();
        QVERIFY(env->start());
        env->serve(QJsonArray{});
        // Echoes the posted fields with an id and status 201, the way a create call answers. Tests
        // that need another reply register their own for the same route before sending.
        env->backend.handle("POST", QStringLiteral("/suggestions"), [](const FakeRequest& r) {
            QJsonObject created = r.json().toObject();
            created.insert(QStringLiteral("suggestionId"), 99);
            return FakeReply::json(created, 201);
        });
    }
    void cleanup() {
        // The time scale is static and outlives the environment, so it is put back to 1 here;
        // otherwise the 0.01 set by one test would carry over into the next.
        env.reset();
        velmora::SnackBarHost::setTimeScaleForTests(1);
    }

    void theDialogAsItOpens() {
        SuggestionsScreen* screen = env->open();
        QVERIFY(screen);
        AddSuggestionDialog* dialog = openAdd(screen);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Suggest an improvement"));
        QCOMPARE(dialog->titleField()->placeholderText(),
                 QStringLiteral("e.g. Let me filter the board by owner"));
        QCOMPARE(dialog->titleField()->maxLength(), 300);
        QCOMPARE(dialog->areaField()->placeholderText(), QStringLiteral("e.g. Sales pipeline"));
        QCOMPARE(dialog->areaField()->maxLength(), 120);
        QCOMPARE(dialog->areaField()->text(), QString());
        // Focus arrives through the event loop after the dialog is shown, so this check retries
        // instead of comparing once.
        QTRY_COMPARE(QApplication::focusWidget(), dialog->titleField());
        QCOMPARE(dialog->sendButton()->text(), QStringLiteral("Send it"));
        QCOMPARE(dialog->cancelButton()->text(), QStringLiteral("Cancel"));
        dialog->reject();
    }

    // The area the board was opened with must reach the dialog unchanged, so that a suggestion
    // made there is filed under it unless the user edits the field.
    void theBoardsAreaPrefillsTheDialog() {
        SuggestionsScreen* screen = env->open(QStringLiteral("Watch list"));
        QVERIFY(screen);
        AddSuggestionDialog* dialog = openAdd(screen);
        QCOMPARE(dialog->areaField()->text(), QStringLiteral("Watch list"));
        dialog->reject();
    }

    // Covers a title with no characters, one with only spaces, and one mixing spaces and a tab, so
    // a plain isEmpty() test on the raw text would not pass all rows.
    void blankTitleIsRefusedAndNothingSent_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("blanks") << QStringLiteral("   ") << QString();
        QTest::newRow("blanks with a detail")
            << QStringLiteral(" \t ") << QStringLiteral("It is slow on Mondays");
    }
    void blankTitleIsRefusedAndNothingSent() {
        QFETCH(QString, title);
        QFETCH(QString, detail);
        SuggestionsScreen* screen = env->open();
        QVERIFY(screen);
        // A refusal must also end in actionFinished, or send() would time out and return false.
        QVERIFY(send(screen, openAdd(screen), title, detail));
        QCOMPARE(env->snackText(), QStringLiteral("A suggestion needs a title."));
        QCOMPARE(env->backend.count("POST", QStringLiteral("/suggestions")), 0);
        // What was typed is still there the next time.
        AddSuggestionDialog* again = openAdd(screen);
        // The detail comes back exactly as typed. Only the row with a detail can show that text is
        // kept, since the other two expect an empty field.
        QCOMPARE(again->detailField()->toPlainText(), detail);
        again->reject();
    }

    // The body column is the complete JSON object expected. The objects are compared whole, so a
    // blank detail sent as an empty string would fail just as a missing title would.
    void sendsTheTrimmedFields_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("area");
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("title only") << QStringLiteral("  Dark mode  ") << QString() << QString()
                                    << QJsonObject{{QStringLiteral("title"), QStringLiteral("Dark mode")}};
        QTest::newRow("blank detail and area are left out")
            << QStringLiteral("Dark mode") << QStringLiteral("  \n ") << QStringLiteral("   ")
            << QJsonObject{{QStringLiteral("title"), QStringLiteral("Dark mode")}};
        QTest::newRow("all three")
            << QStringLiteral("Filter by owner ") << QStringLiteral("\nOnly my deals on Mondays.\n")
            << QStringLiteral(" Sales pipeline")
            << QJsonObject{{QStringLiteral("title"), QStringLiteral("Filter by owner")},
                           {QStringLiteral("detail"), QStringLiteral("Only my deals on Mondays.")},
                           {QStringLiteral("area"), QStringLiteral("Sales pipeline")}};
    }
    void sendsTheTrimmedFields() {
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(QString, area);
        QFETCH(QJsonObject, body);
        SuggestionsScreen* screen = env->open();
        QVERIFY(screen);
        // Created after open() so the first load is not counted, and before the send so the reload
        // cannot slip past it.
        QSignalSpy loaded(screen, &SuggestionsScreen::loadFinished);
        // The area is a set optional here even when the row's text is null, so send() writes it
        // into the field in every row.
        QVERIFY(send(screen, openAdd(screen), title, detail, area));
        const QList<FakeRequest> posts = env->backend.requestsTo("POST", QStringLiteral("/suggestions"));
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first().json().toObject(), body);
        QCOMPARE(env->snackText(), QStringLiteral("Thanks — added to the list."));
        QVERIFY(loaded.wait(5000));  // and the board loads again
        // Two requests: the first load and the reload after the send.
        QCOMPARE(env->backend.count("GET", QStringLiteral("/suggestions")), 2);
        // A sent suggestion leaves nothing behind in the next dialog.
        AddSuggestionDialog* again = openAdd(screen);
        QCOMPARE(again->titleField()->text(), QString());
        again->reject();
    }

    // The server's text is reworded for the reader: "Exception: Title too long" loses its prefix,
    // starts in lower case and gains a full stop, giving "title too long." after the board's own
    // opening words.
    void failureSaysWhyAndKeepsTheText() {
        env->backend.onJson(
            "POST", QStringLiteral("/suggestions"),
            QJsonObject{{QStringLiteral("message"), QStringLiteral("Exception: Title too long")}}, 400);
        SuggestionsScreen* screen = env->open();
        QVERIFY(screen);
        QVERIFY(
            send(screen, openAdd(screen), QStringLiteral("Dark mode"), QStringLiteral("Easier on the eyes")));
        QCOMPARE(env->snackText(), QStringLiteral("Could not send that: title too long."));
        QCOMPARE(env->backend.count("GET", QStringLiteral("/suggestions")), 1);  // no reload
        AddSuggestionDialog* again = openAdd(screen);
        QCOMPARE(again->titleField()->text(), QStringLiteral("Dark mode"));
        QCOMPARE(again->detailField()->toPlainText(), QStringLiteral("Easier on the eyes"));
        again->reject();
    }

    // A send the server takes without answering is not called failed: the text is kept, the
    // message says it may have been sent, and the next "Suggest" first looks whether it arrived:
    // there, it is not offered again; missing, the dialog opens with the text.
    void anUnansweredSendKeepsTheTextAndLooksBeforeOfferingItAgain_data() {
        QTest::addColumn<bool>("arrived");
        QTest::newRow("the server has it") << true;
        QTest::newRow("the server lost it") << false;
    }

    // Both rows share the first half, where the POST hangs until the client gives up. They part at
    // the second click, where the listing decides between a message and a refilled dialog.
    void anUnansweredSendKeepsTheTextAndLooksBeforeOfferingItAgain() {
        QFETCH(bool, arrived);
        // Swaps in a client that stops waiting after 300 ms. With the usual five seconds the
        // timeout would compete with the five-second wait for actionFinished below. The swap must
        // come before open(), because the board is built on the client that exists then.
        ApiClientOptions o;
        o.baseUrl = env->backend.baseUrl();
        o.receiveTimeout = std::chrono::milliseconds(300);
        env->api = std::make_unique<ApiClient>(o);
        // Shared by both handlers: the POST handler adds to it and the GET handler reads it at
        // each request. The shared pointer keeps it alive for as long as the backend holds the
        // handlers.
        auto listed = std::make_shared<QJsonArray>();
        env->backend.handle("GET", QStringLiteral("/suggestions"), [listed](const FakeRequest&) {
            return FakeReply::json(QJsonObject{{QStringLiteral("suggestions"), *listed}});
        });
        env->backend.handle("POST", QStringLiteral("/suggestions"), [listed, arrived](const FakeRequest& r) {
            // In this row the suggestion is stored before the reply hangs, so the server has it
            // although the client never hears so. In the other row the list stays empty.
            if (arrived) {
                QJsonObject created = r.json().toObject();
                created.insert(QStringLiteral("suggestionId"), 99);
                created.insert(QStringLiteral("status"), QStringLiteral("suggested"));
                listed->append(created);
            }
            FakeReply never;
            never.hang = true;
            return never;
        });
        SuggestionsScreen* screen = env->open();
        QVERIFY(screen);
        AddSuggestionDialog* dialog = openAdd(screen);
        dialog->titleField()->setText(QStringLiteral("Dark mode"));
        dialog->detailField()->setPlainText(QStringLiteral("Easier on the eyes"));
        QSignalSpy done(screen, &SuggestionsScreen::actionFinished);
        QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
        // While it is sent, the button says so.
        QTRY_COMPARE(screen->suggestButton()->text(), QStringLiteral("Sending…"));
        // Disabled while the send is in flight, so a second click cannot post the same suggestion
        // again.
        QVERIFY(!screen->suggestButton()->isEnabled());
        QVERIFY(done.wait(5000));
        QCOMPARE(env->snackText(), maybeSentText(QStringLiteral("your suggestion")));
        QVERIFY(!env->snackText().startsWith(QStringLiteral("Could not send that")));
        QCOMPARE(screen->suggestButton()->text(), QStringLiteral("Suggest"));
        QVERIFY(screen->suggestButton()->isEnabled());

        // A fresh spy for the look, separate from the one that already recorded the end of the
        // send.
        QSignalSpy looked(screen, &SuggestionsScreen::actionFinished);
        // The message about the look follows the one on show.
        QStringList said;
        // Gathers every text as it is shown, so the check below does not depend on catching the
        // right message while it is on screen.
        connect(env->snacks(), &velmora::SnackBarHost::messageShown, screen,
                [&said](const QString& text) { said << text; });
        // Runs the message timing at a hundredth of its length, so the message on show gives way
        // well within the retry period below.
        velmora::SnackBarHost::setTimeScaleForTests(0.01);
        // Clicked directly and not through openAdd(), which would spend five seconds waiting for a
        // dialog that must not appear when the suggestion has arrived.
        QTest::mouseClick(screen->suggestButton(), Qt::LeftButton);
        if (arrived) {
            QVERIFY(looked.wait(5000));
            QTRY_VERIFY(said.contains(QStringLiteral("Your suggestion did arrive: it is on the list.")));
            QVERIFY(!BoardEnv::openDialog<AddSuggestionDialog>(screen));
            // Nothing is offered again: the next dialog starts empty.
            AddSuggestionDialog* next = openAdd(screen);
            QVERIFY(next);
            QCOMPARE(next->titleField()->text(), QString());
            next->reject();
        } else {
            // Here the look ends in an open dialog, so the test waits for that and not for
            // actionFinished.
            AddSuggestionDialog* again = BoardEnv::waitForDialog<AddSuggestionDialog>(screen);
            QVERIFY(again);
            QCOMPARE(again->titleField()->text(), QStringLiteral("Dark mode"));
            QCOMPARE(again->detailField()->toPlainText(), QStringLiteral("Easier on the eyes"));
            again->reject();
        }
        // One POST in both rows: looking for the suggestion uses the listing and never sends it
        // again by itself.
        QCOMPARE(env->backend.count("POST", QStringLiteral("/suggestions")), 1);
    }

    // Cancelling a dialog with a valid title still ends in actionFinished, but without a request
    // and without a message.
    void cancelSendsNothing() {
        SuggestionsScreen* screen = env->open();
        QVERIFY(screen);
        AddSuggestionDialog* dialog = openAdd(screen);
        dialog->titleField()->setText(QStringLiteral("Dark mode"));
        QSignalSpy done(screen, &SuggestionsScreen::actionFinished);
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QVERIFY(done.wait(5000));
        QCOMPARE(env->backend.count("POST", QStringLiteral("/suggestions")), 0);
        QVERIFY(!env->snacks()->isShowing());
    }
};

// Supplies main() with a QApplication for the widgets. The moc include after it is needed because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TstSuggestionAdd)
#include "tst_suggestion_add.moc"
