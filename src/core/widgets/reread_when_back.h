#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

namespace kelvanto {

class BackendHealthService;

// A screen that shows a change at once keeps showing it when the write went unanswered (it may
// have been saved), and reads the truth again once the server answers: as soon as the health
// check hears the server again, else after a wait that doubles each time. The read is quiet: one
// that fails too leaves what is shown as it is and waits again. No Retry is needed.
class RereadWhenBack : public QObject {
    Q_OBJECT
public:
    // `reread` reads and shows the truth; true when the server answered, false to wait again.
    RereadWhenBack(std::function<QCoro::Task<bool>()> reread, QObject* parent);

    // The one `owner` keeps for reading again after its writes, made with `reread` the first time:
    // for a screen that meets a write left unanswered (through the write runner) by reading
    // itself again once the server answers.
    static RereadWhenBack* of(QObject* owner, const std::function<QCoro::Task<bool>()>& reread);
    // The same for a screen whose reload shows its own outcome: `reload` runs once the server
    // answers again.
    static void reloadWhenBack(QObject* owner, const std::function<void()>& reload);

    // Starts waiting for the server (already waiting: the wait goes on as it is).
    void arm();
    // Stops waiting: a read since has shown the truth.
    void cancel();
    bool isWaiting() const { return m_waiting; }

    // The first wait before a read by itself (5 s) and the longest it doubles to (a minute).
    static void setDelays(std::chrono::milliseconds first, std::chrono::milliseconds longest);
    static void resetDelaysForTests();

signals:
    // A read by itself has ended, well (`answered`) or not.
    void reread(bool answered);

private:
    void follow(BackendHealthService* health);
    void start();
    QCoro::Task<void> run();

    std::function<QCoro::Task<bool>()> m_reread;
    QPointer<BackendHealthService> m_health;
    QTimer m_timer;
    std::chrono::milliseconds m_delay{0};
    bool m_waiting = false;
    bool m_running = false;
    bool m_again = false;              // the server was heard again while a read was under way
    bool m_armedWhileRunning = false;  // a write went unanswered while a read was under way
};

}  // namespace kelvanto
