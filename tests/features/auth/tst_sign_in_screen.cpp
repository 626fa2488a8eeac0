/*
 * Drives SignInScreen with typed keys and mouse clicks against the fake service, then checks what
 * it shows, which requests went out, what the AuthService holds and what Preferences keeps. init()
 * starts the fake, but each test opens the screen itself, so it can first set a preference, a
 * reply or a theme for the screen to start from. Requests are asynchronous: a test waits for a
 * request to arrive or for isBusy() to fall before it looks at the result, while checks placed
 * straight after a click look at the state in between.
 */
#include "auth_screen_env.h"
#include "features/auth/reset_password_dialog.h"
#include "features/auth/sign_in_screen.h"
#include "features/auth/widgets/auth_text_field.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace std::chrono_literals;

// The sign-in screen over a fake sign-in service, used as a person would: typing, clicking and
// reading what it shows.
class TestSignInScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<AuthScreenEnv> env;
    // Owned by env->window through its Qt parent, so it is valid only until that window is
    // replaced or destroyed.
    SignInScreen* screen = nullptr;

    // Each call builds a new window and destroys the one before it, so widget pointers taken
    // earlier must not be used afterwards.
    void open() { screen = env->show(new SignInScreen(*env->auth)); }
    // This and the finders below look the widget up on every call, so they stay right after open()
    // has replaced the window. They give null when nothing has that name.
    QLineEdit* emailEdit() const { return env->find<QLineEdit>(QStringLiteral("emailField")); }
    QLineEdit* passwordEdit() const { return env->find<QLineEdit>(QStringLiteral("passwordField")); }
    QCheckBox* rememberBox() const { return env->find<QCheckBox>(QStringLiteral("rememberMeCheck")); }
    QPushButton* button(const char* name) const { return env->find<QPushButton>(QLatin1String(name)); }
    // The message label is named after its field: "emailField" leads to "emailFieldError". A
    // missing or hidden label reads as empty, so an empty result means that the user sees no
    // message.
    QString fieldError(const char* name) const {
        auto* label = env->find<QLabel>(QLatin1String(name) + QStringLiteral("Error"));
        return label && label->isVisible() ? label->text() : QString();
    }

    // Replaces the field's content by key events, as a user would. Unlike setText(), these make
    // QLineEdit report an edit by the user. With an empty text the field ends up blank.
    void type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    void fillIn(const QString& email, const QString& password) {
        type(emailEdit(), email);
        type(passwordEdit(), password);
    }
    // Only for a submit that reaches the service: one stopped by the field checks sends nothing
    // and the first wait would time out. The count is taken before the click so that earlier
    // requests do not satisfy that wait.
    void signInAndSettle() {
        const int before = env->signInServiceRequests();
        click(button("submitButton"));
        QTRY_VERIFY(env->signInServiceRequests() > before);
        QTRY_VERIFY(!screen->isBusy());
    }
    // Makes password sign-ins fail the way the REST service reports it: HTTP status 400 and a body
    // with "error" holding "code" and "message". The message is a code such as INVALID_PASSWORD,
    // from which the shown text is chosen.
    void failSignInWith(const QString& restError) {
        env->firebase->on("POST", QStringLiteral("/v1/accounts:signInWithPassword"),
                          FakeReply::json(QJsonObject{{QStringLiteral("error"),
                                                       QJsonObject{{QStringLiteral("code"), 400},
                                                                   {QStringLiteral("message"), restError}}}},
                                          400));
    }
    // Needs the screen in sign-in mode, since the button is hidden while creating an account. The
    // dialog is looked for below the screen; callers check for null.
    ResetPasswordDialog* openResetDialog() {
        click(button("forgotPasswordButton"));
        ResetPasswordDialog* dialog = nullptr;
        (void)QTest::qWaitFor(
            [&] { return (dialog = screen->findChild<ResetPasswordDialog*>()) && dialog->isVisible(); });
        return dialog;
    }

private slots:
    // Where the card and its fields are on the screen, once every pending layout has run.
    QList<QRect> placement() {
        // Layout requests are posted events, so delivering them first makes the positions final
        // and two calls comparable. Qt Test does not run this slot as a test because it returns a
        // value.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QList<QRect> rects;
        for (const char* name : {"signInCard", "emailField", "passwordField", "submitButton"}) {
            auto* w = env->find(QLatin1String(name));
            // Positions are mapped to the screen because a widget's own position is relative to
            // its parent: if the card moved, the fields inside it would seem to have stayed.
            rects << QRect(w->mapTo(screen, QPoint()), w->size());
        }
        return rects;
    }

    void init() {
        env = std::make_unique<AuthScreenEnv>();
        env->startFake();
    }
    void cleanup() {
        // Cleared along with the environment, whose window owns the screen.
        screen = nullptr;
        env.reset();
    }

    void rememberedAddressIsFilledInAndTicked() {
        // Stored before open(), because the screen fills in the address as it opens.
        Preferences::setString(QStringLiteral("remember_email"), QStringLiteral("ann@example.com"));
        open();
        QCOMPARE(emailEdit()->text(), QStringLiteral("ann@example.com"));
        QVERIFY(rememberBox()->isChecked());
        // The address is known, so the password is what is left to type. focusWidget() asks the
        // window for its own focus child, which works even when the window is not the active one.
        QCOMPARE(env->window->focusWidget(), passwordEdit());
    }

    void firstStartShowsAnEmptyFormInSignInMode() {
        open();
        QVERIFY(emailEdit()->text().isEmpty());
        QVERIFY(!rememberBox()->isChecked());
        QCOMPARE(passwordEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(button("submitButton")->text(), QStringLiteral("Sign in"));
        QCOMPARE(button("modeSwitchButton")->text(), QStringLiteral("Create an account"));
        QVERIFY(button("forgotPasswordButton")->isVisible());
        QCOMPARE(button("googleButton")->text(), QStringLiteral("Continue with Google"));
        QCOMPARE(button("googleButton")->height(), 48);
        QVERIFY(screen->errorText().isEmpty());
        // The waiting part exists from the start and is only hidden, so it is found here and its
        // visibility is what counts.
        QVERIFY(!env->find(QStringLiteral("googleWaiting"))->isVisible());
        // The window is 900 wide, so the card is held to a limit of its own.
        QVERIFY(env->find(QStringLiteral("signInCard"))->width() <= 400);
    }

    void rememberMeDecidesWhatIsKept_data() {
        // "remembered" says whether an address was stored before the start, "ticked" how the box
        // stands at the submit, and "kept" what must be stored afterwards, where empty means
        // nothing.
        QTest::addColumn<bool>("remembered");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("ticked keeps the trimmed address")
            << false << true << QStringLiteral("  bob@example.com ") << QStringLiteral("bob@example.com");
        QTest::newRow("unticked forgets a remembered address")
            << true << false << QStringLiteral("ann@example.com") << QString();
        QTest::newRow("unticked on a first start keeps nothing")
            << false << false << QStringLiteral("ann@example.com") << QString();
    }
    void rememberMeDecidesWhatIsKept() {
        QFETCH(bool, remembered);
        QFETCH(bool, ticked);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        if (remembered)
            Preferences::setString(QStringLiteral("remember_email"), QStringLiteral("ann@example.com"));
        open();
        // A stored address opens the box ticked, so a click is needed only where the row wants the
        // other state: the first row clicks to tick, the second to untick, and the third does not
        // click.
        if (rememberBox()->isChecked() != ticked) QTest::mouseClick(rememberBox(), Qt::LeftButton);
        QCOMPARE(rememberBox()->isChecked(), ticked);
        fillIn(typed, QStringLiteral("secret-1"));
        signInAndSettle();

        QCOMPARE(env->firebase->requestsTo("POST", QStringLiteral("/v1/accounts:signInWithPassword"))
                     .last()
                     .json()[QLatin1String("email")]
                     .toString(),
                 typed.trimmed());
        // Forgetting must remove the entry itself. string() gives an empty text for a missing
        // entry, so the comparison after this one could not tell that from an empty entry left
        // behind.
        QCOMPARE(Preferences::contains(QStringLiteral("remember_email")), !kept.isEmpty());
        QCOMPARE(Preferences::string(QStringLiteral("remember_email")), kept);

        // The next start shows what was kept.
        env->window.reset();
        // Only the window and the screen are new here; what the form shows comes from the
        // preferences written above.
        open();
        QCOMPARE(emailEdit()->text(), kept);
        QCOMPARE(rememberBox()->isChecked(), !kept.isEmpty());
    }

    // Switching to account creation hides "Remember me" and "Forgot password?" without moving the
    // card: the fields and the switch itself stay where they were, under the pointer, in every
    // theme, in a wide and a narrow window. With KELVANTO_SHOTS_DIR set, both modes are saved there
    // as pictures for a person to look at.
    void switchingModeMovesNothingUnderThePointer_data() {
        // The theme is carried as a number and cast back in the test. Four themes at two widths
        // give eight rows, with names such as "light-1280".
        QTest::addColumn<int>("modeNumber");
        QTest::addColumn<int>("width");
        for (const auto& [name, mode] : {std::pair{"light", velmora::VelmoraThemeMode::light},
                                         std::pair{"dark", velmora::VelmoraThemeMode::dark},
                                         std::pair{"classic", velmora::VelmoraThemeMode::classic},
                                         std::pair{"highContrast", velmora::VelmoraThemeMode::highContrast}})
            for (const int width : {1280, 700}) QTest::addRow("%s-%d", name, width) << int(mode) << width;
    }
    void switchingModeMovesNothingUnderThePointer() {
        QFETCH(int, modeNumber);
        QFETCH(int, width);
        const auto mode = velmora::VelmoraThemeMode(modeNumber);
        velmora::VelmoraThemeService& themes = velmora::VelmoraThemeService::instance();
        const velmora::VelmoraThemeMode before = themes.mode();
        // The theme service is shared by the whole process. The guard puts the earlier theme back
        // even when a failed check returns from the test early.
        const auto themeBack = qScopeGuard([&] { themes.setMode(before); });
        themes.setMode(mode);
        open();
        env->window->resize(width, 800);
        // Resizing a window that is already shown may take effect later, and everything measured
        // below depends on the width.
        QTRY_COMPARE(env->window->width(), width);
        const QString shots = qEnvironmentVariable("KELVANTO_SHOTS_DIR");
        // Does nothing unless the folder is set. The theme, the width and the step are all part of
        // the file name, so the rows do not overwrite each other's pictures.
        const auto picture = [&](const char* what) {
            if (shots.isEmpty()) return;
            QCoreApplication::processEvents();
            env->window->grab().save(shots + QStringLiteral("/sign-in-%1-%2-%3.png")
                                                 .arg(themeModeName(mode))
                                                 .arg(width)
                                                 .arg(QLatin1String(what)));
        };
        picture("sign-in");
        QWidget* card = screen->findChild<QWidget*>(QStringLiteral("signInCard"));
        QVERIFY(card);
        const auto placeOf = [this](QWidget* w) { return w->mapTo(screen, QPoint(0, 0)); };
        const QPoint field = placeOf(emailEdit());
        QPushButton* switcher = button("modeSwitchButton");
        // The centre of the switch, taken once before anything changes, stands for the pointer.
        // underPointer() later asks whether the switch still covers this old spot, so it must not
        // be worked out again.
        const QPoint pointer = switcher->mapTo(screen, switcher->rect().center());
        const auto underPointer = [&] {
            return QRect(placeOf(switcher), switcher->size()).contains(pointer);
        };
        const int height = card->height();
        // The room "Remember me" takes under the password field, and where the button starts.
        const int fieldBottom =
            placeOf(passwordEdit()->parentWidget()).y() + passwordEdit()->parentWidget()->height();
        // Measured from the bottom of the password field to the bottom of the tick, so the gap
        // between them is included. If the field ends at 300 and the tick starts at 308 with a
        // height of 24, the room is 32; a submit button that began at 344 must then begin at 312
        // or higher.
        const int tickRoom = placeOf(rememberBox()).y() + rememberBox()->height() - fieldBottom;
        const int submitTop = placeOf(button("submitButton")).y();
        // Every layout the click disturbed is settled before anything is measured.
        const auto settle = [] {
            // Repeated in case handling one layout request leads to another, for example in a
            // parent layout.
            for (int i = 0; i < 6; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        };
        click(button("modeSwitchButton"));
        QCOMPARE(screen->mode(), SignInScreen::Mode::createAccount);
        settle();
        QVERIFY(!button("forgotPasswordButton")->isVisible());
        // The height stays although the tick's row is gone, so the room it leaves has to be taken
        // up elsewhere in the card. A shorter card would be centred anew, and its fields would
        // move.
        QCOMPARE(card->height(), height);
        QCOMPARE(placeOf(emailEdit()), field);
        // Asks only that the switch still covers the old spot. Its text changes with the mode, so
        // its size and corner may differ as long as a second click would hit it.
        QVERIFY(underPointer());
        // The button follows the password: the tick's whole room goes, not a gap above the button.
        QVERIFY2(placeOf(button("submitButton")).y() <= submitTop - tickRoom,
                 qPrintable(QStringLiteral("the button moved up %1 px of the tick's %2")
                                .arg(submitTop - placeOf(button("submitButton")).y())
                                .arg(tickRoom)));
        picture("create-account");
        click(button("modeSwitchButton"));
        settle();
        QVERIFY(button("forgotPasswordButton")->isVisible());
        QCOMPARE(card->height(), height);
        // Going back must give the first layout exactly, not one that has drifted by some pixels.
        QCOMPARE(placeOf(button("submitButton")).y(), submitTop);
        QVERIFY(underPointer());
    }

    void registrationFollowsTheTickKeptFromSignInMode() {
        open();
        // The tick has to be set now, because the box is hidden while creating an account. Its
        // state still decides whether the new address is kept.
        QTest::mouseClick(rememberBox(), Qt::LeftButton);
        click(button("modeSwitchButton"));
        QCOMPARE(screen->mode(), SignInScreen::Mode::createAccount);
        QVERIFY(!rememberBox()->isVisible());
        QVERIFY(!button("forgotPasswordButton")->isVisible());
        QCOMPARE(button("submitButton")->text(), QStringLiteral("Create account"));
        QCOMPARE(button("modeSwitchButton")->text(), QStringLiteral("I already have an account"));

        fillIn(QStringLiteral("new@example.com"), QStringLiteral("secret-1"));
        click(button("submitButton"));
        QTRY_COMPARE(env->firebase->count("POST", QStringLiteral("/v1/accounts:signUp")), 1);
        QTRY_VERIFY(!screen->isBusy());
        // The reply to the registration already signs the user in, so no separate password sign-in
        // may follow it.
        QCOMPARE(env->firebase->count("POST", QStringLiteral("/v1/accounts:signInWithPassword")), 0);
        QCOMPARE(Preferences::string(QStringLiteral("remember_email")), QStringLiteral("new@example.com"));
        QVERIFY(env->auth->currentUser().has_value());
    }

    void fieldChecksStopTheSubmitBeforeAnythingIsSent_data() {
        // An empty expected message means that the field must pass. "12345" is one character short
        // of the minimum of six.
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("emailError");
        QTest::addColumn<QString>("passwordError");
        QTest::newRow("five-character password")
            << QStringLiteral("ann@example.com") << QStringLiteral("12345") << QString()
            << QStringLiteral("At least 6 characters");
        QTest::newRow("address without @") << QStringLiteral("ann.example.com") << QStringLiteral("secret-1")
                                           << QStringLiteral("Enter a valid email") << QString();
        QTest::newRow("both wrong") << QString() << QString() << QStringLiteral("Enter a valid email")
                                    << QStringLiteral("At least 6 characters");
    }
    void fieldChecksStopTheSubmitBeforeAnythingIsSent() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, emailError);
        QFETCH(QString, passwordError);
        open();
        fillIn(email, password);
        // Taken after typing and just before the click, so that only the messages can account for
        // a difference.
        const QList<QRect> before = placement();
        click(button("submitButton"));
        QCOMPARE(fieldError("emailField"), emailError);
        QCOMPARE(fieldError("passwordField"), passwordError);
        // The messages take room kept for them: the card neither grows nor re-centres.
        QCOMPARE(placement(), before);
        QVERIFY(!screen->isBusy());  // busy is set before anything is sent
        // Nothing has been sent since init() started the fake, so any request counted here would
        // come from this submit.
        QCOMPARE(env->signInServiceRequests(), 0);

        // Typing in a field with a message clears it.
        if (!passwordError.isEmpty()) {
            // Any edit clears the message, not only one that makes the value valid: "12345"
            // becomes "12345x" with six characters, but in the row with both wrong the password is
            // just "x" and still too short.
            QTest::keyClicks(passwordEdit(), QStringLiteral("x"));
            QVERIFY(fieldError("passwordField").isEmpty());
        }
    }

    // These must get past the screen's own check, even the lone "@". Whether an address really
    // exists is for the service to say.
    void theAddressCheckOnlyAsksForAnAtSign_data() {
        QTest::addColumn<QString>("email");
        QTest::newRow("no dot after the @") << QStringLiteral("ann@localhost");
        QTest::newRow("only an @") << QStringLiteral("@");
        QTest::newRow("spaces around") << QStringLiteral(" a@b ");
    }
    void theAddressCheckOnlyAsksForAnAtSign() {
        QFETCH(QString, email);
        open();
        fillIn(email, QStringLiteral("secret-1"));
        click(button("submitButton"));
        QVERIFY(fieldError("emailField").isEmpty());
        // The request is the proof that the check let the address through, since a submit stopped
        // by it would send nothing.
        QTRY_COMPARE(env->firebase->count("POST", QStringLiteral("/v1/accounts:signInWithPassword")), 1);
    }

    void enterInThePasswordFieldSubmits() {
        open();
        type(emailEdit(), QStringLiteral("ann@example.com"));
        QTest::keyClick(emailEdit(), Qt::Key_Return);  // moves on to the password
        QCOMPARE(env->window->focusWidget(), passwordEdit());
        QTest::keyClicks(passwordEdit(), QStringLiteral("secret-1"));
        QTest::keyClick(passwordEdit(), Qt::Key_Return);
        // Return was pressed in both fields, yet one request is expected: in the address field it
        // only moves the focus.
        QTRY_COMPARE(env->firebase->count("POST", QStringLiteral("/v1/accounts:signInWithPassword")), 1);
        QTRY_VERIFY(!screen->isBusy());
    }

    void busyDisablesEveryControlAndShowsARing() {
        // The reply is held back for 400 ms so that the checks between the click and the answer
        // meet the screen while it is still busy.
        env->firebase->handle(
            "POST", QStringLiteral("/v1/accounts:signInWithPassword"),
            [this](const FakeRequest&) { return FakeReply::json(env->tokens()).after(400ms); });
        open();
        fillIn(QStringLiteral("ann@example.com"), QStringLiteral("secret-1"));
        click(button("submitButton"));
        QVERIFY(screen->isBusy());
        for (const char* name : {"emailField", "passwordField", "rememberMeCheck", "submitButton",
                                 "googleButton", "forgotPasswordButton", "modeSwitchButton"})
            QVERIFY2(!env->find(QLatin1String(name))->isEnabled(), name);
        // The ring takes the place of the text, which has to come back once the sign-in has ended.
        QVERIFY(button("submitButton")->text().isEmpty());
        QVERIFY(env->find(QStringLiteral("submitButtonRing"))->isVisible());
        // Enter while busy starts nothing more.
        QTest::keyClick(passwordEdit(), Qt::Key_Return);

        QTRY_VERIFY(!screen->isBusy());
        // Counted only after the screen has settled, so a second sign-in started by the Return key
        // above would show up here.
        QCOMPARE(env->firebase->count("POST", QStringLiteral("/v1/accounts:signInWithPassword")), 1);
        QCOMPARE(button("submitButton")->text(), QStringLiteral("Sign in"));
        QVERIFY(!env->find(QStringLiteral("submitButtonRing"))->isVisible());
        for (const char* name : {"emailField", "passwordField", "rememberMeCheck", "submitButton",
                                 "googleButton", "forgotPasswordButton", "modeSwitchButton"})
            QVERIFY2(env->find(QLatin1String(name))->isEnabled(), name);
    }

    void serviceErrorsShowTheirFriendlyMessage_data() {
        // "restError" is the code the service sends and "shown" the whole text on the screen. The
        // last row's text also carries a code in brackets, which is part of what is compared.
        QTest::addColumn<QString>("restError");
        QTest::addColumn<QString>("shown");
        QTest::newRow("wrong password")
            << QStringLiteral("INVALID_PASSWORD") << QStringLiteral("Incorrect email or password.");
        QTest::newRow("too many attempts")
            << QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER")
            << QStringLiteral("Too many attempts. Please wait a moment and try again.");
        QTest::newRow("password sign-in switched off")
            << QStringLiteral("OPERATION_NOT_ALLOWED")
            << QStringLiteral(
                   "Email/password sign-in is not enabled for this app yet. Please contact support. "
                   "(operation-not-allowed)");
    }
    void serviceErrorsShowTheirFriendlyMessage() {
        QFETCH(QString, restError);
        QFETCH(QString, shown);
        failSignInWith(restError);
        // The stored address also fills in the form and ticks the box, which is why only the
        // password is typed below.
        Preferences::setString(QStringLiteral("remember_email"), QStringLiteral("ann@example.com"));
        open();
        type(passwordEdit(), QStringLiteral("secret-1"));
        signInAndSettle();
        QCOMPARE(screen->errorText(), shown);
        auto* error = env->find<QLabel>(QStringLiteral("errorText"));
        // A QLabel left to detect the format itself would render a message that looks like markup
        // instead of showing its characters.
        QCOMPARE(error->textFormat(), Qt::PlainText);
        // A failed sign-in keeps the remembered address as it was.
        QCOMPARE(Preferences::string(QStringLiteral("remember_email")), QStringLiteral("ann@example.com"));
    }

    void anUnreachableServiceSaysSo() {
        env->firebase.reset();  // nothing listens there any more
        open();
        fillIn(QStringLiteral("ann@example.com"), QStringLiteral("secret-1"));
        click(button("submitButton"));
        // signInAndSettle() cannot be used here: it counts the requests of the fake, which has
        // been destroyed. Waiting for busy to end is enough, because the click sets it at once.
        QTRY_VERIFY(!screen->isBusy());
        QCOMPARE(screen->errorText(),
                 QStringLiteral("No network connection. Check your internet and try again."));
    }

    // A refused sign-in's message goes when the next attempt stops at the field checks.
    void fieldErrorsReplaceAStaleSignInError() {
        // Leads to the same text as INVALID_PASSWORD does, so the user is not told which of the
        // two was wrong.
        failSignInWith(QStringLiteral("INVALID_LOGIN_CREDENTIALS"));
        open();
        fillIn(QStringLiteral("ann@example.com"), QStringLiteral("secret-1"));
        signInAndSettle();
        QCOMPARE(screen->errorText(), QStringLiteral("Incorrect email or password."));
        // "abc" is shorter than six characters, so this attempt ends at the field checks without a
        // request. The old message must therefore be cleared before those checks return, and no
        // wait is needed below.
        fillIn(QStringLiteral("ann@example.com"), QStringLiteral("abc"));
        click(button("submitButton"));
        QVERIFY(screen->errorText().isEmpty());
        QVERIFY(!env->find(QStringLiteral("errorText"))->isVisible());
    }

    void switchingModesClearsAShownError() {
        failSignInWith(QStringLiteral("INVALID_LOGIN_CREDENTIALS"));
        open();
        fillIn(QStringLiteral("ann@example.com"), QStringLiteral("secret-1"));
        signInAndSettle();
        QCOMPARE(screen->errorText(), QStringLiteral("Incorrect email or password."));
        QVERIFY(env->find(QStringLiteral("errorText"))->isVisible());

        // The message belongs to the attempt made in the mode being left, so it must go without
        // another submit, and its label must be hidden too.
        click(button("modeSwitchButton"));
        QVERIFY(screen->errorText().isEmpty());
        QVERIFY(!env->find(QStringLiteral("errorText"))->isVisible());
        click(button("modeSwitchButton"));
        QCOMPARE(screen->mode(), SignInScreen::Mode::signIn);
        QVERIFY(rememberBox()->isVisible());
    }

    void theEyeShowsAndHidesThePassword() {
        open();
        // The eye is a QAction and not a button, so it cannot be clicked through click();
        // trigger() does what a click on it would.
        auto* eye = env->find<QAction>(QStringLiteral("togglePasswordVisibility"));
        QVERIFY(eye);
        QCOMPARE(eye->toolTip(), QStringLiteral("Show password"));
        eye->trigger();
        QCOMPARE(passwordEdit()->echoMode(), QLineEdit::Normal);
        QCOMPARE(eye->toolTip(), QStringLiteral("Hide password"));
        eye->trigger();
        QCOMPARE(passwordEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(eye->toolTip(), QStringLiteral("Show password"));
    }

    void resetDialogAnswers_data() {
        QTest::addColumn<QString>("typed");  // empty: Cancel
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<int>("sent");
        QTest::newRow("address without @") << QStringLiteral("ann.example.com") << false
                                           << QStringLiteral("Enter a valid email address.") << 0;
        // The spaces around the typed address must be gone from both the message and the request.
        QTest::newRow("address") << QStringLiteral(" bob@example.com ") << false
                                 << QStringLiteral("Password reset email sent to bob@example.com.") << 1;
        // Send is pressed with a blank field here, and it has to act like Cancel: no message and
        // no request.
        QTest::newRow("empty field") << QString() << false << QString() << 0;
        QTest::newRow("cancel") << QStringLiteral("bob@example.com") << true << QString() << 0;
    }
    void resetDialogAnswers() {
        QFETCH(QString, typed);
        QFETCH(bool, cancel);
        QFETCH(QString, snack);
        QFETCH(int, sent);
        open();
        type(emailEdit(), QStringLiteral("  ann@example.com "));
        ResetPasswordDialog* dialog = openResetDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Reset your password"));
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("resetEmailField"));
        QCOMPARE(field->text(), QStringLiteral("ann@example.com"));  // the screen's address, trimmed
        QCOMPARE(dialog->focusWidget(), field);
        QVERIFY(!screen->isBusy());  // a reset never sets busy

        // type() first removes the address that was filled in, so in the row with an empty text
        // the field really is blank when Send is pressed.
        type(field, typed);
        QTest::mouseClick(dialog->findChild<QPushButton*>(cancel ? QStringLiteral("resetCancelButton")
                                                                 : QStringLiteral("resetSendButton")),
                          Qt::LeftButton);
        // Waits for the dialog object itself to be destroyed, not just hidden, so that none is
        // left behind under the screen.
        QTRY_VERIFY(!screen->findChild<ResetPasswordDialog*>());
        if (!snack.isEmpty()) QTRY_COMPARE(env->snackText(), snack);
        // For the rows without a message there is nothing to wait for, so this is the check that
        // none is shown.
        QCOMPARE(env->snackText(), snack);
        QCOMPARE(env->firebase->count("POST", QStringLiteral("/v1/accounts:sendOobCode")), sent);
        if (sent) {
            // No sign-in takes place in this test, so the last request can only be the reset.
            const QJsonValue body = env->firebase->last().json();
            QCOMPARE(body[QLatin1String("email")].toString(), QStringLiteral("bob@example.com"));
            QCOMPARE(body[QLatin1String("requestType")].toString(), QStringLiteral("PASSWORD_RESET"));
        } else if (!snack.isEmpty()) {
            // Of the four rows only the address without an @ gets here: it shows a message but
            // sends nothing.
            QCOMPARE(env->snacks->currentDurationMs(), 4000);
        }
    }

    void enterInTheResetFieldSends() {
        open();
        ResetPasswordDialog* dialog = openResetDialog();
        QVERIFY(dialog);
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("resetEmailField"));
        // Nothing was typed on the screen, so the dialog has no address to start from.
        QVERIFY(field->text().isEmpty());
        QTest::keyClicks(field, QStringLiteral("cat@example.com"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(env->snackText(), QStringLiteral("Password reset email sent to cat@example.com."));
    }

    void resetFailuresShowTheServiceMessage() {
        // Fixes a failing reply for this path in place of the one from startFake(), which would
        // confirm the e-mail.
        env->firebase->on(
            "POST", QStringLiteral("/v1/accounts:sendOobCode"),
            FakeReply::json(QJsonObject{{QStringLiteral("error"),
                                         QJsonObject{{QStringLiteral("message"),
                                                      QStringLiteral("RESET_PASSWORD_EXCEED_LIMIT")}}}},
                            400));
        open();
        // The dialogs' next-answer hook stands in for the dialog.
        velmora::DialogAnswers::setNextAnswer(QStringLiteral("bob@example.com"));
        click(button("forgotPasswordButton"));
        QTRY_COMPARE(env->snackText(), QStringLiteral("Too many attempts. Try again later."));
        // The hook notes the title of the dialog it answered for, which shows that it was the
        // reset that asked.
        QCOMPARE(velmora::DialogAnswers::lastTitle(), QStringLiteral("Reset your password"));
        QVERIFY(!screen->findChild<ResetPasswordDialog*>());
    }

    // A build without Firebase options cannot sign anybody in: the screen says that, on opening and
    // after every attempt, instead of blaming the network, and nothing is sent anywhere.
    void aBuildWithoutFirebaseOptionsSaysSo_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("on opening") << QStringLiteral("open");
        QTest::newRow("signing in") << QStringLiteral("signIn");
        QTest::newRow("creating an account") << QStringLiteral("create");
        QTest::newRow("Google") << QStringLiteral("google");
        QTest::newRow("password reset") << QStringLiteral("reset");
    }
    void aBuildWithoutFirebaseOptionsSaysSo() {
        QFETCH(QString, action);
        const QString plain = QStringLiteral(
            "Signing in cannot work in this build: it was made without Firebase settings. Build it with the "
            "KELVANTO_FIREBASE_* settings, or start it with scripts/run.sh to try it on the local trial "
            "stack.");
        env = std::make_unique<AuthScreenEnv>();
        env->startWithoutFirebaseOptions();
        open();
        QCOMPARE(screen->errorText(), plain);

        if (action == QLatin1String("create")) {
            click(button("modeSwitchButton"));
            QVERIFY(screen->errorText().isEmpty());  // switching modes clears it, as any error
        }
        if (action == QLatin1String("signIn") || action == QLatin1String("create")) {
            fillIn(QStringLiteral("ann@example.com"), QStringLiteral("secret-1"));
            click(button("submitButton"));
        } else if (action == QLatin1String("google")) {
            click(button("googleButton"));
        } else if (action == QLatin1String("reset")) {
            velmora::DialogAnswers::setNextAnswer(QStringLiteral("bob@example.com"));
            click(button("forgotPasswordButton"));
            // A reset reports its failure in the snack bar, while the text on the card is still
            // the one from opening.
            QTRY_COMPARE(env->snackText(), plain);
        }
        QTRY_VERIFY(!screen->isBusy());
        // In the row that creates an account the switch had cleared the message, so finding it
        // again proves that the attempt itself put it there.
        QCOMPARE(screen->errorText(), plain);
        QVERIFY(env->launcher.opened.isEmpty());  // no browser trip to Google either
        // Looks at requests to any path, so a call to the fake Google pages would count as well,
        // unlike in signInServiceRequests().
        QVERIFY(env->firebase->requests().isEmpty());
        QVERIFY(!env->auth->currentUser().has_value());
    }

    void googleSignInWaitsWithACancel() {
        open();
        click(button("googleButton"));
        // Nobody follows the recorded address, so no answer comes back and the screen stays in its
        // waiting state until the cancel. The limit of 30 seconds in fakeOptions() leaves ample
        // time for the checks.
        QTRY_COMPARE(env->launcher.opened.size(), 1);  // the browser was sent to Google
        QVERIFY(screen->isBusy());
        QVERIFY(env->find(QStringLiteral("googleWaiting"))->isVisible());
        // The Cancel button is not in this list: it must stay usable while the rest is disabled,
        // and click() checks that it is.
        for (const char* name : {"emailField", "passwordField", "rememberMeCheck", "submitButton",
                                 "googleButton", "forgotPasswordButton", "modeSwitchButton"})
            QVERIFY2(!env->find(QLatin1String(name))->isEnabled(), name);

        click(button("cancelGoogleButton"));
        QTRY_VERIFY(!screen->isBusy());
        QVERIFY(screen->errorText().isEmpty());  // cancelled: no message
        QVERIFY(!env->find(QStringLiteral("googleWaiting"))->isVisible());
        QVERIFY(button("googleButton")->isEnabled());
        // Cancelling must leave things as they were before the click: nobody signed in and no
        // address remembered.
        QVERIFY(!env->auth->currentUser().has_value());
        QVERIFY(!Preferences::contains(QStringLiteral("remember_email")));
    }
};

QTEST_MAIN(TestSignInScreen)
#include "tst_sign_in_screen.moc"
