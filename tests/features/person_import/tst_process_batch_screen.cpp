// The batch wizard as a user goes through it, on the offscreen platform against the fake backend:
// the roll-up and its summary, auto-match once with its messages, the undo questions, the list
// step with a new list, processing (failure, Back while it runs) and the report. With
// KELVANTO_SCREENSHOTS set to a folder, it also saves grabs of each step in light and dark.
#include "await_task.h"
#include "fake_backend.h"

#include "core/api/api_client.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/spawn.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/widgets/state_view.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/person_import/process_batch/process_batch_screen.h"
#include "features/person_import/widgets/batch_step_header.h"
#include "features/person_import/widgets/domain_validator.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_theme_service.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

using Step = ProcessBatchController::Step;

// The company number is made from the contact count, so 2 contacts give "02". Two domains with the
// same count would therefore share one company number.
QJsonObject matched(const QString& domain, const QString& name, int contacts, bool watched = false) {
    return {{u"domain"_s, domain},
            {u"companyNumber"_s, u"0%1"_s.arg(contacts)},
            {u"companyName"_s, name},
            {u"contactCount"_s, contacts},
            {u"watched"_s, watched}};
}
// The search term is the part of the domain before its first dot, so "gamma.io" gives "gamma". A
// card starts its search with that term, which autoMatchRunsOnce checks.
QJsonObject unmatched(const QString& domain, int contacts = 1) {
    return {
        {u"domain"_s, domain}, {u"searchTerm"_s, domain.section(u'.', 0, 0)}, {u"contactCount"_s, contacts}};
}
// The total is passed in as given and not summed from the entries, so a test can pick it freely.
// The caller has to keep it in step with the contact counts where that matters.
QJsonObject aggregate(QJsonArray m, QJsonArray u, int total, int skipped = 0) {
    return {
        {u"matched"_s, m}, {u"unmatched"_s, u}, {u"totalContacts"_s, total}, {u"skippedDomains"_s, skipped}};
}
// Two matched domains (one watched) and two open ones.
QJsonObject mixed() {
    // The total of 7 is the sum of the four entries: 2 + 1 matched and 1 + 3 open contacts.
    return aggregate(
        {matched(u"acme.com"_s, u"Acme Ltd"_s, 2, true), matched(u"delta.co.uk"_s, u"Delta plc"_s, 1)},
        {unmatched(u"beta.org"_s), unmatched(u"gamma.io"_s, 3)}, 7);
}
// Shapes one entry of the auto-resolve reply's "resolved" array. The company number is a fixed
// "0999", so only the domain and the name tell two entries apart.
QJsonObject resolved(const QString& domain, const QString& name, bool watchAdded = true) {
    return {{u"domain"_s, domain},
            {u"companyNumber"_s, u"0999"_s},
            {u"companyName"_s, name},
            {u"watchAdded"_s, watchAdded}};
}

}  // namespace

// Each test sets its routes on the shared fake backend, calls open() to build a fresh window with
// the wizard on top of a root page, then steers it through the buttons or the controller. Routes
// for a step must be set before the click that enters it. Members are destroyed in reverse order
// of declaration, so the window goes before the repositories, and those go before the API client
// they were built on.
class TstProcessBatchScreen : public QObject {
    Q_OBJECT

    FakeBackend m_backend;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<PersonImportRepository> m_repo;
    std::unique_ptr<ContactListsRepository> m_lists;
    std::unique_ptr<QWidget> m_window;
    // A child of m_window, so it is valid only while that window lives. open() sets it anew.
    Navigator* m_nav = nullptr;
    // Not owned here: open() takes it from the navigator, and cleanup() clears it once the window
    // is gone.
    ProcessBatchScreen* m_screen = nullptr;
    // Holds no value while the wizard is open, true after Done and false after leaving. It is
    // shared with the running coroutine, so a wizard from an earlier open() writes to its own flag
    // and not to that of the next one.
    std::shared_ptr<std::optional<bool>> m_answer;

    // Static, with its arguments taken by value, so they live in the coroutine's own frame and
    // stay valid after open() has returned. The repositories come as plain pointers and must
    // outlive the wizard.
    static QCoro::Task<void> runWizard(QPointer<QWidget> from, PersonImportRepository* repo,
                                       ContactListsRepository* lists, QList<qint64> ids,
                                       std::shared_ptr<std::optional<bool>> answer) {
        // Suspends here until the wizard is closed, which is why the tests wait on the shared
        // answer and not on this task.
        const bool done = co_await openProcessBatch(from, *repo, *lists, ids);
        *answer = done;
    }

    // Opens the wizard over a root page with `agg` as the roll-up and waits for it to load.
    bool open(const QJsonObject& agg, QList<qint64> ids = {1, 2, 3}, QSize size = QSize(900, 700)) {
        // The route has to be in place before the wizard starts, because the wizard asks for the
        // roll-up as it opens.
        m_backend.onJson("POST", u"/person-import/aggregate"_s, agg);
        // If a test calls open() twice, the new window is made first, and the assignment then
        // deletes the old one with its navigator and screen.
        m_window = std::make_unique<QWidget>();
        m_window->resize(size);
        auto* column = new QVBoxLayout(m_window.get());
        column->setContentsMargins(0, 0, 0, 0);
        m_nav = new Navigator(m_window.get());
        column->addWidget(m_nav);
        auto* root = new QWidget;
        // The root page is what remains when the wizard closes, so the depth is then 1.
        m_nav->push(root);
        // snack() uses the host it finds without a null check, so one has to be installed on each
        // window.
        velmora::SnackBarHost::install(m_window.get());
        m_window->show();
        // A false result here or below makes the caller's QVERIFY fail, so a test does not go on
        // with a null screen.
        if (!QTest::qWaitForWindowExposed(m_window.get())) return false;
        m_answer = std::make_shared<std::optional<bool>>();
        // The next line reads the current page with no wait in between, so the screen must already
        // be pushed when the coroutine first suspends. If it is not, the cast gives null and
        // open() returns false.
        spawn(runWizard(root, m_repo.get(), m_lists.get(), ids, m_answer), u"test"_s);
        m_screen = qobject_cast<ProcessBatchScreen*>(m_nav->current());
        if (!m_screen) return false;
        // Loading ends when the roll-up has been answered. After 5 seconds without that, the wait
        // gives up and returns false.
        return QTest::qWaitFor([&] { return !c()->isLoading(); }, 5000);
    }
    // Valid only after a successful open(), as the screen is used without a check.
    ProcessBatchController* c() const { return m_screen->controller(); }
    // Searches the whole screen and gives null while the step holding the widget is not built.
    // Tests use this to wait for a step, as in QTRY_VERIFY(find<QRadioButton>(...)).
    template <typename T>
    T* find(const QString& name) const {
        return m_screen->findChild<T*>(name);
    }
    // A missing label reads as an empty string, so QTRY_COMPARE can poll before the label exists.
    // For the same reason, comparing with an empty string does not prove that the label is there.
    QString text(const QString& labelName) const {
        const auto* l = find<QLabel>(labelName);
        return l ? l->text() : QString();
    }
    QString snack() const { return velmora::SnackBarHost::find(m_window.get())->seenText(); }
    // click() does nothing on a disabled button, so the step then stays as it is and the test's
    // next check on it fails.
    void forward() { m_screen->primaryButton()->click(); }
    // Counts the requests since init() last cleared them, so the result belongs to the current
    // test or data row.
    int autoResolves() const { return m_backend.count("POST", u"/person-import/auto-resolve"_s); }
    // Links beta.org to a company by hand, as the card's Accept does.
    void acceptBeta(bool watchAdded) {
        // The reply's watchAdded flag decides which question a later undo asks: whether to stop
        // watching as well, or just whether to undo the match.
        m_backend.onJson("POST", u"/person-import/accept-domain"_s,
                         QJsonObject{{u"watchAdded"_s, watchAdded}});
        ChCandidate candidate{u"0555"_s, u"Beta Group Ltd"_s, u"active"_s, std::nullopt};
        // Goes to the controller directly and returns when the accept has finished, so the caller
        // can check the result at once.
        awaitTask(c()->acceptCandidate(u"beta.org"_s, candidate));
    }

private slots:
    void initTestCase() {
        QVERIFY(m_backend.start());
        // The base URL is read from the backend after it has started. The client and both
        // repositories are then kept for the whole run, while routes and requests are cleared for
        // each test.
        m_api = std::make_unique<ApiClient>(ApiClientOptions{m_backend.baseUrl()});
        m_repo = std::make_unique<PersonImportRepository>(*m_api);
        m_lists = std::make_unique<ContactListsRepository>(*m_api);
    }
    // Qt Test runs this before each test function and again before each data row, so no row sees
    // the routes, requests or dialog answers of the one before.
    void init() {
        ErrorLog::resetForTests();
        velmora::DialogAnswers::clear();
        m_backend.clearRoutes();
        m_backend.clearRequests();
        // A request without a route of its own gets an empty object, so a test needs to set only
        // the replies it cares about.
        m_backend.setFallback(FakeReply::json(QJsonObject()));
        // By default auto-match resolves nothing, so beta.org and gamma.io stay open for tests
        // that link or ignore them by hand.
        m_backend.onJson("POST", u"/person-import/auto-resolve"_s, QJsonObject());
        m_backend.onJson(
            "GET", u"/contact-lists"_s,
            QJsonObject{{u"lists"_s, QJsonArray{QJsonObject{
                                         {u"listId"_s, 4}, {u"name"_s, u"Prospects"_s}, {u"count"_s, 1}}}}});
    }
    void cleanup() {
        // The window takes the screen with it, so the pointer is cleared right after. The theme is
        // reset last because screenshots() changes the mode, which would otherwise carry over into
        // later tests.
        m_window.reset();
        m_screen = nullptr;
        velmora::VelmoraThemeService::resetForTests();
    }

    void titleAndStepOne() {
        QVERIFY(open(mixed(), {5, 6, 7, 8}));
        // The ids go out in the order they were handed to the wizard.
        QCOMPARE(m_backend.requestsTo("POST", u"/person-import/aggregate"_s)[0].json(),
                 QJsonValue(QJsonObject{{u"ids"_s, QJsonArray{5, 6, 7, 8}}}));
        // The title counts the 4 ids passed in, not the roll-up's total of 7 contacts.
        QCOMPARE(m_screen->findChild<TopBar*>()->title(), u"Process 4 contacts"_s);
        // The heading counts domains: beta.org and gamma.io make 2, though together they hold 4
        // contacts.
        QTRY_COMPARE(text(u"unmatchedHeading"_s), u"Need Companies House (2)"_s);
        QCOMPARE(text(u"matchedHeading"_s), u"Matched companies"_s);
        QCOMPARE(m_screen->findChildren<QLabel*>(u"watchingChip"_s).size(), 1);
        QCOMPARE(m_screen->primaryButton()->text(), u"Validate domains"_s);
        QVERIFY(!m_screen->backButton()->isVisible());
        // The step header counts from 0, so the report at the end is step 3.
        QCOMPARE(m_screen->stepHeader()->step(), 0);
    }

    void summary_data() {
        QTest::addColumn<QJsonObject>("agg");
        QTest::addColumn<QString>("expected");
        // The domains are 2 matched + 2 open = 4. With nothing skipped, the last sentence is left
        // out.
        QTest::newRow("no skipped domains: no sentence")
            << mixed()
            << u"7 contacts across 4 domains. 2 already match a company you hold; 2 need Companies House."_s;
        // The domains are 1 matched + 0 open + 1 skipped = 2. The row also covers the singular
        // forms "1 contact", "matches" and "1 non-UK domain".
        QTest::newRow("a skipped domain counts among the domains")
            << aggregate({matched(u"acme.com"_s, u"Acme"_s, 1)}, {}, 1, 1)
            << u"1 contact across 2 domains. 1 already matches a company you hold; 0 need Companies House. 1 non-UK domain will be skipped."_s;
        // The domains are 0 matched + 1 open + 2 skipped = 3. The reply's total of 9 is shown
        // although the listed entry holds just 3 contacts, so the total is not worked out from the
        // entries.
        QTest::newRow("one needs Companies House, two skipped")
            << aggregate({}, {unmatched(u"beta.co.uk"_s, 3)}, 9, 2)
            << u"9 contacts across 3 domains. 0 already match a company you hold; 1 needs Companies House. 2 non-UK domains will be skipped."_s;
    }
    void summary() {
        QFETCH(QJsonObject, agg);
        QFETCH(QString, expected);
        QVERIFY(open(agg));
        QTRY_COMPARE(text(u"batchSummary"_s), expected);
    }

    void allMatchedGoesStraightToTheList() {
        QVERIFY(open(aggregate({matched(u"acme.com"_s, u"Acme"_s, 2)}, {}, 2)));
        QTRY_VERIFY(find<QLabel>(u"matchedHeading"_s));
        QVERIFY(!find<QLabel>(u"unmatchedHeading"_s));
        QCOMPARE(m_screen->primaryButton()->text(), u"Choose list"_s);
        forward();
        // The step changes within the click itself, so no wait is needed. The lists come from the
        // backend and have to be waited for.
        QCOMPARE(c()->step(), Step::listStep);
        QTRY_VERIFY(find<QRadioButton>(u"list_4"_s));
        // With no open domains the validate step is passed over, so nothing is sent to
        // auto-resolve. Back passes over it in the same way.
        QCOMPARE(autoResolves(), 0);
        m_screen->backButton()->click();
        QCOMPARE(c()->step(), Step::companiesStep);
    }

    // The lists' read failing on entering the step leaves no bare spinner: the step says so and
    // Retry reads them again.
    void aFailedListsReadOffersRetryOnTheStep() {
        // Takes the place of the route set in init(), so the read on entering the step fails.
        m_backend.onJson("GET", u"/contact-lists"_s, QJsonObject{{u"message"_s, u"Busy"_s}}, 503);
        QVERIFY(open(aggregate({matched(u"acme.com"_s, u"Acme"_s, 2)}, {}, 2)));
        forward();
        QCOMPARE(c()->step(), Step::listStep);
        auto* state = find<StateView>(u"listsLoading"_s);
        QVERIFY(state);
        QTRY_COMPARE(state->face(), StateFace::error);
        // The button is picked by its text and its visibility, since a Retry that is present but
        // hidden could not be used by a person.
        QPushButton* retry = nullptr;
        for (QPushButton* b : state->findChildren<QPushButton*>())
            if (b->text() == u"Retry"_s && b->isVisible()) retry = b;
        QVERIFY(retry);
        // The good reply must be in place before the click, because Retry reads the lists again
        // straight away.
        m_backend.onJson(
            "GET", u"/contact-lists"_s,
            QJsonObject{{u"lists"_s, QJsonArray{QJsonObject{
                                         {u"listId"_s, 4}, {u"name"_s, u"Prospects"_s}, {u"count"_s, 1}}}}});
        retry->click();
        QTRY_VERIFY(find<QRadioButton>(u"list_4"_s) && find<QRadioButton>(u"list_4"_s)->isVisible());
    }

    void autoMatchRunsOnce() {
        m_backend.onJson(
            "POST", u"/person-import/auto-resolve"_s,
            QJsonObject{{u"resolved"_s, QJsonArray{resolved(u"beta.org"_s, u"Beta Ltd"_s)}},
                        {u"hints"_s, QJsonArray{QJsonObject{{u"domain"_s, u"gamma.io"_s},
                                                            {u"searchHint"_s, u"Gamma Holdings"_s}}}}});
        QVERIFY(open(mixed()));
        forward();
        QCOMPARE(c()->step(), Step::validateStep);
        // Entering the step starts auto-match, and this flag marks its end. The text and hints
        // below are read without further waiting.
        QTRY_VERIFY(c()->autoMatchAttempted());
        // Just the open domains are sent, in the roll-up's order. The matched acme.com and
        // delta.co.uk are left out.
        QCOMPARE(m_backend.requestsTo("POST", u"/person-import/auto-resolve"_s)[0].json(),
                 QJsonValue(QJsonObject{{u"domains"_s, QJsonArray{u"beta.org"_s, u"gamma.io"_s}}}));
        // 1 of the 2 domains sent came back resolved. A hint, as for gamma.io, does not count as a
        // match.
        QCOMPARE(text(u"autoMatchText"_s), u"Auto-matched 1 of 2 domains. Check the rest below."_s);
        QCOMPARE(c()->hints().value(u"gamma.io"_s), u"Gamma Holdings"_s);
        // The matched card says so; the other was built before the hint came and keeps its term.
        QTRY_COMPARE(m_screen->card(u"beta.org"_s)->findChild<QLabel*>(u"acceptedLine"_s)->text(),
                     u"Auto-matched to Beta Ltd — change if wrong."_s);
        QCOMPARE(m_screen->card(u"gamma.io"_s)->term(), u"gamma"_s);
        m_screen->backButton()->click();
        QCOMPARE(c()->step(), Step::companiesStep);
        // The second visit to the step must not start auto-match again. The running flag is
        // checked at once, and the request count stays at 1.
        forward();
        QCOMPARE(c()->step(), Step::validateStep);
        QVERIFY(!c()->autoMatchRunning());
        QCOMPARE(autoResolves(), 1);
    }

    void autoMatchMessage_data() {
        QTest::addColumn<int>("open");
        QTest::addColumn<int>("resolvedCount");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1 of 1: singular")
            << 1 << 1 << 200 << u"Auto-matched 1 of 1 domain. Check the rest below."_s;
        QTest::newRow("2 of 5: plural follows the domains sent")
            << 5 << 2 << 200 << u"Auto-matched 2 of 5 domains. Check the rest below."_s;
        QTest::newRow("none resolved") << 2 << 0 << 200 << u"No confident matches — search the rest below."_s;
        QTest::newRow("failure") << 2 << 0 << 500 << u"Auto-match unavailable — search manually below."_s;
    }
    void autoMatchMessage() {
        // This local hides the open() method, hence the this-> on the call further down.
        QFETCH(int, open);
        QFETCH(int, resolvedCount);
        QFETCH(int, status);
        QFETCH(QString, expected);
        QJsonArray domains;
        QJsonArray found;
        // The first resolvedCount domains come back as resolved. For "2 of 5", d0.com to d4.com
        // are open and d0.com and d1.com are resolved.
        for (int i = 0; i < open; ++i) {
            domains.append(unmatched(u"d%1.com"_s.arg(i)));
            if (i < resolvedCount) found.append(resolved(u"d%1.com"_s.arg(i), u"D%1"_s.arg(i)));
        }
        m_backend.onJson("POST", u"/person-import/auto-resolve"_s, QJsonObject{{u"resolved"_s, found}},
                         status);
        // Each open domain holds one contact by default, so the number of domains is also the
        // contact total.
        QVERIFY(this->open(aggregate({}, domains, open)));
        forward();
        // The attempt counts as made after a failure too, so this wait ends for the 500 row as
        // well.
        QTRY_VERIFY(c()->autoMatchAttempted());
        QCOMPARE(text(u"autoMatchText"_s), expected);
        QCOMPARE(c()->autoMatched().size(), resolvedCount);
    }

    void retryWithEverythingResolvedSendsNothing() {
        m_backend.onJson("POST", u"/person-import/auto-resolve"_s,
                         QJsonObject{{u"resolved"_s, QJsonArray{resolved(u"beta.org"_s, u"Beta"_s)}}});
        m_backend.onJson("POST", u"/person-import/mark-notfound"_s, QJsonObject());
        QVERIFY(open(mixed()));
        forward();
        QTRY_VERIFY(c()->autoMatchAttempted());
        // beta.org was auto-matched and gamma.io is now marked as not found, so no open domain is
        // left for a retry to send.
        awaitTask(c()->markNotFound(u"gamma.io"_s));
        QCOMPARE(snack(), u"gamma.io marked “company not found”."_s);
        auto* retry = find<QPushButton>(u"autoMatchRetry"_s);
        QVERIFY(retry);
        retry->click();
        // Checked right after the click: a retry with nothing to send must not even begin. The
        // single request counted below is the one from entering the step.
        QVERIFY(!c()->autoMatchRunning());
        QCOMPARE(autoResolves(), 1);
        QVERIFY(c()->autoMatchAttempted());
    }

    void undoAsksFirst_data() {
        QTest::addColumn<bool>("watchAdded");
        // An invalid QVariant stands for a dismissed dialog, which differs from answering false.
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QJsonValue>("removeWatch");  // undefined: nothing is sent
        QTest::addColumn<QString>("message");
        // When the accept added the watch, false and true both unlink the domain and differ only
        // in removeWatch. Just a dismissal keeps the link.
        QTest::newRow("added the watch, Keep watching")
            << true << QVariant(false) << QJsonValue(false) << u"beta.org unlinked — search again."_s;
        QTest::newRow("added the watch, Stop watching")
            << true << QVariant(true) << QJsonValue(true)
            << u"beta.org unlinked and Beta Group Ltd unwatched."_s;
        QTest::newRow("added the watch, dismissed")
            << true << QVariant() << QJsonValue(QJsonValue::Undefined) << QString();
        // When the company was watched before, true means undo and false means cancel. So false
        // keeps the link here, while in the first row it unlinks.
        QTest::newRow("already watched, Undo match")
            << false << QVariant(true) << QJsonValue(false) << u"beta.org unlinked — search again."_s;
        QTest::newRow("already watched, Cancel")
            << false << QVariant(false) << QJsonValue(QJsonValue::Undefined) << QString();
    }
    void undoAsksFirst() {
        QFETCH(bool, watchAdded);
        QFETCH(QVariant, answer);
        QFETCH(QJsonValue, removeWatch);
        QFETCH(QString, message);
        // Echoes the request's removeWatch back as watchRemoved, so the message about unwatching
        // can follow what was asked for in each row.
        m_backend.handle("POST", u"/person-import/unaccept-domain"_s, [](const FakeRequest& r) {
            return FakeReply::json(QJsonObject{{u"watchRemoved"_s, r.json()[u"removeWatch"_s].toBool()}});
        });
        QVERIFY(open(mixed()));
        forward();
        QTRY_VERIFY(c()->autoMatchAttempted());
        acceptBeta(watchAdded);
        QCOMPARE(snack(), u"Linked beta.org → Beta Group Ltd"_s);
        // Clears the "Linked" message so that the later comparison sees the one from the undo.
        velmora::SnackBarHost::find(m_window.get())->clear();
        // The card stays the same object while its content changes between search, linked and not
        // found. Its children are therefore looked up afresh at each use.
        DomainValidator* card = m_screen->card(u"beta.org"_s);
        QTRY_COMPARE(card->findChild<QLabel*>(u"acceptedLine"_s)->text(),
                     u"Linked — will match on processing."_s);
        // The answer has to be queued before the click, because the click is what asks the
        // question.
        velmora::DialogAnswers::setNextAnswer(answer);
        card->findChild<QPushButton*>(u"undoButton"_s)->click();
        QTRY_COMPARE(velmora::DialogAnswers::lastTitle(), u"Undo this match?"_s);
        if (removeWatch.isUndefined()) {
            // Once the undo button is enabled again the question has been dealt with, so the check
            // for no request means something. The button is looked up twice because it may be
            // missing while the card changes.
            QTRY_VERIFY(card->findChild<QPushButton*>(u"undoButton"_s) &&
                        card->findChild<QPushButton*>(u"undoButton"_s)->isEnabled());
            QVERIFY(m_backend.requestsTo("POST", u"/person-import/unaccept-domain"_s).isEmpty());
            QVERIFY(c()->accepted().contains(u"beta.org"_s));
            return;
        }
        // The card shows the domain open again at once; the undo itself follows.
        QTRY_COMPARE(m_backend.requestsTo("POST", u"/person-import/unaccept-domain"_s).size(), 1);
        const auto sent = m_backend.requestsTo("POST", u"/person-import/unaccept-domain"_s);
        QCOMPARE(sent[0].json(), QJsonValue(QJsonObject{{u"companyNumber"_s, u"0555"_s},
                                                        {u"domain"_s, u"beta.org"_s},
                                                        {u"removeWatch"_s, removeWatch}}));
        QTRY_COMPARE(snack(), message);
        QVERIFY(!c()->accepted().contains(u"beta.org"_s));
        QVERIFY(card->findChild<QLineEdit*>(u"searchTerm"_s));
    }

    // The real question, answered with its "Keep watching" button.
    void undoDialogKeepWatching() {
        m_backend.onJson("POST", u"/person-import/unaccept-domain"_s, QJsonObject());
        QVERIFY(open(mixed()));
        forward();
        QTRY_VERIFY(c()->autoMatchAttempted());
        acceptBeta(true);
        // Spawned and not awaited, as the undo cannot finish until the dialog is answered further
        // down in this same function.
        spawn(c()->undo(u"beta.org"_s), u"test"_s);
        velmora::ConfirmDialog* dialog = nullptr;
        // The assignment inside the check keeps the dialog pointer for later use, and the extra
        // parentheses mark it as intended.
        QTRY_VERIFY((dialog = m_window->findChild<velmora::ConfirmDialog*>()));
        const auto* body = dialog->findChild<QLabel*>(u"confirmMessage"_s);
        QCOMPARE(body->text(),
                 u"This will unlink beta.org from Beta Group Ltd.\n\nAccepting it also added Beta Group "
                 u"Ltd to your watch list. Stop watching it too?"_s);
        QCOMPARE(dialog->confirmButton()->text(), u"Stop watching"_s);
        QCOMPARE(dialog->cancelButton()->text(), u"Keep watching"_s);
        dialog->cancelButton()->click();
        QTRY_COMPARE(m_backend.count("POST", u"/person-import/unaccept-domain"_s), 1);
        // removeWatch must be sent as false. If the key were missing, the value would be
        // undefined, which does not equal false.
        QCOMPARE(
            m_backend.requestsTo("POST", u"/person-import/unaccept-domain"_s)[0].json()[u"removeWatch"_s],
            QJsonValue(false));
    }

    void undoOfNotFoundAndItsFailure() {
        m_backend.onJson("POST", u"/person-import/mark-notfound"_s, QJsonObject());
        // The first undo is made to fail. The route is replaced with a good reply before the
        // second try.
        m_backend.onJson("POST", u"/person-import/unmark-notfound"_s, QJsonObject{{u"error"_s, u"down"_s}},
                         503);
        QVERIFY(open(mixed()));
        forward();
        QTRY_VERIFY(c()->autoMatchAttempted());
        DomainValidator* card = m_screen->card(u"gamma.io"_s);
        card->findChild<QPushButton*>(u"ignoreButton"_s)->click();
        QTRY_VERIFY(card->findChild<QLabel*>(u"notFoundLine"_s));
        velmora::SnackBarHost::find(m_window.get())->clear();
        card->findChild<QPushButton*>(u"undoButton"_s)->click();
        QTRY_VERIFY(snack().startsWith(u"Couldn’t undo: "_s));
        // A failed undo leaves the domain marked as not found, so the same button can be used to
        // try again.
        QVERIFY(c()->notFound().contains(u"gamma.io"_s));
        m_backend.onJson("POST", u"/person-import/unmark-notfound"_s, QJsonObject());
        card->findChild<QPushButton*>(u"undoButton"_s)->click();
        QTRY_VERIFY(!c()->notFound().contains(u"gamma.io"_s));
        // The failed try was recorded as well, so the last request is the one that succeeded.
        QCOMPARE(m_backend.requestsTo("POST", u"/person-import/unmark-notfound"_s).last().json(),
                 QJsonValue(QJsonObject{{u"domains"_s, QJsonArray{u"gamma.io"_s}}}));
        QTRY_VERIFY(card->findChild<QLineEdit*>(u"searchTerm"_s));
    }

    void newListIsCreatedAndChosen() {
        int reads = 0;
        m_backend.handle("GET", u"/contact-lists"_s, [&reads](const FakeRequest&) {
            QJsonArray lists{QJsonObject{{u"listId"_s, 4}, {u"name"_s, u"Prospects"_s}, {u"count"_s, 1}}};
            // The first read returns just list 4, and later reads add list 9. A button for list 9
            // can therefore appear only if the lists are read again after the new one is created.
            if (++reads > 1) lists.append(QJsonObject{{u"listId"_s, 9}, {u"name"_s, u"Spring fair"_s}});
            return FakeReply::json(QJsonObject{{u"lists"_s, lists}});
        });
        m_backend.onJson("POST", u"/contact-lists"_s, QJsonObject{{u"listId"_s, 9}});
        m_backend.onJson("POST", u"/person-import/process"_s, QJsonObject{{u"processed"_s, 2}});
        QVERIFY(open(aggregate({matched(u"acme.com"_s, u"Acme"_s, 2)}, {}, 2)));
        forward();
        QTRY_VERIFY(find<QRadioButton>(u"listNone"_s));
        QVERIFY(find<QRadioButton>(u"listNone"_s)->isChecked());
        QCOMPARE(find<QRadioButton>(u"list_4"_s)->text(), u"Prospects · 1 contact"_s);
        // A blank name creates nothing.
        velmora::DialogAnswers::setNextAnswer(u"   "_s);
        find<QPushButton>(u"newListButton"_s)->click();
        velmora::DialogAnswers::setNextAnswer(u"  Spring fair "_s);
        find<QPushButton>(u"newListButton"_s)->click();
        // The new list is chosen by the id from the create reply, 9, without a click on its
        // button.
        QTRY_COMPARE(c()->chosenList(), std::optional<qint64>(9));
        // A count of 1 after two dialogs shows that the blank name sent nothing. The name that was
        // sent has lost its outer spaces.
        QCOMPARE(m_backend.count("POST", u"/contact-lists"_s), 1);
        QCOMPARE(m_backend.requestsTo("POST", u"/contact-lists"_s)[0].json(),
                 QJsonValue(QJsonObject{{u"name"_s, u"Spring fair"_s}}));
        QTRY_VERIFY(find<QRadioButton>(u"list_9"_s) && find<QRadioButton>(u"list_9"_s)->isChecked());
        forward();
        QTRY_COMPARE(c()->step(), Step::doneStep);
        QCOMPARE(m_backend.requestsTo("POST", u"/person-import/process"_s)[0].json()[u"listId"_s],
                 QJsonValue(9));
    }

    void noListSendsNoListIdAndEveryId() {
        m_backend.onJson("POST", u"/person-import/process"_s, QJsonObject{{u"processed"_s, 3}});
        // The ids are out of order on purpose: the process request below must carry 3, 1, 2 as
        // given and not sorted.
        QVERIFY(open(mixed(), {3, 1, 2}));
        forward();
        QCOMPARE(c()->step(), Step::validateStep);
        // Moves on without waiting for auto-match and with domains still open, so unresolved
        // domains do not hold the wizard back.
        forward();
        QTRY_VERIFY(find<QRadioButton>(u"list_4"_s));
        find<QRadioButton>(u"list_4"_s)->click();
        QCOMPARE(c()->chosenList(), std::optional<qint64>(4));
        // Going back to "no list" must clear the choice of list 4 made just before.
        find<QRadioButton>(u"listNone"_s)->click();
        QCOMPARE(c()->chosenList(), std::nullopt);
        forward();
        QTRY_COMPARE(c()->step(), Step::doneStep);
        // The whole body is compared, so a listId key of any value, null included, would fail
        // here.
        QCOMPARE(m_backend.requestsTo("POST", u"/person-import/process"_s)[0].json(),
                 QJsonValue(QJsonObject{
                     {u"ids"_s, QJsonArray{3, 1, 2}}, {u"addToWatch"_s, true}, {u"chLookup"_s, false}}));
    }

    void processingFailureStaysOnTheListStep() {
        m_backend.onJson("POST", u"/person-import/process"_s, QJsonObject{{u"error"_s, u"boom"_s}}, 500);
        QVERIFY(open(aggregate({matched(u"acme.com"_s, u"Acme"_s, 2)}, {}, 2)));
        forward();
        QTRY_VERIFY(find<QRadioButton>(u"listNone"_s));
        forward();
        QTRY_VERIFY(snack().startsWith(u"Processing failed: "_s));
        QCOMPARE(c()->step(), Step::listStep);
        // After the failure the flag is down and the button has its old label back, so the batch
        // can be started again from the same step.
        QVERIFY(!c()->isProcessing());
        QCOMPARE(m_screen->primaryButton()->text(), u"Process batch"_s);
        QVERIFY(m_screen->primaryButton()->isEnabled());
    }

    void backWhileProcessingThenSuccessMovesOn() {
        // The delay of 300 ms leaves time to check the busy state and click Back before the reply
        // comes.
        m_backend.on("POST", u"/person-import/process"_s,
                     FakeReply::json(QJsonObject{{u"processed"_s, 3}}).after(std::chrono::milliseconds(300)));
        QVERIFY(open(mixed()));
        forward();
        // The first click leads to the validate step and this one to the list step, without
        // waiting for auto-match.
        forward();
        QTRY_VERIFY(find<QRadioButton>(u"listNone"_s));
        forward();
        QCOMPARE(m_screen->primaryButton()->text(), u"Processing…"_s);
        QVERIFY(!m_screen->primaryButton()->isEnabled());
        QVERIFY(m_screen->backButton()->isEnabled());
        m_screen->backButton()->click();
        // Back changes the step while the request goes on. When the reply succeeds, the wizard
        // moves from here straight to the report.
        QCOMPARE(c()->step(), Step::validateStep);
        QTRY_COMPARE(c()->step(), Step::doneStep);
        QCOMPARE(m_screen->stepHeader()->step(), 3);
        QTRY_VERIFY(find<QPushButton>(u"doneButton"_s));
    }

    void report_data() {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("error");  // empty: no error box
        // The error text holds markup on purpose: it must appear letter for letter, tags included.
        QTest::newRow("2 failed with an error")
            << QJsonObject{{u"processed"_s, 5},
                           {u"matched"_s, 3},
                           {u"unmatched"_s, 2},
                           {u"failed"_s, 2},
                           {u"error"_s, u"<b>2 rows</b> refused"_s}}
            << u"warning_amber"_s << u"5 processed · 3 matched to a company · 2 without a match · 2 failed."_s
            << u"<b>2 rows</b> refused"_s;
        // With 0 failed, the "failed" part is dropped from the line, while "0 without a match"
        // stays. An empty error string counts as no error.
        QTest::newRow("none failed, empty error")
            << QJsonObject{{u"processed"_s, 1},
                           {u"matched"_s, 1},
                           {u"unmatched"_s, 0},
                           {u"failed"_s, 0},
                           {u"error"_s, u""_s}}
            << u"check_circle"_s << u"1 processed · 1 matched to a company · 0 without a match."_s
            << QString();
    }
    void report() {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, icon);
        QFETCH(QString, line);
        QFETCH(QString, error);
        m_backend.onJson("POST", u"/person-import/process"_s, reply);
        QVERIFY(open(aggregate({matched(u"acme.com"_s, u"Acme"_s, 2)}, {}, 2)));
        forward();
        QTRY_VERIFY(find<QRadioButton>(u"listNone"_s));
        forward();
        QTRY_COMPARE(c()->step(), Step::doneStep);
        QVERIFY(!find<QWidget>(u"wizardFooter"_s)->isVisible());
        QCOMPARE(find<velmora::IconLabel>(u"resultIcon"_s)->iconName(), icon);
        QCOMPARE(text(u"resultLine"_s), line);
        // The error box must exist exactly when there is an error text, so both directions are
        // checked in one comparison.
        QCOMPARE(find<QWidget>(u"resultError"_s) != nullptr, !error.isEmpty());
        if (!error.isEmpty()) {
            QCOMPARE(text(u"resultErrorText"_s), error);
            QCOMPARE(find<QLabel>(u"resultErrorText"_s)->textFormat(), Qt::PlainText);
        }
    }

    void doneAnswersTrueAndTheBackArrowNothing() {
        m_backend.onJson("POST", u"/person-import/process"_s, QJsonObject{{u"processed"_s, 1}});
        QVERIFY(open(aggregate({matched(u"acme.com"_s, u"Acme"_s, 2)}, {}, 2), {1}));
        forward();
        QTRY_VERIFY(find<QRadioButton>(u"listNone"_s));
        forward();
        QTRY_VERIFY(find<QPushButton>(u"doneButton"_s));
        find<QPushButton>(u"doneButton"_s)->click();
        // The first star goes through the shared pointer and the second through the optional, so
        // has_value() has to be tested first.
        QTRY_VERIFY(m_answer->has_value() && **m_answer);

        // The second open() replaces the window and the answer, so the true from the first wizard
        // cannot satisfy the check below.
        QVERIFY(open(mixed()));
        find<QToolButton>(u"leaveButton"_s)->click();
        QTRY_VERIFY(m_answer->has_value() && !**m_answer);
        // Leaving takes the wizard's page off the navigator, and the root page alone remains.
        QCOMPARE(m_nav->depth(), 1);
    }

    void screenshots() {
        const QString dir = qEnvironmentVariable("KELVANTO_SCREENSHOTS");
        if (dir.isEmpty()) QSKIP("set KELVANTO_SCREENSHOTS to a folder to save grabs");
        QDir().mkpath(dir);
        m_backend.onJson("POST", u"/person-import/auto-resolve"_s,
                         QJsonObject{{u"resolved"_s, QJsonArray{resolved(u"beta.org"_s, u"Beta Ltd"_s)}}});
        m_backend.onJson("GET", u"/person-import/ch-search"_s,
                         QJsonObject{{u"candidates"_s, QJsonArray{QJsonObject{
                                                           {u"companyNumber"_s, u"07654321"_s},
                                                           {u"title"_s, u"GAMMA SYSTEMS LIMITED"_s},
                                                           {u"companyStatus"_s, u"active"_s},
                                                           {u"addressSnippet"_s, u"1 High St, Leeds"_s}}}}});
        m_backend.onJson("POST", u"/person-import/process"_s,
                         QJsonObject{{u"processed"_s, 7},
                                     {u"matched"_s, 5},
                                     {u"unmatched"_s, 1},
                                     {u"failed"_s, 1},
                                     {u"error"_s, u"1 row had no e-mail address"_s}});
        // Two modes, two widths and four steps give 16 images. The mode is set before the wizard
        // opens, so its widgets are built in that theme.
        for (const auto mode : {velmora::VelmoraThemeMode::light, velmora::VelmoraThemeMode::dark}) {
            velmora::VelmoraThemeService::instance().setMode(mode);
            for (const QSize size : {QSize(480, 760), QSize(1200, 760)}) {
                QVERIFY(open(mixed(), {1, 2, 3, 4, 5, 6, 7}, size));
                // The two-argument arg() fills %1 and %2 together, and the second call puts the
                // width into %3. Each name then gets the step and ".png", so a width of 480 at
                // step 1 ends in "_480_1.png".
                const QString base =
                    u"%1/batch_%2_%3_"_s.arg(dir, velmora::themeModeName(mode)).arg(size.width());
                auto grab = [&](const QString& step) {
                    // Lets pending layout and paint events run before the grab. A failed save
                    // returns from the lambda alone: the test is marked as failed, but the loop
                    // goes on.
                    QCoreApplication::processEvents();
                    QVERIFY(m_window->grab().save(base + step + u".png"_s));
                };
                QTRY_VERIFY(find<QLabel>(u"batchSummary"_s));
                grab(u"1"_s);
                forward();
                QTRY_VERIFY(c()->autoMatchAttempted());
                // gamma.io stays open after auto-match, so a search on its card shows a candidate
                // in the grab of step 2.
                m_screen->card(u"gamma.io"_s)->findChild<QPushButton*>(u"searchButton"_s)->click();
                QTRY_VERIFY(m_screen->card(u"gamma.io"_s)->candidates().has_value());
                grab(u"2"_s);
                forward();
                QTRY_VERIFY(find<QRadioButton>(u"listNone"_s));
                grab(u"3"_s);
                forward();
                QTRY_VERIFY(find<QPushButton>(u"doneButton"_s));
                grab(u"4"_s);
                // Closes this wizard before the mode or size changes. The reset in cleanup() then
                // finds an empty pointer, which does no harm.
                m_window.reset();
            }
        }
    }
};

QTEST_MAIN(TstProcessBatchScreen)
#include "tst_process_batch_screen.moc"
