#include "app/kelvanto_app.h"

#include "app/auth_gate.h"
#include "core/auth/auth_service.h"
#include "core/nav/navigator.h"
#include "velmora_design/snack_bar.h"
#include "velmora_update_checker/update_banner.h"

#include <QLocale>
#include <QVBoxLayout>

namespace kelvanto {

KelvantoApp::KelvantoApp(AuthService& auth, QWidget* parent) : QWidget(parent), m_auth(auth) {
    // One locale for every screen, whatever the machine's: dates, numbers and sorting read the same
    // for the whole team.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    setWindowTitle(QStringLiteral("Kelvanto"));
    setObjectName(QStringLiteral("kelvantoApp"));
    resize(1280, 800);
    setMinimumSize(480, 360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The frame above every route, the sign-in gate and pushed screens included: the update
    // banner, then the test-build badge at the left.
    column->addWidget(new velmora::UpdateBanner(this));
    auto* badge = new velmora::TestBuildBadge(this);
    badge->setContentsMargins(8, 2, 8, 2);
    column->addWidget(badge, 0, Qt::AlignLeft);
    m_navigator = new Navigator(this);
    column->addWidget(m_navigator, 1);
    m_navigator->push(new AuthGate(auth));

    // The navigator hides a page's message when another page comes.
    velmora::SnackBarHost::install(this);
    connect(&auth, &AuthService::idTokenChanged, this, &KelvantoApp::onTokenChanged);
}

void KelvantoApp::onTokenChanged() {
    // Signed out while a destination replaced the gate: start again from the gate.
    if (m_auth.currentUser()) return;
    if (qobject_cast<AuthGate*>(m_navigator->widget(0)) && m_navigator->depth() == 1) return;
    m_navigator->resetTo(new AuthGate(m_auth));
}

}  // namespace kelvanto

#include "moc_kelvanto_app.cpp"
