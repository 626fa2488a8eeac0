// The company page of a large company opened from the local cache (the backend out of reach): 200
// officers, 500 filings and 1,000 history entries. Times the page from being pushed to its first
// complete paint with every card built, several times, and prints the median. Target: under 150 ms.
#include "core/api/api_client.h"
#include "core/cache/hive_boxes.h"
#include "core/nav/navigator.h"
#include "features/company/company_detail_screen.h"
#include "features/company/data/backend_company_repository.h"
#include "features/company/widgets/officers_list.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "platform/box_store/box_store.h"
#include "platform/preferences/preferences.h"
#include "velmora_design/velmora_theme_service.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

using namespace kelvanto;

namespace {

// The sizes feed the JSON builders below, whose output main() stores in the cache under kNumber;
// the page is then opened for that same number.
constexpr int kOfficers = 200;
constexpr int kFilings = 500;
constexpr int kHistory = 1000;
constexpr int kRuns = 9;
const QString kNumber = QStringLiteral("01234567");

QJsonObject profileJson() {
    return QJsonObject{
        {QStringLiteral("company_number"), kNumber},
        {QStringLiteral("company_name"), QStringLiteral("LARGE HOLDINGS GROUP PLC")},
        {QStringLiteral("company_status"), QStringLiteral("active")},
        {QStringLiteral("type"), QStringLiteral("plc")},
        {QStringLiteral("date_of_creation"), QStringLiteral("1987-04-01")},
        {QStringLiteral("sic_codes"), QJsonArray{QStringLiteral("64209"), QStringLiteral("70100")}},
        {QStringLiteral("registered_office_address"),
         QJsonObject{{QStringLiteral("address_line_1"), QStringLiteral("1 Exchange Square")},
                     {QStringLiteral("locality"), QStringLiteral("London")},
                     {QStringLiteral("postal_code"), QStringLiteral("EC2A 2BR")}}},
        {QStringLiteral("accounts"), QJsonObject{{QStringLiteral("next_due"), QStringLiteral("2025-09-30")},
                                                 {QStringLiteral("overdue"), false}}}};
}

// One officer in five is a secretary, the others directors, and one in three has resigned, so
// current and former officers of both roles occur.
QJsonArray officersJson() {
    QJsonArray out;
    for (int i = 0; i < kOfficers; ++i) {
        QJsonObject o{
            {QStringLiteral("name"), QStringLiteral("SURNAME%1, Firstname Middle").arg(i)},
            {QStringLiteral("officer_role"),
             i % 5 == 0 ? QStringLiteral("secretary") : QStringLiteral("director")},
            {QStringLiteral("appointed_on"), QDate(1990, 1, 1).addDays(i * 37).toString(Qt::ISODate)}};
        // Resignations stay after appointments for 200 officers. The gap starts at 3,652 days and
        // shrinks by 37 - 29 = 8 days per officer: officer 198 still has 3,652 - 1,584 = 2,068
        // days. Beyond about 450 officers the dates would cross.
        if (i % 3 == 0)
            o.insert(QStringLiteral("resigned_on"), QDate(2000, 1, 1).addDays(i * 29).toString(Qt::ISODate));
        out.append(o);
    }
    return out;
}

// Filings run from the newest back, 20 days apart, so the 500th lies 9,980 days before the first,
// in 1997 and still after the company's creation date. The five categories take turns and get 100
// filings each.
QJsonArray filingsJson() {
    static const QStringList categories{QStringLiteral("accounts"), QStringLiteral("confirmation-statement"),
                                        QStringLiteral("officers"), QStringLiteral("capital"),
                                        QStringLiteral("mortgage")};
    QJsonArray out;
    for (int i = 0; i < kFilings; ++i)
        out.append(
            QJsonObject{{QStringLiteral("category"), categories[i % categories.size()]},
                        {QStringLiteral("date"), QDate(2024, 12, 31).addDays(-i * 20).toString(Qt::ISODate)},
                        {QStringLiteral("description"), QStringLiteral("accounts-with-accounts-type-full")},
                        {QStringLiteral("type"), QStringLiteral("AA")},
                        {QStringLiteral("document_id"), QStringLiteral("DOC%1").arg(i)}});
    return out;
}

// Ten yearly periods, newest first, with figures that fall but stay positive: y = 9 gives 2014, a
// turnover of 63,000,000 and a profit of 3,100,000. That oldest one is marked as coming from a
// pdf, so both sources occur.
QJsonObject accountsJson() {
    QJsonArray periods;
    for (int y = 0; y < 10; ++y)
        periods.append(QJsonObject{
            {QStringLiteral("made_up_to"), QStringLiteral("%1-03-31").arg(2023 - y)},
            {QStringLiteral("turnover"), 90'000'000 - y * 3'000'000},
            {QStringLiteral("profit_or_loss"), 4'000'000 - y * 100'000},
            {QStringLiteral("source"), y == 9 ? QStringLiteral("pdf") : QStringLiteral("ixbrl")}});
    return QJsonObject{{QStringLiteral("available"), true},
                       {QStringLiteral("currency"), QStringLiteral("GBP")},
                       {QStringLiteral("periods"), periods}};
}

// Entries go back an hour at a time and alternate between email and call. The total is taken from
// the same constant as the loop, so it agrees with the number of entries.
QJsonObject historyJson() {
    QJsonArray entries;
    for (int i = 0; i < kHistory; ++i)
        entries.append(QJsonObject{
            {QStringLiteral("activityId"), 100000 + i},
            {QStringLiteral("companyNumber"), kNumber},
            {QStringLiteral("activityType"), i % 2 ? QStringLiteral("call") : QStringLiteral("email")},
            {QStringLiteral("subject"), QStringLiteral("Entry %1").arg(i)},
            {QStringLiteral("activityAt"), QDateTime(QDate(2024, 1, 1), QTime(9, 0), QTimeZone::utc())
                                               .addSecs(-i * 3600)
                                               .toString(Qt::ISODate)},
            {QStringLiteral("done"), true}});
    return QJsonObject{{QStringLiteral("total"), kHistory}, {QStringLiteral("activities"), entries}};
}

// A loopback address where nothing listens: every request is refused at once.
QUrl refusedAddress() {
    // Listening without a port makes the system hand out a free one.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    // Read before close(), as a server that no longer listens reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

}  // namespace

int main(int argc, char** argv) {
    // Must run before QApplication is constructed, since that is when the platform plugin is
    // chosen; a value set by the caller wins.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTemporaryDir dir;
    Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
    velmora::VelmoraThemeService::instance().apply();
    // Lives in the temporary directory, which is declared earlier and so is removed after the
    // store is gone. The boxes have to be opened on it before companiesBox() is used below.
    BoxStore store(dir.filePath(QStringLiteral("boxes")));
    HiveBoxes::openAll(store);

    // The cache as the repository keeps it: each register part's raw reply under its company.
    QVariantMap entry;
    // The parts go in as variant maps rather than JSON objects. Officers and filings are wrapped
    // in an object with an "items" array, while the profile and the accounts are stored as they
    // are.
    entry.insert(QStringLiteral("profile"), profileJson().toVariantMap());
    entry.insert(QStringLiteral("officers"),
                 QJsonObject{{QStringLiteral("items"), officersJson()}}.toVariantMap());
    entry.insert(QStringLiteral("filings"),
                 QJsonObject{{QStringLiteral("items"), filingsJson()}}.toVariantMap());
    entry.insert(QStringLiteral("accounts"), accountsJson().toVariantMap());
    // Kept beside the register parts; the page does not read it itself.
    entry.insert(QStringLiteral("history"), historyJson().toVariantMap());
    // The key has to be the number the page is opened with, or the page would find no cached entry
    // and have nothing to show with the backend out of reach.
    HiveBoxes::companiesBox().put(kNumber, entry);

    // Requests to this address fail straight away instead of running into a timeout, so waiting
    // for the network does not swamp the figures.
    ApiClient api(ApiClientOptions{refusedAddress()});
    BackendCompanyRepository companies(api);
    BackendOracleWatchlistRepository watchlist(api);
    ContactListsRepository lists(api);
    // Holds plain pointers, so the repositories must outlive the pages. They are declared before
    // the window, which is therefore destroyed first.
    CompanyPageDependencies deps;
    deps.companies = &companies;
    deps.watchlist = &watchlist;
    deps.contactLists = &lists;

    QWidget window;
    window.resize(1280, 800);
    auto* col = new QVBoxLayout(&window);
    col->setContentsMargins(0, 0, 0, 0);
    auto* nav = new Navigator(&window);
    // An empty page at the bottom of the stack, so that pop() after each run has something to go
    // back to.
    nav->push(new QWidget());
    col->addWidget(nav);
    window.show();
    QCoreApplication::processEvents();

    QList<double> collapsed;
    QList<double> expanded;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        // Started before the page is constructed, so building its widgets is part of the figure.
        timer.start();
        auto* page = new CompanyDetailScreen(deps, kNumber);
        bool loaded = false;
        // Connected before the push, so a load that finishes during it is still noticed. The loop
        // below has no time limit and ends only through this signal.
        QObject::connect(page, &CompanyDetailScreen::loadFinished, page, [&loaded] { loaded = true; });
        nav->push(page);
        while (!loaded)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        window.repaint();  // the first complete frame, painted now
        collapsed.append(timer.nsecsElapsed() / 1e6);

        // The officers opened as well: 200 rows laid out and the visible ones painted.
        QElapsedTimer open;
        open.start();
        // Gives null if the card is absent or of another type; nothing is opened then, and the
        // figure would be that of a plain repaint.
        if (auto* officers = qobject_cast<OfficersList*>(page->card(QStringLiteral("officersList"))))
            officers->setExpanded(true);
        // Painted at once, with no events processed in between, so the figure covers the opening
        // and this one frame.
        window.repaint();
        expanded.append(open.nsecsElapsed() / 1e6);
        nav->pop();
        QCoreApplication::processEvents();
        // processEvents() does not deliver deferred deletes when called from main(), so they are
        // flushed here, outside both timers. A popped page awaiting deletion then does not linger
        // into the next run, and goes while the flag its slot refers to still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Sorted in place, as the run order is no longer needed: index 9 / 2 = 4 is then the median,
    // and the ends are the minimum and maximum.
    std::sort(collapsed.begin(), collapsed.end());
    std::sort(expanded.begin(), expanded.end());
    std::printf("company page from the cache: %d officers, %d filings, %d history entries kept\n", kOfficers,
                kFilings, kHistory);
    std::printf("  push to first complete paint   median %7.1f ms  (min %.1f, max %.1f, %d runs)\n",
                collapsed[kRuns / 2], collapsed.first(), collapsed.last(), kRuns);
    std::printf("  opening the officers (200 rows) median %7.1f ms\n", expanded[kRuns / 2]);
    // Called while the store the boxes were opened on still exists; the store itself goes when
    // main() returns.
    HiveBoxes::reset();
    return 0;
}
