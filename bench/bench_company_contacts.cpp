// Company Contacts over 5,000 companies and 20,000 contacts, served by a small loopback server:
// a load to the first complete paint, a keystroke in the search to the repaint (with the filter
// pass on its own), and scrolling the list end to end a page at a time (the slowest frame).
// Aims: the first paint under 300 ms; the filter pass under 16 ms and the repaint under 50 ms;
// no scrolling frame over 16 ms.
#include "bench_clock.h"
#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/nav/navigator.h"
#include "core/widgets/contact_group_card.h"
#include "features/contacts_lists/company_contacts/company_contacts_screen.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/contacts_lists/widgets/company_cards_model.h"
#include "platform/preferences/preferences.h"
#include "velmora_design/velmora_theme_service.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace kelvanto;

namespace {

// Sizes of the canned reply: 5,000 companies with 4 contacts apiece make the 20,000 contacts.
// kRuns sets the number of timed loads; the keystroke and opened-card figures take one sample per
// entry of their own lists.
constexpr int kCompanies = 5000;
constexpr int kContactsEach = 4;
constexpr int kRuns = 5;

// Roles and flags follow i + k, so neighbouring companies differ. Company numbers start at
// 10000000, which keeps them unique and eight digits long; main() relies on that when it searches
// for one company by its number.
QByteArray companiesReply() {
    static const char* roles[] = {"Managing Director", "Finance Manager", "Office Manager", "Plumber",
                                  "Owner"};
    QJsonArray companies;
    for (int i = 0; i < kCompanies; ++i) {
        QJsonArray contacts;
        for (int k = 0; k < kContactsEach; ++k) {
            QJsonArray lists;
            // Puts one or two of a company's four contacts on a list, as four consecutive numbers
            // hold one or two multiples of 3. For company 5 it is contact 1 (5 + 1 = 6), on list 1
            // + 5 % 4 = 2. The ids stay within 1 to 4, the ones listsReply() names.
            if ((i + k) % 3 == 0) lists.append(1 + (i % 4));
            contacts.append(QJsonObject{
                {QStringLiteral("email"), QStringLiteral("person%1.%2@company%1.example").arg(i).arg(k)},
                {QStringLiteral("firstName"), QStringLiteral("First%1").arg(k)},
                {QStringLiteral("lastName"), QStringLiteral("Last%1").arg(i)},
                {QStringLiteral("position"), QString::fromLatin1(roles[(i + k) % 5])},
                {QStringLiteral("validated"), (i + k) % 2 == 0},
                {QStringLiteral("targetProspect"), (i + k) % 7 == 0},
                {QStringLiteral("listIds"), lists}});
        }
        companies.append(
            QJsonObject{{QStringLiteral("companyNumber"), QStringLiteral("%1").arg(10000000 + i)},
                        {QStringLiteral("companyName"), QStringLiteral("COMPANY %1 TRADING LIMITED").arg(i)},
                        {QStringLiteral("companyStatus"),
                         i % 9 == 0 ? QStringLiteral("dissolved") : QStringLiteral("active")},
                        {QStringLiteral("contacts"), contacts}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("companies"), companies}})
        .toJson(QJsonDocument::Compact);
}

QByteArray listsReply() {
    QJsonArray lists;
    for (int i = 1; i <= 4; ++i)
        lists.append(QJsonObject{{QStringLiteral("listId"), i},
                                 {QStringLiteral("name"), QStringLiteral("List %1").arg(i)}});
    return QJsonDocument(QJsonObject{{QStringLiteral("lists"), lists}}).toJson(QJsonDocument::Compact);
}

// Answers every GET from two canned bodies, one connection per request.
class CannedServer : public QTcpServer {
public:
    // Both bodies are built once, with the server, so making the JSON is not part of a timed load.
    QByteArray companies = companiesReply();
    QByteArray lists = listsReply();

protected:
    // Runs on the main thread, from the same event loop as the screen. Requests are therefore
    // answered only while main() processes events, and the serving is part of the load figure.
    void incomingConnection(qintptr handle) override {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // Peeking leaves the bytes in the socket, so when the request head arrives in pieces
            // the next readyRead sees it from the start again.
            const QByteArray head = socket->peek(socket->bytesAvailable());
            if (!head.contains("\r\n\r\n")) return;
            // The second word of "GET /path HTTP/1.1" is the path. A head without one gives an
            // empty path, which is answered with the lists.
            const QByteArray path = head.split(' ').value(1);
            const QByteArray& body = path.startsWith("/contact-lists/company-contacts") ? companies : lists;
            socket->readAll();
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\n\r\n" + body);
            // Closes after the pending bytes are written, so the large body still goes out whole;
            // the disconnected signal then deletes the socket.
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
};

// Needs at least one value. With an even count it takes the upper of the two middle ones: index 4
// for the eight keystrokes.
double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin when constructed. A platform
    // set by the caller is kept; otherwise no display is needed.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTemporaryDir dir;
    Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
    velmora::VelmoraThemeService::instance().apply();

    CannedServer server;
    // Without a port argument the system picks a free one, which serverPort() reports for the
    // client's address below.
    server.listen(QHostAddress::LocalHost);
    ApiClient api(ApiClientOptions{QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()))});
    ContactListsRepository repo(api);
    AuthService auth;

    QWidget window;
    window.resize(1280, 800);
    auto* col = new QVBoxLayout(&window);
    col->setContentsMargins(0, 0, 0, 0);
    auto* nav = new Navigator(&window);
    col->addWidget(nav);
    auto* screen = new CompanyContactsScreen(auth, repo);
    nav->push(screen);
    window.show();
    CompanyContactsController& c = screen->controller();
    // Pumps events until the controller stops loading, which also lets the server above answer.
    // There is no time limit, so a load that did not finish would hang the benchmark. If loading
    // has not begun yet it returns at once, so the timed loads count on reload() marking it before
    // returning.
    auto waitLoad = [&] {
        while (c.isLoading())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    };
    waitLoad();  // the first load, started when the screen was shown

    // A load to the first complete paint (the loopback transfer included).
    QList<double> loads;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        screen->reload();
        waitLoad();
        // Lets posted work such as layout requests run before the frame is painted, so the paint
        // shows the loaded list.
        QCoreApplication::processEvents();
        window.repaint();
        loads.append(t.nsecsElapsed() / 1e6);
    }

    // A keystroke: the filter pass alone, then the whole redraw.
    QList<double> passes, repaints;
    // Types a word letter by letter and takes it back again, so the query both narrows and widens.
    // The last entry is empty, which clears the search before the scrolling part starts.
    const QStringList typed{
        QStringLiteral("p"),   QStringLiteral("pl"), QStringLiteral("plu"), QStringLiteral("plum"),
        QStringLiteral("plu"), QStringLiteral("pl"), QStringLiteral("p"),   QString()};
    for (const QString& text : typed) {
        QElapsedTimer pass;
        // Timed before the field changes, so the screen still has the previous text and the redraw
        // below has its own work to do. The list is dereferenced, which needs the finished load
        // above.
        pass.start();
        (void)c.filter().withQuery(text).apply(*c.companies());
        passes.append(pass.nsecsElapsed() / 1e6);
        QElapsedTimer t;
        t.start();
        screen->searchField()->setText(text);
        // setText() does not emit textEdited, which Qt keeps for edits by the user, so the signal
        // is sent by hand to act as a keystroke.
        emit screen->searchField()->textEdited(text);
        QCoreApplication::processEvents();
        window.repaint();
        repaints.append(t.nsecsElapsed() / 1e6);
    }

    // Scrolling end to end a page at a time.
    QScrollBar* bar = screen->listView()->verticalScrollBar();
    double worst = 0;
    int frames = 0;
    QList<double> scrollFrames, cpuFrames;
    // The step is at least 1, as a page step of 0 would keep the loop at the same value for good.
    // The maximum is read again on each pass, so a range that changes while scrolling is followed.
    // Value 0 is always visited, so the frame lists are not empty.
    for (int value = 0; value <= bar->maximum(); value += std::max(1, bar->pageStep())) {
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuMs();
        bar->setValue(value);
        window.repaint();
        // Read before the wall clock, so the CPU span lies inside the wall span of the same frame.
        cpuFrames.append(threadCpuMs() - cpu);
        const double ms = t.nsecsElapsed() / 1e6;
        worst = std::max(worst, ms);
        scrollFrames.append(ms);
        ++frames;
    }

    // An opened card while the screen around it redraws: the filter panel shown and hidden,
    // another card opened and closed, a search that keeps the card's company whole and its
    // clearing. Each step redrawn; a card built again counts as a rebuild.
    bar->setValue(0);
    // Copies of the numbers, because the search step below changes which companies the model
    // holds. At least two companies must be listed here.
    const QString first = screen->cardsModel()->companies().first().companyNumber;
    const QString second = screen->cardsModel()->companies().at(1).companyNumber;
    screen->openCard(first);
    QCoreApplication::processEvents();
    window.repaint();
    QList<double> openedSteps, openedCpu;
    int rebuilds = 0;
    // The steps come in pairs, the second undoing the first, so the order matters: the filter
    // button is a toggle, and the last resize restores the starting width.
    const QList<std::function<void()>> steps{
        [&] { screen->filterButton()->click(); },
        [&] { screen->filterButton()->click(); },
        [&] { screen->openCard(second); },
        [&] { screen->closeCard(second); },
        [&] {
            screen->searchField()->setText(first);
            emit screen->searchField()->textEdited(first);
        },
        [&] {
            screen->searchField()->setText(QString());
            emit screen->searchField()->textEdited(QString());
        },
        [&] { window.resize(1100, 800); },
        [&] { window.resize(1280, 800); },
    };
    for (const auto& step : steps) {
        // A QPointer turns null when the card is destroyed, so a new card that lands at the old
        // address is not taken for the old one. It is fetched again for each step, so a rebuild is
        // counted in the step that caused it.
        const QPointer<ContactGroupCard> card = screen->openedCard(first);
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuMs();
        step();
        QCoreApplication::processEvents();
        window.repaint();
        openedCpu.append(threadCpuMs() - cpu);
        openedSteps.append(t.nsecsElapsed() / 1e6);
        // processEvents() called from main() does not deliver deferred deletes. Flushing them
        // here, after the clocks are read, makes a replaced card really go before the check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!card || screen->openedCard(first) != card.data()) ++rebuilds;
    }

    std::printf("Company Contacts: %d companies, %d contacts\n", kCompanies, kCompanies * kContactsEach);
    std::printf("  load to first complete paint   median %7.1f ms  (min %.1f, max %.1f, %d runs)\n",
                median(loads), *std::min_element(loads.begin(), loads.end()),
                *std::max_element(loads.begin(), loads.end()), kRuns);
    std::printf("  keystroke: filter pass         median %7.1f ms  (max %.1f)\n", median(passes),
                *std::max_element(passes.begin(), passes.end()));
    std::printf("  keystroke: to repaint          median %7.1f ms  (max %.1f)\n", median(repaints),
                *std::max_element(repaints.begin(), repaints.end()));
    const auto over =
        std::count_if(scrollFrames.begin(), scrollFrames.end(), [](double ms) { return ms > 16; });
    // Position of the slowest frame counted from 0, the first one if several tie; frame 0 is the
    // top of the list.
    const auto slowest = std::max_element(scrollFrames.begin(), scrollFrames.end()) - scrollFrames.begin();
    std::printf(
        "  scrolling: %d frames           median %7.1f ms, slowest %.1f ms (frame %d), %d over 16 ms\n",
        frames, median(scrollFrames), worst, int(slowest), int(over));
    // A frame over 16 ms on the wall clock but not here spent the difference waiting rather than
    // running on the UI thread.
    const auto cpuOver = std::count_if(cpuFrames.begin(), cpuFrames.end(), [](double ms) { return ms > 16; });
    std::printf("    the same frames in UI-thread CPU time: median %.1f ms, slowest %.1f ms, %d over 16 ms\n",
                median(cpuFrames), *std::max_element(cpuFrames.begin(), cpuFrames.end()), int(cpuOver));
    std::printf(
        "  an opened card through %lld redraws around it: built again %d times; a step redrawn median %.1f "
        "ms "
        "(max %.1f), UI-thread CPU median %.1f ms\n",
        qlonglong(steps.size()), rebuilds, median(openedSteps),
        *std::max_element(openedSteps.begin(), openedSteps.end()), median(openedCpu));
    return 0;
}
