#include "auth_emulator.h"
#include "auth_screen_env.h"
#include "await_task.h"
#include "features/auth/pending_approval_screen.h"

#include <QPushButton>
#include <QSignalSpy>

using namespace kelvanto;
using namespace kelvanto::test;

// The pending-approval screen's re-check against the real Firebase Authentication emulator: a
// freshly registered user is pending until an administrator sets the claims.
class TestPendingApprovalEmulator : public QObject {
    Q_OBJECT

    std::unique_ptr<AuthScreenEnv> env;

private slots:
    void initTestCase() {
        if (AuthEmulator::host().isEmpty()) QSKIP("The auth_emulator fixture did not run.");
    }
    void init() {
        env = std::make_unique<AuthScreenEnv>();
        env->store = std::make_shared<FakeTokenStore>();
        AuthServiceOptions options;
        options.firebase.endpoints = AuthEmulator::endpoints();
        env->auth = std::make_unique<AuthService>(env->store, options);
    }
    void cleanup() { env.reset(); }

    void recheckPassesOnceAnAdministratorAuthorised() {
        const QString email = AuthEmulator::uniqueEmail(QStringLiteral("pending"));
        const UserCredential created = awaitTask(env->auth->registerUser(email, QStringLiteral("pass-word")));
        QCOMPARE(awaitTask(env->auth->currentAuth(true))->status(), UserStatus::pending);
        auto* screen = env->show(new PendingApprovalScreen(*env->auth, UserStatus::pending));
        auto* recheck = env->find<QPushButton>(QStringLiteral("recheckButton"));

        // Not yet.
        click(recheck);
        QTRY_VERIFY(!screen->isChecking());
        QCOMPARE(env->snackText(), QStringLiteral("Not authorised yet — please check back shortly."));
        env->snacks->clear();

        // An administrator authorises the account; the next re-check reads the fresh claims.
        QVERIFY(AuthEmulator::setCustomClaims(
            created.user.uid, QJsonObject{{QStringLiteral("status"), QStringLiteral("authorised")},
                                          {QStringLiteral("screens"), QJsonArray{QStringLiteral("watch")}}}));
        QSignalSpy changes(env->auth.get(), &AuthService::idTokenChanged);
        click(recheck);
        QVERIFY(screen->isChecking());
        QTRY_VERIFY(!screen->isChecking());
        QVERIFY(changes.count() >= 1);        // the gates hear of the new token
        QVERIFY(env->snackText().isEmpty());  // the screen itself says nothing
        const std::optional<UserAuth> rights = awaitTask(env->auth->currentAuth());
        QCOMPARE(rights->status(), UserStatus::authorised);
        QVERIFY(rights->canSeeScreen(QStringLiteral("watch")));
        QCOMPARE(env->auth->currentUser()->email, email);  // never signed out
    }
};

QTEST_MAIN(TestPendingApprovalEmulator)
#include "tst_pending_approval_emulator.moc"
