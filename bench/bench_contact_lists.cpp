// The contact-list screens at scale, served by a small loopback server:
//  - the system list's page with 20,000 members in 3,000 companies: opening it to the first complete
//    paint, a filter keystroke to the repaint, and scrolling end to end a page at a time;
//  - the Contact Lists search over 5,000 companies and 20,000 contacts: a keystroke to the repaint;
//  - the import screen: reading a 50,000-row CSV and the same rows as xlsx into entries (time and
//    peak memory, each in a child process of its own), and a keystroke in 20,000 pasted lines to
//    the repaint.
// Aims: opening under 300 ms; keystrokes under 50 ms; no scrolling frame over 16 ms; the CSV read
// under 1 s.
//   bench_contact_lists                 runs everything
//   bench_contact_lists --only PART     runs one part: page, search, paste or files
//   bench_contact_lists --read FILE     reads one contact file and prints one line (used by the above)
#include "bench_clock.h"
#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/nav/navigator.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/contacts_lists/import_contacts/contact_import_rows.h"
#include "features/contacts_lists/import_contacts/import_contacts_screen.h"
#include "features/contacts_lists/list_detail/contact_list_detail_screen.h"
#include "features/contacts_lists/lists/contact_lists_screen.h"
#include "platform/preferences/preferences.h"
#include "platform/spreadsheet/xlsx_writer.h"
#include "velmora_design/velmora_theme_service.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

using namespace kelvanto;

namespace {

constexpr int kListMembers = 20000;
constexpr int kListCompanies = 3000;
constexpr int kSearchCompanies = 5000;
constexpr int kSearchContactsEach = 4;
constexpr int kFileRows = 50000;
constexpr int kPastedLines = 20000;
constexpr int kRuns = 5;

const char* const kRoles[] = {"Managing Director", "Finance Manager", "Office Manager", "Plumber", "Owner"};

QString S(const char* text) {
    return QString::fromLatin1(text);
}

QByteArray membersReply() {
    QJsonArray members;
    for (int i = 0; i < kListMembers; ++i) {
        const int c = (i * 7) % kListCompanies;  // members of a company are spread through the reply
        members.append(QJsonObject{{S("companyNumber"), QString::number(10000000 + c)},
                                   {S("companyName"), QStringLiteral("COMPANY %1 TRADING LIMITED").arg(c)},
                                   {S("email"), QStringLiteral("person%1@company%2.example").arg(i).arg(c)},
                                   {S("firstName"), QStringLiteral("First%1").arg(i % 97)},
                                   {S("lastName"), QStringLiteral("Last%1").arg(i)},
                                   {S("position"), S(kRoles[i % 5])},
                                   {S("validated"), i % 2 == 0}});
    }
    return QJsonDocument(QJsonObject{{S("members"), members}}).toJson(QJsonDocument::Compact);
}

QByteArray companiesReply() {
    QJsonArray companies;
    for (int i = 0; i < kSearchCompanies; ++i) {
        QJsonArray contacts;
        for (int k = 0; k < kSearchContactsEach; ++k)
            contacts.append(
                QJsonObject{{S("email"), QStringLiteral("person%1.%2@company%1.example").arg(i).arg(k)},
                            {S("firstName"), QStringLiteral("First%1").arg(k)},
                            {S("lastName"), QStringLiteral("Last%1").arg(i)},
                            {S("position"), S(kRoles[(i + k) % 5])},
                            {S("listIds"), QJsonArray{1 + (i % 4)}}});
        companies.append(QJsonObject{{S("companyNumber"), QString::number(10000000 + i)},
                                     {S("companyName"), QStringLiteral("COMPANY %1 TRADING LIMITED").arg(i)},
                                     {S("companyStatus"), i % 9 == 0 ? S("dissolved") : S("active")},
                                     {S("contacts"), contacts}});
    }
    return QJsonDocument(QJsonObject{{S("companies"), companies}}).toJson(QJsonDocument::Compact);
}

QByteArray listsReply() {
    QJsonArray lists{QJsonObject{
        {S("listId"), 5}, {S("name"), S("All contacts")}, {S("count"), kListMembers}, {S("system"), true}}};
    for (int i = 1; i <= 4; ++i)
        lists.append(
            QJsonObject{{S("listId"), i}, {S("name"), QStringLiteral("List %1").arg(i)}, {S("count"), 10}});
    return QJsonDocument(QJsonObject{{S("lists"), lists}}).toJson(QJsonDocument::Compact);
}

// Answers every GET from canned bodies, one connection per request.
class CannedServer : public QTcpServer {
public:
    QByteArray members = membersReply();
    QByteArray companies = companiesReply();
    QByteArray lists = listsReply();

protected:
    void incomingConnection(qintptr handle) override {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            const QByteArray head = socket->peek(socket->bytesAvailable());
            if (!head.contains("\r\n\r\n")) return;
            const QByteArray path = head.split(' ').value(1);
            QByteArray body = "{}";
            if (path.startsWith("/contact-lists/company-contacts"))
                body = companies;
            else if (path.endsWith("/members"))
                body = members;
            else if (path == "/contact-lists")
                body = lists;
            socket->readAll();
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
};

double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}
double maxOf(const QList<double>& v) {
    return v.isEmpty() ? 0 : *std::max_element(v.begin(), v.end());
}

double msSince(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// Wall time and the UI thread's own CPU time of one step: on a loaded machine the wall time mixes in
// waiting for a core.
struct Step {
    QElapsedTimer wall;
    double cpuStart = threadCpuMs();
    Step() { wall.start(); }
    double wallMs() const { return msSince(wall); }
    double cpuMs() const { return threadCpuMs() - cpuStart; }
};

void settle() {
    QCoreApplication::processEvents();
}

template <typename T>
T runTask(QCoro::Task<T> task) {
    std::optional<T> out;
    std::exception_ptr error;
    bool done = false;
    [](QCoro::Task<T> t, std::optional<T>* o, std::exception_ptr* e, bool* d) -> QCoro::Task<void> {
        try {
            o->emplace(co_await std::move(t));
        } catch (...) {
            *e = std::current_exception();
        }
        *d = true;
    }(std::move(task), &out, &error, &done);
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    if (error) std::rethrow_exception(error);
    return std::move(*out);
}

// A line of /proc/self/status in kB ("VmHWM", "VmRSS").
qint64 statusKb(const char* key) {
    QFile f(S("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key) + 1).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// The child: reads one file into entries and prints rows, time and peak memory.
int readOne(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return 1;
    const QByteArray bytes = f.readAll();
    const qint64 baseKb = statusKb("VmRSS");
    QElapsedTimer t;
    t.start();
    const QList<QStringList> rows = runTask(readContactFileRows(fileName, bytes));
    const QList<ImportContactEntry> entries = rowsToContactEntries(rows);
    const double ms = msSince(t);
    const qint64 peakKb = statusKb("VmHWM");
    std::printf("%-6s %7lld entries  %8.1f ms  peak %6.1f MB (%.1f MB above the file in memory)\n",
                qPrintable(fileName.section(QLatin1Char('.'), -1)), qlonglong(entries.size()), ms,
                double(peakKb) / 1024.0, double(peakKb - baseKb) / 1024.0);
    return 0;
}

void writeFiles(const QString& csvPath, const QString& xlsxPath) {
    QByteArray csv = "Email,First Name,Surname,Job Title,Company\r\n";
    SheetRows rows;
    for (int i = 0; i < kFileRows; ++i) {
        const QStringList row{QStringLiteral("person%1@company%2.example").arg(i).arg(i % 4000),
                              QStringLiteral("First%1").arg(i % 97), QStringLiteral("Last%1").arg(i),
                              S(kRoles[i % 5]), QStringLiteral("Company %1 Ltd").arg(i % 4000)};
        csv += row.join(QLatin1Char(',')).toUtf8() + "\r\n";
        rows.append(row);
    }
    QFile c(csvPath);
    c.open(QIODevice::WriteOnly);
    c.write(csv);
    XlsxSheet sheet;
    sheet.name = S("Contacts");
    sheet.header = QStringList{S("Email"), S("First Name"), S("Surname"), S("Job Title"), S("Company")};
    sheet.rows = rows;
    QFile x(xlsxPath);
    x.open(QIODevice::WriteOnly);
    x.write(writeXlsx({sheet}));
}

void benchListPage(QWidget& window, Navigator* nav, ContactListsRepository& repo) {
    ContactList system;
    system.listId = 5;
    system.name = S("All contacts");
    system.system = true;
    system.count = kListMembers;

    QList<double> opens;
    QList<double> opensCpu;
    ContactListDetailScreen* page = nullptr;
    for (int run = 0; run < kRuns; ++run) {
        if (page) nav->pop();
        settle();
        const Step t;
        page = new ContactListDetailScreen(system, repo);
        bool loaded = false;
        QObject::connect(page, &ContactListDetailScreen::loadFinished, page, [&loaded] { loaded = true; });
        nav->push(page);
        while (!loaded)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        settle();
        window.repaint();
        opens.append(t.wallMs());
        opensCpu.append(t.cpuMs());
    }

    QList<double> keys;
    QList<double> keysCpu;
    const QStringList typed{S("c"),         S("co"),       S("com"),  S("comp"), S("company1"),
                            S("company12"), S("company1"), S("comp"), S("c"),    QString()};
    for (const QString& text : typed) {
        const Step t;
        page->filterField()->setText(text);
        settle();
        window.repaint();
        keys.append(t.wallMs());
        keysCpu.append(t.cpuMs());
    }

    QScrollBar* bar = page->groupsView()->verticalScrollBar();
    QList<double> frames;
    QList<double> framesCpu;
    for (int value = 0; value <= bar->maximum(); value += std::max(1, bar->pageStep())) {
        const Step t;
        bar->setValue(value);
        settle();
        window.repaint();
        frames.append(t.wallMs());
        framesCpu.append(t.cpuMs());
    }
    const auto over = std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 16; });
    std::printf("List page: system list, %d members in %d companies\n", kListMembers, kListCompanies);
    const auto overCpu = std::count_if(framesCpu.begin(), framesCpu.end(), [](double ms) { return ms > 16; });
    std::printf("  open to first complete paint   median %7.1f ms  cpu %7.1f ms  (max %.1f, %d runs)\n",
                median(opens), median(opensCpu), maxOf(opens), kRuns);
    std::printf("  filter keystroke to repaint    median %7.1f ms  cpu %7.1f ms  (max %.1f, %d keys)\n",
                median(keys), median(keysCpu), maxOf(keys), int(keys.size()));
    std::printf(
        "  scrolling: %d frames  median %.1f ms, slowest %.1f ms, %d over 16 ms; cpu slowest %.1f ms, %d "
        "over\n",
        int(frames.size()), median(frames), maxOf(frames), int(over), maxOf(framesCpu), int(overCpu));
    nav->pop();
    settle();
}

void benchSearch(QWidget& window, Navigator* nav, ContactListsRepository& repo, AuthService& auth) {
    auto* screen = new ContactListsScreen(auth, repo);
    nav->push(screen);
    while (!screen->lists())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    // The first key fetches the companies overview once.
    bool fetched = false;
    QObject::connect(screen, &ContactListsScreen::overviewFinished, screen, [&fetched] { fetched = true; });
    screen->searchField()->setText(S("c"));
    while (!fetched)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    settle();
    QList<double> keys;
    QList<double> keysCpu;
    const QStringList typed{S("co"),         S("com"),       S("comp"),  S("company"), S("company 1"),
                            S("company 12"), S("company 1"), S("plumb"), S("last4"),   S("c")};
    for (const QString& text : typed) {
        const Step t;
        screen->searchField()->setText(text);
        settle();
        window.repaint();
        keys.append(t.wallMs());
        keysCpu.append(t.cpuMs());
    }
    std::printf("Contact Lists search: %d companies, %d contacts\n", kSearchCompanies,
                kSearchCompanies * kSearchContactsEach);
    std::printf("  keystroke to repaint           median %7.1f ms  cpu %7.1f ms  (max %.1f, %d keys)\n",
                median(keys), median(keysCpu), maxOf(keys), int(keys.size()));
    nav->pop();
    settle();
}

void benchPaste(QWidget& window, Navigator* nav, ContactListsRepository& repo) {
    auto* screen = new ImportContactsScreen(repo);
    nav->push(screen);
    settle();
    QString text;
    for (int i = 0; i < kPastedLines; ++i)
        text += QStringLiteral("person%1@company%2.example, First%3, Last%1, %4\n")
                    .arg(i)
                    .arg(i % 4000)
                    .arg(i % 97)
                    .arg(S(kRoles[i % 5]));
    screen->pasteBox()->setPlainText(text);
    settle();
    screen->pasteBox()->moveCursor(QTextCursor::End);
    QList<double> keys;
    QList<double> keysCpu;
    for (int k = 0; k < 8; ++k) {
        const Step t;
        if (k % 2 == 0)
            QTest::keyClick(screen->pasteBox(), Qt::Key_X);
        else
            QTest::keyClick(screen->pasteBox(), Qt::Key_Backspace);
        settle();
        window.repaint();
        keys.append(t.wallMs());
        keysCpu.append(t.cpuMs());
    }
    std::printf("Import screen: %d pasted lines (%lld entries)\n", kPastedLines,
                qlonglong(screen->entries().size()));
    std::printf("  keystroke to recount & repaint median %7.1f ms  cpu %7.1f ms  (max %.1f, %d keys)\n",
                median(keys), median(keysCpu), maxOf(keys), int(keys.size()));
    nav->pop();
    settle();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == S("--read")) return readOne(args[2]);

    QTemporaryDir dir;
    Preferences::useFile(dir.filePath(S("prefs.ini")));
    velmora::VelmoraThemeService::instance().apply();

    CannedServer server;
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
    auto* home = new QWidget;
    nav->push(home);
    window.show();
    settle();

    // "--only page|search|paste|files" runs one part, for profiling.
    const QString only = args.size() == 3 && args[1] == S("--only") ? args[2] : QString();
    if (only.isEmpty() || only == S("page")) benchListPage(window, nav, repo);
    if (only.isEmpty() || only == S("search")) benchSearch(window, nav, repo, auth);
    if (only.isEmpty() || only == S("paste")) benchPaste(window, nav, repo);
    if (!only.isEmpty() && only != S("files")) return 0;

    const QString csv = dir.filePath(S("contacts.csv"));
    const QString xlsx = dir.filePath(S("contacts.xlsx"));
    writeFiles(csv, xlsx);
    std::printf("Import screen: reading a %d-row file into entries (a child process each)\n", kFileRows);
    std::fflush(stdout);
    for (const QString& file : {csv, xlsx}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        child.start(QCoreApplication::applicationFilePath(), {S("--read"), file});
        child.waitForFinished(-1);
    }
    return 0;
}
