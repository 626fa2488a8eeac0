#pragma once

#include "core/api/api_client.h"

#include <QObject>
#include <QTimer>

#include <chrono>

namespace kelvanto {

enum class MailboxHealth { unknown, ok, idle, paused, error, off, unavailable };

// Asks the backend how the enquiry-mailbox collection is doing ("/mailbox/status"): every 60 s,
// every 5 s while the backend waits for a sign-in (401).
class MailboxHealthService : public QObject {
    Q_OBJECT
public:
    struct Intervals {
        std::chrono::milliseconds normal{60'000};
        std::chrono::milliseconds waitingForSignIn{5'000};
    };
    explicit MailboxHealthService(ApiClient& api, QObject* parent = nullptr);
    MailboxHealthService(ApiClient& api, Intervals intervals, QObject* parent = nullptr);

    void start();
    QCoro::Task<void> check();
    void dispose();

    MailboxHealth health() const { return m_health; }
    const QString& detail() const { return m_detail; }
    bool waitingForSignIn() const { return m_waitingForSignIn; }
    bool isChecking() const { return m_checking; }
    std::chrono::milliseconds currentInterval() const {
        return m_waitingForSignIn ? m_intervals.waitingForSignIn : m_intervals.normal;
    }

signals:
    // After every check, changed or not.
    void changed();

private:
    void arm();

    ApiClient& m_api;
    Intervals m_intervals;
    QTimer m_timer;
    bool m_disposed = false;
    bool m_waitingForSignIn = false;
    bool m_checking = false;
    MailboxHealth m_health = MailboxHealth::unknown;
    QString m_detail = QStringLiteral("Checking enquiry mailbox…");
};

}  // namespace kelvanto
