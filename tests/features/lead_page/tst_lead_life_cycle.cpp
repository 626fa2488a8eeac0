/*
 * Drives the lead page through archive, snooze, promote, match, delete and merge, and checks the
 * requests sent, the messages shown and whether the page closes. Each test gets a fresh
 * GroupsUiEnv from init; it registers fake replies, opens lead 42, queues answers for the dialogs
 * it expects, then runs an action and waits for actionFinished. Replies can be registered again in
 * mid-test, which is how a reload comes to see a changed lead. The services, the beta flag and the
 * snack bar's time scale are global, so cleanup puts them back.
 */
#include "features/groups_ui/groups_ui_env.h"
#include "features/leads_board/leads_env.h"

#include "core/features/beta_features.h"
#include "features/company/data/backend_company_repository.h"
#include "features/company/map_company_sheet.h"
#include "features/leads/lead_page/lead_detail_screen.h"
#include "features/leads/lead_page/lead_header.h"
#include "features/leads/lead_page/lead_page_services.h"
#include "features/leads/lead_page/lead_page_text.h"
#include "features/leads/lead_page/lead_reason_dialog.h"
#include "features/leads/lead_page/match_company_sheet.h"
#include "features/leads/lead_page/merge_lead_sheet.h"

#include <QApplication>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QWidgetAction>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

// The life-cycle actions of the lead page against the fake backend, with the watch list and the
// group store (in the Firestore emulator) that a promotion files the company into.
class TstLeadLifeCycle : public QObject {
    Q_OBJECT

    std::unique_ptr<GroupsUiEnv> env;
    // Built on the api owned by env, so it has to be released before env is.
    std::unique_ptr<BackendCompanyRepository> companies;

    // Dereferences env, so it can be used only between init and cleanup.
    FakeBackend& backend() { return *env->backend; }

    // Calling this again replaces what the next load returns. Tests do so just before an action
    // that reloads the page, to stand for the server's state after the change.
    void serveLead(const QJsonObject& extra, const QJsonArray& activities = {}) {
        backend().onJson("GET", u"/leads/42"_s, leadJson(42, 1, u"Acme enquiry"_s, extra));
        backend().onJson("GET", u"/leads/42/activities"_s, QJsonObject{{u"activities"_s, activities}});
        backend().onJson(
            "GET", u"/leads/stages"_s,
            QJsonObject{{u"stages"_s, QJsonArray{stageJson(1, u"New"_s), stageJson(2, u"Talking"_s)}}});
    }

    // The spy is attached before the push, so a load that ends quickly is still counted. Returns
    // null when no load ends within five seconds, so callers check the result before using it.
    LeadDetailScreen* openPage() {
        Lead l;
        l.leadId = 42;
        l.title = u"Lead"_s;
        auto* page = new LeadDetailScreen(l);
        QSignalSpy loaded(page, &LeadDetailScreen::loadFinished);
        env->navigator->push(page);
        if (!loaded.wait(5000)) return nullptr;
        return page;
    }

    // Runs `action` and waits for it to end; false when it did not.
    static bool act(LeadDetailScreen* page, const std::function<void()>& action) {
        // An action may end before the call returns, for example when nothing is sent. wait() sees
        // only later signals, so the count is looked at first; without that, such an action would
        // time out after ten seconds.
        QSignalSpy done(page, &LeadDetailScreen::actionFinished);
        action();
        return done.count() > 0 || done.wait(10000);
    }

    // Returns a copy of the first group with that name as the store holds it at this moment. Group
    // writes arrive asynchronously, so a check for a new group has to be retried.
    std::optional<Group> groupNamed(const QString& name) const {
        for (const Group& g : env->groups->currentGroups())
            if (g.name == name) return g;
        return std::nullopt;
    }

    // Messages in the order they were shown, for the current test only. Tests that expect two
    // messages rely on this order.
    QStringList snacksSeen;

private slots:
    // A failure here makes Qt Test skip all the test functions, so without the emulator the run
    // stops at once instead of failing test by test.
    void initTestCase() { QVERIFY(!useFirestoreEmulator().isEmpty()); }

    // The flag and the time scale are set before the window exists, and the services are installed
    // before a page can be opened. The environment starts with one group, Customers, and no Deals
    // group, so a Deals group found later was made by the test's own promotion.
    void init() {
        BetaFeatures::resetForTests();
        // Queued messages follow one another quickly; each is recorded as it shows.
        velmora::SnackBarHost::setTimeScaleForTests(0.01);
        env = std::make_unique<GroupsUiEnv>();
        QVERIFY(env->start({{u"cust"_s, u"Customers"_s, {u"01234567"_s}}}));
        companies = std::make_unique<BackendCompanyRepository>(*env->api);
        LeadPageServices::install({env->api.get(), companies.get(), env->watchlist.get(), env->groups.get()});
        // Company lookups fail with 404 unless a test registers a more specific route, as
        // findingTheRealCompany does for one number.
        backend().onJson("GET", u"/companies/*"_s, QJsonObject{}, 404);
        snacksSeen.clear();
        // The host is looked up from the window, so this can only follow a successful start.
        connect(velmora::SnackBarHost::find(env->window.get()), &velmora::SnackBarHost::messageShown, this,
                [this](const QString& t) { snacksSeen << t; });
    }
    // The window goes first so that open pages are destroyed while their services still exist. The
    // installed pointers are then cleared before the objects they point to are freed: the company
    // repository, then env with its api, watch list and groups.
    void cleanup() {
        env->window.reset();
        LeadPageServices::install({});
        companies.reset();
        env.reset();
        BetaFeatures::resetForTests();
        velmora::SnackBarHost::setTimeScaleForTests(1);
    }

    // ---- The menu ----

    void theMenu_data() {
        // Snooze and unsnooze do not depend on the flag, while merge and delete need it. Merge is
        // offered on an open lead only; delete also on a merged one. Archived and promoted leads
        // have an empty menu even with the flag on.
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("beta");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("open, flag off") << u"open"_s << false << QStringList{u"snooze"_s};
        QTest::newRow("open, flag on")
            << u"open"_s << true << QStringList{u"snooze"_s, u"merge"_s, u"delete"_s};
        QTest::newRow("snoozed, flag off") << u"snoozed"_s << false << QStringList{u"unsnooze"_s};
        QTest::newRow("merged, flag on") << u"merged"_s << true << QStringList{u"delete"_s};
        QTest::newRow("merged, flag off") << u"merged"_s << false << QStringList{};
        QTest::newRow("archived") << u"archived"_s << true << QStringList{};
        QTest::newRow("promoted") << u"promoted"_s << true << QStringList{};
    }
    void theMenu() {
        QFETCH(QString, status);
        QFETCH(bool, beta);
        QFETCH(QStringList, values);
        // Set before the page is opened, so that the page is built with the flag already in place.
        BetaFeatures::set(beta);
        serveLead({{u"status"_s, status}});
        LeadDetailScreen* page = openPage();
        QVERIFY(page);
        QCOMPARE(page->menuValues(), values);
        // An empty menu is not offered: a button that opens nothing is not shown.
        QCOMPARE(!page->moreButton()->isHidden(), !values.isEmpty());
        // A merged lead is a record of where it went: nothing more is logged against it.
        auto* add = page->findChild<QPushButton*>(u"addToTimelineButton"_s);
        QVERIFY(add);
        QCOMPARE(!add->isHidden(), status != u"merged"_s);
        if (!values.contains(u"delete"_s)) return;
        // "Delete lead" reads in the error colour, text and icon.
        page->moreButton()->click();
        // Declared outside the retry because the menu appears after the click: each try looks it
        // up again by object name until it is found and visible.
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = page->findChild<QMenu*>(u"leadMenu"_s)) != nullptr && menu->isVisible());
        QAction* del = menu->findChild<QAction*>(u"menu_delete"_s);
        QVERIFY(del);
        // The entry is drawn by a widget inside the action, so its text is found on a label there
        // and its colour is checked through the label's tone property.
        auto* entry = qobject_cast<QWidgetAction*>(del);
        QVERIFY(entry);
        QLabel* text = nullptr;
        for (QLabel* l : entry->defaultWidget()->findChildren<QLabel*>())
            if (l->text() == u"Delete lead"_s) text = l;
        QVERIFY(text);
        QCOMPARE(text->property("velmoraTone").toString(), u"error"_s);
        menu->close();
    }

    // ---- Archive, snooze, put back ----

    void archiving() {
        serveLead({});
        backend().on("POST", u"/leads/42/archive"_s, FakeReply::empty());
        LeadDetailScreen* page = openPage();
        QVERIFY(page);
        // A tap outside the dialog answers nothing: nothing is sent.
        velmora::DialogAnswers::setNextAnswer(QVariant());
        // An invalid QVariant stands for a dismissed dialog. The action still has to report its
        // end, or act would time out here.
        QVERIFY(act(page, [&] { page->archive(); }));
        QCOMPARE(backend().count("POST", u"/leads/42/archive"_s), 0);
        QPointer<LeadDetailScreen> guard(page);
        // Three spaces are a given answer, unlike the dismissal above: the request is sent, but
        // the blank reason is trimmed away and the body is an empty object with no reason key.
        velmora::DialogAnswers::setNextAnswer(u"   "_s);
        QVERIFY(act(page, [&] { page->archive(); }));
        QCOMPARE(backend().requestsTo("POST", u"/leads/42/archive"_s).first().json().toObject(),
                 QJsonObject());
        QTRY_VERIFY(snacksSeen.contains(u"Lead archived."_s));
        // The pointer turns null when the page is deleted, which happens some time after the
        // action ends, hence the retry.
        QTRY_VERIFY(!guard);
    }

    void snoozingAndPuttingBack() {
        serveLead({});
        backend().on("POST", u"/leads/42/snooze"_s, FakeReply::empty());
        backend().on("POST", u"/leads/42/unsnooze"_s, FakeReply::empty());
        LeadDetailScreen* page = openPage();
        QVERIFY(page);
        // Served before the action runs, because the page reloads the lead after a successful
        // snooze and must then find it snoozed.
        serveLead({{u"status"_s, u"snoozed"_s}});
        velmora::DialogAnswers::setNextAnswer(u"  too early "_s);
        QVERIFY(act(page, [&] { page->runMenuAction(u"snooze"_s); }));
        // Spaces around the reason are cut: "  too early " is sent as "too early".
        QCOMPARE(backend().requestsTo("POST", u"/leads/42/snooze"_s).first().json().toObject(),
                 (QJsonObject{{u"reason"_s, u"too early"_s}}));
        QTRY_VERIFY(snacksSeen.contains(u"Snoozed — it returns when they engage again."_s));
        // The menu follows the reloaded status, so it now offers the way back and nothing else.
        QCOMPARE(page->menuValues(), QStringList{u"unsnooze"_s});

        serveLead({});
        // No dialog answer is queued, since putting a lead back asks no question.
        QVERIFY(act(page, [&] { page->runMenuAction(u"unsnooze"_s); }));
        QTRY_VERIFY(snacksSeen.contains(u"Back on the board."_s));
        QCOMPARE(page->lead().status, u"open"_s);
    }

    // A refused life-cycle change keeps the page on the lead and says why.
    void aRefusedChangeKeepsThePage_data() {
        // One row for each action, with the status under which it applies. An invalid answer marks
        // an action that shows no dialog. The backend's "Read only" is expected inside the
        // sentence as "read only.", with a small first letter and a full stop.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QString>("snack");
        QTest::newRow("archive") << u"archive"_s << u"open"_s << QByteArray("POST") << u"/leads/42/archive"_s
                                 << QVariant(u"gone quiet"_s) << u"Couldn’t archive the lead: read only."_s;
        QTest::newRow("snooze") << u"snooze"_s << u"open"_s << QByteArray("POST") << u"/leads/42/snooze"_s
                                << QVariant(u"too early"_s) << u"Couldn’t snooze the lead: read only."_s;
        QTest::newRow("put back") << u"unsnooze"_s << u"snoozed"_s << QByteArray("POST")
                                  << u"/leads/42/unsnooze"_s << QVariant()
                                  << u"Couldn’t put the lead back: read only."_s;
        QTest::newRow("delete") << u"delete"_s << u"merged"_s << QByteArray("DELETE") << u"/leads/42"_s
                                << QVariant(true) << u"Couldn’t delete the lead: read only."_s;
    }
    void aRefusedChangeKeepsThePage() {
        QFETCH(QString, action);
        QFETCH(QString, status);
        QFETCH(QByteArray, method);
        QFETCH(QString, route);
        QFETCH(QVariant, answer);
        QFETCH(QString, snack);
        BetaFeatures::set(true);
        serveLead({{u"status"_s, status}});
        // The body has its text under "message", and the page has to put that text in the snack.
        backend().onJson(method, route, QJsonObject{{u"message"_s, u"Read only"_s}}, 403);
        LeadDetailScreen* page = openPage();
        QVERIFY(page);
        // Put back has no question to answer, so nothing is queued that would be left over for a
        // later dialog.
        if (answer.isValid()) velmora::DialogAnswers::setNextAnswer(answer);
        QVERIFY(act(page, [&] {
            // Archive is not one of the menu's values, so it is called on the page directly.
            if (action == u"archive"_s)
                page->archive();
            else
                page->runMenuAction(action);
        }));
        // Exactly one request shows that the action really reached the backend and was not tried
        // again after the refusal.
        QCOMPARE(backend().count(method, route), 1);
        QTRY_VERIFY2(snacksSeen.contains(snack), qPrintable(snacksSeen.join(u'|')));
        QCOMPARE(env->navigator->current(), page);
    }

    // ---- Promote ----

    void promotingWatchesAndFilesUnderDeals() {
        serveLead({{u"companyNumber"_s, u"01234567"_s}, {u"companyName"_s, u"Acme Ltd"_s}});
        backend().onJson("POST", u"/leads/42/promote"_s, QJsonObject{{u"dealId"_s, 900}});
        LeadDetailScreen* page = openPage();
        QVERIFY(page);
        QPointer<LeadDetailScreen> guard(page);
        velmora::DialogAnswers::setNextAnswer(true);
        QVERIFY(act(page, [&] { page->promote(); }));
        QTRY_VERIFY(!guard);
        QTRY_VERIFY(snacksSeen.contains(u"Promoted to a deal, and added to your watch list under \"Deals\"."_s));
        // The entry is filled from the lead alone: it takes the lead's company name, has no
        // industry codes and is not marked as validated.
        const std::optional<WatchedCompany> watched = env->watchlist->get(u"01234567"_s);
        QVERIFY(watched);
        QCOMPARE(watched->companyName, u"Acme Ltd"_s);
        QVERIFY(watched->sicCodes.isEmpty());
        QVERIFY(!watched->validated);
        // Deals did not exist before, so filing has to create the group as well as add the number.
        // The change comes through the store asynchronously, so it is retried.
        QTRY_VERIFY(groupNamed(u"Deals"_s) && groupNamed(u"Deals"_s)->companyNumbers.contains(u"01234567"_s));
        QVERIFY(!groupNamed(u"Customers"_s)->companyNumbers.contains(u"01234567"_s));
    }

    void anEntryAlreadyWatchedStaysAsItWas() {
        env->watch(u"01234567"_s, u"Kept name"_s);
        serveLead({{u"companyNumber"_s, u"01234567"_s}, {u"companyName"_s, u"Acme Ltd"_s}});
        backend().onJson("POST", u"/leads/42/promote"_s, QJsonObject{{u"dealId"_s, 900}});
        LeadDetailScreen* page = openPage();
        QVERIFY(page);
        velmora::DialogAnswers::setNextAnswer(true);
        QVERIFY(act(page, [&] { page->promote(); }));
        // The lead calls the company "Acme Ltd" but the entry keeps "Kept name". With no PUT
        // counted, the entry was left alone and not rewritten with the same values.
        QCOMPARE(env->watchlist->get(u"01234567"_s)->companyName, u"Kept name"_s);
        QCOMPARE(backend().count("PUT", u"/watchlist/01234567"_s), 0);
        // The closing message is the same as for a new entry.
        QTRY_VERIFY(
            snacksSeen.contains(u"Promoted to a deal, and added to your watch list under \"Deals\"."_s));
    }

    void aRefusedWatchListAddStillClosesWithTwoMessages() {
        serveLead({{u"companyNumber"_s, u"01234567"_s}});
        backend().onJson("POST", u"/leads/42/promote"_s, QJsonObject{{u"dealId"_s, 900}});
        // The promotion itself succeeds; only the step after it is refused. The deal already
        // exists by then, so the page still has to close.
        backend().onJson("PUT", u"/watchlist/01234567"_s, QJsonObject{{u"error"_s, u"refused"_s}}, 400);
        LeadDetailScreen* page = openPage();
        QVERIFY(page);
        QPointer<LeadDetailScreen> guard(page);
        velmora::DialogAnswers::setNextAnswer(true);
        QVERIFY(act(page, [&] { page->promote(); }));
        QTRY_VERIFY(!guard);
        QTRY_COMPARE(snacksSeen.size(), 2);
        QVERIFY(snacksSeen[0].startsWith(u"Deal created, but adding to the watch list failed: "_s));
        QCOMPARE(snacksSeen[1], u"Promoted to a deal."_s);
        // Filing comes after the watch list step and is skipped when that step fails, so no Deals
        // group is created.
        QVERIFY(!groupNamed(u"Deals"_s));
    }

    void aFailedFilingStillClosesWithTwoMessages() {
        serveLead({{u"companyNumber"_s, u"01234567"_s}});
        backend().onJson("POST", u"/leads/42/promote"_s, QJsonObject{{u"dealId"_s, 900}});
        LeadDetailScreen* page = openPage();
        QVERIFY(page);
        // Signing the group store out makes the filing fail while the watch list, which goes
        // through the backend, keeps working. It is done after the page has loaded, so just the
        // promotion is affected.
        env->groups->store().setSignedInUser(std::nullopt);
        velmora::DialogAnswers::setNextAnswer(true);
        QVERIFY(act(page, [&] { page->promote(); }));
        QTRY_COMPARE(snacksSeen.size(), 2);
        QVERIFY(snacksSeen[0].startsWith(u"Deal created, but filing it under Deals failed: "_s));
        QCOMPARE(snacksSeen[1], u"Promoted to a deal."_s);
        // The watch list entry made before the failed filing is kept; it is not rolled back.
        QVERIFY(env->watchlist->get(u"01234567"_s));
    }

    void aFailedPromotionKeepsThePage() {
        serveLead({{u"companyNumber"_s, u"01234567"_s}});
        backend().onJson("POST", u"/leads/42/promote"_s,
                         QJsonObject{{u"error"_s, u"A lead needs a company"_s}}, 400);
        LeadDetailScreen* page = openPage();
        QVERIFY(page);
        velmora::DialogAnswers::setNextAnswer(true);
        QVERIFY(act(page, [&] { page->promote(); }));
        QCOMPARE(env->navigator->current(), page);
        QCOMPARE(snacksSeen.size(), 1);
        // The message is meant for the user, so the technical prefix of an error's text must not
        // appear in it.
        QVERIFY(!snacksSeen[0].contains(u"Exception: "_s));
        // The watch list is touched only after the deal is created, so a refused promotion leaves
        // no entry behind.
        QVERIFY(!env->watchlist->get(u"01234567"_s));
    }

    void aSecondPromoteWhileTheFirstRunsDoesNothing() {
        serveLead({{u"companyNumber"_s, u"01234567"_s}});
        // The 400 ms delay keeps the first promotion running while the checks below look at the
        // disabled buttons and try a second one.
        backend().on("POST", u"/leads/42/promote"_s,
                     FakeReply::json(QJsonObject{{u"dealId"_s, 900}}).after(std::chrono::milliseconds(400)));
        LeadDetailScreen* page = openPage();
        QVERIFY(page);
        velmora::DialogAnswers::setNextAnswer(true);
        // A spare answer: if the second promotion did ask its question, it would be confirmed at
        // once and show up as a second request.
        velmora::DialogAnswers::setNextAnswer(true);
        QSignalSpy done(page, &LeadDetailScreen::actionFinished);
        page->promote();
        QTRY_COMPARE(backend().count("POST", u"/leads/42/promote"_s), 1);
        QVERIFY(!page->promoteButton()->isEnabled());
        QVERIFY(!page->moreButton()->isEnabled());
        // A disabled button ignores the click, which proves nothing about the method itself. The
        // direct call after it checks that promote also turns away a second run.
        QTest::mouseClick(page->promoteButton(), Qt::LeftButton);
        page->promote();
        QVERIFY(done.wait(5000));
        QCOMPARE(backend().count("POST", u"/leads/42/promote"_s), 1);
    }

    // Covers both ways out of the match sheet: dismissing it, and choosing a company, after which
    // the promotion goes on to its question.
    void promotingAnUnmatchedLeadMatchesFirst() {
        serveLead({{u"organisation"_s, u"Acme"_s}});
        backend().onJson("GET", u"/companies/search"_s,
                         QJsonObject{{u"items"_s, QJsonArray{QJsonObject{{u"company_number"_s, u"01234567"_s},
                                                                         {u"title"_s, u"ACME LTD"_s}}}}});
        backend().on("PUT", u"/leads/42"_s, FakeReply::empty());
        LeadDetailScreen* page = openPage();
        QVERIFY(page);
        // Dismissing the match sheet ends the action without a question.
        QSignalSpy done(page, &LeadDetailScreen::actionFinished);
        // Called without act, because the sheet opens in the middle of the action and the test has
        // to handle it before the action can end.
        page->promote();
        auto* sheet = LeadsEnv::waitForDialog<MatchCompanySheet>(env->window.get());
        QVERIFY(sheet);
        sheet->reject();
        QVERIFY(done.wait(5000));
        QVERIFY(velmora::DialogAnswers::lastTitle() != u"Promote to a deal?"_s);
        QCOMPARE(backend().count("POST", u"/leads/42/promote"_s), 0);

        page->promote();
        sheet = LeadsEnv::waitForDialog<MatchCompanySheet>(env->window.get());
        QVERIFY(sheet);
        QTRY_COMPARE(sheet->results()->count(), 1);
        // From here on the lead has its company number, as it would after the match is saved. The
        // page reloads it between the match and the question.
        serveLead({{u"companyNumber"_s, u"01234567"_s}});
        const int loadsBefore = backend().count("GET", u"/leads/42"_s);
        // Declining the question lets the test see that it was reached without creating a deal, so
        // the promote count stays at 0.
        velmora::DialogAnswers::setNextAnswer(false);
        sheet->choose(0);
        QVERIFY(done.wait(5000));
        QCOMPARE(backend().count("GET", u"/leads/42"_s), loadsBefore + 1);
        QCOMPARE(velmora::DialogAnswers::lastTitle(), u"Promote to a deal?"_s);
        QCOMPARE(backend().count("POST", u"/leads/42/promote"_s), 0);
    }

    // ---- Find real company ----

    // "Find real company" on a lead held under an unverified number opens the register search for
    // its name; a company chosen and confirmed there is merged in, and the page reloads the lead
    // and says so. A sheet closed without a choice changes nothing.
    void findingTheRealCompany_data() {
        QTest::addColumn<bool>("choose");
        QTest::addColumn<int>("merges");  // the dry run, then the merge itself
        QTest::addColumn<int>("reloads");
        QTest::addColumn<QString>("snack");
        // Choosing gives two merge requests and one reload of the lead; closing the sheet gives
        // none of either and no message.
        QTest::newRow("a chosen company is mapped and the lead reloads")
            << true << 2 << 1 << u"Matched to Companies House."_s;
        QTest::newRow("a closed sheet changes nothing") << false << 0 << 0 << QString();
    }
    void findingTheRealCompany() {
        QFETCH(bool, choose);
        QFETCH(int, merges);
        QFETCH(int, reloads);
        QFETCH(QString, snack);
        serveLead({{u"companyNumber"_s, u"XX00000001"_s}, {u"companyName"_s, u"Acme Widgets"_s}});
        backend().onJson("GET", u"/companies/01234567"_s,
                         QJsonObject{{u"company_number"_s, u"01234567"_s},
                                     {u"company_name"_s, u"ACME WIDGETS LIMITED"_s},
                                     {u"company_status"_s, u"active"_s}});
        backend().onJson(
            "GET", u"/companies/search"_s,
            QJsonObject{{u"items"_s, QJsonArray{QJsonObject{{u"company_number"_s, u"01234567"_s},
                                                            {u"title"_s, u"ACME WIDGETS LIMITED"_s},
                                                            {u"company_status"_s, u"active"_s}}}}});
        // The dry run and the merge itself use the same route, so both get this reply.
        backend().on(
            "POST", u"/companies/merge"_s,
            FakeReply::text(R"({"loser": "XX00000001", "winner": "01234567", "loserName": "Acme Widgets",
                                     "winnerName": "ACME WIDGETS LIMITED", "moved": {"deal": 1}})",
                            200, "application/json"));
        LeadDetailScreen* page = openPage();
        QVERIFY(page);
        QPushButton* find = page->header()->findRealCompanyButton();
        QVERIFY(find->isVisible());
        // Opening the page has already loaded the lead, so reloads are counted from here.
        const int loadsBefore = backend().count("GET", u"/leads/42"_s);
        QSignalSpy done(page, &LeadDetailScreen::actionFinished);
        find->click();
        MapCompanySheet* sheet = LeadsEnv::waitForDialog<MapCompanySheet>(env->window.get());
        QVERIFY(sheet);
        // The search runs by itself when the sheet opens. Waiting for its results makes sure that
        // there is a row to click.
        QTRY_COMPARE(sheet->resultFace(), u"results"_s);
        QCOMPARE(backend().requestsTo("GET", u"/companies/search"_s).first().query.queryItemValue(u"q"_s),
                 u"Acme Widgets"_s);
        if (choose) {
            QListView* results = sheet->resultsView();
            const QRect r = results->visualRect(results->model()->index(0, 0));
            // Clicks the first row 20 pixels from its left edge at half its height. The view draws
            // its rows itself, so there is no child widget to click, and the click has to go to
            // the viewport.
            QTest::mouseClick(results->viewport(), Qt::LeftButton, {},
                              r.topLeft() + QPoint(20, r.height() / 2));
            MapConfirmDialog* confirm = nullptr;
            // The confirmation is a top-level window, so it is looked for among all of them. The
            // cast on the last line gives both returns the same type, which the lambda needs.
            const auto shownConfirm = [] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<MapConfirmDialog*>(w); d && d->isVisible()) return d;
                return static_cast<MapConfirmDialog*>(nullptr);
            };
            QTRY_VERIFY((confirm = shownConfirm()) != nullptr);
            QTest::mouseClick(confirm->findChild<QPushButton*>(u"mapConfirm"_s), Qt::LeftButton);
        } else {
            sheet->reject();
        }
        QVERIFY(done.count() > 0 || done.wait(10000));
        QCOMPARE(backend().count("POST", u"/companies/merge"_s), merges);
        QCOMPARE(backend().count("GET", u"/leads/42"_s), loadsBefore + reloads);
        // A message that must not appear cannot be waited for, so its absence is checked once,
        // after the action has ended. An expected one may show a little later and is retried.
        if (snack.isEmpty())
            QVERIFY2(!snacksSeen.contains(u"Matched to Companies House."_s),
                     qPrintable(snacksSeen.join(u'|')));
        else
            QTRY_VERIFY2(snacksSeen.contains(snack), qPrintable(snacksSeen.join(u'|')));
        QCOMPARE(env->navigator->current(), page);
    }

    // ---- Delete ----

    void theDeleteQuestionCountsEntries_data() {
        // Only 1 takes the singular "entry"; 0 and 2 both read "entries".
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0
                              << u"“T” and its 0 timeline entries will be deleted. This cannot be undone."_s;
        QTest::newRow("one") << 1
                             << u"“T” and its 1 timeline entry will be deleted. This cannot be undone."_s;
        QTest::newRow("two") << 2
                             << u"“T” and its 2 timeline entries will be deleted. This cannot be undone."_s;
    }
    void theDeleteQuestionCountsEntries() {
        QFETCH(int, n);
        Lead l;
        l.title = u"T"_s;
        QTEST(deleteLeadQuestion(l, n), "text");
    }

    // The dialog's confirming button says what it does twice: its word and a bin.
    void theDeleteButtonCarriesABin() {
        BetaFeatures::set(true);
        serveLead({});
        LeadDetailScreen* page = openPage();
        QVERIFY(page);
        QSignalSpy done(page, &LeadDetailScreen::actionFinished);
        // No answer is queued, so the real dialog opens and its buttons can be examined. It has to
        // be closed by hand below, or the action would not end.
        page->runMenuAction(u"delete"_s);
        velmora::ConfirmDialog* dialog = nullptr;
        const auto shown = [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<velmora::ConfirmDialog*>(w); d && d->isVisible()) return d;
            return static_cast<velmora::ConfirmDialog*>(nullptr);
        };
        QTRY_VERIFY((dialog = shown()) != nullptr);
        QCOMPARE(dialog->confirmButton()->text(), u"Delete"_s);
        QVERIFY(!dialog->confirmButton()->icon().isNull());
        // Cancelling ends the action like any other outcome, but sends no delete.
        dialog->cancelButton()->click();
        QVERIFY(done.count() > 0 || done.wait(5000));
        QCOMPARE(backend().count("DELETE", u"/leads/42"_s), 0);
    }

    void deletingAMergedLeadClosesThePage() {
        BetaFeatures::set(true);
        serveLead({{u"status"_s, u"merged"_s}});
        backend().on("DELETE", u"/leads/42"_s, FakeReply::empty());
        LeadDetailScreen* page = openPage();
        QVERIFY(page);
        QPointer<LeadDetailScreen> guard(page);
        // The same action is run twice on one page: a refusal sends nothing and leaves the page
        // usable, then a confirmation sends exactly one request and closes it.
        velmora::DialogAnswers::setNextAnswer(false);
        QVERIFY(act(page, [&] { page->runMenuAction(u"delete"_s); }));
        QCOMPARE(backend().count("DELETE", u"/leads/42"_s), 0);
        velmora::DialogAnswers::setNextAnswer(true);
        QVERIFY(act(page, [&] { page->runMenuAction(u"delete"_s); }));
        QCOMPARE(backend().count("DELETE", u"/leads/42"_s), 1);
        QTRY_VERIFY(!guard);
    }

    // ---- Merge ----

    void mergingIntoADealAfterItsPreview() {
        BetaFeatures::set(true);
        serveLead({});
        // The board holds the lead being merged as well as another one, and the deals board adds
        // one deal, so the sheet has both kinds of target to list.
        backend().onJson(
            "GET", u"/leads/board"_s,
            boardJson(QJsonArray{stageJson(1, u"New"_s)},
                      QJsonArray{leadJson(42, 1, u"Acme enquiry"_s), leadJson(43, 1, u"Acme again"_s)}));
        backend().onJson(
            "GET", u"/deals/board"_s,
            QJsonObject{{u"stages"_s, QJsonArray{}},
                        {u"deals"_s, QJsonArray{QJsonObject{{u"dealId"_s, 7},
                                                            {u"stageId"_s, 1},
                                                            {u"title"_s, u"Acme deal"_s},
                                                            {u"companyNumber"_s, u"01234567"_s}}}}});
        // Serves both the preview and the real merge. The preview lines come from it: one activity
        // moved gives "1 timeline entry", and contact_email gives "the missing email".
        backend().onJson(
            "POST", u"/leads/42/merge"_s,
            QJsonObject{{u"activitiesMoved"_s, 1}, {u"fieldsFilled"_s, QJsonArray{u"contact_email"_s}}});
        LeadDetailScreen* page = openPage();
        QVERIFY(page);
        QPointer<LeadDetailScreen> guard(page);
        QSignalSpy done(page, &LeadDetailScreen::actionFinished);
        page->runMenuAction(u"merge"_s);
        auto* sheet = LeadsEnv::waitForDialog<MergeLeadSheet>(env->window.get());
        QVERIFY(sheet);
        // The rows come from the two boards, so tapping has to wait until both are loaded.
        QTRY_VERIFY(!sheet->isLoading());
        QSignalSpy previewed(sheet, &MergeLeadSheet::previewFinished);
        // Tapping a row asks the backend for a preview. Row 1 is the deal, which the first preview
        // line confirms.
        sheet->tapRow(1);
        QVERIFY(previewed.wait(5000));
        QCOMPARE(sheet->previewLines(),
                 (QStringList{u"Into “Acme deal”"_s, u"•  1 timeline entry will be there afterwards"_s,
                              u"•  fills in the missing email"_s}));
        QTest::mouseClick(sheet->mergeButton(), Qt::LeftButton);
        QVERIFY(done.wait(5000));
        const auto sent = backend().requestsTo("POST", u"/leads/42/merge"_s);
        // The first request is the preview and the second the merge. Only the last one is compared
        // in full: it names deal 7 and has dryRun false, so the change is really made.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.last().json().toObject(),
                 (QJsonObject{{u"targetType"_s, u"deal"_s}, {u"targetId"_s, 7}, {u"dryRun"_s, false}}));
        QTRY_VERIFY(!guard);
    }
};

// The class is declared in a source file, so the generated moc code has to be included at the end,
// after the class it describes.
QTEST_MAIN(TstLeadLifeCycle)
#include "tst_lead_life_cycle.moc"
