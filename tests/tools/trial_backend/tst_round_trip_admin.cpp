// Every write the administration tools make (account rights, the enquiry mailbox's switches and
// checks, an enquiry's reprocessing and unread mark, the leads qualification's preview and apply),
// made as the program makes it against the trial backend, then read back the way each screen
// reads it: the users and administrators lists, the mailbox page and the shell's mailbox health,
// the enquiry inbox, the leads board and a lead's page.
#include "trial_round_trip.h"
#include "write_ticket_for_tests.h"

#include "core/api/api_path.h"
#include "core/health/mailbox_health_service.h"
#include "core/nav/app_destination.h"
#include "features/admin/data/admin_repository.h"
#include "features/admin/data/qualification_repository.h"
#include "features/leads/data/leads_repository.h"

#include <QJsonArray>
#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// QStringLiteral builds its data at compile time, so the argument has to be a string literal. Text
// held in a const char* needs QLatin1String instead, as the match value of a qualification bar
// does.
#define S(x) QStringLiteral(x)

// Reads the users list again through a repository of its own, so the answer does not come from the
// object that made the write. An account without an address is passed over, case is ignored, and
// nullopt means no account has that address. The helpers here return values because a failing
// QVERIFY does a plain return, which suits void functions.
std::optional<AppUser> listedUser(TrialRoundTrip& t, const QString& email) {
    BackendAdminRepository repo(t.api());
    for (const AppUser& u : awaitTask(repo.listUsers()))
        if (u.email && u.email->compare(email, Qt::CaseInsensitive) == 0) return u;
    return std::nullopt;
}

// False covers both an administrators list without this address and an empty list. A check that
// someone is off the list therefore needs a second one showing that someone else is still on it.
bool listedAdmin(TrialRoundTrip& t, const QString& email) {
    BackendAdminRepository repo(t.api());
    const QList<AdminUser> admins = awaitTask(repo.listAdmins());
    return std::any_of(admins.begin(), admins.end(), [&email](const AdminUser& a) {
        return a.email && a.email->compare(email, Qt::CaseInsensitive) == 0;
    });
}

// The mailbox page's read, and the shell's health light.
QJsonObject mailboxPage(TrialRoundTrip& t) {
    // A reply that is not a JSON object becomes an empty one, whose keys read as undefined.
    // Comparing such a key with QJsonValue(false) fails, so a lost pollEnabled cannot pass for a
    // mailbox that is switched off.
    return awaitTask(t.api().get(S("/mailbox/status"))).toObject();
}
MailboxHealth shellMailboxHealth(TrialRoundTrip& t) {
    // The service is new on each call and check() is awaited before health() is read, so the light
    // reflects this check and not an earlier one.
    MailboxHealthService health(t.api());
    awaitTask(health.check());
    return health.health();
}

// The enquiry inbox's list, by message id.
QHash<QString, QJsonObject> inboxById(TrialRoundTrip& t) {
    // Keying by id lets a test compare one message before and after a write. Looking up an id that
    // is not listed gives an empty object, whose isRead and processedHere both read false and
    // whose leadId reads 0.
    QHash<QString, QJsonObject> out;
    for (const QJsonValue& v : awaitTask(t.api().get(S("/mailbox/inbox"))).toArray())
        out.insert(v.toObject().value(S("id")).toString(), v.toObject());
    return out;
}

QList<Lead> leadsOnBoard(TrialRoundTrip& t) {
    LeadsRepository repo(t.api());
    return awaitTask(repo.board()).leads;
}

// The message id goes to apiPath as a segment of its own and is not pasted into a path string,
// because the ids used here contain characters such as '+' and '='. Callers judge the outcome by
// the status and leadId of the reply.
QJsonObject reprocessEnquiry(TrialRoundTrip& t, const QString& id, bool force) {
    const QString path = apiPath({S("mailbox"), S("inbox"), id, S("reprocess")});
    return awaitTask(t.api().post(testTicket(), path, QJsonObject{{S("force"), force}})).toObject();
}

// Repeated addresses are kept, so the size of the result is the number of waiting signals and can
// be compared with heldBack and with signalCount().
QStringList signalAddresses(TrialRoundTrip& t) {
    LeadsRepository repo(t.api());
    QStringList out;
    for (const LeadSignal& s : awaitTask(repo.leadSignals())) out.append(s.email);
    return out;
}

// Loads the whole board on each call and ignores case. Nullopt says only that no lead on the board
// has the address: an archived lead is off the board yet can still be opened by its id.
std::optional<Lead> boardLeadOf(TrialRoundTrip& t, const QString& email) {
    for (const Lead& l : leadsOnBoard(t))
        if (l.contactEmail && l.contactEmail->compare(email, Qt::CaseInsensitive) == 0) return l;
    return std::nullopt;
}

const QString kAvaMessage = S("AAMkAGI2TG9+AAA=");    // an enquiry nobody has processed yet
const QString kPriyaMessage = S("AAMkAGI2TG93AAA=");  // read and processed

}  // namespace

// The table rows hold lambdas that are handed a TrialRoundTrip, while the qualification slots use
// the inherited trip directly. Both write through a repository or the raw api, then read through
// the helpers above, which build new repositories. Where freshComputer() stands between the two,
// the answer must also not depend on what this computer kept from the write.
class TstRoundTripAdmin : public RoundTripTable {
    Q_OBJECT

private slots:
    // A failed QVERIFY or QCOMPARE returns from the row's lambda, so the later steps of that row
    // do not run. A row makes its own starting state, for instance by authorising an account
    // before disabling it, and does not lean on the row above.
    void writeIsReadBack_data() {
        QTest::addColumn<RoundTripRow>("row");

        QTest::newRow("authorise a pending account for an area: listed authorised with that area's screens")
            << RoundTripRow([](TrialRoundTrip& t) {
                   BackendAdminRepository repo(t.api());
                   // The empty list names no screens, so those read back below have to come from
                   // the sales role.
                   awaitTask(
                       repo.authoriseUser(testTicket(), S("new.starter@kelvanto.test"), S("sales"), {}));
                   t.freshComputer();
                   const std::optional<AppUser> u = listedUser(t, S("new.starter@kelvanto.test"));
                   QVERIFY(u);
                   QCOMPARE(u->status, S("authorised"));
                   QCOMPARE(u->role, std::optional<QString>(S("sales")));
                   // The expected screens come from the navigation itself, in its order, and
                   // QCOMPARE on string lists is sensitive to order. A screen added to the Sales
                   // section must therefore also be granted by the backend, in the same place, or
                   // this row fails.
                   QStringList sales;
                   for (const NavSection& s : navSections())
                       if (s.title == QLatin1String("Sales"))
                           for (AppDestination d : s.destinations) sales.append(destinationName(d));
                   QCOMPARE(u->screens, sales);
               });
        QTest::newRow("give an account chosen screens: exactly those listed")
            << RoundTripRow([](TrialRoundTrip& t) {
                   BackendAdminRepository repo(t.api());
                   awaitTask(repo.authoriseUser(testTicket(), S("left.company@kelvanto.test"), S("custom"),
                                                {S("leads"), S("deals")}));
                   const std::optional<AppUser> u = listedUser(t, S("left.company@kelvanto.test"));
                   QCOMPARE(u->status, S("authorised"));
                   // The extra parentheses keep the comma inside the braces from being taken as a
                   // separator between macro arguments.
                   QCOMPARE(u->screens, (QStringList{S("leads"), S("deals")}));
               });
        QTest::newRow("disable an authorised account: listed disabled")
            << RoundTripRow([](TrialRoundTrip& t) {
                   BackendAdminRepository repo(t.api());
                   // The account is authorised first so that disabling has a granted right to take
                   // away, and the status read at the end cannot be the one it began with.
                   awaitTask(
                       repo.authoriseUser(testTicket(), S("new.starter@kelvanto.test"), S("sales"), {}));
                   awaitTask(repo.disableUser(testTicket(), S("new.starter@kelvanto.test")));
                   t.freshComputer();
                   QCOMPARE(listedUser(t, S("new.starter@kelvanto.test"))->status, S("disabled"));
               });
        QTest::newRow("make an account an administrator and back: on the administrators list, then off it")
            << RoundTripRow([](TrialRoundTrip& t) {
                   BackendAdminRepository repo(t.api());
                   awaitTask(
                       repo.authoriseUser(testTicket(), S("new.starter@kelvanto.test"), S("sales"), {}));
                   awaitTask(repo.grantAdmin(testTicket(), S("new.starter@kelvanto.test")));
                   QVERIFY(listedAdmin(t, S("new.starter@kelvanto.test")));
                   // Being an administrator is read from a different list, so the grant must leave
                   // the account's own status in the users list as it was.
                   QCOMPARE(listedUser(t, S("new.starter@kelvanto.test"))->status, S("authorised"));
                   awaitTask(repo.revokeAdmin(testTicket(), S("new.starter@kelvanto.test")));
                   QVERIFY(!listedAdmin(t, S("new.starter@kelvanto.test")));
                   // The signed-in administrator is still listed, which shows that the list was
                   // really read and that the revocation took off the one account and not the
                   // others.
                   QVERIFY(listedAdmin(t, TrialRoundTrip::kEmail));
               });
        QTest::newRow(
            "switch the enquiry mailbox off and on: the mailbox page and the shell's light follow, "
            "switched by the signed-in user")
            << RoundTripRow([](TrialRoundTrip& t) {
                   (void)awaitTask(
                       t.api().post(testTicket(), S("/mailbox/poll-enabled"),
                                    QJsonObject{{S("enabled"), false},
                                                {S("note"), S("Switched off from the Admin Panel.")}}));
                   QJsonObject page = mailboxPage(t);
                   QCOMPARE(page.value(S("pollEnabled")), QJsonValue(false));
                   // The request body carried just the switch and a note, so this address cannot
                   // have come from it: the backend has to take it from the session that made the
                   // call.
                   QCOMPARE(page.value(S("pollSetting")).toObject().value(S("updatedBy")).toString(),
                            TrialRoundTrip::kEmail);
                   QCOMPARE(shellMailboxHealth(t), MailboxHealth::paused);
                   (void)awaitTask(
                       t.api().post(testTicket(), S("/mailbox/poll-enabled"),
                                    QJsonObject{{S("enabled"), true}, {S("note"), QJsonValue()}}));
                   QCOMPARE(mailboxPage(t).value(S("pollEnabled")), QJsonValue(true));
                   QCOMPARE(shellMailboxHealth(t), MailboxHealth::ok);
               });
        QTest::newRow(
            "check the mailbox now: every unread message is read, each enquiry made a lead is on "
            "the leads board and its page with the sender, and the page tells the last check")
            << RoundTripRow([](TrialRoundTrip& t) {
                   // Taken before the check runs, since afterwards nothing else here tells an
                   // enquiry processed just now from one processed earlier.
                   const QHash<QString, QJsonObject> before = inboxById(t);
                   const qsizetype leadsBefore = leadsOnBoard(t).size();
                   const QJsonObject reply =
                       awaitTask(t.api().post(testTicket(), S("/mailbox/poll"), QJsonObject())).toObject();
                   // A reply without this number reads as 0, so the next line stops the row both
                   // when nothing was created and when the count is absent.
                   const qint64 created = reply.value(S("created")).toInteger();
                   QVERIFY(created > 0);
                   const QHash<QString, QJsonObject> after = inboxById(t);
                   for (const QJsonObject& m : after) QVERIFY(m.value(S("isRead")).toBool());
                   QCOMPARE(leadsOnBoard(t).size(), leadsBefore + created);
                   // Counts the messages whose processedHere went from false to true. If two were
                   // processed before and five are now, this comes to 3 and created must be 3 as
                   // well. A message that is new to the inbox counts as not processed before.
                   qint64 madeHere = 0;
                   for (auto it = after.cbegin(); it != after.cend(); ++it) {
                       if (before.value(it.key()).value(S("processedHere")).toBool() ||
                           !it->value(S("processedHere")).toBool())
                           continue;
                       ++madeHere;
                       LeadsRepository leads(t.api());
                       // The lead is opened by the id the inbox gives for the message, so a link
                       // to the wrong lead shows up as a different sender address.
                       const Lead lead = awaitTask(leads.leadDetail(it->value(S("leadId")).toInteger()));
                       QCOMPARE(lead.contactEmail,
                                std::optional<QString>(it->value(S("fromAddress")).toString()));
                       QCOMPARE(lead.source, std::optional<QString>(S("enquiry")));
                   }
                   // Without this the loop could pass by finding no messages at all. Equality
                   // means the leads the check reported can be accounted for message by message.
                   QCOMPARE(madeHere, created);
                   QCOMPARE(mailboxPage(t).value(S("lastPoll")).toObject().value(S("created")).toInteger(),
                            created);
               });
        QTest::newRow(
            "process an enquiry anyway: a new lead with the sender on the board; the inbox shows the "
            "message processed with that lead, and processing it again makes none")
            << RoundTripRow([](TrialRoundTrip& t) {
                   const QJsonObject reply = reprocessEnquiry(t, kAvaMessage, true);
                   QCOMPARE(reply.value(S("status")).toString(), S("created"));
                   const qint64 leadId = reply.value(S("leadId")).toInteger();
                   const QList<Lead> board = leadsOnBoard(t);
                   // The iterator points into board, so the list is kept in a named variable that
                   // outlives it. The same list gives the size that the second attempt must leave
                   // unchanged.
                   const auto lead = std::find_if(board.begin(), board.end(),
                                                  [leadId](const Lead& l) { return l.leadId == leadId; });
                   QVERIFY(lead != board.end());
                   QCOMPARE(lead->contactEmail, std::optional<QString>(S("ava.klein@klein-retail.example")));
                   QCOMPARE(lead->contactName, std::optional<QString>(S("Ava Klein")));
                   const QJsonObject listed = inboxById(t).value(kAvaMessage);
                   QVERIFY(listed.value(S("processedHere")).toBool());
                   QCOMPARE(listed.value(S("leadId")).toInteger(), leadId);
                   // Sent without force, the request must be turned down because the message
                   // already has its lead. The size check after it shows that the refusal did not
                   // add a lead on the way.
                   QCOMPARE(reprocessEnquiry(t, kAvaMessage, false).value(S("status")).toString(),
                            S("already-processed"));
                   QCOMPARE(leadsOnBoard(t).size(), board.size());
               });
        QTest::newRow("mark a message unread: the inbox lists it unread, and the next check reads it")
            << RoundTripRow([](TrialRoundTrip& t) {
                   // The message has to start as read, or finding it unread later would prove
                   // nothing.
                   QVERIFY(inboxById(t).value(kPriyaMessage).value(S("isRead")).toBool());
                   (void)awaitTask(t.api().post(
                       testTicket(), apiPath({S("mailbox"), S("inbox"), kPriyaMessage, S("unread")}),
                       QJsonObject()));
                   t.freshComputer();
                   QVERIFY(!inboxById(t).value(kPriyaMessage).value(S("isRead")).toBool());
                   (void)awaitTask(t.api().post(testTicket(), S("/mailbox/poll"), QJsonObject()));
                   // A message missing from the inbox would also have passed the unread check
                   // above. Needing true here shows that it is still listed as well as read again.
                   QVERIFY(inboxById(t).value(kPriyaMessage).value(S("isRead")).toBool());
               });
        QTest::newRow(
            "preview a qualification rule: the saved rule previews as it did while edited, and a "
            "stricter bar qualifies fewer")
            << RoundTripRow([](TrialRoundTrip& t) {
                   QualificationRepository repo(t.api());
                   QualificationRule rule = awaitTask(repo.get()).rule;
                   const QualificationPreview loose = awaitTask(repo.preview(rule));
                   rule.minHumanClicks = 4;
                   const QualificationPreview edited = awaitTask(repo.preview(rule));
                   // Equal counts are allowed. Under the stored bar of one click or three opens, a
                   // contact with three opens qualifies whatever the click minimum is, so raising
                   // it to 4 need not drop anyone.
                   QVERIFY(edited.qualifyingContacts <= loose.qualifyingContacts);
                   (void)awaitTask(repo.save(testTicket(), rule));
                   // The rule is fetched again from the backend and the whole preview is compared,
                   // so a criterion lost or altered by the save shows up if it changes the result.
                   QCOMPARE(awaitTask(repo.preview(awaitTask(repo.get()).rule)), edited);
               });
        QTest::newRow(
            "apply the qualification rule: a dry run changes nothing, the run holds back what the "
            "dry run said, and a second run finds nothing left")
            << RoundTripRow([](TrialRoundTrip& t) {
                   QualificationRepository repo(t.api());
                   const QualificationApplyResult dry = awaitTask(repo.apply(testTicket(), true));
                   QVERIFY(dry.dryRun);
                   // A second dry run giving the same number shows that the first moved nothing.
                   // Had it applied the rule, this would read 0, as the last line of the row does
                   // after the real run.
                   QCOMPARE(awaitTask(repo.apply(testTicket(), true)).heldBack, dry.heldBack);
                   const QualificationApplyResult run = awaitTask(repo.apply(testTicket(), false));
                   QVERIFY(!run.dryRun);
                   QCOMPARE(run.heldBack, dry.heldBack);
                   QCOMPARE(awaitTask(repo.apply(testTicket(), true)).heldBack, qint64(0));
               });
    }
    // A bar saved and applied changes the leads board exactly as its preview and dry run said:
    // the open mailshot leads below it leave the board (removed, their engagement waiting on To
    // Process, or archived when worked), and contacts above it without a lead get one.
    void qualificationBarMovesTheBoard_data() {
        QTest::addColumn<QJsonObject>("bar");
        // Gives just the five criteria. The test lays them over the stored rule's JSON, so other
        // fields of the rule keep their stored values.
        const auto bar = [](int clicks, int opens, int campaigns, int score, const char* match) {
            return QJsonObject{{S("minHumanClicks"), clicks},
                               {S("minHumanOpens"), opens},
                               {S("minCampaigns"), campaigns},
                               {S("minRawScore"), score},
                               {S("match"), QLatin1String(match)}};
        };
        QTest::newRow("the stored bar: one click or three opens") << bar(1, 3, 0, 0, "any");
        QTest::newRow("every criterion: two clicks, two opens and a score of 40") << bar(2, 2, 0, 40, "all");
        // A minimum of 0 leaves that criterion out. If 0 counted as a bar already met, matching
        // "any" would let every contact through, and two campaigns alone would decide nothing.
        QTest::newRow("two campaigns alone") << bar(0, 0, 2, 0, "any");
        QTest::newRow("no bar: any open or click") << bar(0, 0, 0, 0, "any");
    }
    void qualificationBarMovesTheBoard() {
        QFETCH(QJsonObject, bar);
        TrialRoundTrip& t = *trip;
        QualificationRepository repo(t.api());
        QJsonObject stored = awaitTask(repo.get()).rule.toJson();
        for (auto it = bar.begin(); it != bar.end(); ++it) stored.insert(it.key(), it.value());
        const QualificationRule rule = QualificationRule::fromJson(stored);
        const QualificationPreview preview = awaitTask(repo.preview(rule));
        (void)awaitTask(repo.save(testTicket(), rule));
        // apply() takes no rule, unlike preview(), so the rule must be saved before this call or
        // the dry run would describe the bar stored earlier.
        const QualificationApplyResult dry = awaitTask(repo.apply(testTicket(), true));
        // The preview gives one figure for leads below the bar, and the run splits it by what
        // becomes of them: a wouldFail of 5 may be 3 demoted and 2 archived.
        QCOMPARE(dry.demoted + dry.archived, preview.wouldFail);
        QCOMPARE(dry.created, preview.wouldBeCreated);
        QCOMPARE(dry.unclassified, preview.unclassified);
        QVERIFY(preview.qualifyingContacts <= preview.totalContacts);
        // A bar that changes nothing would satisfy the sums below with zeros, so a row must move
        // at least one lead to count as a test.
        QVERIFY(dry.demoted + dry.archived + dry.created > 0);
        const qint64 onBoard = leadsOnBoard(t).size();
        const qint64 waiting = signalAddresses(t).size();

        const QualificationApplyResult run = awaitTask(repo.apply(testTicket(), false));
        QCOMPARE(run.demoted, dry.demoted);
        QCOMPARE(run.archived, dry.archived);
        QCOMPARE(run.created, dry.created);
        QCOMPARE(run.heldBack, dry.heldBack);
        t.freshComputer();
        // With 40 leads on the board, 3 demoted, 2 archived and 4 created, 39 must remain. The
        // starting size was read after the dry run, so the difference belongs to the real run.
        QCOMPARE(leadsOnBoard(t).size(), onBoard - dry.demoted - dry.archived + dry.created);
        const QStringList signalsNow = signalAddresses(t);
        QCOMPARE(signalsNow.size(), waiting + dry.heldBack);
        // The samples are addresses of removed leads. Each must be gone from the board and present
        // among the waiting signals, so that removing a lead does not lose the contact's
        // engagement. The address is the failure message, to show which one broke the rule.
        for (const QString& removed : dry.samples) {
            QVERIFY2(!boardLeadOf(t, removed), qPrintable(removed));
            QVERIFY2(signalsNow.contains(removed), qPrintable(removed));
        }
        // The board is in line with the bar now: nothing more to change, and the preview agrees.
        const QualificationApplyResult again = awaitTask(repo.apply(testTicket(), true));
        QCOMPARE(again.demoted + again.archived + again.created, qint64(0));
        const QualificationPreview after = awaitTask(repo.preview(rule));
        QCOMPARE(after.wouldFail, qint64(0));
        QCOMPARE(after.wouldBeCreated, qint64(0));
        // This counts contacts that meet the bar, not leads, so creating and removing leads must
        // leave it unchanged.
        QCOMPARE(after.qualifyingContacts, preview.qualifyingContacts);
    }

    // Under the stored bar: an unworked lead made by a scanner's clicks is removed, one with an
    // owner is archived, a contact who clicked and has no lead gets one, and a lead promoted to a
    // deal is left as it was.
    void qualificationBarTreatsEachLeadAsItStands() {
        TrialRoundTrip& t = *trip;
        QualificationRepository repo(t.api());
        LeadsRepository leads(t.api());
        const QString grace = S("grace.okafor@harbourlaneanalytics.example");
        // She must have no lead at the start, so that the one found at the end can be put down to
        // this run.
        QVERIFY(!boardLeadOf(t, grace));
        const QualificationApplyResult run = awaitTask(repo.apply(testTicket(), false));
        QVERIFY(run.samples.contains(S("tom.bradley@thistleforge.example")));
        t.freshComputer();
        // statusOf is given the task itself, not an awaited result, because the failure is the
        // expected answer here. A 404 tells removal from archiving: the archived lead on the next
        // line still opens.
        QCOMPARE(TrialRoundTrip::statusOf(leads.leadDetail(1002)), 404);
        QCOMPARE(awaitTask(leads.leadDetail(1006)).status, S("archived"));
        QCOMPARE(awaitTask(leads.leadDetail(1044)).status, S("promoted"));
        const std::optional<Lead> made = boardLeadOf(t, grace);
        QVERIFY(made);
        QCOMPARE(made->source, std::optional<QString>(S("mailshot-click")));
        QCOMPARE(made->contactName, std::optional<QString>(S("Grace Okafor")));
        // The count and the list are separate reads, and both must include the engagement the run
        // has just put back.
        QCOMPARE(awaitTask(leads.signalCount()), qint64(signalAddresses(t).size()));
    }
};

// Supplies main() for this test program. The class is declared in a .cpp file, so the moc output
// that Q_OBJECT needs is included below it.
QTEST_MAIN(TstRoundTripAdmin)
#include "tst_round_trip_admin.moc"
