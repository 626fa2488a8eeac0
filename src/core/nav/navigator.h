#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QStackedWidget>

class QAbstractButton;

namespace kelvanto {

// The window's stack of routes. Destination screens replace one another; other screens (a company
// page, a deal page…) are pushed above the current one and popped back to it. A route that leaves
// the stack is deleted.
class Navigator : public QStackedWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);

    // The navigator that shows `widget` (or the window that opened its sheet or dialog), or null.
    static Navigator* of(const QWidget* widget);
    // The back arrow shown on `route`, or null.
    static QAbstractButton* backArrowOf(const QWidget* route);

    void push(QWidget* route);
    // Pushes `route` and completes when it has left the stack.
    QCoro::Task<void> pushAndWait(QWidget* route);
    // Removes the top route; the first route is never popped.
    void pop();
    // Leaves the top route the way its back arrow does (Alt+Left, Escape and the mouse's back
    // button come here); false when there is nothing to go back from.
    bool goBack();
    // Puts `route` in place of the top route.
    void replace(QWidget* route);
    // Leaves `route` as the only route.
    void resetTo(QWidget* route);

    QWidget* current() const { return currentWidget(); }
    int depth() const { return count(); }

signals:
    void routePushed(QWidget* route);
    void routePopped(QWidget* route);
    void routeReplaced(QWidget* route);
    // Any of the three above.
    void routeChanged();
    // A route left the stack (popped, replaced or reset away); it is deleted later.
    void routeRemoved(QWidget* route);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void discard(QWidget* route);
    void stepAsideFor(QWidget* route);

    // The sheets and dialogs hidden while the page opened from them is shown.
    QHash<const QWidget*, QList<QPointer<QDialog>>> m_steppedAside;
};

}  // namespace kelvanto
