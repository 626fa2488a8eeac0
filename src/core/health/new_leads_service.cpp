/*
 * Fetches the leads board and then the deals board on a repeating timer, and reduces them to three
 * counts kept for listeners. The new counts are built in locals and stored together at the end, so
 * listeners don't see a half-updated set. A check still running makes a further one return at
 * once.
 */
#include "core/health/new_leads_service.h"

#include "core/diagnostics/spawn.h"
#include "core/util/clock.h"
#include "core/util/json_read.h"

#include <QPointer>

namespace kelvanto {

NewLeadsService::NewLeadsService(BoardFetcher leads, BoardFetcher deals, QObject* parent,
                                 std::chrono::milliseconds interval)
    : QObject(parent), m_leads(std::move(leads)), m_deals(std::move(deals)) {
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, [this] { spawn(check(), QStringLiteral("New leads")); });
}

void NewLeadsService::start() {
    m_timer.stop();
    spawn(check(), QStringLiteral("New leads"));
    m_timer.start();
}

void NewLeadsService::dispose() {
    m_timer.stop();
    disconnect(this, &NewLeadsService::changed, nullptr, nullptr);
}

QDateTime NewLeadsService::cutoff(const QDateTime& now) {
    const QDateTime local = now.toLocalTime();
    const QDate today = local.date();
    // Only weekends are known here, not holidays. On a Tuesday one day back gives Monday; on a
    // Monday three days back gives Friday.
    int back = 1;
    if (today.dayOfWeek() == Qt::Monday) back = 3;
    if (today.dayOfWeek() == Qt::Sunday) back = 2;
    return QDateTime(today.addDays(-back), QTime(0, 0));
}

QCoro::Task<void> NewLeadsService::check() {
    if (m_checking) co_return;
    m_checking = true;
    QPointer<NewLeadsService> self(this);
    QList<BoardItem> leads;
    try {
        leads = co_await m_leads();
    } catch (...) {
        // Already logged by the backend client; the counts keep their values.
        if (self) m_checking = false;
        co_return;
    }
    if (!self) co_return;
    const QDateTime cut = cutoff(Clock::now());
    int fresh = 0;
    int leadsAttention = 0;
    for (const BoardItem& l : leads) {
        // A lead whose time can't be parsed is not counted as new, but its attention flag still
        // counts.
        if (const auto created = json::parseDateTime(l.createdAt); created && *created > cut) ++fresh;
        if (l.attention) ++leadsAttention;
    }
    // Starts from the stored count, so if the deals can't be fetched the old figure stays while
    // the fresh lead counts are still published. It is reset to zero only once the deals have
    // arrived.
    int dealsAttention = m_dealsAttention;
    try {
        const QList<BoardItem> deals = co_await m_deals();
        if (!self) co_return;
        dealsAttention = 0;
        for (const BoardItem& d : deals)
            if (d.attention) ++dealsAttention;
    } catch (...) {
        if (!self) co_return;
    }
    m_checking = false;
    if (fresh != m_newLeads || leadsAttention != m_leadsAttention || dealsAttention != m_dealsAttention) {
        m_newLeads = fresh;
        m_leadsAttention = leadsAttention;
        m_dealsAttention = dealsAttention;
        emit changed();
    }
}

}  // namespace kelvanto

#include "moc_new_leads_service.cpp"
