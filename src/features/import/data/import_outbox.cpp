/*
 * Keeps an import's unsent writes in a SQLite table, per account and in the order of their seq,
 * until they are removed. Recording a write first deletes the older ones it makes obsolete, so the
 * queue holds the latest state and not a full history. A write the backend refused stays queued
 * and is marked in a second table, which the read queries join in. Methods that take a database
 * work on the caller's connection and begin no transaction; the others look up the connection by
 * the name taken from the Box.
 */
#include "features/import/data/import_outbox.h"

#include "platform/box_store/box_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace kelvanto {

namespace {

// Does not return, so code after a call can rely on the step before it having worked.
[[noreturn]] void fail(const QString& what) {
    throw BoxStoreError(
        QStringLiteral("The import's unsent changes could not be saved: %1").arg(what).toStdString());
}

// Binds go to the question marks in order, so their number must match. The returned query stands
// before its first row: callers need next() before they read a value.
QSqlQuery run(QSqlDatabase& db, const QString& sql, const QVariantList& binds = {}) {
    QSqlQuery q(db);
    if (!q.prepare(sql)) fail(q.lastError().text());
    for (const QVariant& b : binds) q.addBindValue(b);
    if (!q.exec()) fail(q.lastError().text());
    return q;
}

// These texts are stored in the table and also written out in the SQL of record. Changing one
// would leave queued writes that targetFrom no longer knows.
QString targetName(ImportWrite::Target t) {
    switch (t) {
        case ImportWrite::Target::wholeImport:
            return QStringLiteral("import");
        case ImportWrite::Target::job:
            return QStringLiteral("job");
        case ImportWrite::Target::row:
            return QStringLiteral("row");
    }
    return {};
}

std::optional<ImportWrite::Target> targetFrom(const QString& s) {
    if (s == QLatin1String("import")) return ImportWrite::Target::wholeImport;
    if (s == QLatin1String("job")) return ImportWrite::Target::job;
    if (s == QLatin1String("row")) return ImportWrite::Target::row;
    return std::nullopt;
}

// Only objects and arrays are kept, as compact JSON. Any other value, a plain string or number
// included, is stored as no body.
QString bodyText(const QJsonValue& v) {
    if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return QStringLiteral("");  // a write without a body
}

// Stored text that is neither an array nor an object, or that doesn't parse, gives an empty
// object; only a write stored without a body gives Undefined.
QJsonValue bodyFrom(const QByteArray& bytes) {
    if (bytes.isEmpty()) return QJsonValue(QJsonValue::Undefined);
    const QJsonDocument d = QJsonDocument::fromJson(bytes);
    if (d.isArray()) return d.array();
    return d.object();
}

// readWrites reads these by position, 0 to 8, so a new column belongs at the end or needs the
// indexes there changed. The last one is true when the join found a refusal mark.
const QString kColumns = QStringLiteral(
    "o.seq, o.account, o.target, o.source_row, o.method, o.path, o.body, o.timeout_ms, "
    "r.seq IS NOT NULL");
// The left join keeps the writes without a mark; an inner join would return refused ones only.
const QString kFrom = QStringLiteral("import_outbox o LEFT JOIN import_refused r ON r.seq = o.seq");

QList<ImportWrite> readWrites(QSqlQuery& q) {
    QList<ImportWrite> out;
    while (q.next()) {
        const auto target = targetFrom(q.value(2).toString());
        // A target text this code doesn't know is passed over instead of failing the whole read.
        if (!target) continue;
        ImportWrite w;
        w.seq = q.value(0).toLongLong();
        w.account = q.value(1).toString();
        w.target = *target;
        w.sourceRow = q.value(3).toLongLong();
        w.method = q.value(4).toByteArray();
        w.path = q.value(5).toString();
        w.body = bodyFrom(q.value(6).toString().toUtf8());
        w.receiveTimeout = std::chrono::milliseconds(q.value(7).toLongLong());
        w.refused = q.value(8).toBool();
        out.append(w);
    }
    return out;
}

}  // namespace

// The connection is looked up by name on each use instead of being held. The false tells Qt not to
// open it, so the Box must have it open already, and calls must come from the thread that owns the
// connection.
ImportOutbox::ImportOutbox(Box& box) : m_connection(box.connectionName()) {
    QSqlDatabase d = QSqlDatabase::database(m_connection, false);
    ensureTables(d);
}

void ImportOutbox::ensureTables(QSqlDatabase& db) {
    // AUTOINCREMENT keeps SQLite from giving a deleted write's seq to a later one, so a seq that a
    // caller still holds can't come to mean another write.
    run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS import_outbox (seq INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "account TEXT NOT NULL, target TEXT NOT NULL, source_row INTEGER NOT NULL, "
                           "method TEXT NOT NULL, path TEXT NOT NULL, body TEXT NOT NULL, "
                           "timeout_ms INTEGER NOT NULL)"));
    run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS import_owner (id INTEGER PRIMARY KEY CHECK (id = 1), "
                           "account TEXT NOT NULL)"));
    // A row's write replaces the older one of the same row: found by number, not by reading every
    // write (an upload queues one write per row).
    run(db, QStringLiteral("CREATE INDEX IF NOT EXISTS import_outbox_row ON import_outbox(source_row)"));
    // The writes the backend refused, beside the outbox so older files need no change of table.
    run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS import_refused (seq INTEGER PRIMARY KEY)"));
}

// A write for the whole import clears all of the account's queue, a job write the older job write,
// and a row write the older one of the same row. With rows 3 and 4 queued, a new write for row 3
// goes in behind row 4. The deletes and the insert are separate statements, so they stand or fall
// together only inside a transaction of the caller.
void ImportOutbox::record(QSqlDatabase& db, ImportWrite& write) {
    switch (write.target) {
        case ImportWrite::Target::wholeImport:
            run(db, QStringLiteral("DELETE FROM import_outbox WHERE account = ?"), {write.account});
            break;
        case ImportWrite::Target::job:
            run(db, QStringLiteral("DELETE FROM import_outbox WHERE account = ? AND target = 'job'"),
                {write.account});
            break;
        case ImportWrite::Target::row:
            run(db,
                QStringLiteral(
                    "DELETE FROM import_outbox WHERE account = ? AND target = 'row' AND source_row = ?"),
                {write.account, write.sourceRow});
            break;
    }
    // Clears the marks of the writes just deleted; the check covers the outbox of all accounts.
    run(db, QStringLiteral("DELETE FROM import_refused WHERE seq NOT IN (SELECT seq FROM import_outbox)"));
    QSqlQuery q =
        run(db,
            QStringLiteral("INSERT INTO import_outbox(account, target, source_row, method, path, body, "
                           "timeout_ms) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {write.account, targetName(write.target), write.sourceRow, QString::fromLatin1(write.method),
             write.path, bodyText(write.body), qint64(write.receiveTimeout.count())});
    // Hands the new seq back through the argument, for later calls such as setBody, markRefused or
    // remove.
    write.seq = q.lastInsertId().toLongLong();
}

// The table's check allows only id 1, so this replaces the former owner instead of adding a
// second.
void ImportOutbox::setOwner(QSqlDatabase& db, const QString& account) {
    run(db, QStringLiteral("INSERT OR REPLACE INTO import_owner(id, account) VALUES (1, ?)"), {account});
}

// Finds writes of all accounts but the given one that were stored without a body, leaving out
// DELETE. The seq in each result is what setBody needs to fill the body in.
QList<ImportWrite> ImportOutbox::bodylessOfOthers(QSqlDatabase& db, const QString& account) {
    QSqlQuery q = run(db,
                      QStringLiteral("SELECT %1 FROM %2 WHERE o.account <> ? AND o.body = '' AND o.method <> "
                                     "'DELETE' ORDER BY o.seq")
                          .arg(kColumns, kFrom),
                      {account});
    return readWrites(q);
}

// Updates in place, so the write keeps its seq and its turn in the queue. An unknown seq changes
// nothing and raises no error.
void ImportOutbox::setBody(QSqlDatabase& db, qint64 seq, const QJsonValue& body) {
    run(db, QStringLiteral("UPDATE import_outbox SET body = ? WHERE seq = ?"), {bodyText(body), seq});
}

std::optional<QString> ImportOutbox::owner() const {
    QSqlDatabase d = QSqlDatabase::database(m_connection, false);
    QSqlQuery q = run(d, QStringLiteral("SELECT account FROM import_owner WHERE id = 1"));
    if (!q.next()) return std::nullopt;
    const QString account = q.value(0).toString();
    // An empty account counts as no owner, the same as no row.
    if (account.isEmpty()) return std::nullopt;
    return account;
}

// Refused writes are included, with their refused flag set.
QList<ImportWrite> ImportOutbox::pendingFor(const QString& account) const {
    QSqlDatabase d = QSqlDatabase::database(m_connection, false);
    QSqlQuery q =
        run(d, QStringLiteral("SELECT %1 FROM %2 WHERE o.account = ? ORDER BY o.seq").arg(kColumns, kFrom),
            {account});
    return readWrites(q);
}

// Lets a caller walk the queue by passing the seq it handled last: with 4, 7 and 9 queued, 4 gives
// 7 and 9 gives none. Refused writes are returned too, and passing their seq steps past them.
std::optional<ImportWrite> ImportOutbox::firstAfter(const QString& account, qint64 seq) const {
    QSqlDatabase d = QSqlDatabase::database(m_connection, false);
    QSqlQuery q =
        run(d,
            QStringLiteral("SELECT %1 FROM %2 WHERE o.account = ? AND o.seq > ? ORDER BY o.seq LIMIT 1")
                .arg(kColumns, kFrom),
            {account, seq});
    const QList<ImportWrite> found = readWrites(q);
    if (found.isEmpty()) return std::nullopt;
    return found.first();
}

bool ImportOutbox::hasPendingFor(const QString& account) const {
    // Seqs start at 1, so 0 covers the whole queue. A queue of refused writes alone still counts
    // as pending.
    return firstAfter(account, 0).has_value();
}

void ImportOutbox::remove(qint64 seq) {
    QSqlDatabase d = QSqlDatabase::database(m_connection, false);
    run(d, QStringLiteral("DELETE FROM import_outbox WHERE seq = ?"), {seq});
    run(d, QStringLiteral("DELETE FROM import_refused WHERE seq = ?"), {seq});
}

// All of the writes go or none do. It begins its own transaction, and SQLite doesn't nest them, so
// a caller already inside one must use the overload that takes the database.
void ImportOutbox::removeMany(const QList<qint64>& seqs) {
    if (seqs.isEmpty()) return;
    QSqlDatabase d = QSqlDatabase::database(m_connection, false);
    if (!d.transaction()) fail(d.lastError().text());
    try {
        removeMany(d, seqs);
    } catch (...) {
        d.rollback();
        throw;
    }
    if (!d.commit()) {
        // Read before the rollback, which can replace the connection's last error.
        const QString why = d.lastError().text();
        d.rollback();
        fail(why);
    }
}

// Each statement is prepared once and run again for every seq, which spares parsing the SQL for a
// long list. A failure throws midway, leaving the rollback to whoever began the transaction.
void ImportOutbox::removeMany(QSqlDatabase& d, const QList<qint64>& seqs) {
    QSqlQuery outbox(d);
    QSqlQuery refused(d);
    if (!outbox.prepare(QStringLiteral("DELETE FROM import_outbox WHERE seq = ?")) ||
        !refused.prepare(QStringLiteral("DELETE FROM import_refused WHERE seq = ?")))
        fail(d.lastError().text());
    for (qint64 seq : seqs) {
        outbox.addBindValue(seq);
        if (!outbox.exec()) fail(outbox.lastError().text());
        refused.addBindValue(seq);
        if (!refused.exec()) fail(refused.lastError().text());
    }
}

void ImportOutbox::markRefused(qint64 seq) {
    QSqlDatabase d = QSqlDatabase::database(m_connection, false);
    // Marking the same write twice is no error. The write itself stays in the outbox until remove
    // or removeRefused takes it out, or a newer write replaces it.
    run(d, QStringLiteral("INSERT OR IGNORE INTO import_refused(seq) VALUES (?)"), {seq});
}

int ImportOutbox::refusedCountFor(const QString& account) const {
    QSqlDatabase d = QSqlDatabase::database(m_connection, false);
    QSqlQuery q = run(d,
                      QStringLiteral("SELECT COUNT(*) FROM import_outbox o JOIN import_refused r ON r.seq = "
                                     "o.seq WHERE o.account = ?"),
                      {account});
    return q.next() ? q.value(0).toInt() : 0;
}

void ImportOutbox::removeRefused(const QString& account) {
    QSqlDatabase d = QSqlDatabase::database(m_connection, false);
    // The writes must go before their marks, as this statement finds them through the marks. The
    // next one then drops the marks left without a write.
    run(d,
        QStringLiteral(
            "DELETE FROM import_outbox WHERE account = ? AND seq IN (SELECT seq FROM import_refused)"),
        {account});
    run(d, QStringLiteral("DELETE FROM import_refused WHERE seq NOT IN (SELECT seq FROM import_outbox)"));
}

// Counts the writes of all accounts, refused ones included.
int ImportOutbox::size() const {
    QSqlDatabase d = QSqlDatabase::database(m_connection, false);
    QSqlQuery q = run(d, QStringLiteral("SELECT COUNT(*) FROM import_outbox"));
    return q.next() ? q.value(0).toInt() : 0;
}

}  // namespace kelvanto
