// Mapping an unverified company to a registered one: the search, the dry run shown before the
// merge, the refusals, and the company page that gives way to the registered company.
#include "features/company/map_company_sheet.h"
#include "features/company/widgets/company_search_results.h"
#include "merges_env.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// Has the unmapped form, XX and eight digits. The search reply set up in init() spells the same
// number in lower case, which refusesTheSameRecordInAnyCase() relies on.
const QString kUnmappedMapCompanySheet = QStringLiteral("XX00000001");
const QString kRegistered = QStringLiteral("01234567");

// An empty mapped has two meanings, so done tells them apart: false means the sheet is still open,
// true means it closed without mapping anything.
struct OutcomeMapCompanySheet {
    bool done = false;
    std::optional<QString> mapped;
};

// Opens the sheet through its entry point and records what it gives back.
std::shared_ptr<OutcomeMapCompanySheet> openSheetMapCompanySheet(CompanyPageEnv& env, const QString& name, const QString& number) {
    // Shared between the test and the coroutine, because the sheet outlives this call. The
    // coroutine's own copy keeps the record valid even when a test ends with the sheet still open,
    // as staysOpenWhileBusy() does.
    auto outcome = std::make_shared<OutcomeMapCompanySheet>();
    // Everything is passed as a by-value parameter and nothing is captured. Parameters are copied
    // into the coroutine frame, while captures would live in this temporary lambda and be gone
    // after the first suspension. For the same reason the name and number references are not used
    // past this call.
    [](QWidget* context, QString n, QString num, CompanySheetDependencies deps,
       std::shared_ptr<OutcomeMapCompanySheet> out) -> QCoro::Task<void> {
        // The result is stored before done is set, so a test that has waited for done can read
        // mapped at once.
        out->mapped = co_await showMapCompanySheet(context, n, num, deps);
        out->done = true;
    }(env.home, name, number, CompanySheetDependencies{env.companies.get()}, outcome);
    return outcome;
}

QString labelText(QWidget* parent, const QString& name) {
    auto* label = parent->findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<none>");
}

// visualRect() is in viewport coordinates, so the click goes to the viewport and not to the view.
// It lands 20 pixels in from the left and halfway down: a 40 pixel high row starting at y = 40 is
// clicked at y = 60.
void clickRow(QListView* view, int row) {
    const QRect r = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.topLeft() + QPoint(20, r.height() / 2));
}

}  // namespace

// Each test gets a new environment from init(), with a fake backend that knows one registered
// company, a two-row search and a merge reply. Most tests then open the sheet, wait for its
// results, click a row and compare what the sheet shows with the requests the backend received.
// Since the sheet works asynchronously, results are awaited with QTRY macros or signal spies. Qt
// Test runs init() and cleanup() around each data row too, not just around each test function.
class TestMapCompanySheet : public QObject {
    Q_OBJECT
private slots:
    void init() {
        env = std::make_unique<CompanyPageEnv>();
        QVERIFY(env->start());
        env->serveCompany(kRegistered, QStringLiteral("ACME WIDGETS LIMITED"));
        // Row order matters because the tests click by index: row 0 is the registered company, row
        // 1 is the unmapped record itself in lower case. A test that needs other results registers
        // the same route again and relies on the later reply being used.
        env->backend.onJson(
            "GET", QStringLiteral("/companies/search"),
            searchReply({searchHit(kRegistered, QStringLiteral("ACME WIDGETS LIMITED"),
                                   QStringLiteral("active"), QStringLiteral("1 Mill Rd, Leeds")),
                         searchHit(QStringLiteral("xx00000001"), QStringLiteral("Acme Widgets"))}));
        // The dry run and the real merge get this same reply, so tests tell them apart by the
        // dryRun field of the request body or by counting posts: one after the dry run, two after
        // a completed mapping.
        env->backend.on(
            "POST", QStringLiteral("/companies/merge"),
            FakeReply::text(R"({"loser": "XX00000001", "winner": "01234567", "loserName": "Acme Widgets",
                            "winnerName": "ACME WIDGETS LIMITED", "moved": {"company_contact": 3, "deal": 1}})",
                            200, "application/json"));
    }
    // Runs after a failed check as well, so recorded requests and replaced routes do not reach the
    // next test.
    void cleanup() { env.reset(); }

    void unmappedNumbers_data();
    void unmappedNumbers();
    void confirmationLines_data();
    void confirmationLines();
    void opensSearchingForTheName();
    void emptyNameWaitsForTyping();
    void onlyTheLatestSearchIsShown();
    void refusesTheSameRecordInAnyCase();
    void refusesARegisteredRecord();
    void mapsAfterTheDryRunAndConfirmation();
    void cancellingLeavesTheSheetOpen();
    void staysOpenWhileBusy();
    void aFailedDryRunKeepsTheResults();
    void thePageGivesWayToTheRegisteredCompany();
    void theRegisteredPageShowsTheWatchEntryTheMergeMoved();

private:
    // Polls for up to five seconds, because the sheet appears some time after the call or menu
    // action that opens it. The lambda stores the window it finds as it tests for it. A timeout
    // gives null, and callers must check that with QVERIFY themselves, as a check inside a helper
    // could not end the calling test.
    MapCompanySheet* waitForSheet() {
        MapCompanySheet* sheet = nullptr;
        if (!QTest::qWaitFor([&] { return (sheet = shownWindow<MapCompanySheet>()) != nullptr; }, 5000))
            return nullptr;
        return sheet;
    }
    std::unique_ptr<CompanyPageEnv> env;
};

// The accepted form is exactly XX in any letter case plus eight digits. Seven and nine digits test
// both sides of the length, and the leading blank shows that the whole string has to match, with
// no trimming first.
void TestMapCompanySheet::unmappedNumbers_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("unmapped");
    QTest::newRow("XX and eight digits") << QStringLiteral("XX12345678") << true;
    QTest::newRow("lower-case letters") << QStringLiteral("xx12345678") << true;
    QTest::newRow("mixed case") << QStringLiteral("xX12345678") << true;
    QTest::newRow("seven digits") << QStringLiteral("XX1234567") << false;
    QTest::newRow("nine digits") << QStringLiteral("XX123456789") << false;
    QTest::newRow("digits only") << QStringLiteral("12345678") << false;
    QTest::newRow("other letters") << QStringLiteral("SC123456") << false;
    QTest::newRow("blank around") << QStringLiteral(" XX12345678") << false;
    QTest::newRow("no number") << QString() << false;
}

void TestMapCompanySheet::unmappedNumbers() {
    QFETCH(QString, number);
    QFETCH(bool, unmapped);
    QCOMPARE(isUnmappedCompany(number), unmapped);
}

// Each reply holds just the counts; confirmationLines() adds the names by replacing the last brace
// with more fields. A new row must therefore end in its closing brace and hold at least one field,
// or the joined text is not valid JSON. An empty dropped column means the dialog must have no such
// section.
void TestMapCompanySheet::confirmationLines_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("moves");
    QTest::addColumn<QString>("dropped");
    QTest::newRow("nothing held") << QByteArray(R"({"moved": {}})")
                                  << QStringLiteral("Nothing to move — the record is empty.") << QString();
    QTest::newRow("only zero counts")
        << QByteArray(R"({"moved": {"company_contact": 0}})")
        << QStringLiteral("Nothing to move — the record is empty.") << QString();
    // The order here is the point: deal comes before company_contact in the reply, so "2 deals"
    // must come before "3 contacts", and lead with 0 gets no line. QJsonObject sorts its keys, so
    // listing the counts by walking one would put the contacts first and fail this row.
    QTest::newRow("zero kinds hidden, reply order kept")
        << QByteArray(R"({"moved": {"deal": 2, "company_contact": 3, "lead": 0}})")
        << QStringLiteral("This moves:\n  -  2 deals\n  -  3 contacts") << QString();
    // Covers the singular form as well: a count of 1 reads "1 watch-list entry", while the zero
    // deal count is left out of the dropped section.
    QTest::newRow("dropped section")
        << QByteArray(
               R"({"moved": {"company_contact": 3}, "droppedDuplicates": {"watchlist_entry": 1, "deal": 0}})")
        << QStringLiteral("This moves:\n  -  3 contacts")
        << QStringLiteral("Already on the target, so dropped:\n  -  1 watch-list entry");
    QTest::newRow("dropped counts all zero")
        << QByteArray(R"({"moved": {"company_contact": 3}, "droppedDuplicates": {"deal": 0}})")
        << QStringLiteral("This moves:\n  -  3 contacts") << QString();
}

void TestMapCompanySheet::confirmationLines() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, moves);
    QFETCH(QString, dropped);
    QByteArray text = reply;
    // Takes off the closing brace so the names can follow: {"moved": {}} becomes {"moved": {},
    // "loser": ...} and is closed again by the added text.
    text.chop(1);
    text += R"(, "loser": "XX00000001", "loserName": "Acme <b>Widgets</b>", "winner": "01234567",
               "winnerName": "ACME WIDGETS LIMITED"})";
    // The dialog is built but not shown. Its labels are filled by the constructor and found by
    // object name, so no answer has to be given.
    MapConfirmDialog dialog(env->window.get(), CompanyMergeResult::fromReply(text));
    QCOMPARE(labelText(&dialog, QStringLiteral("mapLoser")),
             QStringLiteral("Acme <b>Widgets</b> (XX00000001)"));
    // The loser's name contains markup on purpose. text() returns the raw string whatever the
    // format, so the comparison above would also pass for a label that renders the name in bold;
    // the format needs its own check.
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("mapLoser"))->textFormat(), Qt::PlainText);
    QCOMPARE(labelText(&dialog, QStringLiteral("mapBecomes")), QStringLiteral("becomes"));
    QCOMPARE(labelText(&dialog, QStringLiteral("mapWinner")),
             QStringLiteral("ACME WIDGETS LIMITED (01234567)"));
    QCOMPARE(labelText(&dialog, QStringLiteral("mapMoves")), moves);
    QCOMPARE(labelText(&dialog, QStringLiteral("mapDropped")),
             dropped.isEmpty() ? QStringLiteral("<none>") : dropped);
    QCOMPARE(labelText(&dialog, QStringLiteral("mapFootnote")),
             QStringLiteral("The unmatched record is retired. This cannot be undone from the app."));
}

void TestMapCompanySheet::opensSearchingForTheName() {
    const auto outcome = openSheetMapCompanySheet(*env, QStringLiteral("Acme Widgets"), kUnmappedMapCompanySheet);
    MapCompanySheet* sheet = waitForSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->searchField()->text(), QStringLiteral("Acme Widgets"));
    QTRY_COMPARE(sheet->resultFace(), QStringLiteral("results"));
    // One request, and further down a timer that is not running: the opening search goes out by
    // itself, and filling in the name must not leave a delayed second search behind.
    QCOMPARE(env->backend.count("GET", QStringLiteral("/companies/search")), 1);
    QCOMPARE(env->backend.last().queryValue(QStringLiteral("q")), QStringLiteral("Acme Widgets"));
    QCOMPARE(sheet->resultsModel()->rowCount(), 2);
    // The subtitle joins number, status and address with a middle dot, in that order.
    QCOMPARE(sheet->resultsModel()->index(0).data(SearchResultsModel::kSubtitleRole).toString(),
             QStringLiteral("01234567 · active · 1 Mill Rd, Leeds"));
    QVERIFY(!sheet->searchTimer().isActive());
    sheet->reject();
    QTRY_VERIFY(outcome->done);
    // Closing the sheet without a choice ends the awaited call with no number.
    QVERIFY(!outcome->mapped);
}

// A name of blanks counts as no name. The "blank" face means no search has been made, whereas
// "nothing" means a search came back without hits; the test passes through both.
void TestMapCompanySheet::emptyNameWaitsForTyping() {
    const auto outcome = openSheetMapCompanySheet(*env, QStringLiteral("  "), kUnmappedMapCompanySheet);
    MapCompanySheet* sheet = waitForSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->resultFace(), QStringLiteral("blank"));
    QCOMPARE(env->backend.count("GET", QStringLiteral("/companies/search")), 0);

    // Quick typing searches once, after the pause.
    env->backend.onJson("GET", QStringLiteral("/companies/search"), searchReply({}));
    // Three keys but one request: the 400 ms timer is still running after the last key, so the
    // count stays 0, and the single search that follows carries the whole word "zed".
    QTest::keyClicks(sheet->searchField(), QStringLiteral("zed"));
    QVERIFY(sheet->searchTimer().isActive());
    QCOMPARE(sheet->searchTimer().interval(), 400);
    QCOMPARE(env->backend.count("GET", QStringLiteral("/companies/search")), 0);
    QTRY_COMPARE(sheet->resultFace(), QStringLiteral("nothing"));
    QCOMPARE(env->backend.count("GET", QStringLiteral("/companies/search")), 1);
    QCOMPARE(env->backend.last().queryValue(QStringLiteral("q")), QStringLiteral("zed"));
    QVERIFY(sheet->findChild<QLabel*>(QStringLiteral("mapNothingFound"))->isVisible());

    // Emptying the field forgets the search.
    sheet->searchField()->clear();
    QTRY_COMPARE(sheet->resultFace(), QStringLiteral("blank"));
    QVERIFY(!sheet->hasSearched());
    sheet->reject();
    QTRY_VERIFY(outcome->done);
}

void TestMapCompanySheet::onlyTheLatestSearchIsShown() {
    // Delays the reply to "slow" by 800 ms so that it arrives after the reply to "fast", although
    // it was asked for first.
    env->backend.handle("GET", QStringLiteral("/companies/search"), [](const FakeRequest& r) {
        if (r.queryValue(QStringLiteral("q")) == QStringLiteral("slow"))
            return FakeReply::json(
                       searchReply({searchHit(QStringLiteral("11111111"), QStringLiteral("SLOW LTD"))}))
                .after(std::chrono::milliseconds(800));
        return FakeReply::json(
            searchReply({searchHit(QStringLiteral("22222222"), QStringLiteral("FAST LTD"))}));
    });
    const auto outcome = openSheetMapCompanySheet(*env, QString(), kUnmappedMapCompanySheet);
    MapCompanySheet* sheet = waitForSheet();
    QVERIFY(sheet);
    QSignalSpy finished(sheet, &MapCompanySheet::searchFinished);
    sheet->search(QStringLiteral("slow"));
    // Waits until the first request has reached the backend. Starting the second search sooner
    // might mean that the two never overlap, and the test would prove nothing.
    QTRY_COMPARE(env->backend.count("GET", QStringLiteral("/companies/search")), 1);
    sheet->search(QStringLiteral("fast"));
    // Expects the signal once per search, the outdated one included. Checking after the first
    // signal could pass before the late reply had a chance to replace the results.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 5000);
    QCOMPARE(sheet->results().size(), 1);
    QCOMPARE(sheet->results().first().title, QStringLiteral("FAST LTD"));
    QVERIFY(!sheet->isSearching());
    sheet->reject();
    QTRY_VERIFY(outcome->done);
}

void TestMapCompanySheet::refusesTheSameRecordInAnyCase() {
    const auto outcome = openSheetMapCompanySheet(*env, QStringLiteral("Acme Widgets"), kUnmappedMapCompanySheet);
    MapCompanySheet* sheet = waitForSheet();
    QVERIFY(sheet);
    QTRY_COMPARE(sheet->resultFace(), QStringLiteral("results"));
    // Cleared after the results are in and before the click, so the opening search is not counted
    // among the requests that choosing a row causes.
    env->backend.clearRequests();
    // Created before the click, since a spy records just the signals sent during its lifetime. The
    // same order holds in the other tests that wait for chooseFinished.
    QSignalSpy chosen(sheet, &MapCompanySheet::chooseFinished);
    clickRow(sheet->resultsView(), 1);  // "xx00000001"
    QTRY_COMPARE(chosen.size(), 1);
    QCOMPARE(sheet->errorText(), QStringLiteral("That is this same record — pick another one."));
    // The refusal comes from comparing numbers without regard to case. No request at all may go
    // out, neither a lookup of the chosen company nor a dry run.
    QVERIFY(env->backend.requests().isEmpty());
    QCOMPARE(sheet->resultFace(), QStringLiteral("results"));
    sheet->reject();
    QTRY_VERIFY(outcome->done);
    QVERIFY(!outcome->mapped);
}

// Here the sheet is opened for 09999999, which lacks the XX form, and row 0 is a target that other
// tests map to without trouble. The refusal therefore comes from the record being mapped, not from
// the chosen one, and it must come before even a dry run is posted.
void TestMapCompanySheet::refusesARegisteredRecord() {
    const auto outcome = openSheetMapCompanySheet(*env, QStringLiteral("Acme Widgets"), QStringLiteral("09999999"));
    MapCompanySheet* sheet = waitForSheet();
    QVERIFY(sheet);
    QTRY_COMPARE(sheet->resultFace(), QStringLiteral("results"));
    env->backend.clearRequests();
    QSignalSpy chosen(sheet, &MapCompanySheet::chooseFinished);
    clickRow(sheet->resultsView(), 0);
    QTRY_COMPARE(chosen.size(), 1);
    QVERIFY(!sheet->errorText().isEmpty());
    QCOMPARE(env->backend.count("POST", QStringLiteral("/companies/merge")), 0);
    sheet->reject();
    QTRY_VERIFY(outcome->done);
}

// Follows the full path with a real click on the confirmation, where other tests queue an answer.
// Choosing a row first fetches the company, then posts the dry run, then shows its counts; the
// second post is sent after the user confirms.
void TestMapCompanySheet::mapsAfterTheDryRunAndConfirmation() {
    const auto outcome = openSheetMapCompanySheet(*env, QStringLiteral("Acme Widgets"), kUnmappedMapCompanySheet);
    MapCompanySheet* sheet = waitForSheet();
    QVERIFY(sheet);
    QTRY_COMPARE(sheet->resultFace(), QStringLiteral("results"));
    env->backend.clearRequests();
    clickRow(sheet->resultsView(), 0);

    // The dry run's counts are on show before anything is merged.
    MapConfirmDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = shownWindow<MapConfirmDialog>()) != nullptr);
    QCOMPARE(labelText(dialog, QStringLiteral("mapMoves")),
             QStringLiteral("This moves:\n  -  3 contacts\n  -  1 deal"));
    QList<FakeRequest> merges = env->backend.requestsTo("POST", QStringLiteral("/companies/merge"));
    QCOMPARE(merges.size(), 1);
    // Compared as a JSON value rather than through toBool(), so a missing field or a string in its
    // place fails the check. The same goes for the false value on the second post.
    QCOMPARE(merges[0].json().toObject().value(QStringLiteral("dryRun")), QJsonValue(true));
    // The request list was cleared before the click, so its first entry is what choosing the row
    // sent first: the lookup of the registered company, ahead of the dry run.
    QCOMPARE(env->backend.requests().first().path, QStringLiteral("/companies/") + kRegistered);
    QVERIFY(sheet->isVisible());

    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("mapConfirm")), Qt::LeftButton);
    QTRY_VERIFY(outcome->done);
    QCOMPARE(outcome->mapped, std::optional<QString>(kRegistered));
    merges = env->backend.requestsTo("POST", QStringLiteral("/companies/merge"));
    // The list holds both posts in order of sending: index 0 is the dry run already checked, index
    // 1 the merge itself.
    QCOMPARE(merges.size(), 2);
    const QJsonObject body = merges[1].json().toObject();
    QCOMPARE(body.value(QStringLiteral("loser")).toString(), kUnmappedMapCompanySheet);
    QCOMPARE(body.value(QStringLiteral("winner")).toString(), kRegistered);
    QCOMPARE(body.value(QStringLiteral("dryRun")), QJsonValue(false));
}

void TestMapCompanySheet::cancellingLeavesTheSheetOpen() {
    const auto outcome = openSheetMapCompanySheet(*env, QStringLiteral("Acme Widgets"), kUnmappedMapCompanySheet);
    MapCompanySheet* sheet = waitForSheet();
    QVERIFY(sheet);
    QTRY_COMPARE(sheet->resultFace(), QStringLiteral("results"));
    QSignalSpy chosen(sheet, &MapCompanySheet::chooseFinished);
    // The answer has to be queued before the click, because the confirmation takes it as soon as
    // it comes up.
    velmora::DialogAnswers::setNextAnswer(false);
    clickRow(sheet->resultsView(), 0);
    QTRY_COMPARE(chosen.size(), 1);
    // The title shows that the confirmation was really reached. Together with the single post
    // below, this means the dry run was sent and the merge was not.
    QCOMPARE(velmora::DialogAnswers::lastTitle(), QStringLiteral("Map to this company?"));
    QCOMPARE(env->backend.count("POST", QStringLiteral("/companies/merge")), 1);
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->resultFace(), QStringLiteral("results"));
    QCOMPARE(sheet->resultsModel()->rowCount(), 2);
    QVERIFY(!outcome->done);
    sheet->reject();
    QTRY_VERIFY(outcome->done);
    QVERIFY(!outcome->mapped);
}

void TestMapCompanySheet::staysOpenWhileBusy() {
    // A reply that does not come holds the sheet in its busy state for the rest of the test.
    FakeReply hanging;
    hanging.hang = true;
    env->backend.on("POST", QStringLiteral("/companies/merge"), hanging);
    const auto outcome = openSheetMapCompanySheet(*env, QStringLiteral("Acme Widgets"), kUnmappedMapCompanySheet);
    MapCompanySheet* sheet = waitForSheet();
    QVERIFY(sheet);
    QTRY_COMPARE(sheet->resultFace(), QStringLiteral("results"));
    clickRow(sheet->resultsView(), 0);
    QTRY_COMPARE(env->backend.count("POST", QStringLiteral("/companies/merge")), 1);
    QCOMPARE(sheet->resultFace(), QStringLiteral("busy"));
    // Tries three ways out: the Escape key, a direct reject() and a click near the sheet's corner.
    // Since reject() has no effect while busy, this test cannot close the sheet and wait for the
    // outcome as the others do.
    QTest::keyClick(sheet, Qt::Key_Escape);
    sheet->reject();
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(sheet->isVisible());
    QVERIFY(!outcome->done);
    // The search field stays usable meanwhile.
    QVERIFY(sheet->searchField()->isEnabled());
}

void TestMapCompanySheet::aFailedDryRunKeepsTheResults() {
    env->backend.onJson("POST", QStringLiteral("/companies/merge"),
                        QJsonObject{{QStringLiteral("message"), QStringLiteral("Not allowed to merge")}},
                        403);
    const auto outcome = openSheetMapCompanySheet(*env, QStringLiteral("Acme Widgets"), kUnmappedMapCompanySheet);
    MapCompanySheet* sheet = waitForSheet();
    QVERIFY(sheet);
    QTRY_COMPARE(sheet->resultFace(), QStringLiteral("results"));
    QSignalSpy chosen(sheet, &MapCompanySheet::chooseFinished);
    clickRow(sheet->resultsView(), 0);
    QTRY_COMPARE(chosen.size(), 1);
    // The backend's "Not allowed to merge" is worked into a sentence: its first letter becomes
    // lower case and a full stop is added. The results stay up so another row can be picked.
    QCOMPARE(sheet->errorText(), QStringLiteral("Could not map this company: not allowed to merge."));
    QCOMPARE(sheet->resultFace(), QStringLiteral("results"));
    QVERIFY(!sheet->isBusy());
    sheet->reject();
    QTRY_VERIFY(outcome->done);
    QVERIFY(!outcome->mapped);
}

void TestMapCompanySheet::thePageGivesWayToTheRegisteredCompany() {
    env->serveCompany(kUnmappedMapCompanySheet, QStringLiteral("Acme Widgets"));
    env->watch(watchedCompany(kUnmappedMapCompanySheet, QStringLiteral("Acme Widgets")));
    CompanyDetailScreen* page = env->open(kUnmappedMapCompanySheet);
    QVERIFY(page);
    QVERIFY(page->controller()->isUnverified());
    // Queued before the sheet opens and used later by the confirmation that follows the click on a
    // row.
    velmora::DialogAnswers::setNextAnswer(true);
    page->runMenuAction(QStringLiteral("map"));
    MapCompanySheet* sheet = waitForSheet();
    QVERIFY(sheet);
    QTRY_COMPARE(sheet->resultFace(), QStringLiteral("results"));
    clickRow(sheet->resultsView(), 0);
    // The current page is looked up again on every poll because it changes during the wait. The
    // page pointer from above may no longer be valid once this passes, so nothing below uses it.
    QTRY_VERIFY(qobject_cast<CompanyDetailScreen*>(env->nav->current()) &&
                qobject_cast<CompanyDetailScreen*>(env->nav->current())->companyNumber() == kRegistered);
    // In place of the unverified page: going back leaves for the page that opened it.
    QCOMPARE(env->nav->depth(), 2);
    // The dry run and the merge. The depth of 2 checked above counts the opening page and the
    // registered company; pushing the new page on top of the unverified one would have given 3.
    QCOMPARE(env->backend.count("POST", QStringLiteral("/companies/merge")), 2);
}

// The backend moves the watch list entry to the registered company; its page, opened at once,
// shows it watched without being reopened.
void TestMapCompanySheet::theRegisteredPageShowsTheWatchEntryTheMergeMoved() {
    env->serveCompany(kUnmappedMapCompanySheet, QStringLiteral("Acme Widgets"));
    env->watch(watchedCompany(kUnmappedMapCompanySheet, QStringLiteral("Acme Widgets")));
    // Stands for the backend's list after the merge: it names just the registered company, while
    // env->watch() has put the unmapped number on the list beforehand. The new page can show the
    // entry as watched if this reply is taken up.
    env->backend.onJson(
        "GET", QStringLiteral("/watchlist"),
        QJsonObject{
            {QStringLiteral("items"),
             QJsonArray{QJsonObject{{QStringLiteral("company_number"), kRegistered},
                                    {QStringLiteral("company_name"), QStringLiteral("ACME WIDGETS LIMITED")},
                                    {QStringLiteral("added_at"), QStringLiteral("2025-01-02T09:00:00Z")}}}}});
    CompanyDetailScreen* page = env->open(kUnmappedMapCompanySheet);
    QVERIFY(page);
    velmora::DialogAnswers::setNextAnswer(true);
    page->runMenuAction(QStringLiteral("map"));
    MapCompanySheet* sheet = waitForSheet();
    QVERIFY(sheet);
    QTRY_COMPARE(sheet->resultFace(), QStringLiteral("results"));
    clickRow(sheet->resultsView(), 0);
    CompanyDetailScreen* registered = nullptr;
    QTRY_VERIFY((registered = qobject_cast<CompanyDetailScreen*>(env->nav->current())) &&
                registered->companyNumber() == kRegistered);
    // The watch state is read once loading has ended, and has_value() is checked before the entry
    // is used.
    QTRY_VERIFY(!registered->controller()->isLoading());
    QVERIFY(registered->controller()->watched().has_value());
    QCOMPARE(registered->controller()->watched()->companyNumber, kRegistered);
    // The old entry has to be gone as well; adding the registered company beside it would leave
    // the merged record on the list.
    QVERIFY(!env->watchlist->get(kUnmappedMapCompanySheet));
}

// QTEST_MAIN creates a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestMapCompanySheet)
#include "tst_map_company_sheet.moc"
