#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

namespace kelvanto {

// What the poller needs of one lead or deal on a board.
struct BoardItem {
    QString createdAt;  // ISO-8601, may be empty
    bool attention = false;
};
using BoardFetcher = std::function<QCoro::Task<QList<BoardItem>>()>;

// Counts, every five minutes, the leads that arrived since the start of the previous working day
// and the leads and deals that need attention. The boards are reached through fetchers so core
// stays free of features (start-up wires the leads and pipeline repositories in).
class NewLeadsService : public QObject {
    Q_OBJECT
public:
    NewLeadsService(BoardFetcher leads, BoardFetcher deals, QObject* parent = nullptr,
                    std::chrono::milliseconds interval = std::chrono::seconds(300));

    void start();
    QCoro::Task<void> check();
    void dispose();

    // Local midnight starting the previous working day: Friday for Saturday, Sunday and Monday.
    // Calendar days, so a clock change over the weekend does not move it.
    static QDateTime cutoff(const QDateTime& now);

    int newLeads() const { return m_newLeads; }
    int leadsNeedingAttention() const { return m_leadsAttention; }
    int dealsNeedingAttention() const { return m_dealsAttention; }

signals:
    // Only when a count changed.
    void changed();

private:
    BoardFetcher m_leads;
    BoardFetcher m_deals;
    QTimer m_timer;
    bool m_checking = false;
    int m_newLeads = 0;
    int m_leadsAttention = 0;
    int m_dealsAttention = 0;
};

}  // namespace kelvanto
