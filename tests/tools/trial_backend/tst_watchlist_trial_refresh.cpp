// The watch list's background refresh on the trial stack: a load refreshes the register data of
// the companies not refreshed for a week, and once the backend has kept that, the next load finds
// nothing stale and sends nothing.
#include "trial_round_trip.h"

#include "core/util/clock.h"
#include "features/company/data/backend_company_repository.h"
#include "features/import/data/backend_oracle_import_repository.h"
#include "features/migration/data/local_to_oracle_migration.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "features/watchlist/watchlist_controller.h"

#include <QSignalSpy>
#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

class TstWatchlistTrialRefresh : public QObject {
    Q_OBJECT

    std::unique_ptr<TrialRoundTrip> trip;
    std::unique_ptr<BackendOracleWatchlistRepository> watchlist;
    std::unique_ptr<BackendCompanyRepository> companies;
    std::unique_ptr<BackendOracleImportRepository> imports;
    std::unique_ptr<WatchlistController> controller;

    // One load as the screen makes it, with its refresh and contact pass run to the end; the
    // watch list writes it sent.
    QList<FakeRequest> load() {
        QSignalSpy refreshed(controller.get(), &WatchlistController::refreshFinished);
        QSignalSpy contacts(controller.get(), &WatchlistController::contactPassFinished);
        trip->takeWrites();
        awaitTask(controller->load());
        if (controller->isRefreshing() && refreshed.isEmpty()) refreshed.wait(60000);
        if (contacts.isEmpty()) contacts.wait(60000);
        QList<FakeRequest> out;
        for (const FakeRequest& r : trip->takeWrites())
            if (r.path.startsWith(QStringLiteral("/watchlist"))) out.append(r);
        return out;
    }

private slots:
    void init() {
        trip = std::make_unique<TrialRoundTrip>(QStringLiteral(KELVANTO_TRIAL_SEED));
        QVERIFY2(trip->ok(), qPrintable(trip->error()));
        Preferences::setBool(LocalToOracleMigration::kWatchlistFlag, true);
        Preferences::setBool(LocalToOracleMigration::kContactsFlag, true);
        watchlist = std::make_unique<BackendOracleWatchlistRepository>(trip->api());
        companies = std::make_unique<BackendCompanyRepository>(trip->api());
        imports = std::make_unique<BackendOracleImportRepository>(trip->api());
        WatchlistServices s;
        s.watchlist = watchlist.get();
        s.companies = companies.get();
        s.imports = imports.get();
        s.uid = TrialRoundTrip::kUid;
        WatchlistPacing p;
        p.refreshPause = p.contactPassPause = 0;
        controller = std::make_unique<WatchlistController>(s, p);
    }
    void cleanup() {
        controller.reset();
        imports.reset();
        companies.reset();
        watchlist.reset();
        trip.reset();
        Clock::setForTests({});
    }

    // A week and a day on, every company is due a refresh; the first load refreshes each once and
    // the second, at the same moment, sends nothing.
    void aLoadThatFindsNothingStaleSendsNothing() {
        const QDateTime later = QDateTime::currentDateTimeUtc().addDays(8);
        Clock::setForTests([later] { return later; });
        const QList<FakeRequest> first = load();
        QVERIFY(!controller->loadError());
        const qsizetype listed = controller->companies()->size();
        QVERIFY(listed > 20);
        QCOMPARE(first.size(), listed);
        for (const FakeRequest& r : first) QCOMPARE(r.method, QByteArray("PUT"));
        const QList<FakeRequest> second = load();
        QVERIFY2(second.isEmpty(), qPrintable(second.value(0).path));
        // The refreshed names are the register's, in the letter case the team gave them when only
        // the case differs.
        QCOMPARE(watchlist->get(QStringLiteral("09876543"))->companyName,
                 QStringLiteral("Harbour Lane Analytics Ltd"));
    }
};

QTEST_MAIN(TstWatchlistTrialRefresh)
#include "tst_watchlist_trial_refresh.moc"
