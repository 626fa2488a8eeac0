/*
 * Swaps one page at a time into a stacked layout as the sign-in state changes. Each token change
 * goes through onTokenChanged(), which shows the sign-in page directly or starts a task that reads
 * the user's rights and then picks home or pending. m_generation ties a task to the token change
 * that started it, and m_face and m_pendingStatus keep a page that is already right from being
 * rebuilt.
 */
#include "app/auth_gate.h"

#include "core/auth/auth_service.h"
#include "core/diagnostics/spawn.h"
#include "core/nav/destination_screens.h"
#include "features/auth/pending_approval_screen.h"
#include "features/auth/sign_in_screen.h"
#include "velmora_design/busy_indicator.h"

#include <QStackedLayout>
#include <QVBoxLayout>

namespace kelvanto {

AuthGate::AuthGate(AuthService& auth, QWidget* parent) : QWidget(parent), m_auth(auth) {
    setObjectName(QStringLiteral("authGate"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    connect(&auth, &AuthService::idTokenChanged, this, &AuthGate::onTokenChanged);
    // Somebody already signed in (or the stored session already looked at): decide now.
    if (auth.isReady() || auth.currentUser())
        onTokenChanged();
    else
        showWaiting();
}

// The new page is current before the old one leaves the layout. The old one goes by deleteLater(),
// since its own code may still be on the call stack, and m_face is set before the signal so that
// listeners read the new value from face().
void AuthGate::show(QWidget* widget, Face face) {
    QWidget* old = m_shown;
    m_stack->addWidget(widget);
    m_stack->setCurrentWidget(widget);
    m_shown = widget;
    m_face = face;
    if (old) {
        m_stack->removeWidget(old);
        old->deleteLater();
    }
    emit faceChanged(face);
}

void AuthGate::showWaiting() {
    auto* waiting = new QWidget;
    waiting->setObjectName(QStringLiteral("gateWaiting"));
    auto* layout = new QVBoxLayout(waiting);
    layout->addWidget(new velmora::BusyIndicator(waiting), 0, Qt::AlignCenter);
    show(waiting, Face::waiting);
}

void AuthGate::onTokenChanged() {
    const std::optional<FirebaseUser> user = m_auth.currentUser();
    // Counted for sign-outs too: if read 1 is still waiting when a sign-out makes this 2, read 1
    // finds 1 != 2 and shows nothing.
    const int generation = ++m_generation;
    if (!user) {
        // Forgotten on sign-out, so the same user signing in again gets a forced refresh.
        m_uid.clear();
        m_pendingStatus = -1;
        if (m_face != Face::signIn) show(new SignInScreen(m_auth), Face::signIn);
        return;
    }
    const bool firstForUser = user->uid != m_uid;
    m_uid = user->uid;
    // Takes down another user's home page at once; otherwise the early return for Face::home below
    // would keep it.
    if (firstForUser && m_face != Face::pending) showWaiting();

    // The lambda captures nothing and gets all it needs as parameters, which the coroutine frame
    // keeps. Captures would live in the temporary closure, gone after the first suspension.
    spawn([](QPointer<AuthGate> self, AuthService* auth, bool refresh, int gen) -> QCoro::Task<void> {
        std::optional<UserAuth> rights;
        try {
            rights = co_await auth->currentAuth(refresh);
        } catch (...) {
            rights.reset();  // unreadable claims hold the user as pending
        }
        if (!self || gen != self->m_generation) co_return;  // a newer token change answers instead
        if (rights && rights->status() == UserStatus::authorised) {
            if (self->m_face == Face::home) co_return;
            const CanSeeScreen canSee = [r = *rights](const QString& name) { return r.canSeeScreen(name); };
            self->show(DestinationScreens::make(homeDestination(canSee), *auth), Face::home);
            co_return;
        }
        const UserStatus status = rights ? rights->status() : UserStatus::pending;
        // The same pending screen stays, so its own re-check can finish and speak.
        if (self->m_face == Face::pending && self->m_pendingStatus == int(status)) co_return;
        self->m_pendingStatus = int(status);
        self->show(new PendingApprovalScreen(*auth, status), Face::pending);
    }(QPointer<AuthGate>(this), &m_auth, firstForUser, generation),
          QStringLiteral("Sign-in"));
}

}  // namespace kelvanto

#include "moc_auth_gate.cpp"
