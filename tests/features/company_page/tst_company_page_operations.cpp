// The company page's controller against the fake backend: the operations its cards call (saving
// the watched record, fetching a domain, the e-mail contact operations, the validated tick) with
// their messages, refusals that put the watch list's mirror back, and reloads that apply only the
// latest reply.
#include "company_page_env.h"
#include "core/api/outcome_unknown.h"

#include "core/util/clock.h"

using namespace kelvanto;
using namespace kelvanto::test;
using namespace std::chrono_literals;

namespace {

// The number doubles as the watch list key and as the last part of backend paths such as
// /watchlist/09876543, so the stubs and the request counts below depend on it.
const QString kNumberCompanyPageOperations = QStringLiteral("09876543");
const QString kNameCompanyPageOperations = QStringLiteral("HARBOUR LANE ANALYTICS LTD");

// Error body for refused requests. The page's messages treat its text in two ways: saves, ticks
// and contact edits show it with a lower-case first letter and a full stop, while the domain and
// contact lookups quote it as it came.
QJsonObject apiMessage(const QString& text) {
    return QJsonObject{{QStringLiteral("message"), text}};
}

}  // namespace

// Lets FakeReply travel through QTest::addColumn and QFETCH, which store their values as meta
// types. The macro has to stand outside any namespace, hence the full name.
Q_DECLARE_METATYPE(kelvanto::test::FakeReply)

class TstCompanyPageOperations : public QObject {
    Q_OBJECT

    std::unique_ptr<CompanyPageEnv> env;
    // Built from env->deps(), so it is declared after env and goes before it; cleanup() keeps the
    // same order.
    std::unique_ptr<CompanyPageController> page;
    // Bound to one controller, so loadPage() makes a new spy with each page. A test that builds
    // its page itself has no spy here.
    std::unique_ptr<QSignalSpy> messages;

    // A loaded controller for the company, watched or not.
    bool loadPage(bool watched, const QJsonArray& contacts = {}) {
        // The replies have to be in place before load() asks for them. Tests that need other
        // replies set them after loadPage(), so the load itself succeeds.
        env->serveCompany(kNumberCompanyPageOperations, kNameCompanyPageOperations, {}, contacts);
        if (watched) {
            // Watched before the controller exists, so the page starts out with the record. The
            // old website gives the tests a value that can be replaced, left unchanged or emptied.
            WatchedCompany w = watchedCompany(kNumberCompanyPageOperations, kNameCompanyPageOperations);
            w.website = QStringLiteral("https://old.example");
            env->watch(w);
        }
        page = std::make_unique<CompanyPageController>(env->deps(), kNumberCompanyPageOperations);
        // Attached before load(), so a test that ends by expecting no messages also covers the
        // load.
        messages = std::make_unique<QSignalSpy>(page.get(), &CompanyPageController::message);
        awaitTask(page->load());
        // The background contact refresh has answered (it may replace the record once).
        QSignalSpy refreshed(page.get(), &CompanyPageController::contactsChanged);
        // The event loop does not run between creating the spy and this check, so the signal
        // cannot slip past. The wait is bounded and its result dropped: a true return promises a
        // profile, not contacts, and tests that need contacts wait for them again.
        if (!page->contacts()) (void)refreshed.wait(2000);
        // Returned rather than checked here, because QVERIFY leaves the function with a plain
        // return and so does not fit one that returns bool. Callers wrap the call in QVERIFY.
        return page->profile().has_value();
    }

private slots:
    // Runs before each data row as well as each plain test, so stubs, cached contacts and the
    // watch list never carry over. If the check fails, Qt Test skips the test function.
    void init() {
        env = std::make_unique<CompanyPageEnv>();
        QVERIFY(env->start());
    }
    // The order matters: the spy watches the page, and the page works on what env handed it.
    void cleanup() {
        messages.reset();
        page.reset();
        env.reset();
    }

    // The same finder reply is used for both rows; only the watched flag decides between saving
    // the domain and merely showing it.
    void fetchDomainSavesItOnlyForAWatchedCompany_data() {
        QTest::addColumn<bool>("watched");
        QTest::addColumn<QString>("message");
        QTest::newRow("watched: saved as the website")
            << true
            << QStringLiteral(
                   "Found website (93% confidence): harbourlane.example — long-press it to confirm or "
                   "correct.");
        QTest::newRow("not watched: shown, not stored")
            << false << QStringLiteral("Found domain: harbourlane.example — watch this company to save it.");
    }
    void fetchDomainSavesItOnlyForAWatchedCompany() {
        QFETCH(bool, watched);
        QFETCH(QString, message);
        QVERIFY(loadPage(watched));
        // The finder gives its confidence as a fraction: 0.93 becomes 93% in the message and the
        // integer 93 in the stored record.
        env->backend.onJson(
            "GET", QStringLiteral("/hunter/domain"),
            QJsonObject{
                {QStringLiteral("candidates"),
                 QJsonArray{QJsonObject{{QStringLiteral("domain"), QStringLiteral("harbourlane.example")},
                                        {QStringLiteral("confidence"), 0.93}}}}});
        // Forgets the requests made while loading, so the first lookup and the PUT count below
        // belong to fetchDomain() alone.
        env->backend.clearRequests();
        awaitTask(page->fetchDomain());
        QCOMPARE(nextMessage(*messages), message);
        QCOMPARE(env->backend.requestsTo("GET", QStringLiteral("/hunter/domain"))
                     .first()
                     .queryValue(QStringLiteral("company")),
                 kNameCompanyPageOperations);
        // Holds in both rows: the page shows the domain whether or not it was stored.
        QCOMPARE(page->websiteDomain(), std::optional<QString>(QStringLiteral("harbourlane.example")));
        // Exactly one save for a watched company and none otherwise; a second PUT would fail the
        // row as well.
        QCOMPARE(env->backend.count("PUT", QStringLiteral("/watchlist/") + kNumberCompanyPageOperations), watched ? 1 : 0);
        if (watched) {
            const WatchedCompany stored = *env->watchlist->get(kNumberCompanyPageOperations);
            QCOMPARE(stored.website, std::optional<QString>(QStringLiteral("https://harbourlane.example")));
            QCOMPARE(stored.websiteConfidence, std::optional<int>(93));
            // A looked-up website stays unverified, which is why the message asks the user to
            // confirm or correct it.
            QVERIFY(!stored.websiteVerified);
        } else {
            // Nothing stored: the next load forgets it.
            QVERIFY(!env->companies->cachedContactsForCompany(kNumberCompanyPageOperations) ||
                    !env->companies->cachedContactsForCompany(kNumberCompanyPageOperations)->domain);
        }
    }

    // An empty candidate list is a successful answer with its own wording; only the 502 row quotes
    // the backend's text.
    void fetchDomainReportsNothingFoundAndFailures_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("no candidate")
            << FakeReply::json(QJsonObject{{QStringLiteral("candidates"), QJsonArray{}}})
            << QStringLiteral("Couldn’t find a website for this company.");
        QTest::newRow("backend failure") << FakeReply::json(apiMessage(QStringLiteral("Finder down")), 502)
                                         << QStringLiteral("Couldn’t fetch the domain: Finder down");
    }
    void fetchDomainReportsNothingFoundAndFailures() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, message);
        QVERIFY(loadPage(false));
        env->backend.on("GET", QStringLiteral("/hunter/domain"), reply);
        awaitTask(page->fetchDomain());
        QCOMPARE(nextMessage(*messages), message);
        // The company is not watched here, so no saved website can supply a domain and the value
        // must stay empty.
        QVERIFY(!page->websiteDomain());
    }

    void savingANewWebsiteStoresItsBareHost_data() {
        QTest::addColumn<QString>("website");
        QTest::addColumn<QString>("domain");
        QTest::newRow("scheme, www and a path") << QStringLiteral("https://www.Harbour-Lane.example/about/us")
                                                << QStringLiteral("Harbour-Lane.example");
        QTest::newRow("bare host") << QStringLiteral("harbourlane.example")
                                   << QStringLiteral("harbourlane.example");
        QTest::newRow("unchanged website leaves the contacts alone")
            << QStringLiteral("https://old.example") << QString();
        QTest::newRow("emptied website leaves the contacts alone") << QString() << QString();
    }
    void savingANewWebsiteStoresItsBareHost() {
        QFETCH(QString, website);
        QFETCH(QString, domain);
        // One contact is loaded so the test can tell a changed domain from a replaced contact
        // record.
        QVERIFY(loadPage(true, QJsonArray{contactJson(QStringLiteral("grace@harbourlane.example"))}));
        const std::optional<CompanyContacts> before = page->contacts();
        WatchedCompany updated = *page->watched();
        // The column is a plain QString, so an empty string stands for "no website" and is turned
        // into an empty optional here.
        updated.website = website.isEmpty() ? std::nullopt : std::optional<QString>(website);
        awaitTask(page->saveWatched(updated));
        // The page and the watch list each have to show the new website; checking one would not
        // prove the other.
        QCOMPARE(page->watched()->website, updated.website);
        QCOMPARE(env->watchlist->get(kNumberCompanyPageOperations)->website, updated.website);
        if (domain.isEmpty()) {
            QCOMPARE(page->contacts(), before);
        } else {
            QCOMPARE(page->contacts()->domain, std::optional<QString>(domain));
            // The new domain must reach the cached contacts too, not just the copy the page is
            // showing.
            QCOMPARE(env->companies->cachedContactsForCompany(kNumberCompanyPageOperations)->domain,
                     std::optional<QString>(domain));
            QCOMPARE(page->contacts()->contacts.size(), 1);  // the contacts stay with the domain
        }
        // A save that works is silent; the user sees the result on the cards.
        QVERIFY(messages->isEmpty());
    }

    // The status decides what happens to the edit: 403 and 422 are final refusals and undo it,
    // while 503 leaves it standing to be sent later. The stands column carries that difference
    // into the checks.
    void aRefusedSavePutsTheMirrorBackAndSaysWhy_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("stands");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused") << 403 << false << QStringLiteral("Couldn’t save: read-only record.");
        QTest::newRow("invalid") << 422 << false << QStringLiteral("Couldn’t save: read-only record.");
        // Not taken yet: it waits in the watch list's outbox and goes once the server takes it.
        QTest::newRow("unavailable: waits and stands")
            << 503 << true
            << waitsToBeSentText(QStringLiteral("the change"), QStringLiteral("saved"),
                                 QStringLiteral("read-only record"));
    }
    void aRefusedSavePutsTheMirrorBackAndSaysWhy() {
        QFETCH(int, status);
        QFETCH(bool, stands);
        QFETCH(QString, message);
        QVERIFY(loadPage(true));
        // Set after the page has loaded, so only the save meets this status.
        env->backend.onJson("PUT", QStringLiteral("/watchlist/*"),
                            apiMessage(QStringLiteral("Read-only record")), status);
        // A full copy, because a refusal has to restore the whole record and not just the notes.
        const WatchedCompany before = *page->watched();
        WatchedCompany updated = before;
        updated.notes = QStringLiteral("Met at the trade show");
        // Created after loading, so the signals it counts come from the save.
        QSignalSpy shown(page.get(), &CompanyPageController::watchedChanged);
        awaitTask(page->saveWatched(updated));
        QVERIFY(!shown.isEmpty());  // the cards are told either way
        // For 403 and 422 the page is back at the old record; for 503 it keeps the new notes. The
        // watch list is checked the same way on the next line.
        QCOMPARE(*page->watched(), stands ? updated : before);
        QCOMPARE(env->watchlist->get(kNumberCompanyPageOperations)->notes, stands ? updated.notes : before.notes);
        if (message.isEmpty())
            QVERIFY(messages->isEmpty());
        else
            QCOMPARE(nextMessage(*messages), message);
    }

    // Local first: an edit the backend cannot take yet shows at once, marked as waiting until it
    // is sent.
    void anEditOutOfReachShowsAtOnceMarkedUntilSent() {
        QVERIFY(loadPage(true));
        env->backend.onJson("PUT", QStringLiteral("/watchlist/*"), apiMessage(QStringLiteral("Maintenance")),
                            503);
        WatchedCompany updated = *page->watched();
        updated.notes = QStringLiteral("Met at the trade show");
        QSignalSpy waiting(page.get(), &CompanyPageController::waitingChanged);
        // A QCoro task starts running when it is called and goes on until it first has to wait.
        // Holding it without awaiting lets the next two checks look at the page before the event
        // loop can deliver a reply.
        QCoro::Task<WriteOutcome> saving = page->saveWatched(updated);
        QCOMPARE(page->watched()->notes, updated.notes);  // before the backend has answered
        QVERIFY(page->isWaiting());
        // The 503 counts as unanswered rather than refused, so the edit and its waiting mark both
        // survive the end of the task.
        QCOMPARE(awaitTask(std::move(saving)), WriteOutcome::unanswered);
        QCOMPARE(page->watched()->notes, updated.notes);
        QVERIFY(page->isWaiting());

        // The backend now accepts the change. flushPending() sends what was held back, which must
        // clear the mark without altering the notes.
        env->backend.onJson("PUT", QStringLiteral("/watchlist/*"), QJsonObject{});
        awaitTask(env->watchlist->flushPending());
        QVERIFY(!page->isWaiting());
        QVERIFY(!waiting.isEmpty());
        QCOMPARE(page->watched()->notes, updated.notes);
    }

    // The returned column says whether findContacts() yields a value. An empty contact list still
    // does; only error statuses give nothing.
    void findContactsReportsWhatCameBack_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("returned");
        // Every failure carries the same text, so the rows show that the status picks the wording:
        // 402, 429, 451 and 404 have their own sentences, and only the 500 row quotes the backend.
        const auto failure = [](int status) {
            return FakeReply::json(apiMessage(QStringLiteral("Finder said no")), status);
        };
        QTest::newRow("402 no credits") << failure(402) << QString()
                                        << QStringLiteral(
                                               "No Hunter credits left this month — contact lookup is paused "
                                               "until the monthly allowance resets.")
                                        << false;
        QTest::newRow("429 busy") << failure(429) << QString()
                                  << QStringLiteral(
                                         "Contact lookup is busy right now — please try again in a moment.")
                                  << false;
        QTest::newRow("451 restricted")
            << failure(451) << QString()
            << QStringLiteral("Contacts for this company can’t be shown (data-protection restriction).")
            << false;
        QTest::newRow("404 no data") << failure(404) << QString()
                                     << QStringLiteral("No contact data available for this company.")
                                     << false;
        QTest::newRow("other failure")
            << failure(500) << QString() << QStringLiteral("Couldn’t look up contacts: Finder said no")
            << false;
        // Both numbers in the expected message come from this reply: two entries in the list and
        // 587 credits remaining.
        const QJsonObject found{
            {QStringLiteral("domain"), QStringLiteral("harbourlane.example")},
            {QStringLiteral("contacts"), QJsonArray{contactJson(QStringLiteral("a@harbourlane.example")),
                                                    contactJson(QStringLiteral("b@harbourlane.example"))}},
            {QStringLiteral("creditsRemaining"), 587}};
        QTest::newRow("found, with credits")
            << FakeReply::json(found) << QString()
            << QStringLiteral("Found 2 contacts · 587 Hunter credits remaining.") << true;
        // The reply names no domain and no credits, so "other.example" in the message can only
        // come from the argument, and the credits part is left out.
        const QJsonObject none{{QStringLiteral("contacts"), QJsonArray{}}};
        QTest::newRow("none for a typed domain")
            << FakeReply::json(none) << QStringLiteral("other.example")
            << QStringLiteral("No contact emails found for other.example.") << true;
        QTest::newRow("none for the company")
            << FakeReply::json(none) << QString()
            << QStringLiteral("No contact emails found for this company.") << true;
    }
    void findContactsReportsWhatCameBack() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, domain);
        QFETCH(QString, message);
        QFETCH(bool, returned);
        QVERIFY(loadPage(false));
        // Taken before the lookup is stubbed, so a failed lookup can be compared with what the
        // page already showed.
        const std::optional<CompanyContacts> before = page->contacts();
        env->backend.on("GET", QStringLiteral("/hunter/contacts"), reply);
        const std::optional<CompanyContacts> result =
            awaitTask(page->findContacts(domain.isEmpty() ? std::nullopt : std::optional<QString>(domain)));
        QCOMPARE(nextMessage(*messages), message);
        QCOMPARE(result.has_value(), returned);
        if (!returned) QCOMPARE(page->contacts(), before);  // unchanged after a failure
        // A typed domain must reach the finder as a query value as well as appear in the message.
        if (!domain.isEmpty())
            QCOMPARE(env->backend.requestsTo("GET", QStringLiteral("/hunter/contacts"))
                         .first()
                         .queryValue(QStringLiteral("domain")),
                     domain);
    }

    // The page starts with two contacts, one looked up and one hand-typed. Keeping the manual ones
    // leaves 1, removing all leaves 0.
    void clearingContactsSaysWhatWasKept_data() {
        QTest::addColumn<bool>("keepManual");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("left");
        QTest::newRow("keep the hand-typed ones")
            << true << QStringLiteral("Removed the looked-up emails (kept your added ones).") << 1;
        QTest::newRow("remove all") << false << QStringLiteral("Removed all emails for this company.") << 0;
    }
    void clearingContactsSaysWhatWasKept() {
        QFETCH(bool, keepManual);
        QFETCH(QString, message);
        QFETCH(int, left);
        QVERIFY(loadPage(false,
                         QJsonArray{contactJson(QStringLiteral("found@harbourlane.example")),
                                    contactJson(QStringLiteral("mine@harbourlane.example"), {}, {}, true)}));
        // loadPage() may return before the contacts are there. Clearing too early would make the
        // count at the end say nothing about what was removed.
        QTRY_COMPARE(page->contactListOrEmpty().size(), 2);
        env->backend.onJson("PUT", QStringLiteral("/companies/*/contacts"), QJsonObject{});
        const std::optional<CompanyContacts> result = awaitTask(page->clearContacts(keepManual));
        QVERIFY(result);
        QCOMPARE(nextMessage(*messages), message);
        QCOMPARE(page->contactListOrEmpty().size(), left);
    }

    // One refusal is run through three operations; the operation string selects the call, and each
    // has its own opening words.
    void contactEditsReportFailuresInWords_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("message");
        QTest::newRow("add") << QStringLiteral("add")
                             << QStringLiteral("Couldn’t add the email: quota reached.");
        QTest::newRow("remove") << QStringLiteral("remove")
                                << QStringLiteral("Couldn’t remove the email: quota reached.");
        QTest::newRow("clear") << QStringLiteral("clear")
                               << QStringLiteral("Couldn’t remove the emails: quota reached.");
    }
    void contactEditsReportFailuresInWords() {
        QFETCH(QString, operation);
        QFETCH(QString, message);
        QVERIFY(loadPage(false, QJsonArray{contactJson(QStringLiteral("found@harbourlane.example"))}));
        QTRY_VERIFY(page->contacts().has_value());
        // The 409 arrives with "Quota reached", which the messages show as "quota reached.".
        env->backend.onJson("PUT", QStringLiteral("/companies/*/contacts"),
                            apiMessage(QStringLiteral("Quota reached")), 409);
        std::optional<CompanyContacts> result;
        if (operation == QStringLiteral("add"))
            result = awaitTask(
                page->addManualEmail(QStringLiteral("new@harbourlane.example"), std::nullopt, std::nullopt));
        else if (operation == QStringLiteral("remove"))
            result = awaitTask(page->deleteContact(QStringLiteral("found@harbourlane.example")));
        else
            result = awaitTask(page->clearContacts(false));
        QVERIFY(!result);
        QCOMPARE(nextMessage(*messages), message);
        // Starting from one contact, 1 is the right count for each operation: a failed add must
        // not leave 2, and a failed remove or clear must not leave 0.
        QCOMPARE(page->contactListOrEmpty().size(), 1);
    }

    void tickingValidatedShowsAtOnceAndTakesTheAnswer() {
        QVERIFY(loadPage(true));
        env->backend.onJson(
            "PUT", QStringLiteral("/watchlist/*/validated"),
            QJsonObject{{QStringLiteral("validated"), true},
                        {QStringLiteral("validated_at"), QStringLiteral("2025-02-03T10:00:00Z")},
                        {QStringLiteral("validated_by"), QStringLiteral("sam@kelvanto.test")}});
        // Keeps a copy of the record at each signal. A signal spy would only count them, and
        // reading the page afterwards would show just the final state.
        QList<WatchedCompany> seen;
        QObject watching;
        // The connection ends with the local watching object, which is destroyed before seen. The
        // page lives on until cleanup(), so without that context a late signal would write to a
        // list that is gone.
        connect(page.get(), &CompanyPageController::watchedChanged, &watching,
                [&] { seen.append(*page->watched()); });
        awaitTask(page->toggleValidatedDetail(true));
        // (The box's own copy may show in between: the page follows the watch list.)
        QVERIFY(seen.size() >= 2);
        QCOMPARE(seen.last(), *page->watched());
        // The first copy is the local tick: it already has a time but no name, because who
        // validated arrives only with the backend's answer.
        QVERIFY(seen.first().validated);  // at once, before the answer
        QVERIFY(seen.first().validatedAt.has_value());
        QVERIFY(!seen.first().validatedBy);
        // The final record takes the name from the reply, so the answer has replaced the local
        // guess.
        QCOMPARE(page->watched()->validatedBy, std::optional<QString>(QStringLiteral("sam@kelvanto.test")));
        QVERIFY(messages->isEmpty());
    }

    void aRefusedTickIsPutBack() {
        QVERIFY(loadPage(true));
        env->backend.onJson("PUT", QStringLiteral("/watchlist/*/validated"),
                            apiMessage(QStringLiteral("Admins only")), 403);
        // Compared as a whole afterwards, so the time set along with the local tick has to
        // disappear too.
        const WatchedCompany before = *page->watched();
        awaitTask(page->toggleValidatedDetail(true));
        QCOMPARE(*page->watched(), before);
        QVERIFY(!env->watchlist->get(kNumberCompanyPageOperations)->validated);
        QCOMPARE(nextMessage(*messages), QStringLiteral("Couldn’t update validation: admins only."));
    }

    // Builds its own page instead of using loadPage(), because the special profile handler must be
    // there before the first load.
    void aReloadAppliesOnlyTheLatestReply() {
        env->serveCompany(kNumberCompanyPageOperations, kNameCompanyPageOperations);
        // The first profile request answers late with an older name; the second at once.
        int asked = 0;
        // Takes over the profile path that serveCompany() set up. The call number decides the
        // reply: request 1 gets the old name after 600 ms, later ones the current name at once.
        env->backend.handle("GET", QStringLiteral("/companies/") + kNumberCompanyPageOperations, [&asked](const FakeRequest&) {
            ++asked;
            const QString name = asked == 1 ? QStringLiteral("OLD NAME LTD") : kNameCompanyPageOperations;
            FakeReply reply = FakeReply::json(registerProfile(kNumberCompanyPageOperations, name));
            return asked == 1 ? reply.after(600ms) : reply;
        });
        page = std::make_unique<CompanyPageController>(env->deps(), kNumberCompanyPageOperations);
        QSignalSpy finished(page.get(), &CompanyPageController::loadFinished);
        auto first = page->load();
        // Makes sure the first request has reached the backend before the second load starts;
        // otherwise the slow reply could go to the wrong load.
        QTRY_COMPARE(asked, 1);
        awaitTask(page->load());
        QCOMPARE(page->profile()->companyName, kNameCompanyPageOperations);
        // The overtaken load is awaited as well, so the name is checked again once it has ended
        // and not only while it was pending.
        awaitTask(std::move(first));
        QCOMPARE(page->profile()->companyName, kNameCompanyPageOperations);
        // Two loads but one loadFinished: the overtaken load must not announce itself, and the
        // page must not be left showing as loading.
        QCOMPARE(finished.count(), 1);
        QVERIFY(!page->isLoading());
    }
};

// The test class sits in a .cpp file with Q_OBJECT, so the generated moc file is included below
// it.
QTEST_MAIN(TstCompanyPageOperations)
#include "tst_company_page_operations.moc"
