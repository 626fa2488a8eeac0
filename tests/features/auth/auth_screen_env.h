#pragma once

#include "core/auth/auth_service.h"
#include "fake_backend.h"
#include "fake_firebase_tokens.h"
#include "fake_token_store.h"
#include "platform/preferences/preferences.h"
#include "recording_url_launcher.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

namespace kelvanto::test {

// What the sign-in screens' tests share: preferences in a temporary file, an AuthService over a
// fake sign-in service (or the emulator), and a window with a snack-bar host to show a screen in.
class AuthScreenEnv {
public:
    QTemporaryDir dir;
    std::unique_ptr<FakeBackend> firebase;
    std::shared_ptr<FakeTokenStore> store;
    RecordingUrlLauncher launcher;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<QWidget> window;
    velmora::SnackBarHost* snacks = nullptr;

    // Custom claims of the next token the fake hands out, and whether it has an e-mail address.
    QJsonObject claims;
    QString email = QStringLiteral("ann@example.com");
    int serial = 0;

    AuthScreenEnv() {
        Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        velmora::DialogAnswers::clear();
        // Messages stay up until the next one or a test hides them.
        velmora::SnackBarHost::setTimeScaleForTests(100);
    }
    ~AuthScreenEnv() {
        window.reset();
        auth.reset();
        firebase.reset();
        velmora::SnackBarHost::setTimeScaleForTests(1.0);
        velmora::DialogAnswers::clear();
        Preferences::useFile(QString());
    }

    AuthServiceOptions fakeOptions(const QUrl& secureToken = {}) {
        AuthServiceOptions o;
        o.firebase.endpoints = {firebase->baseUrl(),
                                secureToken.isEmpty() ? firebase->baseUrl() : secureToken,
                                QStringLiteral("key")};
        o.firebase.requestTimeout = std::chrono::milliseconds(3000);
        o.google.clientId = QStringLiteral("client");
        o.google.authorizationUrl = firebase->baseUrl().resolved(QUrl(QStringLiteral("/google/authorize")));
        o.google.tokenUrl = firebase->baseUrl().resolved(QUrl(QStringLiteral("/google/token")));
        o.google.timeout = std::chrono::seconds(30);
        o.urlLauncher = &launcher;
        return o;
    }

    QJsonObject tokens() {
        QJsonObject t{{QStringLiteral("localId"), QStringLiteral("u1")},
                      {QStringLiteral("idToken"), fakeIdToken(QStringLiteral("u1"), claims, ++serial)},
                      {QStringLiteral("refreshToken"), QStringLiteral("refresh-1")},
                      {QStringLiteral("expiresIn"), QStringLiteral("3600")}};
        if (!email.isEmpty()) t.insert(QStringLiteral("email"), email);
        return t;
    }

    // A fake Identity Toolkit and Secure Token service that signs anybody in as "u1".
    // `secureToken` replaces the token service's address (FakeBackend::refusedUrl() to fail refreshes).
    void startFake(const QUrl& secureToken = {}) {
        firebase = std::make_unique<FakeBackend>();
        QVERIFY(firebase->start());
        const auto signIn = [this](const FakeRequest&) { return FakeReply::json(tokens()); };
        firebase->handle("POST", QStringLiteral("/v1/accounts:signInWithPassword"), signIn);
        firebase->handle("POST", QStringLiteral("/v1/accounts:signUp"), [this](const FakeRequest&) {
            QJsonObject t = tokens();
            t.insert(QStringLiteral("isNewUser"), true);
            return FakeReply::json(t);
        });
        firebase->handle("POST", QStringLiteral("/v1/accounts:lookup"), [this](const FakeRequest&) {
            QJsonObject user{
                {QStringLiteral("localId"), QStringLiteral("u1")},
                {QStringLiteral("providerUserInfo"),
                 QJsonArray{QJsonObject{{QStringLiteral("providerId"), QStringLiteral("password")}}}}};
            if (!email.isEmpty()) user.insert(QStringLiteral("email"), email);
            return FakeReply::json(QJsonObject{{QStringLiteral("users"), QJsonArray{user}}});
        });
        firebase->handle("POST", QStringLiteral("/v1/accounts:sendOobCode"), [this](const FakeRequest& r) {
            return FakeReply::json(QJsonObject{{QStringLiteral("email"), r.json()[QLatin1String("email")]}});
        });
        firebase->handle("POST", QStringLiteral("/v1/token"), [this](const FakeRequest&) {
            const QJsonObject t = tokens();
            return FakeReply::json(QJsonObject{{QStringLiteral("id_token"), t[QLatin1String("idToken")]},
                                               {QStringLiteral("refresh_token"), QStringLiteral("refresh-1")},
                                               {QStringLiteral("expires_in"), QStringLiteral("3600")},
                                               {QStringLiteral("user_id"), QStringLiteral("u1")}});
        });
        store = std::make_shared<FakeTokenStore>();
        auth = std::make_unique<AuthService>(store, fakeOptions(secureToken));
    }

    // As a build without Firebase options has it: no API key, and the build's sign-in addresses out
    // of reach (nothing listens there). Google's fake pages stay on the fake.
    void startWithoutFirebaseOptions() {
        startFake();
        AuthServiceOptions o = fakeOptions();
        o.firebase.endpoints = {FakeBackend::refusedUrl(), FakeBackend::refusedUrl(), QString()};
        auth = std::make_unique<AuthService>(store, o);
    }

    // Requests that reached the fake sign-in service (Google's fake pages aside).
    int signInServiceRequests() const {
        int n = 0;
        for (const FakeRequest& r : firebase->requests())
            if (r.path.startsWith(QLatin1String("/v1/"))) ++n;
        return n;
    }

    // Shows `screen` as the only content of a fresh window with a snack-bar host.
    template <typename Screen>
    Screen* show(Screen* screen) {
        window = std::make_unique<QWidget>();
        window->resize(900, 760);
        snacks = velmora::SnackBarHost::install(window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        screen->setParent(window.get());
        layout->addWidget(screen);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) qWarning("the window was not exposed");
        return screen;
    }

    template <typename T = QWidget>
    T* find(const QString& name) const {
        return window ? window->findChild<T*>(name) : nullptr;
    }

    QString snackText() const { return snacks && snacks->isShowing() ? snacks->seenText() : QString(); }
};

// Clicks a button the way a user does.
inline void click(QAbstractButton* button) {
    QVERIFY(button);
    QVERIFY(button->isVisible());
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace kelvanto::test
