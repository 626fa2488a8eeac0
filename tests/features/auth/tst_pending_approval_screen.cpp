/*
 * Drives PendingApprovalScreen through its buttons over the fake service and reads the outcome
 * back from labels, the snack bar and the AuthService. Inside a test the order is startFake(),
 * then signInAndOpen(), then clicks, because the screen is built on the AuthService that
 * startFake() creates. The fake builds a token from env->claims when the request arrives, so a
 * test that changes the claims after signing in decides what the next re-check finds. Replies are
 * asynchronous, so tests wait for isChecking() to fall, or for a message, before they compare.
 */
#include "auth_screen_env.h"
#include "await_task.h"
#include "features/auth/pending_approval_screen.h"
#include "velmora_design/velmora_icons.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace std::chrono_literals;

// The pending-approval screen over a fake sign-in service: its texts for each status, the
// re-check and signing out.
class TestPendingApprovalScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<AuthScreenEnv> env;
    // Owned by env->window through its Qt parent, so it dangles once the environment is gone.
    PendingApprovalScreen* screen = nullptr;

    // The status goes to the screen directly and is not read from the token. That is how a
    // disabled screen can be shown although the fake's token carries no status claim.
    void signInAndOpen(UserStatus status) {
        awaitTask(env->auth->signIn(QStringLiteral("ann@example.com"), QStringLiteral("secret-1")));
        screen = env->show(new PendingApprovalScreen(*env->auth, status));
    }
    QPushButton* button(const char* name) const { return env->find<QPushButton>(QLatin1String(name)); }
    // Gives an empty string for a label that is missing or hidden, so comparing with an expected
    // text also proves that the label is visible.
    QString label(const char* name) const {
        auto* l = env->find<QLabel>(QLatin1String(name));
        return l && l->isVisible() ? l->text() : QString();
    }

private slots:
    void init() { env = std::make_unique<AuthScreenEnv>(); }
    // Runs after each data row, failed ones included. The variable belongs to the whole process,
    // so a value left set would reach the next test.
    void cleanup() {
        qunsetenv("KELVANTO_SUPPORT_EMAIL");
        screen = nullptr;
        env.reset();
    }

    void eachStatusExplainsItself_data() {
        const QString pendingText = QStringLiteral(
            "Thanks for signing up. Your account needs to be authorised by support before you can use the "
            "app. We’ve let %1 know — you’ll get access once an admin has approved you and set your "
            "permissions.");
        const QString disabledText =
            QStringLiteral("Your account has been disabled. If you think this is a mistake, contact %1.");
        QTest::addColumn<QString>("supportAddress");
        QTest::addColumn<UserStatus>("status");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("explanation");
        QTest::addColumn<bool>("recheck");
        const QString address = QStringLiteral("help@example.com");
        QTest::newRow("pending") << address << UserStatus::pending << QStringLiteral("hourglass_empty")
                                 << QStringLiteral("Awaiting authorisation") << pendingText.arg(address)
                                 << true;
        QTest::newRow("disabled: no re-check, only sign out")
            << address << UserStatus::disabled << QStringLiteral("block") << QStringLiteral("Access disabled")
            << disabledText.arg(address) << false;
        // A build without an address (or with the reserved placeholder) names support itself.
        QTest::newRow("pending, no support address")
            << QString() << UserStatus::pending << QStringLiteral("hourglass_empty")
            << QStringLiteral("Awaiting authorisation") << pendingText.arg(QStringLiteral("support")) << true;
        QTest::newRow("disabled, placeholder address")
            << QStringLiteral("support@kelvanto.invalid") << UserStatus::disabled << QStringLiteral("block")
            << QStringLiteral("Access disabled") << disabledText.arg(QStringLiteral("support")) << false;
    }
    void eachStatusExplainsItself() {
        QFETCH(QString, supportAddress);
        QFETCH(UserStatus, status);
        QFETCH(QString, icon);
        QFETCH(QString, title);
        QFETCH(QString, explanation);
        QFETCH(bool, recheck);
        // Set before the screen is created, so that the address is in place when the explanation
        // is built.
        qputenv("KELVANTO_SUPPORT_EMAIL", supportAddress.toUtf8());
        env->startFake();
        signInAndOpen(status);
        auto* statusIcon = env->find<velmora::IconLabel>(QStringLiteral("statusIcon"));
        QCOMPARE(statusIcon->iconName(), icon);
        QCOMPARE(statusIcon->role(),
                 status == UserStatus::disabled ? velmora::ColorRole::error : velmora::ColorRole::primary);
        QCOMPARE(label("titleLabel"), title);
        QCOMPARE(label("explanationLabel"), explanation);
        QCOMPARE(label("signedInAsCaption"), QStringLiteral("Signed in as"));
        QCOMPARE(label("signedInEmail"), QStringLiteral("ann@example.com"));
        // For a disabled account the button must not exist at all: the lookup finds hidden widgets
        // too, so one that was merely hidden would fail here.
        QCOMPARE(button("recheckButton") != nullptr, recheck);
        if (recheck)
            QCOMPARE(button("recheckButton")->text(), QStringLiteral("I’ve been approved — recheck"));
        QCOMPARE(button("signOutButton")->text(), QStringLiteral("Sign out"));
        QVERIFY(button("signOutButton")->isEnabled());
        // The window is 900 wide, so this shows that the card has a limit of its own and does not
        // stretch with the window.
        QVERIFY(env->find(QStringLiteral("pendingCard"))->width() <= 440);
    }

    void aUserWithoutAnAddressSeesNoSignedInLines() {
        // With no address the fake leaves "email" out of both its sign-in and its lookup reply. It
        // has to be cleared before the sign-in, which is when the user's details are fetched.
        env->email.clear();
        env->startFake();
        signInAndOpen(UserStatus::pending);
        QVERIFY(!env->find(QStringLiteral("signedInAsCaption")));
        QVERIFY(!env->find(QStringLiteral("signedInEmail")));
    }

    void recheckWhilePendingSaysSoAndLeavesTheScreenAsItWas() {
        env->startFake();
        signInAndOpen(UserStatus::pending);
        // Takes the place of the handler from startFake() and answers 300 ms late, which leaves
        // time to look at the checking state. The claims are still empty, so the new token
        // authorises nothing.
        env->firebase->handle("POST", QStringLiteral("/v1/token"), [this](const FakeRequest&) {
            const QJsonObject t = env->tokens();
            return FakeReply::json(QJsonObject{{QStringLiteral("id_token"), t[QLatin1String("idToken")]},
                                               {QStringLiteral("refresh_token"), QStringLiteral("refresh-1")},
                                               {QStringLiteral("expires_in"), QStringLiteral("3600")}})
                .after(300ms);
        });
        click(button("recheckButton"));
        // While checking: "Checking…", a ring in place of the icon, and nothing to press.
        QVERIFY(screen->isChecking());
        QCOMPARE(button("recheckButton")->text(), QStringLiteral("Checking…"));
        QVERIFY(!button("recheckButton")->isEnabled());
        QVERIFY(env->find(QStringLiteral("recheckButtonRing"))->isVisible());
        QVERIFY(!button("signOutButton")->isEnabled());

        // Only the message is waited for. The checks after it do not wait, so the screen must be
        // back to normal by the time the message shows.
        QTRY_COMPARE(env->snackText(), QStringLiteral("Not authorised yet — please check back shortly."));
        QVERIFY(!screen->isChecking());
        // Signing in uses another path, so this one request comes from the re-check: it fetched a
        // new token although the one at hand was good for 3600 seconds.
        QCOMPARE(env->firebase->count("POST", QStringLiteral("/v1/token")), 1);  // a forced refresh
        QCOMPARE(button("recheckButton")->text(), QStringLiteral("I’ve been approved — recheck"));
        QVERIFY(button("recheckButton")->isEnabled());
        QVERIFY(!env->find(QStringLiteral("recheckButtonRing"))->isVisible());
        QVERIFY(button("signOutButton")->isEnabled());
        QVERIFY(env->auth->currentUser().has_value());
    }

    void aFailedRecheckSaysWhyAndCanBeTriedAgain() {
        env->startFake(FakeBackend::refusedUrl());  // the token service cannot be reached
        // Only the token service is out of reach. Signing in still goes to the fake and works, so
        // it is the refresh alone that fails.
        signInAndOpen(UserStatus::pending);
        click(button("recheckButton"));
        QTRY_VERIFY(!screen->isChecking());
        QCOMPARE(env->snackText(),
                 QStringLiteral("Couldn’t check: The sign-in service could not be reached."));
        QVERIFY(button("recheckButton")->isEnabled());
        QCOMPARE(button("recheckButton")->text(), QStringLiteral("I’ve been approved — recheck"));
        QVERIFY(env->auth->currentUser().has_value());  // still signed in

        // Messages stay up in these tests, so the first one is removed to make sure that the text
        // read below comes from the second attempt.
        env->snacks->clear();
        click(button("recheckButton"));
        QTRY_VERIFY(!screen->isChecking());
        QVERIFY(env->snackText().startsWith(QStringLiteral("Couldn’t check: ")));
    }

    void malformedClaimsCountAsAFailure() {
        env->startFake();
        signInAndOpen(UserStatus::pending);
        // Changed after the sign-in, so the first token was well formed and only the refreshed one
        // has a number where text is expected.
        env->claims = QJsonObject{{QStringLiteral("status"), 3}};
        click(button("recheckButton"));
        QTRY_VERIFY(!screen->isChecking());
        QCOMPARE(env->snackText(),
                 QStringLiteral("Couldn’t check: The claim \"status\" of the sign-in token is not text."));
    }

    void anAuthorisedRecheckShowsNothingHere() {
        env->startFake();
        signInAndOpen(UserStatus::pending);
        env->claims = QJsonObject{{QStringLiteral("status"), QStringLiteral("authorised")}};
        // Created after the sign-in, so that the signals of the sign-in itself are not counted as
        // the re-check's.
        QSignalSpy changes(env->auth.get(), &AuthService::idTokenChanged);
        click(button("recheckButton"));
        QTRY_VERIFY(!screen->isChecking());
        QVERIFY(changes.count() >= 1);  // the gates move the user on from here
        QVERIFY(env->snackText().isEmpty());
        QCOMPARE(env->auth->lastKnownAuth()->status(), UserStatus::authorised);
    }

    void signOutSignsOut() {
        env->startFake();
        signInAndOpen(UserStatus::disabled);
        QSignalSpy changes(env->auth.get(), &AuthService::idTokenChanged);
        click(button("signOutButton"));
        QTRY_VERIFY(!env->auth->currentUser().has_value());
        QTRY_VERIFY(changes.count() >= 1);
        // Signing out has to empty the token store as well as the user held in memory.
        QVERIFY(!env->store->secret.has_value());
    }
};

// Supplies main(), so this file is a test program of its own. The moc include after it is needed
// because a Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPendingApprovalScreen)
#include "tst_pending_approval_screen.moc"
