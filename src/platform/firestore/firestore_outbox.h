#pragma once

#include "platform/firestore/firestore_client.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <optional>

namespace kelvanto {
class Box;
}

namespace kelvanto::firestore {

// The document as `write` leaves it, worked out on this computer before the service has it (how
// a pending write shows in a live query's view); none when the write deletes it or updates a
// document that is not there. Server time stamps read as `localTime`. Field paths are top-level
// names.
std::optional<Fields> applyLocally(const Write& write, std::optional<Fields> current, Timestamp localTime);

// Commits this program made and the service has not confirmed yet, kept in a box so they survive
// a restart and sent one at a time in the order they were made. Each commit belongs to a user
// (its tag) and is only sent while that user is the sender. A commit the service refuses is
// dropped; when the service cannot be reached, every waiting commit stays and is tried again
// after the retry interval or on flush().
class Outbox : public QObject {
    Q_OBJECT
public:
    struct Entry {
        qint64 seq = 0;
        QString tag;
        QList<Write> writes;
        Timestamp madeAt;
    };

    // `box` holds the waiting commits and must outlive this.
    Outbox(Client& client, Box& box, QObject* parent = nullptr);

    void setRetryInterval(std::chrono::milliseconds interval) { m_retry.setInterval(interval); }
    // Whose commits go out (the signed-in user); empty sends none.
    void setSender(const QString& tag);

    // Keeps the commit (throws BoxStoreError when it cannot be saved) and soon starts sending.
    qint64 append(const QString& tag, QList<Write> writes, Timestamp madeAt);
    // Every waiting commit, oldest first.
    QList<Entry> entries() const;
    bool isEmpty() const { return m_entries.isEmpty(); }
    // Sends the sender's waiting commits now, unless that is already under way.
    void flush();

    // What became of commit `seq` (call it right after append()): true when the service took it,
    // false when the service is out of reach and the commit waits; throws the service's refusal.
    QCoro::Task<bool> outcome(qint64 seq);
    // Whether a caller is waiting in outcome() for `seq`.
    bool isAwaited(qint64 seq) const { return m_awaited.contains(seq); }

    // The service's way of saying it could not be reached or was too busy: worth another try.
    static bool isTransient(const FirestoreException& e);

signals:
    void landed(qint64 seq);
    void refused(qint64 seq, const kelvanto::firestore::FirestoreException& error);
    // The service is out of reach; the waiting commits are tried again later.
    void deferred();
    // Internal: an outcome for a waiting caller.
    void settled(qint64 seq);

private:
    struct Result {
        bool landed = false;
        std::optional<FirestoreException> error;
    };

    QCoro::Task<void> send();
    void forget(qint64 seq);
    void settle(qint64 seq, Result result);

    Client& m_client;
    Box& m_box;
    QList<Entry> m_entries;
    QString m_sender;
    qint64 m_nextSeq = 1;
    bool m_sending = false;
    QTimer m_retry;
    QSet<qint64> m_awaited;
    QHash<qint64, Result> m_results;
};

}  // namespace kelvanto::firestore
