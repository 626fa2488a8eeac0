#pragma once

#include "core/api/api_client.h"
#include "features/watchlist/data/watched_company.h"
#include "features/watchlist/data/watchlist_outbox.h"

#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QSet>

#include <memory>
#include <optional>

namespace kelvanto {

class Box;

// The shared watch list: on the backend under "/watchlist" and in full in the box "watchlist".
// Local first: every change goes into the box before the backend is called, and a change the
// backend cannot take yet (unreachable, 503) waits in a persisted outbox that is replayed, in
// order, before the next load and whenever flushPending() runs. Screens follow the box through
// entriesChanged() and show what still waits through isWaiting() and waitingChanged().
class BackendOracleWatchlistRepository : public QObject {
    Q_OBJECT
public:
    explicit BackendOracleWatchlistRepository(ApiClient& api, QObject* parent = nullptr);
    ~BackendOracleWatchlistRepository() override;
    ApiClient& api() const { return m_api; }

    // The whole list, sorted; the box when the backend cannot be reached (status 0 or 503) or
    // its reply has the wrong shape. Other failures propagate.
    QCoro::Task<QList<WatchedCompany>> all();
    // Whether the last all() gave the box's copy, the backend not answering (status 0 or 503).
    bool lastListWasHeldCopy() const { return m_lastListHeld; }
    // The box's copy of the whole list, sorted as all() gives it, at once; no backend call.
    QList<WatchedCompany> heldCopy() const { return sorted(readMirror()); }
    // The box's entry, at once; no backend call.
    std::optional<WatchedCompany> get(const QString& companyNumber) const;
    QCoro::Task<bool> isWatched(QString companyNumber);
    // Whether the box has taken the backend's list in this run. Until then it holds what the last
    // run left, nothing at all on a first start: a page that shows one company's watch state
    // reads the list first.
    bool hasReadList() const { return m_readList; }

    // Each writes the box first. Unreachable backend: completes normally, the change waits.
    // Any other failure reaches the caller: a definite refusal puts the box entry back first;
    // after a 503 the change stays in the box and waits.
    QCoro::Task<void> add(WatchedCompany company);
    // Puts a removed record back whole (the undo of a removal), as add() does, with the body that
    // carries its tick, validation source and the rest the write body leaves out.
    QCoro::Task<void> restore(WatchedCompany company);
    QCoro::Task<void> addAll(QList<WatchedCompany> companies);
    QCoro::Task<void> remove(QString companyNumber);
    QCoro::Task<WatchedCompany> setValidated(QString companyNumber, bool validated);

    // Replays the waiting changes (e.g. when the backend is back); never throws for the backend.
    QCoro::Task<void> flushPending();
    int pendingChangeCount();
    // Whether a change of this company has not reached the backend yet.
    bool isWaiting(const QString& companyNumber);
    // Why the waiting changes were not taken, when the last send did not reach the backend or the
    // backend was busy; none when a send went out and its answer never came (it may have been taken).
    std::optional<ApiException> notTakenBecause() const;

    // The order of all(): overdue first, then by next accounts date (dated before undated),
    // undated companies by lower-cased name.
    static QList<WatchedCompany> sorted(QList<WatchedCompany> companies);
    // The entries of a GET "/watchlist" reply: a bare list or {"items": list}. Any other shape
    // throws std::runtime_error, so a wrong reply is never taken for an empty list.
    static QJsonArray replyItems(const QJsonValue& reply);

    // A failure of a change after which the change still stands in the box and waits for the
    // backend (unreachable, or busy with 503).
    static bool changeStands(const ApiException& e) { return e.statusCode() == 0 || e.statusCode() == 503; }

    // Where the outbox lives; by default beside the box "watchlist" (tests may move it).
    void setOutboxPath(const QString& path);

signals:
    // Every drain of the outbox has ended.
    void drained();
    // The box entries of these companies were changed here: by a change made through this
    // repository, put back after the backend refused it, or completed by the backend's answer.
    // (A load that replaces the whole box says nothing: its caller has the list.)
    void entriesChanged(const QStringList& companyNumbers);
    // The set of companies with a change still waiting for the backend has changed.
    void waitingChanged();

private:
    struct Outcome {
        bool sent = false;
        std::optional<ApiException> error;
        QJsonValue reply;
    };

    Box& box() const;
    WatchlistOutbox& outbox();
    QList<WatchedCompany> readMirror() const;
    std::optional<WatchedCompany> readEntry(const QString& key, const QVariant& stored) const;
    void reportUnreadable(const QString& key, const UnreadableRecord& e) const;
    void reapplyPending();
    void putBack(const WatchlistChange& change);
    void applyValidatedReply(const QString& companyNumber, const QJsonValue& reply);
    QCoro::Task<void> putOne(WatchedCompany company, QJsonObject body);
    QCoro::Task<QJsonValue> send(WatchlistChange change);
    QCoro::Task<void> drain();
    // Appends to the outbox and tells the screens: the entries are in the box, the change waits.
    qint64 enqueue(const WatchlistChange& change);
    void dequeue(qint64 seq);
    // A backend that answers an empty list while the box holds companies has lost them (or is
    // new): the box goes back to it once per run, as one change of the outbox.
    QCoro::Task<void> reseedFromMirror();
    // Runs the outbox and gives the reply to `seq`, none when it still waits (unreachable).
    QCoro::Task<std::optional<QJsonValue>> settle(qint64 seq);

    ApiClient& m_api;
    QString m_outboxPath;
    std::unique_ptr<WatchlistOutbox> m_outbox;
    bool m_draining = false;
    bool m_reseeded = false;
    bool m_readList = false;
    bool m_lastListHeld = false;
    std::optional<QSet<QString>> m_waiting;
    std::optional<ApiException> m_stall;
    bool m_stallUnanswered = false;  // the stall is a send that went out and got no answer
    QHash<qint64, Outcome> m_outcomes;
    mutable QSet<QString> m_reportedBadKeys;
};

}  // namespace kelvanto
