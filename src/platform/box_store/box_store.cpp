/*
 * Keeps named key-value boxes, each in an SQLite file of its own, with the keys in an ordered map
 * in memory and the values as CBOR, either in that map or left in the file until asked for.
 * BoxStore::open() creates or checks the file, sets up a connection and lets load() fill the map.
 * Box's own writes go to the file first and change the map only after that succeeded, so an error
 * from SQLite leaves the map as it was. For big changes, writeElsewhere() writes through a
 * separate connection and took() then brings the map up to date.
 */
#include "platform/box_store/box_store.h"

#include "platform/box_store/box_file_read.h"

#include <QCborValue>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUuid>

#include <functional>

namespace kelvanto {

namespace {

// The false keeps Qt from opening a closed connection on its own; callers get it in the state it
// is in.
QSqlDatabase db(const QString& connection) { return QSqlDatabase::database(connection, false); }

[[noreturn]] void fail(const QString& what) { throw BoxStoreError(what.toStdString()); }

// Freed on a pool thread: hundreds of thousands of records take a moment to free, not on the
// owner's thread.
template <typename T>
void freeElsewhere(T&& held) {
    // For an lvalue, T would be deduced as a reference and the std::move below would empty the
    // caller's object with nothing at the call to show it.
    static_assert(!std::is_lvalue_reference_v<T>, "hand the value over with std::move");
    // Moving into a local ties the release to the running of the body, whichever thread destroys
    // the lambda itself later.
    QThreadPool::globalInstance()->start([gone = std::move(held)]() mutable { T freed = std::move(gone); });
}

// One message for every file SQLite cannot use, whether it fails at once or while it is read:
// start-up shows it and stops, and the file stays as it was for the user to move aside.
[[noreturn]] void damaged(const QString& path, const QString& detail) {
    fail(QStringLiteral("The local store file %1 is damaged or is not a Kelvanto store (%2). "
                        "Move it aside and start again.")
             .arg(path, detail));
}

// SQLite writes whole pages only, and reads the missing end of a page from a file that was cut
// short as zeros, without a word: records there would come back empty.
void checkWholePages(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;  // SQLite says what is wrong with it
    const QByteArray header = file.read(100);
    // The literal's explicit zero counts, so 16 bytes are compared. An empty file, as open()
    // creates it, does not match and passes.
    if (!header.startsWith(QByteArrayLiteral("SQLite format 3\0"))) return;  // not ours to judge here
    if (header.size() < 100) damaged(path, QStringLiteral("it ends inside its header"));
    // Bytes 16 and 17 hold the page size with the high byte first: 0x10 0x00 gives 4096. The
    // largest size, 65536, does not fit in two bytes, so the format writes it as 1.
    quint32 pageSize = (quint32(quint8(header[16])) << 8) | quint8(header[17]);
    if (pageSize == 1) pageSize = 65536;
    // A power of two has no bit in common with the number below it: 4096 & 4095 is 0, while 5000 &
    // 4999 is 4992.
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0) return;  // SQLite refuses such a header itself
    // With pages of 4096, a file of 10000 bytes leaves 1808 over: its third page is cut.
    if (file.size() % pageSize != 0) damaged(path, QStringLiteral("it ends inside a page"));
}

// The folder holds contact details: made for the user alone. An existing folder keeps its mode.
void makeFolder(const QString& directory) {
    // Cleaning drops a trailing slash; with one, absolutePath() below would give the folder itself
    // instead of its parent, and mkpath would create it with the default mode.
    const QString path = QDir::cleanPath(QDir(directory).absolutePath());
    if (QFileInfo(path).isDir()) return;
    const bool made = QDir().mkpath(QFileInfo(path).absolutePath()) &&
                      QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // mkdir also fails when another process made the folder in the meantime; that counts as
    // success.
    if (!made && !QFileInfo(path).isDir())
        fail(QStringLiteral("The folder %1 for the local store cannot be created.").arg(directory));
}

}  // namespace

QByteArray encodeBoxValue(const QVariant& value) { return QCborValue::fromVariant(value).toCbor(); }

// An invalid result alone does not prove damage, since a stored undefined value decodes to one
// too: callers that must tell them apart pass `ok`.
QVariant decodeBoxValue(const QByteArray& bytes, bool* ok) {
    QCborParserError error;
    const QCborValue v = QCborValue::fromCbor(bytes, &error);
    if (ok) *ok = error.error == QCborError::NoError;
    if (error.error != QCborError::NoError) return {};
    return v.toVariant();
}

// ---- Box ----

Box::Box(QString name, QString path, QString connection, BoxValues values)
    : m_name(std::move(name)),
      m_path(std::move(path)),
      m_connection(std::move(connection)),
      m_valuesOnFile(values == BoxValues::onFile) {}

Box::~Box() {
    {
        // This handle has to be gone before removeDatabase(), or Qt warns that the connection is
        // still in use. The connection may also be closed already or never have opened, when
        // open() gave up halfway.
        QSqlDatabase d = db(m_connection);
        if (d.isOpen()) d.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

void Box::load() {
    QSqlQuery q(db(m_connection));
    q.setForwardOnly(true);  // no copy of every row in a cache of the driver
    // Integer keys (kind 0) first, then text keys (kind 1), each ascending. Values kept in the
    // file are not read: whether there is one is in each record's header.
    const QString select = m_valuesOnFile ? QStringLiteral(
                                                "SELECT kind, ikey, skey, value IS NULL FROM entries "
                                                "ORDER BY kind, ikey, skey")
                                          : QStringLiteral(
                                                "SELECT kind, ikey, skey, value FROM entries "
                                                "ORDER BY kind, ikey, skey");
    if (!q.exec(select)) damaged(m_path, q.lastError().text());
    // Rows come in key order, so each goes in at the end of the map.
    while (q.next()) {
        const QVariant kind = q.value(0);
        // With values on file, this column is the answer to "value IS NULL": 0 is the normal case,
        // and 1 or a null means the record has no value.
        const QVariant value = q.value(3);
        // Every column is NOT NULL: a null is a record SQLite read from zeroed bytes.
        const bool noValue = m_valuesOnFile ? value.isNull() || value.toLongLong() != 0 : value.isNull();
        if (kind.isNull() || q.value(1).isNull() || q.value(2).isNull() || noValue)
            damaged(m_path, QStringLiteral("a record without its key or value"));
        Slot slot = Slot::stored(m_valuesOnFile ? QByteArray() : value.toByteArray(), m_valuesOnFile);
        switch (kind.toInt()) {
            case 0:
                // The hint only saves a search: a text that SQLite orders otherwise than BoxKey
                // still lands in its right place.
                m_entries.emplace_hint(m_entries.end(), BoxKey(q.value(1).toLongLong()), std::move(slot));
                break;
            case 1:
                m_entries.emplace_hint(m_entries.end(), BoxKey(q.value(2).toString()), std::move(slot));
                break;
            default:
                damaged(m_path, QStringLiteral("a record of an unknown kind"));
        }
    }
    // next() gives false on a damaged page as it does at the end: only the error tells them apart.
    if (q.lastError().isValid()) damaged(m_path, q.lastError().text());
}

namespace {
// All three columns form the primary key, so the one a key does not use gets a fixed filler: the
// text "ab" binds as kind 1, ikey 0, skey "ab". Selects and deletes must bind the same filler as
// the inserts, or they would miss the row.
QVariantList keyBinds(const BoxKey& key) {
    return key.isInt() ? QVariantList{0, key.toInt(), QStringLiteral("")} : QVariantList{1, qint64(0), key.toString()};
}
}  // namespace

// A failed query and a missing row both give empty bytes. No CBOR item is empty, so decoding them
// fails and the record is treated as damaged.
QByteArray Box::storedBytes(const BoxKey& key) const {
    QSqlQuery q(db(m_connection));
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT value FROM entries WHERE kind = ? AND ikey = ? AND skey = ?")))
        return {};
    const QVariantList binds = keyBinds(key);
    for (int i = 0; i < binds.size(); ++i) q.bindValue(i, binds[i]);
    if (!q.exec() || !q.next()) return {};
    return q.value(0).toByteArray();
}

// Decodes on first use and keeps the result in the slot, dropping the encoded bytes and the onFile
// mark. That happens for a damaged record too, so it is logged once and not read again. Being
// const does not make this a pure read: it writes to the slot, so calls on one box must not run at
// the same time on several threads.
const QVariant& Box::valueOf(const BoxKey& key, const Slot& slot) const {
    if (!slot.decoded) {
        bool ok = false;
        slot.value = decodeBoxValue(slot.onFile ? storedBytes(key) : slot.encoded, &ok);
        slot.decoded = true;
        slot.damaged = !ok;
        slot.onFile = false;
        slot.encoded = QByteArray();
        if (!ok)
            qCritical().noquote() << QStringLiteral(
                                         "The local store \"%1\" (%2) holds a damaged record under the "
                                         "key \"%3\"; it reads as absent.")
                                         .arg(m_name, m_path, key.toString());
    }
    return slot.value;
}

QVariant Box::get(const BoxKey& key, const QVariant& fallback) const {
    auto it = m_entries.find(key);
    if (it == m_entries.end()) return fallback;
    const QVariant& value = valueOf(it->first, it->second);
    // The damaged flag means something only after valueOf() has decoded the slot, so the order of
    // these two lines matters.
    return it->second.damaged ? fallback : value;
}

// Decodes like get() but does not keep a good result, so looking through many records does not
// fill memory with decoded values. The price is that a slot not yet decoded is decoded again at
// each call, with a query of its own if its value is on file.
QVariant Box::peek(const BoxKey& key, const QVariant& fallback) const {
    auto it = m_entries.find(key);
    if (it == m_entries.end()) return fallback;
    const Slot& slot = it->second;
    if (slot.decoded) return slot.damaged ? fallback : slot.value;
    bool ok = false;
    QVariant value = decodeBoxValue(slot.onFile ? storedBytes(key) : slot.encoded, &ok);
    if (ok) return value;
    // Damaged: kept as get() would keep it, so it is reported once.
    return get(key, fallback);
}

QList<BoxKey> Box::keys() const {
    QList<BoxKey> out;
    out.reserve(int(m_entries.size()));
    for (const auto& [k, v] : m_entries) out.append(k);
    return out;
}

// The bound itself is excluded. With the keys 3, 7 and "a", no bound finds "a" and steps back to
// 7; a bound of 7 finds 7 and steps back to 3; a bound of 3 is already at the beginning and gives
// none.
std::optional<qint64> Box::highestIntKey(std::optional<qint64> below) const {
    // Whole-number keys sort before every text, the empty text first among those: the entry
    // before the bound, if any, is the whole number wanted.
    auto it = below ? m_entries.lower_bound(BoxKey(*below)) : m_entries.lower_bound(BoxKey(QString()));
    if (it == m_entries.begin()) return std::nullopt;
    return std::prev(it)->first.toInt();
}

// A damaged record adds an invalid QVariant instead of being left out, so the list matches keys()
// position by position. Each value is decoded and stays so in its slot.
QList<QVariant> Box::values() const {
    QList<QVariant> out;
    out.reserve(int(m_entries.size()));
    for (const auto& [k, slot] : m_entries) out.append(valueOf(k, slot));
    return out;
}

// The visitor gets a null pointer when the slot is already decoded and holds the value itself,
// otherwise a pointer to the encoded bytes. Those may live in a local of this method, so the
// pointer must not be kept after the call.
void Box::walkStored(const StoredVisit& visit) const {
    if (!m_valuesOnFile) {
        for (const auto& [k, slot] : m_entries) visit(k, slot, slot.decoded ? nullptr : &slot.encoded);
        return;
    }
    // The file's records come in key order too: read alongside the keys, one statement for all.
    QSqlQuery q(db(m_connection));
    q.setForwardOnly(true);
    const auto keyOf = [&q]() -> std::optional<BoxKey> {
        if (!q.next()) return std::nullopt;
        return q.value(0).toInt() == 0 ? BoxKey(q.value(1).toLongLong()) : BoxKey(q.value(2).toString());
    };
    // The file's current row; none once the rows run out or if the statement failed, and then each
    // value still on file is fetched through storedBytes().
    std::optional<BoxKey> at;
    if (q.exec(QStringLiteral("SELECT kind, ikey, skey, value FROM entries ORDER BY kind, ikey, skey")))
        at = keyOf();
    // Slots held in memory do not move the rows; the next key that needs the file skips what was
    // passed. With keys 1, 2 and 3, of which 2 is decoded, key 3 moves on from row 1 past row 2
    // and takes row 3.
    for (const auto& [k, slot] : m_entries) {
        if (!slot.onFile) {
            visit(k, slot, slot.decoded ? nullptr : &slot.encoded);
            continue;
        }
        while (at && *at < k) at = keyOf();
        // Texts SQLite orders otherwise than here (beyond the first plane) are asked for alone.
        const QByteArray bytes = at && *at == k ? q.value(3).toByteArray() : storedBytes(k);
        visit(k, slot, &bytes);
    }
}

void Box::forEachStored(const std::function<void(const BoxKey&, const QByteArray*)>& visit) const {
    walkStored([&visit](const BoxKey& k, const Slot&, const QByteArray* cbor) { visit(k, cbor); });
}

// A snapshot that stays valid while the box changes. Each element carries either the encoded bytes
// or the decoded value, never both, and a damaged record carries neither. Qt's containers share
// their data, so copying what is already in memory is cheap.
std::vector<Box::Held> Box::held() const {
    std::vector<Held> out;
    out.reserve(m_entries.size());
    walkStored([&out](const BoxKey& k, const Slot& slot, const QByteArray* cbor) {
        if (!cbor)
            out.push_back({k, {}, slot.damaged ? QVariant() : slot.value});
        else
            out.push_back({k, *cbor, {}});
    });
    return out;
}

// Outside transaction() a statement commits by itself, which put(), remove() and clear() rely on;
// inside one it becomes part of it.
void Box::exec(const QString& sql, const QVariantList& binds) {
    QSqlQuery q(db(m_connection));
    if (!q.prepare(sql)) fail(QStringLiteral("Local store \"%1\": %2").arg(m_name, q.lastError().text()));
    for (const QVariant& b : binds) q.addBindValue(b);
    if (!q.exec()) fail(QStringLiteral("Local store \"%1\" could not be written: %2").arg(m_name, q.lastError().text()));
}

// Must not be nested: SQLite refuses to begin a transaction within another, so `work` can use
// exec() and the insert helpers but not putAll(), removeAll() or apply().
void Box::transaction(const std::function<void()>& work) {
    QSqlDatabase d = db(m_connection);
    if (!d.transaction()) fail(QStringLiteral("Local store \"%1\": %2").arg(m_name, d.lastError().text()));
    try {
        work();
    } catch (...) {
        d.rollback();
        throw;
    }
    if (!d.commit()) {
        // A failed commit can leave the transaction open, and the next one could then not begin.
        d.rollback();
        fail(QStringLiteral("Local store \"%1\" could not be written: %2").arg(m_name, d.lastError().text()));
    }
}

void Box::put(const BoxKey& key, const QVariant& value) {
    QVariantList binds = keyBinds(key);
    binds.append(encodeBoxValue(value));
    exec(QStringLiteral("INSERT OR REPLACE INTO entries(kind, ikey, skey, value) VALUES (?, ?, ?, ?)"), binds);
    // The value is at hand, so it is kept decoded even in a box that leaves its values on file: a
    // get() after this needs neither the file nor the decoder.
    m_entries.insert_or_assign(key, Slot{{}, value, true, false});
}

// Prepares once and binds anew for each row. Callers run it inside transaction(), so a failure
// midway also takes back the rows before it; without one, each row would be a commit of its own.
void Box::insertRows(const std::map<BoxKey, QVariant>& values) {
    QSqlQuery q(db(m_connection));
    if (!q.prepare(
            QStringLiteral("INSERT OR REPLACE INTO entries(kind, ikey, skey, value) VALUES (?, ?, ?, ?)")))
        fail(QStringLiteral("Local store \"%1\": %2").arg(m_name, q.lastError().text()));
    for (const auto& [k, v] : values) {
        const QVariantList binds = keyBinds(k);
        for (int i = 0; i < binds.size(); ++i) q.bindValue(i, binds[i]);
        q.bindValue(3, encodeBoxValue(v));
        if (!q.exec())
            fail(QStringLiteral("Local store \"%1\" could not be written: %2")
                     .arg(m_name, q.lastError().text()));
    }
}

// For values that are CBOR already: they are bound as they are, since encodeBoxValue() would wrap
// them once more as a byte string.
void Box::insertEncodedRows(const std::map<BoxKey, QByteArray>& values) {
    if (values.empty()) return;
    QSqlQuery q(db(m_connection));
    if (!q.prepare(
            QStringLiteral("INSERT OR REPLACE INTO entries(kind, ikey, skey, value) VALUES (?, ?, ?, ?)")))
        fail(QStringLiteral("Local store \"%1\": %2").arg(m_name, q.lastError().text()));
    for (const auto& [k, bytes] : values) {
        const QVariantList binds = keyBinds(k);
        for (int i = 0; i < binds.size(); ++i) q.bindValue(i, binds[i]);
        q.bindValue(3, bytes);
        if (!q.exec())
            fail(QStringLiteral("Local store \"%1\" could not be written: %2")
                     .arg(m_name, q.lastError().text()));
    }
}

void Box::putAll(const std::map<BoxKey, QVariant>& values) {
    if (values.empty()) return;
    transaction([&] { insertRows(values); });
    for (const auto& [k, v] : values) m_entries.insert_or_assign(k, Slot{{}, v, true, false});
}

// Deleting and inserting share one transaction, so a failed insert brings the old rows back.
// Unlike in putAll(), an empty map is not skipped: it empties the box.
void Box::replaceAll(const std::map<BoxKey, QVariant>& values) {
    transaction([&] {
        exec(QStringLiteral("DELETE FROM entries"), {});
        insertRows(values);
    });
    // Built completely before it replaces the old map. The source has the same key type and order,
    // so the end is the right place for each entry.
    Map fresh;
    for (const auto& [k, v] : values) fresh.emplace_hint(fresh.end(), k, Slot{{}, v, true, false});
    m_entries = std::move(fresh);
}

// A missing key is no error: the statement matches no row and erase() finds nothing.
void Box::remove(const BoxKey& key) {
    exec(QStringLiteral("DELETE FROM entries WHERE kind = ? AND ikey = ? AND skey = ?"), keyBinds(key));
    m_entries.erase(key);
}

void Box::removeAll(const QList<BoxKey>& keys) {
    if (keys.isEmpty()) return;
    transaction([&] {
        for (const BoxKey& k : keys)
            exec(QStringLiteral("DELETE FROM entries WHERE kind = ? AND ikey = ? AND skey = ?"), keyBinds(k));
    });
    for (const BoxKey& k : keys) m_entries.erase(k);
}

void Box::clear() {
    exec(QStringLiteral("DELETE FROM entries"), {});
    m_entries.clear();
}

// Later steps win: a key in both removals and puts ends up stored, and one in both puts and
// encodedPuts ends up with the encoded bytes. The map is changed below in the same order as the
// file, and the two must stay in step or they would disagree. `alongside` works on the box's
// connection within the transaction, so its writes commit or roll back with the change, and an
// exception from it undoes everything.
void Box::apply(const Change& change, const std::function<void(QSqlDatabase&)>& alongside) {
    transaction([&] {
        if (change.clearFirst) exec(QStringLiteral("DELETE FROM entries"), {});
        for (const BoxKey& k : change.removals)
            exec(QStringLiteral("DELETE FROM entries WHERE kind = ? AND ikey = ? AND skey = ?"), keyBinds(k));
        insertRows(change.puts);
        insertEncodedRows(change.encodedPuts);
        if (alongside) {
            QSqlDatabase d = db(m_connection);
            alongside(d);
        }
    });
    if (change.clearFirst) m_entries.clear();
    for (const BoxKey& k : change.removals) m_entries.erase(k);
    for (const auto& [k, v] : change.puts) m_entries.insert_or_assign(k, Slot{{}, v, true, false});
    for (const auto& [k, bytes] : change.encodedPuts)
        m_entries.insert_or_assign(k, Slot::stored(bytes, m_valuesOnFile));
}

// Uses its own connection because Qt ties a connection to the thread that created it, so this can
// run away from the box's owner. It does not touch the map: the box learns of the change when
// took() is called.
void Box::writeElsewhere(const QString& path, const EncodedChange& change,
                         const std::function<void(QSqlDatabase&)>& alongside) {
    // Connection names are shared by the whole process, and adding one twice replaces the first;
    // the random part keeps writers running side by side apart.
    const QString connection =
        QStringLiteral("box-writer:%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    // Exceptions are carried out of the block by hand. Flying straight out, they would skip
    // removeDatabase(), which can only come after every handle and query inside the block is gone.
    std::exception_ptr failure;
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        d.setDatabaseName(path);
        try {
            if (!d.open())
                fail(QStringLiteral("The local store file %1 cannot be opened: %2")
                         .arg(path, d.lastError().text()));
            QSqlQuery setup(d);
            // As the box's own connection: every committed write survives a crash of the process.
            if (!setup.exec(QStringLiteral("PRAGMA synchronous=NORMAL")))
                fail(QStringLiteral("Local store %1: %2").arg(path, setup.lastError().text()));
            if (!d.transaction()) fail(QStringLiteral("Local store %1: %2").arg(path, d.lastError().text()));
            try {
                QSqlQuery q(d);
                const auto run = [&](const QString& sql, const QVariantList& binds) {
                    if (!q.prepare(sql))
                        fail(QStringLiteral("Local store %1: %2").arg(path, q.lastError().text()));
                    for (int i = 0; i < binds.size(); ++i) q.bindValue(i, binds[i]);
                    if (!q.exec())
                        fail(QStringLiteral("Local store %1 could not be written: %2")
                                 .arg(path, q.lastError().text()));
                };
                if (change.clearFirst) run(QStringLiteral("DELETE FROM entries"), {});
                for (const BoxKey& k : change.removals)
                    run(QStringLiteral("DELETE FROM entries WHERE kind = ? AND ikey = ? AND skey = ?"),
                        keyBinds(k));
                if (!change.puts.empty()) {
                    // Prepared once for all rows, where run() would have SQLite parse the text
                    // again for each.
                    if (!q.prepare(QStringLiteral(
                            "INSERT OR REPLACE INTO entries(kind, ikey, skey, value) VALUES (?, ?, ?, ?)")))
                        fail(QStringLiteral("Local store %1: %2").arg(path, q.lastError().text()));
                    for (const auto& [k, bytes] : change.puts) {
                        const QVariantList binds = keyBinds(k);
                        for (int i = 0; i < binds.size(); ++i) q.bindValue(i, binds[i]);
                        q.bindValue(3, bytes);
                        if (!q.exec())
                            fail(QStringLiteral("Local store %1 could not be written: %2")
                                     .arg(path, q.lastError().text()));
                    }
                }
                // Resets the last statement, so that none of this function's is still active while
                // `alongside` uses the connection.
                q.finish();
                if (alongside) alongside(d);
            } catch (...) {
                d.rollback();
                throw;
            }
            if (!d.commit()) {
                // Fetched before the rollback, which could replace the connection's last error.
                const QString why = d.lastError().text();
                d.rollback();
                fail(QStringLiteral("Local store %1 could not be written: %2").arg(path, why));
            }
        } catch (...) {
            failure = std::current_exception();
        }
        d.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (failure) std::rethrow_exception(failure);
}

void readBoxFile(const QString& path,
                 const std::function<void(const BoxKey& key, const QByteArray& stored)>& visit) {
    const QString connection =
        QStringLiteral("box-reader:%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    std::exception_ptr failure;
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        d.setDatabaseName(path);
        try {
            if (!d.open())
                fail(QStringLiteral("The local store file %1 cannot be opened: %2")
                         .arg(path, d.lastError().text()));
            QSqlQuery q(d);
            q.setForwardOnly(true);
            if (!q.exec(
                    QStringLiteral("SELECT kind, ikey, skey, value FROM entries ORDER BY kind, ikey, skey")))
                fail(QStringLiteral("Local store %1 could not be read: %2").arg(path, q.lastError().text()));
            while (q.next()) {
                const BoxKey key =
                    q.value(0).toInt() == 0 ? BoxKey(q.value(1).toLongLong()) : BoxKey(q.value(2).toString());
                visit(key, q.value(3).toByteArray());
            }
            // A failed read ends the loop just as the last row does; without this check a partial
            // result would pass for the whole file.
            if (q.lastError().isValid())
                fail(QStringLiteral("Local store %1 could not be read: %2").arg(path, q.lastError().text()));
        } catch (...) {
            // Catches what `visit` throws as well; it reaches the caller once the connection is
            // removed.
            failure = std::current_exception();
        }
        d.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (failure) std::rethrow_exception(failure);
}

// Builds the box's next map ahead of time, so that took() only has to swap it in. That works only
// for a change that clears first; any other has to be merged into the live map, so nothing is
// built. `onFile` must be the mode of the receiving box, or took() ignores the map.
void Box::EncodedChange::prepareEntries(bool onFile) {
    if (!clearFirst) return;
    entries = std::make_shared<Map>();
    entriesOnFile = onFile;
    auto hint = entries->end();
    for (const auto& [k, bytes] : puts)
        hint = std::next(entries->insert_or_assign(hint, k, Slot::stored(bytes, onFile)));
}

// Brings the map in line with a change already written by writeElsewhere(), and writes nothing
// itself. Call it only after that write succeeded, or the map would show records the file does not
// have.
void Box::took(EncodedChange change) {
    // The removals can be passed over in this branch: in the file they ran after the clearing and
    // before the puts, so they had nothing to delete.
    if (change.clearFirst && change.entries && change.entriesOnFile == m_valuesOnFile) {
        // Made on the writing thread: swapped in, and the old entries and the change's own bytes
        // freed on a pool thread.
        Map gone;
        // Swapping maps exchanges a few pointers however many records they hold, so the owner's
        // thread hardly waits.
        gone.swap(m_entries);
        m_entries.swap(*change.entries);
        freeElsewhere(std::move(gone));
        freeElsewhere(std::move(change));
        return;
    }
    if (change.clearFirst) {
        Map gone;
        gone.swap(m_entries);
        freeElsewhere(std::move(gone));
    }
    // The same order as in the file: clear, remove, put. A key both removed and put is therefore
    // kept.
    for (const BoxKey& k : change.removals) m_entries.erase(k);
    // Each insert hands the place after it to the next one as a hint, which saves the search when
    // the keys ascend; the end is a good first guess for keys above all present ones.
    auto hint = m_entries.end();
    for (auto& [k, bytes] : change.puts)
        hint = std::next(m_entries.insert_or_assign(hint, k, Slot::stored(std::move(bytes), m_valuesOnFile)));
    // Values left in the file: their bytes are freed off the owner's thread too.
    if (m_valuesOnFile && !change.puts.empty()) freeElsewhere(std::move(change.puts));
}

// ---- BoxStore ----

QString BoxStore::defaultDirectory() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("Kelvanto"));
}

BoxStore::BoxStore(QString directory) : m_directory(std::move(directory)) {}

BoxStore::~BoxStore() { closeAll(); }

// Destroys the boxes, which close their connections. References from open() and pointers from
// find() are invalid afterwards.
void BoxStore::closeAll() { m_boxes.clear(); }

Box* BoxStore::find(const QString& name) const {
    auto it = m_boxes.find(name);
    return it == m_boxes.end() ? nullptr : it->second.get();
}

Box& BoxStore::open(const QString& name, BoxValues values) {
    // A box that is already open comes back as it is, so `values` counts only for the call that
    // opens it.
    if (Box* b = find(name)) return *b;
    // The name becomes a file name. Capitals are refused too: where the file system ignores case,
    // "Seen" and "seen" would share one file.
    static const QRegularExpression validName(QStringLiteral("^[a-z0-9_]{1,64}$"));
    if (!validName.match(name).hasMatch()) fail(QStringLiteral("Invalid local store name \"%1\"").arg(name));
    makeFolder(m_directory);

    const QString path = QDir(m_directory).filePath(name + QStringLiteral(".sqlite"));
    if (!QFileInfo::exists(path)) {
        // Readable by the user alone from the first byte; SQLite gives its -wal and -shm files the
        // mode of the database file. An empty file is an empty database.
        QFile file(path);
        // NewOnly refuses a file that appeared since the check above, and the second check then
        // accepts that file instead of failing.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner) &&
            !QFileInfo::exists(path))
            fail(QStringLiteral("The local store file %1 cannot be created: %2")
                     .arg(path, file.errorString()));
    } else {
        checkWholePages(path);
    }
    const QString connection = QStringLiteral("box:%1:%2").arg(name, QUuid::createUuid().toString(QUuid::WithoutBraces));
    // Created before the connection is added, so that its destructor closes and removes the
    // connection if a step below throws.
    auto box = std::unique_ptr<Box>(new Box(name, path, connection, values));
    {
        // The block ends the life of this handle and the query, so that none is left over when the
        // box removes its connection.
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        d.setDatabaseName(path);
        if (!d.open())
            fail(QStringLiteral("The local store file %1 cannot be opened: %2").arg(path, d.lastError().text()));
        QSqlQuery q(d);
        // WITHOUT ROWID stores the rows in primary key order, so reading them with ORDER BY kind,
        // ikey, skey needs no sorting.
        const QStringList setup = {
            QStringLiteral("PRAGMA journal_mode=WAL"),
            // NORMAL in WAL mode keeps every committed write across a crash of the process.
            QStringLiteral("PRAGMA synchronous=NORMAL"),
            QStringLiteral("CREATE TABLE IF NOT EXISTS entries (kind INTEGER NOT NULL, ikey INTEGER NOT NULL, "
                           "skey TEXT NOT NULL, value BLOB NOT NULL, PRIMARY KEY (kind, ikey, skey)) WITHOUT ROWID"),
        };
        for (const QString& s : setup) {
            // SQLite does not look into a file when it opens it, so one that is no database is
            // first noticed here.
            if (!q.exec(s)) damaged(path, q.lastError().text());
        }
    }
    // A box enters m_boxes only once it has loaded in full; if this throws, it is destroyed and a
    // later open() starts afresh.
    box->load();
    Box& ref = *box;
    m_boxes.emplace(name, std::move(box));
    return ref;
}

}  // namespace kelvanto
