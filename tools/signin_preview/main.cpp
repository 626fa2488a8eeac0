// kelvanto_signin_preview --screen signin|pending --theme light|dark --out FILE.png
//   [--state plain|error|busy|create|disabled|checking|reset] [--size 1100x780]
// Opens one screen in a window of its own, in the chosen theme, and saves the window as a picture.
// The sign-in service is a fake in this process, so the pending screen has a signed-in user to show.
#include "core/auth/auth_service.h"
#include "fake_backend.h"
#include "fake_firebase_tokens.h"
#include "fake_token_store.h"
#include "features/auth/pending_approval_screen.h"
#include "features/auth/reset_password_dialog.h"
#include "features/auth/sign_in_screen.h"
#include "platform/preferences/preferences.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_theme_service.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

using namespace kelvanto;
using kelvanto::test::FakeBackend;
using kelvanto::test::FakeReply;
using kelvanto::test::FakeRequest;

namespace {

// The wait runs the event loop, so the in-process backend's replies, timers and repaints go on
// during it; a plain sleep would hold them all up.
void settle(int ms) {
    QTest::qWait(ms);
}

// The window with any dialog it has open drawn over it, as a person sees it.
QImage picture(QWidget* window) {
    // Grabbing a widget paints it and its child widgets but not the dialogs, which are windows of
    // their own. They are therefore painted on top by hand.
    QImage image = window->grab().toImage();
    QPainter painter(&image);
    for (QDialog* dialog : window->findChildren<QDialog*>()) {
        if (!dialog->isVisible()) continue;
        // The dimming covers all that is painted so far, so with two dialogs open the first is
        // dimmed beneath the second.
        painter.fillRect(image.rect(), QColor(0, 0, 0, 90));
        const QPixmap shot = dialog->grab();
        // The dialog is centred whatever its place on the screen: a 400×300 shot on an 1100×780
        // picture goes to (350, 240).
        painter.drawPixmap((image.width() - shot.width()) / 2, (image.height() - shot.height()) / 2, shot);
    }
    return image;
}

}  // namespace

// Sets up the fake service, builds the screen, drives it into the asked state and saves the
// picture. It returns 2 without --out, 1 when the backend, the pending sign-in or the save fails,
// and 0 once the picture is written.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("screen"), QStringLiteral("signin or pending."),
                      QStringLiteral("screen"), QStringLiteral("signin")});
    parser.addOption({QStringLiteral("theme"), QStringLiteral("light or dark."), QStringLiteral("theme"),
                      QStringLiteral("light")});
    parser.addOption({QStringLiteral("state"),
                      QStringLiteral("plain, error, busy, create, disabled, checking, reset."),
                      QStringLiteral("state"), QStringLiteral("plain")});
    parser.addOption({QStringLiteral("size"), QStringLiteral("Window size, WxH."), QStringLiteral("size"),
                      QStringLiteral("1100x780")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("Picture to write."), QStringLiteral("file")});
    parser.process(app);
    const QString screenName = parser.value(QStringLiteral("screen"));
    const QString state = parser.value(QStringLiteral("state"));
    if (!parser.isSet(QStringLiteral("out"))) {
        std::fprintf(stderr, "--out is required\n");
        return 2;
    }

    // The folder is deleted when main returns, and the preferences are pointed into it before the
    // remembered address is written below.
    QTemporaryDir dir;
    Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
    velmora::VelmoraThemeService::instance().setMode(
        velmora::themeModeFromPrefs(parser.value(QStringLiteral("theme"))));
    velmora::SnackBarHost::setTimeScaleForTests(100);

    // A sign-in service that signs anybody in as a pending user, and is slow enough to show "busy".
    FakeBackend firebase;
    // The backend has to be listening before its base URL is put into the options.
    if (!firebase.start()) return 1;
    const auto tokens = [] {
        return QJsonObject{{QStringLiteral("localId"), QStringLiteral("u1")},
                           {QStringLiteral("email"), QStringLiteral("sam.taylor@example.co.uk")},
                           {QStringLiteral("idToken"), kelvanto::test::fakeIdToken(QStringLiteral("u1"))},
                           {QStringLiteral("refreshToken"), QStringLiteral("r1")},
                           {QStringLiteral("expiresIn"), QStringLiteral("3600")}};
    };
    firebase.handle("POST", QStringLiteral("/v1/accounts:signInWithPassword"),
                    [&](const FakeRequest&) { return FakeReply::json(tokens()); });
    // A refresh is answered after 30 seconds, far beyond the half second before the picture, so a
    // screen waiting for one is caught still waiting. Its keys are spelt differently from the
    // sign-in reply's, so the ID token is taken out of tokens() and given its new name.
    firebase.handle("POST", QStringLiteral("/v1/token"), [&](const FakeRequest&) {
        return FakeReply::json(QJsonObject{{QStringLiteral("id_token"), tokens()[QLatin1String("idToken")]},
                                           {QStringLiteral("refresh_token"), QStringLiteral("r1")},
                                           {QStringLiteral("expires_in"), QStringLiteral("3600")}})
            .after(std::chrono::seconds(30));
    });
    // The id and address match those in tokens(), so the look-up describes the account that signed
    // in.
    firebase.onJson("POST", QStringLiteral("/v1/accounts:lookup"),
                    QJsonObject{{QStringLiteral("users"),
                                 QJsonArray{QJsonObject{{QStringLiteral("localId"), QStringLiteral("u1")},
                                                        {QStringLiteral("email"),
                                                         QStringLiteral("sam.taylor@example.co.uk")}}}}});
    AuthServiceOptions options;
    options.firebase.endpoints = {firebase.baseUrl(), firebase.baseUrl(), QStringLiteral("key")};
    // Locals end in reverse order: the window with its screen goes first, then this service, then
    // the backend it calls.
    AuthService auth(std::make_shared<kelvanto::test::FakeTokenStore>(), options);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Kelvanto"));
    // "1100x780" gives 1100 and 780. A part that is missing or not a number reads as 0.
    const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
    window.resize(size.value(0).toInt(), size.value(1).toInt());
    window.setAutoFillBackground(true);
    window.setBackgroundRole(QPalette::Window);
    velmora::SnackBarHost::install(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);

    if (screenName == QLatin1String("pending")) {
        bool signedIn = false;
        // The pointers are parameters and not captures because the lambda object is gone after
        // this statement, while the coroutine may resume later; parameters are kept in the
        // coroutine's own frame.
        [](AuthService* a, bool* done) -> QCoro::Task<void> {
            co_await a->signIn(QStringLiteral("sam.taylor@example.co.uk"), QStringLiteral("password"));
            *done = true;
        }(&auth, &signedIn);
        if (!QTest::qWaitFor([&] { return signedIn; }, 10000)) return 1;
        layout->addWidget(new PendingApprovalScreen(
            auth, state == QLatin1String("disabled") ? UserStatus::disabled : UserStatus::pending));
    } else {
        // The address is stored before the screen is built, so that it is there for the screen to
        // read.
        Preferences::setString(SignInScreen::rememberedEmailKey(),
                               QStringLiteral("sam.taylor@example.co.uk"));
        layout->addWidget(new SignInScreen(auth));
    }
    window.show();
    settle(300);

    // A button the current screen lacks is passed over quietly, so "checking" on a screen without
    // a recheck button leaves it as it was.
    const auto press = [&window](const char* name) {
        if (auto* b = window.findChild<QAbstractButton*>(QLatin1String(name))) b->click();
    };
    if (state == QLatin1String("error")) {
        // The refusal is registered before the press, because the press is what sends the request.
        firebase.on(
            "POST", QStringLiteral("/v1/accounts:signInWithPassword"),
            FakeReply::json(
                QJsonObject{{QStringLiteral("error"),
                             QJsonObject{{QStringLiteral("message"), QStringLiteral("INVALID_PASSWORD")}}}},
                400));
        window.findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(QStringLiteral("not-right"));
        press("submitButton");
    } else if (state == QLatin1String("busy")) {
        // This reply is still 30 seconds away when the picture is taken, which keeps the sign-in
        // in progress.
        firebase.on("POST", QStringLiteral("/v1/accounts:signInWithPassword"),
                    FakeReply{}.after(std::chrono::seconds(30)));
        window.findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(QStringLiteral("password"));
        press("submitButton");
    } else if (state == QLatin1String("create")) {
        press("modeSwitchButton");
        // The address remembered above is cleared, so both fields are empty when the form is sent.
        window.findChild<QLineEdit*>(QStringLiteral("emailField"))->clear();
        press("submitButton");  // shows both field messages
    } else if (state == QLatin1String("checking")) {
        press("recheckButton");
    } else if (state == QLatin1String("reset")) {
        // The dialog has to open without blocking: the wait and the picture below are reached
        // after the click returns.
        press("forgotPasswordButton");
    }
    settle(500);

    const QString out = parser.value(QStringLiteral("out"));
    // The picture's format follows from the file name's ending, as no format is passed.
    if (!picture(&window).save(out)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s\n", qPrintable(out));
    return 0;
}
