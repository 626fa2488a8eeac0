#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <variant>

class QSqlDatabase;

namespace kelvanto {

// A box key: a whole number or a text. Whole-number keys sort before text keys.
class BoxKey {
public:
    BoxKey(qint64 n) : m_value(n) {}  // NOLINT(google-explicit-constructor)
    BoxKey(int n) : m_value(qint64(n)) {}  // NOLINT(google-explicit-constructor)
    BoxKey(const QString& s) : m_value(s) {}  // NOLINT(google-explicit-constructor)
    BoxKey(const char16_t* s) : m_value(QString::fromUtf16(s)) {}  // NOLINT(google-explicit-constructor)

    bool isInt() const { return std::holds_alternative<qint64>(m_value); }
    qint64 toInt() const { return isInt() ? std::get<qint64>(m_value) : 0; }
    QString toString() const { return isInt() ? QString::number(std::get<qint64>(m_value)) : std::get<QString>(m_value); }
    QVariant toVariant() const { return isInt() ? QVariant(std::get<qint64>(m_value)) : QVariant(std::get<QString>(m_value)); }

    friend bool operator==(const BoxKey& a, const BoxKey& b) { return a.m_value == b.m_value; }
    friend bool operator<(const BoxKey& a, const BoxKey& b) { return a.m_value < b.m_value; }

private:
    std::variant<qint64, QString> m_value;  // variant order gives "integers first"
};

class BoxStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One named box: an ordered map from BoxKey to a value (usually a QVariantMap), kept in memory
// for fast reads and written through to its own SQLite file (WAL) so every completed put survives
// a crash of the process.
class Box {
public:
    ~Box();
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

    const QString& name() const { return m_name; }
    QString filePath() const { return m_path; }

    bool contains(const BoxKey& key) const { return m_entries.count(key) != 0; }
    QVariant get(const BoxKey& key, const QVariant& fallback = {}) const;
    int size() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    QList<BoxKey> keys() const;  // ascending: whole numbers first, then texts
    QList<QVariant> values() const;  // in key order
    const std::map<BoxKey, QVariant>& entries() const { return m_entries; }

    // Writes throw BoxStoreError when the file cannot be written; memory then stays as it was.
    void put(const BoxKey& key, const QVariant& value);
    void putAll(const std::map<BoxKey, QVariant>& values);
    void remove(const BoxKey& key);
    void removeAll(const QList<BoxKey>& keys);
    void clear();

private:
    friend class BoxStore;
    Box(QString name, QString path, QString connection);
    void load();
    void exec(const QString& sql, const QVariantList& binds);
    void transaction(const std::function<void()>& work);

    QString m_name;
    QString m_path;
    QString m_connection;
    std::map<BoxKey, QVariant> m_entries;
};

// The local key-value store: one SQLite file per box in one folder.
class BoxStore {
public:
    // Default folder: "Kelvanto" inside the user's documents folder.
    static QString defaultDirectory();

    explicit BoxStore(QString directory);
    ~BoxStore();

    const QString& directory() const { return m_directory; }
    // Opens (or creates) the box; a box already open is returned as it is. Throws BoxStoreError
    // with a clear message when the file cannot be opened or is not a box file.
    Box& open(const QString& name);
    Box* find(const QString& name) const;
    void closeAll();

private:
    QString m_directory;
    std::map<QString, std::unique_ptr<Box>> m_boxes;
};

// Values are stored as CBOR, which keeps whole numbers, decimals, texts, bytes, lists and maps apart.
QByteArray encodeBoxValue(const QVariant& value);
QVariant decodeBoxValue(const QByteArray& bytes, bool* ok = nullptr);

}  // namespace kelvanto
