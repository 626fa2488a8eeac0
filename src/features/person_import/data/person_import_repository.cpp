/*
 * Builds each request under one path prefix and hands it, with a reader for the reply, to the
 * shared strict helpers, whose task is returned as it is. Only uploadStaged is a coroutine of its
 * own: it writes a chunk's text on a worker, sends it, adds up the reply and goes on to the next.
 * Requests that change data carry the caller's WriteTicket; reads go without one, even where they
 * are sent as a POST. The methods share no state beyond the client pointer.
 */
#include "features/person_import/data/person_import_repository.h"

#include "core/api/strict_requests.h"
#include "core/util/strict_json.h"
#include "core/util/worker_thread.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace kelvanto {

using namespace Qt::StringLiterals;
using strict::NonList;

namespace {

// An empty tail gives the bare prefix, which is the staging list's own path; the other tails bring
// their leading slash.
QString pi(const QString& tail) {
    return u"/person-import"_s + tail;
}

// Order and duplicates are kept, and no ids give an empty array rather than a missing key.
QJsonArray idArray(const QList<qint64>& ids) {
    QJsonArray a;
    for (qint64 id : ids) a.append(QJsonValue(id));
    return a;
}

// The reading form, without a ticket: `how` chooses between a GET and a POST that only reads. The
// client pointer is copied out of the member at the call, so the request need not reach back into
// the repository.
template <typename F>
auto fetch(QPointer<ApiClient> api, strict::Read how, QString path, QJsonValue body, F read,
           ApiQuery query = {}) {
    // The shared helper wants the query before the body, the reverse of this wrapper's order,
    // where it comes last so that it can be left out.
    return strict::fetchAndRead(std::move(api), how, std::move(path), std::move(query), std::move(body),
                                read);
}
// The writing form, told apart by its leading ticket; here the caller names the HTTP method
// itself.
template <typename F>
auto fetch(WriteTicket ticket, QPointer<ApiClient> api, QByteArray method, QString path, QJsonValue body,
           F read, ApiQuery query = {}) {
    return strict::fetchAndRead(ticket, std::move(api), std::move(method), std::move(path), std::move(query),
                                std::move(body), read);
}

}  // namespace

// Start, status and cancel all answer with this shape, so a change here affects all three calls.
PremapJob PremapJob::fromJson(const QJsonObject& o) {
    PremapJob j;
    j.running = strict::flag(o, u"running"_s);
    j.total = strict::integer(o, u"total"_s);
    j.done = strict::integer(o, u"done"_s);
    j.committed = strict::integer(o, u"committed"_s);
    j.suggested = strict::integer(o, u"suggested"_s);
    j.unresolved = strict::integer(o, u"unresolved"_s);
    j.paused = strict::flag(o, u"paused"_s);
    j.cancelled = strict::flag(o, u"cancelled"_s);
    j.message = strict::text(o, u"message"_s);
    return j;
}

double PremapJob::progress() const {
    if (total <= 0) return 0;
    // The casts come before the division: 30 of 120 gives 0.25, where whole-number division would
    // give 0. A count of 130 of 120 is held at 1.
    return std::clamp(double(done) / double(total), 0.0, 1.0);
}

// Keeps the matches and the search hints. The "unresolved" texts are read too, but their value is
// dropped.
AutoResolveResult AutoResolveResult::fromJson(const QJsonObject& o) {
    AutoResolveResult r;
    r.resolved = strict::objects(o, u"resolved"_s, NonList::empty, [](const QJsonObject& e) {
        return AutoResolvedDomain{strict::text(e, u"domain"_s), strict::text(e, u"companyNumber"_s),
                                  strict::text(e, u"companyName"_s), strict::flag(e, u"watchAdded"_s)};
    });
    const auto hints = strict::objects(o, u"hints"_s, NonList::empty, [](const QJsonObject& e) {
        return std::pair{strict::text(e, u"domain"_s), strict::text(e, u"searchHint"_s)};
    });
    // Inserting in reply order is what lets the later hint win: "a.com" with "Acme" and then
    // "a.com" with "Acme Ltd" leaves only "Acme Ltd".
    for (const auto& [domain, hint] : hints) r.hints.insert(domain, hint);
    (void)strict::texts(o, u"unresolved"_s, NonList::empty);
    return r;
}

QCoro::Task<PersonImportListing> PersonImportRepository::listStaged() {
    // The whole staging list: it grows with every upload, so it takes the collection's room.
    const ApiQuery noQuery;
    // A hundred thousand people are read on several threads at once; then, still on the worker,
    // the texts many of them hold alike are made one shared text each.
    auto withRows = [](const QJsonObject& o, QList<StagedPerson> rows) {
        // This has to come before the move below, which gives the rows away.
        shareRepeatedTexts(rows);
        return PersonImportListing::withRows(o, std::move(rows));
    };
    // Each element of "rows" goes through StagedPerson::fromJson first; withRows then receives the
    // reply object together with the finished list.
    return strict::fetchCollectionListAndRead(m_api, pi({}), noQuery, u"rows"_s, NonList::empty,
                                              &StagedPerson::fromJson, withRows);
}

// With no rows the loop never runs: nothing is sent, onProgress is not called, and a default
// result comes back.
QCoro::Task<PersonUploadResult> PersonImportRepository::uploadStaged(WriteTicket ticket,
                                                                     QList<PersonImportRow> rows,
                                                                     UploadProgress onProgress,
                                                                     QString fileName) {
    PersonUploadResult sum;
    const qint64 all = rows.size();
    // Copied before the first co_await, because the repository may be destroyed while this waits.
    // Code after that point must use the local copy and not m_api.
    QPointer<ApiClient> api = m_api;
    const QString path = pi(u"/upload"_s);
    const QByteArray method("POST");
    for (qint64 start = 0; start < all; start += kUploadChunk) {
        // `end` is exclusive and cut to the row count: 1,200 rows go as 0 to 500, 500 to 1,000 and
        // 1,000 to 1,200.
        const qint64 end = std::min(all, start + kUploadChunk);
        // Each chunk's text is written on a worker: a hundred thousand people made into JSON on
        // the window's thread held it for a noticeable moment at every chunk. The rows are shared,
        // not copied, and the text is the one the body object would give.
        auto write = [rows, start, end, fileName] {
            QJsonArray chunk;
            // The lambda is not mutable, so rows[i] is a const access and does not detach the
            // shared list into a full copy.
            for (qint64 i = start; i < end; ++i) chunk.append(rows[i].toJson());
            const QJsonObject body{{u"sourceFileName"_s, fileName}, {u"rows"_s, chunk}};
            return QJsonDocument(body).toJson(QJsonDocument::Compact);
        };
        QByteArray text = co_await runOnWorkerThread(std::move(write));
        // The client may have been destroyed while the worker ran, which turns the QPointer null.
        // The check therefore stands after that wait and before the pointer is used.
        if (!api) throw ApiException(0, u"The backend client is no longer available."_s);
        const QJsonValue reply = co_await api->sendJsonText(ticket, method, path, std::move(text));
        // A reply of the wrong shape throws here, before the sums and the progress are touched,
        // although the chunk has already been sent.
        const PersonUploadResult part =
            strict::readReply(QString::fromLatin1(method), path, reply, &PersonUploadResult::fromJson);
        sum.inserted += part.inserted;
        sum.updated += part.updated;
        sum.skippedNoEmail += part.skippedNoEmail;
        sum.total += part.total;
        // Reports the end of the chunk, so 1,200 rows give 500, 1,000 and 1,200. An exception from
        // the callback would end the upload like any other failure.
        if (onProgress) onProgress(end, all);
    }
    co_return sum;
}

// The body is an empty JSON object, unlike the GET calls, whose `{}` makes a null value.
QCoro::Task<ReconcileResult> PersonImportRepository::reconcile(WriteTicket ticket) {
    return fetch(ticket, m_api, "POST", pi(u"/reconcile"_s), QJsonObject(), [](const QJsonObject& o) {
        return ReconcileResult{strict::integer(o, u"backfilled"_s), strict::integer(o, u"repaired"_s)};
    });
}

QCoro::Task<PremapJob> PersonImportRepository::startPremap(WriteTicket ticket) {
    return fetch(ticket, m_api, "POST", pi(u"/premap"_s), QJsonObject(), &PremapJob::fromJson);
}

// One look at the job, without polling: a caller that follows the progress has to ask again.
QCoro::Task<PremapJob> PersonImportRepository::premapStatus() {
    return fetch(m_api, strict::Read::get, pi(u"/premap/status"_s), {}, &PremapJob::fromJson);
}

QCoro::Task<PremapJob> PersonImportRepository::cancelPremap(WriteTicket ticket) {
    return fetch(ticket, m_api, "POST", pi(u"/premap/cancel"_s), QJsonObject(), &PremapJob::fromJson);
}

QCoro::Task<qint64> PersonImportRepository::clearPremap(WriteTicket ticket, QString domain) {
    return fetch(ticket, m_api, "POST", pi(u"/premap/clear"_s), QJsonObject{{u"domain"_s, domain}},
                 strict::countAt(u"cleared"_s));
}

// Sent as a POST so that a long id list travels in the body, yet marked as a read, hence no
// ticket.
QCoro::Task<BatchAggregate> PersonImportRepository::aggregate(QList<qint64> ids) {
    return fetch(m_api, strict::Read::postToRead, pi(u"/aggregate"_s), QJsonObject{{u"ids"_s, idArray(ids)}},
                 &BatchAggregate::fromJson);
}

QCoro::Task<AutoResolveResult> PersonImportRepository::autoResolve(WriteTicket ticket, QStringList domains) {
    return fetch(ticket, m_api, "POST", pi(u"/auto-resolve"_s),
                 QJsonObject{{u"domains"_s, QJsonArray::fromStringList(domains)}},
                 &AutoResolveResult::fromJson);
}

QCoro::Task<QList<ChCandidate>> PersonImportRepository::chSearch(QString q) {
    // The `{}` stands for the absent body; the search text goes in the query.
    return fetch(m_api, strict::Read::get, pi(u"/ch-search"_s), {},
                 strict::listAt(u"candidates"_s, NonList::empty, &ChCandidate::fromJson),
                 ApiQuery{{u"q"_s, q}});
}

QCoro::Task<AcceptDomainResult> PersonImportRepository::acceptDomain(WriteTicket ticket,
                                                                     QString companyNumber, QString domain,
                                                                     std::optional<QString> companyName) {
    QJsonObject body{{u"companyNumber"_s, companyNumber}};
    // Without a name the key is left out altogether, whereas an empty name is still sent.
    if (companyName) body.insert(u"companyName"_s, *companyName);
    body.insert(u"domain"_s, domain);
    body.insert(u"addToWatch"_s, true);
    // Two further flags are read and dropped; the caller gets only whether a watch entry was
    // added.
    return fetch(ticket, m_api, "POST", pi(u"/accept-domain"_s), body, [](const QJsonObject& o) {
        (void)strict::flag(o, u"websiteStored"_s);
        (void)strict::flag(o, u"watched"_s);
        return AcceptDomainResult{strict::flag(o, u"watchAdded"_s)};
    });
}

// The counterpart of acceptDomain, except that the caller decides about the watch entry:
// `removeWatch` is sent whether true or false.
QCoro::Task<UnacceptDomainResult> PersonImportRepository::unacceptDomain(WriteTicket ticket,
                                                                         QString companyNumber,
                                                                         QString domain, bool removeWatch) {
    const QJsonObject body{
        {u"companyNumber"_s, companyNumber}, {u"domain"_s, domain}, {u"removeWatch"_s, removeWatch}};
    return fetch(ticket, m_api, "POST", pi(u"/unaccept-domain"_s), body, [](const QJsonObject& o) {
        return UnacceptDomainResult{strict::flag(o, u"watchRemoved"_s)};
    });
}

// No reply value is passed on, so success shows only in the task finishing without an exception.
QCoro::Task<void> PersonImportRepository::markNotFound(WriteTicket ticket, QStringList domains) {
    return strict::sendOnly(ticket, m_api, "POST", pi(u"/mark-notfound"_s),
                            QJsonObject{{u"domains"_s, QJsonArray::fromStringList(domains)}});
}

QCoro::Task<void> PersonImportRepository::unmarkNotFound(WriteTicket ticket, QStringList domains) {
    return strict::sendOnly(ticket, m_api, "POST", pi(u"/unmark-notfound"_s),
                            QJsonObject{{u"domains"_s, QJsonArray::fromStringList(domains)}});
}

QCoro::Task<PersonProcessResult> PersonImportRepository::processBatch(WriteTicket ticket, QList<qint64> ids,
                                                                      std::optional<qint64> listId) {
    // Callers cannot change the two switches: watching is always asked for and the "chLookup" step
    // never is.
    QJsonObject body{{u"ids"_s, idArray(ids)}, {u"addToWatch"_s, true}, {u"chLookup"_s, false}};
    strict::putIf(body, u"listId"_s, listId);
    return fetch(ticket, m_api, "POST", pi(u"/process"_s), body, &PersonProcessResult::fromJson);
}

QCoro::Task<qint64> PersonImportRepository::quickImportPreview() {
    return fetch(m_api, strict::Read::get, pi(u"/quick-import/preview"_s), {}, strict::countAt(u"matched"_s));
}

// No ids are sent, so the choice of rows is left to the backend; quickImportAll instead names its
// rows.
QCoro::Task<QuickImportResult> PersonImportRepository::quickImport(WriteTicket ticket,
                                                                   std::optional<qint64> listId) {
    QJsonObject body{{u"addToWatch"_s, true}};
    strict::putIf(body, u"listId"_s, listId);
    return fetch(ticket, m_api, "POST", pi(u"/quick-import"_s), body, &QuickImportResult::fromJson);
}

QCoro::Task<QList<QuickMatchRow>> PersonImportRepository::quickImportAllMapping() {
    return fetch(m_api, strict::Read::get, pi(u"/quick-import-all/mapping"_s), {},
                 strict::listAt(u"report"_s, NonList::empty, &QuickMatchRow::fromJson));
}

QCoro::Task<QuickImportResult> PersonImportRepository::quickImportAll(WriteTicket ticket, QList<qint64> ids) {
    return fetch(ticket, m_api, "POST", pi(u"/quick-import-all"_s),
                 QJsonObject{{u"ids"_s, idArray(ids)}, {u"addToWatch"_s, true}},
                 &QuickImportResult::fromJson);
}

// The status goes out under its wire name, not as the enum's number.
QCoro::Task<void> PersonImportRepository::setStatus(WriteTicket ticket, QList<qint64> ids,
                                                    PersonImportStatus status) {
    return strict::sendOnly(
        ticket, m_api, "POST", pi(u"/set-status"_s),
        QJsonObject{{u"ids"_s, idArray(ids)}, {u"status"_s, person_import_status::wireName(status)}});
}

// An empty id list is not filtered out here; the request still goes, with an empty array.
QCoro::Task<void> PersonImportRepository::deleteRows(WriteTicket ticket, QList<qint64> ids) {
    return strict::sendOnly(ticket, m_api, "POST", pi(u"/delete"_s), QJsonObject{{u"ids"_s, idArray(ids)}});
}

// The reader returns an optional, so an unknown domain arrives as an empty result, while a failed
// request arrives as an exception.
QCoro::Task<std::optional<DomainCheck>> PersonImportRepository::checkDomain(QString domain) {
    return fetch(m_api, strict::Read::postToRead, pi(u"/check-domain"_s), QJsonObject{{u"domain"_s, domain}},
                 &DomainCheck::fromJson);
}

}  // namespace kelvanto

#include "moc_person_import_repository.cpp"
