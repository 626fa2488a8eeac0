#pragma once

#include "core/api/api_client.h"
#include "core/api/write_ticket.h"
#include "features/person_import/data/domain_check.h"
#include "features/person_import/data/staged_person.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

namespace kelvanto {

// The backend's auto-map job: staged e-mail domains matched to register companies.
struct PremapJob {
    bool running = false;
    qint64 total = 0;
    qint64 done = 0;
    qint64 committed = 0;
    qint64 suggested = 0;
    qint64 unresolved = 0;
    bool paused = false;
    bool cancelled = false;
    QString message;

    static PremapJob fromJson(const QJsonObject& o);
    // done / total clamped to 0..1; 0 for a total of 0 or less.
    double progress() const;
    bool operator==(const PremapJob&) const = default;
};

struct AutoResolvedDomain {
    QString domain;
    QString companyNumber;
    QString companyName;
    bool watchAdded = false;
};

struct AutoResolveResult {
    QList<AutoResolvedDomain> resolved;
    QHash<QString, QString> hints;  // domain → better search term; a later hint replaces an earlier one

    static AutoResolveResult fromJson(const QJsonObject& o);
};

struct AcceptDomainResult {
    bool watchAdded = false;
};
struct UnacceptDomainResult {
    bool watchRemoved = false;
};

// The staged people added from companies' contacts, and staging rows put right.
struct ReconcileResult {
    qint64 backfilled = 0;
    qint64 repaired = 0;
};

// The one client of "/person-import": the staging list, uploads, the auto-map job, batch roll-ups,
// register searches, accepting domains, processing, quick imports, status changes and the check of
// one website domain. It keeps nothing; every operation is one request (an upload one per chunk),
// and may be awaited after this object has gone (the client is taken before the first suspension).
// Failures: ApiException from the client; strict::ReplyFormatError (logged once) for a reply of
// the wrong shape.
class PersonImportRepository : public QObject {
    Q_OBJECT
public:
    static constexpr int kUploadChunk = 500;
    // (rows sent so far, all rows)
    using UploadProgress = std::function<void(qint64, qint64)>;

    explicit PersonImportRepository(ApiClient& api, QObject* parent = nullptr)
        : QObject(parent), m_api(&api) {}
    ApiClient& api() const { return *m_api; }

    QCoro::Task<PersonImportListing> listStaged();
    // Chunks of 500 in sheet order, one request in flight, each chunk's JSON written on a worker;
    // progress after each reply. A failure
    // stops the loop: chunks already answered stay staged, and no sums are returned.
    QCoro::Task<PersonUploadResult> uploadStaged(WriteTicket ticket, QList<PersonImportRow> rows,
                                                 UploadProgress onProgress, QString fileName);
    QCoro::Task<ReconcileResult> reconcile(WriteTicket ticket);

    QCoro::Task<PremapJob> startPremap(WriteTicket ticket);
    QCoro::Task<PremapJob> premapStatus();
    QCoro::Task<PremapJob> cancelPremap(WriteTicket ticket);
    // The number of staged people at the domain returned to unmapped.
    QCoro::Task<qint64> clearPremap(WriteTicket ticket, QString domain);

    QCoro::Task<BatchAggregate> aggregate(QList<qint64> ids);
    QCoro::Task<AutoResolveResult> autoResolve(WriteTicket ticket, QStringList domains);
    QCoro::Task<QList<ChCandidate>> chSearch(QString q);
    QCoro::Task<AcceptDomainResult> acceptDomain(WriteTicket ticket, QString companyNumber, QString domain,
                                                 std::optional<QString> companyName = std::nullopt);
    QCoro::Task<UnacceptDomainResult> unacceptDomain(WriteTicket ticket, QString companyNumber,
                                                     QString domain, bool removeWatch);
    QCoro::Task<void> markNotFound(WriteTicket ticket, QStringList domains);
    QCoro::Task<void> unmarkNotFound(WriteTicket ticket, QStringList domains);
    QCoro::Task<PersonProcessResult> processBatch(WriteTicket ticket, QList<qint64> ids,
                                                  std::optional<qint64> listId = std::nullopt);

    QCoro::Task<qint64> quickImportPreview();
    QCoro::Task<QuickImportResult> quickImport(WriteTicket ticket,
                                               std::optional<qint64> listId = std::nullopt);
    QCoro::Task<QList<QuickMatchRow>> quickImportAllMapping();
    QCoro::Task<QuickImportResult> quickImportAll(WriteTicket ticket, QList<qint64> ids);

    QCoro::Task<void> setStatus(WriteTicket ticket, QList<qint64> ids, PersonImportStatus status);
    QCoro::Task<void> deleteRows(WriteTicket ticket, QList<qint64> ids);

    // Which registered company `domain` belongs to: POST "/person-import/check-domain". None when
    // the backend knows no company for it.
    QCoro::Task<std::optional<DomainCheck>> checkDomain(QString domain);

private:
    QPointer<ApiClient> m_api;
};

}  // namespace kelvanto
