// The deal page of a deal with a long imported history: 150 contacts in its detail and 3,000
// entries on its timeline, served by a loopback server from canned replies. Times from asking for
// the three replies to the page's first complete paint (aim: under 150 ms; the loopback and the
// reading of the replies alone are printed as the floor), and a tab switch redrawn (aim: under
// 16 ms, one frame) in the wide layout (timeline filters) and the narrow one ("Details" and back).
// Medians of several runs, in wall time and in the UI thread's CPU time (on a loaded machine the
// wall time also holds waiting for a core).
#include "bench_clock.h"
#include "core/api/api_client.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "features/pipeline/deal_page/deal_detail_screen.h"
#include "features/pipeline/deal_page/deal_sidebar.h"
#include "platform/preferences/preferences.h"
#include "velmora_design/velmora_theme_service.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTabBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>

using namespace kelvanto;

namespace {

// Contacts in the detail reply that the page loads; the sidebar measurement passes its own count
// of 500 instead.
constexpr int kContacts = 150;
// Sets both the length of the canned timeline and the dealActivities count in the detail's
// history, so the two replies agree.
constexpr int kEntries = 3000;
// Odd, so a list with one sample per run has a true middle: of 9 sorted samples, median() takes
// index 4.
constexpr int kRuns = 9;
// Appears in the reply bodies, in the server's paths and in the repository calls; the requests
// find their canned replies only while all of them use this one value.
constexpr qint64 kDealId = 4242;

// Used twice: inside the detail reply, and in measure() as the deal the page is opened with, so
// the page starts from the same deal that the server then returns.
QJsonObject dealJson() {
    return {{QStringLiteral("dealId"), kDealId},
            {QStringLiteral("stageId"), 3},
            {QStringLiteral("companyNumber"), QStringLiteral("09876543")},
            {QStringLiteral("companyName"), QStringLiteral("Harbour Lane Analytics Ltd")},
            {QStringLiteral("title"), QStringLiteral("Analytics platform renewal")},
            {QStringLiteral("value"), 18500},
            {QStringLiteral("ownerUid"), QStringLiteral("u1")},
            {QStringLiteral("status"), QStringLiteral("open")},
            {QStringLiteral("createdAt"), QStringLiteral("2019-03-01T09:00:00Z")},
            {QStringLiteral("updatedAt"), QStringLiteral("2025-04-01T09:00:00Z")},
            {QStringLiteral("pipedrivePipeline"), QStringLiteral("Legacy Sales")},
            {QStringLiteral("pipedriveId"), QStringLiteral("PD-1234")},
            {QStringLiteral("pipedriveOwner"), QStringLiteral("Jo Hartley")},
            {QStringLiteral("source"), QStringLiteral("pipedrive import")}};
}

// Builds the detail body as compact JSON. The server sends it with the default count, while
// measureSidebar() parses it directly with a larger one and involves no request.
QByteArray detailReply(int contactCount = kContacts) {
    QJsonArray contacts;
    for (int i = 0; i < contactCount; ++i) {
        QJsonObject c{{QStringLiteral("email"), QStringLiteral("person%1@harbourlane.example").arg(i)},
                      {QStringLiteral("firstName"), QStringLiteral("Person")},
                      {QStringLiteral("lastName"), QStringLiteral("Number %1").arg(i)},
                      {QStringLiteral("position"), QStringLiteral("Operations Manager")},
                      {QStringLiteral("phone"), QStringLiteral("0191 498 %1").arg(1000 + i)},
                      {QStringLiteral("leadScore"), i % 100},
                      {QStringLiteral("engagementScore"), (i * 7) % 100},
                      {QStringLiteral("isPrimary"), i == 0}};
        // The flags repeat at different periods so that contacts carry varied combinations. With
        // 150 contacts, 17 are bounced (1, 10, up to 145); contact 28 is the first both bounced
        // and unsubscribed, since 28 % 9 is 1 and 28 % 13 is 2.
        if (i % 9 == 1) c.insert(QStringLiteral("bounced"), true);
        if (i % 13 == 2) c.insert(QStringLiteral("unsubscribed"), true);
        if (i % 5 == 0) c.insert(QStringLiteral("targetProspect"), true);
        if (i % 3 == 0)
            c.insert(QStringLiteral("linkedinUrl"),
                     QStringLiteral("https://www.linkedin.com/in/person%1").arg(i));
        contacts.append(c);
    }
    const QJsonObject company{{QStringLiteral("companyNumber"), QStringLiteral("09876543")},
                              {QStringLiteral("companyName"), QStringLiteral("Harbour Lane Analytics Ltd")},
                              {QStringLiteral("companyStatus"), QStringLiteral("active")},
                              {QStringLiteral("website"), QStringLiteral("https://harbourlane.example")},
                              {QStringLiteral("technology"), QStringLiteral("Xero, HubSpot")}};
    // Only dealActivities follows a constant; the other two are fixed counts with no matching
    // entries in the canned replies.
    const QJsonObject history{{QStringLiteral("companyActivities"), 812},
                              {QStringLiteral("dealActivities"), kEntries},
                              {QStringLiteral("openItems"), 40}};
    return QJsonDocument(QJsonObject{{QStringLiteral("deal"), dealJson()},
                                     {QStringLiteral("company"), company},
                                     {QStringLiteral("contacts"), contacts},
                                     {QStringLiteral("history"), history}})
        .toJson(QJsonDocument::Compact);
}

// Builds the whole timeline as one reply, newest entry first. Everything derives from the index
// and a fixed date, so each run of the program serves the same bytes.
QByteArray activitiesReply() {
    static const char* const kTypes[] = {"note", "call",     "meeting",     "email",
                                         "task", "document", "stage_change"};
    QJsonArray list;
    // A fixed UTC time rather than the current one. Each entry lies 7 hours before the previous
    // one, so entry 2999 is 20,993 hours back, at midnight on 9 November 2022.
    const QDateTime newest(QDate(2025, 4, 1), QTime(17, 0), Qt::UTC);
    for (int i = 0; i < kEntries; ++i) {
        // The seven types take turns, so each kind is spread evenly over the whole history:
        // entries 0, 7 and 14 are notes, 1, 8 and 15 calls.
        const QString type = QString::fromLatin1(kTypes[i % 7]);
        QJsonObject a{{QStringLiteral("activityId"), 100000 + i},
                      {QStringLiteral("dealId"), kDealId},
                      {QStringLiteral("type"), type},
                      {QStringLiteral("subject"), QStringLiteral("Imported %1 number %2").arg(type).arg(i)},
                      {QStringLiteral("activityAt"), newest.addSecs(-3600LL * 7 * i).toString(Qt::ISODate)},
                      {QStringLiteral("createdBy"), QStringLiteral("Jo Hartley")},
                      {QStringLiteral("done"), i % 3 == 0}};
        // Even entries carry a body text and odd ones only a subject, so the timeline mixes longer
        // and shorter entries.
        if (i % 2 == 0)
            a.insert(QStringLiteral("body"),
                     QStringLiteral("Spoke about the renewal terms, the seat count for next year and the "
                                    "training plan for the new starters (entry %1).")
                         .arg(i));
        // One entry in ten has a link: 5, 15, 25 and so on. These are all odd, so no entry has
        // both a body and a link.
        if (i % 10 == 5) a.insert(QStringLiteral("link"), QStringLiteral("https://docs.example/%1").arg(i));
        list.append(a);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("activities"), list}}).toJson(QJsonDocument::Compact);
}

QByteArray stagesReply() {
    QJsonArray stages;
    const QStringList names{QStringLiteral("Lead In"),     QStringLiteral("Contact Made"),
                            QStringLiteral("Demo"),        QStringLiteral("Proposal Sent"),
                            QStringLiteral("Negotiation"), QStringLiteral("Signed"),
                            QStringLiteral("Lost")};
    // Ids count from 1 and sort orders go up in tens, so the deal's stageId 3 is "Demo" with sort
    // order 30.
    for (int s = 0; s < names.size(); ++s) {
        QJsonObject o{{QStringLiteral("stageId"), s + 1},
                      {QStringLiteral("name"), names[s]},
                      {QStringLiteral("sortOrder"), (s + 1) * 10}};
        // These positions must follow the order of the names above: 5 is "Signed" and 6 is "Lost".
        // Moving a name means moving its flag too.
        if (s == 5) o.insert(QStringLiteral("isWon"), true);
        if (s == 6) o.insert(QStringLiteral("isLost"), true);
        stages.append(o);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("stages"), stages}}).toJson(QJsonDocument::Compact);
}

// Answers each request with the canned reply whose path its request line names.
class CannedServer : public QTcpServer {
public:
    // The server lives on the thread that creates it, here the UI thread, so it answers only while
    // that thread processes events. The work of serving the replies therefore counts in the UI
    // thread's CPU time as well.
    explicit CannedServer(QHash<QByteArray, QByteArray> bodies) : m_bodies(std::move(bodies)) {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Takes every connection that is waiting, since several may have queued up by the time
            // the signal is handled.
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // A request can arrive in several pieces, so the bytes are collected per
                    // socket until the blank line that ends the headers. A request body is not
                    // waited for, which suits plain GET requests.
                    m_pending[s] += s->readAll();
                    if (!m_pending[s].contains("\r\n\r\n")) return;
                    // Taking the buffer out leaves the socket with an empty one, so a later
                    // request on the same connection starts afresh.
                    const QByteArray request = m_pending.take(s);
                    // From "GET /deals/4242/activities?x=1 HTTP/1.1" the second word is the
                    // target, and cutting it at the question mark leaves "/deals/4242/activities",
                    // the form the keys have.
                    const QByteArray path = request.split(' ').value(1).split('?').value(0);
                    // A path with no canned reply still gets status 200, with an empty JSON
                    // object, so any other request ends at once instead of failing.
                    const QByteArray body = m_bodies.value(path, "{}");
                    // The connection stays open after the reply, so Content-Length is what tells
                    // the client where the body ends.
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                             QByteArray::number(body.size()) + "\r\n\r\n" + body);
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

private:
    QHash<QByteArray, QByteArray> m_bodies;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

// Sorts its own copy, so the caller's list keeps its order. The list must not be empty; with an
// even number of samples the upper of the two middle ones is returned.
double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs the event loop until a handler or coroutine on this thread sets the flag. There is no time
// limit, so it returns only once the awaited work has finished.
void waitFor(const bool& flag) {
    while (!flag) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// The three replies fetched and read, as the page does, with nothing drawn: the floor.
QCoro::Task<void> fetchOnly(ApiClient* api, bool* done) {
    // Lives in the coroutine's frame, so it outlasts the three requests that use it.
    PipelineRepository repo(*api);
    // A QCoro task starts running when it is called, so all three requests are under way before
    // the first co_await. Awaiting each call directly would send them one after another and raise
    // the floor.
    QCoro::Task<QList<DealActivity>> timeline = repo.activities(kDealId);
    QCoro::Task<DealDetail> detail = repo.dealDetail(kDealId);
    QCoro::Task<QList<PipelineStage>> stages = repo.stages();
    co_await std::move(timeline);
    co_await std::move(detail);
    co_await std::move(stages);
    *done = true;
}

// The wall and CPU lists run in parallel, one pair per measurement: first paints give one sample
// per run, tab switches one per tab per run.
struct Figures {
    QList<double> firstPaint;
    QList<double> firstPaintCpu;
    QList<double> tabSwitch;
    QList<double> tabSwitchCpu;
};

// Opens the page at `size` kRuns times: the first paint after the replies, then each tab in turn
// and back to the first, each redrawn.
Figures measure(ApiClient& api, QSize size) {
    Figures f;
    for (int run = 0; run < kRuns; ++run) {
        // A new window and page for every run, both destroyed at the end of the iteration, so each
        // first paint starts from an unloaded page.
        QWidget window;
        window.resize(size);
        Deal opening = Deal::fromJson(dealJson());
        auto* page = new DealDetailScreen(opening, DealPageDependencies{&api, {}}, &window);
        // The window has no layout, so the page must be given its size by hand.
        page->resize(size);
        bool loaded = false;
        // Connected before the window is shown, so the signal cannot be missed.
        QObject::connect(page, &DealDetailScreen::loadFinished, page, [&loaded] { loaded = true; });
        // Showing the page sends its three requests.
        QElapsedTimer timer;
        // Starts after the page is constructed, so the figure covers showing, fetching and
        // painting but not the constructor.
        timer.start();
        const double cpu = threadCpuMs();
        window.show();
        waitFor(loaded);
        // repaint() paints before it returns, unlike update(), so the paint falls inside the
        // measured time.
        window.repaint();
        f.firstPaint.append(timer.nsecsElapsed() / 1e6);
        f.firstPaintCpu.append(threadCpuMs() - cpu);

        QTabBar* tabs = page->tabBar();
        // Running from 1 to count with the remainder ends on the first tab: four tabs are visited
        // as 1, 2, 3, 0. Starting at 0 would select the tab already current and time a switch that
        // does nothing.
        for (int i = 1; i <= tabs->count(); ++i) {
            QElapsedTimer t;
            t.start();
            const double tabCpu = threadCpuMs();
            tabs->setCurrentIndex(i % tabs->count());
            window.repaint();
            f.tabSwitch.append(t.nsecsElapsed() / 1e6);
            f.tabSwitchCpu.append(threadCpuMs() - tabCpu);
        }
    }
    return f;
}

// The sidebar of a deal whose company holds `contactCount` contacts, its Participants panel open:
// built to its first paint, then the column made narrower and redrawn. Wall and UI-thread CPU
// medians of kRuns.
struct SidebarFigures {
    QList<double> firstPaint, firstPaintCpu, resize, resizeCpu;
};

SidebarFigures measureSidebar(int contactCount) {
    // Parsed once, outside the timed part, so the sidebar figures hold no JSON reading.
    const DealDetail detail =
        DealDetail::fromJson(QJsonDocument::fromJson(detailReply(contactCount)).object());
    // Stored before the first sidebar is built, so that every run has the Participants panel open.
    Preferences::setStringList(kSidebarPanelsKey,
                               storedSidebarPanels({{QStringLiteral("participants"), true}}));
    SidebarFigures f;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        // Unlike in measure(), the clock starts before the widgets are constructed, so building
        // the sidebar is part of its first paint.
        t.start();
        double cpu = threadCpuMs();
        QWidget window;
        window.resize(360, 900);
        auto* sidebar = new DealSidebar(detail, {}, &window);
        sidebar->resize(360, 900);
        window.show();
        // Delivers the events posted by showing the window, such as layout requests, so that the
        // repaint draws the settled sidebar.
        QCoreApplication::processEvents();
        window.repaint();
        f.firstPaint.append(t.nsecsElapsed() / 1e6);
        f.firstPaintCpu.append(threadCpuMs() - cpu);
        // The second measurement reuses the sidebar just painted: its width goes from 360 to 300
        // at the same height.
        t.restart();
        cpu = threadCpuMs();
        window.resize(300, 900);
        sidebar->resize(300, 900);
        QCoreApplication::processEvents();
        window.repaint();
        f.resize.append(t.nsecsElapsed() / 1e6);
        f.resizeCpu.append(threadCpuMs() - cpu);
    }
    // Puts the default panels back, not whatever was stored before the measurement.
    Preferences::setStringList(kSidebarPanelsKey, storedSidebarPanels(defaultSidebarPanels()));
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin when constructed. A platform
    // already set in the environment is kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Preferences go to a file in a temporary folder that is removed at exit, so the panel state
    // written by measureSidebar() does not touch the user's own settings.
    Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
    velmora::VelmoraThemeService::instance().apply();

    const QByteArray detail = detailReply();
    const QByteArray activities = activitiesReply();
    const QByteArray prefix = "/deals/" + QByteArray::number(kDealId);
    // The keys are full paths without a query, exactly as the server cuts them out of the request
    // line.
    CannedServer server({{prefix + "/detail", detail},
                         {prefix + "/activities", activities},
                         {"/deals/stages", stagesReply()}});
    // No port is given, so the system picks a free one; serverPort() is valid only after this
    // call.
    server.listen(QHostAddress::LocalHost);
    ApiClient api(ApiClientOptions{QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()))});

    QList<double> floor;
    for (int run = 0; run < kRuns; ++run) {
        bool done = false;
        QElapsedTimer timer;
        timer.start();
        QCoro::Task<void> task = fetchOnly(&api, &done);
        // Waiting here also keeps the flag alive for as long as the coroutine may write to it.
        waitFor(done);
        floor.append(timer.nsecsElapsed() / 1e6);
    }
    const Figures wide = measure(api, QSize(1400, 900));
    const Figures narrow = measure(api, QSize(480, 800));
    const SidebarFigures participants = measureSidebar(500);

    std::printf("deal page: %d contacts, %d timeline entries; replies %.1f KB detail, %.1f KB timeline\n",
                kContacts, kEntries, detail.size() / 1024.0, activities.size() / 1024.0);
    // Prints one line per list, which needs at least one sample because of the minimum and
    // maximum.
    const auto row = [](const char* what, const QList<double>& v) {
        std::printf("  %-40s median %7.1f ms  (min %.1f, max %.1f, %lld samples)\n", what, median(v),
                    *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()),
                    qlonglong(v.size()));
    };
    // Wall time only; comparing it with the first-paint rows shows how much the page itself adds
    // to fetching and reading.
    row("floor: the three replies fetched, read", floor);
    row("wide 1400x900: request to first paint", wide.firstPaint);
    row("  UI-thread CPU", wide.firstPaintCpu);
    row("wide: a tab switch, redrawn", wide.tabSwitch);
    row("  UI-thread CPU", wide.tabSwitchCpu);
    row("narrow 480x800: request to first paint", narrow.firstPaint);
    row("  UI-thread CPU", narrow.firstPaintCpu);
    row("narrow: a tab switch, redrawn", narrow.tabSwitch);
    row("  UI-thread CPU", narrow.tabSwitchCpu);
    row("sidebar, 500 participants shown: built", participants.firstPaint);
    row("  UI-thread CPU", participants.firstPaintCpu);
    row("sidebar, 500 participants: narrowed", participants.resize);
    row("  UI-thread CPU", participants.resizeCpu);
    return 0;
}
