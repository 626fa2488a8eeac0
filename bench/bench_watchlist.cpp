// The watch list screen at 10,000 watched companies, served from the local mirror (the backend out of
// reach): opening the screen to its first painted list (target under 300 ms), typing "halden ltd"
// letter by letter to each repaint (target under 16 ms a letter), scrolling the list end to end one
// frame at a time (no frame over 16 ms), and the resident memory (target under 200 MB). Then, with
// the list served by the tests' fake backend on a thread of its own: a reload from the backend
// (no frame over 16 ms while it runs), and the workbook export of a 5,000-member group, each with
// the longest stall of the window's event loop beside the flow's wall time and beside the same
// watch's stall with nothing running (the floor).
//
//     bench_watchlist                 the figures
//     bench_watchlist --shots DIR     screenshots of 30 companies (plain, a group tab, selection mode)
//                                     in the four themes at a narrow and a wide size
#include "bench_clock.h"
#include "bench_stall.h"
#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/cache/hive_boxes.h"
#include "fake_backend.h"
#include "features/company/data/backend_company_repository.h"
#include "features/company/data/company_models.h"
#include "features/groups/data/group.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/import/data/backend_oracle_import_repository.h"
#include "features/migration/data/local_to_oracle_migration.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "features/watchlist/watchlist_screen.h"
#include "features/watchlist/widgets/watchlist_bars.h"
#include "platform/async/detached_task.h"
#include "platform/box_store/box_store.h"
#include "platform/preferences/preferences.h"
#include "platform/share/share_service.h"
#include "recording_share_service.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_theme_service.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace kelvanto;

namespace {

// QStringLiteral takes only a string literal, which is why text held in variables goes through
// QString::fromUtf8 below.
#define S(x) QStringLiteral(x)

// Builds the same company number and name for the same index each time, so other helpers call it
// again to find a seeded company's key. Index 12 gives number 00000013 and the name "Pennant
// Marine 12 Limited": word 12 % 10 = 2, kind (12 / 10) % 6 = 1, suffix 12 % 4 = 0.
WatchedCompany make(int i) {
    static const QStringList words{S("Halden"), S("Corran"), S("Pennant"), S("Ashby"), S("Tamar"),
                                   S("Kestrel"), S("Solway"), S("Medway"), S("Fenland"), S("Malvern")};
    static const QStringList kinds{S("Bakeries"), S("Marine"), S("Logistics"), S("Software"), S("Joinery"),
                                   S("Care Homes")};
    static const QStringList suffixes{S("Limited"), S("Ltd"), S("LLP"), S("PLC")};
    WatchedCompany c(QStringLiteral("%1").arg(i + 1, 8, 10, QLatin1Char('0')),
                     words[i % 10] + QLatin1Char(' ') + kinds[(i / 10) % 6] + QLatin1Char(' ') + QString::number(i) +
                         QLatin1Char(' ') + suffixes[i % 4],
                     QDateTime(QDate(2024, 1, 1), QTime(9, 0), QTimeZone::utc()).addSecs(i * 600));
    c.status = i % 9 == 0 ? S("dissolved") : S("active");
    // Due dates run from 20 days ago to 379 days ahead, so the list holds both past and coming
    // ones. Every seventh company has none.
    if (i % 7 != 0) c.accountsNextDue = QDate::currentDate().addDays(i % 400 - 20);
    c.accountsOverdue = i % 23 == 0;
    c.validated = i % 5 == 0;
    c.validationSource = i % 3 == 0 ? S("automapped") : S("manual");
    c.sicCodes = {S("62020")};
    c.lastRefreshed = QDateTime::currentDateTimeUtc();  // no background refresh during the run
    if (i % 4 != 0) c.website = S("https://www.example%1.co.uk").arg(i);
    if (i % 6 == 0) c.notes = S("Met the directors at the trade fair; follow up in spring.");
    return c;
}

// Returns without waiting for the load. The caller learns of its end from the controller's
// loadFinished signal.
void spawnLoad(WatchlistController& c) {
    startDetached(c.load(), S("Bench"));
}
// Also returns at once. The export's end is seen when its request arrives at the recording share
// service.
void spawnExport(WatchlistController& c, const Group& group) {
    startDetached(c.exportGroup(group), S("Bench"));
}

// Takes the vector by value, so sorting leaves the caller's order alone. With an even count it
// gives the upper of the two middle values: of four figures, the third smallest.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
// The index is p times the size, cut down to a whole number: for 200 frames and p = 0.95 it is
// 190, the 191st smallest. The cap keeps p = 1 inside the vector.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

// Counts paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    // Returning false lets the event go on to the widget, so counting does not stop it from
    // painting.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Keeps the event loop turning until `done` holds or the time is up, and returns the same way in
// both cases. A condition that is always false therefore makes a pause of fixed length in which
// timers, replies and paints still run. The condition is tested first, so nothing is processed if
// it already holds.
void waitUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Picks the number out of the kernel's VmRSS line, which is in kB: "VmRSS:  123456 kB" gives
// 123456. The result is -1 when the file cannot be opened or has no such line.
long residentKb() {
    QFile f(S("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Owns the services a screen works with. Members are destroyed in reverse order, so the API
// client, declared first, outlives the repositories built on it.
struct Env {
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<BackendOracleWatchlistRepository> watchlist;
    std::unique_ptr<BackendCompanyRepository> companies;
    std::unique_ptr<BackendOracleImportRepository> imports;
    std::unique_ptr<AuthService> auth;

    // By default nothing listens at the backend's address: the mirror is served.
    explicit Env(QUrl base = QUrl(S("http://127.0.0.1:1"))) {
        ApiClientOptions options;
        options.baseUrl = base;
        api = std::make_unique<ApiClient>(options);
        watchlist = std::make_unique<BackendOracleWatchlistRepository>(*api);
        companies = std::make_unique<BackendCompanyRepository>(*api);
        imports = std::make_unique<BackendOracleImportRepository>(*api);
        auth = std::make_unique<AuthService>();
    }
    // Hands out plain pointers while Env keeps ownership, so an Env has to outlive the screens
    // opened with it. Callers declare it before their Window for that reason.
    WatchlistServices services() const {
        return WatchlistServices{watchlist.get(), companies.get(), imports.get(), nullptr, api.get(), S("me")};
    }
};

// The window owns the screen as its child widget. The QPointer only watches it and turns null when
// the window is deleted, and moving a Window hands over both.
struct Window {
    std::unique_ptr<QWidget> window;
    QPointer<WatchlistScreen> screen;
};

Window openScreen(Env& env, QSize size) {
    Window w;
    w.window = std::make_unique<QWidget>();
    w.window->resize(size);
    velmora::SnackBarHost::install(w.window.get());
    auto* layout = new QVBoxLayout(w.window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    w.screen = new WatchlistScreen(*env.auth, env.services());
    // Adding the screen to the layout makes it a child of the window, which from then on deletes
    // it.
    layout->addWidget(w.screen);
    // Showing only queues the first paint. The caller has to run the event loop, as waitUntil
    // does, before anything appears.
    w.window->show();
    return w;
}

// Replaces the whole mirror with `count` companies keyed by company number. It writes to the box
// directly, so it runs before a screen is opened on it.
void seed(int count) {
    HiveBoxes::watchlistBox().clear();
    std::map<BoxKey, QVariant> entries;
    for (int i = 0; i < count; ++i) {
        const WatchedCompany c = make(i);
        entries.insert_or_assign(BoxKey(c.companyNumber), QVariant(c.toMap()));
    }
    // All entries go in with one call, not one write for each company.
    HiveBoxes::watchlistBox().putAll(entries);
}

// The contacts cache entry of a company, as the company repository writes it: two found addresses.
QVariantMap contactsEntry(const QString& number) {
    CompanyContacts record;
    record.domain = S("example%1.co.uk").arg(number);
    for (int k = 0; k < 2; ++k) {
        CompanyContact c;
        c.email = S("person%1@example%2.co.uk").arg(k).arg(number);
        c.firstName = k == 0 ? S("Ann") : S("Bo");
        c.lastName = S("Lee");
        c.position = S("Director");
        c.confidence = 90;
        record.contacts.append(c);
    }
    // The record sits one level down, under "result", beside the number it belongs to.
    return {{S("companyNumber"), number}, {S("result"), record.toMap()}};
}

// Figures held on this computer, as a working list has them: the register's accounts for a third
// of the companies, and 300 accounts read from PDF filings.
void seedFigures(int count) {
    // The index shifts each figure a little so that companies differ: for 3 the turnover is
    // 1,250,003, the loss or profit 84,997 and the net assets 410,003.
    const auto summary = [](int i) {
        AccountsPeriod p;
        p.madeUpTo = QDate(2024, 3, 31);
        p.turnover = 1'250'000.0 + i;
        p.profitOrLoss = 85'000.0 - i;
        p.netAssets = 410'000.0 + i;
        AccountsSummary a;
        a.available = true;
        a.currency = S("GBP");
        a.periods = {p};
        return a.toMap();
    };
    std::map<BoxKey, QVariant> held;
    // Steps through the same indexes as seed, so the keys match watched companies. With 10,000
    // companies this makes 3,334 entries.
    for (int i = 0; i < count; i += 3)
        held.insert_or_assign(BoxKey(make(i).companyNumber),
                              QVariant(QVariantMap{{S("accounts"), summary(i)}}));
    HiveBoxes::companiesBox().putAll(held);
    std::map<BoxKey, QVariant> readings;
    // The stride of 31 spreads the readings over the list: document 299 belongs to index 9,269.
    // With 10,000 companies no index wraps round, so each reading has a company of its own.
    for (int d = 0; d < 300; ++d)
        readings.insert_or_assign(
            BoxKey(S("doc-%1").arg(d, 5, 10, QLatin1Char('0'))),
            QVariant(QVariantMap{{S("companyNumber"), make(d * 31 % count).companyNumber},
                                 {S("summary"), summary(d)}}));
    HiveBoxes::parsedAccountsBox().putAll(readings);
}

// Runs the same watch over the same polling loop with no work started. What it finds is the jitter
// of the timer and the machine, to be read beside the stalls of the real flows.
double idleStallMs(int ms) {
    StallWatch watch;
    watch.start();
    waitUntil([] { return false; }, ms);
    watch.stop();
    return watch.longestMs();
}

// The reload and the export against the fake backend on a thread of its own.
int backendFlows(int count) {
    QThread serverThread;
    serverThread.start();
    auto* backend = new test::FakeBackend;
    // The reply body is shared between `serve`, which fills it on this thread, and the handler,
    // which reads it on the server's thread. Nothing locks it, so `serve` has to run while no
    // request is being answered; `reload` calls it before starting a load.
    auto listed = std::make_shared<QByteArray>();
    // Writes the whole list anew, with a different note on the first `changed` companies. Zero
    // brings back the list as it was seeded.
    const auto serve = [count, listed](int changed) {
        QJsonArray items;
        for (int i = 0; i < count; ++i) {
            WatchedCompany c = make(i);
            if (i < changed) c.notes = S("Changed on another computer.");
            items.append(QJsonObject::fromVariantMap(c.toMap()));
        }
        *listed = QJsonDocument(items).toJson(QJsonDocument::Compact);
    };
    serve(0);
    // The handler is set while the backend still belongs to this thread. It looks up the body at
    // each request, so a later `serve` takes effect without setting it again.
    backend->handle("GET", S("/watchlist"), [listed](const test::FakeRequest&) {
        return test::FakeReply::text(*listed, 200, "application/json");
    });
    backend->moveToThread(&serverThread);
    // The blocking call below runs start() on the backend's own thread and returns once it is
    // done, so the captured local is valid throughout and already filled in when it is tested.
    bool started = false;
    QMetaObject::invokeMethod(
        backend, [&] { started = backend->start(); }, Qt::BlockingQueuedConnection);
    if (!started) {
        std::printf("  the fake backend did not start\n");
        return 1;
    }
    std::printf("  list served by the fake backend on its own thread: %.1f MB of JSON\n",
                double(listed->size()) / 1048576.0);

    // The figures are in the boxes before the screen opens, so the flows are timed with accounts
    // present.
    seedFigures(count);
    {
        // This block ends the window and its services before the backend they talk to is deleted.
        Env env(backend->baseUrl());
        Window w = openScreen(env, QSize(1280, 900));
        WatchlistController& c = w.screen->controller();
        // Lets the load of the opening screen finish, then pauses for half a second so that work
        // left over from it does not count in the first measured round.
        waitUntil([&] { return c.companies().has_value() && !c.isLoading(); });
        waitUntil([] { return false; }, 500);

        // 5. Reloads, as Refresh runs them: the list the mirror already holds, one where the
        // backend's copy of 1 % of the companies changed, and one into an empty mirror.
        const auto reload = [&](const char* what, const std::function<void()>& before) {
            std::vector<double> walls, stalls, over;
            for (int round = 0; round < 5; ++round) {
                before();
                // Whatever the preparation sets off gets time to run before the watch starts.
                waitUntil([] { return false; }, 200);
                // The spy is connected before the load starts, so the signal is caught however
                // early it comes.
                QSignalSpy done(&c, &WatchlistController::loadFinished);
                StallWatch watch;
                watch.start();
                spawnLoad(c);
                waitUntil([&] { return !done.isEmpty(); }, 60000);
                // The screen's repaint with the new list is part of the reload.
                QCoreApplication::processEvents();
                // repaint() paints before it returns, which brings the drawing inside the watched
                // time.
                w.window->repaint();
                // Stopping notes one last gap. Without it, time held by the repaint just above
                // would be missed, as the timer had no chance to fire.
                watch.stop();
                // The watch's clock runs on after stop(), so the wall time is read straight away.
                walls.push_back(watch.elapsedMs());
                stalls.push_back(watch.longestMs());
                over.push_back(watch.over());
            }
            std::printf(
                "  reload, %s: wall median %.0f ms; longest stall median %.1f ms, max %.1f ms; "
                "frames over 16 ms median %.0f\n",
                what, median(walls), median(stalls), *std::max_element(stalls.begin(), stalls.end()),
                median(over));
        };
        std::printf("  floor: longest stall of the same watch with nothing running: %.1f ms\n",
                    idleStallMs(2000));
        reload("mirror already in step", [] {});
        reload("1 % changed on the backend", [&] {
            // The counter lives across rounds: rounds 1, 3 and 5 serve 100 changed companies and
            // rounds 2 and 4 the seeded list. Each round therefore differs from the one before by
            // 1 %, where serving the same change twice would leave nothing to update.
            static int flip = 0;
            serve(++flip % 2 ? count / 100 : 0);
        });
        reload("into an empty mirror", [] { HiveBoxes::watchlistBox().clear(); });

        // 6. The workbook export of a group of 5,000 members with their cached contacts.
        Group group;
        group.id = S("big");
        group.name = S("Everyone in the north");
        group.ownerUid = S("me");
        std::map<BoxKey, QVariant> contacts;
        for (int i = 0; i < 5000; ++i) {
            // Takes every second company, indexes 0 to 9,998, so the members are spread over the
            // whole list. This needs a list of at least 9,999 companies.
            const QString number = make(i * 2).companyNumber;
            group.companyNumbers.append(number);
            contacts.insert_or_assign(BoxKey(number), QVariant(contactsEntry(number)));
        }
        HiveBoxes::hunterContactsBox().putAll(contacts);
        // The recorder takes the place of the share service, so an export ends in an entry in
        // `requests`, which the wait below uses as its end mark.
        test::RecordingShareService* share = test::RecordingShareService::install();
        std::vector<double> walls, stalls;
        for (int round = 0; round < 5; ++round) {
            // A request left from the round before would end the wait at once.
            share->requests.clear();
            StallWatch watch;
            watch.start();
            spawnExport(c, group);
            waitUntil([&] { return !share->requests.isEmpty(); }, 60000);
            watch.stop();
            walls.push_back(watch.elapsedMs());
            stalls.push_back(watch.longestMs());
        }
        std::printf(
            "  export of a 5,000-member group: wall median %.0f ms; longest stall median %.1f ms, max %.1f "
            "ms\n",
            median(walls), median(stalls), *std::max_element(stalls.begin(), stalls.end()));
        ShareService::install({});
        // The controller belongs to the screen, so `c` must not be used after this.
        w.window.reset();
    }
    QMetaObject::invokeMethod(
        backend, [backend] { delete backend; }, Qt::BlockingQueuedConnection);
    // The deletion above needs the thread's event loop, so the loop is stopped only afterwards. A
    // QThread must have finished before it is destroyed, hence the wait.
    serverThread.quit();
    serverThread.wait();
    return 0;
}

// Saves three pictures for each pair of theme and size, 24 in all, and prints the path of each.
int shots(const QString& dir) {
    QDir().mkpath(dir);
    seed(30);
    // A few cached figures, so the totals and the cards' figure rows show.
    Env env;
    const QList<std::pair<const char*, velmora::VelmoraThemeMode>> themes{
        {"light", velmora::VelmoraThemeMode::light},
        {"dark", velmora::VelmoraThemeMode::dark},
        {"classic", velmora::VelmoraThemeMode::classic},
        {"contrast", velmora::VelmoraThemeMode::highContrast}};
    const QList<std::pair<const char*, QSize>> sizes{{"narrow", QSize(560, 900)}, {"wide", QSize(1280, 900)}};
    for (const auto& [themeName, mode] : themes) {
        velmora::VelmoraThemeService::instance().setMode(mode);
        for (const auto& [sizeName, size] : sizes) {
            // A new window for each pair keeps the groups and the selection of one pass out of the
            // next.
            Window w = openScreen(env, size);
            WatchlistController& c = w.screen->controller();
            waitUntil([&] { return c.companies().has_value() && !c.isLoading(); });
            waitUntil([] { return false; }, 300);
            const auto save = [&](const char* what) {
                // Gives the last change time to reach the screen before it is grabbed.
                waitUntil([] { return false; }, 200);
                const QString file =
                    QStringLiteral("%1/watch-%2-%3-%4.png").arg(dir, QString::fromUtf8(what),
                                                                QString::fromUtf8(themeName), QString::fromUtf8(sizeName));
                w.window->grab().save(file);
                std::printf("%s\n", qPrintable(file));
            };
            save("list");
            Group prospects;
            prospects.id = S("g1");
            prospects.name = S("Prospects");
            prospects.ownerUid = S("me");
            // The first three numbers are among the 30 seeded companies. The last is not, so the
            // group also has a member that is not on the watch list.
            prospects.companyNumbers = {S("00000002"), S("00000005"), S("00000009"), S("09999999")};
            Group shared;
            shared.id = S("g2");
            shared.name = S("North West");
            shared.ownerUid = S("other");
            shared.shared = true;
            shared.companyNumbers = {S("00000011"), S("00000012")};
            c.setGroups({shared, prospects});
            c.selectGroup(S("g1"));
            save("group");
            // Leaves the group first, so the selection picture shows the whole list again. Company
            // 00000003 is not a member of that group.
            c.selectGroup(std::nullopt);
            c.toggleSelectionMode();
            c.toggleSelect(S("00000003"));
            c.toggleSelect(S("00000004"));
            save("selection");
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Settings go to a file in the temporary directory, so a run neither reads nor changes the
    // user's own.
    Preferences::useFile(dir.filePath(S("prefs.ini")));
    Preferences::setBool(LocalToOracleMigration::kWatchlistFlag, true);
    Preferences::setBool(LocalToOracleMigration::kContactsFlag, true);
    // Declared after the directory, so the store is closed before its files are removed. Both ways
    // out call HiveBoxes::reset() while the store still exists.
    BoxStore store(dir.path());
    HiveBoxes::openAll(store);
    velmora::VelmoraThemeService::instance().init();
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == S("--shots")) {
        const int rc = shots(args[2]);
        HiveBoxes::reset();
        return rc;
    }

    constexpr int kCompanies = 10'000;
    seed(kCompanies);
    Env env;
    std::printf("bench_watchlist: the watch list screen with %d watched companies (mirror served)\n", kCompanies);

    // 1. Open to first paint.
    std::vector<double> opens, openCpu;
    // Holds the window of the last round for the search, scroll and memory steps. It comes after
    // `env`, so it is destroyed before the services it uses.
    Window kept;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        // CPU time of this thread leaves out waiting and the work of other threads, so it shows
        // how much of the wall time the screen itself costs.
        const double cpu = threadCpuMs();
        Window w = openScreen(env, QSize(1280, 900));
        // Lives for one round only. Qt drops an event filter when the filter object is destroyed,
        // so the window kept from the last round is not left with a dangling one.
        PaintCounter counter;
        bool hooked = false;
        // The filter is installed only once the model has rows, so a paint of the still empty list
        // does not end the measurement.
        waitUntil([&] {
            if (!hooked && w.screen && w.screen->listView()->model()->rowCount() > 0) {
                w.screen->listView()->viewport()->installEventFilter(&counter);
                hooked = true;
            }
            return counter.paints > 0;
        });
        opens.push_back(double(t.nsecsElapsed()) / 1e6);
        openCpu.push_back(threadCpuMs() - cpu);
        // The other windows close at the end of their round, after both figures have been taken.
        if (round == 4) kept = std::move(w);
    }
    // The first open also decodes the stored mirror, as the first open after start-up does.
    std::printf("  open to first painted list: first %.1f ms, then median %.1f ms, max %.1f ms (target < 300 ms)\n",
                opens.front(), median({opens.begin() + 1, opens.end()}),
                *std::max_element(opens.begin() + 1, opens.end()));
    std::printf("    in UI-thread CPU time: first %.1f ms, then median %.1f ms\n", openCpu.front(),
                median({openCpu.begin() + 1, openCpu.end()}));

    // 2. Typing a search, one letter at a time: the text change, the screen's update of its rows
    // and pieces, and a repaint of the whole window.
    QListView* list = kept.screen->listView();
    QLineEdit* field = kept.screen->searchBar()->field();
    const QString query = S("halden ltd");
    for (int round = 0; round < 3; ++round) {
        std::vector<double> keys;
        // Each step sets one letter more, from "h" to the full "halden ltd", which gives ten
        // figures a round.
        for (int i = 1; i <= query.size(); ++i) {
            QElapsedTimer t;
            t.start();
            field->setText(query.left(i));
            QCoreApplication::processEvents();  // the screen's queued update
            kept.window->repaint();
            keys.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        // The first two rounds only warm up; the third is printed, before the field is cleared, so
        // the row count is that of the full query.
        if (round == 2)
            std::printf("  type \"%s\" letter by letter: median %.2f ms, max %.2f ms a letter, %d rows (target < 16 ms)\n",
                        qPrintable(query), median(keys), *std::max_element(keys.begin(), keys.end()),
                        list->model()->rowCount());
        // Waits for the long list to come back, so that the next round's first letter again
        // filters from the full list.
        field->clear();
        waitUntil([&] { return list->model()->rowCount() > 1000; });
    }

    // 3. Scrolling end to end, one frame per step of a third of the viewport.
    waitUntil([] { return false; }, 200);
    QScrollBar* bar = list->verticalScrollBar();
    bar->setValue(0);
    std::vector<double> frames, cpuFrames;
    // A viewport 600 pixels high moves 200 a frame. The lower bound of 1 keeps the loop moving if
    // the viewport is very small.
    const int step = std::max(1, list->viewport()->height() / 3);
    // The maximum is read again at each step, so the loop follows the list if its range changes
    // while scrolling. The last step can stop less than one step short of the end.
    for (int v = 0; v <= bar->maximum(); v += step) {
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuMs();
        bar->setValue(v);
        // update() could merge several steps into one paint; repaint() draws each before
        // returning, so each step is timed as a frame.
        list->viewport()->repaint();
        cpuFrames.push_back(threadCpuMs() - cpu);
        frames.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // Exactly 16 ms does not count as over.
    const auto over = [](const std::vector<double>& v) {
        return std::count_if(v.begin(), v.end(), [](double f) { return f > 16.0; });
    };
    std::printf("  scroll end to end, %zu frames: median %.2f ms, p95 %.2f ms, max %.2f ms, %ld over 16 ms\n",
                frames.size(), median(frames), percentile(frames, 0.95), *std::max_element(frames.begin(), frames.end()),
                over(frames));
    std::printf("    the same frames in UI-thread CPU time: median %.2f ms, p95 %.2f ms, max %.2f ms, %ld over 16 ms\n",
                median(cpuFrames), percentile(cpuFrames, 0.95), *std::max_element(cpuFrames.begin(), cpuFrames.end()),
                over(cpuFrames));

    // 4. Memory.
    std::printf("  resident memory with the screen open: %.1f MB (target < 200 MB)\n", double(residentKb()) / 1024.0);
    // Memory is read while the screen is open. It is closed here so that it takes no part in the
    // stalls measured next, which use a window of their own.
    kept.window.reset();

    const int rc = backendFlows(kCompanies);
    HiveBoxes::reset();
    return rc;
}
