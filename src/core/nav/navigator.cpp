#include "core/nav/navigator.h"

#include <QPointer>

#include <coroutine>
#include <utility>

namespace kelvanto {

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent) { setObjectName(QStringLiteral("navigator")); }

Navigator* Navigator::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* n = qobject_cast<Navigator*>(const_cast<QWidget*>(w))) return n;
        // Sheets and dialogs are windows of their own: follow them to the window that opened them.
        if (w->isWindow() && w->parentWidget() == nullptr) break;
    }
    return nullptr;
}

void Navigator::discard(QWidget* route) {
    removeWidget(route);
    emit routeRemoved(route);
    route->hide();
    route->deleteLater();
}

void Navigator::push(QWidget* route) {
    addWidget(route);
    setCurrentWidget(route);
    route->setFocus();
    emit routePushed(route);
    emit routeChanged();
}

namespace {

// Resumes its coroutine once `route` has left the navigator's stack or is gone: deleted on its own,
// or with the navigator or the window around it. Waiting on the navigator's signal alone would
// strand the coroutine (and leak its frame) when the navigator is destroyed first.
class RouteGone {
public:
    RouteGone(Navigator* nav, QWidget* route) : m_nav(nav), m_route(route), m_routeAddress(route) {}
    // Moved into the coroutine before it suspends; never moved once connected.
    RouteGone(RouteGone&&) = default;
    RouteGone(const RouteGone&) = delete;
    RouteGone& operator=(const RouteGone&) = delete;
    ~RouteGone() { disconnectAll(); }

    bool await_ready() const noexcept { return m_nav.isNull() || m_route.isNull(); }
    void await_suspend(std::coroutine_handle<> waiting) {
        m_waiting = waiting;
        // Queued, as the route is removed in the middle of the navigator's own work.
        m_removed = QObject::connect(
            m_nav.data(), &Navigator::routeRemoved, m_nav.data(),
            [this](QWidget* removed) {
                if (removed == m_routeAddress) finish();
            },
            Qt::QueuedConnection);
        m_destroyed = QObject::connect(m_route.data(), &QObject::destroyed, [this] { finish(); });
    }
    void await_resume() const noexcept {}

private:
    void disconnectAll() {
        QObject::disconnect(m_removed);
        QObject::disconnect(m_destroyed);
    }
    void finish() {
        disconnectAll();
        // Resuming may end the coroutine and with it this awaiter: touch nothing after.
        if (const std::coroutine_handle<> waiting = std::exchange(m_waiting, {})) waiting.resume();
    }

    QPointer<Navigator> m_nav;
    QPointer<QWidget> m_route;
    const QWidget* m_routeAddress;  // compared only: the route may be gone by then
    QMetaObject::Connection m_removed;
    QMetaObject::Connection m_destroyed;
    std::coroutine_handle<> m_waiting;
};

}  // namespace

QCoro::Task<void> Navigator::pushAndWait(QWidget* route) {
    push(route);
    co_await RouteGone(this, route);
}

void Navigator::pop() {
    if (count() < 2) return;
    QWidget* top = currentWidget();
    setCurrentIndex(count() - 2);
    emit routePopped(top);
    discard(top);
    emit routeChanged();
}

void Navigator::replace(QWidget* route) {
    QWidget* old = currentWidget();
    addWidget(route);
    setCurrentWidget(route);
    if (old) {
        // Keep the new route where the old one stood.
        removeWidget(route);
        insertWidget(indexOf(old), route);
        setCurrentWidget(route);
        discard(old);
    }
    emit routeReplaced(route);
    emit routeChanged();
}

void Navigator::resetTo(QWidget* route) {
    while (count() > 0) discard(widget(count() - 1));
    addWidget(route);
    setCurrentWidget(route);
    emit routeReplaced(route);
    emit routeChanged();
}

}  // namespace kelvanto

#include "moc_navigator.cpp"
