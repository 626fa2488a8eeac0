#include "features/import/data/backend_oracle_import_repository.h"

#include "core/cache/hive_boxes.h"
#include "core/diagnostics/spawn.h"
#include "core/util/worker_thread.h"
#include "features/import/data/import_store_writes.h"

#include <QJsonArray>
#include <QPointer>
#include <QSqlDatabase>

#include <algorithm>
#include <vector>

namespace kelvanto {

namespace {

// One row more (or, with -1, fewer) in `status`; a status with no rows leaves the counts.
void countImportStatus(QHash<ImportStatus, qint64>& counts, ImportStatus status, qint64 delta) {
    qint64& n = counts[status];
    n += delta;
    if (n <= 0) counts.remove(status);
}

}  // namespace

BackendOracleImportRepository::BackendOracleImportRepository(ApiClient& api, QObject* parent)
    : QObject(parent), m_api(api) {}

Box& BackendOracleImportRepository::box() {
    return HiveBoxes::importResultsBox();
}

ImportOutbox BackendOracleImportRepository::outbox() const {
    return ImportOutbox(box());
}

std::optional<QString> BackendOracleImportRepository::owner() const {
    const QString& b = box().connectionName();
    if (!m_owner || m_owner->first != b) m_owner.emplace(b, outbox().owner());
    return m_owner->second;
}

bool BackendOracleImportRepository::mayRead() const {
    const std::optional<QString> owned = owner();
    const QString me = account();
    if (owned) return *owned == me;
    if (!me.isEmpty() && !box().isEmpty()) {
        // A local import from before owners were recorded: the first account to open it takes it.
        box().apply({}, [&](QSqlDatabase& d) { ImportOutbox::setOwner(d, me); });
        m_owner.reset();
    }
    return true;
}

void BackendOracleImportRepository::cacheApplied(const Box::Change& change) const {
    if (!m_cache) return;
    if (change.clearFirst || m_cache->box != box().connectionName()) {
        dropCache();
        return;
    }
    RowCache& c = *m_cache;
    if (!change.removals.isEmpty()) {
        settlePending();
        QSet<qsizetype> gone;
        for (const BoxKey& key : change.removals)
            if (key.isInt())
                if (const auto it = c.at.constFind(key.toInt()); it != c.at.constEnd()) gone.insert(*it);
        if (!gone.isEmpty()) {
            for (const qsizetype place : std::as_const(gone))
                countImportStatus(c.counts, c.rows.at(place).status, -1);
            QList<ImportedCompany> kept;
            kept.reserve(c.rows.size() - gone.size());
            for (qsizetype i = 0; i < c.rows.size(); ++i)
                if (!gone.contains(i)) kept.append(std::move(c.rows[i]));
            c.rows = std::move(kept);
            // Places after a removed row moved up: counted afresh.
            QHash<qint64, qsizetype> places;
            places.reserve(c.at.size());
            std::vector<std::pair<qsizetype, qint64>> byPlace;
            for (auto it = c.at.cbegin(); it != c.at.cend(); ++it)
                if (!gone.contains(it.value())) byPlace.emplace_back(it.value(), it.key());
            std::sort(byPlace.begin(), byPlace.end());
            for (qsizetype i = 0; i < qsizetype(byPlace.size()); ++i) places.insert(byPlace[i].second, i);
            c.at = std::move(places);
        }
    }
    for (const auto& [key, value] : change.puts) {
        if (key == BoxKey(kJobKey)) continue;
        const QVariantMap map = asStringKeyedMap(value);
        if (!key.isInt() || map.isEmpty()) {
            dropCache();  // not a plain row: read again when asked
            return;
        }
        ImportedCompany row = ImportedCompany::fromMap(map);
        const auto it = c.at.constFind(key.toInt());
        if (it != c.at.constEnd() && c.rows.at(*it).sourceRow == row.sourceRow) {
            const auto waiting = c.pending.constFind(*it);
            countImportStatus(c.counts,
                              waiting != c.pending.constEnd() ? waiting->status : c.rows.at(*it).status, -1);
            countImportStatus(c.counts, row.status, 1);
            if (c.rows.isDetached() && !c.copying) {
                c.rows[*it] = std::move(row);
            } else {
                c.pending.insert(*it, std::move(row));
                ownRowsLater();
            }
        } else if (it == c.at.constEnd() && (c.rows.isEmpty() || c.rows.last().sourceRow < row.sourceRow)) {
            settlePending();
            c.at.insert(key.toInt(), c.rows.size());
            countImportStatus(c.counts, row.status, 1);
            c.rows.append(std::move(row));
        } else {
            dropCache();  // a row out of order: read again when asked
            return;
        }
    }
    c.entries = box().size();
}

std::optional<ImportJob> BackendOracleImportRepository::loadJob() const {
    const Box& b = box();
    if (!b.contains(kJobKey) || !mayRead()) return std::nullopt;
    const QVariantMap map = asStringKeyedMap(b.get(kJobKey));
    if (map.isEmpty()) return std::nullopt;
    return ImportJob::fromMap(map);
}

std::optional<ImportedCompany> BackendOracleImportRepository::row(qint64 sourceRow) const {
    if (const ImportedCompany* r = rowAt(sourceRow)) return *r;
    return std::nullopt;
}

QList<ImportedCompany> BackendOracleImportRepository::allRows() const {
    // The caller keeps a share. Nothing is copied for it now: a row written while it holds one
    // waits among the pending rows until a worker has copied the rows for the cache alone.
    return rowsView();
}

const QList<ImportedCompany>& BackendOracleImportRepository::rowsView() const {
    static const QList<ImportedCompany> none;
    if (!mayRead()) return none;
    return settledCache().rows;
}

const ImportedCompany* BackendOracleImportRepository::rowAt(qint64 sourceRow) const {
    if (sourceRow == kJobKey || !mayRead()) return nullptr;
    const RowCache& c = cache();
    const auto it = c.at.constFind(sourceRow);
    if (it == c.at.constEnd()) return nullptr;
    if (const auto p = c.pending.constFind(*it); p != c.pending.constEnd()) return &*p;
    return &c.rows.at(*it);
}

const BackendOracleImportRepository::RowCache& BackendOracleImportRepository::settledCache() const {
    cache();
    settlePending();
    return *m_cache;
}

void BackendOracleImportRepository::settlePending() const {
    if (!m_cache || m_cache->pending.isEmpty()) return;
    RowCache& c = *m_cache;
    for (auto it = c.pending.begin(); it != c.pending.end(); ++it) c.rows[it.key()] = std::move(it.value());
    c.pending.clear();
}

void BackendOracleImportRepository::ownRowsLater() const {
    if (!m_cache || m_cache->copying || m_cache->rows.isDetached()) return;
    m_cache->copying = true;
    spawn(const_cast<BackendOracleImportRepository*>(this)->ownRows(), QStringLiteral("import rows"));
}

QCoro::Task<void> BackendOracleImportRepository::ownRows() {
    QPointer<BackendOracleImportRepository> self(this);
    const QString boxName = m_cache->box;
    const ImportedCompany* const data = m_cache->rows.constData();
    // Held here until the copy is taken: let go on the worker, the rows could turn the cache's
    // alone before that, and a pending row settled into them in place would be lost to the copy.
    QList<ImportedCompany> held = m_cache->rows;
    auto copy = [shared = m_cache->rows]() mutable {
        QList<ImportedCompany> own;
        own.reserve(shared.size());
        for (const ImportedCompany& r : std::as_const(shared)) own.append(r);
        shared = QList<ImportedCompany>();
        return own;
    };
    QList<ImportedCompany> own = co_await runOnWorkerThread(std::move(copy));
    destroyOnWorkerThread(std::move(held));
    if (!self) {
        destroyOnWorkerThread(std::move(own));
        co_return;
    }
    if (!m_cache || m_cache->box != boxName || m_cache->rows.constData() != data ||
        m_cache->rows.size() != own.size()) {
        // The cache was read again or changed shape meanwhile: its rows are another list.
        destroyOnWorkerThread(std::move(own));
        if (m_cache && m_cache->box == boxName) {
            m_cache->copying = false;
            if (!m_cache->pending.isEmpty()) ownRowsLater();
        }
        co_return;
    }
    RowCache& c = *m_cache;
    for (auto it = c.pending.begin(); it != c.pending.end(); ++it) own[it.key()] = std::move(it.value());
    c.pending.clear();
    QList<ImportedCompany> old = std::move(c.rows);
    c.rows = std::move(own);
    c.copying = false;
    destroyOnWorkerThread(std::move(old));  // usually a reference let go; the last one frees them all
}

std::optional<qint64> BackendOracleImportRepository::highestRowNumber() const {
    if (!mayRead()) return std::nullopt;
    const Box& b = box();
    std::optional<qint64> highest = b.highestIntKey();
    if (highest == kJobKey) highest = b.highestIntKey(kJobKey);
    return highest;
}

BackendOracleImportRepository::StatusCounts BackendOracleImportRepository::statusCounts(qint64 below) const {
    StatusCounts out;
    if (!mayRead()) return out;
    const RowCache& c = cache();
    const std::optional<qint64> highest = highestRowNumber();
    if (!box().highestIntKey(0) && (!highest || *highest < below)) {
        // Every numbered row is counted (the usual case).
        out.byStatus = c.counts;
        for (const qint64 n : std::as_const(c.counts)) out.rows += n;
        return out;
    }
    // Rows stored under other numbers (a job write lost in a crash, say) are left out one by one.
    for (auto it = c.at.cbegin(); it != c.at.cend(); ++it) {
        if (it.key() < 0 || it.key() >= below) continue;
        const auto waiting = c.pending.constFind(it.value());
        ++out.rows;
        ++out.byStatus[waiting != c.pending.constEnd() ? waiting->status : c.rows.at(it.value()).status];
    }
    return out;
}

int BackendOracleImportRepository::pendingCount() const {
    const QList<ImportWrite> pending = outbox().pendingFor(account());
    return int(std::count_if(pending.cbegin(), pending.cend(),
                             [&](const ImportWrite& w) { return !m_sent.contains(w.seq); }));
}

// ---- Writes ----

QCoro::Task<void> BackendOracleImportRepository::saveJob(ImportJob job) {
    Box::Change change;
    change.puts.emplace(kJobKey, job.toMap());
    QList<ImportWrite> writes{import_store::jobWrite()};
    co_await write(std::move(change), std::move(writes), false);
}

QCoro::Task<void> BackendOracleImportRepository::saveRow(ImportedCompany r) {
    Box::Change change;
    change.puts.emplace(r.sourceRow, r.toMap());
    QList<ImportWrite> writes{import_store::rowWrite(r.sourceRow)};
    co_await write(std::move(change), std::move(writes), false);
}

QCoro::Task<void> BackendOracleImportRepository::appendRows(QList<ImportedCompany> rows, ImportJob job) {
    QList<ImportWrite> writes;
    if (rows.size() > kRowsSentOneByOne) {
        // One request with the whole import, rather than as many as the rows added.
        ImportWrite w = import_store::startWrite();
        w.receiveTimeout = kStartReceiveTimeout;
        writes.append(w);
    } else {
        for (const ImportedCompany& r : rows) writes.append(import_store::rowWrite(r.sourceRow));
        writes.append(import_store::jobWrite());
    }
    BulkChange change;
    change.rows = std::move(rows);
    change.job = job.toMap();
    co_await writeBulk(std::move(change), std::move(writes), false);
}

QCoro::Task<void> BackendOracleImportRepository::removeRows(QList<qint64> sourceRows) {
    sourceRows.removeAll(kJobKey);  // the job is never a row
    if (sourceRows.isEmpty()) co_return;
    QList<ImportWrite> writes;
    if (sourceRows.size() > kRowsSentOneByOne) {
        // The import without them, in one request, rather than one removal a row.
        ImportWrite w = import_store::startWrite();
        w.receiveTimeout = kStartReceiveTimeout;
        writes.append(w);
        BulkChange change;
        change.removals = std::move(sourceRows);
        co_await writeBulk(std::move(change), std::move(writes), false);
        co_return;
    }
    Box::Change change;
    for (qint64 n : sourceRows) {
        change.removals.append(n);
        ImportWrite w;
        w.target = ImportWrite::Target::row;
        w.sourceRow = n;
        w.method = "DELETE";
        w.path = import_store::rowPath(n);
        writes.append(w);
    }
    co_await write(std::move(change), std::move(writes), false);
}

QCoro::Task<void> BackendOracleImportRepository::startJob(ImportJob job, QList<ImportedCompany> rows) {
    // Its body is the import as it is when sent, made then on a worker: never kept here.
    ImportWrite w = import_store::startWrite();
    w.receiveTimeout = kStartReceiveTimeout;
    ++m_generation;
    BulkChange change;
    change.clearFirst = true;
    change.rows = std::move(rows);
    change.job = job.toMap();
    QList<ImportWrite> writes{w};
    co_await writeBulk(std::move(change), std::move(writes), true);
}

QCoro::Task<void> BackendOracleImportRepository::clear() {
    ImportWrite w;
    w.target = ImportWrite::Target::wholeImport;
    w.method = "DELETE";
    w.path = import_store::currentPath();
    ++m_generation;
    BulkChange change;
    change.clearFirst = true;
    QList<ImportWrite> writes{w};
    co_await writeBulk(std::move(change), std::move(writes), true);
}

QCoro::Task<void> BackendOracleImportRepository::write(Box::Change change, QList<ImportWrite> writes,
                                                       bool takeOwnership) {
    QPointer<BackendOracleImportRepository> self(this);
    if (m_bulkWriting) {
        co_await localTurn();
        if (!self) co_return;
    }
    const QString me = account();
    const std::optional<QString> owner = this->owner();
    // A start still waiting goes with the rows and the job as they are then: nothing to queue.
    const bool carried = !takeOwnership && startCarries();
    box().apply(change, [&](QSqlDatabase& d) {
        ImportOutbox::ensureTables(d);
        if (takeOwnership && owner && *owner != me) keepBodiesOfOthers(d, me);
        if (!carried)
            for (ImportWrite& w : writes) {
                w.account = me;
                ImportOutbox::record(d, w);
            }
        if (takeOwnership || !owner) ImportOutbox::setOwner(d, me);
    });
    if (takeOwnership || !owner) m_owner.reset();
    cacheApplied(change);
    if (!change.removals.isEmpty()) emit rowsRemoved();
    if (carried) {
        // The waiting start is tried again now and then, not with every row.
        if (!m_startTriedMs || import_store::steadyMs() - *m_startTriedMs >= kStartRetrySpacing.count())
            co_await resendPending();
        co_return;
    }
    co_await sendRecorded(std::move(writes));
}

}  // namespace kelvanto

#include "moc_backend_oracle_import_repository.cpp"
