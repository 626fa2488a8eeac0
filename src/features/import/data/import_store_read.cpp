// The import store's reading of every stored row into its row cache: on workers, straight from
// the box's file, when the screen opens (readRows); at once, on the caller's thread, for a read
// that cannot wait.
#include "core/cache/hive_boxes.h"
#include "core/util/worker_thread.h"
#include "features/import/data/backend_oracle_import_repository.h"
#include "platform/async/batch_handoff.h"
#include "platform/box_store/box_file_read.h"

#include <QPointer>
#include <QThread>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace kelvanto {

namespace {

// What became of one stored entry.
enum class ImportEntryRead : char {
    left,     // for the caller to read (decoded in the box already, or not stored as a plain row)
    read,     // its row is in place
    noRow,    // not a row record
    damaged,  // its bytes cannot be decoded
};

// The entries walked, in key order (the job's left out), with the rows in their places.
struct ImportStoredEntries {
    std::vector<BoxKey> keys;
    std::vector<ImportEntryRead> states;
    QList<ImportedCompany> rows;  // at least as many as keys
};

// The rows with their places by key and their counts by status, as the row cache keeps them.
struct ImportRowsRead {
    QList<ImportedCompany> rows;
    QHash<qint64, qsizetype> at;
    QHash<ImportStatus, qint64> counts;
};

// Hands every entry (key, stored bytes or null) to `visit`, in key order.
using ImportStoredWalk =
    std::function<void(const std::function<void(const BoxKey& key, const QByteArray* cbor)>& visit)>;

// A batch of stored entries on its way from the walk to a decoding thread.
struct DecodeBatch {
    size_t first = 0;   // the place of its first entry
    bool last = false;  // the walk has ended: the decoder that takes it stops
    std::vector<std::optional<QByteArray>> entries;
    void reset() {
        first = 0;
        last = false;
        entries.clear();
    }
};
// At most this many batches of stored bytes are held beside the rows.
constexpr size_t kDecodeBatches = 8;

// Reads rows straight from their stored bytes (far cheaper than through a map and JSON): the
// caller's thread walks the entries and hands them over a batch at a time to decoding threads of
// our own, which decode while the walk goes on. With `throughValues`, an entry that is not a plain
// stored row is decoded through its value there too; without, it is left to the caller.
// `expected` sizes the rows up front.
ImportStoredEntries decodeImportEntries(qsizetype expected, const ImportStoredWalk& walk,
                                        bool throughValues) {
    constexpr size_t kBatch = 2048;
    ImportStoredEntries out;
    size_t room = size_t(std::max<qsizetype>(expected, 0));
    out.keys.reserve(room);
    out.rows = QList<ImportedCompany>(qsizetype(room));
    out.states.assign(room, ImportEntryRead::left);
    LocalMidnights midnights;

    // Into the rows' places; they move only while no batch is being decoded. Equal texts
    // (technologies, roles, codes…) are kept once by each decoding thread.
    const auto decode = [&](const DecodeBatch& batch, ImportTextPool& texts) {
        ImportedCompany* rows = out.rows.data() + batch.first;
        ImportEntryRead* states = out.states.data() + batch.first;
        for (size_t i = 0; i < batch.entries.size(); ++i) {
            const std::optional<QByteArray>& stored = batch.entries[i];
            if (!stored) continue;
            if (std::optional<ImportedCompany> row = ImportedCompany::fromStoredCbor(*stored, &midnights)) {
                texts.share(*row);
                rows[i] = std::move(*row);
                states[i] = ImportEntryRead::read;
            } else if (throughValues) {
                bool ok = false;
                const QVariantMap map = asStringKeyedMap(decodeBoxValue(*stored, &ok));
                if (!ok) {
                    states[i] = ImportEntryRead::damaged;
                } else if (map.isEmpty()) {
                    states[i] = ImportEntryRead::noRow;
                } else {
                    rows[i] = ImportedCompany::fromMap(map);
                    states[i] = ImportEntryRead::read;
                }
            }
        }
    };

    BatchHandoff<DecodeBatch, kDecodeBatches> handoff;
    std::mutex failureLock;
    std::exception_ptr failure;
    const auto decoder = [&] {
        ImportTextPool texts;
        try {
            for (DecodeBatch* batch = handoff.pop(); !batch->last; batch = handoff.pop()) {
                try {
                    decode(*batch, texts);
                } catch (...) {
                    const std::lock_guard<std::mutex> hold(failureLock);
                    if (!failure) failure = std::current_exception();
                }
                handoff.recycle(batch);
            }
        } catch (const HandoffStopped&) {
            // The walk failed: nothing more comes.
        }
    };
    std::vector<std::thread> decoders;
    const int wanted = std::clamp(QThread::idealThreadCount() - 1, 1, int(kDecodeBatches) - 1);
    for (int i = 0; i < wanted; ++i) {
        try {
            decoders.emplace_back(decoder);
        } catch (const std::system_error&) {
            break;  // no thread to be had: the walk decodes its batches itself
        }
    }

    DecodeBatch own;  // the walk's only batch when it decodes them itself
    DecodeBatch* filling = decoders.empty() ? &own : handoff.spare();
    ImportTextPool walkTexts;
    const auto makeRoom = [&](size_t end) {
        if (end <= room) return;
        // More entries than the box counted: every other batch is taken back first, so none is
        // being decoded while the rows move.
        std::vector<DecodeBatch*> taken;
        if (!decoders.empty())
            for (size_t i = 1; i < kDecodeBatches; ++i) taken.push_back(handoff.spare());
        room = std::max(end, room * 2);
        out.rows.resize(qsizetype(room));
        out.states.resize(room, ImportEntryRead::left);
        for (DecodeBatch* batch : taken) handoff.recycle(batch);
    };
    const auto handOver = [&] {
        if (filling->entries.empty()) return;
        const size_t end = filling->first + filling->entries.size();
        makeRoom(end);
        if (decoders.empty()) {
            decode(*filling, walkTexts);
            filling->reset();
        } else {
            handoff.push(filling);
            filling = handoff.spare();
        }
        filling->first = end;
        filling->entries.reserve(kBatch);
    };
    try {
        filling->entries.reserve(kBatch);
        walk([&](const BoxKey& key, const QByteArray* cbor) {
            if (key == BoxKey(BackendOracleImportRepository::kJobKey)) return;
            out.keys.push_back(key);
            filling->entries.push_back(cbor ? std::optional<QByteArray>(*cbor) : std::nullopt);
            if (filling->entries.size() == kBatch) handOver();
        });
        handOver();
    } catch (...) {
        handoff.stop();
        for (std::thread& t : decoders) t.join();
        throw;
    }
    // One end for each decoding thread, after the batches before it.
    for (size_t i = 0; i < decoders.size(); ++i) {
        DecodeBatch* end = i == 0 ? filling : handoff.spare();
        end->last = true;
        handoff.push(end);
    }
    for (std::thread& t : decoders) t.join();
    if (failure) std::rethrow_exception(failure);
    out.states.resize(out.keys.size());
    return out;
}

// The rows read, in source-row order (the box's key order already is, unless a row was stored
// under another key than its own number), the others dropped.
ImportRowsRead finishImportRows(ImportStoredEntries entries) {
    QList<ImportedCompany>& rows = entries.rows;
    std::vector<std::optional<qint64>> keys;
    keys.reserve(entries.keys.size());
    qsizetype kept = 0;
    for (size_t i = 0; i < entries.keys.size(); ++i) {
        if (entries.states[i] != ImportEntryRead::read) continue;
        if (kept != qsizetype(i)) rows[kept] = std::move(rows[qsizetype(i)]);
        const BoxKey& key = entries.keys[i];
        keys.push_back(key.isInt() ? std::optional<qint64>(key.toInt()) : std::nullopt);
        ++kept;
    }
    rows.resize(kept);
    const auto bySourceRow = [&rows](qsizetype x, qsizetype y) {
        return rows[x].sourceRow < rows[y].sourceRow;
    };
    std::vector<qsizetype> order(size_t(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) order[size_t(i)] = i;
    if (!std::is_sorted(order.begin(), order.end(), bySourceRow)) {
        std::stable_sort(order.begin(), order.end(), bySourceRow);
        QList<ImportedCompany> sorted;
        sorted.reserve(rows.size());
        std::vector<std::optional<qint64>> sortedKeys;
        sortedKeys.reserve(keys.size());
        for (const qsizetype i : order) {
            sorted.append(std::move(rows[i]));
            sortedKeys.push_back(keys[size_t(i)]);
        }
        rows = std::move(sorted);
        keys = std::move(sortedKeys);
    }
    ImportRowsRead out;
    out.at.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (keys[size_t(i)]) {
            out.at.insert(*keys[size_t(i)], i);
            ++out.counts[rows.at(i).status];
        }
    out.rows = std::move(rows);
    return out;
}

}  // namespace

bool BackendOracleImportRepository::cacheInStep() const {
    const Box& b = box();
    return m_cache && m_cache->box == b.connectionName() && m_cache->entries == b.size();
}

void BackendOracleImportRepository::takeRead(QList<ImportedCompany> rows, QHash<qint64, qsizetype> at,
                                             QHash<ImportStatus, qint64> counts) const {
    if (m_cache) {
        destroyOnWorkerThread(std::move(m_cache->rows));
        destroyOnWorkerThread(std::move(m_cache->at));
    }
    RowCache c;
    c.box = box().connectionName();
    c.entries = box().size();
    c.rows = std::move(rows);
    c.at = std::move(at);
    c.counts = std::move(counts);
    m_cache = std::move(c);
}

const BackendOracleImportRepository::RowCache& BackendOracleImportRepository::cache() const {
    if (cacheInStep()) return *m_cache;
    // Not read yet, and asked now: read here. The box is not for other threads, so what it holds
    // decoded already, and anything unusual, is read from it afterwards.
    const Box& b = box();
    const ImportStoredWalk walk = [&b](const auto& visit) { b.forEachStored(visit); };
    ImportStoredEntries entries = decodeImportEntries(qsizetype(b.size()), walk, false);
    for (size_t i = 0; i < entries.keys.size(); ++i) {
        if (entries.states[i] != ImportEntryRead::left) continue;
        // Decoded into the cache only: the box keeps the entry as it was.
        const QVariantMap map = asStringKeyedMap(b.peek(entries.keys[i]));
        if (map.isEmpty()) {
            entries.states[i] = ImportEntryRead::noRow;
            continue;
        }
        entries.rows[qsizetype(i)] = ImportedCompany::fromMap(map);
        entries.states[i] = ImportEntryRead::read;
    }
    ImportRowsRead read = finishImportRows(std::move(entries));
    takeRead(std::move(read.rows), std::move(read.at), std::move(read.counts));
    return *m_cache;
}

QCoro::Task<void> BackendOracleImportRepository::readRows() {
    QPointer<BackendOracleImportRepository> self(this);
    if (cacheInStep()) co_return;
    co_await localTurn();
    if (!self || cacheInStep()) co_return;
    // Writes wait for the read, so the file's snapshot is the box as it stands when it is taken.
    m_bulkWriting = true;
    m_readingRows = true;
    struct Read {
        ImportRowsRead rows;
        QList<BoxKey> damaged;
    };
    auto work = [path = box().filePath(), expected = qsizetype(box().size())]() {
        const ImportStoredWalk walk = [&path](const auto& visit) {
            readBoxFile(path, [&visit](const BoxKey& key, const QByteArray& stored) { visit(key, &stored); });
        };
        ImportStoredEntries entries = decodeImportEntries(expected, walk, true);
        auto out = std::make_shared<Read>();
        for (size_t i = 0; i < entries.keys.size(); ++i)
            if (entries.states[i] == ImportEntryRead::damaged) out->damaged.append(entries.keys[i]);
        out->rows = finishImportRows(std::move(entries));
        // Handed back through a pointer: a worker's result is copied on its way back.
        return out;
    };
    std::shared_ptr<Read> read;
    try {
        read = co_await runOnWorkerThread(std::move(work));
    } catch (...) {
        // The file could not be read here (or memory ran out): the first read that needs the
        // rows reads them as it always could.
        read.reset();
    }
    if (!self) co_return;
    m_bulkWriting = false;
    m_readingRows = false;
    m_localTurn.wakeAll();
    if (!read) co_return;
    if (cacheInStep()) {
        // A read that could not wait came first.
        destroyOnWorkerThread(std::move(read));
        co_return;
    }
    takeRead(std::move(read->rows.rows), std::move(read->rows.at), std::move(read->rows.counts));
    // A damaged entry is reported once, as a read here reports it.
    for (const BoxKey& key : std::as_const(read->damaged)) box().get(key);
}

}  // namespace kelvanto
