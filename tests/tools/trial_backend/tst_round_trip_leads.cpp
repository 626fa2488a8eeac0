// Every write the program makes to leads, made through the program's own repositories against the
// trial backend, then read back the way the leads board, a lead's page, To Process, the parked
// leads, the stage administration, the deals board and a person's page read it.
#include "trial_round_trip.h"
#include "write_ticket_for_tests.h"

#include "features/contacts/data/person_repository.h"
#include "features/leads/data/leads_repository.h"
#include "features/pipeline/data/pipeline_repository.h"

#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// Each table row makes a write through a repository, takes the id or counts it returns, and reads
// the result back through the small helpers below, which build a repository of their own for each
// read. The same lead is looked for in more than one place, because a write can take it off the
// board and still leave its page, its timeline or its place among the parked leads. Writes, dry
// runs included, carry a testTicket(); reads take none. The numbered leads, stages and signals are
// the trial's seeded ones.
#define S(x) QStringLiteral(x)

// Fetches the board anew on every call through a repository made for that read, so a check after a
// write sees the backend's answer and not something the writing repository holds. A board kept in
// a variable does not follow later writes.
LeadBoard leadsBoard(TrialRoundTrip& t) {
    LeadsRepository repo(t.api());
    return awaitTask(repo.board());
}

// Empty when the board does not list the lead, which the rows use as proof that it was deleted,
// snoozed, archived, promoted or merged. The result is a copy, so it stays usable after the lead
// has left the board.
std::optional<Lead> onBoard(TrialRoundTrip& t, qint64 leadId) {
    for (const Lead& l : leadsBoard(t).leads)
        if (l.leadId == leadId) return l;
    return std::nullopt;
}

// Reads a lead by its id, so it still answers for one the board has dropped, such as a snoozed,
// archived or merged lead. For a deleted lead the request fails, and the row that deletes one
// checks that failure by itself.
Lead leadPage(TrialRoundTrip& t, qint64 leadId) {
    LeadsRepository repo(t.api());
    return awaitTask(repo.leadDetail(leadId));
}

// The entries come newest first: the rows take first() to be what the write just before has added.
QList<LeadActivity> timeline(TrialRoundTrip& t, qint64 leadId) {
    LeadsRepository repo(t.api());
    return awaitTask(repo.activities(leadId));
}

// Both snoozed leads and leads merged into something else are expected in this list, so it cannot
// tell the two apart; the lead's page does that with status and mergedIntoId.
bool parked(TrialRoundTrip& t, qint64 leadId) {
    LeadsRepository repo(t.api());
    const QList<Lead> list = awaitTask(repo.parkedLeads());
    return std::any_of(list.begin(), list.end(), [leadId](const Lead& l) { return l.leadId == leadId; });
}

// The leads a person's page lists under Pipeline.
QList<qint64> personLeads(TrialRoundTrip& t, const QString& email) {
    // The person is found by email address alone, so a lead turns up here only if the address it
    // was created with is the one asked for.
    PersonRepository repo(t.api());
    QList<qint64> out;
    for (const PersonLead& l : awaitTask(repo.dossier(email)).leads) out.append(l.leadId);
    return out;
}

// The board leaves hidden stages out, so this is the first visible one, where new leads are
// expected to land. It needs a board with at least one stage.
qint64 firstShownStage(TrialRoundTrip& t) {
    return leadsBoard(t).stages.first().stageId;
}

}  // namespace

// The rows lean on the seeded data being put back between them: one deletes lead 1001 and the next
// moves it. A new row may therefore change seeded leads freely, but must not count on what another
// row has done.
class TstRoundTripLeads : public RoundTripTable {
    Q_OBJECT

private slots:
    void writeIsReadBack_data() {
        // The column's type and name have to agree with what the test function fetches, or Qt Test
        // stops the run.
        QTest::addColumn<RoundTripRow>("row");

        QTest::newRow("create a lead: on the board, its page and its contact's page")
            << RoundTripRow([](TrialRoundTrip& t) {
                   LeadsRepository repo(t.api());
                   // No company is given, only a contact. The email address is what ties the lead
                   // to the person's page, checked last, while the stage is left for the backend
                   // to choose.
                   const qint64 id = awaitTask(repo.createLead(
                       testTicket(), S("Warehouse racking"), S("manual"), std::nullopt, S("Jo Field"),
                       S("jo.field@harbourlaneanalytics.example"), S("Harbour Lane")));
                   const std::optional<Lead> l = onBoard(t, id);
                   QVERIFY(l);
                   QCOMPARE(l->stageId, firstShownStage(t));
                   QCOMPARE(leadPage(t, id).title, S("Warehouse racking"));
                   QVERIFY(personLeads(t, S("jo.field@harbourlaneanalytics.example")).contains(id));
               });
        QTest::newRow("match a lead to a company: on the board and its page")
            << RoundTripRow([](TrialRoundTrip& t) {
                   LeadsRepository repo(t.api());
                   // The number and the name are sent together, then checked in different places:
                   // the number on the board, the name on the lead's page.
                   awaitTask(
                       repo.updateLead(testTicket(), 1001, S("09876543"), S("HARBOUR LANE ANALYTICS LTD")));
                   QCOMPARE(onBoard(t, 1001)->companyNumber, std::optional<QString>(S("09876543")));
                   QCOMPARE(leadPage(t, 1001).companyName,
                            std::optional<QString>(S("HARBOUR LANE ANALYTICS LTD")));
               });
        QTest::newRow("delete a lead: gone from the board and its page")
            << RoundTripRow([](TrialRoundTrip& t) {
                   LeadsRepository repo(t.api());
                   awaitTask(repo.deleteLead(testTicket(), 1001));
                   QVERIFY(!onBoard(t, 1001));
                   // The call is handed over without being awaited, so that its failure comes back
                   // as the number 404 and does not end the row as an error.
                   QCOMPARE(TrialRoundTrip::statusOf(repo.leadDetail(1001)), 404);
               });
        QTest::newRow("move a lead: in its new stage, with the move on its timeline")
            << RoundTripRow([](TrialRoundTrip& t) {
                   LeadsRepository repo(t.api());
                   awaitTask(repo.moveLead(testTicket(), 1001, 3));
                   QCOMPARE(onBoard(t, 1001)->stageId, qint64(3));
                   QCOMPARE(leadPage(t, 1001).stageId, qint64(3));
                   // A move also writes its own timeline entry; the row makes none itself, so a
                   // stage_change at the top must come from the move.
                   QCOMPARE(timeline(t, 1001).first().type, S("stage_change"));
               });
        QTest::newRow("clear a lead's flag") << RoundTripRow([](TrialRoundTrip& t) {
            LeadsRepository repo(t.api());
            // The seeded lead has to start out flagged, or the two checks after the clearing would
            // pass without it having done anything.
            QVERIFY(onBoard(t, 1001)->attention);
            awaitTask(repo.clearLeadAttention(testTicket(), 1001));
            QVERIFY(!onBoard(t, 1001)->attention);
            QVERIFY(!leadPage(t, 1001).attention);
        });
        QTest::newRow("snooze a lead, then put it back") << RoundTripRow([](TrialRoundTrip& t) {
            LeadsRepository repo(t.api());
            awaitTask(repo.snoozeLead(testTicket(), 1002, S("Back after the holidays")));
            QVERIFY(!onBoard(t, 1002));
            QVERIFY(parked(t, 1002));
            QCOMPARE(leadPage(t, 1002).status, S("snoozed"));
            // The text given when snoozing is kept as the body of a new timeline entry, so it is
            // looked for there and not on the lead.
            QCOMPARE(timeline(t, 1002).first().body, std::optional<QString>(S("Back after the holidays")));
            // Putting the lead back has to undo both halves: it returns to the board and leaves
            // the parked list.
            awaitTask(repo.unsnoozeLead(testTicket(), 1002));
            QVERIFY(onBoard(t, 1002));
            QVERIFY(!parked(t, 1002));
        });
        QTest::newRow("archive a lead with a reason") << RoundTripRow([](TrialRoundTrip& t) {
            LeadsRepository repo(t.api());
            awaitTask(repo.archiveLead(testTicket(), 1003, S("Bought elsewhere")));
            QVERIFY(!onBoard(t, 1003));
            // An archived lead leaves the board but keeps its page, which is where its status and
            // the reason can still be read.
            const Lead page = leadPage(t, 1003);
            QCOMPARE(page.status, S("archived"));
            QCOMPARE(page.archivedReason, std::optional<QString>(S("Bought elsewhere")));
        });
        QTest::newRow("promote a lead: a deal on the deals board with its page, and the company's deals")
            << RoundTripRow([](TrialRoundTrip& t) {
                   LeadsRepository repo(t.api());
                   // Copied before the promotion, because the board no longer lists the lead
                   // afterwards and its title, company and email are needed to check the deal. The
                   // lead must have a company number, since the checks below read it.
                   const Lead lead = *onBoard(t, 1005);
                   const qint64 dealId = awaitTask(repo.promoteLead(testTicket(), 1005));
                   QVERIFY(!onBoard(t, 1005));
                   // The lead's page keeps a link to the deal it became, so the way from one to
                   // the other is not lost when the lead leaves the board.
                   QCOMPARE(leadPage(t, 1005).dealId, std::optional(dealId));
                   PipelineRepository deals(t.api());
                   const BoardData board = awaitTask(deals.board());
                   QVERIFY(std::any_of(board.deals.begin(), board.deals.end(), [&](const Deal& d) {
                       return d.dealId == dealId && d.title == lead.title;
                   }));
                   const DealDetail page = awaitTask(deals.dealDetail(dealId));
                   QCOMPARE(page.deal.companyNumber, *lead.companyNumber);
                   QCOMPARE(page.deal.primaryEmail, lead.contactEmail);
                   // A third way to the same deal, after the board and its page: listed by the
                   // company number taken over from the lead.
                   const QList<Deal> forCompany = awaitTask(deals.dealsForCompany(*lead.companyNumber));
                   QVERIFY(std::any_of(forCompany.begin(), forCompany.end(),
                                       [dealId](const Deal& d) { return d.dealId == dealId; }));
               });
        QTest::newRow("merge a lead into another: what the preview counted moves")
            << RoundTripRow([](TrialRoundTrip& t) {
                   LeadsRepository repo(t.api());
                   // Both timelines are counted before anything moves. If 1004 had 2 entries and
                   // 1007 had 3, lead 1007 must end with 5, so none may be lost and the merge may
                   // add none of its own.
                   const qsizetype before = timeline(t, 1004).size() + timeline(t, 1007).size();
                   // The last argument makes this a dry run: it returns the counts and must leave
                   // lead 1004 on the board, as the next check shows.
                   const MergePreview preview =
                       awaitTask(repo.mergeLead(testTicket(), 1004, S("lead"), 1007, true));
                   QVERIFY(onBoard(t, 1004));
                   // The real merge returns the same kind of result, and the whole of it is
                   // compared, so any count that differs from the preview fails the row.
                   QCOMPARE(awaitTask(repo.mergeLead(testTicket(), 1004, S("lead"), 1007, false)), preview);
                   QVERIFY(!onBoard(t, 1004));
                   QVERIFY(parked(t, 1004));
                   QCOMPARE(leadPage(t, 1004).mergedIntoId, std::optional<qint64>(1007));
                   QCOMPARE(timeline(t, 1007).size(), before);
               });
        QTest::newRow("merge a lead into a deal made today") << RoundTripRow([](TrialRoundTrip& t) {
            PipelineRepository deals(t.api());
            // The target is a deal created within the row, which shows that a merge works with one
            // that was not in the seeded data. The kind passed with the id says whether it is a
            // deal or a lead, as mergedIntoId alone holds just the number.
            const qint64 dealId =
                awaitTask(deals.createDeal(testTicket(), S("05123987"), S("Bespoke fit-out")));
            LeadsRepository repo(t.api());
            (void)awaitTask(repo.mergeLead(testTicket(), 1004, S("deal"), dealId, false));
            QCOMPARE(leadPage(t, 1004).mergedIntoId, std::optional(dealId));
            QVERIFY(parked(t, 1004));
        });
        QTest::newRow("add a timeline entry, then delete it") << RoundTripRow([](TrialRoundTrip& t) {
            LeadsRepository repo(t.api());
            const qint64 id = awaitTask(
                repo.addActivity(testTicket(), 1006, S("call"), S("Rang back"), S("Wants a quote")));
            const QList<LeadActivity> entries = timeline(t, 1006);
            // The id returned by the write must be that of the newest entry, which ties the body
            // checked next to this call and not to a seeded entry.
            QCOMPARE(entries.first().activityId, id);
            QCOMPARE(entries.first().body, std::optional<QString>(S("Wants a quote")));
            awaitTask(repo.deleteActivity(testTicket(), id));
            const QList<LeadActivity> after = timeline(t, 1006);
            QVERIFY(std::none_of(after.begin(), after.end(),
                                 [id](const LeadActivity& a) { return a.activityId == id; }));
        });
        QTest::newRow("add a stage, rename it, put it first, hide it, delete it")
            << RoundTripRow([](TrialRoundTrip& t) {
                   LeadsRepository repo(t.api());
                   const qint64 id = awaitTask(repo.createStage(testTicket(), S("Nurture")));
                   // A new stage goes to the end of the board, so the reordering below really has
                   // to move it.
                   QCOMPARE(leadsBoard(t).stages.last().stageId, id);
                   awaitTask(repo.updateStage(testTicket(), id, S("Nurturing")));
                   QList<qint64> order;
                   for (const LeadStage& s : awaitTask(repo.stages(true))) order.append(s.stageId);
                   // The whole order is sent, not just the stage that moves. With stages 1, 2, 3
                   // and a new 9, the list 1, 2, 3, 9 becomes 9, 1, 2, 3.
                   order.move(order.indexOf(id), 0);
                   awaitTask(repo.reorderStages(testTicket(), order));
                   QCOMPARE(leadsBoard(t).stages.first().name, S("Nurturing"));
                   // A new lead goes to the first stage the board shows.
                   const qint64 lead = awaitTask(repo.createLead(testTicket(), S("Fresh"), S("manual")));
                   QCOMPARE(onBoard(t, lead)->stageId, id);
                   // The only lead in the new stage is moved out first, so the stage is empty by
                   // the time it is hidden and deleted.
                   awaitTask(repo.moveLead(testTicket(), lead, 2));
                   // Passing no name leaves the name as it is; the false hides the stage.
                   awaitTask(repo.updateStage(testTicket(), id, std::nullopt, false));
                   const LeadBoard board = leadsBoard(t);
                   QVERIFY(std::none_of(board.stages.begin(), board.stages.end(),
                                        [id](const LeadStage& s) { return s.stageId == id; }));
                   QCOMPARE(awaitTask(repo.createLead(testTicket(), S("Second"), S("manual"))) > 0, true);
                   // The board lists its newest lead last, so this is the one just created. It
                   // must have gone to the first stage still shown, not to the hidden one,
                   // although that still comes first in the saved order.
                   QCOMPARE(leadsBoard(t).leads.last().stageId, board.stages.first().stageId);
                   awaitTask(repo.deleteStage(testTicket(), id));
                   // The board had already stopped showing the hidden stage, so it could not prove
                   // the deletion. The full list, asked for with true, can.
                   const QList<LeadStage> all = awaitTask(repo.stages(true));
                   QVERIFY(std::none_of(all.begin(), all.end(),
                                        [id](const LeadStage& s) { return s.stageId == id; }));
               });
        QTest::newRow("turn a To Process signal into a lead, and dismiss another")
            << RoundTripRow([](TrialRoundTrip& t) {
                   LeadsRepository repo(t.api());
                   const qint64 before = awaitTask(repo.signalCount());
                   // Creating returns the new lead's id, while dismissing signal 802 below returns
                   // nothing. Both use up their signal, so a count of 5 would go down to 3.
                   const std::optional<qint64> id =
                       awaitTask(repo.processSignal(testTicket(), 801, S("create"), std::nullopt));
                   QVERIFY(id);
                   QVERIFY(onBoard(t, *id));
                   QCOMPARE(onBoard(t, *id)->contactEmail,
                            std::optional<QString>(S("martin@tay-valley-farms.example")));
                   QVERIFY(!awaitTask(repo.processSignal(testTicket(), 802, S("dismiss"), std::nullopt)));
                   QCOMPARE(awaitTask(repo.signalCount()), before - 2);
                   // The count alone could fall by two for other signals, so the list is searched
                   // for these two by id.
                   const QList<LeadSignal> left = awaitTask(repo.leadSignals());
                   QVERIFY(std::none_of(left.begin(), left.end(), [](const LeadSignal& s) {
                       return s.signalId == 801 || s.signalId == 802;
                   }));
               });
        QTest::newRow("tidy up the mailshot leads: the dry run's counts are what the board loses and gains")
            << RoundTripRow([](TrialRoundTrip& t) {
                   LeadsRepository repo(t.api());
                   const qsizetype before = leadsBoard(t).leads.size();
                   // The dry run must leave the board as it was, which the next line checks; its
                   // counts are then held against what the real run does.
                   const LeadTidyUpResult dry = awaitTask(repo.reconcileMailshotLeads(testTicket(), true));
                   QCOMPARE(leadsBoard(t).leads.size(), before);
                   const LeadTidyUpResult done = awaitTask(repo.reconcileMailshotLeads(testTicket(), false));
                   QCOMPARE(done.deleted, dry.deleted);
                   // Deleted leads and those in keptWorked both leave the board, and created ones
                   // join it. From 20 leads, with 3 deleted, 1 in keptWorked and 2 created, 18
                   // remain. The dry run's figures are used, so they have to be right for the real
                   // run as well.
                   QCOMPARE(leadsBoard(t).leads.size(), before - dry.deleted - dry.keptWorked + dry.created);
               });
        QTest::newRow(
            "import leads from a sheet: each on the leads board, and the same sheet again adds none")
            << RoundTripRow([](TrialRoundTrip& t) {
                   PipelineRepository repo(t.api());
                   // Each key is a lead's field and each value the heading of the sheet's column
                   // that fills it, so the values have to match the keys of the JSON rows below.
                   const QJsonObject mapping{{S("title"), S("Title")},
                                             {S("company"), S("Organisation")},
                                             {S("contactName"), S("Person")},
                                             {S("value"), S("Value")}};
                   // The writer appends the sheet's rows as JSON text to the buffer it is given.
                   // It is used for both imports and holds no state, so the second sheet is the
                   // same as the first, byte for byte.
                   const PipelineRepository::ImportRowsWriter rows = [](QByteArray& out) {
                       out +=
                           R"([{"Title":"Boiler service","Organisation":"Harbour Lane Analytics Ltd","Person":"Ann Lee","Value":"1200"},)"
                           R"({"Title":"Boiler service","Organisation":"Harbour Lane Analytics Ltd","Person":"Ann Lee","Value":"1500"},)"
                           R"({"Title":"New roof","Organisation":"Nobody Known Ltd","Person":"","Value":""}])";
                   };
                   const qsizetype before = leadsBoard(t).leads.size();
                   const LeadImportResult r = awaitTask(repo.importLeads(testTicket(), mapping, rows));
                   // The first two rows differ only in their value, 1200 and 1500, and both must
                   // be imported: likeness within one sheet does not make a row a duplicate. The
                   // third has no person or value and is taken too.
                   QCOMPARE(r.leadsImported, qint64(3));
                   const LeadBoard board = leadsBoard(t);
                   QCOMPARE(board.leads.size(), before + 3);
                   QCOMPARE(std::count_if(board.leads.begin(), board.leads.end(),
                                          [](const Lead& l) { return l.title == S("Boiler service"); }),
                            2);
                   QCOMPARE(board.leads.last().stageId, board.stages.first().stageId);
                   // Now all three rows match leads from the first import, so they are skipped and
                   // the board stays at three more than before.
                   const LeadImportResult again = awaitTask(repo.importLeads(testTicket(), mapping, rows));
                   QCOMPARE(again.leadsImported, qint64(0));
                   QCOMPARE(again.leadsSkipped, qint64(3));
                   QCOMPARE(leadsBoard(t).leads.size(), before + 3);
               });
        QTest::newRow("import leads naming one person several times: Lead contacts holds each person once")
            << RoundTripRow([](TrialRoundTrip& t) {
                   PipelineRepository repo(t.api());
                   const QJsonObject mapping{{S("title"), S("Title")},
                                             {S("company"), S("Organisation")},
                                             {S("contactName"), S("Person")}};
                   // Four leads of Ann Lee at one organisation (spelt two ways), one of her at another,
                   // one of Ben Roy.
                   const PipelineRepository::ImportRowsWriter rows = [](QByteArray& out) {
                       // The first four rows are one person at one organisation, though the third
                       // differs in case and has two spaces in the name. Ann Lee at Fen Mill Ltd
                       // is a second contact and Ben Roy a third, so six leads give three
                       // contacts.
                       out += R"([{"Title":"Boilers","Organisation":"Marsh Farm Ltd","Person":"Ann Lee"},)"
                              R"({"Title":"Roof","Organisation":"Marsh Farm Ltd","Person":"Ann Lee"},)"
                              R"({"Title":"Gutters","Organisation":"marsh farm ltd","Person":"ann  lee"},)"
                              R"({"Title":"Windows","Organisation":"Marsh Farm Ltd","Person":"Ann Lee"},)"
                              R"({"Title":"Doors","Organisation":"Fen Mill Ltd","Person":"Ann Lee"},)"
                              R"({"Title":"Fences","Organisation":"Marsh Farm Ltd","Person":"Ben Roy"}])";
                   };
                   const qsizetype before = awaitTask(repo.leadContacts()).size();
                   const LeadImportResult r = awaitTask(repo.importLeads(testTicket(), mapping, rows));
                   QCOMPARE(r.leadsImported, qint64(6));
                   QCOMPARE(r.contactsStaged, qint64(3));
                   // Makes the computer fresh before the contacts are read again, so that nothing
                   // kept locally from the earlier read can stand in for the backend's list.
                   t.freshComputer();
                   const QList<LeadContact> contacts = awaitTask(repo.leadContacts());
                   // This total is what catches the row spelt in lower case being stored as a
                   // contact of its own, since the exact comparison below would not count it.
                   QCOMPARE(contacts.size(), before + 3);
                   QCOMPARE(std::count_if(contacts.begin(), contacts.end(),
                                          [](const LeadContact& c) {
                                              // A contact with no name or no organisation is
                                              // compared as an empty string, so it simply does not
                                              // match.
                                              return c.fullName.value_or(QString()) == S("Ann Lee") &&
                                                     c.organisation.value_or(QString()) == S("Marsh Farm Ltd");
                                          }),
                            1);
               });
    }
};

QTEST_MAIN(TstRoundTripLeads)
#include "tst_round_trip_leads.moc"
