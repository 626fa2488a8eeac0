#pragma once

#include <QString>
#include <QVariant>

#include <cstddef>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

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

// Where a box keeps the values it did not write itself (those read at opening and those a change
// written elsewhere brings): in memory in their encoded form, or in the file alone until a read
// asks for them. The second is for a box whose owner keeps its own decoded copy of many records,
// so that the records are not held twice.
enum class BoxValues { inMemory, onFile };

// One named box: an ordered map from BoxKey to a value (usually a QVariantMap), kept in memory
// for fast reads and written through to its own SQLite file (WAL) so every completed put survives
// a crash of the process.
//
// Opening keeps each stored value in its encoded form (or, with BoxValues::onFile, leaves it in
// the file) and decodes it on its first read, so a box of many records opens at about the speed
// SQLite reads them. A value that cannot be decoded reads
// as absent (get() gives the fallback, entries() and values() an invalid QVariant, which every
// owner already skips as unreadable) and is reported once as a critical message; keys(), size()
// and contains() still count it, as they never decode.
class Box {
    // Decoding on the first read fills the slot's cache; what the box holds stays the same.
    struct Slot {
        mutable QByteArray encoded;  // until the first read, unless onFile
        mutable QVariant value;
        mutable bool decoded = false;
        mutable bool damaged = false;
        mutable bool onFile = false;  // not decoded, and its bytes are in the file alone

        // A stored value as a box keeps it: its encoded bytes, or (`onFile`) nothing but a mark.
        static Slot stored(QByteArray bytes, bool onFile) {
            Slot slot;
            if (onFile)
                slot.onFile = true;
            else
                slot.encoded = std::move(bytes);
            return slot;
        }
    };
    using Map = std::map<BoxKey, Slot>;

public:
    // The entries in key order, decoded as they are walked:
    // `for (const auto& [key, value] : box.entries())`.
    class Entries {
    public:
        class const_iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = std::pair<const BoxKey&, const QVariant&>;
            using difference_type = std::ptrdiff_t;
            using pointer = void;
            using reference = value_type;

            const_iterator() = default;
            value_type operator*() const { return {m_it->first, m_box->valueOf(m_it->first, m_it->second)}; }
            const_iterator& operator++() {
                ++m_it;
                return *this;
            }
            const_iterator operator++(int) {
                const_iterator old = *this;
                ++m_it;
                return old;
            }
            friend bool operator==(const const_iterator& a, const const_iterator& b) {
                return a.m_it == b.m_it;
            }

        private:
            friend class Entries;
            const_iterator(const Box* box, Map::const_iterator it) : m_box(box), m_it(it) {}
            const Box* m_box = nullptr;
            Map::const_iterator m_it;
        };

        const_iterator begin() const { return {m_box, m_box->m_entries.begin()}; }
        const_iterator end() const { return {m_box, m_box->m_entries.end()}; }
        std::size_t size() const { return m_box->m_entries.size(); }
        bool empty() const { return m_box->m_entries.empty(); }

    private:
        friend class Box;
        explicit Entries(const Box* box) : m_box(box) {}
        const Box* m_box;
    };

    ~Box();
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

    const QString& name() const { return m_name; }
    QString filePath() const { return m_path; }
    // Whether values are read from the file when asked for, rather than kept in memory.
    bool valuesOnFile() const { return m_valuesOnFile; }

    bool contains(const BoxKey& key) const { return m_entries.count(key) != 0; }
    QVariant get(const BoxKey& key, const QVariant& fallback = {}) const;
    int size() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    QList<BoxKey> keys() const;  // ascending: whole numbers first, then texts
    // The highest whole-number key, or with `below` the highest one under it; none when there is
    // none. Found through the key order, in time that does not grow with the entries.
    std::optional<qint64> highestIntKey(std::optional<qint64> below = std::nullopt) const;
    QList<QVariant> values() const;  // in key order
    // The value as get() gives it, but an entry not read before is decoded into the result only
    // and stays encoded in the box: for an owner that keeps its own decoded copy of many records.
    QVariant peek(const BoxKey& key, const QVariant& fallback = {}) const;
    Entries entries() const { return Entries(this); }
    // The entries in key order without decoding them, for an owner that reads its records
    // straight from the stored CBOR (far cheaper than through QVariant): `visit(key, cbor)` gets
    // the stored bytes of an entry nothing has read yet, else null (get() gives its value).
    // Nothing is decoded or kept, so a second walk reads the bytes again (from the file, for
    // values kept there; `cbor` is then valid during the call alone).
    void forEachStored(const std::function<void(const BoxKey& key, const QByteArray* cbor)>& visit) const;
    // Every entry as held now, in key order, for work on another thread: the stored bytes of an
    // entry nothing has read yet, else its value (invalid when damaged). The copies share their
    // data with the box, so taking them costs little and later changes of the box do not reach them.
    struct Held {
        BoxKey key;
        QByteArray stored;
        QVariant value;
    };
    std::vector<Held> held() const;

    // Writes throw BoxStoreError when the file cannot be written; memory then stays as it was.
    void put(const BoxKey& key, const QVariant& value);
    void putAll(const std::map<BoxKey, QVariant>& values);
    // Every entry replaced by `values` in one transaction: a failure leaves the old entries, on
    // disk and in memory, never an emptied box.
    void replaceAll(const std::map<BoxKey, QVariant>& values);
    void remove(const BoxKey& key);
    void removeAll(const QList<BoxKey>& keys);
    void clear();

    // One change in one transaction: the box emptied first when asked, then `removals` deleted and
    // `puts` written. `alongside` runs inside the same transaction on the box's own connection, for
    // a table its owner keeps beside the entries. A failure leaves disk and memory as they were.
    struct Change {
        bool clearFirst = false;
        QList<BoxKey> removals;
        std::map<BoxKey, QVariant> puts;
        // Values already encoded with encodeBoxValue (on another thread, say), written as they
        // are and kept encoded until first read. After `puts` for a key in both.
        std::map<BoxKey, QByteArray> encodedPuts;
        bool isEmpty() const {
            return !clearFirst && removals.isEmpty() && puts.empty() && encodedPuts.empty();
        }
    };
    void apply(const Change& change, const std::function<void(QSqlDatabase&)>& alongside = {});
    // The box's own database connection (QSqlDatabase::database(name)), for such tables.
    const QString& connectionName() const { return m_connection; }

    // A change whose values are encoded already (encodeBoxValue), for a write made off the
    // owner's thread: a large write then holds up neither the encoding nor SQLite on it.
    struct EncodedChange {
        bool clearFirst = false;
        QList<BoxKey> removals;
        std::vector<std::pair<BoxKey, QByteArray>> puts;  // ascending keys
        // A clearFirst's new entries made on the writing thread (prepareEntries), so that the
        // owner's thread only swaps them in: a hundred thousand of them take a while to make.
        std::shared_ptr<Map> entries;
        bool entriesOnFile = false;
        // Makes `entries` from `puts`, for a box whose valuesOnFile() is `onFile`.
        void prepareEntries(bool onFile);
    };
    // Writes `change` into the box file at `path` in one transaction, through a connection of its
    // own opened and closed on the calling thread (any thread); `alongside` runs in the same
    // transaction on that connection. Touches no Box: the owner hands the change to took() once
    // this returns, and makes no other write to that box meanwhile (it would wait on the file's
    // lock). A failure leaves the file as it was and throws BoxStoreError.
    static void writeElsewhere(const QString& path, const EncodedChange& change,
                               const std::function<void(QSqlDatabase&)>& alongside = {});
    // The box's memory takes a change that writeElsewhere() wrote to its file. What a clearFirst
    // drops is freed on a pool thread.
    void took(EncodedChange change);

private:
    friend class BoxStore;
    Box(QString name, QString path, QString connection, BoxValues values);
    void load();
    // The stored bytes of one entry, read from the file; empty when the file has none.
    QByteArray storedBytes(const BoxKey& key) const;
    // Every entry in key order with its stored bytes as forEachStored() gives them.
    using StoredVisit = std::function<void(const BoxKey& key, const Slot& slot, const QByteArray* cbor)>;
    void walkStored(const StoredVisit& visit) const;
    void exec(const QString& sql, const QVariantList& binds);
    void transaction(const std::function<void()>& work);
    void insertRows(const std::map<BoxKey, QVariant>& values);
    void insertEncodedRows(const std::map<BoxKey, QByteArray>& values);
    const QVariant& valueOf(const BoxKey& key, const Slot& slot) const;

    QString m_name;
    QString m_path;
    QString m_connection;
    bool m_valuesOnFile = false;
    Map m_entries;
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
    // with a clear message, leaving the file as it was, when the file cannot be opened, is not a
    // box file or is damaged anywhere SQLite reads while loading it. A new folder is made for the
    // user alone (0700) and a new box file readable by the user alone (0600), where the file
    // system keeps such modes. `values` applies to a box not open yet.
    Box& open(const QString& name, BoxValues values = BoxValues::inMemory);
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
