// The engagement events import with a SendGrid-style export of 200,000 rows by 20 columns (about
// 60 MB of CSV, and the same rows as xlsx): from the picked bytes to the mapped screen and to the
// built events, with the peak resident memory (targets: under 2 s for the CSV, under 500 MB
// peak); then recordEvents of the 200,000 events against the fake backend answering at once on a
// thread of its own, timing each batch of 1,000 on the client (target under 20 ms a batch).
#include "bench_clock.h"
#include "bench_memory.h"
#include "bench_stall.h"
#include "core/api/api_client.h"
#include "fake_backend.h"
#include "features/engagement/data/engagement_import_rules.h"
#include "features/engagement/data/engagement_repository.h"
#include "features/engagement/import_engagement_screen.h"
#include "platform/spreadsheet/xlsx_writer.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_theme_service.h"
#include "write_ticket_for_tests.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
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

// Both generated files get this many data rows, apart from the header. rowOf adds `i * 7` to its
// first stamp in int before widening the sum; at this size the last stamp is 1,710,651,193, which
// still fits.
constexpr int kRows = 200'000;

// Takes a copy because it sorts, so the caller keeps its samples in the order they were measured.
// With an even count it gives the upper of the two middle values: {1, 2, 3, 4} gives 3.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
double percentile(std::vector<double> v, double p) {
    // Cuts size times p down to an index: 200 samples at 0.95 give index 190, the 191st smallest.
    // The min keeps p = 1 from reading one past the end.
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

// Headers and cells are paired by position alone, so a column added or moved here needs the same
// change in rowOf.
const QStringList kHeaders{u"email"_s,
                           u"event"_s,
                           u"timestamp"_s,
                           u"processed"_s,
                           u"sg_event_id"_s,
                           u"sg_message_id"_s,
                           u"useragent"_s,
                           u"ip"_s,
                           u"url"_s,
                           u"category"_s,
                           u"marketing_campaign_id"_s,
                           u"marketing_campaign_name"_s,
                           u"singlesend_name"_s,
                           u"unique_args"_s,
                           u"reason"_s,
                           u"type"_s,
                           u"status"_s,
                           u"response"_s,
                           u"attempt"_s,
                           u"tls"_s};

// Builds a row from its index alone, so every run gets the same data. Columns that do not apply to
// the row's event stay empty, and four consecutive rows share one message id. The JSON cell holds
// both commas and quotes, which makes csvField do its full quoting for every row.
QStringList rowOf(int i) {
    // "open" is listed twice, so six consecutive rows hold two opens and one each of the other
    // four. The fake backend's reply further down uses the same shares, n / 3 opens and n / 6
    // clicks and bounces.
    static const QStringList events{u"delivered"_s, u"open"_s,      u"open"_s,
                                    u"click"_s,     u"processed"_s, u"bounce"_s};
    const QString event = events[i % events.size()];
    const qint64 stamp = 1'709'251'200 + i * 7;
    // The two remainders repeat together only after 120,000 rows, so there are that many distinct
    // addresses; row 120,000 has the address of row 0 again.
    return {u"person%1@company%2.example"_s.arg(i % 40'000).arg(i % 3'000),
            event,
            QString::number(stamp),
            QString::number(stamp - 3),
            u"evt-%1-a9f3c2"_s.arg(i),
            u"msg-%1.filter0123p1las1-1234-5F0A1B2C-1.0"_s.arg(i / 4),
            event == u"open"_s || event == u"click"_s
                ? u"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko)"_s
                : QString(),
            u"203.0.113.%1"_s.arg(i % 250),
            event == u"click"_s ? u"https://www.example.com/offer?utm_source=mail&id=%1"_s.arg(i % 90)
                                : QString(),
            u"spring-mailshot"_s,
            u"mc-%1"_s.arg(i % 12),
            u"Spring offer %1"_s.arg(i % 12),
            QString(),
            u"{\"send_at\":%1,\"campaign\":\"Spring offer %2\"}"_s.arg(stamp - 86'400).arg(i % 12),
            event == u"bounce"_s ? u"550 5.1.1 The email account does not exist"_s : QString(),
            event == u"bounce"_s ? u"bounce"_s : QString(),
            event == u"bounce"_s ? u"5.1.1"_s : QString(),
            event == u"delivered"_s ? u"250 OK"_s : QString(),
            u"1"_s,
            u"1"_s};
}

QByteArray csvField(const QString& text) {
    QByteArray b = text.toUtf8();
    // A field is quoted only when it holds a comma, a quote or a line feed, and its inner quotes
    // are doubled: {"a":1} becomes "{""a"":1}". Without this the user agent and the JSON would
    // spill into the columns after them.
    if (b.contains(',') || b.contains('"') || b.contains('\n')) b = '"' + b.replace("\"", "\"\"") + '"';
    return b;
}

// Loads the bytes into a pushed import screen; gives the time to the mapped screen (0 on failure)
// and the UI thread's CPU time meanwhile (the reading itself runs on a worker).
double loadIntoScreen(QWidget* window, EngagementRepository& repo, const QString& name,
                      const QByteArray& bytes, ImportEngagementScreen** out, double* uiCpuMs = nullptr) {
    auto* screen = new ImportEngagementScreen(repo);
    // The layout makes the window the screen's parent. A caller that gets the screen through `out`
    // deletes it when finished, so that the next measurement starts without it.
    window->layout()->addWidget(screen);
    // The spy is attached before loadFile is called, so a signal sent before the load first
    // suspends is counted too.
    QSignalSpy loaded(screen, &ImportEngagementScreen::fileLoaded);
    QElapsedTimer t;
    t.start();
    const double cpu0 = threadCpuMs();
    // The task is passed as a parameter, not captured: a parameter lives in the coroutine's frame
    // until the load ends, while the lambda object is gone at the end of this statement.
    [](QCoro::Task<void> task) -> QCoro::Task<void> {
        co_await std::move(task);
    }(screen->loadFile(name, bytes));
    // wait() only sees signals sent after it is called, so a load that has already finished must
    // be caught by isEmpty() first. After 120 s without the signal `out` is left untouched, which
    // is how the caller tells a failure.
    if (loaded.isEmpty() && !loaded.wait(120'000)) return 0;
    // Runs the events the load left queued, then paints at once, so the time ends with the mapped
    // screen drawn and not merely asked for.
    QCoreApplication::processEvents();
    window->repaint();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (uiCpuMs) *uiCpuMs = threadCpuMs() - cpu0;
    *out = screen;
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    velmora::VelmoraThemeService::instance().init();
    std::printf("bench_engagement_import: a SendGrid-style export of %d rows x %lld columns\n", kRows,
                static_cast<long long>(kHeaders.size()));

    // The files, made in memory.
    QByteArray csv = "\xEF\xBB\xBF";
    {
        QByteArrayList cells;
        for (const QString& h : kHeaders) cells.append(csvField(h));
        csv += cells.join(',') + '\n';
    }
    SheetRows sheetRows;
    sheetRows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        // One row feeds both files, so the CSV and the workbook hold the same cells.
        const QStringList row = rowOf(i);
        QByteArrayList cells;
        for (const QString& c : row) cells.append(csvField(c));
        csv += cells.join(',') + '\n';
        sheetRows.append(row);
    }
    QElapsedTimer xlsxClock;
    xlsxClock.start();
    const QByteArray xlsx = writeXlsx({XlsxSheet{u"events"_s, kHeaders, sheetRows, {}}});
    // clear() keeps the reserved buffer and squeeze() gives it up. Otherwise the source rows would
    // weigh on the resident memory of both loads below.
    sheetRows.clear();
    sheetRows.squeeze();
    std::printf("  files: CSV %.1f MB, xlsx %.1f MB (written in %.0f ms)\n", double(csv.size()) / 1e6,
                double(xlsx.size()) / 1e6, double(xlsxClock.nsecsElapsed()) / 1e6);

    ApiClientOptions offline;
    // The loads are timed with a client whose address refuses connections, so no server work mixes
    // with them.
    offline.baseUrl = FakeBackend::refusedUrl();
    ApiClient idle(offline);
    EngagementRepository idleRepo(idle);
    QWidget window;
    window.resize(1100, 800);
    // loadIntoScreen adds its screen through window->layout(), which is null until this layout
    // exists.
    new QVBoxLayout(&window);
    velmora::SnackBarHost::install(&window);
    window.show();

    // The pairs share the byte arrays' data and do not duplicate it. Both files stay in memory
    // throughout, so each is part of the "before" figure of either round.
    for (const auto& [name, bytes] : {std::pair{u"export.csv"_s, csv}, std::pair{u"export.xlsx"_s, xlsx}}) {
        QCoreApplication::processEvents();
        // VmHWM is a high-water mark. Without the reset it would still show the peak from
        // generating the files, or from the previous format.
        resetPeak();
        const double before = memoryMb("VmRSS:");
        ImportEngagementScreen* screen = nullptr;
        double mappedCpu = 0;
        const double mapped = loadIntoScreen(&window, idleRepo, name, bytes, &screen, &mappedCpu);
        if (!screen) {
            std::printf("  %s: the screen did not load\n", qPrintable(name));
            continue;
        }
        QElapsedTimer t;
        t.start();
        const double cpu0 = threadCpuMs();
        // Runs on this thread with the mapping the screen arrived at by itself, so wall and CPU
        // time should lie close together; a wide gap points to a busy machine.
        const QList<EmailEvent> events =
            engagement_import::eventsFromTable(screen->table(), screen->mapping());
        const double built = double(t.nsecsElapsed()) / 1e6;
        const double builtCpu = threadCpuMs() - cpu0;
        std::printf(
            "  %s: bytes to mapped screen %.0f ms (UI thread CPU %.0f ms), then events built in %.0f ms (CPU "
            "%.0f ms; %lld events; total %.0f ms, target < 2000 ms for the CSV); peak resident %.0f MB (%.0f "
            "MB "
            "before; target < 500 MB)\n",
            qPrintable(name), mapped, mappedCpu, built, builtCpu, static_cast<long long>(events.size()),
            mapped + built, memoryMb("VmHWM:"), before);
        // Goes before the next round reads its starting memory, so one format's table is not
        // charged to the other.
        delete screen;
    }

    // recordEvents against a backend answering at once, on a thread of its own so its work is
    // not counted as the client's.
    QThread serverThread;
    // The thread's event loop has to be running before the blocking calls below, which wait for it
    // to carry them out.
    serverThread.start();
    // Made without a parent, because Qt does not move an object that has one to another thread.
    auto* backend = new FakeBackend;
    backend->handle("POST", u"/engagement/events"_s, [](const FakeRequest& r) {
        // The reply is worked out from the request's own event count with whole-number division: a
        // batch of 1,000 gives 333 opens, 166 clicks and 166 bounces.
        const qsizetype n = r.json().toObject().value(u"events"_s).toArray().size();
        return FakeReply::json(QJsonObject{{u"recorded"_s, n},
                                           {u"skipped"_s, 0},
                                           {u"matched"_s, n},
                                           {u"unmatched"_s, 0},
                                           {u"opens"_s, n / 3},
                                           {u"clicks"_s, n / 6},
                                           {u"bounces"_s, n / 6},
                                           {u"suppressed"_s, 0},
                                           {u"internalSkipped"_s, 0}});
    });
    backend->moveToThread(&serverThread);
    bool started = false;
    // start() runs on the backend's own thread, so what it creates belongs there. The call blocks
    // until that is done, which makes the reference to `started` valid and its value ready on the
    // next line.
    QMetaObject::invokeMethod(
        backend, [&] { started = backend->start(); }, Qt::BlockingQueuedConnection);
    if (!started) {
        std::printf("  the fake backend did not start\n");
        return 1;
    }
    ApiClientOptions o;
    o.baseUrl = backend->baseUrl();
    ApiClient api(o);
    EngagementRepository repo(api);
    // "Import" pressed on the mapped screen and the whole recording against that backend: the
    // longest the window went without a turn of its event loop (target < 50 ms).
    {
        ImportEngagementScreen* screen = nullptr;
        // The time returned is dropped: this part is measured from the press, with the file
        // already mapped.
        loadIntoScreen(&window, repo, u"export.csv"_s, csv, &screen);
        if (screen) {
            QEventLoop until;
            QObject::connect(screen, &ImportEngagementScreen::importFinished, &until, &QEventLoop::quit);
            StallWatch watch(50);
            QElapsedTimer t;
            t.start();
            const double cpu0 = threadCpuMs();
            watch.start();
            // The click is queued to run inside until.exec(). Called directly, its handler would
            // run outside the watched loop, and an importFinished sent during it would quit a loop
            // not yet running, which has no effect.
            QTimer::singleShot(0, screen, [screen] { screen->importButton()->click(); });
            // Ends the wait after ten minutes should importFinished not come. The timer is tied to
            // `until` and goes with it at the end of the block.
            QTimer::singleShot(600'000, &until, &QEventLoop::quit);
            until.exec();
            watch.stop();
            const bool recorded = screen->result().has_value();
            std::printf(
                "  \"Import\" pressed to the result shown: %.0f ms (UI thread CPU %.0f ms); longest "
                "event-loop "
                "stall %.1f ms (target < 50 ms), %d stalls over 50 ms; %s\n",
                double(t.nsecsElapsed()) / 1e6, threadCpuMs() - cpu0, watch.longestMs(), watch.over(),
                recorded ? "recorded" : "no result");
            delete screen;
        }
    }
    QList<EmailEvent> events;
    {
        ImportEngagementScreen* screen = nullptr;
        loadIntoScreen(&window, idleRepo, u"export.csv"_s, csv, &screen);
        // The events are built again before any clock below starts, and the list outlives the
        // screen, which is deleted before the recording.
        events = engagement_import::eventsFromTable(screen->table(), screen->mapping());
        delete screen;
    }
    csv.clear();
    std::vector<double> batches;
    std::vector<double> batchCpu;
    QElapsedTimer batchClock;
    // The first batch is timed from here and each later one from the progress call before it, so
    // the samples follow on from one another without gaps.
    batchClock.start();
    double cpuMark = threadCpuMs();
    QElapsedTimer whole;
    whole.start();
    bool done = false;
    RecordEventsResult result;
    // Waits in an event loop rather than polling, so the UI thread's CPU time is the client's work.
    QEventLoop loop;
    // The coroutine gets pointers and references to locals of main, so these must outlive it. The
    // list is passed by value and moved on from there, which leaves `events` intact for the size
    // printed at the end.
    [](EngagementRepository& r, QList<EmailEvent> list, EngagementRepository::Progress p, bool* flag,
       RecordEventsResult* out,
       QEventLoop* until) -> QCoro::Task<void> {
        *out = co_await r.recordEvents(testTicket(), std::move(list), std::move(p));
        *flag = true;
        until->quit();
    }(
                              repo, events,
                              [&](qint64, qint64) {
                                  batches.push_back(double(batchClock.nsecsElapsed()) / 1e6);
                                  batchClock.restart();
                                  // A single reading closes this batch and opens the next, so no
                                  // CPU time falls between two samples.
                                  const double now = threadCpuMs();
                                  batchCpu.push_back(now - cpuMark);
                                  cpuMark = now;
                              },
                              &done, &result, &loop);
    QTimer::singleShot(600'000, &loop, &QEventLoop::quit);
    // If the recording ended before its first suspension, quit() came before exec() and was lost;
    // without this check the loop would then idle until the ten-minute timer.
    if (!done) loop.exec();
    std::printf(
        "  recordEvents of %lld events: %zu batches in %.0f ms; a batch (build, send, read the reply) median "
        "%.1f ms, p95 %.1f ms, max %.1f ms (target < 20 ms); UI thread CPU a batch median %.1f ms, p95 %.1f "
        "ms; %lld recorded\n",
        static_cast<long long>(events.size()), batches.size(), double(whole.nsecsElapsed()) / 1e6,
        median(batches), percentile(batches, 0.95),
        batches.empty() ? 0.0 : *std::max_element(batches.begin(), batches.end()), median(batchCpu),
        percentile(batchCpu, 0.95), static_cast<long long>(result.recorded));
    // The backend is deleted on the thread it lives on, and before quit(): once that event loop
    // has stopped, a blocking call to it would not return.
    QMetaObject::invokeMethod(
        backend, [backend] { delete backend; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    // A QThread must have finished before its object is destroyed, which happens when main
    // returns.
    serverThread.wait();
    return 0;
}
