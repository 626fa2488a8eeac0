#include "features/import/data/backend_oracle_import_repository.h"

#include "core/api/api_path.h"
#include "core/cache/hive_boxes.h"
#include "core/diagnostics/error_log.h"
#include "core/util/json_read.h"
#include "core/util/parallel_for.h"

#include <QJsonArray>
#include <QPointer>
#include <QSqlDatabase>

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <vector>

namespace kelvanto {

namespace {

QString importsPath() {
    return apiPath({QStringLiteral("imports")});
}
QString currentPath() {
    return apiPath({QStringLiteral("imports"), QStringLiteral("current")});
}
QString jobPath() {
    return apiPath({QStringLiteral("imports"), QStringLiteral("current"), QStringLiteral("job")});
}
QString rowPath(qint64 n) {
    return apiPath(
        {QStringLiteral("imports"), QStringLiteral("current"), QStringLiteral("rows"), QString::number(n)});
}

bool leavesItWaiting(const ApiException& e) {
    return e.statusCode() == 0 || e.statusCode() == 503;
}

// -1 when missing or null, otherwise the number truncated.
qint64 countOf(const QJsonValue& v) {
    if (!json::present(v)) return -1;
    return json::wholeNumber(v);
}

std::optional<QDateTime> updatedAtOf(const QJsonObject& job) {
    for (const char* key : {"updated_at", "updatedAt"}) {
        const QJsonValue v = job.value(QLatin1String(key));
        if (json::present(v)) return json::optDateValue(v);
    }
    return std::nullopt;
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

const BackendOracleImportRepository::RowCache& BackendOracleImportRepository::cache() const {
    const Box& b = box();
    if (m_cache && m_cache->box == b.connectionName() && m_cache->entries == b.size()) return *m_cache;
    // Rows still in their stored bytes are read straight from them, on several threads at once;
    // decoding each into a map and then JSON first cost most of the first open. Anything unusual
    // goes the old way afterwards, on this thread, as the box is not for other threads.
    std::vector<std::pair<const BoxKey*, const QByteArray*>> stored;
    stored.reserve(size_t(b.size()));
    b.forEachStored([&](const BoxKey& key, const QByteArray* cbor) {
        if (key != BoxKey(kJobKey)) stored.emplace_back(&key, cbor);
    });
    QList<ImportedCompany> rows(qsizetype(stored.size()));
    std::vector<char> read(stored.size(), 0);
    {
        ImportedCompany* into = rows.data();
        LocalMidnights midnights;
        parallelFor(stored.size(), [&](size_t begin, size_t end) {
            ImportTextPool sliceTexts;
            for (size_t i = begin; i < end; ++i) {
                const QByteArray* cbor = stored[i].second;
                if (!cbor) continue;
                if (std::optional<ImportedCompany> row = ImportedCompany::fromStoredCbor(*cbor, &midnights)) {
                    sliceTexts.share(*row);
                    into[i] = std::move(*row);
                    read[i] = 1;
                }
            }
        });
    }
    std::vector<std::optional<qint64>> keys;
    keys.reserve(stored.size());
    ImportTextPool texts;
    qsizetype kept = 0;
    for (size_t i = 0; i < stored.size(); ++i) {
        const BoxKey& key = *stored[i].first;
        if (!read[i]) {
            // Decoded into the cache only, so the box keeps just the encoded form.
            const QVariantMap map = asStringKeyedMap(b.peek(key));
            if (map.isEmpty()) continue;  // not a row record
            rows[qsizetype(i)] = ImportedCompany::fromMap(map);
        }
        texts.share(rows[qsizetype(i)]);
        if (kept != qsizetype(i)) rows[kept] = std::move(rows[qsizetype(i)]);
        keys.push_back(key.isInt() ? std::optional<qint64>(key.toInt()) : std::nullopt);
        ++kept;
    }
    rows.resize(kept);
    // The box's key order is already the row order; a row stored under another key than its
    // own number still lands in its place.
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
    RowCache c;
    c.box = b.connectionName();
    c.entries = b.size();
    c.at.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (keys[size_t(i)]) c.at.insert(*keys[size_t(i)], i);
    c.rows = std::move(rows);
    m_cache = std::move(c);
    return *m_cache;
}

void BackendOracleImportRepository::cacheApplied(const Box::Change& change) const {
    if (!m_cache) return;
    if (change.clearFirst || m_cache->box != box().connectionName()) {
        dropCache();
        return;
    }
    RowCache& c = *m_cache;
    if (!change.removals.isEmpty()) {
        QSet<qsizetype> gone;
        for (const BoxKey& key : change.removals)
            if (key.isInt())
                if (const auto it = c.at.constFind(key.toInt()); it != c.at.constEnd()) gone.insert(*it);
        if (!gone.isEmpty()) {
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
            c.rows[*it] = std::move(row);
        } else if (it == c.at.constEnd() && (c.rows.isEmpty() || c.rows.last().sourceRow < row.sourceRow)) {
            c.at.insert(key.toInt(), c.rows.size());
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
    return rowsView();
}

const QList<ImportedCompany>& BackendOracleImportRepository::rowsView() const {
    static const QList<ImportedCompany> none;
    if (!mayRead()) return none;
    return cache().rows;
}

const ImportedCompany* BackendOracleImportRepository::rowAt(qint64 sourceRow) const {
    if (sourceRow == kJobKey || !mayRead()) return nullptr;
    const RowCache& c = cache();
    const auto it = c.at.constFind(sourceRow);
    return it == c.at.constEnd() ? nullptr : &c.rows.at(*it);
}

std::optional<qint64> BackendOracleImportRepository::highestRowNumber() const {
    if (!mayRead()) return std::nullopt;
    const QList<BoxKey> keys = box().keys();
    for (auto it = keys.crbegin(); it != keys.crend(); ++it)
        if (it->isInt() && it->toInt() != kJobKey) return it->toInt();
    return std::nullopt;
}

int BackendOracleImportRepository::pendingCount() const {
    return int(outbox().pendingFor(account()).size());
}

// ---- Writes ----

QCoro::Task<void> BackendOracleImportRepository::saveJob(ImportJob job) {
    ImportWrite w;
    w.target = ImportWrite::Target::job;
    w.method = "PUT";
    w.path = jobPath();
    w.body = job.toBackendJson();
    Box::Change change;
    change.puts.emplace(kJobKey, job.toMap());
    QList<ImportWrite> writes{w};
    co_await write(std::move(change), std::move(writes), false);
}

QCoro::Task<void> BackendOracleImportRepository::saveRow(ImportedCompany r) {
    ImportWrite w;
    w.target = ImportWrite::Target::row;
    w.sourceRow = r.sourceRow;
    w.method = "PUT";
    w.path = rowPath(r.sourceRow);
    w.body = r.toBackendRow();
    Box::Change change;
    change.puts.emplace(r.sourceRow, r.toMap());
    QList<ImportWrite> writes{w};
    co_await write(std::move(change), std::move(writes), false);
}

QCoro::Task<void> BackendOracleImportRepository::removeRows(QList<qint64> sourceRows) {
    if (sourceRows.isEmpty()) co_return;
    Box::Change change;
    QList<ImportWrite> writes;
    for (qint64 n : sourceRows) {
        if (n == kJobKey) continue;  // the job is never a row
        change.removals.append(n);
        ImportWrite w;
        w.target = ImportWrite::Target::row;
        w.sourceRow = n;
        w.method = "DELETE";
        w.path = rowPath(n);
        writes.append(w);
    }
    if (writes.isEmpty()) co_return;
    co_await write(std::move(change), std::move(writes), false);
}

QCoro::Task<void> BackendOracleImportRepository::startJob(ImportJob job, QList<ImportedCompany> rows) {
    Box::Change change;
    change.clearFirst = true;
    change.puts.emplace(kJobKey, job.toMap());
    QJsonArray bodies;
    for (const ImportedCompany& r : rows) {
        change.puts.insert_or_assign(r.sourceRow, r.toMap());
        bodies.append(r.toBackendRow());
    }
    QJsonObject body;
    body.insert(QStringLiteral("job"), job.toBackendJson());
    body.insert(QStringLiteral("rows"), bodies);
    ImportWrite w;
    w.target = ImportWrite::Target::wholeImport;
    w.method = "POST";
    w.path = importsPath();
    w.body = body;
    w.receiveTimeout = kStartReceiveTimeout;
    ++m_generation;
    QList<ImportWrite> writes{w};
    co_await write(std::move(change), std::move(writes), true);
}

QCoro::Task<void> BackendOracleImportRepository::clear() {
    Box::Change change;
    change.clearFirst = true;
    ImportWrite w;
    w.target = ImportWrite::Target::wholeImport;
    w.method = "DELETE";
    w.path = currentPath();
    ++m_generation;
    QList<ImportWrite> writes{w};
    co_await write(std::move(change), std::move(writes), true);
}

QCoro::Task<void> BackendOracleImportRepository::write(Box::Change change, QList<ImportWrite> writes,
                                                       bool takeOwnership) {
    const QString me = account();
    const std::optional<QString> owner = this->owner();
    box().apply(change, [&](QSqlDatabase& d) {
        ImportOutbox::ensureTables(d);
        for (ImportWrite& w : writes) {
            w.account = me;
            ImportOutbox::record(d, w);
        }
        if (takeOwnership || !owner) ImportOutbox::setOwner(d, me);
    });
    if (takeOwnership || !owner) m_owner.reset();
    cacheApplied(change);
    for (const ImportWrite& w : writes) m_waiting.insert(w.seq);

    QPointer<BackendOracleImportRepository> self(this);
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

QCoro::Task<void> BackendOracleImportRepository::acquire() {
    QPointer<BackendOracleImportRepository> self(this);
    while (self && m_sending) co_await qCoro(this, &BackendOracleImportRepository::sendingEnded);
    if (self) m_sending = true;
}

void BackendOracleImportRepository::release() {
    m_sending = false;
    emit sendingEnded();
}

QCoro::Task<void> BackendOracleImportRepository::resendPending() {
    QPointer<BackendOracleImportRepository> self(this);
    co_await acquire();
    if (!self) co_return;
    try {
        co_await drain();
    } catch (...) {
        if (self) release();
        throw;
    }
    if (self) release();
}

QCoro::Task<void> BackendOracleImportRepository::send(const ImportWrite& w) {
    if (w.method == "POST") {
        const ApiClient::Timeout timeout =
            w.receiveTimeout.count() > 0 ? ApiClient::Timeout(w.receiveTimeout) : std::nullopt;
        co_await m_api.post(w.path, w.body, timeout);
    } else if (w.method == "PUT") {
        co_await m_api.put(w.path, w.body);
    } else {
        co_await m_api.del(w.path);
    }
}

QCoro::Task<void> BackendOracleImportRepository::drain() {
    QPointer<BackendOracleImportRepository> self(this);
    const QString me = account();
    // A write that waits (503) stays in place; later writes of other rows or of the job go on, but
    // nothing passes a waiting start or clear, whose import the later writes belong to.
    qint64 after = 0;
    for (;;) {
        if (account() != me) co_return;
        const std::optional<ImportWrite> next = outbox().firstAfter(me, after);
        if (!next) co_return;
        std::exception_ptr failure;
        std::optional<ApiException> apiFailure;
        try {
            co_await send(*next);
        } catch (const ApiException& e) {
            apiFailure = e;
            failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) co_return;
        if (apiFailure && leavesItWaiting(*apiFailure)) {
            if (apiFailure->statusCode() == 0 || next->target == ImportWrite::Target::wholeImport) co_return;
            after = next->seq;
            continue;
        }
        outbox().remove(next->seq);
        if (!failure) continue;
        if (m_waiting.contains(next->seq)) {
            m_refusals.insert(next->seq, failure);
        } else {
            const QString why = apiFailure ? apiFailure->message() : QStringLiteral("an unexpected error");
            ErrorLog::instance().log(
                QStringLiteral("A waiting import change (%1 %2) was refused and dropped: %3")
                    .arg(QString::fromLatin1(next->method), next->path, why),
                std::nullopt, QStringLiteral("Import"),
                apiFailure ? std::optional<int>(apiFailure->statusCode()) : std::nullopt);
        }
    }
}

// ---- Hydrate ----

QCoro::Task<ImportHydration> BackendOracleImportRepository::hydrate() {
    QPointer<BackendOracleImportRepository> self(this);
    ImportHydration result;
    co_await acquire();
    if (!self) co_return result;
    struct Turn {
        QPointer<BackendOracleImportRepository> repo;
        ~Turn() {
            if (repo) repo->release();
        }
    } turn{self};

    co_await drain();
    if (!self) co_return result;
    const QString me = account();
    // What waits to be sent is newer than the backend's copy: the local copy stays.
    if (outbox().hasPendingFor(me)) co_return result;

    QJsonValue metaReply;
    try {
        const QString path =
            apiPath({QStringLiteral("imports"), QStringLiteral("current"), QStringLiteral("meta")});
        metaReply = co_await m_api.get(path);
    } catch (const ApiException&) {
        co_return result;
    }
    if (!self) co_return result;
    const QJsonValue metaJob = metaReply.toObject().value(QStringLiteral("job"));
    if (!metaJob.isObject()) co_return result;
    result.backendUpdatedAt = updatedAtOf(metaJob.toObject());
    const qint64 total = countOf(metaJob.toObject().value(QStringLiteral("total")));
    const qint64 cursor = countOf(metaJob.toObject().value(QStringLiteral("cursor")));
    const qint64 rowCount = countOf(metaReply.toObject().value(QStringLiteral("rowCount")));
    const std::optional<ImportJob> local = loadJob();
    if (local && local->total == total && local->cursor == cursor && rowsView().size() == rowCount)
        co_return result;

    QJsonValue full;
    try {
        // Every row: the collection's room, parsed off the window's thread.
        const QString path = currentPath();
        const auto asIs = [](const QJsonValue& reply) { return reply; };
        full = co_await m_api.getCollection(path, asIs);
    } catch (const ReplyTooLarge&) {
        throw;  // the user must hear of it: the local copy stays, though the backend's differs
    } catch (const ApiException&) {
        co_return result;
    }
    if (!self) co_return result;
    const QJsonValue job = full.toObject().value(QStringLiteral("job"));
    if (!job.isObject()) co_return result;
    if (account() != me || outbox().hasPendingFor(me)) co_return result;  // changed meanwhile

    Box::Change change;
    change.clearFirst = true;
    change.puts.emplace(kJobKey, job.toObject().toVariantMap());
    for (const QJsonValue& element : full.toObject().value(QStringLiteral("rows")).toArray()) {
        if (!element.isObject()) continue;
        const ImportedCompany r = ImportedCompany::fromJson(element.toObject());
        change.puts.insert_or_assign(r.sourceRow, r.toMap());
    }
    box().apply(change, [&](QSqlDatabase& d) {
        ImportOutbox::ensureTables(d);
        ImportOutbox::setOwner(d, me);
    });
    m_owner.reset();
    dropCache();
    ++m_generation;
    result.tookBackendCopy = true;
    if (const std::optional<QDateTime> at = updatedAtOf(job.toObject())) result.backendUpdatedAt = at;
    co_return result;
}

}  // namespace kelvanto

#include "moc_backend_oracle_import_repository.cpp"
