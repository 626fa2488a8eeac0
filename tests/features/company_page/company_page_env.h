/*
 * Builds an isolated setting for driving CompanyDetailScreen against scripted replies. start()
 * sets up storage, backend, API clients, repositories and window in that order, and the destructor
 * takes the window down first, then the services. A test registers replies with serveCompany(),
 * may put a record in the watch list box with watch(), and then calls open(), which pushes the
 * screen and waits for its load signal. The boxes, preferences and dialog answers are reached
 * through static calls, so two environments must not be alive at once. Sharing the boxes also lets
 * a page opened with the unreachable repository show what an earlier page stored.
 */
#pragma once

// What the company page tests share: the boxes on a temporary folder, the fake backend, the
// repositories the page reaches (a second company repository whose backend cannot be reached), a
// window with a navigator over a plain "home" route and a snack-bar host, and register replies of
// one company.
#include "await_task.h"
#include "core/api/api_client.h"
#include "core/cache/hive_boxes.h"
#include "core/diagnostics/error_log.h"
#include "core/nav/navigator.h"
#include "fake_backend.h"
#include "features/company/company_detail_screen.h"
#include "features/company/data/backend_company_repository.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/documents/data/local_document_repository.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "platform/box_store/box_store.h"
#include "platform/preferences/preferences.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

namespace kelvanto::test {

// Number, name and status vary; the rest is fixed so tests can compare exact text. The free-text
// message and status code of a failing profile are served by the tests themselves, not from here.
inline QJsonObject registerProfile(const QString& number, const QString& name,
                                   const QString& status = QStringLiteral("active")) {
    return QJsonObject{
        {QStringLiteral("company_number"), number},
        {QStringLiteral("company_name"), name},
        {QStringLiteral("company_status"), status},
        {QStringLiteral("type"), QStringLiteral("ltd")},
        {QStringLiteral("date_of_creation"), QStringLiteral("2015-03-02")},
        {QStringLiteral("sic_codes"), QJsonArray{QStringLiteral("62020")}},
        {QStringLiteral("registered_office_address"),
         QJsonObject{{QStringLiteral("address_line_1"), QStringLiteral("12 Quayside")},
                     {QStringLiteral("locality"), QStringLiteral("Newcastle upon Tyne")},
                     {QStringLiteral("postal_code"), QStringLiteral("NE1 3DX")}}},
        {QStringLiteral("accounts"),
         QJsonObject{{QStringLiteral("next_due"), QStringLiteral("2024-12-31")},
                     {QStringLiteral("last_accounts"),
                      QJsonObject{{QStringLiteral("made_up_to"), QStringLiteral("2023-03-31")}}},
                     {QStringLiteral("overdue"), false}}}};
}

inline QJsonObject officerJson(const QString& name, const QString& role, const QString& appointed,
                               const QString& resigned = {}) {
    QJsonObject o{{QStringLiteral("name"), name},
                  {QStringLiteral("officer_role"), role},
                  {QStringLiteral("appointed_on"), appointed}};
    // An officer still in post has no "resigned_on" key at all, rather than an empty one.
    if (!resigned.isEmpty()) o.insert(QStringLiteral("resigned_on"), resigned);
    return o;
}

// "isManual" is sent for each contact, while an empty first or last name leaves its key out.
inline QJsonObject contactJson(const QString& email, const QString& first = {}, const QString& last = {},
                               bool manual = false) {
    QJsonObject o{{QStringLiteral("email"), email}, {QStringLiteral("isManual"), manual}};
    if (!first.isEmpty()) o.insert(QStringLiteral("firstName"), first);
    if (!last.isEmpty()) o.insert(QStringLiteral("lastName"), last);
    return o;
}

// The fixed UTC moment keeps the stored record the same on any machine and in any time zone.
inline WatchedCompany watchedCompany(const QString& number, const QString& name) {
    return WatchedCompany(number, name, QDateTime(QDate(2025, 1, 2), QTime(9, 0), QTimeZone::utc()));
}

// The pointers are null until start() has run, so call it first and stop the test when it returns
// false.
class CompanyPageEnv {
public:
    // Declared first and so destroyed last: the box files and the preferences file lie inside it
    // and must be closed before the folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<BoxStore> store;
    FakeBackend backend;
    std::unique_ptr<ApiClient> api;
    // Used by downCompanies alone; the watch list and the contact lists keep the reachable client.
    std::unique_ptr<ApiClient> downApi;
    std::unique_ptr<BackendCompanyRepository> companies;
    std::unique_ptr<BackendCompanyRepository> downCompanies;
    std::unique_ptr<BackendOracleWatchlistRepository> watchlist;
    std::unique_ptr<ContactListsRepository> lists;
    // Handed to the page only when a test sets it (the documents screen opens from the page).
    QPointer<LocalDocumentRepository> documents;
    // Parent of the navigator, so resetting it also destroys the widgets below it.
    std::unique_ptr<QWidget> window;
    // Not owned here: both raw pointers dangle once the window is reset.
    Navigator* nav = nullptr;
    QWidget* home = nullptr;

    bool start() {
        // Keeps the run away from the user's own settings.
        Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        // Static state may still hold what an earlier test left, so it is cleared before anything
        // new is built.
        ErrorLog::resetForTests();
        velmora::DialogAnswers::clear();
        store = std::make_unique<BoxStore>(dir.filePath(QStringLiteral("boxes")));
        HiveBoxes::openAll(*store);
        // The backend has to be listening before its address is read for the client options below.
        if (!backend.start()) return false;
        ApiClientOptions options{backend.baseUrl()};
        options.connectTimeout = std::chrono::milliseconds(3000);
        // A reply that hangs is given up after 5 s, inside the 10 s that open() and the slow tests
        // wait.
        options.receiveTimeout = std::chrono::milliseconds(5000);
        api = std::make_unique<ApiClient>(options);
        downApi = std::make_unique<ApiClient>(ApiClientOptions{FakeBackend::refusedUrl()});
        // The repositories are built on references to the clients, so a client must outlive its
        // repositories.
        companies = std::make_unique<BackendCompanyRepository>(*api);
        downCompanies = std::make_unique<BackendCompanyRepository>(*downApi);
        watchlist = std::make_unique<BackendOracleWatchlistRepository>(*api);
        lists = std::make_unique<ContactListsRepository>(*api);

        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        auto* col = new QVBoxLayout(window.get());
        col->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(window.get());
        home = new QWidget();
        home->setObjectName(QStringLiteral("home"));
        // The bottom route: what the navigator returns to when the page closes, which tests check
        // through current().
        nav->push(home);
        col->addWidget(nav);
        velmora::SnackBarHost::install(window.get());
        window->show();
        // Many tests ask isVisible(), which is true only when the window itself is shown.
        return QTest::qWaitForWindowExposed(window.get());
    }

    ~CompanyPageEnv() {
        // The screens go before the services they use.
        window.reset();
        // Repositories go before the clients they were built on, and the boxes are reset before
        // the store behind them is closed.
        lists.reset();
        watchlist.reset();
        downCompanies.reset();
        companies.reset();
        downApi.reset();
        api.reset();
        HiveBoxes::reset();
        store.reset();
        Preferences::useFile(QString());
        velmora::DialogAnswers::clear();
    }

    // Gives out borrowed pointers, valid only while this environment lives. With backendDown only
    // the company repository changes.
    CompanyPageDependencies deps(bool backendDown = false) const {
        CompanyPageDependencies d;
        d.companies = backendDown ? downCompanies.get() : companies.get();
        d.watchlist = watchlist.get();
        d.contactLists = lists.get();
        d.documents = documents;
        return d;
    }

    // Register data, contacts and contact lists of one company, as the backend sends them.
    void serveCompany(const QString& number, const QString& name, const QJsonArray& officers = {},
                      const QJsonArray& contacts = {}) {
        // Replies registered later for the same route take over, so a test that wants a failure or
        // another answer calls onJson() after this function.
        const QString base = QStringLiteral("/companies/") + number;
        backend.onJson("GET", base, registerProfile(number, name));
        backend.onJson("GET", base + QStringLiteral("/officers"),
                       QJsonObject{{QStringLiteral("items"), officers}});
        // The single filing carries the document id DOC1, by which the documents test finds its
        // row.
        backend.onJson(
            "GET", base + QStringLiteral("/filing-history"),
            QJsonObject{{QStringLiteral("items"),
                         QJsonArray{QJsonObject{{QStringLiteral("category"), QStringLiteral("accounts")},
                                                {QStringLiteral("date"), QStringLiteral("2024-12-14")},
                                                {QStringLiteral("description"), QStringLiteral("accounts")},
                                                {QStringLiteral("document_id"), QStringLiteral("DOC1")}}}}});
        // One period only, so a second year on the accounts card must have come from somewhere
        // else.
        backend.onJson(
            "GET", base + QStringLiteral("/accounts-summary"),
            QJsonObject{{QStringLiteral("available"), true},
                        {QStringLiteral("currency"), QStringLiteral("GBP")},
                        {QStringLiteral("periods"),
                         QJsonArray{QJsonObject{{QStringLiteral("made_up_to"), QStringLiteral("2023-03-31")},
                                                {QStringLiteral("turnover"), 1000}}}}});
        backend.onJson("GET", base + QStringLiteral("/contacts"),
                       QJsonObject{{QStringLiteral("contacts"), contacts}});
        backend.onJson("GET", QStringLiteral("/contact-lists/for-company/") + number,
                       QJsonObject{{QStringLiteral("lists"), QJsonObject{}}});
        // The wildcard routes accept writes with an empty object, so saving succeeds unless a test
        // says otherwise.
        backend.onJson("PUT", QStringLiteral("/companies/*/contacts"), QJsonObject{});
        backend.onJson("PUT", QStringLiteral("/watchlist/*"), QJsonObject{});
        backend.onJson("DELETE", QStringLiteral("/watchlist/*"), QJsonObject{});
    }

    // Writes straight into the box, with no request to the backend. Call it before open() so the
    // page's first load meets the record.
    void watch(const WatchedCompany& company) {
        HiveBoxes::watchlistBox().put(company.companyNumber, company.toMap());
    }

    // Pushes the page and waits for its first load to end.
    CompanyDetailScreen* open(const QString& number, bool scrollToHistory = false, bool backendDown = false) {
        auto* screen = new CompanyDetailScreen(deps(backendDown), number, scrollToHistory);
        // The spy is attached before the push, so a load that ends quickly is not missed.
        QSignalSpy loaded(screen, &CompanyDetailScreen::loadFinished);
        nav->push(screen);
        // Null means the load did not end within 10 s. A load that ends in the error face also
        // returns the screen, so callers check the face themselves.
        if (!loaded.wait(10000)) return nullptr;
        return screen;
    }

    QString snackText() const {
        velmora::SnackBarHost* host = velmora::SnackBarHost::find(window.get());
        return host ? host->seenText() : QString();
    }
};

// Waits for the controller's next message and gives it (empty when none came).
inline QString nextMessage(QSignalSpy& spy, int timeoutMs = 5000) {
    // A message already recorded is taken at once; otherwise it waits. Each call removes the
    // message it gives, so repeated calls step through them in order. The signal's first argument
    // must convert to text.
    if (spy.isEmpty() && !spy.wait(timeoutMs)) return {};
    return spy.takeFirst().at(0).toString();
}

}  // namespace kelvanto::test
