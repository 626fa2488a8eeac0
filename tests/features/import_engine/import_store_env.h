#pragma once

#include "await_task.h"
#include "core/api/api_client.h"
#include "core/cache/hive_boxes.h"
#include "core/diagnostics/error_log.h"
#include "fake_backend.h"
#include "features/import/data/backend_oracle_import_repository.h"
#include "platform/box_store/box_store.h"
#include "tcp_relay.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace kelvanto::test {

// The import store on real SQLite files in a temporary folder, talking to the fake backend
// through a relay that can be cut (the backend unreachable, status 0) and opened again. The
// signed-in account can be switched; each account's requests carry its own token.
struct ImportStoreEnv {
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    std::unique_ptr<BoxStore> store;
    FakeBackend backend;
    std::unique_ptr<TcpRelay> relay;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<BackendOracleImportRepository> repo;
    QString account = QStringLiteral("alice");

    ImportStoreEnv() {
        ErrorLog::resetForTests();
        if (!backend.start()) qFatal("fake backend did not start");
        relay = std::make_unique<TcpRelay>(QStringLiteral("127.0.0.1:%1").arg(backend.port()));
        if (!relay->open()) qFatal("relay did not open");
        ApiClientOptions options{QUrl(QStringLiteral("http://") + relay->address())};
        options.connectTimeout = std::chrono::milliseconds(3000);
        api = std::make_unique<ApiClient>(options);
        api->setTokenSource([this]() -> QCoro::Task<std::optional<QString>> {
            co_return QStringLiteral("token-") + account;
        });
        // Every write is taken unless a test says otherwise.
        backend.on("POST", QStringLiteral("/imports"), FakeReply::empty(201));
        backend.on("PUT", QStringLiteral("/imports/current/**"), FakeReply::empty(204));
        backend.on("DELETE", QStringLiteral("/imports/current/**"), FakeReply::empty(204));
        backend.on("DELETE", QStringLiteral("/imports/current"), FakeReply::empty(204));
        open();
    }
    ~ImportStoreEnv() { close(); }
    ImportStoreEnv(const ImportStoreEnv&) = delete;
    ImportStoreEnv& operator=(const ImportStoreEnv&) = delete;

    // A fresh start of the program on the same files.
    void open() {
        store = std::make_unique<BoxStore>(dir->path());
        HiveBoxes::openAll(*store);
        repo = std::make_unique<BackendOracleImportRepository>(*api);
        repo->setAccountSource([this] { return account; });
    }
    void close() {
        repo.reset();
        HiveBoxes::reset();
        store.reset();
    }
    void reopen() {
        close();
        open();
    }

    void offline() { relay->cut(); }
    void online() { relay->open(); }

    Box& box() { return HiveBoxes::importResultsBox(); }

    // "METHOD path" of every request, in the order the backend got them.
    QStringList log() const {
        QStringList out;
        for (const FakeRequest& r : backend.requests())
            out.append(QString::fromLatin1(r.method) + u' ' + r.path);
        return out;
    }

    // The backend's stored import as "/imports/current" gives it back.
    void serveImport(const ImportJob& job, const QList<ImportedCompany>& rows) {
        QJsonArray list;
        for (const ImportedCompany& r : rows) list.append(r.toJson());
        QJsonObject meta;
        meta.insert(QStringLiteral("job"), job.toJson());
        meta.insert(QStringLiteral("rowCount"), rows.size());
        backend.onJson("GET", QStringLiteral("/imports/current/meta"), meta);
        QJsonObject full;
        full.insert(QStringLiteral("job"), job.toJson());
        full.insert(QStringLiteral("rows"), list);
        backend.onJson("GET", QStringLiteral("/imports/current"), full);
    }
};

inline ImportedCompany importRow(qint64 n, const QString& name, ImportStatus status = ImportStatus::pending) {
    return ImportedCompany(n, name, QString(), QString(), status);
}

inline ImportJob importJob(qint64 total, qint64 cursor = 0,
                           const QString& file = QStringLiteral("list.xlsx")) {
    ImportJob j;
    j.sourceFileName = file;
    j.total = total;
    j.cursor = cursor;
    return j;
}

}  // namespace kelvanto::test
