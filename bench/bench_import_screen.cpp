// The company import screen with a 50,000-row import in the store (rows made from the generated
// register the tests and the trial backend use): opening the screen to its first painted results
// (target under 1 s) with the longest stall of the window's event loop meanwhile (under 100 ms,
// beside the floor of an idle loop in the same run), a search keystroke and a status chip to the repaint
// (under 33 ms), scrolling end to end (no frame over 16 ms), a running import's step on the UI thread (under
// 5 ms; the list takes the saved row without reading the store again, and ends equal to a fresh read), the
// export of every row as a workbook with the longest event-loop stall, and the resident memory
// (under 400 MB).
#include "await_task.h"
#include "bench_clock.h"
#include "bench_import_stall.h"
#include "core/api/api_client.h"
#include "core/cache/hive_boxes.h"
#include "core/diagnostics/spawn.h"
#include "fake_backend.h"
#include "fake_register.h"
#include "features/company/data/backend_company_repository.h"
#include "features/import/data/import_service.h"
#include "features/import/import_results_logic.h"
#include "features/import/import_screen.h"
#include "features/import/widgets/import_results_list.h"
#include "features/import/widgets/import_results_view.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "platform/box_store/box_store.h"
#include "platform/preferences/preferences.h"
#include "recording_keep_awake.h"
#include "recording_share_service.h"
#include "velmora_design/chip.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_theme_service.h"
#include "virtual_waits.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

// KELVANTO_BENCH_ROWS gives a smaller import, for a run under the sanitizers.
const int kRows = qEnvironmentVariableIsSet("KELVANTO_BENCH_ROWS")
                      ? qEnvironmentVariableIntValue("KELVANTO_BENCH_ROWS")
                      : 50'000;
constexpr int kRunRows = 200;  // the rows a resumed run works in the step measurement

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}
double maxOf(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

void waitUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// As waitUntil, but the window's thread sleeps between events as the program's loop does: a
// thread spinning here would take a core from the workers that open the screen.
void sleepUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
    QElapsedTimer t;
    t.start();
    QTimer wake;  // wakes the loop now and then, should nothing else come
    wake.start(10);
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// The floor of the stalls measured while opening: the same probe over a loop idling as it does.
double sleepingFloor(int ms) {
    StallProbe probe;
    probe.start();
    QElapsedTimer t;
    t.start();
    sleepUntil([&] { return t.elapsed() >= ms; });
    return probe.stop();
}

long residentKb() {
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// What the allocator has handed out and not had back, to tell the data held from memory freed
// but kept by the allocator.
double heapInUseMb() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / 1048576.0;
}

// Under `perf record --control fifo:CTL,ACK -D -1`, with KELVANTO_PERF_CTL=CTL, only the first
// (cold) open is sampled.
void perfControl(const char* command) {
    static const QByteArray path = qgetenv("KELVANTO_PERF_CTL");
    if (path.isEmpty()) return;
    QFile ctl(QString::fromLocal8Bit(path));
    if (ctl.open(QIODevice::WriteOnly)) ctl.write(QByteArray(command) + '\n');
}

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// One import row as a finished run leaves it, from a company of the generated register: most
// matched, some to review, failed, already known, skipped or waiting for a retry.
ImportedCompany rowFrom(const QJsonObject& c, int i) {
    static const QStringList technologies{u"Onshore Wind"_s,    u"Solar PV"_s,     u"Hydro"_s,
                                          u"Battery Storage"_s, u"Heat Network"_s, QString()};
    const QJsonObject address = c.value(u"registered_office_address"_s).toObject();
    ImportedCompany r(i, c.value(u"company_name"_s).toString() + u' ' + QString::number(i),
                      technologies[i % technologies.size()], address.value(u"region"_s).toString(),
                      ImportStatus::done);
    const int kind = i % 20;
    if (kind == 17) {
        r.status = ImportStatus::failed;
        r.error = u"No Companies House match for \"%1\""_s.arg(r.sourceName);
        return r;
    }
    if (kind == 18) {
        r.status = i % 40 == 18 ? ImportStatus::skipped : ImportStatus::retriable;
        if (r.status == ImportStatus::retriable) r.error = u"Too many requests"_s;
        return r;
    }
    r.status = kind < 13   ? ImportStatus::done
               : kind < 16 ? ImportStatus::needsReview
                           : ImportStatus::duplicate;
    r.companyNumber = c.value(u"company_number"_s).toString();
    r.companyName = c.value(u"company_name"_s).toString();
    r.companyStatus = c.value(u"company_status"_s).toString();
    r.dateOfCreation =
        QDateTime(QDate::fromString(c.value(u"date_of_creation"_s).toString(), Qt::ISODate), QTime(0, 0));
    for (const QJsonValue& s : c.value(u"sic_codes"_s).toArray()) r.sicCodes.append(s.toString());
    r.registeredOfficeAddress = address.value(u"address_line_1"_s).toString() + u", "_s +
                                address.value(u"locality"_s).toString() + u", "_s +
                                address.value(u"postal_code"_s).toString();
    for (const QJsonValue& o : c.value(u"officers"_s).toArray())
        r.officers.append(Officer::fromJson(o.toObject()));
    r.matchConfidence = kind < 13   ? 0.8 + 0.2 * double(i % 7) / 6.0
                        : kind < 16 ? 0.55 + 0.03 * (i % 6)
                                    : 0.95;
    r.processedAt = QDateTime(QDate(2025, 3, 3), QTime(9, 0), QTimeZone::utc()).addSecs(i);
    if (!c.value(u"domain"_s).toString().isEmpty()) {
        r.hunterDomain = c.value(u"domain"_s).toString();
        for (const QJsonValue& p : c.value(u"contacts"_s).toArray())
            r.hunterContacts.append(CompanyContact::fromJson(p.toObject()));
        r.hunterCreditsUsed = r.hunterContacts.isEmpty() ? 0 : 1;
    }
    return r;
}

struct Env {
    QTemporaryDir dir;
    std::unique_ptr<BoxStore> boxes;
    FakeBackend backend;
    std::unique_ptr<FakeRegister> reg;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<BackendOracleImportRepository> store;
    std::unique_ptr<BackendCompanyRepository> companies;
    std::unique_ptr<BackendOracleWatchlistRepository> watchlist;
    std::shared_ptr<VirtualWaits> waits = std::make_shared<VirtualWaits>();
    std::unique_ptr<ImportService> service;
    RecordingShareService* share = nullptr;

    Env() {
        Preferences::useFile(dir.filePath(u"prefs.ini"_s));
        backend.start();
        reg = std::make_unique<FakeRegister>(FakeRegister::generate(2000, 7));
        reg->install(backend);
        // The backend's copy of the import is not what is measured: it takes every write and
        // holds nothing, so opening keeps the local copy.
        backend.onJson("GET", u"/imports/current/meta"_s,
                       QJsonObject{{u"job"_s, QJsonValue()}, {u"rowCount"_s, 0}});
        for (const QByteArray& method : {QByteArray("POST"), QByteArray("PUT"), QByteArray("DELETE")}) {
            backend.onJson(method, u"/imports"_s, QJsonObject{{u"ok"_s, true}});
            backend.onJson(method, u"/imports/**"_s, QJsonObject{{u"ok"_s, true}});
        }
        backend.onJson("GET", u"/watchlist"_s, QJsonArray());
        backend.setFallback(FakeReply::json(QJsonObject()));
        ApiClientOptions o;
        o.baseUrl = backend.baseUrl();
        api = std::make_unique<ApiClient>(o);
        api->setTokenSource([]() -> QCoro::Task<std::optional<QString>> { co_return u"t-me"_s; });
        boxes = std::make_unique<BoxStore>(dir.path());
        HiveBoxes::openAll(*boxes);
        companies = std::make_unique<BackendCompanyRepository>(*api);
        watchlist = std::make_unique<BackendOracleWatchlistRepository>(*api);
        watchlist->setOutboxPath(dir.filePath(u"watch_outbox"_s));
        makeImportStore();
        share = RecordingShareService::install();
    }
    void makeImportStore() {
        store = std::make_unique<BackendOracleImportRepository>(*api);
        store->setAccountSource([] { return u"me"_s; });
        service = std::make_unique<ImportService>(
            std::shared_ptr<CompanyRepository>(companies.get(), [](CompanyRepository*) {}),
            QPointer<BackendOracleImportRepository>(store.get()), waits,
            std::make_shared<RecordingKeepAwake>());
    }
    // The program started again over the same folder: the boxes read from their files, nothing
    // of the seeding left in memory (the import store's decoded rows included).
    void reopenBoxes() {
        service.reset();
        store.reset();
        HiveBoxes::reset();
        boxes.reset();
        boxes = std::make_unique<BoxStore>(dir.path());
        HiveBoxes::openAll(*boxes);
        makeImportStore();
    }
    ~Env() {
        service.reset();
        watchlist.reset();
        companies.reset();
        store.reset();
        HiveBoxes::reset();
        boxes.reset();
    }
    ImportScreenServices services() {
        return {store.get(), service.get(), watchlist.get(), nullptr, companies.get(), api.get()};
    }
};

struct Window {
    std::unique_ptr<QWidget> window;
    QPointer<ImportScreen> screen;
};

Window openScreen(Env& env, QSize size) {
    Window w;
    w.window = std::make_unique<QWidget>();
    w.window->resize(size);
    velmora::SnackBarHost::install(w.window.get());
    auto* layout = new QVBoxLayout(w.window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    w.screen = new ImportScreen(env.services());
    layout->addWidget(w.screen);
    w.window->show();
    return w;
}

// The rows as a fresh read of the box gives them: a repository of its own decodes them anew.
QList<ImportedCompany> freshRows(Env& env) {
    BackendOracleImportRepository fresh(*env.api);
    fresh.setAccountSource([] { return u"me"_s; });
    return fresh.allRows();
}
// What a fresh read of the store would list under the screen's filter, as source row numbers.
QList<qint64> freshKeys(Env& env, ImportScreenController* c) {
    QList<qint64> out;
    for (const ImportedCompany& r : import_results::apply(freshRows(env), c->filter()))
        out.append(r.sourceRow);
    return out;
}
bool sameCounts(const ImportCounts& a, const ImportCounts& b) {
    return a.all == b.all && a.done == b.done && a.needsReview == b.needsReview && a.failed == b.failed &&
           a.retriable == b.retriable && a.duplicate == b.duplicate && a.high == b.high &&
           a.midHigh == b.midHigh && a.midLow == b.midLow && a.low == b.low;
}
QList<qint64> listedKeys(ImportResultsModel* model) {
    QList<qint64> out;
    for (int i = 0; i < model->rowCount(); ++i)
        out.append(model->index(i).data(ImportResultsModel::SourceRowRole).toLongLong());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    velmora::VelmoraThemeService::instance().init();
    Env env;

    ImportJob job;
    job.sourceFileName = u"prospects.xlsx"_s;
    job.total = kRows;
    job.cursor = kRows;
    job.startedAt = QDateTime(QDate(2025, 3, 3), QTime(9, 0), QTimeZone::utc());
    job.updatedAt = job.startedAt->addSecs(kRows);
    QList<ImportedCompany> rows;  // the last rows, which the run below works again
    {
        const QList<QJsonObject> companies = FakeRegister::generate(kRows, 7);
        QList<ImportedCompany> all;
        all.reserve(kRows);
        for (int i = 0; i < kRows; ++i) all.append(rowFrom(companies[i], i));
        awaitTask(env.store->startJob(job, all), 600000);  // the start sends every row
        rows = all.mid(kRows - kRunRows);
    }
    env.backend.clearRequests();
    // Measured as a user meets it: the program started with the import on disk.
    env.reopenBoxes();
    // The seeding's replies and pool work let go of what they hold, and its freed memory goes
    // back to the system, so it is not counted.
    waitUntil([] { return false; }, 500);
    QThreadPool::globalInstance()->waitForDone();
    malloc_trim(0);
    std::printf("bench_import_screen: the import screen with a %d-row import in the store\n", kRows);
    std::printf("  resident memory before the screen opens: %.0f MB (heap in use %.0f MB)\n",
                double(residentKb()) / 1024.0, heapInUseMb());

    // 1. Open to the first painted results, with the longest stall of the window's event loop
    // (the screen's construction included) beside the floor: the same probe over an idle loop.
    std::vector<double> floors{sleepingFloor(2000)};
    std::vector<double> opens, openCpu, openStalls;
    Window kept;
    for (int round = 0; round < 3; ++round) {
        perfControl(round == 0 ? "enable" : "disable");
        StallProbe probe;
        probe.start();
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuMs();
        Window w = openScreen(env, QSize(1280, 900));
        probe.note();
        PaintCounter counter;
        bool hooked = false;
        sleepUntil([&] {
            if (!hooked && w.screen && w.screen->resultsView()->model()->rowCount() > 0 &&
                w.screen->currentView() == w.screen->resultsView()) {
                w.screen->resultsView()->list()->viewport()->installEventFilter(&counter);
                hooked = true;
            }
            return counter.paints > 0;
        });
        opens.push_back(double(t.nsecsElapsed()) / 1e6);
        openCpu.push_back(threadCpuMs() - cpu);
        openStalls.push_back(probe.stop());
        if (round == 2)
            kept = std::move(w);
        else
            w.screen->controller()->close();
    }
    // The first open after start-up reads the store; later ones find its rows already read.
    std::printf(
        "  open to first painted results: first (cold) %.0f ms wall, %.0f ms UI-thread CPU; later median "
        "%.0f ms wall, %.0f ms CPU (target < 1000 ms)\n",
        opens[0], openCpu[0], median({opens.begin() + 1, opens.end()}),
        median({openCpu.begin() + 1, openCpu.end()}));
    floors.push_back(sleepingFloor(2000));
    std::printf(
        "  longest event-loop stall while opening: first (cold) %.0f ms; later median %.0f ms (target < 100 "
        "ms; "
        "floor %.0f ms, the longer of an idle loop before and after)\n",
        openStalls[0], median({openStalls.begin() + 1, openStalls.end()}), maxOf(floors));
    std::printf("  resident memory after the first open: %.0f MB (heap in use %.0f MB)\n",
                double(residentKb()) / 1024.0, heapInUseMb());
    // For profiling the open alone.
    if (qEnvironmentVariableIsSet("KELVANTO_BENCH_OPEN_ONLY")) return 0;

    ImportScreen* screen = kept.screen;
    ImportScreenController* c = screen->controller();
    ImportResultsView* view = screen->resultsView();
    QListView* list = view->list();

    // 2. A search typed letter by letter, then cleared, and the status chips: each to the repaint.
    // First the screen idles for a moment, as it does before anyone types: the rows' search texts
    // are made meanwhile on a worker. A keystroke that comes first makes them itself.
    waitUntil([] { return false; }, 300);
    const QString query = u"acre wind"_s;
    std::vector<double> keys;
    for (int round = 0; round < 2; ++round) {
        for (int i = 1; i <= query.size(); ++i) {
            QElapsedTimer t;
            t.start();
            view->searchField()->setText(query.left(i));
            QCoreApplication::processEvents();
            kept.window->repaint();
            keys.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        QElapsedTimer t;
        t.start();
        view->searchField()->clear();
        QCoreApplication::processEvents();
        kept.window->repaint();
        keys.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf(
        "  search keystroke to repaint: median %.1f ms, max %.1f ms over %zu keystrokes (target < 33 ms)\n",
        median(keys), maxOf(keys), keys.size());
    std::vector<double> chips;
    for (const QString& key :
         {u"needsReview"_s, u"failed"_s, u"done"_s, u"all"_s, u"duplicate"_s, u"all"_s}) {
        auto* chip = view->findChild<velmora::Chip*>(u"status_"_s + key);
        if (!chip) continue;
        QElapsedTimer t;
        t.start();
        chip->click();
        QCoreApplication::processEvents();
        kept.window->repaint();
        chips.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("  status chip to repaint: median %.1f ms, max %.1f ms over %zu chips (target < 33 ms)\n",
                median(chips), maxOf(chips), chips.size());
    std::printf("  resident memory after searching: %.0f MB\n", double(residentKb()) / 1024.0);

    // 3. Scrolling end to end, a third of the viewport a frame.
    waitUntil([] { return false; }, 200);
    QScrollBar* bar = list->verticalScrollBar();
    bar->setValue(0);
    std::vector<double> frames, frameCpu;
    const int step = std::max(1, list->viewport()->height() / 3);
    for (int v = 0; v <= bar->maximum(); v += step) {
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuMs();
        bar->setValue(v);
        list->viewport()->repaint();
        frames.push_back(double(t.nsecsElapsed()) / 1e6);
        frameCpu.push_back(threadCpuMs() - cpu);
        // A slow frame names the rows it painted, to tell a first-painted kind of row from a
        // loaded machine.
        if (frameCpu.back() > 16.0 || frames.back() > 16.0) {
            const int first = list->indexAt(QPoint(1, 1)).row();
            const int last = list->indexAt(QPoint(1, list->viewport()->height() - 2)).row();
            QStringList kinds;
            for (int r = first; r >= 0 && r <= last; ++r)
                kinds.append(list->model()->index(r, 0).data(ImportResultsModel::StatusRole).toString());
            std::printf("    slow frame %zu: %.2f ms wall, %.2f ms CPU, rows %d..%d (%s)\n",
                        frames.size() - 1, frames.back(), frameCpu.back(), first, last,
                        qPrintable(kinds.join(u',')));
        }
    }
    const auto over = [](const std::vector<double>& v) {
        return std::count_if(v.begin(), v.end(), [](double f) { return f > 16.0; });
    };
    std::printf("  scroll end to end, %zu frames: median %.2f ms, p95 %.2f ms, max %.2f ms, %ld over 16 ms\n",
                frames.size(), median(frames), percentile(frames, 0.95), maxOf(frames), long(over(frames)));
    std::printf(
        "  the same frames in UI-thread CPU: median %.2f ms, p95 %.2f ms, max %.2f ms, %ld over 16 ms\n",
        median(frameCpu), percentile(frameCpu, 0.95), maxOf(frameCpu), long(over(frameCpu)));
    bar->setValue(bar->maximum());  // the rows the run works are in view
    std::printf("  resident memory after scrolling: %.0f MB\n", double(residentKb()) / 1024.0);

    // 4. A running import's steps: the last rows set back to pending and the run resumed. Each
    // step's UI-thread share is the screen's handling of the saved row, then a repaint.
    for (int i = kRows - kRunRows; i < kRows; ++i) {
        const ImportedCompany& was = rows[i - (kRows - kRunRows)];
        ImportedCompany r(i, was.sourceName, was.sourceTechnology, was.sourceRegion, ImportStatus::pending);
        awaitTask(env.store->saveRow(r));
    }
    awaitTask(env.store->saveJob(job.copyWith({.cursor = kRows - kRunRows})));
    c->invalidateRows();
    QCoreApplication::processEvents();
    QElapsedTimer stepClock;
    std::vector<double> steps, stores;
    QObject::connect(env.service.get(), &ImportService::rowSaved, &app, [&] { stepClock.start(); });
    // Connected after the screen's own handlers, so it runs after them.
    QObject::connect(env.service.get(), &ImportService::rowSaved, &app, [&] {
        kept.window->repaint();
        steps.push_back(double(stepClock.nsecsElapsed()) / 1e6);
    });
    // The store's part of a step: the row written to the box and queued for the backend.
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        awaitTask(env.store->saveRow(*env.store->row(kRows - 1)));
        stores.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    QElapsedTimer run;
    run.start();
    c->resume();
    waitUntil([&] { return steps.size() >= size_t(kRunRows) && !env.service->isRunning(); }, 120000);
    const double runMs = double(run.nsecsElapsed()) / 1e6;
    waitUntil([] { return false; }, 100);
    const long afterRunKb = residentKb();
    std::printf(
        "  running import step, screen share (saved row to repaint): median %.2f ms, p95 %.2f ms, max %.2f "
        "ms "
        "over %zu steps (target < 5 ms)\n",
        median(steps), percentile(steps, 0.95), maxOf(steps), steps.size());
    std::printf("  running import step, store share (row saved locally): median %.2f ms, max %.2f ms\n",
                median(stores), maxOf(stores));
    std::printf(
        "  resumed run of %d rows against the in-process register: %.0f ms (%.1f ms a row, everything on "
        "one thread)\n",
        kRunRows, runMs, runMs / kRunRows);

    std::printf("  resident memory after the run: %.0f MB\n", double(afterRunKb) / 1024.0);

    // 5. Export of every row as a workbook, and the longest event-loop stall meanwhile.
    QElapsedTimer tick;
    double longest = 0;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, &app, [&] {
        longest = std::max(longest, double(tick.nsecsElapsed()) / 1e6);
        tick.restart();
    });
    const int offered = int(env.share->requests.size());
    QElapsedTimer exportClock;
    exportClock.start();
    tick.start();
    probe.start();
    // The part of the export that runs before its first suspension blocks the loop too.
    QElapsedTimer call;
    call.start();
    spawn(c->exportRows(true), u"Benchmark"_s);
    longest = std::max(longest, double(call.nsecsElapsed()) / 1e6);
    tick.restart();
    waitUntil([&] { return env.share->requests.size() > offered && !c->exporting(); }, 300000);
    probe.stop();
    const double exportMs = double(exportClock.nsecsElapsed()) / 1e6;
    qint64 bytes = -1;
    if (env.share->requests.size() > offered) bytes = QFileInfo(env.share->requests.last().filePath).size();
    std::printf("  export of %d rows as a workbook: %.0f ms, %.1f MB, longest event-loop stall %.0f ms\n",
                kRows, exportMs, double(bytes) / 1e6, longest);

    // 6. Memory.
    std::printf("  resident memory with the screen open: %.0f MB (target < 400 MB)\n",
                double(residentKb()) / 1024.0);
    // Checked last: the check's own reads of the whole store are not the screen's memory.
    const bool equal = listedKeys(view->model()) == freshKeys(env, c) &&
                       sameCounts(c->counts(), import_results::countsOf(freshRows(env)));
    std::printf("  after the run, the list and counts equal to a fresh read: %s\n", equal ? "yes" : "NO");
    kept.window.reset();
    return 0;
}
