#pragma once

#include "core/api/api_client.h"
#include "features/import/data/import_outbox.h"
#include "features/import/data/import_repository.h"
#include "features/import/data/import_wait_list.h"
#include "platform/box_store/box_store.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

namespace kelvanto {

// The one current company import: its job and rows, kept in the box "import_results" (rows
// under their source row number, the job under kJobKey) and mirrored to the backend under
// "/imports".
//
// Every backend write is recorded in an outbox in the same transaction as its local change and
// sent in order, for the signed-in account only; it leaves the outbox when the backend takes it,
// when a newer write replaces it, or when the user discards it. A write the backend refuses (a
// status other than 0 and 503) stays, marked refused, and is sent again when asked (a resumed
// run, the screen opening, "Send again"). So nothing done offline or refused is lost, and a start
// always reaches the backend before the rows of that import. A row or job write carries the row
// or job as it is when sent, never an older copy. The local import belongs to the account that
// wrote it: other accounts read nothing from it.
class BackendOracleImportRepository : public QObject, public ImportRepository {
    Q_OBJECT
public:
    // 2^32 - 16: out of reach of any row number.
    static constexpr qint64 kJobKey = 4294967280LL;
    // The start carries every row; a 50,000-row body needs far more than the default wait.
    static constexpr std::chrono::milliseconds kStartReceiveTimeout{300'000};
    static constexpr std::chrono::milliseconds kStartRetrySpacing{60'000};
    // More rows than this in one append go to the backend as the whole import in one request.
    static constexpr int kRowsSentOneByOne = 500;
    // The one-off upload queues this many rows at a time.
    static constexpr int kUploadBatch = 1000;

    explicit BackendOracleImportRepository(ApiClient& api, QObject* parent = nullptr);
    ApiClient& api() const { return m_api; }

    // The signed-in account's id; empty when nobody is signed in. Without a source, empty.
    using AccountSource = std::function<QString()>;
    void setAccountSource(AccountSource source) { m_account = std::move(source); }

    // Local reads: immediate, no backend call, never failing on a missing or unreadable entry;
    // nothing for an account other than the one the local import belongs to.
    std::optional<ImportJob> loadJob() const override;
    std::optional<ImportedCompany> row(qint64 sourceRow) const override;
    // Every stored row (never the job), by source row number ascending. A shared copy of the
    // decoded rows: the box is decoded once, and each write here updates its own rows.
    QList<ImportedCompany> allRows() const override;
    // The same rows without a copy; valid until the next write. Empty for another account.
    const QList<ImportedCompany>& rowsView() const;
    // The stored row under `sourceRow` without a copy; null when there is none. Valid until the
    // next write.
    const ImportedCompany* rowAt(qint64 sourceRow) const;
    // The highest stored row number, read from the keys alone; none without rows.
    std::optional<qint64> highestRowNumber() const;
    // The stored rows numbered 0 to `below` - 1, in all and by status. Kept up to date by every
    // write (a large one hands them over from the worker that wrote its rows), so asking costs
    // nothing however many rows there are.
    struct StatusCounts {
        qint64 rows = 0;
        QHash<ImportStatus, qint64> byStatus;  // no status with none
    };
    StatusCounts statusCounts(qint64 below) const;

    // Writes change the box first (one transaction with their outbox entry), then send what waits.
    // A refusal of the write itself (a status other than 0 and 503, or another error) reaches the
    // caller; the local change stays. With the box writable (see whenWritable()), a row or job is
    // in the box, and readable, before saveRow() or saveJob() first returns to its caller.
    QCoro::Task<void> saveJob(ImportJob job) override;
    QCoro::Task<void> saveRow(ImportedCompany row) override;
    QCoro::Task<void> removeRows(QList<qint64> sourceRows) override;
    QCoro::Task<void> startJob(ImportJob job, QList<ImportedCompany> rows) override;
    // New rows and the job that counts them, in one local change (nothing can come between them).
    QCoro::Task<void> appendRows(QList<ImportedCompany> rows, ImportJob job);
    QCoro::Task<void> clear() override;
    // Sends what waits, then takes the backend's copy when it differs, but only while nothing of
    // this account waits to be sent. Backend failures are swallowed.
    QCoro::Task<ImportHydration> hydrate() override;

    // Sends the signed-in account's waiting writes (the backend is back, or someone signed in);
    // with `refusedToo` also those the backend refused before. Never throws for a refusal.
    QCoro::Task<void> resendPending(bool refusedToo = false);
    // Writes of this account still waiting for the backend, refused ones included.
    int pendingCount() const;
    // Writes of this account the backend refused, kept until taken or discarded.
    int refusedCount() const;
    // Drops this account's refused writes: the backend's copy stands for them from now on.
    void discardRefused();

    // The one-off upload of the stored rows: every row is queued to be sent as it is when its
    // turn comes (a newer write of a row during the upload replaces the upload's), and sent; a
    // refused row gets one more try at once. The rows are queued (off the window's thread) and
    // sent kUploadBatch at a time. `onSent` hears (rows settled, rows in all).
    struct RowUpload {
        int uploaded = 0;
        int failed = 0;  // still waiting or refused: they stay queued
    };
    using UploadProgress = std::function<void(int done, int all)>;
    QCoro::Task<RowUpload> uploadRows(UploadProgress onSent);

    // Completes once every stored row is decoded in memory. Rows not read yet are read from the
    // box's file and decoded on workers, while writes wait their turn: the window's thread only
    // takes the result. A read that cannot wait meanwhile reads them at once, as ever.
    QCoro::Task<void> readRows();
    // A read of readRows() is under way.
    bool readingRows() const { return m_readingRows; }

    // Completes when the box can be written at once: a large change (written on a worker) is not
    // under way. A job read before this and written after could undo such a change.
    QCoro::Task<void> whenWritable() { return localTurn(); }
    // Some local write waits for the box's file (held by a large change or a read of the rows).
    bool writesWaiting() const { return m_localTurn.hasWaiters(); }

    // Changes with every start, clear and taken backend copy: work begun on an older import
    // drops its writes.
    quint64 generation() const { return m_generation; }

signals:
    // The refused or waiting writes may have changed.
    void pendingChanged();
    // A large change (rows added or removed, a new import) has reached the box.
    void bulkApplied();
    // Rows too few for a large change left the box (a small filing).
    void rowsRemoved();

private:
    static Box& box();
    ImportOutbox outbox() const;
    // Never a null text: the outbox keeps an empty account as "" (nobody signed in).
    QString account() const {
        const QString a = m_account ? m_account() : QString();
        return a.isNull() ? QStringLiteral("") : a;
    }
    // Whether the signed-in account may see the local import; an unowned one is adopted.
    bool mayRead() const;

    // The decoded rows of the box, read once (the box is written by this repository alone, so
    // its writes keep them in step). Rows stored under a key other than their own number keep
    // the box's behaviour: row() reads by key, allRows() orders by number.
    struct RowCache {
        QString box;      // the box's connection: a box opened again is another box
        int entries = 0;  // the box's size when it was last in step
        QList<ImportedCompany> rows;
        QHash<qint64, qsizetype> at;         // box key -> place in rows
        QHash<ImportStatus, qint64> counts;  // the rows in `at`, pending ones as written, by status
        // Rows written while `rows` was shared with a reader (the screen's list, a worker): changing
        // one in place would copy every row on this thread, so they wait here, by place, until a
        // worker has made the cache a list of its own.
        QHash<qsizetype, ImportedCompany> pending;
        bool copying = false;
    };
    const RowCache& cache() const;
    bool cacheInStep() const;
    // Makes the cache of rows read whole (its old rows freed on a worker).
    void takeRead(QList<ImportedCompany> rows, QHash<qint64, qsizetype> at,
                  QHash<ImportStatus, qint64> counts) const;
    // The cache with its pending rows in place (copying the rows here if still shared).
    const RowCache& settledCache() const;
    void settlePending() const;
    // Once `rows` is shared, a worker copies them for the cache alone.
    void ownRowsLater() const;
    QCoro::Task<void> ownRows();
    void dropCache() const { m_cache.reset(); }
    // Keeps the cache in step with a change just applied to the box.
    void cacheApplied(const Box::Change& change) const;
    std::optional<QString> owner() const;

    QCoro::Task<void> write(Box::Change change, QList<ImportWrite> writes, bool takeOwnership);

    // A change too large for the window's thread (a start, an append, a taken backend copy, a
    // large filing): its rows are encoded and written, with their outbox entries, on a worker.
    struct BulkChange {
        bool clearFirst = false;
        QList<qint64> removals;
        QList<ImportedCompany> rows;     // ascending source rows, after every stored row unless clearFirst
        std::optional<QVariantMap> job;  // the job's local form
    };
    // The local part: written off this thread, then taken into the box and the row cache; gives
    // `writes` as recorded.
    QCoro::Task<QList<ImportWrite>> applyBulk(BulkChange change, QList<ImportWrite> writes,
                                              bool takeOwnership);
    // applyBulk, then the writes sent as write() sends them.
    QCoro::Task<void> writeBulk(BulkChange change, QList<ImportWrite> writes, bool takeOwnership);
    // Sends what waits after a local change that recorded `writes`; a refusal of one of them
    // reaches the caller.
    QCoro::Task<void> sendRecorded(QList<ImportWrite> writes);
    // Records `writes` in the outbox from a worker, holding the local turn; gives them as recorded.
    QCoro::Task<QList<ImportWrite>> recordElsewhere(QList<ImportWrite> writes);
    // Completes when no bulk write is in flight: nothing else may write the box's file meanwhile.
    QCoro::Task<void> localTurn();
    // Whether a row or job write can ride on a start still waiting to be sent, whose body is the
    // import as it is when sent.
    bool startCarries() const;
    // The body of a start made from the local copy, built on a worker; none without a job.
    QCoro::Task<std::optional<QByteArray>> startBody();
    // Inside a write's transaction that gives the box to `newOwner`: every other account's write
    // that would take its body from the box when sent takes it now, while the box is still theirs.
    void keepBodiesOfOthers(QSqlDatabase& db, const QString& newOwner) const;
    QCoro::Task<void> acquire();
    void release();
    // With the sending turn held: sends this account's writes in order; refused ones only when
    // `refusedToo`. `settled` hears of each write that left the outbox (taken) or was refused.
    // False when it stopped before the last write it could send (the backend out of reach, a start
    // or clear waiting or refused, another account signed in).
    using Settled = std::function<void(qint64 seq, bool taken)>;
    QCoro::Task<bool> drain(bool refusedToo = false, Settled settled = {});
    // Sent row and job writes leave the outbox kSentBatch at a time, in one transaction: one small
    // commit per row would sync the box's file on the window's thread again and again. A crash
    // before that sends them again, which is harmless (the same row or job as it is then); a
    // start, a clear, a DELETE or a write refused before leaves at once.
    static bool leavesInBatch(const ImportWrite& write);
    // With the box's file free (no bulk write): removes the sent writes set aside.
    void removeSentNow();
    // Waits for the box's file, then removeSentNow().
    QCoro::Task<void> removeSent();
    // A sent or gone write leaves the outbox: set aside for the next batch, or at once.
    QCoro::Task<void> leaveOutbox(qint64 seq, bool inBatch);
    // The account's first write after `seq` not sent already (set aside for removal).
    std::optional<ImportWrite> firstUnsentAfter(const QString& account, qint64 seq) const;
    // The body of a write that takes it from the local copy; none when its row or job is gone.
    std::optional<QJsonValue> bodyOf(const ImportWrite& write) const;
    QCoro::Task<void> send(ImportWrite write, QJsonValue body);

    ApiClient& m_api;
    AccountSource m_account;
    bool m_sending = false;
    ImportWaitList m_sendingTurn;  // writers waiting for the sending turn
    bool m_bulkWriting = false;    // a bulk write, or readRows(), holds the box's file
    bool m_readingRows = false;
    ImportWaitList m_localTurn;  // writers waiting for a bulk write to end
    qint64 m_inFlight = 0;       // the write being sent now
    // When a start waiting for the backend was last tried; a write it carries tries it again
    // only after kStartRetrySpacing, so a large start is not sent again on every row.
    std::optional<qint64> m_startTriedMs;
    quint64 m_generation = 0;
    QSet<qint64> m_waiting;                        // writes whose caller waits for their fate
    QSet<qint64> m_sent;  // writes the backend took, still in the outbox until removeSentNow()
    QHash<qint64, std::exception_ptr> m_refusals;  // their refusals, handed to the caller
    mutable std::optional<RowCache> m_cache;
    // The owner as last read, with the box it was read from; reads ask for it on every call.
    mutable std::optional<std::pair<QString, std::optional<QString>>> m_owner;
};

}  // namespace kelvanto
