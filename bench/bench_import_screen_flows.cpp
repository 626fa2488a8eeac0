// The company import's large flows with the import screen open, at 100,000 rows: starting an
// import (the rows stored, the start sent, the first row worked), adding a sheet of 100,000 more
// to it, taking the backend's copy on opening (reload), filing half the rows away (the import's
// part: the rows removed and the screen brought up to date), and "Upload to server" sending every
// row of an import of the sheet. For each: the wall time
// and the longest stall of the window's event loop (aim: at most 100 ms), beside the floor, the
// same probe over an idle loop in the same run. Medians over the rounds. Beside each stall, the
// window thread's own CPU time within it: a stall far longer than that was spent waiting (for a
// core on a busy machine, or in a system call such as a file sync), not working.
// KELVANTO_BENCH_ROWS, KELVANTO_BENCH_ROUNDS and KELVANTO_BENCH_FLOWS (names among start, add,
// reload, filing, upload, comma-separated) make a smaller run.
//
// The backend (the register stand-in, which also keeps the backend's copy of the import) runs on
// a thread of its own, so its work is not counted as the window's.
#include "await_task.h"
#include "bench_import_stall.h"
#include "core/api/api_client.h"
#include "core/cache/hive_boxes.h"
#include "fake_backend.h"
#include "fake_register.h"
#include "features/company/data/backend_company_repository.h"
#include "features/import/data/import_service.h"
#include "features/import/import_screen.h"
#include "features/migration/data/local_to_oracle_migration.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "platform/box_store/box_store.h"
#include "platform/preferences/preferences.h"
#include "recording_keep_awake.h"
#include "velmora_design/velmora_theme_service.h"
#include "virtual_waits.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

// KELVANTO_BENCH_ROWS gives a smaller import, for a quick run.
const int kRows = qEnvironmentVariableIsSet("KELVANTO_BENCH_ROWS")
                      ? qEnvironmentVariableIntValue("KELVANTO_BENCH_ROWS")
                      : 100'000;
const int kRounds = qEnvironmentVariableIsSet("KELVANTO_BENCH_ROUNDS")
                        ? qEnvironmentVariableIntValue("KELVANTO_BENCH_ROUNDS")
                        : 3;

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QList<SourceRow> sheetOf(int count, const QString& tag) {
    static const QStringList technologies{u"Onshore Wind"_s, u"Solar PV"_s, u"Hydro"_s, QString()};
    const QList<QJsonObject> companies = FakeRegister::generate(std::min(count, 5000), 7);
    QList<SourceRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.append(SourceRow{companies[i % companies.size()].value(u"company_name"_s).toString() + u' ' +
                                  tag + QString::number(i),
                              technologies[i % technologies.size()], QString()});
    return rows;
}

// KELVANTO_BENCH_FLOWS names the flows to run (e.g. "upload" or "start,add"); all when unset.
bool runs(const char* flow) {
    if (!qEnvironmentVariableIsSet("KELVANTO_BENCH_FLOWS")) return true;
    return qEnvironmentVariable("KELVANTO_BENCH_FLOWS").split(u',').contains(QLatin1String(flow));
}

struct Figures {
    std::vector<double> wall, stall, stallCpu;
    void add(double w, const StallProbe& probe, double s) {
        wall.push_back(w);
        stall.push_back(s);
        stallCpu.push_back(probe.longestCpu());
        if (qEnvironmentVariableIsSet("KELVANTO_BENCH_STALL_TIMES"))
            std::printf("    (a stall of %.0f ms, %.0f ms of it on the CPU, ended at %.3f s on the monotonic clock)\n",
                        s, probe.longestCpu(), probe.longestEnd());
    }
    void print(const char* what, double floor) const {
        if (wall.empty()) return;
        std::printf(
            "  %-44s wall median %6.0f ms; longest stall median %4.0f ms, max %4.0f ms (floor %.0f ms); "
            "the window thread's CPU in it median %4.0f ms\n",
            what, median(wall), median(stall), *std::max_element(stall.begin(), stall.end()), floor,
            median(stallCpu));
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    velmora::VelmoraThemeService::instance().init();
    QTemporaryDir dir;
    Preferences::useFile(dir.filePath(u"prefs.ini"_s));

    QThread serverThread;
    serverThread.start();
    auto* backend = new FakeBackend;
    auto* reg = new FakeRegister(FakeRegister::generate(2000, 7));
    reg->install(*backend);
    backend->onJson("GET", u"/watchlist"_s, QJsonArray());
    backend->setFallback(FakeReply::json(QJsonObject()));
    backend->moveToThread(&serverThread);
    bool started = false;
    QMetaObject::invokeMethod(
        backend, [&] { started = backend->start(); }, Qt::BlockingQueuedConnection);
    if (!started) {
        std::printf("bench_import_screen_flows: the fake backend did not start\n");
        return 1;
    }

    ApiClientOptions o;
    o.baseUrl = backend->baseUrl();
    ApiClient api(o);
    api.setTokenSource([]() -> QCoro::Task<std::optional<QString>> { co_return u"t-me"_s; });
    auto boxes = std::make_unique<BoxStore>(dir.path());
    HiveBoxes::openAll(*boxes);
    BackendOracleImportRepository store(api);
    store.setAccountSource([] { return u"me"_s; });
    BackendCompanyRepository companies(api);
    BackendOracleWatchlistRepository watchlist(api);
    watchlist.setOutboxPath(dir.filePath(u"watch_outbox"_s));
    ImportService service(std::shared_ptr<CompanyRepository>(&companies, [](CompanyRepository*) {}),
                          QPointer<BackendOracleImportRepository>(&store), std::make_shared<VirtualWaits>(),
                          std::make_shared<RecordingKeepAwake>());

    std::printf("bench_import_screen_flows: the import flows at %d rows, with the screen open\n", kRows);
    std::vector<double> floors{stallFloor(2000)};

    // The screen, open on the results of a first import.
    const QList<SourceRow> sheet = sheetOf(kRows, u"A"_s);
    awaitTask(service.start(u"first.xlsx"_s, sheetOf(10, u"Z"_s), 0, false, {}), 600000);
    QWidget window;
    window.resize(1280, 900);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* screen =
        new ImportScreen(ImportScreenServices{&store, &service, &watchlist, nullptr, &companies, &api});
    layout->addWidget(screen);
    window.show();
    turnUntil([&] { return screen->controller()->openDone(); });
    ImportScreenController* c = screen->controller();

    // Starts (or adds) and waits until the run has worked its first row, then pauses it, as the
    // user might; the stall covers everything up to the run's end.
    const auto untilFirstRow = [&](QCoro::Task<void> flow, QElapsedTimer& wall, StallProbe& probe,
                                   double* firstRowMs) {
        probe.note();
        bool first = false;
        const QMetaObject::Connection hook = QObject::connect(&service, &ImportService::rowSaved, &app, [&] {
            if (first) return;
            first = true;
            *firstRowMs = double(wall.nsecsElapsed()) / 1e6;
            service.pause();
        });
        turnUntil([&] { return flow.isReady(); });
        QObject::disconnect(hook);
        awaitTask(std::move(flow), 600000);
        turnUntil([&] { return !service.isRunning(); });
    };

    // 1. Start: a fresh import of every row, as "Look up <n> companies" (or "Replace") starts it.
    Figures start;
    std::vector<double> startFirst;
    for (int round = 0; runs("start") && round < kRounds; ++round) {
        StallProbe probe;
        QElapsedTimer wall;
        probe.start();
        wall.start();
        c->invalidateRows();
        double firstRow = 0;
        untilFirstRow(service.start(u"big.xlsx"_s, sheet, 0, false, {}), wall, probe, &firstRow);
        c->invalidateRows();
        turnUntil([&] { return store.pendingCount() == 0; });  // the start has reached the backend
        {
            const double st = probe.stop();
            start.add(double(wall.nsecsElapsed()) / 1e6, probe, st);
        }
        startFirst.push_back(firstRow);
        window.repaint();
    }
    floors.push_back(stallFloor(2000));

    // 2. Add to existing: a second sheet of as many rows onto an import of that size.
    Figures append;
    for (int round = 0; runs("add") && round < kRounds; ++round) {
        if (round > 0) {
            // Not measured: a fresh import of the first sheet again, paused at its first row.
            QElapsedTimer unused;
            unused.start();
            StallProbe idle;
            double firstRow = 0;
            untilFirstRow(service.start(u"big.xlsx"_s, sheet, 0, false, {}), unused, idle, &firstRow);
            c->invalidateRows();
        }
        service.pause();
        turnUntil([&] { return !service.isRunning() && store.pendingCount() == 0; });
        const QList<SourceRow> more = sheetOf(kRows, u"B%1-"_s.arg(round));
        StallProbe probe;
        QElapsedTimer wall;
        probe.start();
        wall.start();
        QCoro::Task<int> added = service.startAppend(u"more.xlsx"_s, more, 0, false, {});
        probe.note();
        bool first = false;
        const QMetaObject::Connection hook = QObject::connect(&service, &ImportService::rowSaved, &app, [&] {
            if (!first) service.pause();
            first = true;
        });
        turnUntil([&] { return added.isReady(); });
        QObject::disconnect(hook);
        const int n = awaitTask(std::move(added), 600000);
        // As the screen does once an append is stored: the list is read again on a worker.
        c->rereadRowsOnWorker();
        turnUntil([&] { return !service.isRunning() && store.pendingCount() == 0; });
        turnUntil([&] { return c->counts().all == store.allRows().size(); });
        window.repaint();
        {
            const double st = probe.stop();
            append.add(double(wall.nsecsElapsed()) / 1e6, probe, st);
        }
        if (n != kRows) std::printf("  (the append added %d rows, not %d)\n", n, kRows);
    }
    floors.push_back(stallFloor(2000));

    // 3. Reload: the screen opening on a computer whose copy differs from the backend's takes
    // the backend's. Replies over the client's reply cap are refused: then nothing is taken.
    Figures reload;
    int reloaded = 0;
    for (int round = 0; runs("reload") && round < kRounds; ++round) {
        // This computer's copy alone differs now (written to the box directly, nothing queued).
        awaitTask(store.whenWritable());
        const ImportJob job = *store.loadJob();
        HiveBoxes::importResultsBox().put(BackendOracleImportRepository::kJobKey,
                                          job.copyWith({.cursor = job.cursor + 1}).toMap());
        StallProbe probe;
        QElapsedTimer wall;
        probe.start();
        wall.start();
        const ImportHydration h = awaitTask(store.hydrate(), 600000);
        c->invalidateRows();
        service.refreshProgress();
        window.repaint();
        turnUntil([&] { return !c->loading(); }, 100);
        {
            const double st = probe.stop();
            reload.add(double(wall.nsecsElapsed()) / 1e6, probe, st);
        }
        if (h.tookBackendCopy) ++reloaded;
    }
    floors.push_back(stallFloor(2000));

    // 4. Filing: half the rows filed into a group leave the import (the group's and the watch
    // list's writes are theirs), and the screen shows what is left.
    Figures filing;
    for (int round = 0; runs("filing") && round < kRounds; ++round) {
        // Every other row still there: each round files half of what is left.
        QList<qint64> filed;
        qsizetype at = 0;
        for (const ImportedCompany& r : store.rowsView())
            if (at++ % 2 == 0) filed.append(r.sourceRow);
        StallProbe probe;
        QElapsedTimer wall;
        probe.start();
        wall.start();
        awaitTask(store.removeRows(filed), 600000);
        c->invalidateRows();
        service.refreshProgress();
        window.repaint();
        {
            const double st = probe.stop();
            filing.add(double(wall.nsecsElapsed()) / 1e6, probe, st);
        }
        std::printf("  (round %d filed %lld rows)\n", round + 1, qlonglong(filed.size()));
    }
    floors.push_back(stallFloor(2000));

    // 5. Upload: "Upload to server" sends every row of a fresh import of the sheet, one PUT a row
    // (the backend takes nothing larger), with the screen open.
    Figures upload;
    std::vector<double> uploadRates;
    if (runs("upload")) {
        // Not measured: the import to send, paused at its first row.
        QElapsedTimer unused;
        unused.start();
        StallProbe idle;
        double firstRow = 0;
        untilFirstRow(service.start(u"big.xlsx"_s, sheet, 0, false, {}), unused, idle, &firstRow);
        c->invalidateRows();
        turnUntil([&] { return !service.isRunning() && store.pendingCount() == 0; });
    }
    for (int round = 0; runs("upload") && round < kRounds; ++round) {
        Preferences::setBool(LocalToOracleMigration::kImportFlag, false);  // not sent before
        const qsizetype rows = store.rowsView().size();
        StallProbe probe;
        QElapsedTimer wall;
        probe.start();
        wall.start();
        QString said;
        const QMetaObject::Connection heard =
            QObject::connect(c, &ImportScreenController::message, &app, [&](const QString& t) { said = t; });
        QCoro::Task<void> sending = c->uploadToServer();
        probe.note();
        turnUntil([&] { return sending.isReady(); });
        awaitTask(std::move(sending), 600000);
        window.repaint();
        const double ms = double(wall.nsecsElapsed()) / 1e6;
        {
            const double st = probe.stop();
            upload.add(ms, probe, st);
        }
        uploadRates.push_back(ms > 0 ? double(rows) * 1000.0 / ms : 0);
        QObject::disconnect(heard);
        if (!Preferences::boolean(LocalToOracleMigration::kImportFlag))
            std::printf("  (upload round %d did not send every row: %s)\n", round + 1, qPrintable(said));
    }
    floors.push_back(stallFloor(2000));

    const double floor = median(floors);
    std::printf("  floor (idle loop, %zu measures): median %.0f ms, max %.0f ms\n", floors.size(), floor,
                *std::max_element(floors.begin(), floors.end()));
    start.print("start (rows stored, start sent, 1st row)", floor);
    std::printf("  %-44s median %6.0f ms\n", "  of which to the first row worked", median(startFirst));
    append.print("add to existing (as many rows again)", floor);
    reload.print("reload (the backend's copy taken)", floor);
    if (reloaded < kRounds)
        std::printf(
            "    the backend's copy was taken in %d of %d rounds (a reply over the client's cap is "
            "refused)\n",
            reloaded, kRounds);
    filing.print("filing (half the rows leave the import)", floor);
    upload.print("upload (every row sent, one PUT a row)", floor);
    std::printf("  %-44s median %6.0f rows/s\n", "  of which the sending rate", median(uploadRates));

    delete screen;
    QMetaObject::invokeMethod(
        backend, [backend] { delete backend; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    delete reg;
    return 0;
}
