#include "core/nav/navigator.h"

#include "core/nav/status_strip.h"
#include "velmora_design/snack_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>

#include <algorithm>
#include <coroutine>
#include <memory>
#include <utility>

namespace kelvanto {

namespace {
// The snack host's count of messages when a route was pushed.
constexpr const char* kSnackMarkProperty = "kelvantoSnackMarkAtPush";
// On a sheet or dialog that stepped aside for a page: how many windows lie between it and the main
// one, and whether it was closed meanwhile.
constexpr const char* kOpenerDepthProperty = "kelvantoOpenerDepth";
constexpr const char* kFinishedProperty = "kelvantoFinishedWhileAside";
}  // namespace

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent) {
    setObjectName(QStringLiteral("navigator"));
    // The keyboard's and the mouse's "back" reach the navigator wherever they land in its window.
    qApp->installEventFilter(this);
    // A message belongs to the page it was given on: moving on hides it, but what a page says as it
    // closes shows on the page below.
    connect(this, &Navigator::routePushed, this, [this] { velmora::hideSnackOnNavigation(this); });
    connect(this, &Navigator::routeReplaced, this, [this] { velmora::hideSnackOnNavigation(this); });
    connect(this, &Navigator::routePopped, this, [this](QWidget* closed) {
        velmora::hideSnackOnNavigation(this, closed->property(kSnackMarkProperty).toULongLong());
    });
}

Navigator* Navigator::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* n = qobject_cast<Navigator*>(const_cast<QWidget*>(w))) return n;
        // Sheets and dialogs are windows of their own whose parent is the window that opened them,
        // where the navigator is a child rather than an ancestor.
        if (w->isWindow()) {
            if (auto* n = w->findChild<Navigator*>()) return n;
        }
    }
    return nullptr;
}

QAbstractButton* Navigator::backArrowOf(const QWidget* route) {
    if (!route) return nullptr;
    // The shared arrow first, then a page's own arrow (an icon button titled "Back").
    QAbstractButton* titled = nullptr;
    for (QToolButton* b : route->findChildren<QToolButton*>()) {
        if (!b->isVisibleTo(route) || !b->isEnabled() || b->window() != route->window()) continue;
        if (b->objectName() == QStringLiteral("backButton")) return b;
        if (!titled && b->toolTip() == QStringLiteral("Back")) titled = b;
    }
    return titled;
}

bool Navigator::goBack() {
    if (count() < 2) return false;
    // The page leaves the way its arrow does, a "discard changes?" question included; a page
    // without one (a run that must finish) stays.
    QAbstractButton* arrow = backArrowOf(currentWidget());
    if (!arrow) return false;
    arrow->click();
    return true;
}

bool Navigator::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return QStackedWidget::eventFilter(watched, event);
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || target->window() != window() || !target->isEnabled())
        return QStackedWidget::eventFilter(watched, event);
    if (type == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Not the platform's whole "Back" binding: on some it is Backspace, which text fields need.
        const bool back =
            (key->key() == Qt::Key_Left && key->modifiers() == Qt::AltModifier) || key->key() == Qt::Key_Back;
        // Escape leaves a page only when nothing on it took the key for itself: it reaches the
        // navigator (or the window around it) unanswered.
        // A message's own buttons take it to close the message.
        const bool escape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier &&
                            (target == this || !isAncestorOf(target)) && !velmora::isInSnackBar(target);
        if ((back || escape) && depth() > 1) {
            goBack();
            return true;
        }
        return QStackedWidget::eventFilter(watched, event);
    }
    // The mouse's back button is the navigator's alone, its release included.
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::BackButton) return QStackedWidget::eventFilter(watched, event);
    if (type == QEvent::MouseButtonPress && depth() > 1) goBack();
    return true;
}

void Navigator::discard(QWidget* route) {
    removeWidget(route);
    emit routeRemoved(route);
    route->hide();
    route->deleteLater();
    // The sheets and dialogs the page was opened from come back as it closes.
    for (const QPointer<QDialog>& dialog : m_steppedAside.take(route))
        if (dialog && !dialog->property(kFinishedProperty).toBool()) dialog->show();
}

void Navigator::stepAsideFor(QWidget* route) {
    const QWidget* main = window();
    QList<QPointer<QDialog>> aside;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog || dialog == main || !dialog->isVisible()) continue;
        // Only the windows this one opened (or that they opened in turn).
        int between = 0;
        const QWidget* opener = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
        for (; opener && opener != main; ++between)
            opener = opener->parentWidget() ? opener->parentWidget()->window() : nullptr;
        if (!opener) continue;
        dialog->setProperty(kOpenerDepthProperty, between);
        aside.append(dialog);
    }
    if (aside.isEmpty()) return;
    // Shown again outermost first, so each comes back above the one that opened it.
    std::sort(aside.begin(), aside.end(), [](const QPointer<QDialog>& a, const QPointer<QDialog>& b) {
        return a->property(kOpenerDepthProperty).toInt() < b->property(kOpenerDepthProperty).toInt();
    });
    for (const QPointer<QDialog>& dialog : aside) {
        connect(dialog, &QDialog::finished, dialog,
                [d = dialog.data()] { d->setProperty(kFinishedProperty, true); });
        dialog->hide();
    }
    m_steppedAside.insert(route, aside);
}

void Navigator::push(QWidget* route) {
    route->setProperty(kSnackMarkProperty, velmora::snackMark(this));
    // A page above the shell says how the server fares as the shell does.
    addStatusStripToPage(route);
    // A page opened from a sheet or dialog shows above it: they step aside until it closes.
    stepAsideFor(route);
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
    // Shared with the connections, not held in the awaiter: a queued "removed" already posted when
    // the route's deletion resumes the coroutine still arrives after the frame (and the awaiter
    // with it) is gone, and must find a waiter that no longer waits.
    struct Waiter {
        std::coroutine_handle<> waiting;
        QMetaObject::Connection removed;
        QMetaObject::Connection destroyed;
        void stop() {
            QObject::disconnect(removed);
            QObject::disconnect(destroyed);
            waiting = {};
        }
        void finish() {
            const std::coroutine_handle<> resume = waiting;
            stop();
            // Resuming may end the coroutine and with it the awaiter: touch nothing after.
            if (resume) resume.resume();
        }
    };

public:
    RouteGone(Navigator* nav, QWidget* route) : m_nav(nav), m_route(route) {}
    RouteGone(RouteGone&&) = default;
    RouteGone(const RouteGone&) = delete;
    RouteGone& operator=(const RouteGone&) = delete;
    ~RouteGone() {
        if (m_waiter) m_waiter->stop();
    }

    bool await_ready() const noexcept { return m_nav.isNull() || m_route.isNull(); }
    void await_suspend(std::coroutine_handle<> waiting) {
        m_waiter = std::make_shared<Waiter>();
        m_waiter->waiting = waiting;
        const QWidget* routeAddress = m_route.data();  // compared only: the route may be gone by then
        // Queued, as the route is removed in the middle of the navigator's own work.
        m_waiter->removed = QObject::connect(
            m_nav.data(), &Navigator::routeRemoved, m_nav.data(),
            [waiter = m_waiter, routeAddress](QWidget* removed) {
                if (removed == routeAddress) waiter->finish();
            },
            Qt::QueuedConnection);
        m_waiter->destroyed =
            QObject::connect(m_route.data(), &QObject::destroyed, [waiter = m_waiter] { waiter->finish(); });
    }
    void await_resume() const noexcept {}

private:
    QPointer<Navigator> m_nav;
    QPointer<QWidget> m_route;
    std::shared_ptr<Waiter> m_waiter;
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
    route->setProperty(kSnackMarkProperty, velmora::snackMark(this));
    addStatusStripToPage(route);
    QWidget* old = currentWidget();
    // The new route goes where the old one stood before it is shown: a screen shown for a moment
    // on top of the stack would take itself for a pushed page (a shell offers a back arrow then).
    insertWidget(old ? indexOf(old) : count(), route);
    setCurrentWidget(route);
    if (old) discard(old);
    emit routeReplaced(route);
    emit routeChanged();
}

void Navigator::resetTo(QWidget* route) {
    route->setProperty(kSnackMarkProperty, velmora::snackMark(this));
    addStatusStripToPage(route);
    // Starting again (signed out): what stepped aside for a page closes with it.
    const auto steppedAside = std::exchange(m_steppedAside, {});
    for (const QList<QPointer<QDialog>>& dialogs : steppedAside)
        for (const QPointer<QDialog>& dialog : dialogs)
            if (dialog) dialog->done(QDialog::Rejected);
    while (count() > 0) discard(widget(count() - 1));
    addWidget(route);
    setCurrentWidget(route);
    emit routeReplaced(route);
    emit routeChanged();
}

}  // namespace kelvanto

#include "moc_navigator.cpp"
