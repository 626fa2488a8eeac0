// The import store's side that talks to the backend: sending what waits in the outbox, keeping
// what the backend refuses, the one-off upload of every row, and bringing the local copy in line
// with the backend's.
#include "core/cache/hive_boxes.h"
#include "core/diagnostics/error_log.h"
#include "core/util/json_read.h"
#include "core/util/worker_thread.h"
#include "features/import/data/backend_oracle_import_repository.h"
#include "features/import/data/import_store_writes.h"

#include <QJsonArray>
#include <QPointer>
#include <QSqlDatabase>

#include <algorithm>

namespace kelvanto {

namespace {

// Sent writes set aside before they leave the outbox together.
constexpr int kSentBatch = 256;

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

QCoro::Task<void> BackendOracleImportRepository::acquire() {
    QPointer<BackendOracleImportRepository> self(this);
    while (self && m_sending) co_await m_sendingTurn.wait();
    if (self) m_sending = true;
}

void BackendOracleImportRepository::release() {
    m_sending = false;
    m_sendingTurn.wakeAll();
}

int BackendOracleImportRepository::refusedCount() const {
    return outbox().refusedCountFor(account());
}

void BackendOracleImportRepository::discardRefused() {
    outbox().removeRefused(account());
    emit pendingChanged();
}

QCoro::Task<void> BackendOracleImportRepository::resendPending(bool refusedToo) {
    QPointer<BackendOracleImportRepository> self(this);
    co_await acquire();
    if (!self) co_return;
    try {
        co_await drain(refusedToo);
    } catch (...) {
        if (self) release();
        throw;
    }
    if (self) release();
}

std::optional<QJsonValue> BackendOracleImportRepository::bodyOf(const ImportWrite& w) const {
    // Read from the box as it is, whichever account it belongs to: the caller knows whose it is.
    if (w.target == ImportWrite::Target::row) {
        const RowCache& c = cache();
        const auto it = c.at.constFind(w.sourceRow);
        if (it == c.at.constEnd()) return std::nullopt;
        // A row saved while the rows were shared waits among the pending ones: that is the row now.
        if (const auto p = c.pending.constFind(*it); p != c.pending.constEnd()) return p->toBackendRow();
        return c.rows.at(*it).toBackendRow();
    }
    if (w.target == ImportWrite::Target::job) {
        const QVariantMap map = asStringKeyedMap(box().get(kJobKey));
        if (map.isEmpty()) return std::nullopt;
        return ImportJob::fromMap(map).toBackendJson();
    }
    return std::nullopt;
}

void BackendOracleImportRepository::keepBodiesOfOthers(QSqlDatabase& db, const QString& newOwner) const {
    for (const ImportWrite& w : ImportOutbox::bodylessOfOthers(db, newOwner))
        if (const std::optional<QJsonValue> body = bodyOf(w)) ImportOutbox::setBody(db, w.seq, *body);
}

QCoro::Task<void> BackendOracleImportRepository::send(ImportWrite w, QJsonValue body) {
    const WriteTicket ticket = WriteTicket::wayOut(WriteTicket::WayOut::importOutbox);
    if (w.method == "POST") {
        const ApiClient::Timeout timeout =
            w.receiveTimeout.count() > 0 ? ApiClient::Timeout(w.receiveTimeout) : std::nullopt;
        const ApiQuery noQuery;
        co_await m_api.write(ticket, w.method, w.path, body, noQuery, timeout);
    } else {
        co_await m_api.write(ticket, w.method, w.path, body);
    }
}

bool BackendOracleImportRepository::leavesInBatch(const ImportWrite& w) {
    return w.target != ImportWrite::Target::wholeImport && w.method == "PUT" && !w.refused;
}

void BackendOracleImportRepository::removeSentNow() {
    if (m_sent.isEmpty()) return;
    const QList<qint64> seqs = m_sent.values();
    outbox().removeMany(seqs);
    m_sent.clear();
}

QCoro::Task<void> BackendOracleImportRepository::removeSent() {
    QPointer<BackendOracleImportRepository> self(this);
    if (m_sent.isEmpty()) co_return;
    co_await localTurn();
    if (!self || m_sent.isEmpty()) co_return;
    // Removed through a connection of a worker: the commit, and the checkpoint of the write-ahead
    // log it brings now and then with its file syncs, stay off the window's thread. The outbox
    // shares the box's file: nothing else writes it meanwhile.
    m_bulkWriting = true;
    const QList<qint64> seqs = m_sent.values();
    auto work = [path = box().filePath(), seqs] {
        Box::writeElsewhere(path, Box::EncodedChange{}, [&](QSqlDatabase& d) {
            ImportOutbox::ensureTables(d);
            ImportOutbox::removeMany(d, seqs);
        });
        return true;
    };
    std::exception_ptr failure;
    try {
        co_await runOnWorkerThread(std::move(work));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    m_bulkWriting = false;
    m_localTurn.wakeAll();
    if (failure) std::rethrow_exception(failure);
    for (const qint64 seq : seqs) m_sent.remove(seq);
}

QCoro::Task<void> BackendOracleImportRepository::leaveOutbox(qint64 seq, bool inBatch) {
    if (!inBatch) {
        // A start or clear sent again after a crash would undo what followed it.
        removeSentNow();
        outbox().remove(seq);
        co_return;
    }
    m_sent.insert(seq);
    if (m_sent.size() >= kSentBatch) co_await removeSent();
}

std::optional<ImportWrite> BackendOracleImportRepository::firstUnsentAfter(const QString& account,
                                                                           qint64 seq) const {
    std::optional<ImportWrite> next = outbox().firstAfter(account, seq);
    while (next && m_sent.contains(next->seq)) next = outbox().firstAfter(account, next->seq);
    return next;
}

QCoro::Task<bool> BackendOracleImportRepository::drain(bool refusedToo, Settled settled) {
    QPointer<BackendOracleImportRepository> self(this);
    // Left over by a drain that failed part way: they go before anything is read.
    co_await removeSent();
    if (!self) co_return false;
    const QString me = account();
    bool changed = false;
    // A write that waits (503) stays in place; later writes of other rows or of the job go on, but
    // nothing passes a waiting or refused start or clear, whose import the later writes belong to.
    qint64 after = 0;
    bool through = true;
    for (;;) {
        if (account() != me) {
            through = false;
            break;
        }
        const std::optional<ImportWrite> next = outbox().firstAfter(me, after);
        if (!next) break;
        if (next->refused && !refusedToo && !m_waiting.contains(next->seq)) {
            if (next->target == ImportWrite::Target::wholeImport) {
                through = false;
                break;
            }
            after = next->seq;
            continue;
        }
        const bool start = next->target == ImportWrite::Target::wholeImport && next->method == "POST";
        QJsonValue body = next->body;
        std::optional<QByteArray> startText;
        bool gone = false;
        if (body.isUndefined() && start) {
            startText = co_await startBody();
            if (!self) co_return false;
            gone = !startText;
        } else if (body.isUndefined() && next->method != "DELETE") {
            const std::optional<QJsonValue> now = bodyOf(*next);
            gone = !now;
            if (now) body = *now;
        }
        // The outbox shares the box's file: a bulk write of it goes first.
        if (m_bulkWriting) {
            co_await localTurn();
            if (!self) co_return false;
        }
        if (gone) {
            // Its row or job is gone; a later write says what became of it.
            const qint64 seq = next->seq;
            const bool inBatch = leavesInBatch(*next);
            co_await leaveOutbox(seq, inBatch);
            if (!self) co_return false;
            changed = true;
            if (settled) settled(next->seq, true);
            after = next->seq;
            continue;
        }
        std::exception_ptr failure;
        std::optional<ApiException> apiFailure;
        m_inFlight = next->seq;
        try {
            if (startText) {
                const ApiClient::Timeout timeout = next->receiveTimeout.count() > 0
                                                       ? ApiClient::Timeout(next->receiveTimeout)
                                                       : std::nullopt;
                co_await m_api.writeJsonText(WriteTicket::wayOut(WriteTicket::WayOut::importOutbox), "POST",
                                             next->path, std::move(*startText), timeout);
            } else {
                co_await send(*next, body);
            }
        } catch (const ApiException& e) {
            apiFailure = e;
            failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) co_return false;
        m_inFlight = 0;
        if (start) m_startTriedMs = import_store::steadyMs();
        if (m_bulkWriting) {
            co_await localTurn();
            if (!self) co_return false;
        }
        if (apiFailure && leavesItWaiting(*apiFailure)) {
            if (apiFailure->statusCode() == 0 || next->target == ImportWrite::Target::wholeImport) {
                through = false;
                break;
            }
            after = next->seq;
            continue;
        }
        changed = true;
        if (!failure) {
            if (start) m_startTriedMs.reset();
            const qint64 seq = next->seq;
            const bool inBatch = leavesInBatch(*next);
            co_await leaveOutbox(seq, inBatch);
            if (!self) co_return false;
            if (settled) settled(next->seq, true);
            after = next->seq;
            continue;
        }
        // Refused: kept, so the backend's copy is not left behind for good.
        outbox().markRefused(next->seq);
        if (m_waiting.contains(next->seq)) {
            m_refusals.insert(next->seq, failure);
        } else if (!next->refused) {
            const QString why = apiFailure ? apiFailure->message() : QStringLiteral("an unexpected error");
            ErrorLog::instance().log(
                QStringLiteral("A waiting import change (%1 %2) was refused; it is kept and sent again when "
                               "the import resumes: %3")
                    .arg(QString::fromLatin1(next->method), next->path, why),
                std::nullopt, QStringLiteral("Import"),
                apiFailure ? std::optional<int>(apiFailure->statusCode()) : std::nullopt);
        }
        if (settled) settled(next->seq, false);
        if (next->target == ImportWrite::Target::wholeImport) {
            through = false;
            break;
        }
        after = next->seq;
    }
    // Whoever reads the outbox next finds it exact.
    co_await removeSent();
    if (!self) co_return false;
    if (changed) emit pendingChanged();
    co_return through;
}

// ---- The one-off upload ----

QCoro::Task<QList<ImportWrite>> BackendOracleImportRepository::recordElsewhere(QList<ImportWrite> writes) {
    QPointer<BackendOracleImportRepository> self(this);
    co_await localTurn();
    if (!self) co_return writes;
    // The outbox shares the box's file: nothing else writes it meanwhile.
    m_bulkWriting = true;
    auto work = [path = box().filePath(), writes]() mutable {
        Box::writeElsewhere(path, Box::EncodedChange{}, [&](QSqlDatabase& d) {
            ImportOutbox::ensureTables(d);
            for (ImportWrite& w : writes) ImportOutbox::record(d, w);
        });
        return writes;
    };
    std::exception_ptr failure;
    try {
        writes = co_await runOnWorkerThread(std::move(work));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return writes;
    m_bulkWriting = false;
    m_localTurn.wakeAll();
    if (failure) std::rethrow_exception(failure);
    co_return writes;
}

QCoro::Task<BackendOracleImportRepository::RowUpload> BackendOracleImportRepository::uploadRows(
    UploadProgress onSent) {
    QPointer<BackendOracleImportRepository> self(this);
    RowUpload result;
    const QString me = account();
    const quint64 generation = m_generation;
    // The numbers alone: each row's body is made when its turn comes.
    QList<qint64> numbers;
    numbers.reserve(rowsView().size());
    for (const ImportedCompany& r : rowsView()) numbers.append(r.sourceRow);
    const int all = int(numbers.size());
    if (all == 0) co_return result;
    QSet<qint64> open;  // this upload's writes without an outcome yet
    QSet<qint64> refusedOnce;
    bool secondTry = false;
    int done = 0;
    const auto count = [&](bool uploaded) {
        ++done;
        if (uploaded)
            ++result.uploaded;
        else
            ++result.failed;
        if (onSent) onSent(done, all);
    };
    Settled settled = [&](qint64 seq, bool taken) {
        if (!open.contains(seq)) return;
        const bool refused = !taken;
        if (refused && !secondTry) {
            refusedOnce.insert(seq);  // one more try once every row has had its first
            return;
        }
        open.remove(seq);
        count(!refused);
    };

    // A batch at a time: queued on a worker (a hundred thousand outbox records written here would
    // hold the window for minutes), then sent, so the count rises from the first batch on and other
    // writes take their turn between batches.
    qsizetype next = 0;
    while (next < numbers.size()) {
        if (account() != me || m_generation != generation) break;  // another import or account now
        QList<ImportWrite> batch;
        const qsizetype end = std::min<qsizetype>(numbers.size(), next + kUploadBatch);
        for (; next < end; ++next) {
            // A row filed away meanwhile has nothing to send, and its waiting removal must stay.
            if (!rowAt(numbers.at(next))) {
                count(true);
                continue;
            }
            ImportWrite w = import_store::rowWrite(numbers.at(next));
            w.account = me;
            batch.append(w);
        }
        if (batch.isEmpty()) continue;
        batch = co_await recordElsewhere(std::move(batch));
        if (!self) co_return result;
        for (const ImportWrite& w : std::as_const(batch)) open.insert(w.seq);
        co_await acquire();
        if (!self) co_return result;
        bool through = false;
        try {
            through = co_await drain(false, settled);
        } catch (...) {
            if (self) release();
            throw;
        }
        if (!self) co_return result;
        release();
        // The backend is out of reach, or a start or clear waits: the rest is not queued behind.
        if (!through) break;
    }
    // Rows never queued (the backend out of reach, the import changed hands) were not sent.
    for (; next < numbers.size(); ++next) count(false);
    if (!refusedOnce.isEmpty()) {
        co_await acquire();
        if (!self) co_return result;
        secondTry = true;
        try {
            co_await drain(true, settled);
        } catch (...) {
            if (self) release();
            throw;
        }
        if (!self) co_return result;
        release();
    }
    // What a newer write replaced, or another sender sent, went with it; what is still queued
    // waits or was refused.
    QSet<qint64> queued;
    for (const ImportWrite& w : outbox().pendingFor(me))
        if (!m_sent.contains(w.seq)) queued.insert(w.seq);
    for (qint64 seq : std::as_const(open)) count(!queued.contains(seq));
    co_return result;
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

    // Writes that wait take their bodies from the rows: those are read on workers first.
    if (firstUnsentAfter(account(), 0)) {
        co_await readRows();
        if (!self) co_return result;
    }
    // Opening the screen sends again what the backend refused before, too.
    co_await drain(true);
    if (!self) co_return result;
    const QString me = account();
    // What waits to be sent is newer than the backend's copy: the local copy stays.
    if (firstUnsentAfter(me, 0)) co_return result;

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
    if (local && local->total == total && local->cursor == cursor) {
        co_await readRows();
        if (!self) co_return result;
        if (rowsView().size() == rowCount) co_return result;
    }

    QJsonValue full;
    try {
        // Every row: the collection's room, parsed off the window's thread.
        const QString path = import_store::currentPath();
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
    if (account() != me || firstUnsentAfter(me, 0)) co_return result;  // changed meanwhile

    // The rows are read on a worker, which also lets go of the reply there.
    auto read = [reply = std::move(full)]() mutable {
        QList<ImportedCompany> rows;
        {
            const QJsonArray list = reply.toObject().value(QStringLiteral("rows")).toArray();
            rows.reserve(list.size());
            for (const QJsonValue& element : list)
                if (element.isObject()) rows.append(ImportedCompany::fromJson(element.toObject()));
        }
        reply = QJsonValue();
        return rows;
    };
    BulkChange change;
    change.clearFirst = true;
    change.job = job.toObject().toVariantMap();
    change.rows = co_await runOnWorkerThread(std::move(read));
    if (!self) co_return result;
    if (account() != me || firstUnsentAfter(me, 0)) co_return result;  // changed meanwhile
    ++m_generation;
    QList<ImportWrite> none;
    co_await applyBulk(std::move(change), std::move(none), true);
    if (!self) co_return result;
    result.tookBackendCopy = true;
    if (const std::optional<QDateTime> at = updatedAtOf(job.toObject())) result.backendUpdatedAt = at;
    co_return result;
}

}  // namespace kelvanto
