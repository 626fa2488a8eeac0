#pragma once

// The trial backend in process, with its whole seed and every rule, and the program's own backend
// client signed in as the trial stack's administrator. Tests write through the program's
// repositories and read back through the reads its screens make, from a fresh local store when
// they ask, so a change that stayed only on this computer does not count as kept.

#include "await_task.h"
#include "fake_backend.h"
#include "fake_firebase_tokens.h"
#include "rules/trial_rules.h"
#include "trial_store.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/cache/hive_boxes.h"
#include "core/diagnostics/error_log.h"
#include "platform/box_store/box_store.h"
#include "platform/preferences/preferences.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace kelvanto::test {

class TrialRoundTrip {
public:
    static inline const QString kUid = QStringLiteral("trial-admin-uid");
    static inline const QString kEmail = QStringLiteral("admin@kelvanto.test");

    // Seeds and rules as the trial backend starts them. Check ok() before use.
    explicit TrialRoundTrip(const QString& seedFolder) {
        ErrorLog::resetForTests();
        m_backend = std::make_unique<FakeBackend>();
        m_store = std::make_unique<trial::TrialStore>(*m_backend);
        if (m_store->addSeedFolder(QDir(seedFolder), &m_error) < 0) return;
        m_error.clear();
        trial::installTrialRules(*m_store);
        if (!m_backend->start()) {
            m_error = QStringLiteral("the backend cannot listen");
            return;
        }
        ApiClientOptions o;
        o.baseUrl = m_backend->baseUrl();
        m_api = std::make_unique<ApiClient>(o);
        const QString token =
            fakeIdToken(kUid, QJsonObject{{QStringLiteral("email"), kEmail},
                                          {QStringLiteral("admin"), true},
                                          {QStringLiteral("status"), QStringLiteral("authorised")}});
        m_api->setTokenSource([token]() -> QCoro::Task<std::optional<QString>> { co_return token; });
        freshComputer();
    }
    ~TrialRoundTrip() {
        m_api.reset();
        m_store.reset();
        m_backend.reset();
        HiveBoxes::reset();
        m_boxes.reset();
    }

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    ApiClient& api() { return *m_api; }
    FakeBackend& backend() { return *m_backend; }
    trial::TrialStore& store() { return *m_store; }

    // A new local store and preferences, as on a colleague's computer or after a reinstall: what a
    // screen reads afterwards comes from the backend alone.
    void freshComputer() {
        HiveBoxes::reset();
        m_boxes.reset();
        m_dir = std::make_unique<QTemporaryDir>();
        Preferences::useFile(m_dir->filePath(QStringLiteral("prefs.ini")));
        m_boxes = std::make_unique<BoxStore>(m_dir->path());
        HiveBoxes::openAll(*m_boxes);
    }
    QString localFolder() const { return m_dir->path(); }

    // The writes the backend was sent (every method but GET) since the last call.
    QList<FakeRequest> takeWrites() {
        QList<FakeRequest> out;
        for (const FakeRequest& r : m_backend->requests())
            if (r.method != "GET") out.append(r);
        m_backend->clearRequests();
        return out;
    }

    // The status a task fails with, 200 when it succeeds.
    template <typename T>
    static int statusOf(QCoro::Task<T> task) {
        try {
            awaitTask(std::move(task));
            return 200;
        } catch (const ApiException& e) {
            return e.statusCode();
        }
    }

private:
    QString m_error;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<BoxStore> m_boxes;
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<trial::TrialStore> m_store;
    std::unique_ptr<ApiClient> m_api;
};

// One row of a round-trip table: the write and the reads that must show it.
using RoundTripRow = std::function<void(TrialRoundTrip&)>;

}  // namespace kelvanto::test

Q_DECLARE_METATYPE(kelvanto::test::RoundTripRow)

namespace kelvanto::test {

// What every round-trip table shares: each row runs against a trial backend of its own, freshly
// seeded. A table adds its rows in writeIsReadBack_data().
class RoundTripTable : public QObject {
    Q_OBJECT

protected:
    std::unique_ptr<TrialRoundTrip> trip;

private slots:
    void init() {
        trip = std::make_unique<TrialRoundTrip>(QStringLiteral(KELVANTO_TRIAL_SEED));
        QVERIFY2(trip->ok(), qPrintable(trip->error()));
    }
    void cleanup() { trip.reset(); }

    void writeIsReadBack() {
        QFETCH(RoundTripRow, row);
        row(*trip);
    }
};

}  // namespace kelvanto::test
