#include "app/kelvanto_app.h"

#include "app/auth_gate.h"
#include "core/auth/auth_service.h"
#include "core/nav/navigator.h"
#include "velmora_design/snack_bar.h"

#include <QVBoxLayout>

namespace kelvanto {

KelvantoApp::KelvantoApp(AuthService& auth, QWidget* parent) : QWidget(parent), m_auth(auth) {
    setWindowTitle(QStringLiteral("Kelvanto"));
    setObjectName(QStringLiteral("kelvantoApp"));
    resize(1280, 800);
    setMinimumSize(480, 360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The update banner and the test-build badge take their places here with self-update.
    m_navigator = new Navigator(this);
    column->addWidget(m_navigator, 1);
    m_navigator->push(new AuthGate(auth));

    velmora::SnackBarHost::install(this);
    connect(m_navigator, &Navigator::routeChanged, this, [this] { velmora::hideSnackOnNavigation(this); });
    connect(&auth, &AuthService::idTokenChanged, this, &KelvantoApp::onTokenChanged);
}

void KelvantoApp::onTokenChanged() {
    // Signed out while a destination replaced the gate: start again from the gate.
    if (m_auth.currentUser()) return;
    if (qobject_cast<AuthGate*>(m_navigator->widget(0)) && m_navigator->depth() == 1) return;
    m_navigator->resetTo(new AuthGate(m_auth));
}

}  // namespace kelvanto
