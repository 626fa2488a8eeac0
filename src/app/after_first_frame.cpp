/*
 * A one-shot object filters the window's events and holds the callback until a paint or the
 * fallback timer leads to fire(). It is a child of the window, so it dies with it, along with its
 * timer.
 */
#include "app/after_first_frame.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace kelvanto {

namespace {

class FirstFrameWatch : public QObject {
public:
    FirstFrameWatch(QWidget* window, std::function<void()> work, std::chrono::milliseconds fallback)
        : QObject(window), m_work(std::move(work)) {
        window->installEventFilter(this);
        m_fallback.setSingleShot(true);
        m_fallback.callOnTimeout(this, &FirstFrameWatch::fire);
        m_fallback.start(fallback);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The paint is still being delivered here: run on the next turn, once it has been shown.
        if (event->type() == QEvent::Paint) QTimer::singleShot(0, this, &FirstFrameWatch::fire);
        return QObject::eventFilter(watched, event);
    }

private:
    void fire() {
        // Several paints can each queue a call before the filter comes off; an empty m_work turns
        // the later ones away.
        if (!m_work) return;
        m_fallback.stop();
        parent()->removeEventFilter(this);
        auto work = std::move(m_work);
        m_work = nullptr;
        // Deferred because fire() is still running in this object, while the callback already
        // lives in a local.
        deleteLater();
        work();
    }

    std::function<void()> m_work;
    QTimer m_fallback;
};

}  // namespace

void runAfterFirstFrame(QWidget* window, std::function<void()> work, std::chrono::milliseconds fallback) {
    new FirstFrameWatch(window, std::move(work), fallback);
}

}  // namespace kelvanto
