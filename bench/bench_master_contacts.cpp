// The Global Contact List at 100,000 staged people over 16,000 e-mail domains, served by the tests'
// fake backend over loopback, on the offscreen platform at 1280×800:
// - the listing reply, read and keyed (on workers) and grouped, to the first complete paint (target
//   under 1.5 s), with the longest stall of the window's event loop meanwhile; beside two floors
//   of the same run: the reply's bytes alone, and the same stall watch with nothing running;
// - a search keystroke, a status chip and a letter, each to its repaint (target under 50 ms);
// - scrolling the list end to end a page at a time (target: no frame over 16 ms);
// - resident memory with the list loaded (target under 300 MB);
// - a 100,000-row people CSV read on the worker (rows per second, and the longest stall of the
//   window's event loop meanwhile) and uploaded in chunks of 500 (rows per second), with the
//   peak resident memory of each.
// The fake backend answers on a thread of its own, so the stalls are the window's alone.
#include "bench_clock.h"
#include "bench_memory.h"
#include "bench_stall.h"
#include "fake_backend.h"
#include "fake_file_picker.h"
#include "fake_token_store.h"

#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/person_import/data/people_sheet.h"
#include "features/person_import/global_contacts/master_contacts_screen.h"
#include "features/person_import/widgets/staged_people_model.h"
#include "velmora_design/chip.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

using namespace kelvanto;
using namespace Qt::StringLiterals;

namespace {

constexpr int kPeople = 100000;
constexpr int kDomains = 16000;
constexpr int kRounds = 9;

const QStringList kFirst{u"Priya"_s, u"Tom"_s, u"Elena"_s, u"Gareth"_s, u"Fiona"_s, u"Hamish"_s, u"Aled"_s};
const QStringList kLast{u"Shah"_s, u"Evans"_s, u"Rossi"_s, u"Pryce"_s, u"Munro"_s, u"Okafor"_s};
const QStringList kWords{u"Harbour"_s, u"Thistle"_s, u"Pennine"_s, u"Tamar"_s,   u"Quarry"_s,   u"Zenith"_s,
                         u"Bramble"_s, u"Ember"_s,   u"Kestrel"_s, u"Lantern"_s, u"Oakridge"_s, u"Vale"_s};
const QStringList kStatuses{u"staged"_s,  u"staged"_s,   u"staged"_s,     u"processed"_s, u"excluded"_s,
                            u"skipped"_s, u"notfound"_s, u"suppressed"_s, u"failed"_s};

QString domainOf(int d) {
    return kWords[d % kWords.size()].toLower() + kWords[(d / 12) % kWords.size()].toLower() +
           QString::number(d) + u".co.uk"_s;
}
QString organisationOf(int d) {
    return kWords[d % kWords.size()] + u" "_s + kWords[(d / 12) % kWords.size()] + u" Ltd"_s;
}

QByteArray makeListing() {
    QJsonArray rows;
    QHash<QString, int> counts;
    for (int i = 0; i < kPeople; ++i) {
        // Domains of very different sizes, as a real staging list has.
        const int d = (i * 7919) % kDomains;
        const QString email =
            u"%1.%2%3@%4"_s.arg(kFirst[i % kFirst.size()].toLower(), kLast[i % kLast.size()].toLower())
                .arg(i)
                .arg(domainOf(d));
        const QString status = kStatuses[i % kStatuses.size()];
        counts[status] += 1;
        QJsonObject o{{u"id"_s, i + 1},
                      {u"emailKey"_s, email},
                      {u"emailWork"_s, email},
                      {u"fullName"_s, QString(kFirst[i % kFirst.size()] + u" "_s + kLast[i % kLast.size()])},
                      {u"organisation"_s, organisationOf(d)},
                      {u"position"_s, i % 3 ? u"Director"_s : u"Head of Finance"_s},
                      {u"phoneWork"_s, u"0113 496 %1"_s.arg(i % 10000, 4, 10, QLatin1Char('0'))},
                      {u"status"_s, status},
                      {u"sourceFileName"_s, u"export.csv"_s},
                      {u"createdAt"_s, u"2026-11-%1T09:05:00Z"_s.arg(1 + i % 28, 2, 10, QLatin1Char('0'))}};
        if (i % 11 == 0) {
            o.insert(u"premapKind"_s, i % 22 == 0 ? u"suggested"_s : u"committed"_s);
            o.insert(u"premapCompany"_s, u"%1"_s.arg(d, 8, 10, QLatin1Char('0')));
            o.insert(u"premapName"_s, organisationOf(d).toUpper());
        }
        if (i % 97 == 0) o.insert(u"bounced"_s, true);
        rows.append(o);
    }
    QJsonObject countsJson;
    for (auto it = counts.begin(); it != counts.end(); ++it) countsJson.insert(it.key(), it.value());
    return QJsonDocument(QJsonObject{{u"rows"_s, rows}, {u"counts"_s, countsJson}})
        .toJson(QJsonDocument::Compact);
}

QByteArray makeCsv() {
    QByteArray csv =
        "\xEF\xBB\xBF"
        "Company Name,Full Name,Job Title,Email - Work,Email - Other,Phone - Work\r\n";
    for (int i = 0; i < kPeople; ++i) {
        const int d = (i * 7919) % kDomains;
        csv += QStringLiteral("\"%1\",%2 %3,Director,%4.%5@%6,,0113 496 %7\r\n")
                   .arg(organisationOf(d), kFirst[i % kFirst.size()], kLast[i % kLast.size()],
                        kFirst[i % kFirst.size()].toLower(), QString::number(i), domainOf(d))
                   .arg(i % 10000)
                   .toUtf8();
    }
    return csv;
}

// Wall time and the UI thread's own CPU time of each sample: on a shared machine the wall time
// also holds waiting for a core.
struct Stats {
    QList<double> ms;
    QList<double> cpu;
    double cpuStart = 0;
    void begin() { cpuStart = threadCpuMs(); }
    void add(qint64 ns) {
        ms.append(ns / 1e6);
        cpu.append(threadCpuMs() - cpuStart);
    }
    void print(const char* what, double target) {
        std::sort(ms.begin(), ms.end());
        std::sort(cpu.begin(), cpu.end());
        std::printf(
            "%-46s median %8.2f ms  max %8.2f ms  cpu median %8.2f max %8.2f  (target %.0f ms, %lld "
            "samples)\n",
            what, ms.at(ms.size() / 2), ms.last(), cpu.at(cpu.size() / 2), cpu.last(), target,
            qint64(ms.size()));
    }
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QThread serverThread;
    serverThread.start();
    test::FakeBackend& backend = *new test::FakeBackend;
    const QByteArray listing = makeListing();
    backend.on("GET", u"/person-import"_s, test::FakeReply::text(listing, 200, "application/json"));
    backend.onJson("GET", u"/person-import/premap/status"_s, QJsonObject{{u"running"_s, false}});
    backend.onJson("POST", u"/person-import/reconcile"_s, QJsonObject());
    backend.handle("POST", u"/person-import/upload"_s, [](const test::FakeRequest& r) {
        const qint64 n = r.json()[u"rows"_s].toArray().size();
        return test::FakeReply::json(QJsonObject{{u"inserted"_s, n}, {u"updated"_s, 0}});
    });
    backend.moveToThread(&serverThread);
    bool started = false;
    QMetaObject::invokeMethod(
        &backend, [&] { started = backend.start(); }, Qt::BlockingQueuedConnection);
    if (!started) return 1;
    const auto stopBackend = qScopeGuard([&] {
        QMetaObject::invokeMethod(
            &backend, [&] { delete &backend; }, Qt::BlockingQueuedConnection);
        serverThread.quit();
        serverThread.wait();
    });
    ApiClientOptions o;
    o.baseUrl = backend.baseUrl();
    ApiClient api(o);
    PersonImportRepository repo(api);
    ContactListsRepository lists(api);
    AuthService auth(std::make_shared<test::FakeTokenStore>(), AuthServiceOptions{});

    QWidget window;
    window.resize(1280, 800);
    auto* col = new QVBoxLayout(&window);
    col->setContentsMargins(0, 0, 0, 0);
    auto* screen = new MasterContactsScreen(auth, repo, lists);
    col->addWidget(screen);
    MasterContactsController* c = screen->controller();
    auto waitLoaded = [&] { return QTest::qWaitFor([&] { return !c->isLoading(); }, 60000); };
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) || !waitLoaded() || !c->hasRows()) return 1;
    std::printf(
        "Global Contact List: %d people over %d domains (%lld groups), listing reply %.1f MB, "
        "1280x800 offscreen\n",
        kPeople, kDomains, qint64(c->groups().size()), listing.size() / 1048576.0);

    // ---- Floors: the same watch with nothing running, and the listing's bytes alone ----
    {
        StallWatch idle;
        idle.start();
        QTest::qWait(1000);
        idle.stop();
        std::printf("%-46s %8.1f ms\n", "floor: longest stall with nothing running", idle.longestMs());
        Stats bytes;
        QList<double> bytesStalls;
        for (int r = 0; r < kRounds; ++r) {
            QElapsedTimer t;
            StallWatch watch;
            watch.start();
            bytes.begin();
            t.start();
            bool got = false;
            auto fetch = [](ApiClient* client, bool* flag) -> QCoro::Task<void> {
                const QString path = u"/person-import"_s;
                const ApiQuery none;
                const QByteArray body = co_await client->getCollectionBytes(path, none);
                *flag = !body.isEmpty();
            }(&api, &got);
            if (!QTest::qWaitFor([&] { return got; }, 60000)) return 1;
            bytes.add(t.nsecsElapsed());
            watch.stop();
            bytesStalls.append(watch.longestMs());
        }
        bytes.print("floor: the listing reply's bytes alone", 1500);
        std::sort(bytesStalls.begin(), bytesStalls.end());
        std::printf("%-46s median %8.1f ms  max %8.1f ms\n", "  longest event-loop stall meanwhile",
                    bytesStalls.at(bytesStalls.size() / 2), bytesStalls.last());
    }

    // ---- Listing to first paint ----
    Stats firstPaint;
    QList<double> loadStalls, loadCpu;
    for (int r = 0; r < kRounds; ++r) {
        QElapsedTimer t;
        StallWatch watch;
        watch.start();
        const double cpu0 = processCpuMs();
        firstPaint.begin();
        t.start();
        bool finished = false;
        auto task = [](MasterContactsController* ctl, bool* flag) -> QCoro::Task<void> {
            co_await ctl->load();
            *flag = true;
        }(c, &finished);
        if (!QTest::qWaitFor([&] { return finished; }, 60000)) return 1;
        window.repaint();
        firstPaint.add(t.nsecsElapsed());
        watch.stop();
        loadStalls.append(watch.longestMs());
        loadCpu.append(processCpuMs() - cpu0);
    }
    firstPaint.print("listing reply, read and grouped, to first paint", 1500);
    std::sort(loadStalls.begin(), loadStalls.end());
    std::printf("%-46s median %8.1f ms  max %8.1f ms\n", "  longest event-loop stall meanwhile",
                loadStalls.at(loadStalls.size() / 2), loadStalls.last());
    std::sort(loadCpu.begin(), loadCpu.end());
    std::printf("%-46s median %8.1f ms  max %8.1f ms\n", "  CPU of all threads, the backend's too",
                loadCpu.at(loadCpu.size() / 2), loadCpu.last());
    std::printf("%-46s %8.1f MB  (target 300 MB; peak so far %.1f MB)\n", "resident memory, list loaded",
                memoryMb("VmRSS:"), memoryMb("VmHWM:"));

    // ---- Filters to repaint ----
    auto* search = screen->findChild<QLineEdit*>(u"searchField"_s);
    auto* processed = screen->findChild<velmora::Chip*>(u"chip_Processed"_s);
    auto* all = screen->findChild<velmora::Chip*>(u"chip_All"_s);
    auto* letterK = screen->findChild<QToolButton*>(u"letter_K"_s);
    // A large listing is grouped on a worker: a filter counts until its groups are shown.
    const auto shown = [c] { return QTest::qWaitFor([c] { return !c->isRegrouping(); }, 60000); };
    Stats key, keyHere, keyPaint, chip, chipPaint, letter, letterPaint;
    for (int r = 0; r < 15; ++r) {
        QElapsedTimer t;
        key.begin();
        keyHere.begin();
        t.start();
        QTest::keyClick(search, Qt::Key_A);
        keyHere.add(t.nsecsElapsed());
        if (!shown()) return 1;
        key.add(t.nsecsElapsed());
        keyPaint.begin();
        t.restart();
        window.repaint();
        keyPaint.add(t.nsecsElapsed());
        key.begin();
        keyHere.begin();
        t.restart();
        QTest::keyClick(search, Qt::Key_N);
        keyHere.add(t.nsecsElapsed());
        if (!shown()) return 1;
        key.add(t.nsecsElapsed());
        keyPaint.begin();
        t.restart();
        window.repaint();
        keyPaint.add(t.nsecsElapsed());
        search->clear();
        if (!shown()) return 1;
        window.repaint();

        chip.begin();
        t.restart();
        processed->click();
        if (!shown()) return 1;
        chip.add(t.nsecsElapsed());
        chipPaint.begin();
        t.restart();
        window.repaint();
        chipPaint.add(t.nsecsElapsed());
        all->click();
        if (!shown()) return 1;
        window.repaint();

        letter.begin();
        t.restart();
        letterK->click();
        letter.add(t.nsecsElapsed());
        letterPaint.begin();
        t.restart();
        window.repaint();
        letterPaint.add(t.nsecsElapsed());
        letterK->click();  // clears it
        window.repaint();
    }
    key.print("search keystroke: filter and regroup", 50);
    keyHere.print("  of which on the window's thread", 16);
    keyPaint.print("search keystroke: repaint", 50);
    chip.print("status chip: filter and regroup", 50);
    chipPaint.print("status chip: repaint", 50);
    letter.print("letter: jump", 50);
    letterPaint.print("letter: repaint", 50);

    // ---- Scrolling end to end ----
    QListView* view = screen->listView();
    view->scrollToTop();
    // The view lays its rows out in batches between events: let it finish before scrolling.
    QTest::qWait(200);
    QCoreApplication::processEvents();
    window.repaint();
    Stats frames;
    QScrollBar* bar = view->verticalScrollBar();
    const int step = view->viewport()->height();
    int pages = 0;
    while (bar->value() < bar->maximum()) {
        QElapsedTimer t;
        frames.begin();
        t.start();
        bar->setValue(bar->value() + step);
        QCoreApplication::processEvents();
        view->viewport()->repaint();
        frames.add(t.nsecsElapsed());
        ++pages;
    }
    std::printf("scrolling %d rows end to end in %d pages of %d px:\n", screen->model()->rowCount(), pages,
                step);
    frames.print("  one page: scroll and repaint", 16);

    // ---- A 100,000-row CSV: read on the worker, then uploaded ----
    const QByteArray csv = makeCsv();
    resetPeak();
    const double before = memoryMb("VmRSS:");
    auto* picker = test::FakeFilePicker::install();
    picker->nextFile = PickedFile{u"people.csv"_s, {}, csv};
    // The longest gap between ticks of a 1 ms timer while the file is read: how long the window
    // could not answer.
    QElapsedTimer sinceTick;
    double longestStall = 0;        // while the worker reads
    double longestUploadStall = 0;  // while the chunks go out
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double gap = sinceTick.nsecsElapsed() / 1e6;
        const bool reading = c->uploadProgress() && c->uploadProgress()->startsWith(u"Reading"_s);
        double& longest = reading ? longestStall : longestUploadStall;
        longest = std::max(longest, gap);
        sinceTick.restart();
    });
    QElapsedTimer t;
    t.start();
    sinceTick.start();
    ticker.start();
    bool uploaded = false;
    auto upload = [](MasterContactsController* ctl, bool* flag) -> QCoro::Task<void> {
        co_await ctl->upload();
        *flag = true;
    }(c, &uploaded);
    double readMs = 0;
    QObject::connect(c, &MasterContactsController::changed, [&] {
        if (readMs == 0 && !(c->uploadProgress() && c->uploadProgress()->startsWith(u"Reading"_s)))
            readMs = t.nsecsElapsed() / 1e6;
    });
    if (!QTest::qWaitFor([&] { return uploaded; }, 600000)) return 1;
    ticker.stop();
    const double allMs = t.nsecsElapsed() / 1e6;
    int requests = 0;
    QMetaObject::invokeMethod(
        &backend, [&] { requests = backend.count("POST", u"/person-import/upload"_s); },
        Qt::BlockingQueuedConnection);
    std::printf("people CSV: %d rows, %.1f MB\n", kPeople, csv.size() / 1048576.0);
    std::printf(
        "  read on the worker               %8.0f ms  %9.0f rows/s  longest event-loop stall %.1f ms\n",
        readMs, kPeople / (readMs / 1000.0), longestStall);
    std::printf(
        "  read and uploaded (%d requests) %8.0f ms  %9.0f rows/s  longest stall while uploading %.1f ms\n",
        requests, allMs, kPeople / (allMs / 1000.0), longestUploadStall);
    std::printf("  resident before %.1f MB, peak during read and upload %.1f MB\n", before,
                memoryMb("VmHWM:"));
    // The synchronous read alone, for its own rate.
    resetPeak();
    t.restart();
    const auto read = readPeopleFile(u"people.csv"_s, csv);
    const double syncMs = t.nsecsElapsed() / 1e6;
    const auto* people = std::get_if<QList<PersonImportRow>>(&read);
    std::printf("  read alone (this thread)         %8.0f ms  %9.0f rows/s  (%lld people), peak %.1f MB\n",
                syncMs, kPeople / (syncMs / 1000.0), people ? qint64(people->size()) : -1,
                memoryMb("VmHWM:"));
    return 0;
}
