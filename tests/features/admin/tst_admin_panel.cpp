// The Admin Panel: its saved open sections, the refresh of every watched company (fresh, from the
// cache, failing, and with the list changing under it), the health and SendGrid checks and the
// heading summaries.
#include "admin_env.h"

#include "features/admin/error_log/error_log_screen.h"
#include "features/admin/panel/admin_panel_logic.h"
#include "features/admin/panel/admin_refresh_all.h"
#include "features/admin/panel/admin_screen.h"
#include "features/admin/widgets/admin_panel_widgets.h"
#include "features/sendgrid/data/sendgrid_repository.h"
#include "platform/preferences/preferences.h"
#include "velmora_design/toggle_switch.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QToolButton>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

// Pads to eight digits with leading zeros, so 7 becomes "00000007". The tests use the result both
// as the key of the local boxes and as the last part of the request path, so the two must keep the
// same form.
QString number(int i) {
    return u"%1"_s.arg(i, 8, 10, QLatin1Char('0'));
}

// A null status leaves the company_status key out of the reply altogether, which is how a test
// gets a profile without a status. The next due date is the same for each profile, 30 September
// 2026, and the status test below compares against it.
QJsonObject profile(const QString& name, const QJsonValue& status = u"active"_s, bool overdue = false) {
    QJsonObject o{{u"company_name"_s, name},
                  {u"accounts"_s, QJsonObject{{u"overdue"_s, overdue}, {u"next_due"_s, u"2026-09-30"_s}}}};
    if (!status.isNull()) o.insert(u"company_status"_s, status);
    return o;
}

// The stored name "Old 1", "Old 2" and so on differs from the "Fresh Name" of the default reply,
// so a test can tell from the name alone whether a company was refreshed. No refresh time is set
// here.
WatchedCompany watched(int i, const QString& status = u"active"_s) {
    return WatchedCompany(number(i), u"Old %1"_s.arg(i),
                          QDateTime(QDate(2025, 1, 1), QTime(9, 0), QTimeZone::utc()), status);
}

// The company numbers asked for, taken from the recorded requests. The 11 characters cut off are
// "/companies/", so "/companies/00000002" gives "00000002". Repeated reads stay in the list, so
// its size also shows when a company was fetched twice.
QStringList profileReads(const FakeBackend& b) {
    QStringList out;
    for (const FakeRequest& r : b.requestsTo("GET", u"/companies/*"_s)) out.append(r.path.mid(11));
    return out;
}

}  // namespace

// Tests that need a backend or a panel call start() first, which builds a new environment for that
// test alone; the ones that only check a text or parsing function never touch env. Functions
// ending in _data supply the rows for the test of the same name, which Qt Test then runs once per
// row.
class TstAdminPanel : public QObject {
    Q_OBJECT

    std::unique_ptr<AdminEnv> env;

    // Writes straight into the local box and not through the repository, so no PUT reaches the
    // fake backend and the tests can count the PUTs of the run itself. The box is keyed by company
    // number: a second call for the same number replaces the row.
    void watch(const WatchedCompany& c) { HiveBoxes::watchlistBox().put(c.companyNumber, c.toMap()); }

    // Pushes a new panel and waits until it has read its saved sections, since checking them
    // earlier could see the state before the restore. The spy is connected before the push so that
    // the signal can't be missed. Returns null after five seconds without it, so callers verify
    // the pointer before using it.
    AdminScreen* openPanel() {
        auto* panel = new AdminScreen(env->auth());
        QSignalSpy restored(panel, &AdminScreen::restored);
        env->nav->push(panel);
        if (!restored.wait(5000)) return nullptr;
        return panel;
    }

    // Runs the refresh without a panel and waits for its closing text. The owner is handed over as
    // a QPointer, which turns null when the object is destroyed; callers keep theirs on the stack
    // until the run has ended.
    std::optional<QString> runRefresh(QObject* owner) {
        return awaitTask(refreshAllWatched(QPointer<QObject>(owner), QPointer(env->watchlist.get()),
                                           QPointer(env->companies.get())));
    }

    // Must succeed before a test uses env. With reachable false the backend can't be reached,
    // which is how the offline tests get their state. The replies set here are defaults: tests add
    // replies for single company numbers or replace a path afterwards.
    bool start(bool reachable = true) {
        env = std::make_unique<AdminEnv>();
        if (!env->start(u"Boss@Example.com"_s, reachable)) return false;
        // The list comes from the local mirror (the backend busy), so what a run saved shows there.
        env->backend.on("GET", u"/watchlist"_s, FakeReply::json(QJsonObject{{u"message"_s, u"busy"_s}}, 503));
        // Echoes the sent body back, so a save succeeds with exactly what the run wrote.
        env->backend.handle("PUT", u"/watchlist/*"_s,
                            [](const FakeRequest& r) { return FakeReply::json(r.json()); });
        env->backend.onJson("GET", u"/companies/*"_s, profile(u"Fresh Name"_s));
        return true;
    }

private slots:
    // Qt Test calls this after each test and each data row, also when a check has failed halfway.
    // For tests that never called start() the pointer is already null and the reset does nothing.
    void cleanup() { env.reset(); }

    void savedSectionsAreReadLeniently_data() {
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<QStringList>("open");
        // Only "users=1" counts here: "email=0" and "data=yes" are closed because their value
        // isn't 1, "foo" is no section of the panel, "=1" has an empty key and "data" has no '='
        // at all.
        QTest::newRow("odd entries skipped, anything but 1 closes")
            << QStringList{u"users=1"_s, u"email=0"_s, u"foo=1"_s, u"=1"_s, u"data"_s, u"data=yes"_s}
            << QStringList{u"users"_s};
        // The entries are applied in order: data is opened by the first and closed again by the
        // third, which leaves email as the one open section.
        QTest::newRow("a later entry for a key wins")
            << QStringList{u"data=1"_s, u"email=1"_s, u"data=0"_s} << QStringList{u"email"_s};
        // Splitting at the last '=' gives the keys "diagnostics=x" and "automation=", both with
        // the value 1. Neither is the key of a section, so nothing opens.
        QTest::newRow("a key holding '=' is split at the last one")
            << QStringList{u"diagnostics=x=1"_s, u"automation==1"_s} << QStringList{};
        QTest::newRow("no preference") << QStringList{} << QStringList{};
    }
    void savedSectionsAreReadLeniently() {
        QFETCH(QStringList, saved);
        QFETCH(QStringList, open);
        QStringList opened;
        // The result can hold closed sections too, so only those marked open are gathered. No row
        // expects more than one open section, so the order of the result plays no part.
        for (const auto& [key, isOpen] : restoreExpanded(saved))
            if (isOpen) opened.append(key);
        QCOMPARE(opened, open);
    }

    void openSectionsSurviveReopeningThePanel() {
        QVERIFY(start());
        AdminScreen* panel = openPanel();
        QVERIFY(panel);
        for (const AdminGroup& g : adminGroups()) QVERIFY(!panel->section(g.key)->isExpanded());
        // Opening the panel must not write the preference; it appears with the first click on a
        // heading.
        QVERIFY(!Preferences::contains(kAdminPanelExpandedKey));

        AdminSection* data = panel->section(u"data"_s);
        QTest::mouseClick(data->heading(), Qt::LeftButton);
        QVERIFY(data->isExpanded());
        QTest::mouseClick(data->heading(), Qt::LeftButton);
        // Opening and closing one section saves the state of all five, in the order of the panel,
        // with closed ones written as 0 and not left out.
        QCOMPARE(
            Preferences::stringList(kAdminPanelExpandedKey),
            (QStringList{u"users=0"_s, u"data=0"_s, u"email=0"_s, u"automation=0"_s, u"diagnostics=0"_s}));

        QTest::mouseClick(panel->section(u"users"_s)->heading(), Qt::LeftButton);
        QTest::mouseClick(panel->section(u"diagnostics"_s)->heading(), Qt::LeftButton);
        // The first panel goes away with the pop, so what the second one shows can only come from
        // the saved preference.
        env->nav->pop();
        AdminScreen* again = openPanel();
        QVERIFY(again);
        QVERIFY(again->section(u"users"_s)->isExpanded());
        QVERIFY(again->section(u"diagnostics"_s)->isExpanded());
        QVERIFY(!again->section(u"data"_s)->isExpanded());
        // An entry inside a restored section has to be really visible: isVisible() is true only if
        // its parents are shown as well.
        QVERIFY(again->entry(u"Backend health"_s)->isVisible());
    }

    void refreshCountsDoneAndFailed_data() {
        QTest::addColumn<int>("companies");
        QTest::addColumn<int>("failing");
        QTest::addColumn<QString>("status");
        QTest::newRow("empty list") << 0 << 0 << u"Refreshed 0 companies"_s;
        // The refused companies are the numbers 0 and 7 (i * 7 for i = 0 and 1), so 42 watched
        // companies give 40 refreshed and 2 failed.
        QTest::newRow("forty-two, two refused") << 42 << 2 << u"Refreshed 40 companies, 2 failed"_s;
    }
    void refreshCountsDoneAndFailed() {
        QFETCH(int, companies);
        QFETCH(int, failing);
        QFETCH(QString, status);
        QVERIFY(start());
        for (int i = 0; i < companies; ++i) watch(watched(i));
        // These 404 replies for single numbers take the place of the default profile reply; the
        // other companies still get "Fresh Name".
        for (int i = 0; i < failing; ++i)
            env->backend.onJson("GET", u"/companies/"_s + number(i * 7),
                                QJsonObject{{u"message"_s, u"gone"_s}}, 404);
        QObject owner;
        QCOMPARE(runRefresh(&owner), std::optional<QString>(status));
        // One read per company, the refused ones included: a refusal is counted and neither
        // retried nor allowed to stop the companies after it.
        QCOMPARE(profileReads(env->backend).size(), companies);
        if (companies > 0) {
            // Number 1 is not among the refused 0 and 7, so it must carry the new name. The time
            // is compared exactly, which needs Clock::now() to give the same moment during the run
            // and here.
            const WatchedCompany fresh = *env->watchlist->get(number(1));
            QCOMPARE(fresh.companyName, u"Fresh Name"_s);
            QCOMPARE(fresh.lastRefreshed, std::optional<QDateTime>(Clock::now()));
            // A refused company keeps the name it had.
            QCOMPARE(env->watchlist->get(number(0))->companyName, u"Old 0"_s);
        }
    }

    void aFailedListReadEndsTheRun() {
        QVERIFY(start());
        // A refusal (403) is treated unlike the 503 set in start(): there the run goes on with the
        // local mirror, here it must end before any company is read.
        env->backend.onJson("GET", u"/watchlist"_s, QJsonObject{{u"message"_s, u"no"_s}}, 403);
        QObject owner;
        const std::optional<QString> status = runRefresh(&owner);
        QVERIFY(status);
        // The text is shown to the user, so the name of an exception type must not leak into it.
        QVERIFY2(status->startsWith(u"Refresh failed: "_s) && !status->contains(u"Exception"_s), qPrintable(*status));
        QVERIFY(profileReads(env->backend).isEmpty());
    }

    // Company 1 has a cached profile and company 2 has none, so the run counts nothing as
    // refreshed, one as failed and one as taken from the cache. The cached name is still saved,
    // but the refresh time stays empty because the data didn't come from the server.
    void offlineACachedProfileIsReportedAsSuchWithoutStampingIt() {
        QVERIFY(start(false));
        WatchedCompany cached = watched(1);
        cached.notes = u"call back"_s;
        watch(cached);
        watch(watched(2));
        // The cache keeps the profile one level down, under the key "profile", with the same field
        // names as the backend's reply.
        HiveBoxes::companiesBox().put(
            number(1), QVariantMap{{u"profile"_s, QVariantMap{{u"company_name"_s, u"Cached Name"_s}}}});
        QObject owner;
        QCOMPARE(runRefresh(&owner),
                 std::optional<QString>(
                     u"Refreshed 0 companies, 1 failed; 1 from cached data (server unreachable)"_s));
        const WatchedCompany after = *env->watchlist->get(number(1));
        QCOMPARE(after.companyName, u"Cached Name"_s);
        QVERIFY(!after.lastRefreshed);
        // The refresh may change only what the profile supplies; the team's note has to survive
        // it.
        QCOMPARE(after.notes, std::optional<QString>(u"call back"_s));
        QCOMPARE(env->watchlist->get(number(2))->companyName, u"Old 2"_s);
    }

    // "Refresh all" keeps a company's shown name by the watch list's rule: the register's name, in
    // the letter case the team holds it; a different name from the register replaces it.
    void refreshAllKeepsTheHeldLetterCaseOfTheRegistersName_data() {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("kept");
        QTest::newRow("only the case differs") << u"Harbour Lane Ltd"_s << u"Harbour Lane Ltd"_s;
        QTest::newRow("another name") << u"Harbour Lane Data Ltd"_s << u"HARBOUR LANE LTD"_s;
    }
    // The register's reply is "HARBOUR LANE LTD" in both rows. "Harbour Lane Ltd" equals it when
    // case is ignored and stays as held; "Harbour Lane Data Ltd" is a different name and gives way
    // to the register's spelling, capitals included.
    void refreshAllKeepsTheHeldLetterCaseOfTheRegistersName() {
        QFETCH(QString, held);
        QFETCH(QString, kept);
        QVERIFY(start());
        watch(WatchedCompany(number(1), held, QDateTime(QDate(2025, 1, 1), QTime(9, 0), QTimeZone::utc()),
                             u"active"_s));
        env->backend.onJson("GET", u"/companies/"_s + number(1), profile(u"HARBOUR LANE LTD"_s));
        QObject owner;
        QCOMPARE(runRefresh(&owner), std::optional<QString>(u"Refreshed 1 company"_s));
        QCOMPARE(env->watchlist->get(number(1))->companyName, kept);
    }

    void aProfileWithoutStatusKeepsTheOldOneButTakesNameAndOverdue() {
        QVERIFY(start());
        watch(watched(1, u"liquidation"_s));
        // The null status makes profile() omit the key, and the last argument marks the accounts
        // as overdue. The stored "liquidation" must therefore stay while the name, the overdue
        // mark and the due date are taken over.
        env->backend.onJson("GET", u"/companies/"_s + number(1),
                            profile(u"Renamed Ltd"_s, QJsonValue(), true));
        QObject owner;
        QCOMPARE(runRefresh(&owner), std::optional<QString>(u"Refreshed 1 company"_s));
        const WatchedCompany after = *env->watchlist->get(number(1));
        QCOMPARE(after.status, std::optional<QString>(u"liquidation"_s));
        QCOMPARE(after.companyName, u"Renamed Ltd"_s);
        QVERIFY(after.accountsOverdue);
        QCOMPARE(after.accountsNextDue, std::optional<QDate>(QDate(2026, 9, 30)));
    }

    // A reply without a name (here, a profile read from the cache without one) never blanks the
    // company's name for everybody.
    void aProfileWithoutANameKeepsTheNameHeld_data() {
        QTest::addColumn<bool>("reachable");
        QTest::newRow("backend reply") << true;
        QTest::newRow("cached profile") << false;
    }
    void aProfileWithoutANameKeepsTheNameHeld() {
        QFETCH(bool, reachable);
        QVERIFY(start(reachable));
        watch(watched(1));
        // The two rows cover both forms of a missing name: the backend sends an empty string, the
        // cached profile lacks the key. Both carry the status "dissolved", which shows that the
        // profile was used although its name was not.
        if (reachable)
            env->backend.onJson("GET", u"/companies/"_s + number(1), profile(u""_s, u"dissolved"_s));
        else
            HiveBoxes::companiesBox().put(
                number(1), QVariantMap{{u"profile"_s, QVariantMap{{u"company_status"_s, u"dissolved"_s}}}});
        QObject owner;
        // Only the presence of a text is checked, as an online and a cached run end with different
        // ones.
        QVERIFY(runRefresh(&owner));
        const WatchedCompany after = *env->watchlist->get(number(1));
        QCOMPARE(after.companyName, u"Old 1"_s);
        QCOMPARE(after.status, std::optional<QString>(u"dissolved"_s));
    }

    // The run must look at each company's stored row again when its turn comes. Working from the
    // list read at the start would overwrite the note on the second company and bring the third
    // one back.
    void editsAndRemovalsDuringTheRunAreKept() {
        QVERIFY(start());
        for (int i = 1; i <= 3; ++i) watch(watched(i));
        // While the first company is being fetched, a note is written on the second and the third
        // leaves the list, as the watch list screen would do meanwhile.
        env->backend.handle("GET", u"/companies/"_s + number(1), [this](const FakeRequest&) {
            WatchedCompany edited = watched(2);
            edited.notes = u"written meanwhile"_s;
            watch(edited);
            HiveBoxes::watchlistBox().remove(number(3));
            return FakeReply::json(profile(u"Fresh Name"_s));
        });
        QObject owner;
        // The company that left the list counts neither as refreshed nor as failed.
        QCOMPARE(runRefresh(&owner), std::optional<QString>(u"Refreshed 2 companies"_s));
        QCOMPARE(env->watchlist->get(number(2))->notes, std::optional<QString>(u"written meanwhile"_s));
        QCOMPARE(env->watchlist->get(number(2))->companyName, u"Fresh Name"_s);
        QVERIFY(!env->watchlist->get(number(3)));
        // One save each for companies 1 and 2. The edit inside the handler went straight to the
        // box and adds none, so a third PUT would mean the removed company had been saved again.
        QCOMPARE(env->backend.count("PUT", u"/watchlist/*"_s), 2);
    }

    // The panel owns the run, so closing it must stop both further reads and the saving of a reply
    // still on its way. Company 1 is read and saved, company 2 is read but not saved, and
    // companies 3 and 4 are never asked for.
    void closingThePanelMidRunSendsNothingMore() {
        QVERIFY(start());
        for (int i = 1; i <= 4; ++i) watch(watched(i));
        AdminScreen* panel = openPanel();
        QVERIFY(panel);
        // The pop in the handler leads to the panel's deletion, so from then on only this guard
        // may be looked at and not the raw pointer.
        QPointer<AdminScreen> guard(panel);
        env->backend.handle("GET", u"/companies/"_s + number(2), [this](const FakeRequest&) {
            env->nav->pop();  // the back arrow while the second company is on its way
            return FakeReply::json(profile(u"Fresh Name"_s));
        });
        QTest::mouseClick(panel->section(u"data"_s)->heading(), Qt::LeftButton);
        panel->entry(u"Refresh all watched companies"_s)->activate();
        QTRY_VERIFY(!guard);
        QTRY_COMPARE(profileReads(env->backend), (QStringList{number(1), number(2)}));
        env->backend.onJson("GET", u"/health"_s, QJsonObject{});
        // A full round trip to the backend gives a run that had wrongly gone on the time to send
        // its next request. Without it the counts below could pass simply by being checked too
        // early.
        awaitTask(env->api->get(u"/health"_s));  // answered after the second company
        QCOMPARE(profileReads(env->backend).size(), 2);
        QCOMPARE(env->backend.count("PUT", u"/watchlist/*"_s), 1);
    }

    void refreshShowsItsRingThenItsResult() {
        QVERIFY(start());
        watch(watched(1));
        AdminScreen* panel = openPanel();
        QVERIFY(panel);
        AdminEntry* entry = panel->entry(u"Refresh all watched companies"_s);
        QCOMPARE(entry->subtitle(), u"Re-fetch every company from Companies House"_s);
        QSignalSpy finished(panel, &AdminScreen::refreshAllFinished);
        entry->activate();
        // The busy state is set within activate() itself, before any reply, which is what lets the
        // second activation be turned away.
        QVERIFY(entry->isBusy());
        entry->activate();  // a second tap while it runs does nothing
        QVERIFY(finished.wait(5000));
        QVERIFY(!entry->isBusy());
        QCOMPARE(entry->subtitle(), u"Refreshed 1 company"_s);
        // The section's heading repeats the result, so it can be read with the section closed.
        QCOMPARE(panel->section(u"data"_s)->summary(), u"Refreshed 1 company"_s);
        // A single read confirms that the second tap started no run of its own.
        QCOMPARE(profileReads(env->backend).size(), 1);
    }

    void healthTexts_data() {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("status");
        QTest::newRow("no service named")
            << true << QJsonObject{{u"status"_s, u"ok"_s}} << u"OK — reachable"_s;
        QTest::newRow("service named")
            << true << QJsonObject{{u"service"_s, u"ostravel-api"_s}} << u"OK — ostravel-api"_s;
        // With the backend out of reach the empty reply is never delivered; the row needs it only
        // to fill its column.
        QTest::newRow("refused") << false << QJsonObject{} << u"Unreachable"_s;
    }
    // The name in "service" takes the place of the word "reachable" when the backend sends one.
    // The logged error is there so that the heading has both of its parts to join.
    void healthTexts() {
        QFETCH(bool, reachable);
        QFETCH(QJsonObject, reply);
        QFETCH(QString, status);
        QVERIFY(start(reachable));
        env->backend.onJson("GET", u"/health"_s, reply);
        ErrorLog::instance().log(u"boom"_s, std::nullopt, u"API"_s, 500);
        AdminScreen* panel = openPanel();
        QVERIFY(panel);
        QSignalSpy checked(panel, &AdminScreen::healthChecked);
        panel->entry(u"Backend health"_s)->activate();
        // The interim text stands as soon as activate() returns; the final one is read only after
        // healthChecked.
        QCOMPARE(panel->healthStatus(), std::optional<QString>(u"Checking…"_s));
        QVERIFY(checked.wait(8000));
        QCOMPARE(panel->entry(u"Backend health"_s)->subtitle(), status);
        // The count is still 1 in the refused row too, so the failed check shows up as the
        // backend's state and not as a further recorded error.
        QCOMPARE(panel->section(u"diagnostics"_s)->summary(), u"1 error recorded · Backend "_s + status);
    }

    void sendgridTexts_data() {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("status");
        // Parts missing from the reply are dropped together with their separator: without an email
        // the text is "Connected" and not "Connected as", and without a reputation it ends at the
        // type.
        QTest::newRow("connected with only a type")
            << QJsonObject{{u"configured"_s, true}, {u"ok"_s, true}, {u"type"_s, u"free"_s}}
            << u"Connected · free"_s;
        QTest::newRow("connected in full") << QJsonObject{{u"configured"_s, true},
                                                          {u"ok"_s, true},
                                                          {u"email"_s, u"ops@x.io"_s},
                                                          {u"type"_s, u"paid"_s},
                                                          {u"reputation"_s, 99.5}}
                                           << u"Connected as ops@x.io · paid · reputation 99.5"_s;
        QTest::newRow("key set, check failed without a reason")
            << QJsonObject{{u"configured"_s, true}, {u"ok"_s, false}}
            << u"Key set but check failed: unknown error"_s;
        // Only a JSON boolean counts for "configured". It is decided before "ok", so the true in
        // "ok" doesn't help here.
        QTest::newRow("true as text is not true")
            << QJsonObject{{u"configured"_s, u"true"_s}, {u"ok"_s, true}}
            << u"Not configured — set SENDGRID_API_KEY on the server"_s;
    }
    void sendgridTexts() {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, status);
        QCOMPARE(sendgridText(SendgridStatus::fromJson(reply)), status);
    }

    // Runs the check twice on one panel, first failing and then succeeding, to show that a failure
    // leaves the entry usable and that the later result replaces the earlier one in the heading.
    void sendgridCheckFromThePanel() {
        QVERIFY(start());
        env->backend.onJson("GET", u"/sendgrid/status"_s, QJsonObject{{u"message"_s, u"boom"_s}}, 500);
        AdminScreen* panel = openPanel();
        QVERIFY(panel);
        QCOMPARE(panel->section(u"email"_s)->summary(), u"Enquiry mailbox, SendGrid, unsubscribes"_s);
        QSignalSpy checked(panel, &AdminScreen::sendgridChecked);
        AdminEntry* entry = panel->entry(u"SendGrid connection"_s);
        entry->activate();
        QVERIFY(entry->isBusy());
        QCOMPARE(panel->section(u"email"_s)->summary(), u"Checking SendGrid…"_s);
        QVERIFY(checked.wait(5000));
        QCOMPARE(entry->subtitle(), u"Check failed: boom."_s);
        // The heading puts "SendGrid: " before a failure's text, while a success is shortened to
        // "SendGrid connected".
        QCOMPARE(panel->section(u"email"_s)->summary(), u"SendGrid: Check failed: boom."_s);

        env->backend.onJson("GET", u"/sendgrid/status"_s,
                            QJsonObject{{u"configured"_s, true}, {u"ok"_s, true}});
        entry->activate();
        // The same spy serves both checks, as wait() returns only on a new signal and not on the
        // one already recorded.
        QVERIFY(checked.wait(5000));
        QCOMPARE(panel->section(u"email"_s)->summary(), u"SendGrid connected"_s);
        QCOMPARE(env->backend.count("GET", u"/sendgrid/status"_s), 2);
    }

    void summaries_data() {
        QTest::addColumn<int>("errors");
        QTest::addColumn<QString>("health");
        QTest::addColumn<QString>("summary");
        // With neither errors nor a health result the heading falls back to describing what the
        // section holds. Otherwise a count of zero is left out, and "error" is singular for 1.
        QTest::newRow("nothing") << 0 << QString() << u"Health checks, error log, beta features"_s;
        QTest::newRow("one error") << 1 << QString() << u"1 error recorded"_s;
        QTest::newRow("errors and health")
            << 3 << u"Unreachable"_s << u"3 errors recorded · Backend Unreachable"_s;
        QTest::newRow("health alone") << 0 << u"OK — reachable"_s << u"Backend OK — reachable"_s;
    }
    void summaries() {
        QFETCH(int, errors);
        QFETCH(QString, health);
        QFETCH(QString, summary);
        // A null QString in the row stands for a check that was never run and becomes an empty
        // optional, because a QString column can't hold one directly.
        QCOMPARE(diagnosticsSummary(errors, health.isNull() ? std::nullopt : std::optional<QString>(health)),
                 summary);
    }

    void oneErrorShowsTheMarkerAndTheSubtitleFollowsTheLogScreen() {
        QVERIFY(start());
        AdminScreen* panel = openPanel();
        QVERIFY(panel);
        QVERIFY(!panel->section(u"diagnostics"_s)->hasMarker());
        for (const AdminGroup& g : adminGroups()) QVERIFY(!panel->section(g.key)->hasMarker());
        ErrorLog::instance().log(u"boom"_s, std::nullopt, u"API"_s, 500);
        // The panel doesn't listen to the error log, so the new entry appears only after an
        // explicit redraw.
        panel->redraw();
        QVERIFY(panel->section(u"diagnostics"_s)->hasMarker());
        QCOMPARE(panel->section(u"diagnostics"_s)->summary(), u"1 error recorded"_s);
        AdminEntry* log = panel->entry(u"Error log & diagnostics"_s);
        QCOMPARE(log->subtitle(), u"1 recorded · showing Normal"_s);

        log->activate();
        QTRY_VERIFY(qobject_cast<ErrorLogScreen*>(env->nav->current()));
        auto* screen = qobject_cast<ErrorLogScreen*>(env->nav->current());
        // Clearing the log and then recording one error brings the count back to 1, so it is the
        // change from "Normal" to "Verbose" that proves the subtitle was read anew on return.
        screen->clearButton()->click();
        screen->verbosityButton(ErrorVerbosity::verbose)->click();
        ErrorLog::instance().log(u"again"_s, std::nullopt, u"API"_s);
        env->nav->pop();
        QTRY_COMPARE(log->subtitle(), u"1 recorded · showing Verbose"_s);
        // The log is now empty, yet coming back from some other screen leaves the old count
        // standing: the subtitle is read again on return from the log screen.
        ErrorLog::instance().clear();
        env->nav->push(new QLabel(u"x"_s));
        env->nav->pop();
        QCOMPARE(log->subtitle(), u"1 recorded · showing Verbose"_s);  // the panel does not follow live
    }

    void theSwitchFollowsAndSetsInProgressFeatures() {
        QVERIFY(start());
        AdminScreen* panel = openPanel();
        QVERIFY(panel);
        AdminEntry* beta = panel->entry(u"Show in-progress features"_s);
        QCOMPARE(beta->subtitle(), u"Off — new lead and deal actions are hidden"_s);
        // The section has to be open first, since the switch is inside it and must be visible to
        // be clicked.
        QTest::mouseClick(panel->section(u"diagnostics"_s)->heading(), Qt::LeftButton);
        // A switch row like "Receive test builds": the kit's switch, no tick box.
        QVERIFY(beta->findChildren<QCheckBox*>().isEmpty());
        auto* sw = beta->findChild<QAbstractButton*>(u"entrySwitch"_s);
        QVERIFY(sw);
        QVERIFY(qobject_cast<velmora::ToggleSwitch*>(sw));
        QTRY_VERIFY(sw->isVisible());
        QTest::mouseClick(sw, Qt::LeftButton);
        QVERIFY(BetaFeatures::on());
        QCOMPARE(beta->subtitle(), u"On for this device — new lead and deal actions are visible"_s);
        QVERIFY(sw->isChecked());
        // The other direction: a change made outside the panel must reach the switch without a
        // redraw. It also leaves the setting off again.
        BetaFeatures::set(false);
        QVERIFY(!beta->switchBox()->isChecked());
    }

    void entriesOpenTheirScreens_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("screen");
        QTest::newRow("app settings") << u"App settings"_s << u"AppSettingsScreen"_s;
        QTest::newRow("authorise users") << u"Authorise users"_s << u"AuthoriseUsersScreen"_s;
        QTest::newRow("duplicate companies") << u"Duplicate companies"_s << u"DuplicateCompaniesScreen"_s;
        QTest::newRow("manage admins") << u"Manage admins"_s << u"ManageAdminsScreen"_s;
        QTest::newRow("workflows") << u"Workflow automation"_s << u"WorkflowsScreen"_s;
    }
    // Each screen is recognised by its object name, so renaming one means changing its row here.
    // The empty lists give the screens that load from the backend on opening a valid reply.
    void entriesOpenTheirScreens() {
        QFETCH(QString, entry);
        QFETCH(QString, screen);
        QVERIFY(start());
        env->backend.onJson("GET", u"/admin/*"_s, QJsonArray{});
        env->backend.onJson("GET", u"/settings"_s, QJsonObject{{u"settings"_s, QJsonArray{}}});
        AdminScreen* panel = openPanel();
        QVERIFY(panel);
        panel->entry(entry)->activate();
        QCOMPARE(env->nav->current()->objectName(), screen);
        env->nav->current()->findChild<QToolButton*>(u"backButton"_s)->click();
        // The back button must return to the very same panel, not to a newly built one.
        QTRY_COMPARE(env->nav->current(), panel);
    }

    // The company import lives outside the administration: the entry opens the screen the
    // application installed, for the signed-in user.
    void theImportEntryOpensTheInstalledImportScreen() {
        QVERIFY(start());
        // Starts from a copy of the installed services and swaps only the import factory, so the
        // panel keeps the rest. It has to be installed before the entry is activated.
        AdminServices services = AdminServices::installed();
        AuthService* askedFor = nullptr;
        services.importScreen = [&askedFor](AuthService& auth) {
            askedFor = &auth;
            auto* screen = new QWidget;
            screen->setObjectName(u"installedImport"_s);
            return screen;
        };
        AdminServices::install(services);
        AdminScreen* panel = openPanel();
        QVERIFY(panel);
        panel->entry(u"Import companies from a spreadsheet"_s)->activate();
        QCOMPARE(env->nav->current()->objectName(), u"installedImport"_s);
        // The pointer is set only inside the factory, so this shows that the panel called it and
        // passed on an AuthService.
        QVERIFY(askedFor);
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the private slots. The moc
// file is included after it because a Q_OBJECT class defined in a .cpp file needs its generated
// code in the same unit.
QTEST_MAIN(TstAdminPanel)
#include "tst_admin_panel.moc"
