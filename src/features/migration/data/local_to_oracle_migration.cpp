#include "features/migration/data/local_to_oracle_migration.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/api_path.h"
#include "core/cache/hive_boxes.h"
#include "core/util/json_read.h"
#include "core/util/plural.h"
#include "core/util/qstr.h"
#include "features/company/data/backend_company_repository.h"
#include "features/import/data/backend_oracle_import_repository.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "features/watchlist/data/watched_company.h"
#include "platform/preferences/preferences.h"

#include <QDebug>
#include <QJsonArray>
#include <QPointer>
#include <QSet>

#include <stdexcept>

namespace kelvanto {

const QString LocalToOracleMigration::kWatchlistFlag = QStringLiteral("local_to_oracle_watchlist_v1");
const QString LocalToOracleMigration::kContactsFlag = QStringLiteral("local_to_oracle_contacts_v1");
const QString LocalToOracleMigration::kImportFlag = QStringLiteral("local_to_oracle_import_v1");

namespace {

void debugLine(const QString& line) {
    qDebug().noquote() << line;
}

// One run per kind at a time, across every instance (they are made on demand).
bool g_watchlistRunning = false;
bool g_contactsRunning = false;
bool g_importRunning = false;

class RunningMark {
public:
    explicit RunningMark(bool& flag) : m_flag(flag) { m_flag = true; }
    ~RunningMark() { m_flag = false; }
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;

private:
    bool& m_flag;
};

// The company numbers in a GET "/watchlist" reply: a bare list or {"items": list}, each entry
// snake_case or camelCase. Another shape fails the read, so nothing is sent on a guess.
QSet<QString> heldNumbers(const QJsonValue& reply) {
    QSet<QString> numbers;
    for (const QJsonValue& item : BackendOracleWatchlistRepository::replyItems(reply)) {
        if (!item.isObject()) continue;
        const QString number = json::text(item.toObject(), S("companyNumber"));
        if (!number.isEmpty()) numbers.insert(number);
    }
    return numbers;
}

QCoro::Task<void> uploadWatchlist(WriteTicket ticket, ApiClient* api) {
    if (Preferences::boolean(LocalToOracleMigration::kWatchlistFlag) || g_watchlistRunning) co_return;
    RunningMark running(g_watchlistRunning);

    QList<WatchedCompany> local;
    {
        const Box& box = HiveBoxes::watchlistBox();
        if (box.isEmpty()) {
            Preferences::setBool(LocalToOracleMigration::kWatchlistFlag, true);
            co_return;
        }
        for (const auto& [key, value] : box.entries()) {
            try {
                local.append(WatchedCompany::fromMap(asStringKeyedMap(value)));
            } catch (const UnreadableRecord&) {
                // A damaged entry can never be sent; it must not hold the upload back for good.
            }
        }
    }

    int uploaded = 0;
    try {
        // Only what the backend lacks: the box may be older than the shared list, and a PUT
        // would overwrite a colleague's newer copy.
        const QString listPath = apiPath({S("watchlist")});
        const QSet<QString> held = co_await api->getCollection(listPath, heldNumbers);
        for (const WatchedCompany& company : local) {
            if (held.contains(company.companyNumber)) continue;
            const QString path = apiPath({S("watchlist"), company.companyNumber});
            const QJsonObject body = LocalToOracleMigration::watchBody(company);
            co_await api->write(ticket, "PUT", path, body);
            ++uploaded;
        }
    } catch (const ApiException& e) {
        debugLine(S("[migration] watch list deferred (") + QString::number(e.statusCode()) + S("): ") +
                  e.message());
        co_return;
    } catch (const std::exception& e) {
        debugLine(S("[migration] watch list deferred (unexpected): ") + QString::fromUtf8(e.what()));
        co_return;
    }
    Preferences::setBool(LocalToOracleMigration::kWatchlistFlag, true);
    debugLine(S("[migration] watch list -> oracle: uploaded ") + QString::number(uploaded) +
              S(" companies."));
}

QCoro::Task<void> uploadContacts(WriteTicket ticket, QPointer<BackendCompanyRepository> companies) {
    if (Preferences::boolean(LocalToOracleMigration::kContactsFlag) || g_contactsRunning || !companies)
        co_return;
    RunningMark running(g_contactsRunning);
    int sent = 0;
    try {
        sent = co_await companies->uploadAllContacts(ticket);
    } catch (const ApiException& e) {
        debugLine(S("[migration] contacts deferred: ") + e.toString());
        co_return;
    } catch (const std::exception& e) {
        debugLine(S("[migration] contacts deferred: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    Preferences::setBool(LocalToOracleMigration::kContactsFlag, true);
    debugLine(S("[migration] contacts -> oracle: uploaded ") + QString::number(sent) + S(" companies."));
}

// The backend's current job, or none. Only a 404, a reply without a job or an empty reply mean
// none: any other failure must not lead to starting a second import over the first.
QCoro::Task<std::optional<QJsonObject>> backendJob(ApiClient* api) {
    const QString path = apiPath({S("imports"), S("current")});
    QJsonValue reply;
    try {
        // The whole import, rows included: the collection's room.
        const auto asIs = [](const QJsonValue& value) { return value; };
        reply = co_await api->getCollection(path, asIs);
    } catch (const ApiException& e) {
        if (e.statusCode() != 404) throw;
        co_return std::nullopt;
    }
    if (reply.isNull() || reply.isUndefined()) co_return std::nullopt;
    if (reply.isObject()) {
        const QJsonValue job = reply.toObject().value(S("job"));
        if (job.isNull() || job.isUndefined()) co_return std::nullopt;
        if (job.isObject()) co_return job.toObject();
    }
    throw ApiException(0, S("The server's reply about its current import could not be read."));
}

QCoro::Task<int> uploadImport(WriteTicket ticket, ApiClient* api,
                              QPointer<BackendOracleImportRepository> imports, ImportJob job,
                              LocalToOracleMigration::Progress onProgress) {
    const std::optional<QJsonObject> held = co_await backendJob(api);
    if (held) {
        // The backend answers in the local form; camelCase is read too.
        const QString heldName = json::text(*held, S("sourceFileName"));
        const qint64 heldTotal = json::integer(*held, S("total"));
        if (heldName != job.sourceFileName || heldTotal != job.total)
            throw ApiException(0,
                               QStringLiteral("The server already holds a different import (\"%1\", %2), so "
                                              "this computer's import (\"%3\", %4) was not uploaded.")
                                   .arg(heldName, countOf(heldTotal, u"row", u"rows"), job.sourceFileName,
                                        countOf(job.total, u"row", u"rows")));
    } else {
        QJsonObject body;
        body.insert(S("job"), job.toBackendJson());
        body.insert(S("rows"), QJsonArray());
        const QString path = apiPath({S("imports")});
        co_await api->write(ticket, "POST", path, body);
    }
    if (!imports) co_return -1;

    // The rows go through the import store's queue, each as it is when its turn comes, so a run
    // saving rows meanwhile is never overwritten by an older copy.
    BackendOracleImportRepository::UploadProgress sent = [onProgress](int done, int all) {
        if (onProgress && (done % 200 == 0 || done == all)) onProgress(done, all);
    };
    const BackendOracleImportRepository::RowUpload result = co_await imports->uploadRows(std::move(sent));
    const int all = result.uploaded + result.failed;
    const int uploaded = result.uploaded;
    const int failed = result.failed;

    QString line = S("[migration] import -> oracle: uploaded ") + QString::number(uploaded) + S("/") +
                   QString::number(all) + S(" rows");
    if (failed > 0)
        line += S(" (") + QString::number(failed) + QStringLiteral(" failed — press Upload again to retry)");
    debugLine(line + S("."));

    if (failed > 0)
        throw ApiException(0,
                           QStringLiteral("%1 of %2 uploaded; %3 failed. Press \"Upload to server\" again to "
                                          "retry the rest.")
                               .arg(uploaded)
                               .arg(all)
                               .arg(failed));
    Preferences::setBool(LocalToOracleMigration::kImportFlag, true);
    co_return uploaded;
}

QCoro::Task<int> runImport(WriteTicket ticket, ApiClient* api, BackendOracleImportRepository* imports,
                           LocalToOracleMigration::Progress onProgress) {
    if (Preferences::boolean(LocalToOracleMigration::kImportFlag) || g_importRunning) co_return -1;
    RunningMark running(g_importRunning);
    const std::optional<ImportJob> job = imports->loadJob();
    if (!job) {
        Preferences::setBool(LocalToOracleMigration::kImportFlag, true);
        co_return -1;
    }
    co_return co_await uploadImport(ticket, api, QPointer<BackendOracleImportRepository>(imports), *job,
                                    std::move(onProgress));
}

}  // namespace

LocalToOracleMigration::LocalToOracleMigration(ApiClient& api, BackendOracleImportRepository& imports,
                                               BackendCompanyRepository& companies)
    : m_api(api), m_imports(imports), m_companies(companies) {}

QCoro::Task<void> LocalToOracleMigration::runWatchlistIfNeeded() {
    // The one-time upload resumes where it stopped and sends only what the server lacks: a way out.
    return uploadWatchlist(WriteTicket::wayOut(WriteTicket::WayOut::migrationUpload), &m_api);
}

QCoro::Task<void> LocalToOracleMigration::runContactsIfNeeded() {
    return uploadContacts(WriteTicket::wayOut(WriteTicket::WayOut::migrationUpload),
                          QPointer<BackendCompanyRepository>(&m_companies));
}

QCoro::Task<int> LocalToOracleMigration::migrateImport(WriteTicket ticket, Progress onProgress) {
    return runImport(ticket, &m_api, &m_imports, std::move(onProgress));
}

QJsonObject LocalToOracleMigration::watchBody(const WatchedCompany& company) {
    // The shared write body without the fields this upload leaves to the backend.
    static const QStringList keys{
        S("companyNumber"),   S("companyName"),          S("status"),
        S("accountsNextDue"), S("accountsLastMadeUpTo"), S("accountsOverdue"),
        S("addedAt"),         S("lastRefreshed"),        S("website"),
        S("linkedinUrl"),     S("twitterUrl"),           S("facebookUrl"),
        S("instagramUrl"),    S("youtubeUrl"),           S("whatsapp"),
    };
    const QJsonObject full = company.toBody();
    QJsonObject body;
    for (const QString& key : keys) body.insert(key, full.value(key));
    return body;
}

}  // namespace kelvanto
