/*
 * Checks the ways into the suggestions board and what the board receives from its caller: the area
 * text and the answer on who may move a suggestion. The help sheet and the lightbulb go through an
 * opener installed globally with a client pointer and a check; one test calls openSuggestions
 * directly instead. The opener is installed once env has a client and cleared before env is
 * destroyed. The administrator tests run a real AuthService against a second fake backend, so the
 * answer comes from the claims of a signed-in user.
 */
#include "board_env.h"

#include "await_task.h"
#include "fake_firebase_tokens.h"
#include "fake_token_store.h"
#include "recording_url_launcher.h"

#include "core/auth/auth_service.h"
#include "core/help/help_button.h"
#include "core/help/suggest_button.h"
#include "core/nav/top_bar.h"
#include "features/suggestions/open_suggestions.h"
#include "features/suggestions/suggestion_dialogs.h"
#include "velmora_design/bottom_sheet.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace std::chrono_literals;

// How the board is reached: the help sheet's "Suggest" (with the help title as the area), the
// top-bar lightbulb (no area), going back, and the administrator check handed to both.
class TstSuggestionsOpener : public QObject {
    Q_OBJECT

    std::unique_ptr<BoardEnv> env;

    // Null while something else is on top, so tests can poll it with QTRY_VERIFY until the board
    // has arrived.
    SuggestionsScreen* boardOnTop() const { return qobject_cast<SuggestionsScreen*>(env->nav->current()); }

    // Opens the add dialog, reads the area it was filled with and rejects the dialog, so nothing
    // is submitted. The "<no dialog>" text keeps a dialog that never came apart from an empty
    // area, which the lightbulb test expects.
    QString areaInTheAddDialog(SuggestionsScreen* board) {
        QTest::mouseClick(board->suggestButton(), Qt::LeftButton);
        AddSuggestionDialog* dialog = BoardEnv::waitForDialog<AddSuggestionDialog>(board);
        if (!dialog) return QStringLiteral("<no dialog>");
        const QString area = dialog->areaField()->text();
        dialog->reject();
        return area;
    }

    // An AuthService over a fake sign-in service whose ID token carries `claims`.
    struct FakeAuth {
        // Members are destroyed in reverse order, so auth goes first, while the launcher it points
        // to and the server it talks to still exist.
        FakeBackend firebase;
        std::shared_ptr<FakeTokenStore> store = std::make_shared<FakeTokenStore>();
        RecordingUrlLauncher launcher;
        std::unique_ptr<AuthService> auth;

        // Returns false if the fake server cannot start. The claims are only put into the token of
        // the sign-in reply; nobody is signed in until signIn() is called.
        bool start(const QJsonObject& claims) {
            if (!firebase.start()) return false;
            const QJsonObject tokens{
                {QStringLiteral("localId"), QStringLiteral("u1")},
                {QStringLiteral("email"), QStringLiteral("ann@example.com")},
                {QStringLiteral("idToken"), fakeIdToken(QStringLiteral("u1"), claims, 1)},
                {QStringLiteral("refreshToken"), QStringLiteral("refresh-1")},
                {QStringLiteral("expiresIn"), QStringLiteral("3600")}};
            firebase.onJson("POST", QStringLiteral("/v1/accounts:signInWithPassword"), tokens);
            firebase.onJson(
                "POST", QStringLiteral("/v1/accounts:lookup"),
                QJsonObject{
                    {QStringLiteral("users"),
                     QJsonArray{QJsonObject{{QStringLiteral("localId"), QStringLiteral("u1")},
                                            {QStringLiteral("email"), QStringLiteral("ann@example.com")}}}}});
            AuthServiceOptions o;
            // Both addresses lead to the same fake server, which tells the calls apart by path.
            o.firebase.endpoints = {firebase.baseUrl(), firebase.baseUrl(), QStringLiteral("key")};
            // A fixed clock keeps the token's lifetime from depending on the day the test runs.
            o.firebase.now = [] { return QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC); };
            o.google.clientId = QStringLiteral("client");
            o.urlLauncher = &launcher;
            auth = std::make_unique<AuthService>(store, o);
            return true;
        }
        void signIn() {
            awaitTask(auth->signIn(QStringLiteral("ann@example.com"), QStringLiteral("pass-word")));
        }
    };

private slots:
    void init() {
        env = std::make_unique<BoardEnv>();
        QVERIFY(env->start());
        // One suggestion is enough: the administrator test needs a card on which to look for the
        // move button.
        env->serve(QJsonArray{suggestionJson(1, QStringLiteral("Dark mode"), QStringLiteral("suggested"))});
        installSuggestionsOpener(env->api.get(), {});
    }
    void cleanup() {
        // The opener holds the bare client pointer that env owns, so it is cleared before env is
        // destroyed.
        installSuggestionsOpener(nullptr, {});
        env.reset();
    }

    void helpSuggestOpensTheBoardWithTheHelpTitle() {
        // QPointer turns null when the sheet is deleted, which is how the wait below can tell that
        // it is really gone and not just hidden.
        QPointer<velmora::BottomSheet> sheet =
            showHelpSheet(env->home, HelpContent{QStringLiteral("Settings"), {}});
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("helpSuggest")), Qt::LeftButton);
        QTRY_VERIFY(boardOnTop());
        SuggestionsScreen* board = boardOnTop();
        QCOMPARE(board->area(), std::optional<QString>(QStringLiteral("Settings")));
        QTRY_VERIFY(!sheet);
        QSignalSpy loaded(board, &SuggestionsScreen::loadFinished);
        QVERIFY(loaded.wait(5000));
        // Checks the last stretch as well: the help title must get from the board into the
        // dialog's field.
        QCOMPARE(areaInTheAddDialog(board), QStringLiteral("Settings"));

        // Going back lands on the screen, not on the sheet.
        QTest::mouseClick(board->topBar()->findChild<QToolButton*>(QStringLiteral("backButton")),
                          Qt::LeftButton);
        QCOMPARE(env->nav->current(), env->home);
        // A depth of 1 shows that the board was pushed straight onto the home screen, with nothing
        // left between them.
        QCOMPARE(env->nav->depth(), 1);
        QVERIFY(!env->window->findChild<velmora::BottomSheet*>());
    }

    void lightbulbOpensTheBoardWithoutArea() {
        auto* bulb = new SuggestButton(env->home);
        // A child added to a parent that is already visible stays hidden until it is shown, and
        // the click needs a visible button.
        bulb->show();
        QCOMPARE(bulb->toolTip(), QStringLiteral("Suggest an improvement"));
        QTest::mouseClick(bulb, Qt::LeftButton);
        QTRY_VERIFY(boardOnTop());
        SuggestionsScreen* board = boardOnTop();
        // The area is absent, not an empty string; only the dialog's field turns that into empty
        // text.
        QCOMPARE(board->area(), std::nullopt);
        QSignalSpy loaded(board, &SuggestionsScreen::loadFinished);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(areaInTheAddDialog(board), QString());
    }

    void openSuggestionsCompletesWhenTheBoardCloses() {
        bool closed = false;
        // The lambda takes parameters instead of captures on purpose. Parameters are copied into
        // the coroutine's frame, whereas captures live in the temporary lambda object, which is
        // gone once this statement ends, long before the board closes. The discarded task does not
        // stop the coroutine.
        [](QWidget* from, ApiClient* api, bool* done) -> QCoro::Task<void> {
            co_await openSuggestions(from, api, QStringLiteral("Leads"));
            *done = true;
        }(env->home, env->api.get(), &closed);
        QTRY_VERIFY(boardOnTop());
        QCOMPARE(boardOnTop()->area(), std::optional<QString>(QStringLiteral("Leads")));
        // With the board open the coroutine must still be waiting; the pop below is what lets it
        // finish.
        QVERIFY(!closed);
        env->nav->pop();
        QTRY_VERIFY(closed);
    }

    void withoutAnOpenerTheLightbulbSaysSo() {
        // Undoes what init() installed, so the button finds no opener.
        installSuggestionsOpener(nullptr, {});
        auto* bulb = new SuggestButton(env->home);
        bulb->show();
        QTest::mouseClick(bulb, Qt::LeftButton);
        QCOMPARE(env->snackText(), QStringLiteral("The suggestions board is not available yet."));
        QCOMPARE(env->nav->depth(), 1);
    }

    void administratorCheckAsksTheSignedInUser_data() {
        QTest::addColumn<bool>("signIn");
        QTest::addColumn<QJsonObject>("claims");
        QTest::addColumn<bool>("mayMove");
        QTest::newRow("signed out") << false << QJsonObject{} << false;
        QTest::newRow("authorised user")
            << true << QJsonObject{{QStringLiteral("status"), QStringLiteral("authorised")}} << false;
        QTest::newRow("administrator")
            << true
            << QJsonObject{{QStringLiteral("status"), QStringLiteral("authorised")},
                           {QStringLiteral("admin"), true}}
            << true;
        // The claim must be the JSON value true; the text "true" does not count.
        QTest::newRow("admin as text is no administrator")
            << true << QJsonObject{{QStringLiteral("admin"), QStringLiteral("true")}} << false;
    }
    void administratorCheckAsksTheSignedInUser() {
        QFETCH(bool, signIn);
        QFETCH(QJsonObject, claims);
        QFETCH(bool, mayMove);
        FakeAuth fake;
        QVERIFY(fake.start(claims));
        if (signIn) fake.signIn();
        // The same check is used twice, first called directly and then handed to the opener, so a
        // failure shows whether the answer or its way to the board is wrong.
        const MayMoveCheck check = administratorCheck(fake.auth.get());
        QCOMPARE(awaitTask(check()), mayMove);

        // Through the opener, as the program installs it: the menu follows the answer.
        installSuggestionsOpener(env->api.get(), check);
        auto* bulb = new SuggestButton(env->home);
        bulb->show();
        QTest::mouseClick(bulb, Qt::LeftButton);
        QTRY_VERIFY(boardOnTop());
        SuggestionsScreen* board = boardOnTop();
        QSignalSpy loaded(board, &SuggestionsScreen::loadFinished);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(board->mayMove(), mayMove);
        const QList<SuggestionCard*> cards = BoardEnv::cards(board);
        QCOMPARE(cards.size(), 1);
        // The move button must be missing from the card, not merely disabled, for a user who may
        // not move it.
        QCOMPARE(cards.first()->findChild<QToolButton*>(QStringLiteral("moveItOn")) != nullptr, mayMove);
        env->nav->pop();
    }

    // The user is an administrator, so a living service would give true. The false can only come
    // from the service being gone, which means the check must notice its end and not use the old
    // pointer.
    void administratorCheckWithTheServiceGoneSaysNo() {
        auto fake = std::make_unique<FakeAuth>();
        QVERIFY(fake->start(QJsonObject{{QStringLiteral("admin"), true}}));
        fake->signIn();
        const MayMoveCheck check = administratorCheck(fake->auth.get());
        fake.reset();
        QCOMPARE(awaitTask(check()), false);
    }
};

// Makes this test a program of its own with its own main(), so the opener installed here is not
// shared with the board's other tests.
QTEST_MAIN(TstSuggestionsOpener)
#include "tst_suggestions_opener.moc"
