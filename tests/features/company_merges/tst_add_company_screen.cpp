// Adding a company from a register search: the pause before searching, the marks of companies
// already watched, late replies, and watching with and without the backend.
#include "core/widgets/empty_state.h"
#include "core/widgets/state_view.h"
#include "features/company/add_company_screen.h"
#include "features/company/widgets/company_search_results.h"
#include "merges_env.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

using namespace kelvanto;
using namespace kelvanto::test;

// Drives a real AddCompanyScreen, pushed onto the environment's navigator, against a fake backend,
// and checks what the rows, the snack bar and the sent requests show. Typing starts a timer that
// leads to a search, while calling search() goes straight to the request; either way the reply
// fills the results model that the list draws. Watching is done through the list itself, by click
// or Enter, and goes through the watch list repository, whose state decides how each row ends.
// Signal spies on searchFinished and watchFinished mark when a step is complete, so they are set
// up before the step they wait for. SearchRowEnd is registered as a metatype so that it can be a
// test data column.
Q_DECLARE_METATYPE(kelvanto::SearchRowEnd)

namespace {

// Written by the coroutine that awaits the screen and read by the test. The separate done flag is
// needed because added being false is also a valid final answer.
struct Outcome {
    bool done = false;
    bool added = false;
};

// Gives a null string while something other than an EmptyState is showing, so a QTRY_COMPARE on a
// title simply keeps waiting until the right view appears.
QString emptyTitle(AddCompanyScreen* screen) {
    auto* empty = qobject_cast<EmptyState*>(screen->stateView()->currentWidget());
    return empty ? empty->title() : QString();
}

// The model hands out the enum as a plain number under kEndRole, hence the toInt and the cast
// back.
SearchRowEnd endOf(AddCompanyScreen* screen, int row) {
    return SearchRowEnd(screen->resultsModel()->index(row).data(SearchResultsModel::kEndRole).toInt());
}

// The button is not a widget that could be clicked, only an area the delegate works out within the
// row. Its rectangle is therefore asked from the same delegate, with the row's rectangle as input,
// and the click goes to the viewport because visualRect uses viewport coordinates.
void clickWatch(AddCompanyScreen* screen, int row) {
    QListView* view = screen->resultsView();
    const QModelIndex index = screen->resultsModel()->index(row);
    QStyleOptionViewItem option;
    option.rect = view->visualRect(index);
    const QRect button = screen->resultsDelegate()->endRect(option, index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button.center());
}

}  // namespace

// Each test gets an environment of its own, so watched companies, requests and routes do not carry
// over from one test or data row to the next.
class TestAddCompanyScreen : public QObject {
    Q_OBJECT
private slots:
    // Sets the replies that suit most cases. Tests that need another answer register the same
    // route again and count on the later registration winning.
    void init() {
        env = std::make_unique<CompanyPageEnv>();
        QVERIFY(env->start());
        // The two hits differ on purpose: the first has status, address and date, the second only
        // number and title, so the tests can see how missing parts are shown.
        env->backend.onJson(
            "GET", QStringLiteral("/companies/search"),
            searchReply({searchHit(QStringLiteral("01234567"), QStringLiteral("ACME WIDGETS LIMITED"),
                                   QStringLiteral("active"), QStringLiteral("1 Mill Rd,\nLeeds"),
                                   QStringLiteral("2015-03-02")),
                         searchHit(QStringLiteral("07654321"), QStringLiteral("ACME TOOLS LTD"))}));
        env->backend.onJson("PUT", QStringLiteral("/watchlist/*"), QJsonObject{});
        env->backend.onJson("POST", QStringLiteral("/watchlist"), QJsonObject{});
        env->backend.onJson("GET", QStringLiteral("/hunter/**"), QJsonObject{});
    }
    void cleanup() { env.reset(); }

    void searchesOncePerPauseInTyping();
    void showsRowsAndMarksWatchedCompanies();
    void clearingReturnsToTheStartView();
    void aSlowerEarlierReplyDoesNotReplaceNewerResults();
    void aFailedSearchOffersRetry();
    void watchingMarksAndReports_data();
    void watchingMarksAndReports();
    void aRefusedWatchChangesNothing();
    void enterOnARowWatchesIt();
    void leavingReportsWhetherAnythingWasWatched_data();
    void leavingReportsWhetherAnythingWasWatched();

private:
    // Dependencies without a company repository are replaced as a whole by the environment's, so a
    // caller that passes its own must fill in both. The screen is handed to the navigator and not
    // deleted by the tests.
    AddCompanyScreen* push(AddCompanyDependencies deps = {}) {
        if (!deps.companies) deps = AddCompanyDependencies{env->companies.get(), env->watchlist.get()};
        auto* screen = new AddCompanyScreen(deps);
        env->nav->push(screen);
        return screen;
    }
    std::unique_ptr<CompanyPageEnv> env;
};

void TestAddCompanyScreen::searchesOncePerPauseInTyping() {
    AddCompanyScreen* screen = push();
    // Attached before the first search so that it sees the model's changes from the start, and
    // fails the test if their signals do not fit the rows. The screen is its parent, so it goes
    // away with it.
    new QAbstractItemModelTester(screen->resultsModel(),
                                 QAbstractItemModelTester::FailureReportingMode::QtTest, screen);
    QCOMPARE(emptyTitle(screen), QStringLiteral("Search Companies House"));
    // Focus may arrive only once the window is active, so this waits. The cast is there because
    // QCOMPARE wants both sides to have the same type.
    QTRY_COMPARE(screen->focusWidget(), static_cast<QWidget*>(screen->searchField()));
    QTest::keyClicks(screen->searchField(), QStringLiteral("acm"));
    QVERIFY(screen->searchTimer().isActive());
    QCOMPARE(screen->searchTimer().interval(), 400);
    // Three keys have been typed and the 400 ms pause is still running, so nothing may have been
    // sent yet.
    QCOMPARE(env->backend.count("GET", QStringLiteral("/companies/search")), 0);
    QTRY_COMPARE(screen->stateView()->face(), StateFace::content);
    // One request for "acm", not one each for "a", "ac" and "acm": every key must restart the
    // pause.
    QCOMPARE(env->backend.count("GET", QStringLiteral("/companies/search")), 1);
    QCOMPARE(env->backend.last().queryValue(QStringLiteral("q")), QStringLiteral("acm"));

    // Enter searches at once, and only once.
    QTest::keyClick(screen->searchField(), Qt::Key_E);
    QTest::keyClick(screen->searchField(), Qt::Key_Return);
    // The E key started the timer again. Had Enter left it running, the same query would go out a
    // second time after the pause.
    QVERIFY(!screen->searchTimer().isActive());
    QTRY_COMPARE(env->backend.count("GET", QStringLiteral("/companies/search")), 2);
    QCOMPARE(env->backend.last().queryValue(QStringLiteral("q")), QStringLiteral("acme"));
}

void TestAddCompanyScreen::showsRowsAndMarksWatchedCompanies() {
    // Watched before the screen exists, so the mark must come from the watch list as it already
    // stands and not from a click on this screen.
    env->watch(watchedCompany(QStringLiteral("07654321"), QStringLiteral("ACME TOOLS LTD")));
    AddCompanyScreen* screen = push();
    QSignalSpy finished(screen, &AddCompanyScreen::searchFinished);
    // Bypasses the field and its pause. The spaces around the query must be gone by the time it is
    // sent.
    screen->search(QStringLiteral("  acme "));
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(env->backend.last().queryValue(QStringLiteral("q")), QStringLiteral("acme"));
    SearchResultsModel* model = screen->resultsModel();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->index(0).data().toString(), QStringLiteral("ACME WIDGETS LIMITED"));
    // The subtitle joins only the parts the hit has, and writes the date 2015-03-02 as "Inc. 2 Mar
    // 2015". The second hit has neither status nor date, so just its number is left.
    QCOMPARE(model->index(0).data(SearchResultsModel::kSubtitleRole).toString(),
             QStringLiteral("No. 01234567 · active · Inc. 2 Mar 2015"));
    // The address arrives with a line break after "Rd," which has to become a space, as the row
    // gives it a single line.
    QCOMPARE(model->index(0).data(SearchResultsModel::kSecondLineRole).toString(),
             QStringLiteral("1 Mill Rd, Leeds"));
    QCOMPARE(model->index(1).data(SearchResultsModel::kSubtitleRole).toString(),
             QStringLiteral("No. 07654321"));
    QVERIFY(model->index(1).data(SearchResultsModel::kSecondLineRole).toString().isEmpty());
    // Row heights are not uniform: a row without an address has no second line and is lower. Code
    // that assumes one height for all rows would put clicks in the wrong place.
    QVERIFY(screen->resultsView()->visualRect(model->index(0)).height() >
            screen->resultsView()->visualRect(model->index(1)).height());
    QCOMPARE(endOf(screen, 0), SearchRowEnd::watch);
    QCOMPARE(endOf(screen, 1), SearchRowEnd::watching);
    // A click where a watched row's button would be does nothing.
    clickWatch(screen, 1);
    QCOMPARE(env->backend.count("PUT", QStringLiteral("/watchlist/*")), 0);
}

void TestAddCompanyScreen::clearingReturnsToTheStartView() {
    AddCompanyScreen* screen = push();
    // Replacing the route after the push is early enough, since the screen sends nothing before
    // the first query.
    env->backend.onJson("GET", QStringLiteral("/companies/search"), searchReply({}));
    QTest::keyClicks(screen->searchField(), QStringLiteral("zzz"));
    QTRY_COMPARE(emptyTitle(screen), QStringLiteral("No matches"));
    screen->searchField()->clear();
    // Clearing the field goes through the same pause as typing, so the start view comes back when
    // the timer fires and not at once.
    QVERIFY(screen->searchTimer().isActive());
    QTRY_COMPARE(emptyTitle(screen), QStringLiteral("Search Companies House"));
    // Still the one request for "zzz": an empty query changes the view without asking the backend.
    QCOMPARE(env->backend.count("GET", QStringLiteral("/companies/search")), 1);
}

void TestAddCompanyScreen::aSlowerEarlierReplyDoesNotReplaceNewerResults() {
    // Holds back the answer to "slow" by 800 ms, so that the answer to "fast", asked later,
    // overtakes it.
    env->backend.handle("GET", QStringLiteral("/companies/search"), [](const FakeRequest& r) {
        if (r.queryValue(QStringLiteral("q")) == QStringLiteral("slow"))
            return FakeReply::json(
                       searchReply({searchHit(QStringLiteral("11111111"), QStringLiteral("SLOW LTD"))}))
                .after(std::chrono::milliseconds(800));
        return FakeReply::json(
            searchReply({searchHit(QStringLiteral("22222222"), QStringLiteral("FAST LTD"))}));
    });
    AddCompanyScreen* screen = push();
    QSignalSpy finished(screen, &AddCompanyScreen::searchFinished);
    screen->search(QStringLiteral("slow"));
    // The first request must have reached the backend before the second search starts, otherwise
    // there would be no earlier reply to arrive late.
    QTRY_COMPARE(env->backend.count("GET", QStringLiteral("/companies/search")), 1);
    screen->search(QStringLiteral("fast"));
    // searchFinished comes for the overtaken search as well. Waiting for two signals means neither
    // search is still under way, so the checks below cannot pass merely because the slow one has
    // yet to end.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 5000);
    QCOMPARE(screen->results()->size(), 1);
    QCOMPARE(screen->results()->first().title, QStringLiteral("FAST LTD"));
    QCOMPARE(screen->resultsModel()->index(0).data().toString(), QStringLiteral("FAST LTD"));
    // The overtaken search must not leave the loading state behind either.
    QVERIFY(!screen->isLoading());
    QCOMPARE(screen->stateView()->face(), StateFace::content);
}

void TestAddCompanyScreen::aFailedSearchOffersRetry() {
    env->backend.onJson("GET", QStringLiteral("/companies/search"),
                        QJsonObject{{QStringLiteral("message"), QStringLiteral("Register unavailable")}},
                        502);
    AddCompanyScreen* screen = push();
    QTest::keyClicks(screen->searchField(), QStringLiteral("acme"));
    QTest::keyClick(screen->searchField(), Qt::Key_Return);
    QTRY_COMPARE(screen->stateView()->face(), StateFace::error);
    // The backend recovers before Retry is pressed, so the same query now succeeds.
    env->backend.onJson(
        "GET", QStringLiteral("/companies/search"),
        searchReply({searchHit(QStringLiteral("01234567"), QStringLiteral("ACME WIDGETS LIMITED"))}));
    QPushButton* retry = nullptr;
    // findChildren also returns buttons on faces that are not showing, so only a visible one
    // counts.
    for (QPushButton* b : screen->stateView()->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Retry") && b->isVisible()) retry = b;
    QVERIFY(retry);
    QTest::mouseClick(retry, Qt::LeftButton);
    QTRY_COMPARE(screen->stateView()->face(), StateFace::content);
    // One failed request and one repeat. Retry must send the query that failed, without the user
    // typing it again.
    QCOMPARE(env->backend.count("GET", QStringLiteral("/companies/search")), 2);
    QCOMPARE(env->backend.last().queryValue(QStringLiteral("q")), QStringLiteral("acme"));
}

// A company the backend cannot take yet is watched here all the same, and shown as waiting (also
// when the backend answers 503: the watch list keeps it and sends it later).
void TestAddCompanyScreen::watchingMarksAndReports_data() {
    // backendDown picks a repository that cannot reach the backend. The status matters only when
    // it is 503; 200 and 0 just describe their rows.
    QTest::addColumn<bool>("backendDown");
    QTest::addColumn<int>("status");
    QTest::addColumn<SearchRowEnd>("end");
    QTest::addColumn<QString>("snack");
    const QString now = QStringLiteral("Now watching ACME WIDGETS LIMITED");
    QTest::newRow("backend reached") << false << 200 << SearchRowEnd::watching << now;
    QTest::newRow("backend unreachable, kept locally")
        << true << 0 << SearchRowEnd::watchingWaiting << now + QStringLiteral(" — waiting to be sent");
    QTest::newRow("backend busy, kept locally")
        << false << 503 << SearchRowEnd::watchingWaiting << now + QStringLiteral(" — waiting to be sent");
}

void TestAddCompanyScreen::watchingMarksAndReports() {
    QFETCH(bool, backendDown);
    QFETCH(int, status);
    QFETCH(SearchRowEnd, end);
    QFETCH(QString, snack);
    if (status == 503)
        env->backend.onJson("PUT", QStringLiteral("/watchlist/*"),
                            QJsonObject{{QStringLiteral("message"), QStringLiteral("Maintenance")}}, 503);
    auto downWatchlist = std::make_unique<BackendOracleWatchlistRepository>(*env->downApi);
    AddCompanyScreen* screen = push(AddCompanyDependencies{
        env->companies.get(), backendDown ? downWatchlist.get() : env->watchlist.get()});
    QSignalSpy finished(screen, &AddCompanyScreen::searchFinished);
    screen->search(QStringLiteral("acme"));
    QTRY_COMPARE(finished.size(), 1);
    QSignalSpy watched(screen, &AddCompanyScreen::watchFinished);
    clickWatch(screen, 0);
    // A connection that fails may take longer to report than a reply, hence the longer limit.
    QTRY_COMPARE_WITH_TIMEOUT(watched.size(), 1, 10000);
    QCOMPARE(endOf(screen, 0), end);
    QCOMPARE(endOf(screen, 1), SearchRowEnd::watch);
    QCOMPARE(env->snackText(), snack);
    // A company kept only locally counts as added too.
    QVERIFY(screen->addedAny());
    // Read through the environment's repository even when the unreachable one did the watching, so
    // the entry has to be in storage that both use.
    const std::optional<WatchedCompany> kept = env->watchlist->get(QStringLiteral("01234567"));
    QVERIFY(kept);
    QCOMPARE(kept->companyName, QStringLiteral("ACME WIDGETS LIMITED"));
    // The status comes from the search hit, so watching must carry it over along with the name.
    QCOMPARE(kept->status, std::optional<QString>(QStringLiteral("active")));
    // With no connection the change must be waiting in the queue. Otherwise exactly one request
    // went out, by either route; a 503 must not set off a second attempt straight away.
    if (backendDown)
        QCOMPARE(downWatchlist->pendingChangeCount(), 1);
    else
        QCOMPARE(env->backend.requestsTo("PUT", QStringLiteral("/watchlist/*")).size() +
                     env->backend.requestsTo("POST", QStringLiteral("/watchlist")).size(),
                 1);
    if (status != 503) return;
    // Once the backend takes it, the row is plainly watched.
    env->backend.onJson("PUT", QStringLiteral("/watchlist/*"), QJsonObject{});
    // Sending the waiting change must update the row in place, with no new search.
    awaitTask(env->watchlist->flushPending());
    QCOMPARE(endOf(screen, 0), SearchRowEnd::watching);
}

// Unlike a 503, a 400 is a final answer: the company is not kept for later, the row still offers
// to be watched, and the screen reports nothing added.
void TestAddCompanyScreen::aRefusedWatchChangesNothing() {
    env->backend.onJson("PUT", QStringLiteral("/watchlist/*"),
                        QJsonObject{{QStringLiteral("message"), QStringLiteral("Watch list is full")}}, 400);
    env->backend.onJson("POST", QStringLiteral("/watchlist"),
                        QJsonObject{{QStringLiteral("message"), QStringLiteral("Watch list is full")}}, 400);
    AddCompanyScreen* screen = push();
    QSignalSpy finished(screen, &AddCompanyScreen::searchFinished);
    screen->search(QStringLiteral("acme"));
    QTRY_COMPARE(finished.size(), 1);
    QSignalSpy watched(screen, &AddCompanyScreen::watchFinished);
    clickWatch(screen, 0);
    QTRY_COMPARE(watched.size(), 1);
    // The server's sentence is fitted into a longer one: "Watch list is full" loses its capital
    // and gains a full stop.
    QCOMPARE(env->snackText(), QStringLiteral("Could not watch ACME WIDGETS LIMITED: watch list is full."));
    QCOMPARE(endOf(screen, 0), SearchRowEnd::watch);
    QVERIFY(!screen->addedAny());
}

void TestAddCompanyScreen::enterOnARowWatchesIt() {
    AddCompanyScreen* screen = push();
    QSignalSpy finished(screen, &AddCompanyScreen::searchFinished);
    screen->search(QStringLiteral("acme"));
    QTRY_COMPARE(finished.size(), 1);
    QSignalSpy watched(screen, &AddCompanyScreen::watchFinished);
    screen->resultsView()->setFocus();
    // The second row is chosen so that a handler which always took the first one would be caught.
    screen->resultsView()->setCurrentIndex(screen->resultsModel()->index(1));
    QTest::keyClick(screen->resultsView(), Qt::Key_Return);
    QTRY_COMPARE(watched.size(), 1);
    // The signal's first argument is the number of the company that was watched.
    QCOMPARE(watched.first().first().toString(), QStringLiteral("07654321"));
    QCOMPARE(endOf(screen, 1), SearchRowEnd::watching);
    QCOMPARE(endOf(screen, 0), SearchRowEnd::watch);
}

void TestAddCompanyScreen::leavingReportsWhetherAnythingWasWatched_data() {
    QTest::addColumn<int>("watchCount");
    QTest::newRow("nothing watched") << 0;
    QTest::newRow("two watched") << 2;
}

void TestAddCompanyScreen::leavingReportsWhetherAnythingWasWatched() {
    QFETCH(int, watchCount);
    auto outcome = std::make_shared<Outcome>();
    // The lambda captures nothing and takes its values as parameters, because a coroutine copies
    // parameters into its own frame, while captures would die with the temporary lambda at the end
    // of this statement.
    [](QWidget* from, AddCompanyDependencies deps, std::shared_ptr<Outcome> out) -> QCoro::Task<void> {
        out->added = co_await openAddCompanyScreen(from, deps);
        out->done = true;
    }(env->home, AddCompanyDependencies{env->companies.get(), env->watchlist.get()}, outcome);
    // The task runs at once up to its first suspension, so the screen is already on the navigator
    // here.
    auto* screen = qobject_cast<AddCompanyScreen*>(env->nav->current());
    QVERIFY(screen);
    QSignalSpy finished(screen, &AddCompanyScreen::searchFinished);
    screen->search(QStringLiteral("acme"));
    QTRY_COMPARE(finished.size(), 1);
    QSignalSpy watched(screen, &AddCompanyScreen::watchFinished);
    for (int i = 0; i < watchCount; ++i) {
        clickWatch(screen, i);
        // Each watch is allowed to finish before the next click, so the signal count is 1 after
        // row 0 and 2 after row 1.
        QTRY_COMPARE(watched.size(), i + 1);
    }
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    QTRY_VERIFY(outcome->done);
    QCOMPARE(outcome->added, watchCount > 0);
    QCOMPARE(env->nav->current(), env->home);
}

QTEST_MAIN(TestAddCompanyScreen)
#include "tst_add_company_screen.moc"
