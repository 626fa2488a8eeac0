/*
 * Polls one equality query and emits each result with a flag telling whether it differs from the
 * last. start, timer ticks and refreshNow all go through kick, which allows one read at a time,
 * and stop raises m_generation so that readOnce drops a reply still on its way.
 */
#include "platform/firestore/firestore_live_query.h"

#include "platform/async/detached_task.h"

namespace kelvanto::firestore {

LiveQuery::LiveQuery(Client& client, QString collection, QList<FieldFilter> equalities, QObject* parent)
    : QObject(parent),
      m_client(client),
      m_collection(std::move(collection)),
      m_equalities(std::move(equalities)) {
    applyInterval();
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Only timer ticks ask m_wanted; start and refreshNow read regardless.
        if (!m_wanted || m_wanted()) kick();
    });
}

void LiveQuery::setIntervals(PollIntervals intervals) {
    m_intervals = intervals;
    applyInterval();
}

void LiveQuery::setActive(bool active) {
    if (active == m_active) return;
    m_active = active;
    applyInterval();
}

void LiveQuery::applyInterval() {
    // A running timer starts its new interval from now.
    m_timer.setInterval(interval());
}

void LiveQuery::start() {
    if (m_running) return;
    m_running = true;
    m_timer.start();
    kick();
}

void LiveQuery::stop() {
    m_running = false;
    m_timer.stop();
    ++m_generation;
    m_inFlight = false;
    m_again = false;
    m_hasResult = false;
    m_documents.clear();
}

void LiveQuery::refreshNow() {
    if (!m_running) return;
    kick();
}

void LiveQuery::kick() {
    if (m_inFlight) {
        // Several requests during one read collapse into a single follow-up read.
        m_again = true;
        return;
    }
    startDetached(readOnce(), QStringLiteral("Cloud Firestore"));
}

QCoro::Task<void> LiveQuery::readOnce() {
    QPointer<LiveQuery> self(this);
    const quint64 generation = m_generation;
    const quint64 number = ++m_startedReads;
    m_inFlight = true;
    m_again = false;
    std::optional<FirestoreException> failure;
    QList<Document> documents;
    try {
        documents = co_await m_client.runQuery(m_collection, m_equalities);
    } catch (const FirestoreException& e) {
        failure = e;
    } catch (const std::exception& e) {
        failure = FirestoreException(QStringLiteral("UNKNOWN"), QString::fromUtf8(e.what()));
    }
    // self is tested first because m_generation is itself a member.
    if (!self || generation != m_generation) co_return;
    m_inFlight = false;
    if (failure) {
        emit failed(*failure);
    } else {
        // The first result after a start counts as changed even when empty.
        const bool changed = !m_hasResult || documents != m_documents;
        m_documents = documents;
        m_hasResult = true;
        emit read(number, m_documents, changed);
    }
    // A slot may have deleted, stopped or restarted this query during the emit, so everything is
    // tested again.
    if (self && m_running && m_again && !m_inFlight) kick();
}

}  // namespace kelvanto::firestore

#include "moc_firestore_live_query.cpp"
