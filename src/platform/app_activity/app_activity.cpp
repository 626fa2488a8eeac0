/*
 * Reduces Qt's application state to a yes or no: the constructor reads it once, then a connection
 * keeps m_active current and emits activeChanged only when the answer flips, not on each state
 * change.
 */
#include "platform/app_activity/app_activity.h"

#include <QGuiApplication>

namespace kelvanto {

ApplicationActivity::ApplicationActivity(QObject* parent) : AppActivity(parent) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return;
    m_active = QGuiApplication::applicationState() == Qt::ApplicationActive;
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        const bool active = state == Qt::ApplicationActive;
        if (active == m_active) return;
        m_active = active;
        emit activeChanged(active);
    });
}

}  // namespace kelvanto

#include "moc_app_activity.cpp"
