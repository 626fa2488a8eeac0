#pragma once

#include "platform/firestore/firestore_client.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

namespace kelvanto::firestore {

// How often a live query reads again: often while the user looks at the program, seldom while
// its window is in the background.
struct PollIntervals {
    std::chrono::milliseconds active{3'000};
    std::chrono::milliseconds inactive{30'000};
};

// A "live" equality query. The REST API cannot push changes, so the query is read again every
// interval while it runs, and at once on refreshNow() (after an own write). Each finished read
// is numbered: a read counts as fresh for anything that happened before it started.
class LiveQuery : public QObject {
    Q_OBJECT
public:
    LiveQuery(Client& client, QString collection, QList<FieldFilter> equalities, QObject* parent = nullptr);

    void setIntervals(PollIntervals intervals);
    // Whether the program's window is active (so at first); picks the interval.
    void setActive(bool active);
    std::chrono::milliseconds interval() const {
        return m_active ? m_intervals.active : m_intervals.inactive;
    }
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
    void applyInterval();

    Client& m_client;
    QString m_collection;
    QList<FieldFilter> m_equalities;
    QTimer m_timer;
    std::function<bool()> m_wanted;
    PollIntervals m_intervals;
    bool m_active = true;
    bool m_running = false;
    bool m_inFlight = false;
    bool m_again = false;
    bool m_hasResult = false;
    quint64 m_generation = 0;
    quint64 m_startedReads = 0;
    QList<Document> m_documents;
};

}  // namespace kelvanto::firestore
