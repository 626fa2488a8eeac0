// The deals board with 2,500 deals in 12 stages, served by a loopback server from a canned reply:
// time from asking for the board to its first complete paint (aim: under 250 ms), one search
// keystroke re-filtering and redrawing every column (aim: under 16 ms, one frame), a switch to a
// date sort and back, and the process's resident memory before and after. Medians of several
// runs; beside each wall time, the UI thread's own CPU time, which a loaded machine does not
// inflate, and a floor measured in the same run (the reply fetched and read; every column's cards
// painted again with nothing changed).
//
//     bench_pipeline_board --shots DIR   screenshots of the board (searching, and a drag hovering
//                                        over a column) in the four themes
//
// With KELVANTO_BENCH_EACH set, each keystroke is printed with its end on the monotonic clock, to
// find it in a profile taken with `perf record -k CLOCK_MONOTONIC`.
#include "bench_clock.h"

#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/nav/navigator.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/pipeline/board/pipeline_board_screen.h"
#include "features/pipeline/board/pipeline_filter_bar.h"
#include "features/pipeline/board/stage_column.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "platform/preferences/preferences.h"
#include "velmora_design/velmora_theme_service.h"

#include <QApplication>
#include <QDir>
#include <QDragMoveEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMimeData>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

using namespace kelvanto;

namespace {

constexpr int kStages = 12;
constexpr int kDeals = 2500;
constexpr int kRuns = 7;

QByteArray boardReply() {
    QJsonArray stages;
    for (int s = 1; s <= kStages; ++s) {
        QJsonObject o{{QStringLiteral("stageId"), s},
                      {QStringLiteral("name"), QStringLiteral("Stage %1").arg(s)},
                      {QStringLiteral("sortOrder"), s * 10}};
        if (s == kStages - 1) o.insert(QStringLiteral("isWon"), true);
        if (s == kStages) o.insert(QStringLiteral("isLost"), true);
        stages.append(o);
    }
    QJsonArray deals;
    for (int i = 0; i < kDeals; ++i) {
        const int stage = 1 + i % kStages;
        QJsonObject d{
            {QStringLiteral("dealId"), 10000 + i},
            {QStringLiteral("stageId"), stage},
            {QStringLiteral("sortOrder"), (i / kStages) * 10 + 10},
            {QStringLiteral("title"), QStringLiteral("Annual licence renewal %1").arg(i)},
            {QStringLiteral("companyNumber"), QStringLiteral("%1").arg(1000000 + i, 8, 10, QLatin1Char('0'))},
            {QStringLiteral("companyName"), QStringLiteral("Example Trading %1 Limited").arg(i)},
            {QStringLiteral("ownerUid"), i % 3 ? QStringLiteral("u2") : QStringLiteral("u1")},
            {QStringLiteral("createdAt"), QStringLiteral("2025-03-01T09:00:00Z")},
            {QStringLiteral("updatedAt"), QStringLiteral("2025-04-01T09:00:00Z")}};
        if (i % 4) d.insert(QStringLiteral("value"), 950 + (i * 137) % 120000);
        if (i % 5 == 0)
            d.insert(QStringLiteral("nextActivityAt"),
                     QStringLiteral("2025-05-0%1T10:00:00Z").arg(1 + i % 9));
        if (i % 7 == 0) d.insert(QStringLiteral("attention"), true);
        if (i % 11 == 0) d.insert(QStringLiteral("companyStatus"), QStringLiteral("liquidation"));
        if (i % 6 == 0) d.insert(QStringLiteral("pipedrivePipeline"), QStringLiteral("Legacy Sales"));
        if (stage == kStages - 1) d.insert(QStringLiteral("status"), QStringLiteral("won"));
        if (stage == kStages) d.insert(QStringLiteral("status"), QStringLiteral("lost"));
        deals.append(d);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("stages"), stages}, {QStringLiteral("deals"), deals}})
        .toJson(QJsonDocument::Compact);
}

// Answers every request with `body`.
class CannedServer : public QTcpServer {
public:
    explicit CannedServer(QByteArray body) : m_body(std::move(body)) {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    m_pending[s] += s->readAll();
                    if (!m_pending[s].contains("\r\n\r\n")) return;
                    m_pending.remove(s);
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                             QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

private:
    QByteArray m_body;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

double residentMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The board fetched and read, with nothing drawn.
QCoro::Task<void> fetchOnly(ApiClient* api, bool* done) {
    PipelineRepository repo(*api);
    co_await repo.board();
    *done = true;
}

double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double most(const QList<double>& v) {
    return *std::max_element(v.begin(), v.end());
}

// Flushes what a change left for the event loop (the lists' layouts) and paints the window.
void settle(QWidget& window) {
    QCoreApplication::processEvents();
    window.repaint();
}

// The board in each theme at a wide size: as loaded, while searching, and with a deal of another
// stage hovering over the first card of a column (the landing line) and over a column's foot (the
// lit column).
int shots(const QString& dir, ApiClient& api, AuthService& auth, QWidget& window, Navigator* nav) {
    QDir().mkpath(dir);
    const QList<std::pair<const char*, velmora::VelmoraThemeMode>> themes{
        {"light", velmora::VelmoraThemeMode::light},
        {"dark", velmora::VelmoraThemeMode::dark},
        {"classic", velmora::VelmoraThemeMode::classic},
        {"contrast", velmora::VelmoraThemeMode::highContrast}};
    for (const auto& [name, mode] : themes) {
        velmora::VelmoraThemeService::instance().setMode(mode);
        auto* screen = new PipelineBoardScreen({&api, nullptr, nullptr}, auth);
        nav->push(screen);
        bool loaded = false;
        QObject::connect(&screen->controller(), &PipelineBoardController::loadFinished, screen,
                         [&] { loaded = true; });
        screen->controller().reload();
        while (!loaded)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        settle(window);
        window.grab().save(dir + QStringLiteral("/board_%1.png").arg(QLatin1String(name)));

        // A deal of the first column dragged over the second column's first card, then its foot.
        const QList<StageColumn*> columns = screen->columns();
        if (columns.size() >= 2) {
            StageColumn* from = columns.at(0);
            StageColumn* to = columns.at(1);
            std::unique_ptr<QMimeData> data(from->model()->mimeData({from->model()->index(0, 0)}));
            const auto hoverAt = [&](QWidget* target, QPoint pos, const QString& file) {
                QDragEnterEvent enter(pos, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(target, &enter);
                QDragMoveEvent move(pos, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(target, &move);
                settle(window);
                window.grab().save(dir + file);
                QDragLeaveEvent leave;
                QApplication::sendEvent(target, &leave);
            };
            const QRect card = to->view()->cardRect(0);
            hoverAt(to->view()->viewport(), QPoint(card.center().x(), card.top() + 6),
                    QStringLiteral("/board_%1_landing.png").arg(QLatin1String(name)));
            to->view()->scrollToBottom();
            hoverAt(to, QPoint(to->width() / 2, to->height() - 8),
                    QStringLiteral("/board_%1_lit.png").arg(QLatin1String(name)));
        }
        screen->filterBar()->searchField()->setText(QStringLiteral("renewal 12"));
        settle(window);
        window.grab().save(dir + QStringLiteral("/board_%1_search.png").arg(QLatin1String(name)));
        nav->pop();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::printf("screenshots written to %s\n", qPrintable(dir));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTemporaryDir dir;
    Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
    velmora::VelmoraThemeService::instance().apply();

    const QByteArray reply = boardReply();
    CannedServer server(reply);
    server.listen(QHostAddress::LocalHost);
    ApiClient api(ApiClientOptions{QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()))});
    AuthService auth;

    QWidget window;
    window.resize(1600, 900);
    auto* col = new QVBoxLayout(&window);
    col->setContentsMargins(0, 0, 0, 0);
    auto* nav = new Navigator(&window);
    nav->push(new QWidget());
    col->addWidget(nav);
    window.show();
    QCoreApplication::processEvents();
    const QStringList args = QCoreApplication::arguments();
    if (args.size() >= 3 && args.at(1) == QLatin1String("--shots"))
        return shots(args.at(2), api, auth, window, nav);
    const double before = residentMb();

    QList<double> toReply;  // the floor: the reply fetched and read alone
    for (int run = 0; run < kRuns; ++run) {
        bool done = false;
        QElapsedTimer timer;
        timer.start();
        QCoro::Task<void> task = fetchOnly(&api, &done);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        toReply.append(timer.nsecsElapsed() / 1e6);
    }
    QList<double> firstPaint;
    QList<double> firstPaintCpu;
    QList<double> toBuilt;  // the reply fetched, read, and the columns and tiles made
    QList<double> toPaint;  // the first paint
    QList<double> keystroke;
    QList<double> keystrokeCpu;
    QList<double> keystrokeRows;  // of which filtering and updating the columns' rows
    QList<double> repaintFloor;   // the board repainted with nothing changed
    QList<double> sortSwitch;     // to "Newest added" and back: every column sorted by date and redrawn
    double after = 0;
    for (int run = 0; run < kRuns; ++run) {
        auto* screen = new PipelineBoardScreen({&api, nullptr, nullptr}, auth);
        nav->push(screen);
        QCoreApplication::processEvents();
        // Time from asking for the board to its first complete paint.
        bool loaded = false;
        QElapsedTimer timer;
        qint64 built = 0;
        QObject::connect(&screen->controller(), &PipelineBoardController::loadFinished, screen, [&] {
            loaded = true;
            built = timer.nsecsElapsed();
        });
        timer.start();
        const double cpuStart = threadCpuMs();
        screen->controller().reload();
        while (!loaded)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        settle(window);
        firstPaint.append(timer.nsecsElapsed() / 1e6);
        firstPaintCpu.append(threadCpuMs() - cpuStart);
        toBuilt.append(built / 1e6);
        toPaint.append(timer.nsecsElapsed() / 1e6 - built / 1e6);
        if (run == 0) {
            qlonglong rows = 0;
            for (StageColumn* c : screen->columns()) rows += c->model()->rowCount();
            std::printf("  deals in the column lists         %lld\n", rows);
        }

        for (int i = 0; i < 5; ++i) {
            QElapsedTimer still;
            still.start();
            for (StageColumn* c : screen->columns()) c->view()->viewport()->update();
            settle(window);
            repaintFloor.append(still.nsecsElapsed() / 1e6);
        }

        // Keystrokes: each re-filters and redraws every column.
        QLineEdit* search = screen->filterBar()->searchField();
        const QString typed = QStringLiteral("renewal 1");
        for (int i = 1; i <= typed.size(); ++i) {
            QElapsedTimer key;
            key.start();
            const double keyCpu = threadCpuMs();
            search->setText(typed.left(i));
            keystrokeRows.append(key.nsecsElapsed() / 1e6);
            settle(window);
            keystroke.append(key.nsecsElapsed() / 1e6);
            keystrokeCpu.append(threadCpuMs() - keyCpu);
            if (qEnvironmentVariableIsSet("KELVANTO_BENCH_EACH"))
                std::printf("run %d key %d: %.1f ms (rows %.1f) ended %.4f\n", run, i, keystroke.last(),
                            keystrokeRows.last(), monotonicSeconds());
        }
        search->clear();
        settle(window);

        for (const DealSort sort : {DealSort::newestFirst, DealSort::stageOrder}) {
            QElapsedTimer sorting;
            sorting.start();
            screen->controller().setSort(sort);
            settle(window);
            sortSwitch.append(sorting.nsecsElapsed() / 1e6);
        }
        after = std::max(after, residentMb());
        nav->pop();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::printf("deals board: %d deals in %d stages, reply %.1f KB, window 1600 x 900\n", kDeals, kStages,
                reply.size() / 1024.0);
    std::printf("  request to first complete paint  median %7.1f ms  (min %.1f, max %.1f, %d runs)\n",
                median(firstPaint), *std::min_element(firstPaint.begin(), firstPaint.end()),
                *std::max_element(firstPaint.begin(), firstPaint.end()), kRuns);
    std::printf("    its UI-thread CPU time          median %7.1f ms\n", median(firstPaintCpu));
    std::printf("    floor: the reply fetched, read median %7.1f ms\n", median(toReply));
    std::printf("    reply read and board built     median %7.1f ms\n", median(toBuilt));
    std::printf("    then the paint itself          median %7.1f ms\n", median(toPaint));
    std::printf("  one search keystroke, redrawn    median %7.1f ms  (max %.1f, %lld keystrokes)\n",
                median(keystroke), most(keystroke), qlonglong(keystroke.size()));
    std::printf("    its UI-thread CPU time          median %7.1f ms  (max %.1f)\n", median(keystrokeCpu),
                most(keystrokeCpu));
    std::printf("    of which the columns' new rows  median %7.1f ms\n", median(keystrokeRows));
    std::printf("    floor: the cards painted again median %7.1f ms\n", median(repaintFloor));
    std::printf("  a date sort switched on or off   median %7.1f ms  (max %.1f)\n", median(sortSwitch),
                most(sortSwitch));
    std::printf("  resident memory                  %7.1f MB before, %.1f MB with the board\n", before,
                after);
    return 0;
}
