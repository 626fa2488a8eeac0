#include "platform/box_store/box_store.h"

#include <QCborValue>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QUuid>

#include <functional>

namespace kelvanto {

namespace {

QSqlDatabase db(const QString& connection) { return QSqlDatabase::database(connection, false); }

[[noreturn]] void fail(const QString& what) { throw BoxStoreError(what.toStdString()); }

}  // namespace

QByteArray encodeBoxValue(const QVariant& value) { return QCborValue::fromVariant(value).toCbor(); }

QVariant decodeBoxValue(const QByteArray& bytes, bool* ok) {
    QCborParserError error;
    const QCborValue v = QCborValue::fromCbor(bytes, &error);
    if (ok) *ok = error.error == QCborError::NoError;
    if (error.error != QCborError::NoError) return {};
    return v.toVariant();
}

// ---- Box ----

Box::Box(QString name, QString path, QString connection)
    : m_name(std::move(name)), m_path(std::move(path)), m_connection(std::move(connection)) {}

Box::~Box() {
    {
        QSqlDatabase d = db(m_connection);
        if (d.isOpen()) d.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

void Box::load() {
    QSqlDatabase d = db(m_connection);
    QSqlQuery q(d);
    // Integer keys (kind 0) first, then text keys (kind 1), each ascending.
    if (!q.exec(QStringLiteral("SELECT kind, ikey, skey, value FROM entries ORDER BY kind, ikey, skey")))
        fail(QStringLiteral("The local store \"%1\" (%2) cannot be read: %3")
                 .arg(m_name, m_path, q.lastError().text()));
    while (q.next()) {
        bool ok = false;
        QVariant value = decodeBoxValue(q.value(3).toByteArray(), &ok);
        if (!ok) continue;  // one damaged record must not hide the rest; its owner treats it as absent
        if (q.value(0).toInt() == 0)
            m_entries.emplace(BoxKey(q.value(1).toLongLong()), std::move(value));
        else
            m_entries.emplace(BoxKey(q.value(2).toString()), std::move(value));
    }
}

QVariant Box::get(const BoxKey& key, const QVariant& fallback) const {
    auto it = m_entries.find(key);
    return it == m_entries.end() ? fallback : it->second;
}

QList<BoxKey> Box::keys() const {
    QList<BoxKey> out;
    out.reserve(int(m_entries.size()));
    for (const auto& [k, v] : m_entries) out.append(k);
    return out;
}

QList<QVariant> Box::values() const {
    QList<QVariant> out;
    out.reserve(int(m_entries.size()));
    for (const auto& [k, v] : m_entries) out.append(v);
    return out;
}

void Box::exec(const QString& sql, const QVariantList& binds) {
    QSqlQuery q(db(m_connection));
    if (!q.prepare(sql)) fail(QStringLiteral("Local store \"%1\": %2").arg(m_name, q.lastError().text()));
    for (const QVariant& b : binds) q.addBindValue(b);
    if (!q.exec()) fail(QStringLiteral("Local store \"%1\" could not be written: %2").arg(m_name, q.lastError().text()));
}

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
        d.rollback();
        fail(QStringLiteral("Local store \"%1\" could not be written: %2").arg(m_name, d.lastError().text()));
    }
}

namespace {
QVariantList keyBinds(const BoxKey& key) {
    return key.isInt() ? QVariantList{0, key.toInt(), QStringLiteral("")} : QVariantList{1, qint64(0), key.toString()};
}
}  // namespace

void Box::put(const BoxKey& key, const QVariant& value) {
    QVariantList binds = keyBinds(key);
    binds.append(encodeBoxValue(value));
    exec(QStringLiteral("INSERT OR REPLACE INTO entries(kind, ikey, skey, value) VALUES (?, ?, ?, ?)"), binds);
    m_entries.insert_or_assign(key, value);
}

void Box::putAll(const std::map<BoxKey, QVariant>& values) {
    if (values.empty()) return;
    transaction([&] {
        QSqlQuery q(db(m_connection));
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO entries(kind, ikey, skey, value) VALUES (?, ?, ?, ?)"));
        for (const auto& [k, v] : values) {
            const QVariantList binds = keyBinds(k);
            for (int i = 0; i < binds.size(); ++i) q.bindValue(i, binds[i]);
            q.bindValue(3, encodeBoxValue(v));
            if (!q.exec())
                fail(QStringLiteral("Local store \"%1\" could not be written: %2").arg(m_name, q.lastError().text()));
        }
    });
    for (const auto& [k, v] : values) m_entries.insert_or_assign(k, v);
}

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

// ---- BoxStore ----

QString BoxStore::defaultDirectory() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("Kelvanto"));
}

BoxStore::BoxStore(QString directory) : m_directory(std::move(directory)) {}

BoxStore::~BoxStore() { closeAll(); }

void BoxStore::closeAll() { m_boxes.clear(); }

Box* BoxStore::find(const QString& name) const {
    auto it = m_boxes.find(name);
    return it == m_boxes.end() ? nullptr : it->second.get();
}

Box& BoxStore::open(const QString& name) {
    if (Box* b = find(name)) return *b;
    static const QRegularExpression validName(QStringLiteral("^[a-z0-9_]{1,64}$"));
    if (!validName.match(name).hasMatch()) fail(QStringLiteral("Invalid local store name \"%1\"").arg(name));
    if (!QDir().mkpath(m_directory))
        fail(QStringLiteral("The folder %1 for the local store cannot be created.").arg(m_directory));

    const QString path = QDir(m_directory).filePath(name + QStringLiteral(".sqlite"));
    const QString connection = QStringLiteral("box:%1:%2").arg(name, QUuid::createUuid().toString(QUuid::WithoutBraces));
    auto box = std::unique_ptr<Box>(new Box(name, path, connection));
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        d.setDatabaseName(path);
        if (!d.open())
            fail(QStringLiteral("The local store file %1 cannot be opened: %2").arg(path, d.lastError().text()));
        QSqlQuery q(d);
        const QStringList setup = {
            QStringLiteral("PRAGMA journal_mode=WAL"),
            // NORMAL in WAL mode keeps every committed write across a crash of the process.
            QStringLiteral("PRAGMA synchronous=NORMAL"),
            QStringLiteral("CREATE TABLE IF NOT EXISTS entries (kind INTEGER NOT NULL, ikey INTEGER NOT NULL, "
                           "skey TEXT NOT NULL, value BLOB NOT NULL, PRIMARY KEY (kind, ikey, skey)) WITHOUT ROWID"),
        };
        for (const QString& s : setup) {
            if (!q.exec(s))
                fail(QStringLiteral("The local store file %1 is damaged or is not a Kelvanto store (%2). "
                                    "Move it aside and start again.")
                         .arg(path, q.lastError().text()));
        }
    }
    box->load();
    Box& ref = *box;
    m_boxes.emplace(name, std::move(box));
    return ref;
}

}  // namespace kelvanto
