/*
 * Drives the signed-out form: it lays out the widgets, checks the input and starts one coroutine
 * per request to the auth service. While a sign-in or registration runs, m_busy blocks further
 * requests and mode switches; the reset dialog has its own flag, m_resetOpen. A successful sign-in
 * may destroy the screen before its coroutine resumes, so each coroutine copies what it needs into
 * locals first and tests a QPointer before it touches a widget again. Failures are turned into
 * text along the way and shown only after that test.
 */
#include "features/auth/sign_in_screen.h"

#include "core/auth/auth_messages.h"
#include "core/auth/auth_service.h"
#include "core/diagnostics/error_text.h"
#include "core/diagnostics/spawn.h"
#include "features/auth/reset_password_dialog.h"
#include "features/auth/widgets/auth_text_field.h"
#include "features/auth/widgets/button_busy_ring.h"
#include "features/auth/widgets/centred_card_page.h"
#include "platform/preferences/preferences.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace kelvanto {

namespace {
// The room above and below "Remember me", which account creation does without.
constexpr int kRememberSpaceAbove = 10;
constexpr int kRememberSpaceBelow = 12;
}  // namespace

SignInScreen::SignInScreen(AuthService& auth, QWidget* parent) : QWidget(parent), m_auth(auth) {
    setObjectName(QStringLiteral("signInScreen"));
    buildUi();

    const QString remembered = Preferences::string(rememberedEmailKey());
    if (!remembered.isEmpty()) {
        m_email->setText(remembered);
        m_remember->setChecked(true);
    }
    // setMode() ends by clearing the error line, so it has to run before the configuration message
    // is set; in the other order the message would be wiped at once. It also needs the widgets and
    // spacers that buildUi() creates.
    setMode(Mode::signIn);
    // Said at once, before anyone types a password that could never be checked.
    if (!m_auth.isConfigured())
        setErrorText(signInErrorText(FirebaseAuthException::withCode(authcode::notConfigured)));
}

void SignInScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again. Only the first one places the focus,
    // so a later one leaves it where the user had it.
    if (m_focusPlaced) return;
    m_focusPlaced = true;
    // A remembered address leaves only the password to type.
    (m_email->text().isEmpty() ? m_email : m_password)->edit()->setFocus();
}

void SignInScreen::buildUi() {
    using velmora::TextStyle;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new CentredCardPage(400, this);
    page->setObjectName(QStringLiteral("signInPage"));
    page->card()->setObjectName(QStringLiteral("signInCard"));
    outer->addWidget(page);
    QVBoxLayout* body = page->body();
    QWidget* card = page->card();

    auto* brand =
        new velmora::IconLabel(QStringLiteral("business_center"), 56, velmora::ColorRole::primary, card);
    brand->setObjectName(QStringLiteral("brandIcon"));
    auto* title = velmora::makeLabel(QStringLiteral("Kelvanto"), TextStyle::titleLarge, "onSurface", card);
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setStyleSheet(QStringLiteral("font-size: 28px; font-weight: 600;"));
    title->setAlignment(Qt::AlignCenter);
    auto* subtitle = velmora::makeLabel(QStringLiteral("UK company due diligence"), TextStyle::bodyMedium,
                                        "onSurfaceVariant", card);
    subtitle->setObjectName(QStringLiteral("subtitleLabel"));
    subtitle->setAlignment(Qt::AlignCenter);

    m_email = new AuthTextField(QStringLiteral("emailField"), QStringLiteral("Email"),
                                QStringLiteral("email"), card);
    m_email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                         Qt::ImhNoPredictiveText);
    m_password = new AuthTextField(QStringLiteral("passwordField"), QStringLiteral("Password"),
                                   QStringLiteral("lock"), card);
    m_password->edit()->setEchoMode(QLineEdit::Password);
    m_password->edit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                            Qt::ImhNoPredictiveText);
    m_eye = m_password->addTrailingAction(QStringLiteral("visibility"), QStringLiteral("Show password"));
    m_eye->setObjectName(QStringLiteral("togglePasswordVisibility"));

    m_remember = new QCheckBox(QStringLiteral("Remember me"), card);
    m_remember->setObjectName(QStringLiteral("rememberMeCheck"));
    m_remember->setCursor(Qt::PointingHandCursor);

    m_error = velmora::makeLabel(QString(), TextStyle::bodyMedium, "error", card);
    m_error->setObjectName(QStringLiteral("errorText"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->hide();
    // Comes after setAlignment(), because it keeps the horizontal centring but replaces the
    // vertical part with top alignment. The other order would centre a one-line message in the
    // two-line space.
    reserveErrorLines(m_error, 2);

    m_submit = velmora::makeButton(QStringLiteral("Sign in"), velmora::ButtonKind::filled, {}, card);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    m_submit->setFixedHeight(48);
    // Created after the button has its object name, because the ring's own name is derived from
    // it: "submitButtonRing".
    m_submitRing = new ButtonBusyRing(m_submit, ButtonBusyRing::Placement::label, 22);

    auto* orRow = new QHBoxLayout();
    orRow->setSpacing(12);
    auto* orLabel = velmora::makeLabel(QStringLiteral("or"), TextStyle::bodySmall, "onSurfaceVariant", card);
    orLabel->setObjectName(QStringLiteral("orLabel"));
    orRow->addWidget(velmora::makeDivider(card), 1, Qt::AlignVCenter);
    orRow->addWidget(orLabel);
    orRow->addWidget(velmora::makeDivider(card), 1, Qt::AlignVCenter);

    m_google = velmora::makeButton(QStringLiteral("Continue with Google"), velmora::ButtonKind::outlined,
                                   QStringLiteral("login"), card);
    m_google->setObjectName(QStringLiteral("googleButton"));
    m_google->setFixedHeight(48);

    // While the browser is open for Google: what to do there, and a way out.
    m_googleWaiting = new QWidget(card);
    m_googleWaiting->setObjectName(QStringLiteral("googleWaiting"));
    auto* waitingRow = new QHBoxLayout(m_googleWaiting);
    waitingRow->setContentsMargins(4, 0, 0, 0);
    auto* waitingText = velmora::makeLabel(QStringLiteral("Finish signing in with Google in your browser."),
                                           TextStyle::bodySmall, "onSurfaceVariant", m_googleWaiting);
    waitingText->setObjectName(QStringLiteral("googleWaitingText"));
    waitingText->setWordWrap(true);
    m_cancelGoogle =
        velmora::makeButton(QStringLiteral("Cancel"), velmora::ButtonKind::text, {}, m_googleWaiting);
    m_cancelGoogle->setObjectName(QStringLiteral("cancelGoogleButton"));
    waitingRow->addWidget(waitingText, 1);
    waitingRow->addWidget(m_cancelGoogle);
    m_googleWaiting->hide();

    m_forgot = velmora::makeButton(QStringLiteral("Forgot password?"), velmora::ButtonKind::text, {}, card);
    m_forgot->setObjectName(QStringLiteral("forgotPasswordButton"));
    m_switchMode =
        velmora::makeButton(QStringLiteral("Create an account"), velmora::ButtonKind::text, {}, card);
    m_switchMode->setObjectName(QStringLiteral("modeSwitchButton"));
    // Enter is handled by the fields' returnPressed signals, so no button should also react to it
    // as a default button if the screen sits inside a dialog.
    for (QPushButton* b : {m_submit, m_google, m_cancelGoogle, m_forgot, m_switchMode})
        b->setAutoDefault(false);

    body->addWidget(brand, 0, Qt::AlignHCenter);
    body->addSpacing(12);
    body->addWidget(title);
    body->addSpacing(4);
    body->addWidget(subtitle);
    body->addSpacing(28);
    body->addWidget(m_email);
    body->addSpacing(16);
    body->addWidget(m_password);
    // The layout owns this spacer and the two others like it. The members exist so that setMode()
    // can resize them later, and must not be deleted by hand.
    m_rememberSpaceAbove = new QSpacerItem(0, kRememberSpaceAbove, QSizePolicy::Minimum, QSizePolicy::Fixed);
    body->addSpacerItem(m_rememberSpaceAbove);
    body->addWidget(m_remember, 0, Qt::AlignLeft);
    m_rememberSpaceBelow = new QSpacerItem(0, kRememberSpaceBelow, QSizePolicy::Minimum, QSizePolicy::Fixed);
    body->addSpacerItem(m_rememberSpaceBelow);
    body->addWidget(m_error);
    body->addSpacing(12);
    body->addWidget(m_submit);
    body->addSpacing(20);
    body->addLayout(orRow);
    body->addSpacing(20);
    body->addWidget(m_google);
    body->addSpacing(4);
    body->addWidget(m_googleWaiting);
    body->addSpacing(12);
    m_body = body;
    // Starts with no height, since sign-in mode shows the tick and has no room to make up.
    // setMode() gives it a height when the tick goes.
    m_modeFiller = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    body->addSpacerItem(m_modeFiller);
    body->addWidget(m_forgot, 0, Qt::AlignHCenter);
    body->addWidget(m_switchMode, 0, Qt::AlignHCenter);
    // "Forgot password?" keeps its room when hidden, so the switch under it stays where it was.
    QSizePolicy keepRoom = m_forgot->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_forgot->setSizePolicy(keepRoom);

    connect(m_email->edit(), &QLineEdit::returnPressed, this, [this] { m_password->edit()->setFocus(); });
    // Enter in the password field takes the same path as the submit button, so both get the same
    // checks. Enter in the address field only moves on to the password.
    connect(m_password->edit(), &QLineEdit::returnPressed, this, [this] {
        if (!m_busy) submit();
    });
    connect(m_eye, &QAction::triggered, this, &SignInScreen::togglePasswordVisibility);
    connect(m_submit, &QPushButton::clicked, this, &SignInScreen::submit);
    connect(m_google, &QPushButton::clicked, this, [this] {
        if (!m_busy) spawn(runGoogleSignIn(), QStringLiteral("SignInScreen.googleSignIn"));
    });
    // Only asks the service to stop. The form is unlocked by runGoogleSignIn() once its wait ends,
    // so there is no setBusy(false) here.
    connect(m_cancelGoogle, &QPushButton::clicked, this, [this] { m_auth.cancelGoogleSignIn(); });
    connect(m_forgot, &QPushButton::clicked, this, [this] {
        if (!m_busy && !m_resetOpen) spawn(runPasswordReset(), QStringLiteral("SignInScreen.passwordReset"));
    });
    connect(m_switchMode, &QPushButton::clicked, this, [this] {
        if (!m_busy) setMode(m_mode == Mode::signIn ? Mode::createAccount : Mode::signIn);
    });
}

QString SignInScreen::errorText() const {
    // Uses isHidden() rather than isVisible(): the latter is also false while the screen itself is
    // not on show, and would then report no message although one is set.
    return m_error->isHidden() ? QString() : m_error->text();
}

void SignInScreen::setMode(Mode mode) {
    m_mode = mode;
    const bool signIn = mode == Mode::signIn;
    m_submit->setText(signIn ? QStringLiteral("Sign in") : QStringLiteral("Create account"));
    m_switchMode->setText(signIn ? QStringLiteral("Create an account")
                                 : QStringLiteral("I already have an account"));
    // The tick is kept while hidden: a registration still follows it. The card is centred on the
    // page: the room the hidden tick leaves goes above "Forgot password?", so the card keeps its
    // height, the fields stay where they were and the switch just pressed stays under the pointer,
    // while the button no longer stands apart from the password.
    const int before = m_body ? m_body->sizeHint().height() : 0;
    // The height above was measured with the previous mode still in place. Hiding or showing
    // anything before that measurement would make the difference worked out below too small.
    m_remember->setVisible(signIn);
    m_forgot->setVisible(signIn);
    // The tick's own spacing goes with it, so the button follows the password.
    if (m_rememberSpaceAbove && m_rememberSpaceBelow) {
        m_rememberSpaceAbove->changeSize(0, signIn ? kRememberSpaceAbove : 0, QSizePolicy::Minimum,
                                         QSizePolicy::Fixed);
        m_rememberSpaceBelow->changeSize(0, signIn ? kRememberSpaceBelow : 0, QSizePolicy::Minimum,
                                         QSizePolicy::Fixed);
    }
    if (m_body && m_modeFiller) {
        // QSpacerItem::changeSize() does not refresh the layout's cached size, so without this the
        // size hint below could still be the old one. The second invalidate() does the same for
        // the filler's new height.
        m_body->invalidate();
        const int filler = m_modeFiller->sizeHint().height();
        // The current hint already contains the old filler, so that is added back before
        // comparing. Example: with a height of 700 and no filler, hiding the tick brings the hint
        // to 658, and the filler becomes 0 + 700 - 658 = 42. Going back, the hint is 742 with the
        // filler still at 42, which gives 42 + 700 - 742 = 0. qMax keeps the result from going
        // negative.
        m_modeFiller->changeSize(0, qMax(0, filler + before - m_body->sizeHint().height()),
                                 QSizePolicy::Minimum, QSizePolicy::Fixed);
        m_body->invalidate();
    }
    setErrorText(QString());
}

// Locks or unlocks the form around a request. Disabling the mode switch also protects the submit
// button's text: the busy ring saves that text at the start and puts it back at the end, so a
// change in between would be lost. The ring runs for Google sign-in too.
void SignInScreen::setBusy(bool busy, bool google) {
    m_busy = busy;
    // m_cancelGoogle is left out of this list on purpose, since it has to stay usable while
    // everything else is locked.
    for (QWidget* w : std::initializer_list<QWidget*>{m_email, m_password, m_remember, m_submit, m_google,
                                                      m_forgot, m_switchMode})
        w->setEnabled(!busy);
    m_submitRing->setRunning(busy);
    m_googleWaiting->setVisible(busy && google);
    // The control that had the focus has just been disabled, so the focus goes to the one button
    // that still works, and the keyboard can cancel the wait.
    if (busy && google) m_cancelGoogle->setFocus();
}

void SignInScreen::setErrorText(const QString& text) {
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

void SignInScreen::togglePasswordVisibility() {
    // Flipped first, so the echo mode, icon and tooltip below all follow the new state. The icon
    // and tooltip describe what the next click does, not what is shown now.
    m_showPassword = !m_showPassword;
    m_password->edit()->setEchoMode(m_showPassword ? QLineEdit::Normal : QLineEdit::Password);
    m_eye->setIcon(
        velmora::icon(m_showPassword ? QStringLiteral("visibility_off") : QStringLiteral("visibility"),
                      velmora::ColorRole::onSurfaceVariant));
    m_eye->setToolTip(m_showPassword ? QStringLiteral("Hide password") : QStringLiteral("Show password"));
}

// Both checks run before anything is returned, so two wrong fields show two messages and the focus
// goes to the first of them. The address only needs an "@" somewhere; anything stricter is left to
// the service. For the password, "abcde" fails with 5 characters and "abcdef" passes with 6.
bool SignInScreen::checkFields() {
    const bool emailOk = m_email->text().contains(QLatin1Char('@'));
    const bool passwordOk = m_password->text().size() >= 6;
    m_email->setErrorText(emailOk ? QString() : QStringLiteral("Enter a valid email"));
    m_password->setErrorText(passwordOk ? QString() : QStringLiteral("At least 6 characters"));
    if (!emailOk)
        m_email->edit()->setFocus();
    else if (!passwordOk)
        m_password->edit()->setFocus();
    // The last attempt's error no longer applies once the fields themselves are wrong.
    if (!emailOk || !passwordOk) setErrorText(QString());
    return emailOk && passwordOk;
}

void SignInScreen::submit() {
    // The busy test comes first, so that a second press during a request does not alter messages
    // or move the focus through checkFields().
    if (m_busy || !checkFields()) return;
    spawn(runSubmit(), QStringLiteral("SignInScreen.submit"));
}

QCoro::Task<void> SignInScreen::runSubmit() {
    // Everything the request needs is copied before the first co_await. After it, `this` may be
    // gone, and even reading m_auth would touch a destroyed object; the local pointer stays valid
    // as long as the service itself lives.
    QPointer<SignInScreen> self(this);
    AuthService* auth = &m_auth;
    const Mode mode = m_mode;
    const QString email = m_email->text().trimmed();
    const QString password = m_password->text();
    const bool remember = m_remember->isChecked();
    setBusy(true);
    setErrorText(QString());

    QString error;
    // The preference is written after the awaited call, so a failed attempt throws past it and
    // leaves the remembered address as it was. A success with the box unticked removes the
    // address.
    try {
        if (mode == Mode::createAccount)
            (void)co_await auth->registerUser(email, password);
        else
            (void)co_await auth->signIn(email, password);
        // Kept even when the gates have already replaced this screen.
        if (remember && !email.isEmpty())
            Preferences::setString(rememberedEmailKey(), email);
        else
            Preferences::remove(rememberedEmailKey());
    } catch (const FirebaseAuthException& e) {
        // Handlers are tried in order, so the specific type stands ahead of std::exception. They
        // fill a local and leave the widgets alone, because the screen may no longer exist here.
        error = signInErrorText(e);
    } catch (const std::exception&) {
        // The namespace is spelled out because the member errorText() would otherwise hide the
        // free function of the same name.
        error = QStringLiteral("Something went wrong: ") + kelvanto::errorText(std::current_exception());
    } catch (...) {
        error = QStringLiteral("Something went wrong: unknown error");
    }
    if (!self) co_return;
    // Has to come before the focus call below, since a disabled field does not accept the focus.
    setBusy(false);
    if (!error.isEmpty()) {
        setErrorText(error);
        m_password->edit()->setFocus();
    }
}

// Follows the pattern of runSubmit(), but reads no field and leaves the remembered address
// untouched. A cancelled sign-in returns normally with an empty error, so the form is simply
// unlocked again.
QCoro::Task<void> SignInScreen::runGoogleSignIn() {
    QPointer<SignInScreen> self(this);
    AuthService* auth = &m_auth;
    setBusy(true, true);
    setErrorText(QString());

    QString error;
    try {
        // None when the user cancelled: that ends here without a word.
        (void)co_await auth->signInWithGoogle();
    } catch (const FirebaseAuthException& e) {
        error = signInErrorText(e);
    } catch (const GoogleSignInError& e) {
        error = QStringLiteral("Google sign-in failed: ") + e.message();
    } catch (const std::exception&) {
        error = QStringLiteral("Google sign-in failed: ") + kelvanto::errorText(std::current_exception());
    } catch (...) {
        error = QStringLiteral("Google sign-in failed: unknown error");
    }
    if (!self) co_return;
    setBusy(false);
    if (!error.isEmpty()) setErrorText(error);
}

QCoro::Task<void> SignInScreen::runPasswordReset() {
    QPointer<SignInScreen> self(this);
    AuthService* auth = &m_auth;
    // Set for as long as the dialog is open, so another click on "Forgot password?" cannot stack a
    // second one. m_busy stays false, because no sign-in is running.
    m_resetOpen = true;
    const std::optional<QString> chosen = co_await askForResetEmail(this, m_email->text().trimmed());
    // Tested before m_resetOpen is written, since that member goes away with the screen.
    if (!self) co_return;
    m_resetOpen = false;
    // Cancel gives no value and sending an empty field gives an empty string; both end quietly.
    // Other text without an "@", such as "abc", gets the notice below and no request is made.
    if (!chosen || chosen->isEmpty()) co_return;
    if (!chosen->contains(QLatin1Char('@'))) {
        velmora::SnackOptions options;
        options.durationMs = 4000;
        velmora::showSnack(this, QStringLiteral("Enter a valid email address."), options);
        co_return;
    }

    QString message;
    try {
        co_await auth->sendPasswordReset(*chosen);
        message = QStringLiteral("Password reset email sent to ") + *chosen + QLatin1Char('.');
    } catch (const FirebaseAuthException& e) {
        message = passwordResetErrorText(e);
    } catch (const std::exception&) {
        message =
            QStringLiteral("Could not send reset email: ") + kelvanto::errorText(std::current_exception());
    } catch (...) {
        message = QStringLiteral("Could not send reset email: unknown error");
    }
    // A second test is needed because sending the request is another wait during which the screen
    // can be destroyed. Success and failure both arrive here as one message.
    if (!self) co_return;
    velmora::showSnack(this, message);
}

}  // namespace kelvanto

#include "moc_sign_in_screen.cpp"
