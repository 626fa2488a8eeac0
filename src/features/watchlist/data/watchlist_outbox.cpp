/*
 * Stores changes as rows of one SQLite table and reads them back in the order of their seq.
 * append() gives a change its seq, which remove() and markAttempted() then use to name the row.
 * Reads go to the table each time, with no copy held in memory, so what one call writes the next
 * one sees. Every failed statement ends in fail(), which throws BoxStoreError.
 */
#include "features/watchlist/data/watchlist_outbox.h"

#include "platform/box_store/box_store.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace kelvanto {

namespace {

QString kindName(WatchlistChange::Kind k) {
    switch (k) {
        case WatchlistChange::Kind::put:
            return QStringLiteral("put");
        case WatchlistChange::Kind::bulk:
            return QStringLiteral("bulk");
        case WatchlistChange::Kind::remove:
            return QStringLiteral("remove");
        case WatchlistChange::Kind::validated:
            return QStringLiteral("validated");
    }
    return {};
}

// Must read back exactly the words kindName() writes: they stand in saved files, and all() passes
// over a row whose word is not known here.
std::optional<WatchlistChange::Kind> kindFrom(const QString& s) {
    if (s == QLatin1String("put")) return WatchlistChange::Kind::put;
    if (s == QLatin1String("bulk")) return WatchlistChange::Kind::bulk;
    if (s == QLatin1String("remove")) return WatchlistChange::Kind::remove;
    if (s == QLatin1String("validated")) return WatchlistChange::Kind::validated;
    return std::nullopt;
}

QByteArray jsonBytes(const QJsonValue& v) {
    if (v.isArray()) return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    if (v.isObject()) return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    return QByteArrayLiteral("null");  // a change without a body (a removal)
}

// The stored word "null" yields neither an array nor an object, so a change saved without a body
// comes back as a null value. Bytes that do not parse end the same way.
QJsonValue jsonFrom(const QByteArray& bytes) {
    const QJsonDocument d = QJsonDocument::fromJson(bytes);
    if (d.isArray()) return d.array();
    if (d.isObject()) return d.object();
    return {};
}

[[noreturn]] void fail(const QString& path, const QString& what) {
    throw BoxStoreError(QStringLiteral("The pending watch-list changes (%1) could not be saved: %2")
                            .arg(path, what)
                            .toStdString());
}

}  // namespace

// A bulk change has no number of its own; its companies are the keys of the `after` map.
QStringList WatchlistChange::companyNumbers() const {
    if (kind == Kind::bulk) return after.toMap().keys();
    return {companyNumber};
}

// The connection name carries a fresh UUID because Qt keeps connections by name for the whole
// process: a second outbox under the same name would replace the first one's connection.
WatchlistOutbox::WatchlistOutbox(QString filePath)
    : m_path(std::move(filePath)),
      m_connection(QStringLiteral("watchlist-outbox:") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    open();
}

WatchlistOutbox::~WatchlistOutbox() {
    {
        // The handle lives in its own block so that it is gone before removeDatabase(), which
        // expects no QSqlDatabase to be using the connection any more.
        QSqlDatabase d = QSqlDatabase::database(m_connection, false);
        if (d.isOpen()) d.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

void WatchlistOutbox::open() {
    // SQLite creates a missing file but not a missing folder.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    d.setDatabaseName(m_path);
    if (!d.open()) fail(m_path, d.lastError().text());
    QSqlQuery q(d);
    // AUTOINCREMENT keeps a seq from being given again after its row is deleted, so a larger seq
    // means a later change even once the newest row is gone. On an existing file the CREATE does
    // nothing, hence the column check below.
    for (const QString& s :
         {QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA synchronous=NORMAL"),
          QStringLiteral(
              "CREATE TABLE IF NOT EXISTS pending_changes (seq INTEGER PRIMARY KEY AUTOINCREMENT, "
              "kind TEXT NOT NULL, company_number TEXT NOT NULL, body BLOB NOT NULL, "
              "after BLOB NOT NULL, before BLOB NOT NULL, attempts INTEGER NOT NULL DEFAULT 0)")}) {
        if (!q.exec(s)) fail(m_path, q.lastError().text());
    }
    if (!q.exec(QStringLiteral("PRAGMA table_info(pending_changes)"))) fail(m_path, q.lastError().text());
    bool hasAttempts = false;
    while (q.next()) hasAttempts = hasAttempts || q.value(1).toString() == QLatin1String("attempts");
    // A change saved by an older version may have been sent already: it counts as sent once.
    if (!hasAttempts &&
        !q.exec(QStringLiteral("ALTER TABLE pending_changes ADD COLUMN attempts INTEGER NOT NULL DEFAULT 1")))
        fail(m_path, q.lastError().text());
}

qint64 WatchlistOutbox::append(WatchlistChange change) {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // The zero for attempts is written out because a table altered in open() has a column default
    // of 1, which would count a new change as already sent. The seq and attempts of `change`
    // itself are not used.
    q.prepare(
        QStringLiteral("INSERT INTO pending_changes(kind, company_number, body, after, before, attempts) "
                       "VALUES (?, ?, ?, ?, ?, 0)"));
    q.addBindValue(kindName(change.kind));
    // A null QString is bound as SQL NULL, which the NOT NULL column refuses; a bulk change may
    // carry one.
    q.addBindValue(change.companyNumber.isNull() ? QStringLiteral("") : change.companyNumber);
    q.addBindValue(jsonBytes(change.body));
    q.addBindValue(encodeBoxValue(change.after));
    q.addBindValue(encodeBoxValue(change.before));
    if (!q.exec()) fail(m_path, q.lastError().text());
    return q.lastInsertId().toLongLong();
}

QList<WatchlistChange> WatchlistOutbox::all() const {
    QList<WatchlistChange> out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("SELECT seq, kind, company_number, body, after, before, attempts FROM "
                               "pending_changes ORDER BY seq")))
        fail(m_path, q.lastError().text());
    while (q.next()) {
        const auto kind = kindFrom(q.value(1).toString());
        // A row of unknown kind is left in the table and not returned.
        if (!kind) continue;
        WatchlistChange c;
        c.seq = q.value(0).toLongLong();
        c.kind = *kind;
        c.companyNumber = q.value(2).toString();
        c.body = jsonFrom(q.value(3).toByteArray());
        c.after = decodeBoxValue(q.value(4).toByteArray());
        c.before = decodeBoxValue(q.value(5).toByteArray());
        c.attempts = q.value(6).toInt();
        out.append(c);
    }
    return out;
}

std::optional<WatchlistChange> WatchlistOutbox::first() const {
    // Decodes every pending row to return the one with the lowest seq.
    const QList<WatchlistChange> changes = all();
    if (changes.isEmpty()) return std::nullopt;
    return changes.first();
}

// A seq that is no longer in the table deletes nothing and is no error.
void WatchlistOutbox::remove(qint64 seq) {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("DELETE FROM pending_changes WHERE seq = ?"));
    q.addBindValue(seq);
    if (!q.exec()) fail(m_path, q.lastError().text());
}

void WatchlistOutbox::markAttempted(qint64 seq) {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // Added up inside SQLite, so the count needs no read beforehand and carries on from what
    // earlier runs saved.
    q.prepare(QStringLiteral("UPDATE pending_changes SET attempts = attempts + 1 WHERE seq = ?"));
    q.addBindValue(seq);
    if (!q.exec()) fail(m_path, q.lastError().text());
}

int WatchlistOutbox::size() const {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM pending_changes")) || !q.next())
        fail(m_path, q.lastError().text());
    return q.value(0).toInt();
}

// Bulk changes count through their keys. With a put for company A at seq 4 and a bulk containing A
// at seq 5, the answer for A is true after 4 and false after 5, since the comparison is strict.
bool WatchlistOutbox::hasLaterChangeFor(const QString& companyNumber, qint64 seq) const {
    for (const WatchlistChange& c : all())
        if (c.seq > seq && c.companyNumbers().contains(companyNumber)) return true;
    return false;
}

}  // namespace kelvanto
