#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace kelvanto {

// What the poller needs of one lead or deal on a board.
struct BoardItem {
    QString createdAt;  // ISO-8601, may be empty
    bool attention = false;
};
using BoardFetcher = std::function<QCoro::Task<QList<BoardItem>>()>;

// Counts new leads and leads and deals that need attention (the full poller arrives with the
// navigation shell). The boards are reached through fetchers so core stays free of features.
class NewLeadsService : public QObject {
    Q_OBJECT
public:
    NewLeadsService(BoardFetcher leads, BoardFetcher deals, QObject* parent = nullptr)
        : QObject(parent), m_leads(std::move(leads)), m_deals(std::move(deals)) {}
    void start() {}

private:
    BoardFetcher m_leads;
    BoardFetcher m_deals;
};

}  // namespace kelvanto
