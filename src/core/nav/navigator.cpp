#include "core/nav/navigator.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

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

QCoro::Task<void> Navigator::pushAndWait(QWidget* route) {
    QPointer<Navigator> self(this);
    push(route);
    while (self) {
        QWidget* removed = co_await qCoro(self.data(), &Navigator::routeRemoved);
        if (removed == route) break;
    }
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
