// The watch list screen as a user sees it on the offscreen platform, against the fake backend:
// the empty view, the list from the backend and from the local mirror when offline, the search bar
// that shows from five companies on, typing a search, selecting cards, and the group options
// offered to an owner, an administrator and another user's shared group.
#include "core/api/api_client.h"
#include "core/cache/hive_boxes.h"
#include "core/nav/screen_openers.h"
#include "core/util/clock.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/state_view.h"
#include "features/auth/auth_screen_env.h"
#include "features/company/data/backend_company_repository.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/import/data/backend_oracle_import_repository.h"
#include "features/migration/data/local_to_oracle_migration.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "features/watchlist/watchlist_screen.h"
#include "features/watchlist/widgets/company_card_delegate.h"
#include "features/watchlist/widgets/company_card_layout.h"
#include "features/watchlist/widgets/watchlist_bars.h"
#include "features/watchlist/widgets/watchlist_sheets.h"
#include "platform/box_store/box_store.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "support/recording_url_launcher.h"
#include "velmora_design/chip.h"
#include "velmora_design/velmora_colors.h"
#include "velmora_design/velmora_theme_service.h"

#include <QApplication>
#include <QHelpEvent>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

using namespace kelvanto;
using kelvanto::test::AuthScreenEnv;
using kelvanto::test::awaitTask;
using kelvanto::test::FakeBackend;
using kelvanto::test::FakeReply;

namespace {

// S builds the string at compile time and so takes literals only; text worked out at run time goes
// through arg() or plain QString, as the padded company number in row() does.
#define S(x) QStringLiteral(x)

// The instant that Clock returns in each test, set by init(). row() also writes it as
// last_refreshed, so the listed companies were refreshed exactly now and their age does not depend
// on the day the test runs.
const QDateTime kNowWatchlistScreen(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());

// One watch list entry as the backend sends it. The number is padded with zeros to eight digits,
// so row(1, ...) gives "00000001" and row(12, ...) gives "00000012"; tests write these numbers out
// by hand, so the padding has to stay.
QJsonObject row(int i, const QString& name) {
    return QJsonObject{{S("company_number"), QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0'))},
                       {S("company_name"), name},
                       {S("company_status"), S("active")},
                       {S("added_at"), S("2026-01-01T09:00:00Z")},
                       {S("last_refreshed"), kNowWatchlistScreen.toString(Qt::ISODate)}};
}

// Entries numbered from 1, so the card at list index 1 is company "00000002". The seven names
// start with A to G in order and repeat after that: rows(31) reuses names, but its company numbers
// stay distinct.
QJsonArray rows(int count) {
    static const QStringList names{S("Alder Joinery Ltd"),  S("Beech Bakeries Limited"),
                                   S("Cedar Marine PLC"),   S("Damson Software LLP"),
                                   S("Elm Care Homes Ltd"), S("Fir Logistics Ltd"),
                                   S("Gorse Holdings Ltd")};
    QJsonArray out;
    for (int i = 0; i < count; ++i) out.append(row(i + 1, names[i % names.size()]));
    return out;
}

// A group with one member, company "00000001", so a selected group shows a single card when that
// company is on the watch list. Tests that need other names or more members overwrite the fields
// afterwards.
Group groupWatchlistScreen(const QString& id, const QString& owner, bool shared) {
    Group g;
    g.id = id;
    g.name = S("Prospects");
    g.ownerUid = owner;
    g.shared = shared;
    g.companyNumbers = {S("00000001")};
    return g;
}

}  // namespace

// Each test follows the same order: register the backend's replies, call startApi() to build the
// client and repositories on it, then open() to show the screen and wait for its first load.
// init() and cleanup() run around each test function and each of its data rows, so nothing held in
// these members carries over.
class TstWatchlistScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<AuthScreenEnv> m_env;
    // Holds the box store's files. It has to outlive m_store, so it is made before the store and
    // dropped after it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<BoxStore> m_store;
    std::unique_ptr<FakeBackend> m_backend;
    // The three repositories below are built on this client, so startApi() makes it first and
    // cleanup() drops it after them.
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<BackendOracleWatchlistRepository> m_watchlist;
    std::unique_ptr<BackendCompanyRepository> m_companies;
    std::unique_ptr<BackendOracleImportRepository> m_imports;
    // Not owned here: adding it to the window's layout makes the window its parent, and it is
    // deleted with the window. It is null until a test has opened the screen.
    WatchlistScreen* m_screen = nullptr;

    // Kept apart from init() because tests differ in what they talk to: most use the fake
    // backend's address, the offline test an address that refuses connections, and the test with a
    // silent server a timeout of five minutes in place of five seconds. Call it before open(),
    // which passes on the pointers made here.
    void startApi(const QUrl& base, std::chrono::milliseconds receiveTimeout = std::chrono::seconds(5)) {
        ApiClientOptions o;
        o.baseUrl = base;
        o.receiveTimeout = receiveTimeout;
        m_api = std::make_unique<ApiClient>(o);
        m_watchlist = std::make_unique<BackendOracleWatchlistRepository>(*m_api);
        m_companies = std::make_unique<BackendCompanyRepository>(*m_api);
        m_imports = std::make_unique<BackendOracleImportRepository>(*m_api);
    }

    // Opens the screen in a window and waits for its first load.
    void open() {
        // The services hold plain pointers, so the repositories and the client have to live longer
        // than the screen. The last value, "me", is the user id that the tests give as owner of
        // the user's own groups.
        WatchlistServices services{m_watchlist.get(), m_companies.get(), m_imports.get(),
                                   nullptr,           m_api.get(),       S("me")};
        m_env->window = std::make_unique<QWidget>();
        m_env->window->resize(1000, 800);
        // Installed on the window rather than the screen, before the screen is created, and kept
        // in the environment with the window.
        m_env->snacks = velmora::SnackBarHost::install(m_env->window.get());
        auto* layout = new QVBoxLayout(m_env->window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_screen = new WatchlistScreen(*m_env->auth, services);
        layout->addWidget(m_screen);
        QSignalSpy loaded(&m_screen->controller(), &WatchlistController::loadFinished);
        m_env->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_env->window.get()));
        QVERIFY(loaded.wait(10000));
        // The signal tells that loading ended, not that the view has switched, so the face is
        // polled while the event loop runs.
        QTRY_VERIFY(m_screen->stateView()->face() != StateFace::loading);
    }

    // Goes through m_screen, so it may be called only once the screen exists.
    QListView* list() const { return m_screen->listView(); }

private slots:
    // The clock is fixed first, so whatever is built afterwards reads the test's time. The store
    // then opens in a new temporary directory and the boxes on top of it, which gives each data
    // row an empty local mirror.
    void init() {
        Clock::setForTests([] { return kNowWatchlistScreen; });
        m_env = std::make_unique<AuthScreenEnv>();
        m_env->startFake();
        m_dir = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<BoxStore>(m_dir->path());
        HiveBoxes::openAll(*m_store);
        Preferences::setBool(LocalToOracleMigration::kWatchlistFlag, true);
        Preferences::setBool(LocalToOracleMigration::kContactsFlag, true);
        m_backend = std::make_unique<FakeBackend>();
        QVERIFY(m_backend->start());
        // Default answers for tests that do not care about them: no contacts for any company, and
        // 12 of 500 credits used, which leaves 488. A test that needs another answer registers its
        // own reply after this one, as the late usage reply and the twelve contacts do.
        m_backend->onJson("GET", S("/companies/*/contacts"), QJsonObject{{S("contacts"), QJsonArray()}});
        m_backend->onJson("GET", S("/hunter/usage"),
                          QJsonObject{{S("used"), 12}, {S("cap"), 500}, {S("remaining"), 488}});
    }
    // Takes things down in the reverse order of their use: the window, and the screen with it,
    // goes before the repositories it points to, those before the client, and the boxes before the
    // store and its directory. The empty function at the end removes the fixed clock.
    void cleanup() {
        m_screen = nullptr;
        m_env->window.reset();
        m_imports.reset();
        m_companies.reset();
        m_watchlist.reset();
        m_api.reset();
        m_backend.reset();
        HiveBoxes::reset();
        m_store.reset();
        m_dir.reset();
        m_env.reset();
        Clock::setForTests({});
    }

    // The reply here is a bare empty array, while other tests wrap the list in an object under
    // "items"; the screen has to accept both shapes.
    void emptyListShowsTheEmptyView() {
        m_backend->onJson("GET", S("/watchlist"), QJsonArray());
        startApi(m_backend->baseUrl());
        open();
        QCOMPARE(m_screen->stateView()->face(), StateFace::empty);
        // The cast checks that the empty face really is an EmptyState; its title and button text
        // are then read from the widget on show rather than from any copy found elsewhere in the
        // screen.
        auto* empty = qobject_cast<EmptyState*>(m_screen->stateView()->currentWidget());
        QVERIFY(empty);
        QCOMPARE(empty->title(), S("Watch your first company"));
        QCOMPARE(empty->actionButton()->text(), S("Watch a company"));
    }

    // Walks one loaded list through several states in turn: full, narrow, searched, cleared, and
    // filtered by letter. Each step relies on the one before having been undone, which is why the
    // window is widened again and the field cleared.
    void listFromTheBackendAndSearch() {
        m_backend->onJson("GET", S("/watchlist"), QJsonObject{{S("items"), rows(7)}});
        startApi(m_backend->baseUrl());
        open();
        QCOMPARE(m_screen->stateView()->face(), StateFace::content);
        QCOMPARE(list()->model()->rowCount(), 7);
        QCOMPARE(list()->model()->index(0, 0).data().toString(), S("Alder Joinery Ltd"));
        // The banner is looked up by name on each try instead of being kept in a variable, because
        // the bars are rebuilt when the list changes and an earlier pointer could be to one
        // already replaced.
        QTRY_VERIFY(m_screen->findChild<QWidget*>(S("summaryBanner")) &&
                    m_screen->findChild<QWidget*>(S("summaryBanner"))->isVisible());
        QTRY_VERIFY(m_screen->findChild<QWidget*>(S("creditLine")));
        // On a narrow window the count chips keep their whole labels.
        m_env->window->resize(420, 800);
        QTRY_VERIFY(m_screen->findChild<QWidget*>(S("summaryBanner"))->width() <= 420);
        const QList<velmora::Chip*> chips = m_screen->findChild<QWidget*>(S("summaryBanner"))->findChildren<velmora::Chip*>();
        QCOMPARE(chips.size(), 6);
        // sizeHint() is the width a chip needs for its full label, so a smaller width would mean
        // that the label is squeezed or cut. It is retried because the new layout follows the
        // resize.
        for (velmora::Chip* chip : chips) QTRY_VERIFY(chip->width() >= chip->sizeHint().width());
        m_env->window->resize(1000, 800);
        QLineEdit* field = m_screen->searchBar()->field();
        QVERIFY(field->isVisible());
        // The typed text is no literal part of any name. "beech" has to match the start of "Beech
        // Bakeries Limited" and "ltd" has to count as "Limited", while the names that do end in
        // "Ltd" drop out for want of "beech". One row remains.
        QTest::keyClicks(field, S("beech ltd"));
        QTRY_COMPARE(list()->model()->rowCount(), 1);
        QCOMPARE(list()->model()->index(0, 0).data().toString(), S("Beech Bakeries Limited"));
        // While searching the tab row is gone; clearing brings it back.
        QTRY_VERIFY(!m_screen->findChild<QWidget*>(S("groupTabBar")));
        field->clear();
        QTRY_VERIFY(m_screen->findChild<QWidget*>(S("groupTabBar")));
        QTRY_COMPARE(list()->model()->rowCount(), 7);
        // A letter nothing starts with on this tab shows the no-matches view.
        m_screen->controller().chooseLetter(S("Z"));
        // The names run from A to G, so the letter Z leaves no row on this tab.
        QTRY_VERIFY(m_screen->findChild<QWidget*>(S("noMatches")) &&
                    m_screen->findChild<QWidget*>(S("noMatches"))->isVisible());
    }

    // The credit line comes after the list: its room is kept from the first frame, so the rows do not
    // move under the pointer when it comes.
    void theRowsStayPutWhenTheCreditsCome() {
        m_backend->onJson("GET", S("/watchlist"), rows(7));
        // Still being read when the list shows.
        m_backend->on("GET", S("/hunter/usage"),
                      FakeReply::json(QJsonObject{{S("used"), 12}, {S("cap"), 500}, {S("remaining"), 488}})
                          .after(std::chrono::milliseconds(2500)));
        // The slow usage reply was registered before this point, so the first request for the
        // credits already meets the delay of 2.5 seconds.
        startApi(m_backend->baseUrl());
        open();
        QWidget* window = m_env->window.get();
        // The pieces above the rows are in place.
        QTRY_VERIFY(m_screen->findChild<QWidget*>(S("summaryBanner")) &&
                    m_screen->findChild<QWidget*>(S("summaryBanner"))->isVisible() &&
                    m_screen->findChild<QWidget*>(S("groupTabBar")) &&
                    m_screen->findChild<QWidget*>(S("groupTabBar"))->isVisible());
        // Layout changes wait in the event queue. Handling them now means that the position
        // measured below is the settled one; otherwise a pending layout could move the list later
        // and look like the fault under test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Proves that the position is taken before the credits arrive. Had the reply already come,
        // both measurements would be from the same state and their comparison would show nothing.
        QVERIFY(m_screen->controller().awaitsHunterUsage());
        const int top = list()->mapTo(window, QPoint()).y();

        // Given ten seconds because the reply itself is held back for 2.5 of them.
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->findChild<QWidget*>(S("creditLine")) &&
                                     m_screen->findChild<QWidget*>(S("creditLine"))->isVisible(),
                                 10000);
        // Laid out as it now stands.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // A widget can count as visible before its layout has given it a size, so the height is
        // awaited before the final position is read.
        QTRY_VERIFY(m_screen->findChild<QWidget*>(S("creditLine"))->height() > 0);
        QCOMPARE(list()->mapTo(window, QPoint()).y(), top);
    }

    // Back from a company page the list is loaded again and its totals worked out anew, with the
    // figures the page fetched. The totals' room is kept from the first frame, so the rows do not
    // move under the pointer when the totals come; it is given up only once it is known that no
    // company has figures.
    void theRowsStayPutWhenTheTotalsCome_data() {
        // The two rows cover both ends of the reserved room: it is filled by the totals in one
        // case and given up in the other.
        QTest::addColumn<bool>("figures");
        QTest::newRow("the opened company has figures") << true;
        QTest::newRow("no company has figures") << false;
    }
    void theRowsStayPutWhenTheTotalsCome() {
        QFETCH(bool, figures);
        m_backend->onJson("GET", S("/watchlist"), rows(7));
        startApi(m_backend->baseUrl());
        open();
        QWidget* window = m_env->window.get();
        // visualRect() is relative to the list's viewport. Mapping it to the window catches both
        // kinds of movement: the list being pushed down by a bar above it, and its rows scrolling
        // inside it.
        const auto firstRowTop = [this, window] {
            const QRect row = list()->visualRect(list()->model()->index(0, 0));
            return list()->viewport()->mapTo(window, row.topLeft()).y();
        };
        // Looks the widget up on each call, so it stays right when a bar is rebuilt; a missing
        // widget counts as not shown.
        const auto shown = [this](const QString& name) {
            auto* w = m_screen->findChild<QWidget*>(name);
            return w && w->isVisible();
        };
        QTRY_VERIFY(shown(S("summaryBanner")) && shown(S("groupTabBar")));
        // No company has stored accounts yet, so there is nothing to total. Starting without
        // totals is what makes their later arrival a possible jump.
        QVERIFY(!m_screen->findChild<QWidget*>(S("portfolioTotals")));
        // The company page stands in: it stores the company's figures as the real one does, over
        // the list.
        setCompanyOpener([this, figures](QWidget*, const CompanyOpenRequest& request) {
            // The sample figures are built in both cases but stored only when the row asks for
            // them, so the two runs differ in nothing except the content of the companies box.
            AccountsPeriod year;
            year.madeUpTo = QDate(2025, 3, 31);
            year.turnover = 1200000;
            year.netAssets = 340000;
            AccountsSummary accounts;
            accounts.available = true;
            accounts.periods = {year};
            if (figures)
                HiveBoxes::companiesBox().put(request.companyNumber,
                                              QVariantMap{{S("accounts"), accounts.toJson().toVariantMap()}});
            m_screen->hide();
        });
        // The opener is set for the whole program and its lambda holds this test object, so it is
        // cleared on each way out, including a check that fails halfway.
        const auto noOpener = qScopeGuard([] { setCompanyOpener({}); });
        // The list comes again a moment after the screen is back.
        m_backend->on("GET", S("/watchlist"), FakeReply::json(rows(7)).after(std::chrono::milliseconds(400)));
        // The click lands three tenths across and halfway down the card: with the left edge at 10
        // and a width of 900, x is 10 + 270 = 280. Some parts of a card act on their own when
        // clicked, so the point has to be one where the click opens the company.
        const QRect card = list()->visualRect(list()->model()->index(0, 0));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          QPoint(card.left() + card.width() * 3 / 10, card.center().y()));
        QTRY_VERIFY(m_screen->isHidden());

        // Created after the first load has finished, so what it records belongs to the reload.
        QSignalSpy loaded(&m_screen->controller(), &WatchlistController::loadFinished);
        QList<int> tops;  // the first row's top after each turn of the event loop
        QTimer sampler;
        // A timer with interval zero fires on each pass of the event loop. That catches a jump
        // that lasts one pass and is then put right, which a comparison of start and end would
        // miss.
        sampler.setInterval(0);
        // The lambda refers to locals by reference. The sampler is declared after the list it
        // fills and is therefore destroyed first, so no sample can be taken into a list that is
        // gone.
        connect(&sampler, &QTimer::timeout, this, [&] { tops << firstRowTop(); });
        sampler.start();
        m_screen->show();
        // Read straight after show(), before the event loop has run again, so it is the place of
        // the rows at the user's first sight of the returning screen. The reload's answer is still
        // 400 milliseconds away.
        const int top = firstRowTop();
        QVERIFY(loaded.wait(5000));
        if (figures) {
            QTRY_VERIFY(shown(S("portfolioTotals")));
        } else {
            // The placeholder has a name of its own, so the test can tell reserved room from
            // totals on show. Here the room has to go without the totals ever taking its place.
            QTRY_VERIFY(!m_screen->findChild<QWidget*>(S("portfolioTotalsRoom")));
            QVERIFY(!m_screen->findChild<QWidget*>(S("portfolioTotals")));
        }
        // Waits for more than five samples beyond those already taken, so that a move just after
        // the totals appear, or after their room is given up, is still recorded.
        const int turns = tops.size();
        QTRY_VERIFY(tops.size() > turns + 5);
        sampler.stop();
        if (figures) {
            QCOMPARE(firstRowTop(), top);
            // Comparing sets demands that each sample equals the first position: a single stray
            // value would add a second element and fail the test.
            QCOMPARE(QSet<int>(tops.begin(), tops.end()), QSet<int>{top});
        } else {
            // With no figures the reserved room closes and the rows move up, which in window
            // coordinates is a smaller y.
            QVERIFY(firstRowTop() < top);
        }
    }

    // The summary's credit line is drawn in the theme's colours: switching theme redraws it in the new
    // one's, not the old one's.
    void theSummaryFollowsAThemeChange() {
        // The theme service is shared by the whole program, so the mode found here is put back at
        // the end; other tests would otherwise run in the dark theme.
        auto& themes = velmora::VelmoraThemeService::instance();
        const velmora::VelmoraThemeMode before = themes.mode();
        m_backend->onJson("GET", S("/watchlist"), rows(3));
        startApi(m_backend->baseUrl());
        open();
        // Gives an empty text while the line does not exist, for instance during a rebuild. No
        // colour is found in it, so the retrying checks simply go on waiting.
        const auto creditColour = [this] {
            auto* line = m_screen->findChild<QWidget*>(S("creditLine"));
            return line ? line->styleSheet() : QString();
        };
        // Asks for the colour of the theme in force at the moment of the call, so the same lambda
        // yields the light value in the first check and the dark one in the second.
        const auto onSurfaceVariant = [] {
            return velmora::cssColor(velmora::VelmoraThemes::color(velmora::ColorRole::onSurfaceVariant));
        };
        themes.setMode(velmora::VelmoraThemeMode::light);
        QTRY_VERIFY(creditColour().contains(onSurfaceVariant()));
        themes.setMode(velmora::VelmoraThemeMode::dark);
        // Makes sure that the two themes differ in this colour. If they were the same, the check
        // that follows would pass even if the line had kept its old style.
        QVERIFY(onSurfaceVariant() !=
                velmora::cssColor(velmora::VelmoraThemes::forMode(velmora::VelmoraThemeMode::light)
                                      .scheme.color(velmora::ColorRole::onSurfaceVariant)));
        QTRY_VERIFY(creditColour().contains(onSurfaceVariant()));
        themes.setMode(before);
    }

    // Fills the local mirror by hand, then points the client at an address that refuses
    // connections, so the three cards on show can have come only from the mirror.
    void offlineFromTheMirror() {
        for (const QJsonValue& v : rows(3)) {
            const QVariantMap m = v.toObject().toVariantMap();
            // Entries are keyed by company number and keep the backend's own field names, the form
            // in which the screen reads them back.
            HiveBoxes::watchlistBox().put(m.value(S("company_number")).toString(), m);
        }
        startApi(FakeBackend::refusedUrl());
        open();
        QCOMPARE(m_screen->stateView()->face(), StateFace::content);
        QCOMPARE(list()->model()->rowCount(), 3);
    }

    // A first read the server leaves waiting never leaves the screen blank: the copy held here shows
    // meanwhile, saying it waits, and the server's list takes its place once it answers.
    void aFirstReadLeftWaitingShowsTheCopyHeldHere() {
        for (const QJsonValue& v : rows(3)) {
            const QVariantMap m = v.toObject().toVariantMap();
            HiveBoxes::watchlistBox().put(m.value(S("company_number")).toString(), m);
        }
        // The mirror holds three companies and the server four, so the row count alone tells which
        // of the two is on show.
        m_backend->onJson("GET", S("/watchlist"), QJsonObject{{S("items"), rows(4)}});
        // The read waits as long as the server is silent here: only its silence shows the copy.
        startApi(m_backend->baseUrl(), std::chrono::minutes(5));
        // Paused before the window is shown, so that the screen's very first request is the one
        // left without an answer.
        m_backend->pause();
        // Lets the backend go on again if a check fails before the explicit resume below. On a
        // normal run it comes second, so resuming twice has to do no harm.
        const auto answer = qScopeGuard([this] { m_backend->resume(); });
        // The same steps as in open(), written out because open() waits for the load to finish,
        // which cannot happen while the backend is paused.
        WatchlistServices services{m_watchlist.get(), m_companies.get(), m_imports.get(),
                                   nullptr,           m_api.get(),       S("me")};
        m_env->window = std::make_unique<QWidget>();
        m_env->window->resize(1000, 800);
        m_env->snacks = velmora::SnackBarHost::install(m_env->window.get());
        auto* layout = new QVBoxLayout(m_env->window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_screen = new WatchlistScreen(*m_env->auth, services);
        layout->addWidget(m_screen);
        QSignalSpy loaded(&m_screen->controller(), &WatchlistController::loadFinished);
        m_env->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_env->window.get()));
        // A missing note and a hidden one both give an empty text, so the last check holds
        // whichever way the screen takes the note down.
        const auto noteText = [this] {
            auto* text = m_screen->findChild<QLabel*>(S("stateNoteText"));
            return text && text->isVisible() ? text->text() : QString();
        };

        QTRY_VERIFY_WITH_TIMEOUT(list()->isVisible() && list()->model()->rowCount() == 3, 10000);
        QCOMPARE(m_screen->stateView()->face(), StateFace::content);
        QTRY_COMPARE(noteText(), S("Waiting for the server — showing what was loaded before."));
        // Showing the held copy must not count as the end of the load: anything waiting for
        // loadFinished would take the old rows for the server's.
        QCOMPARE(loaded.count(), 0);

        m_backend->resume();
        // The answer is still to come when the backend resumes, so the signal is awaited from
        // here.
        QVERIFY(loaded.wait(10000));
        QTRY_COMPARE(list()->model()->rowCount(), 4);
        QTRY_COMPARE(noteText(), QString());
        QVERIFY(list()->isVisible());
    }

    // Tests both sides of the limit: four companies is the most without a search bar, five the
    // fewest with one.
    void searchBarShowsFromFiveCompanies_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("shown");
        QTest::newRow("four: hidden") << 4 << false;
        QTest::newRow("five: shown") << 5 << true;
    }
    // The row count is awaited first, because whether the bar shows depends on the number of
    // companies and would mean nothing before they are in.
    void searchBarShowsFromFiveCompanies() {
        QFETCH(int, count);
        QFETCH(bool, shown);
        m_backend->onJson("GET", S("/watchlist"), rows(count));
        startApi(m_backend->baseUrl());
        open();
        QTRY_COMPARE(list()->model()->rowCount(), count);
        QCOMPARE(m_screen->searchBar()->isVisible(), shown);
    }

    // The field's clear (×) shows while there is text and goes once the search is emptied, whether
    // by the user's keys or by "Clear filters" on the no-matches view.
    void theSearchClearButtonFollowsTheText_data() {
        QTest::addColumn<bool>("byClearFilters");
        QTest::newRow("typed away") << false;
        QTest::newRow("Clear filters") << true;
    }
    // Both ways of emptying the search share the same start and the same end; only the middle step
    // differs, so a difference in the result points to that step.
    void theSearchClearButtonFollowsTheText() {
        QFETCH(bool, byClearFilters);
        m_backend->onJson("GET", S("/watchlist"), rows(5));
        startApi(m_backend->baseUrl());
        open();
        QLineEdit* field = m_screen->searchBar()->field();
        QToolButton* clear = nullptr;
        // Qt does not offer the built-in clear button directly, so it is found by the object name
        // that Qt gives its action. If that name changes in Qt, the QVERIFY below fails at once
        // instead of a later check failing oddly.
        for (QToolButton* b : field->findChildren<QToolButton*>())
            if (b->defaultAction() && b->defaultAction()->objectName() == S("_q_qlineeditclearaction"))
                clear = b;
        QVERIFY(clear);
        // Shown: on screen and not faded out.
        const auto shown = [clear] {
            // Qt fades this button in and out through its opacity property, so visibility alone is
            // not enough: a button that has faded out could still be reported as visible.
            return clear->isVisible() && clear->property("opacity").toReal() > 0.0;
        };
        // None of the five names contains "zzz", so typing it also brings up the no-matches view
        // that the second row needs.
        QTest::keyClicks(field, S("zzz"));
        QTRY_VERIFY(shown());
        if (byClearFilters) {
            // The pointer is assigned inside the retried condition, so the click below goes to the
            // view found by the last, successful try.
            EmptyState* none = nullptr;
            QTRY_VERIFY((none = m_screen->findChild<EmptyState*>(S("noMatches"))) && none->isVisible());
            QTest::mouseClick(none->actionButton(), Qt::LeftButton);
        } else {
            // Emptied by key presses, as a user would do it, rather than by clear(), so the change
            // passes through the field's own key handling.
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Backspace);
        }
        QTRY_COMPARE(list()->model()->rowCount(), 5);
        QCOMPARE(field->text(), QString());
        QTRY_VERIFY(!shown());
    }

    // Follows the selection from one ticked card to all of them, and checks at each stage the
    // texts that tell the user what the next click will do.
    void selectionModeTicksCards() {
        m_backend->onJson("GET", S("/watchlist"), rows(5));
        startApi(m_backend->baseUrl());
        open();
        auto* toggle = m_screen->findChild<QToolButton*>(S("selectionToggle"));
        toggle->click();
        QTRY_VERIFY(m_screen->findChild<QWidget*>(S("selectionBar")));
        QCOMPARE(toggle->toolTip(), S("Cancel selection"));
        const QRect second = list()->visualRect(list()->model()->index(1, 0));
        // In selection mode a click anywhere on the card ticks it instead of opening the company,
        // so the centre will do. Index 1 is company "00000002", as the next check expects.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(m_screen->controller().selection(), QStringList{S("00000002")});
        // The number in the label is that of all cards in the list, not of those still unticked:
        // with one of five ticked it reads 5, and the click brings the selection to 5 rather than
        // adding 5 to the 1.
        auto* all = m_screen->findChild<QPushButton*>(S("selectAllToggle"));
        QTRY_VERIFY(all && all->text() == S("Select all (5)"));
        all->click();
        QTRY_COMPARE(m_screen->controller().selection().size(), 5);
        // The button is found anew because the bar may have been rebuilt by the change. With all
        // cards ticked, the same button now offers to untick them.
        QTRY_COMPARE(m_screen->findChild<QPushButton*>(S("selectAllToggle"))->text(), S("Clear these"));
        QVERIFY(m_screen->findChild<QPushButton*>(S("moveToGroup"))->isEnabled());
    }

    // Dragging a card to the left asks before it stops watching; a "no", or a drag let go early,
    // puts the card back, and neither counts as a click that opens the company.
    // With more tabs than fit, the chosen one is brought into view.
    void theChosenTabIsScrolledIntoView() {
        m_backend->onJson("GET", S("/watchlist"), rows(2));
        startApi(m_backend->baseUrl());
        open();
        WatchlistController& c = m_screen->controller();
        // Fourteen long names are more than a window 1000 pixels wide can hold, so the last tab
        // starts out of view and has to be scrolled to.
        QList<Group> groups;
        for (int i = 0; i < 14; ++i) {
            Group g = groupWatchlistScreen(S("g%1").arg(i), S("me"), false);
            g.name = S("A rather long group name %1").arg(i);
            groups.append(g);
        }
        c.setGroups(groups);
        c.selectGroup(S("g13"));
        // The lambda is called on the spot within the retried condition, so each try looks up bar,
        // strip and tab afresh; the bar may be rebuilt while the groups settle.
        QTRY_VERIFY([&] {
            auto* bar = m_screen->findChild<QWidget*>(S("groupTabBar"));
            auto* strip = bar ? bar->findChild<QScrollArea*>() : nullptr;
            QWidget* tab = bar ? bar->findChild<QWidget*>(S("groupTab_g13")) : nullptr;
            if (!strip || !tab || !tab->isVisibleTo(m_screen)) return false;
            // The tab's rectangle is put into the coordinates of the strip's viewport. contains()
            // then asks for the whole tab, so one cut off at the edge does not pass.
            const QRect inView(tab->mapTo(strip->viewport(), QPoint()), tab->size());
            return strip->viewport()->rect().contains(inView);
        }());
    }

    // The card's web line: a company's website opens; without one, the domain its contacts are at
    // opens; with neither, the domain is looked up for it.
    void theCardsWebLineActs_data() {
        QTest::addColumn<QString>("website");
        QTest::addColumn<QString>("contactsDomain");
        QTest::addColumn<QString>("line");    // as the card shows it
        QTest::addColumn<QString>("opened");  // empty: nothing opens
        QTest::addColumn<bool>("looksUp");
        QTest::newRow("a website opens")
            << S("https://www.alder.example/about") << S("other.example") << S("Domain: alder.example")
            << S("https://www.alder.example/about") << false;
        QTest::newRow("a contacts domain opens")
            << QString() << S("alder.example") << S("Domain: alder.example") << S("https://alder.example")
            << false;
        QTest::newRow("neither looks the domain up")
            << QString() << QString() << S("Fetch domain") << QString() << true;
    }
    // Reads the card's text, finds where its web line lies, clicks it, and then checks both the
    // action that should follow and that the other one did not.
    void theCardsWebLineActs() {
        QFETCH(QString, website);
        QFETCH(QString, contactsDomain);
        QFETCH(QString, line);
        QFETCH(QString, opened);
        QFETCH(bool, looksUp);
        QJsonObject company = row(1, S("Alder Joinery Ltd"));
        if (!website.isEmpty()) company.insert(S("website"), website);
        m_backend->onJson("GET", S("/watchlist"), QJsonArray{company});
        // An empty list of candidates is enough, since the test counts the requests made and does
        // not look at what is done with the answer.
        m_backend->onJson("GET", S("/hunter/domain"), QJsonObject{{S("candidates"), QJsonArray()}});
        startApi(m_backend->baseUrl());
        // Saved and awaited before the screen opens, so the card finds the domain when it is first
        // built.
        if (!contactsDomain.isEmpty()) awaitTask(m_companies->saveDomainFor(S("00000001"), contactsDomain));
        kelvanto::test::RecordingUrlLauncher launcher;
        // The launcher is a local object and the program keeps a pointer to it. The guard takes
        // that pointer back on each way out, before the object goes.
        UrlLauncher::setInstanceForTests(&launcher);
        const auto restore = qScopeGuard([] { UrlLauncher::setInstanceForTests(nullptr); });
        open();
        auto* model = qobject_cast<WatchlistRowsModel*>(list()->model());
        QVERIFY(model);
        const QRect rect = list()->visualRect(list()->model()->index(0, 0));
        // Contacts can reach the card after the list has loaded, so the test waits until the
        // card's state agrees with the data row before it reads the line.
        QTRY_VERIFY(model->card(0).hasContacts() == !contactsDomain.isEmpty());
        QCOMPARE(model->card(0).webLine(), line);
        // Where the line starts: its icon, which is part of the link.
        std::optional<QPoint> web;
        // Goes down the card in steps of two pixels, 30 from its left edge, and stops at the first
        // point that the delegate calls the web line. Asking the delegate keeps the test free of
        // fixed heights, which depend on fonts and on the card's other lines.
        for (int y = rect.top(); y < rect.bottom() && !web; y += 2)
            if (CompanyCardDelegate::partAt(model->card(0), rect, QPoint(rect.left() + 30, y)) ==
                CompanyCardDelegate::Part::web)
                web = QPoint(rect.left() + 30, y);
        QVERIFY(web);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, *web);
        if (looksUp) {
            // The look-up is sent by company name rather than number, as the query value checked
            // next shows.
            QTRY_COMPARE(m_backend->requestsTo("GET", S("/hunter/domain")).size(), 1);
            QCOMPARE(m_backend->requestsTo("GET", S("/hunter/domain")).first().queryValue(S("company")),
                     S("Alder Joinery Ltd"));
        } else {
            QTRY_COMPARE(launcher.opened.size(), 1);
            QCOMPARE(launcher.opened.first(), QUrl(opened));
            QVERIFY(m_backend->requestsTo("GET", S("/hunter/domain")).isEmpty());
        }
        if (looksUp) QVERIFY(launcher.opened.isEmpty());
    }

    // Every card is 202 pixels high with 8 below it, in the watch list and in a group view, however
    // much it holds. The fullest card (a long name, on two lines when narrow; a note; a contacts
    // hint too long for its line; three SIC codes; the chips and the figures) keeps every part inside
    // the card, clear of the next: the hint stays on one line, its domain cut so the count shows
    // whole, and the whole hint shows in the line's tooltip.
    void everyCardKeepsItsHeight_data() {
        // Name lines are part of the data because the same long name wraps to two lines at 700
        // pixels and fits on one at 1280; the height has to be the same in both cases.
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("groupView");
        QTest::addColumn<bool>("fullest");
        QTest::addColumn<int>("nameLines");
        QTest::newRow("watch list") << 1000 << false << false << 1;
        QTest::newRow("group view") << 1000 << true << false << 1;
        QTest::newRow("fullest, narrow") << 700 << false << true << 2;
        QTest::newRow("fullest, wide") << 1280 << false << true << 1;
        QTest::newRow("fullest in a group view, narrow") << 700 << true << true << 2;
    }
    // The card is filled in stages: the reply gives its texts and codes, the awaited repository
    // calls fill the caches with domain, contacts and accounts, and the rows are then made to read
    // those caches. Only after that is the layout measured.
    void everyCardKeepsItsHeight() {
        QFETCH(int, windowWidth);
        QFETCH(bool, groupView);
        QFETCH(bool, fullest);
        QFETCH(int, nameLines);
        velmora::VelmoraThemeService::instance().apply();  // the program's fonts
        const QString number = S("00000001");
        QJsonObject company = row(1, S("Alder Joinery Ltd"));
        if (fullest) {
            company = row(1, S("The Northern England Regional Precision Engineering, Fabrication, Industrial "
                               "Maintenance and Specialist Technical Services Holdings Group (2026) Limited"));
            // A note of two lines, to see that a line break in the data does not make the card any
            // higher.
            company.insert(S("notes"), S("Ask for the finance director\nSecond line"));
            company.insert(S("sic_codes"), QJsonArray{S("62020"), S("62090"), S("70229")});
            company.insert(S("accounts_next_due"), S("2026-12-31"));
            m_backend->onJson(
                "GET", S("/companies/") + number + S("/accounts-summary"),
                QJsonObject{{S("available"), true},
                            {S("periods"), QJsonArray{QJsonObject{{S("made_up_to"), S("2025-03-31")},
                                                                  {S("turnover"), 1250000},
                                                                  {S("net_assets"), 310000},
                                                                  {S("profit_or_loss"), -4200}}}}});
        }
        m_backend->onJson("GET", S("/watchlist"), QJsonArray{company});
        startApi(m_backend->baseUrl());
        open();
        m_env->window->resize(windowWidth, 800);
        QTRY_COMPARE(m_env->window->width(), windowWidth);
        if (groupView) {
            // The group's one member is the listed company, so the group view also has exactly one
            // card and the checks below fit both views.
            Group g = groupWatchlistScreen(S("g1"), S("me"), false);
            m_screen->controller().setGroups({g});
            m_screen->controller().selectGroup(S("g1"));
            QTRY_VERIFY(m_screen->findChild<QWidget*>(S("groupOptions")));
        }
        auto* model = qobject_cast<WatchlistRowsModel*>(list()->model());
        QVERIFY(model);
        QTRY_COMPARE(model->rowCount(), 1);
        // After going from 1000 to 700 pixels, the row keeps its old width until the list is laid
        // out again. Waiting for its right edge to be inside the window keeps the old rectangle
        // from being measured.
        QTRY_VERIFY(list()->visualRect(model->index(0, 0)).right() < windowWidth);
        const QRect rect = list()->visualRect(model->index(0, 0));

        QString domain;
        if (fullest) {
            // A domain that fits a line on its own, but not with the count after it.
            QFont underlined = cardFont(13);
            // Widths are measured with the font the domain is drawn in, underline included, so
            // that the length reached below matches what the card works out.
            underlined.setUnderline(true);
            const QString words = S("northern-regional-precision-engineering-and-fabrication-holdings-group-");
            const int line = layoutCompanyCard(model->card(0), rect).web.width();
            const int count = QFontMetrics(cardFont(13)).horizontalAdvance(S(" · Potential emails identified: 12"));
            // Grows the domain until "Domain: " and the whole name fill all but half the count's
            // width. With a line of 600 and a count of 220 it stops at about 490: that fits in 600
            // alone, but with the count it needs about 710, so it has to be cut.
            while (QFontMetrics(underlined).horizontalAdvance(S("Domain: ") + domain + S(".co.uk")) <
                   line - count / 2)
                domain += words.at(domain.size() % words.size());
            domain += S(".co.uk");
            QJsonArray emails;
            // Twelve contacts give the "12" that the width of the count was measured with above;
            // change one and the other has to follow.
            for (int i = 0; i < 12; ++i)
                emails.append(QJsonObject{{S("email"), S("person%1@example.co.uk").arg(i)}});
            m_backend->onJson("GET", S("/companies/") + number + S("/contacts"),
                              QJsonObject{{S("contacts"), emails}});
            // Each call is awaited, so domain, contacts and accounts are all stored before the
            // cards are told to read them again.
            awaitTask(m_companies->saveDomainFor(number, domain));
            awaitTask(m_companies->refreshContacts(number));
            awaitTask(m_companies->accountsSummary(number));
            m_screen->controller().setSort(
                m_screen->controller().filter().sort);  // the cards read their caches again
            QTRY_VERIFY(model->card(0).hasContacts() && model->card(0).latest.has_value());
            QCOMPARE(model->card(0).contacts->contacts.size(), 12);
        }
        const CardData& card = model->card(0);

        // The row is the card and the gap below it: 202 + 8 = 210 pixels. The gap belongs to the
        // row but not to the card, hence the two checks.
        QCOMPARE(list()->visualRect(model->index(0, 0)).height(), 202 + CompanyCardDelegate::kGap);
        QCOMPARE(CompanyCardDelegate::cardRect(rect).height(), 202);
        const CardLayout l = layoutCompanyCard(card, rect);
        QVERIFY(rect.contains(l.card));
        QCOMPARE(l.nameLines, nameLines);
        // Top to bottom, each part inside the card and clear of the next.
        QList<QRect> parts{l.name, l.number, l.note, l.web, l.sic, l.chips, l.figures};
        // A part that the card does not have is given as a null rectangle. Such parts are taken
        // out so that the spacing check compares neighbours that are really there.
        parts.removeIf([](const QRect& r) { return r.isNull(); });
        // Guards the loop below: were a part lost from the layout, the ones left could still be
        // well spaced and the test would pass without it.
        QCOMPARE(parts.size(), fullest ? 7 : 5);
        for (int i = 0; i < parts.size(); ++i) {
            QVERIFY2(l.card.contains(parts[i]), qPrintable(QString::number(i)));
            // QRect's bottom() is the last row of pixels inside it: a part at 10 with height 20
            // ends at 29. The next may start at 30, touching it, but not at 29.
            if (i > 0) QVERIFY2(parts[i - 1].bottom() < parts[i].top(), qPrintable(QString::number(i)));
        }
        if (fullest) {
            // The hint: one line, the domain cut, the count whole; the tooltip gives it all.
            QCOMPARE(l.hint.size(), 3);
            // The hint is drawn as three pieces: the label, the domain and the count. An equal top
            // for all three is what shows that they share one line.
            for (const CardHintRun& run : l.hint) {
                QVERIFY(l.web.contains(run.rect));
                QCOMPARE(run.rect.top(), l.web.top());
            }
            QCOMPARE(l.hint.at(0).text, S("Domain: "));
            // The cut domain ends in the single ellipsis character, not in three full stops.
            QVERIFY2(l.hint.at(1).text.endsWith(QChar(0x2026)), qPrintable(l.hint.at(1).text));
            QVERIFY(l.hint.at(1).font.underline());
            QCOMPARE(l.hint.at(2).text, S(" · Potential emails identified: 12"));
            QVERIFY(l.hintCut);
            // The card's text keeps the full domain; the cut exists only in the layout, which is
            // why the tooltip can still give it all.
            QCOMPARE(card.webLine(), S("Domain: ") + domain + S(" · Potential emails identified: 12"));
            QCOMPARE(CompanyCardDelegate::toolTipAt(card, rect, l.hint.at(2).rect.center()), card.webLine());
            // The shortened domain stays a link: a click on it is still taken as one on the web
            // line.
            QCOMPARE(CompanyCardDelegate::partAt(card, rect, l.hint.at(1).rect.center()),
                     CompanyCardDelegate::Part::web);
        } else {
            // The plain card's hint fits and is not cut, so pointing inside the web line gives no
            // tooltip that would merely repeat it.
            QCOMPARE(CompanyCardDelegate::toolTipAt(card, rect, l.web.topLeft() + QPoint(30, 4)), QString());
        }
        // With KELVANTO_SHOTS_DIR set, the card is saved there in a light and a dark theme to be looked at.
        if (const QString dir = qEnvironmentVariable("KELVANTO_SHOTS_DIR"); !dir.isEmpty()) {
            velmora::VelmoraThemeService& themes = velmora::VelmoraThemeService::instance();
            const velmora::VelmoraThemeMode before = themes.mode();
            for (const auto& [name, mode] : {std::pair{"light", velmora::VelmoraThemeMode::light},
                                             std::pair{"dark", velmora::VelmoraThemeMode::dark}}) {
                themes.setMode(mode);
                // Lets the theme change reach the widgets before the picture is taken; otherwise
                // it could show the old colours. File names follow the data row, for instance
                // watchlist-card-dark-700-fullest-group.png.
                QCoreApplication::processEvents();
                m_env->window->grab().save(dir + S("/watchlist-card-%1-%2-%3%4.png")
                                                     .arg(QLatin1String(name))
                                                     .arg(windowWidth)
                                                     .arg(fullest ? S("fullest") : S("plain"))
                                                     .arg(groupView ? S("-group") : QString()));
            }
            themes.setMode(before);
        }
    }

    // On a window 800 pixels high, narrow or wide, the summary, the tabs and the search leave the
    // rows room for at least two cards. The tab strip ends before its buttons: scrolled to its end,
    // its last tab shows whole, clear of them, and a click there chooses it.
    void aShortWindowLeavesRoomForTheCards_data() {
        // One narrow and one wide window, because the bars above the rows can need different
        // heights at each width.
        QTest::addColumn<int>("windowWidth");
        QTest::newRow("700 wide") << 700;
        QTest::newRow("1280 wide") << 1280;
    }
    // Brings all the bars above the list up together (summary, totals, tabs with their buttons,
    // search), since it is their combined height that takes room from the cards.
    void aShortWindowLeavesRoomForTheCards() {
        QFETCH(int, windowWidth);
        velmora::VelmoraThemeService::instance().apply();  // the program's fonts
        m_backend->onJson("GET", S("/watchlist"), rows(31));
        startApi(m_backend->baseUrl());
        // One company with figures: the totals show too.
        AccountsPeriod year;
        year.madeUpTo = QDate(2025, 3, 31);
        year.turnover = 1200000;
        year.netAssets = 340000;
        year.profitOrLoss = -4200;
        AccountsSummary accounts;
        accounts.available = true;
        accounts.periods = {year};
        // Stored before the screen opens, so the first load already finds figures to total. One
        // company out of 31 is enough for the totals to show.
        HiveBoxes::companiesBox().put(S("00000002"), QVariantMap{{S("accounts"), accounts.toJson().toVariantMap()}});
        open();
        QList<Group> groups;
        for (int i = 0; i < 8; ++i) {
            Group g = groupWatchlistScreen(S("g%1").arg(i), S("me"), false);
            g.name = S("Prospects of region %1").arg(i);
            groups.append(g);
        }
        m_screen->controller().setGroups(groups);
        m_screen->controller().selectGroup(S("g0"));  // its buttons show: add, options, new group
        m_env->window->resize(windowWidth, 800);
        QTRY_COMPARE(m_env->window->width(), windowWidth);
        auto* bar = m_screen->findChild<QWidget*>(S("groupTabBar"));
        // The bar is assigned again on each try, so the pointer used in the rest of the test is to
        // the bar that was visible and had its buttons.
        QTRY_VERIFY((bar = m_screen->findChild<QWidget*>(S("groupTabBar"))) && bar->isVisible() &&
                    bar->findChild<QWidget*>(S("addCompaniesToGroup")));
        QTRY_VERIFY(m_screen->findChild<QWidget*>(S("portfolioTotals")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Two rows of 202 + 8 pixels need 420, so the bars may leave no less than that of the
        // window's 800.
        QTRY_VERIFY2(list()->viewport()->height() >= 2 * (202 + CompanyCardDelegate::kGap),
                     qPrintable(QString::number(list()->viewport()->height())));
        // Every count chip of the summary is there with its whole label.
        auto* summary = m_screen->findChild<QWidget*>(S("summaryBanner"));
        QVERIFY(summary);
        const QList<velmora::Chip*> chips = summary->findChildren<velmora::Chip*>();
        QCOMPARE(chips.size(), 6);
        for (velmora::Chip* chip : chips) QVERIFY(chip->width() >= chip->sizeHint().width());

        // The strip scrolled to its end: the last tab whole in view and clear of every button.
        auto* strip = bar->findChild<QScrollArea*>();
        QVERIFY(strip);
        // The tab for companies without a group comes after all the groups, which makes it the one
        // that the end of the strip has to show.
        QWidget* last = bar->findChild<QWidget*>(S("groupTab_ungrouped"));
        QVERIFY(last);
        // Makes sure that the tabs are wider than the strip. If they all fitted, scrolling to the
        // end would change nothing and the checks below would prove little.
        QTRY_VERIFY(strip->horizontalScrollBar()->maximum() > 0);
        QCoreApplication::processEvents();  // the chosen tab brought into view, as the bar asks once built
        strip->horizontalScrollBar()->setValue(strip->horizontalScrollBar()->maximum());
        QCoreApplication::processEvents();
        // Tab and visible strip are both put into the bar's coordinates. geometry() of the buttons
        // is relative to their parent, so comparing the three relies on the bar being that parent.
        const QRect tab(last->mapTo(bar, QPoint()), last->size());
        const QRect view(strip->viewport()->mapTo(bar, QPoint()), strip->viewport()->size());
        QVERIFY2(view.contains(tab), qPrintable(S("tab %1,%2 %3 wide; view to %4")
                                                    .arg(tab.x()).arg(tab.y()).arg(tab.width()).arg(view.right())));
        const QList<QToolButton*> buttons = bar->findChildren<QToolButton*>();
        // The three are those of a selected group that the user owns: add companies, options and
        // new group. Another button in the bar means a new number here.
        QCOMPARE(buttons.size(), 3);
        for (QToolButton* b : buttons) {
            QVERIFY(b->isVisible());
            QVERIFY2(!b->geometry().intersects(tab), qPrintable(b->objectName()));
            QVERIFY2(!b->geometry().intersects(view), qPrintable(b->objectName()));
        }
        // Four pixels from its right end is the part of the tab nearest to the buttons, where an
        // overlap would show first.
        QTest::mouseClick(last, Qt::LeftButton, {}, QPoint(last->width() - 4, last->height() / 2));
        // Group g0 was selected before, so a selection without a group id can only come from this
        // click.
        QTRY_VERIFY(!m_screen->controller().selectedGroupId());
    }

    // At 700 pixels (and the 620 the rail leaves of them), in each theme, every chip of the screen
    // (the counts, the group tabs, the letters) can be brought whole into view: it lies inside the
    // window, or inside a strip that scrolls sideways to it.
    void everyChipStaysReachableOnANarrowWindow_data() {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("mode");
        // Two widths by two themes give four rows. Themes differ in fonts and borders, and so in
        // chip widths, which is why each width is tried in both.
        for (int width : {700, 620})
            for (const auto& [name, mode] :
                 {std::pair{"Light", velmora::VelmoraThemeMode::light},
                  std::pair{"High Contrast", velmora::VelmoraThemeMode::highContrast}})
                QTest::addRow("%d px, %s", width, name) << width << int(mode);
    }
    // Goes round several times, checking in each round the chips not seen before, until enough
    // different ones have passed. The number at the end is what keeps it from passing on an empty
    // screen.
    void everyChipStaysReachableOnANarrowWindow() {
        QFETCH(int, windowWidth);
        QFETCH(int, mode);
        velmora::VelmoraThemeService& themes = velmora::VelmoraThemeService::instance();
        const velmora::VelmoraThemeMode before = themes.mode();
        // Restores the shared theme on each way out, also when a chip fails its check inside the
        // loops.
        const auto restore = qScopeGuard([&themes, before] { themes.setMode(before); });
        themes.setMode(velmora::VelmoraThemeMode(mode));
        themes.apply();
        m_backend->onJson("GET", S("/watchlist"), rows(7));
        startApi(m_backend->baseUrl());
        open();
        QList<Group> groups;
        for (int i = 0; i < 5; ++i) {
            Group g = groupWatchlistScreen(S("g%1").arg(i), S("me"), false);
            g.name = S("Prospects of region %1").arg(i);
            groups.append(g);
        }
        m_screen->controller().setGroups(groups);
        m_env->window->resize(windowWidth, 800);
        QTRY_COMPARE(m_env->window->width(), windowWidth);
        QTRY_VERIFY(m_screen->findChild<QWidget*>(S("groupTabBar")));
        // The bars are built anew on each change of the list: the chips on show are looked at as
        // they stand, each held by a guard (one replaced meanwhile is looked at in its new bar).
        QWidget* window = m_env->window.get();
        QStringList checked;
        // Expects six counts, five group tabs and at least two more chips, 13 in all. With 20
        // milliseconds a round, the 50 rounds allow about one second for them to appear.
        for (int round = 0; round < 50 && checked.size() < 6 + 5 + 2; ++round) {
            QTest::qWait(20);
            QList<QPointer<velmora::Chip>> chips;
            // Chips are told apart by object name, not by pointer, so one that is rebuilt between
            // rounds is not checked twice.
            for (velmora::Chip* chip : m_screen->findChildren<velmora::Chip*>())
                if (chip->isVisibleTo(window) && !checked.contains(chip->objectName())) chips.append(chip);
            for (const QPointer<velmora::Chip>& chip : chips) {
                // The guard turns null when its chip is deleted. The chip's name has not been
                // noted as checked then, so its replacement is picked up in the next round.
                if (!chip) continue;
                // Scrolls the nearest strip around the chip, as a user would. The margins are
                // zero, so the strip moves no further than is needed to show the chip.
                for (QWidget* p = chip->parentWidget(); p && p != window; p = p->parentWidget())
                    if (auto* strip = qobject_cast<QScrollArea*>(p)) {
                        strip->ensureWidgetVisible(chip.data(), 0, 0);
                        break;
                    }
                // What of the chip shows through every widget it lies in.
                QRect seen(chip->mapTo(window, QPoint()), chip->size());
                // Cuts the chip's rectangle down by each widget around it and at last by the
                // window. A chip 120 wide at x = 630 in a 700 pixel window would keep 70, and the
                // sizes would differ.
                for (QWidget* p = chip->parentWidget(); p && p != window; p = p->parentWidget())
                    seen &= QRect(p->mapTo(window, QPoint()), p->size());
                seen &= window->rect();
                QVERIFY2(seen.size() == chip->size(),
                         qPrintable(S("%1 (%2) shows %3 of %4 pixels wide at %5")
                                        .arg(chip->objectName(), chip->text())
                                        .arg(seen.width())
                                        .arg(chip->width())
                                        .arg(chip->mapTo(window, QPoint()).x())));
                checked.append(chip->objectName());
            }
        }
        // Without this the test would also pass if no chip had been found at all.
        QVERIFY2(checked.size() >= 6 + 5 + 2, qPrintable(checked.join(u", ")));
    }

    // Scrolled to its end, the list shows its last card whole above the floating "Watch a company"
    // button, in the watch list and in a group view.
    void theLastCardScrollsClearOfTheFloatingButton_data() {
        QTest::addColumn<bool>("groupView");
        QTest::newRow("watch list") << false;
        QTest::newRow("group view") << true;
    }
    // A floating button covers part of the list, so the list has to end in spare room. The test
    // scrolls as far as it goes and compares the last card with the button.
    void theLastCardScrollsClearOfTheFloatingButton() {
        QFETCH(bool, groupView);
        m_backend->onJson("GET", S("/watchlist"), rows(7));
        startApi(m_backend->baseUrl());
        open();
        if (groupView) {
            Group g = groupWatchlistScreen(S("g1"), S("me"), false);
            // Five members rather than the usual one, because the list has to be longer than its
            // window: 5 rows of 210 pixels are 1050, more than the 800 of the whole window.
            g.companyNumbers = {S("00000001"), S("00000002"), S("00000003"), S("00000004"), S("00000005")};
            m_screen->controller().setGroups({g});
            m_screen->controller().selectGroup(S("g1"));
        }
        const int rowCount = groupView ? 5 : 7;
        QTRY_COMPARE(list()->model()->rowCount(), rowCount);
        auto* fab = m_screen->findChild<QPushButton*>(S("watchCompanyButton"));
        QVERIFY(fab && fab->isVisible());
        QScrollBar* bar = list()->verticalScrollBar();
        // The scroll range is worked out after the rows are laid out; setting the bar to its
        // maximum before that would leave the list at the top.
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        const QRect last = list()->visualRect(list()->model()->index(rowCount - 1, 0));
        // Takes the gap off the row, since it is the card that has to be seen, not the empty space
        // below it.
        const QRect card = CompanyCardDelegate::cardRect(last);
        const int cardBottom = list()->viewport()->mapTo(m_screen, card.bottomLeft()).y();
        const int fabTop = fab->mapTo(m_screen, QPoint()).y();
        // Both heights are in the screen's coordinates. The card's last row of pixels has to lie
        // above the button's first, so not even one row is covered.
        QVERIFY2(cardBottom < fabTop, qPrintable(S("card to %1, button from %2").arg(cardBottom).arg(fabTop)));
    }

    // The card's painted ⋮ names itself; the rest of the card has no tooltip of its own.
    void theCardsMenuNamesItself() {
        m_backend->onJson("GET", S("/watchlist"), rows(2));
        startApi(m_backend->baseUrl());
        open();
        auto* model = qobject_cast<WatchlistRowsModel*>(list()->model());
        QVERIFY(model);
        const QModelIndex first = list()->model()->index(0, 0);
        const QRect rect = list()->visualRect(first);
        const CardData& card = model->card(0);
        // The ⋮ is where a click opens the company's actions.
        std::optional<QPoint> menu;
        // Searches the upper right corner, 80 pixels down and 100 in from the edge, in steps of
        // two, for the first point that the delegate takes as the menu. The test then needs no
        // copy of the icon's position.
        for (int y = rect.top(); y < rect.top() + 80 && !menu; y += 2)
            for (int x = rect.right(); x > rect.right() - 100 && !menu; x -= 2)
                if (CompanyCardDelegate::partAt(card, rect, QPoint(x, y)) == CompanyCardDelegate::Part::menu)
                    menu = QPoint(x, y);
        QVERIFY(menu);
        QStyleOptionViewItem option;
        option.rect = rect;
        QHelpEvent over(QEvent::ToolTip, *menu, list()->viewport()->mapToGlobal(*menu));
        // The event is handed straight to the delegate, so no real pointer or hover delay is
        // involved. A result of true means that the delegate has dealt with the tooltip itself.
        QVERIFY(list()->itemDelegate()->helpEvent(&over, list(), option, first));
        QTRY_COMPARE(QToolTip::text(), S("Company actions"));
        QCOMPARE(CompanyCardDelegate::toolTipAt(card, rect, rect.center()), QString());
    }

    // The rows separate the two conditions for removal: the drag has to go far enough, and the
    // question has to be confirmed. In the last row a "yes" is ready, yet it must not be used
    // because the drag was too short.
    void swipingACardAway_data() {
        QTest::addColumn<double>("reach");  // of the list's width
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("removed");
        QTest::newRow("far, confirmed") << 0.6 << QVariant(true) << true;
        QTest::newRow("far, cancelled") << 0.6 << QVariant(false) << false;
        QTest::newRow("let go early") << 0.15 << QVariant(true) << false;
    }
    // Plays the drag with real mouse events and looks at the delegate in the middle of it, then
    // checks what the release led to.
    void swipingACardAway() {
        QFETCH(double, reach);
        QFETCH(QVariant, answer);
        QFETCH(bool, removed);
        m_backend->onJson("GET", S("/watchlist"), rows(5));
        m_backend->onJson("DELETE", S("/watchlist/*"), QJsonObject{});
        startApi(m_backend->baseUrl());
        open();
        velmora::DialogAnswers::clear();
        // The answer is laid ready before the drag, so that a question asked on release is
        // answered without a dialog waiting for input.
        velmora::DialogAnswers::setNextAnswer(answer);
        QSignalSpy unwatched(&m_screen->controller(), &WatchlistController::unwatched);
        const QRect second = list()->visualRect(list()->model()->index(1, 0));
        QWidget* viewport = list()->viewport();
        // Starts a quarter of the width right of the centre to leave room for the drag. In a
        // viewport and card 1000 wide, the start is at 750 and a reach of 0.6 ends at 150, still
        // inside the list.
        const QPoint start = second.center() + QPoint(second.width() / 4, 0);
        const int distance = int(viewport->width() * reach);
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        // Moves in four equal steps, for instance 150, 300, 450 and 600 pixels, because a drag is
        // followed through its move events; a press and a release alone would be no swipe.
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(viewport, start - QPoint(distance * step / 4, 0));
        auto* delegate = qobject_cast<CompanyCardDelegate*>(list()->itemDelegate());
        QCOMPARE(delegate->swipeRow(), 1);
        // A negative offset is a card shifted to the left.
        QVERIFY(delegate->swipeOffset() < 0);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, start - QPoint(distance, 0));
        if (removed) {
            QTRY_COMPARE(unwatched.size(), 1);
            QCOMPARE(unwatched.first().first().value<WatchedCompany>().companyNumber, S("00000002"));
        } else {
            // The card is back once the question is answered (or was never asked).
            QTRY_COMPARE(delegate->swipeRow(), -1);
            QCOMPARE(m_backend->count("DELETE", S("/watchlist/*")), 0);
            QCOMPARE(list()->model()->rowCount(), 5);
            // Tells whether the question was asked. At a reach of 0.6 the answer has been used up
            // by the dialog; at 0.15 it is still there, because no dialog took it.
            QCOMPARE(velmora::DialogAnswers::takeNextAnswer().has_value(), reach < 0.3);
        }
        // Holds after a removal as well: the row must not stay marked as swiped, or the card that
        // moves up into its place would be drawn shifted.
        QTRY_COMPARE(delegate->swipeRow(), -1);
        QVERIFY(m_screen->isVisible());  // nothing opened over the list
        // Drops an answer that was not used, so that it cannot answer a question in a later test.
        velmora::DialogAnswers::clear();
    }

    // Sharing or unsharing a group rebuilds its tab: the people icon follows the flag.
    void aTabFollowsItsGroupsSharedFlag() {
        m_backend->onJson("GET", S("/watchlist"), rows(2));
        startApi(m_backend->baseUrl());
        open();
        WatchlistController& c = m_screen->controller();
        c.setGroups({groupWatchlistScreen(S("g1"), S("me"), false)});
        QPushButton* tab = nullptr;
        QTRY_VERIFY((tab = qobject_cast<QPushButton*>(m_screen->findChild<QWidget*>(S("groupTab_g1")))) !=
                    nullptr);
        // The starting state matters: without it, an icon that is there for all groups would pass
        // the check below.
        QVERIFY(tab->icon().isNull());
        c.setGroups({groupWatchlistScreen(S("g1"), S("me"), true)});
        QTRY_VERIFY([&] {
            // The old tab can still exist next to its replacement under the same name. Only a
            // visible one is judged, and while the old one is still on show the try fails and is
            // repeated.
            for (QWidget* w : m_screen->findChildren<QWidget*>(S("groupTab_g1")))
                if (auto* now = qobject_cast<QPushButton*>(w); now && now->isVisibleTo(m_screen))
                    return !now->icon().isNull();
            return false;
        }());
    }

    void groupOptionsFollowTheUsersRights_data() {
        // The entries are the object names of the option buttons, in the order in which the sheet
        // lists them.
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QStringList>("entries");
        const QStringList owner{S("option_add"),           S("option_watch_all"), S("option_contacts"),
                                S("option_read_accounts"), S("option_export"),    S("option_reorder"),
                                S("option_rename"),        S("option_share"),     S("option_delete")};
        QTest::newRow("owner") << S("me") << false << false << owner;
        QStringList admin = owner;
        // Index 8 is where "option_delete" stands in the owner's nine entries, so hiding comes
        // between sharing and deleting, and delete stays last.
        admin.insert(8, S("option_hide"));
        QTest::newRow("administrator, another's shared group") << S("other") << true << true << admin;
        // A user without rights over the group loses the entries that change it for others (add,
        // rename, share, delete) and is offered hiding instead.
        QTest::newRow("another user's shared group")
            << S("other") << true << false
            << QStringList{S("option_watch_all"), S("option_contacts"), S("option_read_accounts"),
                           S("option_export"),    S("option_reorder"),  S("option_hide")};
    }
    // Checks the rights in both places where they show: the add button beside the tabs, and the
    // entries of the options sheet.
    void groupOptionsFollowTheUsersRights() {
        QFETCH(QString, owner);
        QFETCH(bool, shared);
        QFETCH(bool, admin);
        QFETCH(QStringList, entries);
        m_backend->onJson("GET", S("/watchlist"), rows(2));
        startApi(m_backend->baseUrl());
        open();
        WatchlistController& c = m_screen->controller();
        // Set before the options are opened, so that the sheet is built with the user's final
        // rights.
        c.setAdmin(admin);
        c.setGroups({groupWatchlistScreen(S("g1"), owner, shared)});
        QTRY_VERIFY(m_screen->findChild<QWidget*>(S("groupTab_g1")));
        qobject_cast<QPushButton*>(m_screen->findChild<QWidget*>(S("groupTab_g1")))->click();
        QTRY_VERIFY(m_screen->findChild<QToolButton*>(S("groupOptions")));
        // The add button follows the same rule as "option_add": it is there for the owner and for
        // an administrator, and missing for another user.
        QCOMPARE(m_screen->findChild<QToolButton*>(S("addCompaniesToGroup")) != nullptr,
                 owner == S("me") || admin);
        m_screen->findChild<QToolButton*>(S("groupOptions"))->click();
        QWidget* sheet = nullptr;
        // The sheet is a window of its own, so it is looked for among the program's top-level
        // windows and not inside the screen. The visibility check passes over a sheet left from an
        // earlier data row.
        QTRY_VERIFY((sheet = [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == S("groupOptionsSheet") && w->isVisible()) return w;
            return static_cast<QWidget*>(nullptr);
        }()));
        QStringList shown;
        // Keeps the option buttons and leaves out others the sheet may have. They come in child
        // order, so the comparison below checks the order as well as the set.
        for (QPushButton* b : sheet->findChildren<QPushButton*>())
            if (b->objectName().startsWith(S("option_"))) shown.append(b->objectName());
        QCOMPARE(shown, entries);
        // Closes the sheet so that it is not still open when the next data row looks for one.
        qobject_cast<QDialog*>(sheet)->reject();
    }

    // The group-name prompt answered as a user does: the name typed and confirmed with the button
    // comes back trimmed, the starting text is offered for a rename, and Cancel gives none.
    void namePromptGivesWhatWasTyped_data() {
        QTest::addColumn<QString>("startText");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<std::optional<QString>>("expected");
        // Spaces on both sides are typed on purpose: "  North  " has to come back as "North".
        QTest::newRow("new name") << QString() << S("  North  ") << true
                                  << std::optional<QString>(S("North"));
        // The typed text begins with a space and follows the old name: "South" and " West" give
        // "South West". Trimming touches the ends only, not the space in the middle.
        QTest::newRow("rename") << S("South") << S(" West") << true
                                << std::optional<QString>(S("South West"));
        QTest::newRow("cancel") << QString() << S("North") << false << std::optional<QString>();
    }
    // Starts the prompt without waiting for it, works the dialog like a user, and then waits for
    // the coroutine to deliver its result.
    void namePromptGivesWhatWasTyped() {
        QFETCH(QString, startText);
        QFETCH(QString, typed);
        QFETCH(bool, confirm);
        QFETCH(std::optional<QString>, expected);
        QWidget host;
        host.show();
        // The outer optional tells whether the prompt has finished, the inner one what it gave.
        // After Cancel the outer is set and the inner empty, which a single optional could not
        // tell from a prompt still open.
        std::optional<std::optional<QString>> result;
        // The coroutine goes on using the lambda's captures after its first suspension, so the
        // lambda is kept in a named variable that lives until the end of the test; called as a
        // temporary, it would leave them dangling.
        const auto ask = [&]() -> QCoro::Task<void> {
            result = co_await promptForName(&host, S("New group"), startText);
        };
        QCoro::Task<void> asking = ask();
        QDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = host.findChild<QDialog*>()) && dialog->isVisible());
        auto* field = dialog->findChild<QLineEdit*>(S("groupNameField"));
        QVERIFY(field);
        QCOMPARE(field->text(), startText);
        // Puts the cursor at the end with nothing selected. If the dialog had selected the
        // starting text, typing would replace "South" instead of adding to it.
        field->end(false);
        QTest::keyClicks(field, typed);
        QPushButton* button = nullptr;
        // The buttons are told apart by their text, so the test also fixes what a user reads on
        // them.
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == (confirm ? S("Save") : S("Cancel"))) button = b;
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, expected);
    }
};

// Provides main() with a QApplication, which the widgets need. The class is declared in a source
// file and not in a header, so the moc output is included right after it.
QTEST_MAIN(TstWatchlistScreen)
#include "tst_watchlist_screen.moc"
