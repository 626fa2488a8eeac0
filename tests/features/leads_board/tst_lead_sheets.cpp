/*
 * Drives the dialogs for creating a lead and for matching a lead to a company against a fake
 * backend, and checks the requests that arrive as well as the faces, labels and fields on show. A
 * test registers its replies first, then opens a sheet through a helper that starts a coroutine
 * and hands back the live dialog, then types or clicks and waits for a signal or for the
 * coroutine's flag. The coroutine writes the sheet's outcome into the test's own variables, so
 * those must stay alive until the sheet has closed. Environment, repository and page are built
 * anew for each test.
 */
#include "leads_env.h"

#include "await_task.h"
#include "core/api/outcome_unknown.h"

#include "features/company/data/backend_company_repository.h"
#include "features/leads/board/create_lead_sheet.h"
#include "features/leads/lead_page/match_company_sheet.h"
#include "velmora_design/velmora_kit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <atomic>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

// Builds one search hit in the backend's shape. The status defaults to active, so a test names it
// only when it matters, and the fixed address turns up again in the expected subtitle.
QJsonObject company(const QString& number, const QString& title, const QString& status = u"active"_s) {
    return {{u"company_number"_s, number},
            {u"title"_s, title},
            {u"company_status"_s, status},
            {u"address_snippet"_s, u"1 High Street, Leeds"_s}};
}

// The id 42 ties this lead to the PUT /leads/42 replies below. Organisation and email are the two
// inputs of the start query, and std::nullopt stands for a field that is absent, as opposed to
// blank.
Lead leadWith(std::optional<QString> organisation, std::optional<QString> email) {
    Lead l;
    l.leadId = 42;
    l.stageId = 1;
    l.title = u"Enquiry"_s;
    l.organisation = std::move(organisation);
    l.contactEmail = std::move(email);
    return l;
}

}  // namespace

// The create-lead and match-company sheets: what they send and what they show.
class TstLeadSheets : public QObject {
    Q_OBJECT

    std::unique_ptr<LeadsEnv> env;
    // Built on env's ApiClient, so it has to be released before env.
    std::unique_ptr<BackendCompanyRepository> companies;
    // Handed to the navigator in init() and used as the context widget of both sheets; nothing
    // here deletes it directly.
    QWidget* page = nullptr;

    // Starts the sheet without waiting for it to close. Both result pointers are written unchecked
    // once it closes, so they must be valid. A client given as through replaces the environment's
    // own, which lets a test use a shorter timeout.
    CreateLeadSheet* openCreate(const QList<LeadStage>& stages, std::optional<bool>* result, bool* finished,
                                ApiClient* through = nullptr) {
        // The lambda captures nothing and takes everything as parameters: a coroutine copies its
        // parameters into its frame, whereas captures would live in this temporary lambda and be
        // gone after the first suspension.
        [](QWidget* context, QPointer<ApiClient> api, QList<LeadStage> s, std::optional<bool>* out,
           bool* done) -> QCoro::Task<void> {
            *out = co_await showCreateLeadSheet(context, api, s);
            *done = true;
        }(page, QPointer<ApiClient>(through ? through : env->api.get()), stages, result, finished);
        // The task has already run up to its first suspension here, so the lookup can wait for the
        // dialog to appear under the window.
        return LeadsEnv::waitForDialog<CreateLeadSheet>(env->window.get());
    }

    // Works like openCreate(), but the outcome pointers may be null, because several tests look
    // only at the open sheet and never at what it returns.
    MatchCompanySheet* openMatch(const Lead& lead, std::optional<QString>* result = nullptr,
                                 bool* finished = nullptr) {
        [](QWidget* context, QPointer<ApiClient> api, QPointer<BackendCompanyRepository> c, Lead l,
           std::optional<QString>* out, bool* done) -> QCoro::Task<void> {
            // The 150 ms is the pause between typing and searching. A check that no search has
            // gone out yet must be reached within that time.
            const auto chosen =
                co_await showMatchCompanySheet(context, api, c, l, std::chrono::milliseconds(150));
            if (out) *out = chosen;
            if (done) *done = true;
        }(page, QPointer<ApiClient>(env->api.get()), QPointer<BackendCompanyRepository>(companies.get()),
                                                    lead, result, finished);
        return LeadsEnv::waitForDialog<MatchCompanySheet>(env->window.get());
    }

    // Counts from the start of the test, not since the last check, so expected values add up
    // across sheets opened in the same test.
    int searches() const { return env->backend.count("GET", u"/companies/search"_s); }

private slots:
    // The order matters: the repository needs the started environment's client, and the page must
    // be in the navigator before a sheet opens over it.
    void init() {
        env = std::make_unique<LeadsEnv>();
        QVERIFY(env->start());
        companies = std::make_unique<BackendCompanyRepository>(*env->api);
        page = new QWidget();
        env->nav->push(page);
        // Creating a lead succeeds unless a test registers another reply for the same path, which
        // then takes the place of this one.
        env->backend.onJson("POST", u"/leads"_s, QJsonObject{{u"leadId"_s, 77}});
    }
    void cleanup() {
        // The window goes first, while the client and repository its widgets may use still exist.
        // The repository follows, and env, which owns the client, goes last.
        env->window.reset();
        companies.reset();
        env.reset();
    }

    // ---- Create ----

    void whatTheCreateSheetSends_data() {
        // The name column is typed into the contact name field, and body is the complete JSON
        // expected, so a surplus key fails a row just as a missing one does.
        QTest::addColumn<bool>("withStages");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QJsonObject>("body");
        // Nothing is picked in the stage box, so the id 5 comes from the first of the two stages
        // on offer.
        QTest::newRow("a title only: the first stage and inbound-email")
            << true << QString()
            << QJsonObject{
                   {u"title"_s, u"Acme enquiry"_s}, {u"source"_s, u"inbound-email"_s}, {u"stageId"_s, 5}};
        // With no stages the key is left out altogether, not sent as null or zero.
        QTest::newRow("no stages: no stageId")
            << false << QString()
            << QJsonObject{{u"title"_s, u"Acme enquiry"_s}, {u"source"_s, u"inbound-email"_s}};
        // The test types the same spaces into the email and organisation fields too, so this row
        // covers three keys that must be absent.
        QTest::newRow("spaces-only contact fields are not sent")
            << true << u"   "_s
            << QJsonObject{
                   {u"title"_s, u"Acme enquiry"_s}, {u"source"_s, u"inbound-email"_s}, {u"stageId"_s, 5}};
        QTest::newRow("a padded name is sent trimmed") << true << u"  Ann Lee "_s
                                                       << QJsonObject{{u"title"_s, u"Acme enquiry"_s},
                                                                      {u"source"_s, u"inbound-email"_s},
                                                                      {u"stageId"_s, 5},
                                                                      {u"contactName"_s, u"Ann Lee"_s}};
    }
    void whatTheCreateSheetSends() {
        QFETCH(bool, withStages);
        QFETCH(QString, name);
        QFETCH(QJsonObject, body);
        // The ids 5 and 6 differ from the list positions 0 and 1, so sending a position by mistake
        // would show up.
        const QList<LeadStage> stages =
            withStages ? QList<LeadStage>{LeadStage{5, u"New"_s, true}, LeadStage{6, u"Later"_s, true}}
                       : QList<LeadStage>{};
        std::optional<bool> result;
        bool finished = false;
        CreateLeadSheet* sheet = openCreate(stages, &result, &finished);
        QVERIFY(sheet);
        // The title is padded in each row, so trimming it to "Acme enquiry" is checked throughout.
        QTest::keyClicks(sheet->titleField(), u"  Acme enquiry "_s);
        QTest::keyClicks(sheet->contactNameField(), name);
        // Blank input is repeated in the other two contact fields. For "  Ann Lee " the trimmed
        // name is not empty, so blanks becomes an empty string, the other fields stay untouched
        // and only contactName is expected.
        const QString blanks = name.trimmed().isEmpty() ? name : QString();
        QTest::keyClicks(sheet->contactEmailField(), blanks);
        QTest::keyClicks(sheet->organisationField(), blanks);
        QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
        QTRY_VERIFY(finished);
        QCOMPARE(result, std::optional<bool>(true));
        const auto sent = env->backend.requestsTo("POST", u"/leads"_s);
        QCOMPARE(sent.size(), 1);
        // Compares whole objects, which is what proves that the blank fields were left out.
        QCOMPARE(sent.first().json().toObject(), body);
    }

    void aChosenStageAndSourceAreSent() {
        std::optional<bool> result;
        bool finished = false;
        CreateLeadSheet* sheet =
            openCreate({LeadStage{5, u"New"_s, true}, LeadStage{6, u"Later"_s, true}}, &result, &finished);
        QVERIFY(sheet);
        // The sources read as words; the backend's source words are what is sent.
        QStringList shown;
        // Collects the visible texts in order, so adding, renaming or moving a source fails the
        // comparison.
        for (int i = 0; i < sheet->sourceBox()->count(); ++i) shown.append(sheet->sourceBox()->itemText(i));
        QCOMPARE(shown, (QStringList{u"Inbound email"_s, u"Mailshot click"_s, u"Phone"_s, u"Referral"_s,
                                     u"Other"_s}));
        QTest::keyClicks(sheet->titleField(), u"Call back"_s);
        // Position 1 is the stage with id 6, and 6 is what the body must hold.
        sheet->stageBox()->setCurrentIndex(1);
        sheet->sourceBox()->setCurrentIndex(sheet->sourceBox()->findText(u"Phone"_s));
        // Return in the title field has to submit just as the Create button does.
        QTest::keyClick(sheet->titleField(), Qt::Key_Return);
        QTRY_VERIFY(finished);
        const QJsonObject body = env->backend.requestsTo("POST", u"/leads"_s).first().json().toObject();
        QCOMPARE(body.value(u"stageId"_s).toInt(), 6);
        QCOMPARE(body.value(u"source"_s).toString(), u"phone"_s);
    }

    // Two refusals in one sheet: the first is made locally for a blank title, the second comes
    // from the backend. The same spy serves both, so the first emission is counted before the
    // second is awaited.
    void anEmptyTitleSendsNothingAndAFailureKeepsTheValues() {
        std::optional<bool> result;
        bool finished = false;
        CreateLeadSheet* sheet = openCreate({LeadStage{5, u"New"_s, true}}, &result, &finished);
        QVERIFY(sheet);
        QTest::keyClicks(sheet->titleField(), u"   "_s);
        QSignalSpy stopped(sheet, &CreateLeadSheet::saveStopped);
        QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
        // Read without waiting, so the refusal of a blank title must emit saveStopped during the
        // click itself.
        QCOMPARE(stopped.count(), 1);
        QCOMPARE(env->snackText(), u"Give the lead a title."_s);

        env->backend.onJson("POST", u"/leads"_s, QJsonObject{{u"message"_s, u"Title taken"_s}}, 409);
        // setText() replaces the three spaces still in the field, where keyClicks() would add to
        // them.
        sheet->titleField()->setText(u"Acme"_s);
        QTest::keyClicks(sheet->contactEmailField(), u"ann@acme.co.uk"_s);
        QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
        // Checked right after the click, before the test waits for the reply, to see the saving
        // state while it lasts.
        QVERIFY(sheet->isSaving());
        QVERIFY(stopped.wait(5000));
        // The backend's "Title taken" is joined into the sentence with its first letter lowered
        // and a full stop added.
        QVERIFY(env->waitForSnack(u"Couldn’t save: title taken."_s));
        QVERIFY(sheet->isVisible());
        QVERIFY(!sheet->isSaving());
        QCOMPARE(sheet->titleField()->text(), u"Acme"_s);
        QCOMPARE(sheet->contactEmailField()->text(), u"ann@acme.co.uk"_s);
        // A 409 is a definite answer, so there is nothing to look up on the board, unlike the
        // unanswered create below.
        QCOMPARE(env->backend.count("GET", u"/leads/board"_s), 0);
        // One POST over the whole test also proves that the blank title sent none.
        QVERIFY(env->backend.count("POST", u"/leads"_s) == 1);
        sheet->reject();
        QTRY_VERIFY(finished);
        // result starts out as nullopt as well, so it is the finished flag that shows the sheet
        // really returned.
        QCOMPARE(result, std::nullopt);
    }

    // A create the server takes without answering is not called failed, and pressing Create again
    // first looks on the board: a lead that arrived is not made twice.
    void anUnansweredCreateIsLookedForBeforeItIsMadeAgain_data() {
        // In both rows the client gets no answer; they differ only in whether the backend kept the
        // lead.
        QTest::addColumn<bool>("arrived");
        QTest::newRow("the server has it") << true;
        QTest::newRow("the server lost it") << false;
    }
    void anUnansweredCreateIsLookedForBeforeItIsMadeAgain() {
        QFETCH(bool, arrived);
        ApiClientOptions o;
        o.baseUrl = env->api->baseUrl();
        // The short timeout ends the hanging request after 300 ms, well within the 5 s the test
        // waits. The base URL is the same, so both clients talk to the same fake backend.
        o.receiveTimeout = std::chrono::milliseconds(300);
        ApiClient slow(o);
        // Shared between the two handlers by value, so it stays valid for as long as the backend
        // keeps them, which is until cleanup() and thus after this function's locals are gone.
        auto made = std::make_shared<QJsonArray>();
        env->backend.handle("POST", u"/leads"_s, [made, arrived](const FakeRequest& r) {
            if (arrived) {
                // Keeps the body as it was sent and adds an id, so the board later returns the
                // same title and email for the sheet to compare with.
                QJsonObject lead = r.json().toObject();
                lead.insert(u"leadId"_s, 77);
                lead.insert(u"stageId"_s, 5);
                made->append(lead);
            }
            FakeReply never;
            // The request is taken but not answered, so the client can end it only through its
            // timeout.
            never.hang = true;
            return never;
        });
        // Reads the list when the request comes in: one lead if the create arrived, none if it was
        // lost.
        env->backend.handle("GET", u"/leads/board"_s, [made](const FakeRequest&) {
            return FakeReply::json(QJsonObject{{u"stages"_s, QJsonArray{}}, {u"leads"_s, *made}});
        });
        std::optional<bool> result;
        bool finished = false;
        CreateLeadSheet* sheet = openCreate({LeadStage{5, u"New"_s, true}}, &result, &finished, &slow);
        QVERIFY(sheet);
        QTest::keyClicks(sheet->titleField(), u"Acme"_s);
        QTest::keyClicks(sheet->contactEmailField(), u"ann@acme.co.uk"_s);
        QSignalSpy stopped(sheet, &CreateLeadSheet::saveStopped);
        QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
        QVERIFY(stopped.wait(5000));
        // The expected text comes from the shared helper, so this checks that the outcome is
        // called unknown and not the exact wording.
        QVERIFY(env->waitForSnack(maybeSentText(u"the lead"_s)));
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->titleField()->text(), u"Acme"_s);

        // Only a lost lead is to be posted again, so only then is the hanging handler replaced. In
        // the other row a second POST would hang, and the sheet would not finish.
        if (!arrived) env->backend.onJson("POST", u"/leads"_s, QJsonObject{{u"leadId"_s, 78}});
        QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
        QTRY_VERIFY(finished);
        QCOMPARE(result, std::optional<bool>(true));
        // Just one look at the board: the first press posts straight away, and the second looks
        // before it does anything else.
        QCOMPARE(env->backend.count("GET", u"/leads/board"_s), 1);
        // A lead found on the board ends the sheet with true after a single POST; a lost one needs
        // the second.
        QCOMPARE(env->backend.count("POST", u"/leads"_s), arrived ? 1 : 2);
    }

    // ---- Match ----

    void theStartQuery_data() {
        // The columns hold optionals so that rows can tell an absent field from a blank one.
        QTest::addColumn<std::optional<QString>>("organisation");
        QTest::addColumn<std::optional<QString>>("email");
        QTest::addColumn<QString>("query");
        using O = std::optional<QString>;
        // The organisation wins over a usable company email and is trimmed.
        QTest::newRow("organisation first")
            << O(u"  Acme Tools "_s) << O(u"ann@bolt.co.uk"_s) << u"Acme Tools"_s;
        // One letter is enough when it comes from the lead, although typing a single letter brings
        // up only the hint.
        QTest::newRow("a one-letter organisation") << O(u"X"_s) << O() << u"X"_s;
        // The blank organisation is passed over. The email is trimmed and lower-cased, its domain
        // becomes "bolt-works.co.uk", and cutting at the first dot leaves "bolt-works".
        QTest::newRow("a company domain: its first label")
            << O(u"  "_s) << O(u" Ann@Bolt-Works.CO.UK "_s) << u"bolt-works"_s;
        // Splitting at the first at sign would give "b@acme" instead.
        QTest::newRow("the last at sign counts") << O() << O(u"a@b@acme.com"_s) << u"acme"_s;
        // A mail provider's domain says nothing about the company, so the query stays empty; the
        // next row shows that letter case does not matter.
        QTest::newRow("a free-mail domain") << O() << O(u"ann@hotmail.co.uk"_s) << QString();
        QTest::newRow("another free-mail domain") << O() << O(u"ann@BTInternet.com"_s) << QString();
        QTest::newRow("no at sign") << O() << O(u"ann"_s) << QString();
        QTest::newRow("nothing after the at sign") << O() << O(u"ann@"_s) << QString();
        // The first label of ".acme.com" is empty, and the next one is not tried in its place.
        QTest::newRow("a domain starting with a dot") << O() << O(u"ann@.acme.com"_s) << QString();
        QTest::newRow("nothing at all") << O() << O() << QString();
    }
    void theStartQuery() {
        QFETCH(std::optional<QString>, organisation);
        QFETCH(std::optional<QString>, email);
        // QTEST compares with the row's "query" column by itself, which is why that column is not
        // fetched above.
        QTEST(initialQueryFor(leadWith(organisation, email)), "query");
    }

    void aStartQueryIsSearchedAtOnceAndNoneShowsTheHint() {
        env->backend.onJson("GET", u"/companies/search"_s,
                            QJsonObject{{u"items"_s, QJsonArray{company(u"01"_s, u"X LTD"_s)}}});
        MatchCompanySheet* sheet = openMatch(leadWith(u"X"_s, std::nullopt));
        QVERIFY(sheet);
        QTRY_COMPARE(sheet->face(), u"results"_s);
        QCOMPARE(env->backend.requestsTo("GET", u"/companies/search"_s).first().queryValue(u"q"_s), u"X"_s);
        sheet->reject();

        // The free-mail address gives no start query, so this sheet opens on the hint without
        // searching.
        MatchCompanySheet* empty = openMatch(leadWith(std::nullopt, u"ann@gmail.com"_s));
        // The lookup must return the new dialog and not the one just rejected.
        QVERIFY(empty && empty != sheet);
        QVERIFY(empty->searchField()->text().isEmpty());
        QCOMPARE(empty->face(), u"hint"_s);
        QTest::keyClicks(empty->searchField(), u"Bo"_s);
        // The 1 is the first sheet's search; this sheet's own comes only once the pause has run
        // out.
        QCOMPARE(searches(), 1);  // the pause is still running
        QTRY_COMPARE(searches(), 2);
    }

    void typingSearchesOnceAfterThePause() {
        env->backend.onJson("GET", u"/companies/search"_s, QJsonObject{{u"items"_s, QJsonArray{}}});
        MatchCompanySheet* sheet = openMatch(leadWith(std::nullopt, std::nullopt));
        QVERIFY(sheet);
        // Two letters are enough to start the pause, and the "m" starts it again. Without that
        // restart a search for "Ac" would go out as well.
        QTest::keyClicks(sheet->searchField(), u"Ac"_s);
        QTest::keyClicks(sheet->searchField(), u"m"_s);  // within the pause
        QSignalSpy done(sheet, &MatchCompanySheet::searchFinished);
        QVERIFY(done.wait(5000));
        QCOMPARE(searches(), 1);
        QCOMPARE(env->backend.requestsTo("GET", u"/companies/search"_s).first().queryValue(u"q"_s), u"Acm"_s);
        QCOMPARE(sheet->face(), u"none"_s);
        QCOMPARE(sheet->noneLabel()->text(), u"No companies found for “Acm”."_s);
        // Down to one letter: the hint at once, and no search.
        QTest::keyClick(sheet->searchField(), Qt::Key_Backspace);
        // The first Backspace leaves "Ac", which is long enough to be searched. Going down to "A"
        // must drop that pending search, and the total of 2 below confirms it.
        QTest::keyClick(sheet->searchField(), Qt::Key_Backspace);
        QCOMPARE(sheet->face(), u"hint"_s);
        // The search key searches at once, whatever the length.
        QTest::keyClick(sheet->searchField(), Qt::Key_Return);
        QVERIFY(done.wait(5000));
        QCOMPARE(searches(), 2);
        QCOMPARE(env->backend.requestsTo("GET", u"/companies/search"_s).last().queryValue(u"q"_s), u"A"_s);
    }

    void aSlowEarlierAnswerNeverReplacesANewerOne() {
        // Atomic and shared, so the count stays exact and valid wherever and for however long the
        // backend runs the handler.
        auto n = std::make_shared<std::atomic_int>(0);
        env->backend.handle("GET", u"/companies/search"_s, [n](const FakeRequest& r) {
            ++*n;
            // Each answer names the query it belongs to, "new" giving "new LTD", so the row on
            // show tells which search filled it.
            const QString q = r.queryValue(u"q"_s);
            const FakeReply reply =
                FakeReply::json(QJsonObject{{u"items"_s, QJsonArray{company(u"1"_s, q + u" LTD"_s)}}});
            return q == u"old"_s ? reply.after(std::chrono::milliseconds(400)) : reply;
        });
        MatchCompanySheet* sheet = openMatch(leadWith(std::nullopt, std::nullopt));
        QVERIFY(sheet);
        sheet->search(u"old"_s);
        // Waits until the first request has reached the backend; otherwise there might be no late
        // answer to ignore.
        QTRY_COMPARE(n->load(), 1);
        sheet->search(u"new"_s);
        QTRY_COMPARE(sheet->face(), u"results"_s);
        // The slow answer comes, before a later request that waits longer, and goes unseen.
        env->backend.on("GET", u"/leads/board"_s,
                        FakeReply::json(boardJson({}, {})).after(std::chrono::milliseconds(450)));
        // The 450 ms start later than the 400 ms of the old search, so that answer is due at least
        // 50 ms before this wait ends.
        LeadsRepository repo(*env->api);
        (void)awaitTask(repo.board());
        QCOMPARE(sheet->face(), u"results"_s);
        QCOMPARE(sheet->results()->count(), 1);
        // Takes the first label found in the row, so it relies on the company title coming before
        // the other labels.
        QVERIFY(sheet->results()->itemWidget(sheet->results()->item(0))->findChild<QLabel*>()->text() ==
                u"new LTD"_s);
    }

    // A dissolved company is used because it is the row most likely to be barred: it is marked as
    // such but must still be selectable.
    void choosingAnyRowMatchesTheLead() {
        env->backend.onJson(
            "GET", u"/companies/search"_s,
            QJsonObject{{u"items"_s, QJsonArray{company(u"0999"_s, u"OLD ACME LTD"_s, u"dissolved"_s)}}});
        env->backend.on("PUT", u"/leads/42"_s, FakeReply::empty());
        std::optional<QString> chosen;
        bool finished = false;
        MatchCompanySheet* sheet = openMatch(leadWith(u"Acme"_s, std::nullopt), &chosen, &finished);
        QVERIFY(sheet);
        QTRY_COMPARE(sheet->face(), u"results"_s);
        QWidget* row = sheet->results()->itemWidget(sheet->results()->item(0));
        QVERIFY(row->findChild<QLabel*>(u"dissolvedChip"_s));
        // Reads the full text, since what is painted may be shortened to the width of the row.
        QCOMPARE(row->findChild<velmora::ElidedLabel*>(u"resultSubtitle"_s)->fullText(),
                 u"0999 · dissolved · 1 High Street, Leeds"_s);
        sheet->choose(0);
        QTRY_VERIFY(finished);
        QCOMPARE(chosen, std::optional<QString>(u"0999"_s));
        // Number and name are both sent, and the number stays a string, so the leading zero of
        // "0999" survives.
        QCOMPARE(env->backend.requestsTo("PUT", u"/leads/42"_s).first().json().toObject(),
                 (QJsonObject{{u"companyNumber"_s, u"0999"_s}, {u"companyName"_s, u"OLD ACME LTD"_s}}));
    }

    // After a refused match, Retry goes back to searching and does not repeat the refused PUT.
    void aRefusedMatchSaysSoAndRetrySearchesAgain() {
        env->backend.onJson("GET", u"/companies/search"_s,
                            QJsonObject{{u"items"_s, QJsonArray{company(u"01"_s, u"ACME LTD"_s)}}});
        env->backend.onJson("PUT", u"/leads/42"_s, QJsonObject{{u"message"_s, u"Lead is merged"_s}}, 409);
        MatchCompanySheet* sheet = openMatch(leadWith(u"Acme"_s, std::nullopt));
        QVERIFY(sheet);
        QTRY_COMPARE(sheet->face(), u"results"_s);
        // Created before choose(), so the signal cannot be missed.
        QSignalSpy failed(sheet, &MatchCompanySheet::matchFailed);
        sheet->choose(0);
        QVERIFY(failed.wait(5000));
        QCOMPARE(sheet->face(), u"error"_s);
        QCOMPARE(sheet->errorLabel()->text(), u"Couldn’t match this lead: lead is merged."_s);
        QSignalSpy searched(sheet, &MatchCompanySheet::searchFinished);
        QTest::mouseClick(sheet->retryButton(), Qt::LeftButton);
        QVERIFY(searched.wait(5000));
        QCOMPARE(searches(), 2);
        // Still the single PUT from choose(), so Retry sent none.
        QCOMPARE(env->backend.count("PUT", u"/leads/42"_s), 1);
    }
};

QTEST_MAIN(TstLeadSheets)
#include "tst_lead_sheets.moc"
