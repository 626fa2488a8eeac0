// The import store's large changes (a start, an append, a taken backend copy, a large filing, a
// clear) and the start's body: encoded, written and built on workers, so an import of a hundred
// thousand rows never holds up the window's thread.
#include "core/cache/hive_boxes.h"
#include "core/util/parallel_for.h"
#include "core/util/worker_thread.h"
#include "features/import/data/backend_oracle_import_repository.h"
#include "features/import/data/import_store_writes.h"

#include <QJsonDocument>
#include <QPointer>
#include <QSqlDatabase>

#include <algorithm>
#include <memory>

namespace kelvanto {

namespace {

// Rows by ascending source row, a later row of a number replacing an earlier one.
void inRowOrder(QList<ImportedCompany>& rows) {
    const auto before = [](const ImportedCompany& a, const ImportedCompany& b) {
        return a.sourceRow < b.sourceRow;
    };
    const auto strictly = [](const ImportedCompany& a, const ImportedCompany& b) {
        return a.sourceRow >= b.sourceRow;
    };
    if (std::adjacent_find(rows.cbegin(), rows.cend(), strictly) == rows.cend()) return;
    std::stable_sort(rows.begin(), rows.end(), before);
    QList<ImportedCompany> kept;
    kept.reserve(rows.size());
    for (ImportedCompany& r : rows) {
        if (!kept.isEmpty() && kept.last().sourceRow == r.sourceRow)
            kept.last() = std::move(r);
        else
            kept.append(std::move(r));
    }
    rows = std::move(kept);
}

}  // namespace

QCoro::Task<void> BackendOracleImportRepository::localTurn() {
    QPointer<BackendOracleImportRepository> self(this);
    while (self && m_bulkWriting) co_await m_localTurn.wait();
}

bool BackendOracleImportRepository::startCarries() const {
    const std::optional<ImportWrite> first = firstUnsentAfter(account(), 0);
    // Only a start ahead of every other write, and not on its way now (a write made meanwhile is
    // not in the body already sent).
    return first && first->target == ImportWrite::Target::wholeImport && first->method == "POST" &&
           first->body.isUndefined() && first->seq != m_inFlight;
}

QCoro::Task<QList<ImportWrite>> BackendOracleImportRepository::applyBulk(BulkChange change,
                                                                         QList<ImportWrite> writes,
                                                                         bool takeOwnership) {
    QPointer<BackendOracleImportRepository> self(this);
    co_await localTurn();
    if (!self) co_return writes;
    m_bulkWriting = true;
    const QString me = account();
    const std::optional<QString> owner = this->owner();
    const bool setOwner = takeOwnership || !owner;
    std::exception_ptr failure;
    try {
        // Writes of another account that take their body from the box take it now, while the
        // box is still theirs (few, and only when the box changes hands).
        if (takeOwnership && owner && *owner != me)
            box().apply({}, [&](QSqlDatabase& d) {
                ImportOutbox::ensureTables(d);
                keepBodiesOfOthers(d, me);
            });
        for (ImportWrite& w : writes) w.account = me;
        inRowOrder(change.rows);
        // The row cache after the change is made on the worker too, from the rows in hand: nothing
        // is decoded again, and no list of every row is copied or freed on this thread.
        struct Cached {
            QList<ImportedCompany> rows;
            QHash<qint64, qsizetype> at;
            QHash<ImportStatus, qint64> counts;  // the worker knows what it wrote
        };
        struct Written {
            Box::EncodedChange change;
            QList<ImportWrite> writes;
            std::optional<Cached> cache;
        };
        settlePending();
        const bool cacheKnown = m_cache && m_cache->box == box().connectionName();
        QList<ImportedCompany> before =
            cacheKnown && !change.clearFirst ? m_cache->rows : QList<ImportedCompany>();
        QHash<qint64, qsizetype> beforeAt =
            cacheKnown && !change.clearFirst ? m_cache->at : QHash<qint64, qsizetype>();
        auto work = [path = box().filePath(), onFile = box().valuesOnFile(), me, setOwner,
                     clearFirst = change.clearFirst, removals = change.removals, rows = change.rows,
                     job = change.job, writes, cacheKnown, before = std::move(before),
                     beforeAt = std::move(beforeAt)]() mutable -> std::shared_ptr<Written> {
            Box::EncodedChange encoded;
            encoded.clearFirst = clearFirst;
            encoded.removals.reserve(removals.size());
            for (qint64 n : std::as_const(removals)) {
                // A named key copied in: emplacing the number makes a temporary the compiler
                // cannot tell holds a number, and it warns of an unset text inside it.
                const BoxKey key(n);
                encoded.removals.append(key);
            }
            encoded.puts.resize(size_t(rows.size()) + (job ? 1 : 0), {BoxKey(0), QByteArray()});
            parallelFor(size_t(rows.size()), [&](size_t begin, size_t end) {
                for (size_t i = begin; i < end; ++i) {
                    const ImportedCompany& r = rows.at(qsizetype(i));
                    encoded.puts[i] = {BoxKey(r.sourceRow), encodeBoxValue(r.toMap())};
                }
            });
            // The job's key is above every row's: it comes last.
            if (job) encoded.puts.back() = {BoxKey(kJobKey), encodeBoxValue(*job)};
            Box::writeElsewhere(path, encoded, [&](QSqlDatabase& d) {
                ImportOutbox::ensureTables(d);
                for (ImportWrite& w : writes) ImportOutbox::record(d, w);
                if (setOwner) ImportOutbox::setOwner(d, me);
            });
            encoded.prepareEntries(onFile);

            std::optional<Cached> cache;
            if (clearFirst) {
                cache.emplace();
                cache->rows = rows;
            } else if (cacheKnown) {
                // Only when every cached row sits under its own number (the usual case).
                bool plain = beforeAt.size() == before.size();
                for (qsizetype i = 0; plain && i < before.size(); ++i)
                    plain = beforeAt.value(before.at(i).sourceRow, -1) == i;
                const bool inOrder =
                    rows.isEmpty() || before.isEmpty() || before.last().sourceRow < rows.first().sourceRow;
                if (plain && inOrder) {
                    cache.emplace();
                    const QSet<qint64> gone(removals.cbegin(), removals.cend());
                    cache->rows.reserve(before.size() - gone.size() + rows.size());
                    for (const ImportedCompany& r : std::as_const(before))
                        if (!gone.contains(r.sourceRow)) cache->rows.append(r);
                    cache->rows.append(rows);
                }
            }
            if (cache) {
                cache->at.reserve(cache->rows.size());
                for (qsizetype i = 0; i < cache->rows.size(); ++i) {
                    cache->at.insert(cache->rows.at(i).sourceRow, i);
                    ++cache->counts[cache->rows.at(i).status];
                }
            }
            // What this thread held of the old rows goes here, not on the window's thread.
            before = QList<ImportedCompany>();
            beforeAt = QHash<qint64, qsizetype>();
            // Handed back through a pointer: the result of a worker is copied on its way back,
            // and a copy of a hundred thousand encoded rows would be made on the window's thread.
            return std::make_shared<Written>(
                Written{std::move(encoded), std::move(writes), std::move(cache)});
        };
        const std::shared_ptr<Written> done = co_await runOnWorkerThread(std::move(work));
        Written& written = *done;
        if (!self) co_return writes;
        box().took(std::move(written.change));
        writes = std::move(written.writes);
        if (setOwner) m_owner.reset();
        if (m_cache) {
            destroyOnWorkerThread(std::move(m_cache->rows));
            destroyOnWorkerThread(std::move(m_cache->at));
        }
        if (written.cache) {
            RowCache c;
            c.box = box().connectionName();
            c.entries = box().size();
            c.rows = std::move(written.cache->rows);
            c.at = std::move(written.cache->at);
            c.counts = std::move(written.cache->counts);
            m_cache = std::move(c);
        } else {
            dropCache();
        }
        destroyOnWorkerThread(std::move(change.rows));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return writes;
    m_bulkWriting = false;
    m_localTurn.wakeAll();
    if (failure) std::rethrow_exception(failure);
    emit bulkApplied();
    co_return writes;
}

QCoro::Task<void> BackendOracleImportRepository::writeBulk(BulkChange change, QList<ImportWrite> writes,
                                                           bool takeOwnership) {
    QPointer<BackendOracleImportRepository> self(this);
    // A start still waiting goes with the rows and the job as they are then: nothing to queue.
    if (!takeOwnership && startCarries()) writes.clear();
    QList<ImportWrite> recorded = co_await applyBulk(std::move(change), std::move(writes), takeOwnership);
    if (!self || recorded.isEmpty()) co_return;
    co_await sendRecorded(std::move(recorded));
}

QCoro::Task<void> BackendOracleImportRepository::sendRecorded(QList<ImportWrite> writes) {
    QPointer<BackendOracleImportRepository> self(this);
    for (const ImportWrite& w : writes) m_waiting.insert(w.seq);
    co_await acquire();
    if (!self) co_return;
    try {
        co_await drain();
    } catch (...) {
        if (self) release();
        throw;
    }
    if (!self) co_return;
    release();

    std::exception_ptr refusal;
    for (const ImportWrite& w : writes) {
        m_waiting.remove(w.seq);
        const std::exception_ptr e = m_refusals.take(w.seq);
        if (e && !refusal) refusal = e;
    }
    if (refusal) std::rethrow_exception(refusal);
}

QCoro::Task<std::optional<QByteArray>> BackendOracleImportRepository::startBody() {
    const QVariantMap jobMap = asStringKeyedMap(box().get(kJobKey));
    if (jobMap.isEmpty()) co_return std::nullopt;
    const ImportJob job = ImportJob::fromMap(jobMap);
    // A shared copy: the window's thread goes on changing its own.
    const QList<ImportedCompany> rows = settledCache().rows;
    ownRowsLater();
    auto build = [job, rows]() {
        std::vector<QByteArray> parts(size_t(rows.size()));
        parallelFor(parts.size(), [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i)
                parts[i] = QJsonDocument(rows.at(qsizetype(i)).toBackendRow()).toJson(QJsonDocument::Compact);
        });
        qsizetype size = 64;
        for (const QByteArray& p : parts) size += p.size() + 1;
        const QByteArray jobText = QJsonDocument(job.toBackendJson()).toJson(QJsonDocument::Compact);
        QByteArray text;
        text.reserve(size + jobText.size());
        text += "{\"job\":";
        text += jobText;
        text += ",\"rows\":[";
        for (size_t i = 0; i < parts.size(); ++i) {
            if (i > 0) text += ',';
            text += parts[i];
        }
        text += "]}";
        return text;
    };
    QByteArray text = co_await runOnWorkerThread(std::move(build));
    co_return text;
}

}  // namespace kelvanto
