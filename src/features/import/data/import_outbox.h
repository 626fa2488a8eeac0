#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

class QSqlDatabase;

namespace kelvanto {

class Box;

// One backend write of the import store that the backend has not confirmed yet.
struct ImportWrite {
    // What a write replaces: an older write of the same row or of the job, or (for a start or a
    // clear) every older write of the same account.
    enum class Target { wholeImport, job, row };

    qint64 seq = 0;
    QString account;  // the account it belongs to; sent only while that account is signed in
    Target target = Target::row;
    qint64 sourceRow = -1;  // for Target::row
    QByteArray method;      // "POST", "PUT", "DELETE"
    QString path;
    // Undefined for a DELETE, and for a write whose body is made from the local copy when it is
    // sent (so it always carries the row or job as it is then).
    QJsonValue body;
    std::chrono::milliseconds receiveTimeout{0};  // 0: the client's default
    // The backend refused it (a status other than 0 and 503): it stays until it is taken,
    // replaced by a newer write or discarded, and is sent again only when asked.
    bool refused = false;
};

// The import store's unsent writes and the account its local import belongs to, kept as tables
// in the box's own SQLite file, so a local change and the write it owes the backend are stored
// in one transaction and survive a crash together.
class ImportOutbox {
public:
    explicit ImportOutbox(Box& box);

    // Inside the box's transaction: drops what `write` supersedes, then appends it (setting seq).
    static void record(QSqlDatabase& db, ImportWrite& write);
    // Inside the box's transaction: the local import now belongs to `account`.
    static void setOwner(QSqlDatabase& db, const QString& account);
    // Inside the box's transaction: the writes of accounts other than `account` that take their
    // body from the local copy when sent, and giving one of them its body now.
    static QList<ImportWrite> bodylessOfOthers(QSqlDatabase& db, const QString& account);
    static void setBody(QSqlDatabase& db, qint64 seq, const QJsonValue& body);
    // The account that wrote the local import; none when no account is recorded.
    std::optional<QString> owner() const;

    // The account's writes in the order they were made.
    QList<ImportWrite> pendingFor(const QString& account) const;
    std::optional<ImportWrite> firstAfter(const QString& account, qint64 seq) const;
    bool hasPendingFor(const QString& account) const;
    void remove(qint64 seq);
    // Removes them all in one transaction (one sync of the file, not one per write).
    void removeMany(const QList<qint64>& seqs);
    // The same within a transaction of `db`, a connection of any thread.
    static void removeMany(QSqlDatabase& db, const QList<qint64>& seqs);
    int size() const;

    // A refusal is kept with the write, which stays in place.
    void markRefused(qint64 seq);
    int refusedCountFor(const QString& account) const;
    // Drops the account's refused writes.
    void removeRefused(const QString& account);

    // Creates the tables in the box's file when they are not there yet.
    static void ensureTables(QSqlDatabase& db);

private:
    QString m_connection;
};

}  // namespace kelvanto
