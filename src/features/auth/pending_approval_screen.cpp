/*
 * Tells a signed-in user who may not use the app yet that the account is awaiting approval or
 * disabled, and offers a way on. The constructor fixes the wording and buttons from the status;
 * after that only the busy state changes. Rechecking and signing out are coroutines that exclude
 * each other through m_checking and m_signingOut. Neither moves to another screen itself: the
 * gates react to the changed sign-in state and may remove this screen while a coroutine waits, so
 * each one checks that it still exists before touching a member.
 */
#include "features/auth/pending_approval_screen.h"

#include "core/auth/auth_service.h"
#include "core/diagnostics/error_text.h"
#include "core/diagnostics/spawn.h"
#include "core/support_address.h"
#include "features/auth/widgets/button_busy_ring.h"
#include "features/auth/widgets/centred_card_page.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvanto {

namespace {

// Shared because setChecking() has to put the same label back after showing "Checking…".
const QString recheckLabel = QStringLiteral("I’ve been approved — recheck");

}  // namespace

QString PendingApprovalScreen::supportEmail() {
    return supportEmailAddress();
}

// Every status other than disabled is treated as pending, so the rest of the class has just two
// cases to handle.
PendingApprovalScreen::PendingApprovalScreen(AuthService& auth, UserStatus status, QWidget* parent)
    : QWidget(parent),
      m_auth(auth),
      m_status(status == UserStatus::disabled ? UserStatus::disabled : UserStatus::pending) {
    using velmora::TextStyle;
    setObjectName(QStringLiteral("pendingApprovalScreen"));
    const bool disabled = m_status == UserStatus::disabled;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new CentredCardPage(440, this);
    page->setObjectName(QStringLiteral("pendingPage"));
    page->card()->setObjectName(QStringLiteral("pendingCard"));
    outer->addWidget(page);
    QVBoxLayout* body = page->body();
    QWidget* card = page->card();

    auto* icon =
        new velmora::IconLabel(disabled ? QStringLiteral("block") : QStringLiteral("hourglass_empty"), 64,
                               disabled ? velmora::ColorRole::error : velmora::ColorRole::primary, card);
    icon->setObjectName(QStringLiteral("statusIcon"));
    auto* title = velmora::makeLabel(
        disabled ? QStringLiteral("Access disabled") : QStringLiteral("Awaiting authorisation"),
        TextStyle::titleLarge, "onSurface", card);
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    // A build without a support address names support itself rather than show a blank.
    const QString address = supportEmail();
    const QString support = address.isEmpty() ? QStringLiteral("support") : address;
    const QString explanationText =
        disabled
            ? QString(
                  QStringLiteral("Your account has been disabled. If you think this is a mistake, contact ") +
                  support + QLatin1Char('.'))
            : QString(QStringLiteral(
                          "Thanks for signing up. Your account needs to be authorised by support before "
                          "you can use the app. We’ve let ") +
                      support +
                      QStringLiteral(" know — you’ll get access once an admin has approved you and set your "
                                     "permissions."));
    auto* explanation = velmora::makeLabel(explanationText, TextStyle::bodyMedium, "onSurfaceVariant", card);
    explanation->setObjectName(QStringLiteral("explanationLabel"));
    explanation->setAlignment(Qt::AlignCenter);
    explanation->setWordWrap(true);
    // Selectable text lets the user copy the support address out of the sentence.
    explanation->setTextInteractionFlags(Qt::TextSelectableByMouse);

    body->addWidget(icon, 0, Qt::AlignHCenter);
    body->addSpacing(20);
    body->addWidget(title);
    body->addSpacing(12);
    body->addWidget(explanation);

    // Read once, while the screen is built. With no user or an empty email the whole "Signed in
    // as" block is left out, its spacing included.
    const std::optional<FirebaseUser> user = auth.currentUser();
    if (user && !user->email.isEmpty()) {
        auto* caption = velmora::makeLabel(QStringLiteral("Signed in as"), TextStyle::bodySmall,
                                           "onSurfaceVariant", card);
        caption->setObjectName(QStringLiteral("signedInAsCaption"));
        caption->setAlignment(Qt::AlignCenter);
        auto* address = velmora::makeLabel(user->email, TextStyle::bodyMedium, "onSurface", card);
        address->setObjectName(QStringLiteral("signedInEmail"));
        address->setAlignment(Qt::AlignCenter);
        address->setWordWrap(true);
        address->setStyleSheet(QStringLiteral("font-weight: 600;"));
        address->setTextInteractionFlags(Qt::TextSelectableByMouse);
        body->addSpacing(24);
        body->addWidget(caption);
        body->addSpacing(2);
        body->addWidget(address);
    }
    body->addSpacing(28);

    // A disabled account gets no recheck button and no busy ring, which is why the other methods
    // test m_recheck before using either.
    if (!disabled) {
        m_recheck =
            velmora::makeButton(recheckLabel, velmora::ButtonKind::filled, QStringLiteral("refresh"), card);
        m_recheck->setObjectName(QStringLiteral("recheckButton"));
        m_recheck->setMinimumHeight(44);
        m_recheck->setAutoDefault(false);
        m_recheckRing = new ButtonBusyRing(m_recheck, ButtonBusyRing::Placement::icon, 16);
        body->addWidget(m_recheck);
        body->addSpacing(10);
        connect(m_recheck, &QPushButton::clicked, this, [this] {
            // Both flags are tested so that a click cannot start a second check or a check during
            // sign-out. The sign-out button below follows the same rule.
            if (!m_checking && !m_signingOut)
                spawn(runRecheck(), QStringLiteral("PendingApprovalScreen.recheck"));
        });
    }
    m_signOut = velmora::makeButton(QStringLiteral("Sign out"), velmora::ButtonKind::outlined,
                                    QStringLiteral("logout"), card);
    m_signOut->setObjectName(QStringLiteral("signOutButton"));
    m_signOut->setMinimumHeight(44);
    m_signOut->setAutoDefault(false);
    body->addWidget(m_signOut);
    connect(m_signOut, &QPushButton::clicked, this, [this] {
        if (!m_checking && !m_signingOut)
            spawn(runSignOut(), QStringLiteral("PendingApprovalScreen.signOut"));
    });
}

// Switches the whole screen into or out of the checking state. Sign-out is disabled as well, so
// the session cannot be ended from here in the middle of a check.
void PendingApprovalScreen::setChecking(bool checking) {
    m_checking = checking;
    if (m_recheck) {
        m_recheck->setText(checking ? QStringLiteral("Checking…") : recheckLabel);
        m_recheck->setEnabled(!checking);
        // The ring is created together with the button, so the test on m_recheck covers it too.
        m_recheckRing->setRunning(checking);
    }
    m_signOut->setEnabled(!checking);
}

// Asks for the user's current rights and reports only when they are not enough or the request
// failed.
QCoro::Task<void> PendingApprovalScreen::runRecheck() {
    QPointer<PendingApprovalScreen> self(this);
    AuthService* auth = &m_auth;
    setChecking(true);

    // Stays empty when the account is authorised, and then no message is shown.
    QString message;
    try {
        // No rights at all counts the same as a status that is not authorised: both lead to a
        // message.
        const std::optional<UserAuth> rights = co_await auth->currentAuth(true);
        if (!self) co_return;
        // Authorised: the refreshed token has already told the gates, which move the user on.
        if (!rights || rights->status() != UserStatus::authorised)
            message = m_status == UserStatus::disabled
                          ? QStringLiteral("Your account is still disabled.")
                          : QStringLiteral("Not authorised yet — please check back shortly.");
    } catch (const std::exception&) {
        message = QStringLiteral("Couldn’t check: ") + kelvanto::errorText(std::current_exception());
    } catch (...) {
        message = QStringLiteral("Couldn’t check: unknown error");
    }
    // An exception skips the check inside the try block, so the screen has to be tested again here
    // before any member is used.
    if (!self) co_return;
    if (!message.isEmpty()) velmora::showSnack(this, message);
    // Runs after success too, so the buttons work again if this screen is still showing.
    setChecking(false);
}

// Signs out with both buttons disabled. On success the screen is usually replaced; on failure the
// user stays here with a message and can try again.
QCoro::Task<void> PendingApprovalScreen::runSignOut() {
    QPointer<PendingApprovalScreen> self(this);
    AuthService* auth = &m_auth;
    // Set apart from m_checking so that the recheck button keeps its label and its ring stays
    // still during sign-out.
    m_signingOut = true;
    m_signOut->setEnabled(false);
    if (m_recheck) m_recheck->setEnabled(false);

    QString error;
    try {
        // Signed out, the gates show the sign-in screen in place of this one.
        co_await auth->signOut();
    } catch (const std::exception&) {
        error = QStringLiteral("Couldn’t sign out: ") + kelvanto::errorText(std::current_exception());
    } catch (...) {
        error = QStringLiteral("Couldn’t sign out: unknown error");
    }
    // When the gates have already removed the screen there is nothing left to restore, and an
    // error would have no place to show.
    if (!self) co_return;
    m_signingOut = false;
    m_signOut->setEnabled(true);
    if (m_recheck) m_recheck->setEnabled(true);
    if (!error.isEmpty()) velmora::showSnack(this, error);
}

}  // namespace kelvanto

#include "moc_pending_approval_screen.cpp"
