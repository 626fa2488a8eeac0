/*
 * Polls the backend for the state of the mailbox and keeps the latest outcome as a health value
 * and a text for listeners to read. Each timed round runs a check to its end and only then arms
 * the single-shot timer, so the next wait follows from the result just stored. readStatus() turns
 * a reply into a Status, check() stores that or the failure, and changed() tells listeners to read
 * again.
 */
#include "core/health/mailbox_health_service.h"

#include "core/diagnostics/spawn.h"

#include <QJsonObject>
#include <QPointer>

#include <stdexcept>

namespace kelvanto {

namespace {
struct Status {
    MailboxHealth health;
    QString detail;
};

// Any key of the wrong form makes the whole reply a failed check.
Status readStatus(const QJsonValue& v) {
    if (!v.isObject()) throw std::runtime_error("The mailbox status is not an object.");
    const QJsonObject o = v.toObject();
    const QJsonValue health = o.value(QLatin1String("health"));
    const QJsonValue detail = o.value(QLatin1String("detail"));
    const QJsonValue mailbox = o.value(QLatin1String("mailbox"));
    const QJsonValue lastPoll = o.value(QLatin1String("lastPoll"));
    // A key may be missing but not null: JSON null is neither undefined nor a string, so a null
    // "detail" rejects the whole reply.
    auto textOrAbsent = [](const QJsonValue& x) { return x.isUndefined() || x.isString(); };
    if (!textOrAbsent(health) || !textOrAbsent(detail) || !textOrAbsent(mailbox))
        throw std::runtime_error("The mailbox status has a field of the wrong form.");
    // The poll figures are checked for their form only; Status carries none of them.
    if (!lastPoll.isUndefined()) {
        if (!lastPoll.isObject()) throw std::runtime_error("The mailbox status has a field of the wrong form.");
        const QJsonObject p = lastPoll.toObject();
        const QJsonValue at = p.value(QLatin1String("at"));
        const QJsonValue created = p.value(QLatin1String("created"));
        const QJsonValue scanned = p.value(QLatin1String("scanned"));
        if (!(at.isUndefined() || at.isString()) || !(created.isUndefined() || created.isDouble()) ||
            !(scanned.isUndefined() || scanned.isDouble()))
            throw std::runtime_error("The mailbox status has a field of the wrong form.");
    }
    static const QList<std::pair<QString, MailboxHealth>> names = {
        {QStringLiteral("ok"), MailboxHealth::ok},         {QStringLiteral("idle"), MailboxHealth::idle},
        {QStringLiteral("paused"), MailboxHealth::paused}, {QStringLiteral("error"), MailboxHealth::error},
        {QStringLiteral("off"), MailboxHealth::off}};
    // Stays unknown when "health" is absent or not in the table. The match is exact, so "OK" gives
    // unknown while "ok" gives MailboxHealth::ok.
    MailboxHealth h = MailboxHealth::unknown;
    for (const auto& [name, value] : names)
        if (health.toString() == name) h = value;
    return Status{h, detail.isString() ? detail.toString() : QStringLiteral("No detail reported.")};
}
}  // namespace

MailboxHealthService::MailboxHealthService(ApiClient& api, QObject* parent)
    : MailboxHealthService(api, Intervals{}, parent) {}

MailboxHealthService::MailboxHealthService(ApiClient& api, Intervals intervals, QObject* parent)
    : QObject(parent), m_api(api), m_intervals(intervals) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // The pointer is a parameter, not a capture: parameters are kept in the coroutine's frame,
        // while captures would die with this temporary lambda at the first suspension.
        spawn([](QPointer<MailboxHealthService> self) -> QCoro::Task<void> {
            co_await self->check();
            if (self) self->arm();
        }(QPointer<MailboxHealthService>(this)),
              QStringLiteral("Mailbox"));
    });
}

void MailboxHealthService::start() {
    m_disposed = false;
    m_timer.stop();
    spawn(check(), QStringLiteral("Mailbox"));
    arm();
}

void MailboxHealthService::dispose() {
    // Stopping the timer is not enough: a timed round still waiting for its reply calls arm()
    // afterwards, and this flag keeps it from starting the timer again.
    m_disposed = true;
    m_timer.stop();
    disconnect(this, &MailboxHealthService::changed, nullptr, nullptr);
}

void MailboxHealthService::arm() {
    m_timer.stop();
    if (m_disposed) return;
    m_timer.start(currentInterval());
}

QCoro::Task<void> MailboxHealthService::check() {
    // One request at a time: a call made during a running check returns at once and emits nothing.
    if (m_checking) co_return;
    m_checking = true;
    // Taken before the first suspension. The service can be destroyed during the wait, so both the
    // normal path and the handler test this before touching a member.
    QPointer<MailboxHealthService> self(this);
    try {
        const Status s = co_await m_api.get(QStringLiteral("/mailbox/status"), readStatus);
        if (!self) co_return;
        m_waitingForSignIn = false;
        m_health = s.health;
        m_detail = s.detail;
    } catch (const ApiException& e) {
        if (!self) co_return;
        if (e.statusCode() == 401) {
            m_waitingForSignIn = true;
            m_health = MailboxHealth::unknown;
            m_detail = QStringLiteral("Waiting for sign-in…");
        } else {
            m_waitingForSignIn = false;
            m_health = MailboxHealth::unavailable;
            m_detail = QStringLiteral("Enquiry mailbox status unavailable.");
        }
    }
    // Cleared before the signal, so a slot on changed() sees isChecking() as false and can begin
    // another check.
    m_checking = false;
    emit changed();
}

}  // namespace kelvanto

#include "moc_mailbox_health_service.cpp"
