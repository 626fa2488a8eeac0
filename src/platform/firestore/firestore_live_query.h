#pragma once

#include "platform/firestore/firestore_client.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

namespace kelvanto::firestore {

// A "live" equality query. The REST API cannot push changes, so the query is read again every
// interval while it runs, and at once on refreshNow() (after an own write). Each finished read
// is numbered: a read counts as fresh for anything that happened before it started.
class LiveQuery : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultInterval{15'000};

    LiveQuery(Client& client, QString collection, QList<FieldFilter> equalities, QObject* parent = nullptr);

    void setInterval(std::chrono::milliseconds interval);
    // Reads only while this says yes (e.g. while someone listens); refreshNow() always reads.
    void setTimedReadsWanted(std::function<bool()> wanted) { m_wanted = std::move(wanted); }

    // Starts reading (at once, then every interval); a running query is left as it is.
    void start();
    // Stops; a read still in flight is dropped when it comes back.
    void stop();
    bool isRunning() const { return m_running; }
    // Reads again as soon as possible; a read already in flight is followed by another one.
    void refreshNow();
    // The number the next read will carry.
    quint64 nextReadNumber() const { return m_startedReads + 1; }
    bool hasResult() const { return m_hasResult; }
    const QList<Document>& documents() const { return m_documents; }

signals:
    // Every finished read; `changed` tells whether the documents differ from the last read.
    void read(quint64 readNumber, const QList<kelvanto::firestore::Document>& documents, bool changed);
    void failed(const kelvanto::firestore::FirestoreException& error);

private:
    QCoro::Task<void> readOnce();
    void kick();

    Client& m_client;
    QString m_collection;
    QList<FieldFilter> m_equalities;
    QTimer m_timer;
    std::function<bool()> m_wanted;
    bool m_running = false;
    bool m_inFlight = false;
    bool m_again = false;
    bool m_hasResult = false;
    quint64 m_generation = 0;
    quint64 m_startedReads = 0;
    QList<Document> m_documents;
};

}  // namespace kelvanto::firestore
