#pragma once

// For timing start-up as a whole process: when KELVANTO_EXIT_AFTER_FIRST_FRAME is set, the
// program prints "first-frame <CLOCK_MONOTONIC nanoseconds>" on standard output once its window
// has painted for the first time, then quits. Header-only and Qt-only, so the benchmark's minimal
// window measures the same moment the same way.

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace kelvanto {

class FirstFrameExit : public QObject {
public:
    static bool requested() { return qEnvironmentVariableIsSet("KELVANTO_EXIT_AFTER_FIRST_FRAME"); }

    // Watches `window` (it must outlive the application's event loop).
    static void install(QWidget* window) { window->installEventFilter(new FirstFrameExit(window)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // Stamp once the paint has been delivered and flushed: the next turn of the loop.
            QTimer::singleShot(0, this, [] {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::printf("first-frame %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    explicit FirstFrameExit(QObject* parent) : QObject(parent) {}
    bool m_seen = false;
};

}  // namespace kelvanto
