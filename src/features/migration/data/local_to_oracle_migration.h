#pragma once

#include "core/api/write_ticket.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>

namespace kelvanto {

class ApiClient;
class BackendCompanyRepository;
class BackendOracleImportRepository;
class WatchedCompany;

// Uploads data that older versions kept only on this computer, once per computer and per kind:
// the watch list, the found e-mail contacts, and the company-import job with its rows. Each kind
// is marked done by its own preference, set only after an upload without failures, so an
// interrupted upload simply runs again next time.
//
// Made on demand; holds only references to long-lived services. The uploads copy what they need
// before their first wait, so the object itself may go away while one runs. A second run of one
// kind while that kind runs returns at once without sending anything.
class LocalToOracleMigration {
public:
    static const QString kWatchlistFlag;  // "local_to_oracle_watchlist_v1"
    static const QString kContactsFlag;   // "local_to_oracle_contacts_v1"
    static const QString kImportFlag;     // "local_to_oracle_import_v1"

    // (rows done, rows in all)
    using Progress = std::function<void(int, int)>;

    LocalToOracleMigration(ApiClient& api, BackendOracleImportRepository& imports,
                           BackendCompanyRepository& companies);

    // Sends the local watch-list companies the backend does not hold yet. Never throws: a
    // failure leaves the flag unset for the next load.
    QCoro::Task<void> runWatchlistIfNeeded();
    // Sends every locally held contact list. Never throws, as above.
    QCoro::Task<void> runContactsIfNeeded();
    // Sends the local import job (unless the backend already holds it) and every row. Gives the
    // number of rows uploaded, or -1 when this call uploaded nothing: the upload was done before,
    // there is no local job, or another run of it is still going (that run reports its own
    // result). Throws ApiException: status 0 when rows failed, or when the backend holds a
    // different import; the backend's failure of the import check or of the job's creation.
    QCoro::Task<int> migrateImport(WriteTicket ticket, Progress onProgress = {});

    // The body of one watch-list upload.
    static QJsonObject watchBody(const WatchedCompany& company);

private:
    ApiClient& m_api;
    BackendOracleImportRepository& m_imports;
    BackendCompanyRepository& m_companies;
};

}  // namespace kelvanto
