// Every write the program makes to the deal pipeline, made through the program's own repository
// against the trial backend, then read back the way the deals board, the deal page and its
// timeline, the company page's deals card, Activities, Reports, stage administration, the share
// sheet, the import screen and its review queues, and the workflow editor read it.
#include "open_pipeline_agrees.h"
#include "trial_round_trip.h"
#include "write_ticket_for_tests.h"

#include "features/company/data/backend_company_repository.h"
#include "features/leads/data/leads_repository.h"
#include "features/pipeline/data/pipeline_repository.h"

#include <QJsonArray>
#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

#define S(x) QStringLiteral(x)

// Makes a new repository for each read, so nothing held by the repository that did the write can
// supply the answer. The other read helpers below do the same.
BoardData dealsBoard(TrialRoundTrip& t) {
    PipelineRepository repo(t.api());
    return awaitTask(repo.board());
}

// Returns a copy, or nullopt when the board does not show the deal. Rows use the empty result to
// prove that a deal has left the board.
std::optional<Deal> dealOnBoard(TrialRoundTrip& t, qint64 dealId) {
    for (const Deal& d : dealsBoard(t).deals)
        if (d.dealId == dealId) return d;
    return std::nullopt;
}

DealDetail dealPage(TrialRoundTrip& t, qint64 dealId) {
    PipelineRepository repo(t.api());
    return awaitTask(repo.dealDetail(dealId));
}

QList<DealActivity> dealTimeline(TrialRoundTrip& t, qint64 dealId) {
    PipelineRepository repo(t.api());
    return awaitTask(repo.activities(dealId));
}

// Searches a timeline that was already fetched and makes no request. To see the effect of a later
// write, fetch the timeline again first.
std::optional<DealActivity> entry(const QList<DealActivity>& list, qint64 id) {
    for (const DealActivity& a : list)
        if (a.activityId == id) return a;
    return std::nullopt;
}

// The team flag goes straight to agenda. It defaults to true, so a row that must prove something
// is on the user's own agenda has to pass false.
std::optional<AgendaActivity> onAgenda(TrialRoundTrip& t, qint64 activityId, bool team = true) {
    PipelineRepository repo(t.api());
    for (const AgendaActivity& a : awaitTask(repo.agenda(team)))
        if (a.activity.activityId == activityId) return a;
    return std::nullopt;
}

PipelineReport report(TrialRoundTrip& t) {
    PipelineRepository repo(t.api());
    return awaitTask(repo.reportSummary());
}

// Reports and the board count the same deals (a merged deal is never on the board): each
// stage's count and value, and the totals.
void reportAgreesWithBoard(TrialRoundTrip& t) {
    // The board and the report are two separate reads, so nothing may write between them. A failed
    // check ends this helper only and leaves the caller running, though the test is still marked
    // as failed.
    const BoardData board = dealsBoard(t);
    const PipelineReport r = report(t);
    // The sizes are compared first because the loop uses one index for both lists. A failure here
    // returns before at(i) could run past the end of the shorter one.
    QCOMPARE(r.byStage.size(), board.stages.size());
    qint64 open = 0;
    double openValue = 0;
    for (qsizetype i = 0; i < board.stages.size(); ++i) {
        // Stages are matched by position and then by name, so Reports must list them in the
        // board's order as well as with the same figures.
        QCOMPARE(r.byStage.at(i).name, board.stages.at(i).name);
        QList<Deal> deals = board.dealsFor(board.stages.at(i).stageId);
        // Drops the deals that the board's widest status filter does not show, so they count
        // neither towards the stage nor towards the open totals below.
        deals.removeIf([](const Deal& d) { return !matches(DealStatusFilter::all, d); });
        double value = 0;
        // A deal without a value still counts as a deal but adds nothing to the sum: values of
        // 100, none and 50 give a count of 3 and a total of 150.
        for (const Deal& d : deals) value += d.value.value_or(0);
        QCOMPARE(r.byStage.at(i).dealCount, qint64(deals.size()));
        QCOMPARE(r.byStage.at(i).totalValue, value);
        // Open deals are added up over the stages from the same filtered lists, so the open
        // figures rest on exactly the deals that the stage figures were checked with.
        for (const Deal& d : deals)
            if (d.status == S("open")) {
                ++open;
                openValue += d.value.value_or(0);
            }
    }
    QCOMPARE(r.open.count, open);
    QCOMPARE(r.open.value, openValue);
}

QList<Deal> companyDeals(TrialRoundTrip& t, const QString& number) {
    PipelineRepository repo(t.api());
    return awaitTask(repo.dealsForCompany(number));
}

// The returned writer holds its own copy of the bytes, so it outlives the argument. It appends to
// the buffer it is given and can be called again with the same result.
PipelineRepository::ImportRowsWriter rowsOf(QByteArray json) {
    return [json](QByteArray& out) { out += json; };
}

}  // namespace

// The table's rows act on a trial through the program's repositories and read the result back with
// the helpers above. Ids such as 5001 or 701 are records the trial backend must already hold, so a
// change to its data can break rows here.
class TstRoundTripPipeline : public RoundTripTable {
    Q_OBJECT

private slots:
    void writeIsReadBack_data() {
        // The column must exist before the first newRow, and its type must be exactly the one
        // streamed into each row, since Qt Test checks the two against each other.
        QTest::addColumn<RoundTripRow>("row");

        // ---- Deals ----
        QTest::newRow("win a deal on the board: its page, the company's deals and Reports follow")
            << RoundTripRow([](TrialRoundTrip& t) {
                   PipelineRepository repo(t.api());
                   // The count is taken before the write and compared as a difference, so the row
                   // does not depend on how many won deals the trial starts with.
                   const qint64 won = report(t).won.count;
                   // Only the stage is passed, not a status. The checks that follow show that
                   // moving the deal into stage 6 is what makes it won.
                   awaitTask(repo.moveDeal(testTicket(), 5001, 6, std::nullopt, S("Signed for two years")));
                   QCOMPARE(dealOnBoard(t, 5001)->stageId, qint64(6));
                   QCOMPARE(dealPage(t, 5001).deal.status, S("won"));
                   const QList<Deal> deals = companyDeals(t, dealOnBoard(t, 5001)->companyNumber);
                   QVERIFY(std::any_of(deals.begin(), deals.end(), [](const Deal& d) {
                       return d.dealId == 5001 && d.status == S("won");
                   }));
                   QCOMPARE(report(t).won.count, won + 1);
                   reportAgreesWithBoard(t);
               });
        QTest::newRow("reorder a stage's deals") << RoundTripRow([](TrialRoundTrip& t) {
            PipelineRepository repo(t.api());
            QList<qint64> order;
            // Prepending builds the reverse of the present order: deals shown as A, B, C are sent
            // back as C, B, A. With two deals or more, an ignored request would therefore fail the
            // comparison.
            for (const Deal& d : dealsBoard(t).dealsFor(1)) order.prepend(d.dealId);
            awaitTask(repo.reorderDeals(testTicket(), 1, order));
            QList<qint64> shown;
            for (const Deal& d : dealsBoard(t).dealsFor(1)) shown.append(d.dealId);
            QCOMPARE(shown, order);
        });
        QTest::newRow("raise a deal: on the board, its page, the company's deals and Reports")
            << RoundTripRow([](TrialRoundTrip& t) {
                   PipelineRepository repo(t.api());
                   // Value and address are optional parts of a new deal, and the call passes
                   // neither a stage nor an owner. The owner check below shows that the deal goes
                   // to whoever made it.
                   NewDealOptions options;
                   options.value = 4200;
                   options.primaryEmail = S("susan.hargreaves@penninevalleyfoods.example");
                   const qint64 id =
                       awaitTask(repo.createDeal(testTicket(), S("04567890"), S("Chiller service"), options));
                   QVERIFY(dealOnBoard(t, id));
                   QCOMPARE(dealPage(t, id).deal.value, std::optional(4200.0));
                   // The page names the owner as "You" when the deal belongs to the user who is
                   // reading, while the timeline entry below records its maker by e-mail address.
                   QCOMPARE(dealPage(t, id).ownerName, std::optional<QString>(S("You")));
                   QVERIFY(!companyDeals(t, S("04567890")).isEmpty());
                   QCOMPARE(dealTimeline(t, id).first().createdBy,
                            std::optional<QString>(TrialRoundTrip::kEmail));
                   reportAgreesWithBoard(t);
               });
        QTest::newRow("send a deal back to the leads") << RoundTripRow([](TrialRoundTrip& t) {
            PipelineRepository repo(t.api());
            // Demoting returns the id of the lead that takes the deal's place. That id is the way
            // to the lead afterwards, as the deal itself is gone from the board.
            const qint64 leadId = awaitTask(repo.demoteDeal(testTicket(), 5003, S("No budget")));
            QVERIFY(!dealOnBoard(t, 5003));
            LeadsRepository leads(t.api());
            QCOMPARE(awaitTask(leads.leadDetail(leadId)).status, S("open"));
            reportAgreesWithBoard(t);
        });
        QTest::newRow("edit a deal: the board, its page and Reports") << RoundTripRow([](TrialRoundTrip& t) {
            PipelineRepository repo(t.api());
            DealEdit edit;
            edit.value = 98765;
            // The close date is sent as a full UTC timestamp. The forecast groups by month, so
            // 2027-05-31 has to appear there under "2027-05".
            edit.expectedClose = S("2027-05-31T00:00:00.000Z");
            awaitTask(repo.updateDeal(testTicket(), 5002, S("Bigger scope"), edit));
            QCOMPARE(dealOnBoard(t, 5002)->title, S("Bigger scope"));
            QCOMPARE(dealPage(t, 5002).deal.value, std::optional(98765.0));
            reportAgreesWithBoard(t);
            const PipelineReport r = report(t);
            // Only the presence of the month is checked, because other deals may close in other
            // months and add forecast entries of their own.
            QVERIFY(std::any_of(r.forecast.begin(), r.forecast.end(),
                                [](const ReportForecast& f) { return f.month == S("2027-05"); }));
        });
        QTest::newRow("delete a deal") << RoundTripRow([](TrialRoundTrip& t) {
            PipelineRepository repo(t.api());
            awaitTask(repo.deleteDeal(testTicket(), 5002));
            QVERIFY(!dealOnBoard(t, 5002));
            // Leaving the board is not enough to prove a deletion, since a merged deal leaves it
            // too yet keeps its page. The 404 shows that the page is gone as well.
            QCOMPARE(TrialRoundTrip::statusOf(repo.dealDetail(5002)), 404);
            reportAgreesWithBoard(t);
        });
        // One body makes two rows that share their setup. The lambda takes sendBack by value
        // because rows run after this function has returned, when the loop variable no longer
        // exists.
        for (const bool sendBack : {false, true})
            QTest::newRow(sendBack
                              ? "send a deal back: its scheduled activities stay activities, the lead's, on "
                                "Activities, the badge and the lead's page"
                              : "delete a deal: its scheduled activities leave Activities and the badge")
                << RoundTripRow([sendBack](TrialRoundTrip& t) {
                       PipelineRepository repo(t.api());
                       const qint64 dealId = 5003;  // one activity overdue since yesterday, one in six weeks
                       // Asks the team's agenda afresh on every call and keeps what still carries
                       // this deal's id. It therefore serves both as the snapshot before the write
                       // and as the check after it.
                       auto theirs = [&repo, dealId] {
                           QList<AgendaActivity> out;
                           for (const AgendaActivity& a : awaitTask(repo.agenda(true)))
                               if (a.activity.dealId == dealId) out.append(a);
                           return out;
                       };
                       const QList<AgendaActivity> before = theirs();
                       // The loops below run over this snapshot, so an empty one would let them
                       // pass without checking anything.
                       QVERIFY(!before.isEmpty());
                       const qint64 overdue = awaitTask(repo.overdueCount());
                       // Counts how many of the deal's own activities are overdue. The badge must
                       // fall by this number on deletion: a badge of 4 with 1 of them from this
                       // deal becomes 3.
                       const qint64 overdueTheirs =
                           std::count_if(before.begin(), before.end(), [](const AgendaActivity& a) {
                               return a.activity.status == ActivityStatus::overdue;
                           });
                       QVERIFY(overdueTheirs > 0);
                       // Deletion is finished here and returns. Everything after this block is
                       // about the lead that the deal turns into.
                       if (!sendBack) {
                           awaitTask(repo.deleteDeal(testTicket(), dealId));
                           QVERIFY(theirs().isEmpty());
                           QCOMPARE(awaitTask(repo.overdueCount()), overdue - overdueTheirs);
                           return;
                       }
                       // The company name and the timeline are read now because both belong to the
                       // deal, and the next write takes the deal away. They are what the lead is
                       // compared with later.
                       const QString company = dealPage(t, dealId).deal.companyName.value_or(QString());
                       const QList<DealActivity> logged = dealTimeline(t, dealId);
                       const qint64 leadId = awaitTask(repo.demoteDeal(testTicket(), dealId));
                       // The activities still exist, but none may carry the old deal's id any
                       // longer. The loop below finds them again by their own ids.
                       QVERIFY(theirs().isEmpty());
                       // Still on Activities, open or done as they were, now about the lead's company,
                       // and still counted by the badge.
                       for (const AgendaActivity& a : before) {
                           const std::optional<AgendaActivity> now = onAgenda(t, a.activity.activityId);
                           // A failed check returns at once, so the lines after it can read
                           // through the optional.
                           QVERIFY(now);
                           QCOMPARE(now->activity.status, a.activity.status);
                           QCOMPARE(now->activity.dueAt, a.activity.dueAt);
                           QCOMPARE(now->aboutLabel(), company);
                       }
                       // Here the badge must stay the same, unlike after a deletion, since the
                       // overdue activities moved to the lead and were not removed.
                       QCOMPARE(awaitTask(repo.overdueCount()), overdue);
                       // The lead's page lists them as activities, with their due times and states, and
                       // what was logged on the deal as its history.
                       const QJsonArray page = awaitTask(t.api().get(S("/leads/%1/activities").arg(leadId)))
                                                   .toObject()[S("activities")]
                                                   .toArray();
                       for (const AgendaActivity& a : before) {
                           // The page is searched by activity id because its order is not part of
                           // what is promised here. This reads the backend's raw JSON, so the
                           // field names are those of the wire.
                           const auto shown =
                               std::find_if(page.begin(), page.end(), [&a](const QJsonValue& v) {
                                   return v[S("activityId")].toInteger() == a.activity.activityId;
                               });
                           QVERIFY(shown != page.end());
                           // An activity without a due time compares as an empty string on both
                           // sides, because toString gives one when the JSON field is absent or
                           // null.
                           QCOMPARE(shown->toObject()[S("dueAt")].toString(),
                                    a.activity.dueAt.value_or(QString()));
                           QCOMPARE(shown->toObject()[S("done")].toBool(), a.activity.done);
                           QCOMPARE(activityStatusFromWire(shown->toObject()[S("status")].toString()),
                                    a.activity.status);
                       }
                       LeadsRepository leads(t.api());
                       const QList<LeadActivity> history = awaitTask(leads.activities(leadId));
                       // Only entries without a due time and with a subject are looked for in the
                       // history. Scheduled ones were checked above as activities, and an empty
                       // subject could not tell one entry from another.
                       for (const DealActivity& a : logged)
                           if (!a.dueAt && !a.subject.value_or(QString()).isEmpty())
                               QVERIFY(std::any_of(
                                   history.begin(), history.end(),
                                   [&a](const LeadActivity& h) { return h.subject == a.subject; }));
                       // Promoted again, the lead's activities are the new deal's.
                       const qint64 again = awaitTask(leads.promoteLead(testTicket(), leadId));
                       // The activity ids stay the same from deal to lead to new deal. Only the
                       // deal id they point at changes, and it must be the one that this promotion
                       // returned.
                       for (const AgendaActivity& a : before)
                           QCOMPARE(onAgenda(t, a.activity.activityId)->activity.dealId,
                                    std::optional(again));
                   });
        QTest::newRow("clear a deal's flag") << RoundTripRow([](TrialRoundTrip& t) {
            PipelineRepository repo(t.api());
            awaitTask(repo.clearAttention(testTicket(), 5001));
            // The flag is checked on the board and on the deal's page, as the two are separate
            // reads and each carries its own copy of it.
            QVERIFY(!dealOnBoard(t, 5001)->attention);
            QVERIFY(!dealPage(t, 5001).deal.attention);
        });
        QTest::newRow("merge a deal into another") << RoundTripRow([](TrialRoundTrip& t) {
            PipelineRepository repo(t.api());
            // Both timelines are added up before the merge. With 4 and 3 entries the surviving
            // deal must end with 8: all 7 of them and one new entry.
            const qsizetype before = dealTimeline(t, 5007).size() + dealTimeline(t, 5035).size();
            (void)awaitTask(repo.mergeDeal(testTicket(), 5035, 5007, false));
            // The merged deal keeps a page that still opens and gives its status as merged, unlike
            // a deleted deal, whose page answers 404.
            QCOMPARE(dealPage(t, 5035).deal.status, S("merged"));
            QCOMPARE(dealTimeline(t, 5007).size(), before + 1);
            reportAgreesWithBoard(t);
        });

        // ---- Activities ----
        QTest::newRow("schedule an activity with a person: on Activities and the overdue count")
            << RoundTripRow([](TrialRoundTrip& t) {
                   PipelineRepository repo(t.api());
                   const qint64 overdue = awaitTask(repo.overdueCount());
                   // A due time one day in the past makes the new activity overdue from the moment
                   // it is saved, so the overdue count must rise by one without any waiting.
                   const QString yesterday =
                       QDateTime::currentDateTimeUtc().addDays(-1).toString(Qt::ISODateWithMs);
                   const qint64 id = awaitTask(repo.addLooseActivity(
                       testTicket(), ActivityType::call, S("Ring about renewal"), yesterday, S("09876543"),
                       S("grace.okafor@harbourlaneanalytics.example")));
                   // Passing false reads the user's own agenda, which shows that an activity made
                   // without naming an assignee belongs to the one who made it.
                   const std::optional<AgendaActivity> a = onAgenda(t, id, false);
                   QVERIFY(a);
                   QCOMPARE(a->activity.status, std::optional(ActivityStatus::overdue));
                   QCOMPARE(awaitTask(repo.overdueCount()), overdue + 1);
               });
        QTest::newRow(
            "log on a deal and schedule for a colleague: the timeline, the team's agenda, the next step")
            << RoundTripRow([](TrialRoundTrip& t) {
                   PipelineRepository repo(t.api());
                   // The note is given a subject and no due time, so it is a record of something
                   // done. The meeting below has a due time three days ahead and so counts as a
                   // next step.
                   NewDealActivity note;
                   note.subject = S("Call notes");
                   const qint64 noteId = awaitTask(repo.addActivity(testTicket(), 5004, note));
                   NewDealActivity meeting;
                   meeting.type = ActivityType::meeting;
                   meeting.subject = S("Review");
                   meeting.dueAt = QDateTime::currentDateTimeUtc().addDays(3).toString(Qt::ISODateWithMs);
                   meeting.assignedTo = S("uid-sam-colleague");
                   const qint64 meetingId = awaitTask(repo.addActivity(testTicket(), 5004, meeting));
                   // Both entries are looked up in one fetch made after both writes, so the checks
                   // below describe the same state of the timeline.
                   const QList<DealActivity> entries = dealTimeline(t, 5004);
                   QCOMPARE(entry(entries, noteId)->createdBy,
                            std::optional<QString>(TrialRoundTrip::kEmail));
                   // The assignee was sent as a uid but is read back as a name, so the backend
                   // must have matched the uid to a member of the team.
                   QCOMPARE(entry(entries, meetingId)->assignedTo, std::optional<QString>(S("Sam Okafor")));
                   // The meeting is on the team's agenda but not on the user's own, since it was
                   // assigned to a colleague. The pair of checks shows that the flag really
                   // narrows the list.
                   QVERIFY(onAgenda(t, meetingId, true));
                   QVERIFY(!onAgenda(t, meetingId, false));
                   QVERIFY(dealOnBoard(t, 5004)->nextActivityAt);
               });
        QTest::newRow("complete an activity with an outcome added today")
            << RoundTripRow([](TrialRoundTrip& t) {
                   PipelineRepository repo(t.api());
                   // The call answers with the list of outcomes, and the new one is taken to be
                   // its last entry. An ordering that put new outcomes elsewhere would make this
                   // row use the wrong id.
                   const QList<ActivityOutcome> outcomes =
                       awaitTask(repo.addOutcome(testTicket(), S("Left a voicemail"), ActivityType::call));
                   const qint64 outcome = outcomes.last().outcomeId;
                   const qint64 overdue = awaitTask(repo.overdueCount());
                   // Activity 9001 has to start out overdue. Otherwise completing it would not
                   // lower the count, and the check for one less would fail for a reason that has
                   // nothing to do with the write.
                   QVERIFY(onAgenda(t, 9001, false)->activity.status == ActivityStatus::overdue);
                   awaitTask(repo.setActivityDone(testTicket(), 9001, outcome, S("Try again Friday")));
                   const AgendaActivity a = *onAgenda(t, 9001, false);
                   QVERIFY(a.activity.done);
                   // The outcome was sent by id and comes back by name, next to the free note, so
                   // both parts of the completion are proved to be stored.
                   QCOMPARE(a.outcomeName, std::optional<QString>(S("Left a voicemail")));
                   QCOMPARE(a.outcomeNote, std::optional<QString>(S("Try again Friday")));
                   QCOMPARE(awaitTask(repo.overdueCount()), overdue - 1);
                   // The same activity also stands on the timeline of deal 5001, so the one write
                   // must show in both places.
                   QVERIFY(entry(dealTimeline(t, 5001), 9001)->done);
               });
        QTest::newRow("tick a timeline entry done, then delete one") << RoundTripRow([](TrialRoundTrip& t) {
            PipelineRepository repo(t.api());
            NewDealActivity task;
            task.type = ActivityType::task;
            task.subject = S("Send contract");
            // The task is due tomorrow, so it has a place on Activities as well as on the
            // timeline. Ticking and deleting it are each checked in both.
            task.dueAt = QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODateWithMs);
            const qint64 id = awaitTask(repo.addActivity(testTicket(), 5006, task));
            awaitTask(repo.updateActivity(testTicket(), id, true));
            QVERIFY(entry(dealTimeline(t, 5006), id)->done);
            QVERIFY(onAgenda(t, id)->activity.done);
            awaitTask(repo.deleteActivity(testTicket(), id));
            QVERIFY(!entry(dealTimeline(t, 5006), id));
            QVERIFY(!onAgenda(t, id));
        });
        QTest::newRow(
            "a deal's entries are on its company's history: ticked there, done on the deal page and "
            "Activities")
            << RoundTripRow([](TrialRoundTrip& t) {
                   PipelineRepository repo(t.api());
                   // The tick is made through the company's repository and read back through the
                   // deal's, so the row proves that both work on the same record and not on
                   // copies.
                   BackendCompanyRepository companies(t.api());
                   const Deal deal = *dealOnBoard(t, 5001);
                   const QList<DealActivity> timeline = dealTimeline(t, 5001);
                   // Picks the first entry that has a due time and is not done. An entry without a
                   // due time is no open item and would not move the counts below.
                   const auto open = std::find_if(timeline.begin(), timeline.end(),
                                                  [](const DealActivity& a) { return a.dueAt && !a.done; });
                   QVERIFY(open != timeline.end());
                   const QList<CompanyActivity> history =
                       awaitTask(companies.activities(deal.companyNumber, 200, 0, {}, false)).activities;
                   // Each timeline entry must be in the company's history under the same activity
                   // id and with the deal's id, so an entry that lost its link to the deal would
                   // fail.
                   for (const DealActivity& a : timeline)
                       QVERIFY(std::any_of(history.begin(), history.end(), [&a](const CompanyActivity& h) {
                           return h.activityId == a.activityId && h.dealId == std::optional<qint64>(5001);
                       }));
                   // Read before the tick and compared afterwards as one less, so other open items
                   // of the company do not matter.
                   const qint64 openBefore = awaitTask(companies.activityCounts(deal.companyNumber)).open;
                   awaitTask(companies.setActivityDone(testTicket(), open->activityId, true));
                   QVERIFY(entry(dealTimeline(t, 5001), open->activityId)->done);
                   QVERIFY(onAgenda(t, open->activityId)->activity.done);
                   QCOMPARE(awaitTask(companies.activityCounts(deal.companyNumber)).open, openBefore - 1);
                   // The timeline was fetched before the tick, so its open entries are counted and
                   // one is taken off: with 2 open then, the page must now say 1.
                   QCOMPARE(dealPage(t, 5001).openItems,
                            qint64(std::count_if(timeline.begin(), timeline.end(),
                                                 [](const DealActivity& a) { return a.dueAt && !a.done; })) -
                                1);
               });
        QTest::newRow("add and rename an activity outcome, then switch it off")
            << RoundTripRow([](TrialRoundTrip& t) {
                   PipelineRepository repo(t.api());
                   const qint64 id =
                       awaitTask(repo.addOutcome(testTicket(), S("Booked a demo"))).last().outcomeId;
                   (void)awaitTask(repo.updateOutcome(testTicket(), id, S("Demo booked")));
                   // Called with true here and without an argument after the outcome is switched
                   // off. The second list must leave the outcome out, which is how a choice is
                   // withdrawn without deleting it.
                   const QList<ActivityOutcome> all = awaitTask(repo.activityOutcomes(true));
                   QVERIFY(std::any_of(all.begin(), all.end(), [id](const ActivityOutcome& o) {
                       return o.outcomeId == id && o.name == S("Demo booked");
                   }));
                   (void)awaitTask(repo.updateOutcome(testTicket(), id, std::nullopt, false));
                   const QList<ActivityOutcome> shown = awaitTask(repo.activityOutcomes());
                   QVERIFY(std::none_of(shown.begin(), shown.end(),
                                        [id](const ActivityOutcome& o) { return o.outcomeId == id; }));
               });

        // ---- Stages ----
        QTest::newRow("add a stage, mark it won, move it, hide it, delete it: the board and Reports follow")
            << RoundTripRow([](TrialRoundTrip& t) {
                   PipelineRepository repo(t.api());
                   const qint64 id = awaitTask(repo.createStage(testTicket(), S("Pilot")));
                   awaitTask(repo.updateStage(testTicket(), id, S("Pilot running")));
                   QList<qint64> order;
                   // Reordering sends the complete list of stage ids in the new order, so the list
                   // is read with the new stage already in it and then changed.
                   for (const PipelineStage& s : awaitTask(repo.stages(true))) order.append(s.stageId);
                   // Moving the stage to the front gives a place that is easy to check: 1, 2, 3, 9
                   // becomes 9, 1, 2, 3, and the board must then show this stage first.
                   order.move(order.indexOf(id), 0);
                   awaitTask(repo.reorderStages(testTicket(), order));
                   QCOMPARE(dealsBoard(t).stages.first().name, S("Pilot running"));
                   reportAgreesWithBoard(t);
                   // No name is passed, so only the visibility changes. The board and Reports must
                   // both drop the stage, or the size check in reportAgreesWithBoard would fail.
                   awaitTask(repo.updateStage(testTicket(), id, std::nullopt, false));
                   const BoardData board = dealsBoard(t);
                   QVERIFY(std::none_of(board.stages.begin(), board.stages.end(),
                                        [id](const PipelineStage& s) { return s.stageId == id; }));
                   reportAgreesWithBoard(t);
                   awaitTask(repo.deleteStage(testTicket(), id));
                   // The stage was already off the board before it was deleted, so the board could
                   // not show a difference. The list read with true is used to prove the deletion.
                   const QList<PipelineStage> all = awaitTask(repo.stages(true));
                   QVERIFY(std::none_of(all.begin(), all.end(),
                                        [id](const PipelineStage& s) { return s.stageId == id; }));
               });

        // ---- Sharing ----
        QTest::newRow("share a deal with a colleague, then stop") << RoundTripRow([](TrialRoundTrip& t) {
            PipelineRepository repo(t.api());
            awaitTask(repo.grantAccess(testTicket(), 5003, S("uid-priya-colleague"), S("edit")));
            DealAccess a = awaitTask(repo.dealAccess(5003));
            // The grant was made with a uid and is shown by name. It is looked for at the end of
            // the list, which is where a new grant is expected.
            QCOMPARE(a.grants.last().label(), S("Priya Shah"));
            QCOMPARE(a.grants.last().permission, S("edit"));
            awaitTask(repo.revokeAccess(testTicket(), 5003, S("uid-priya-colleague")));
            a = awaitTask(repo.dealAccess(5003));
            // Checks that this colleague is gone and not that the list is empty, as the deal may
            // have other grants that have to stay.
            QVERIFY(std::none_of(a.grants.begin(), a.grants.end(),
                                 [](const DealGrant& g) { return g.uid == S("uid-priya-colleague"); }));
        });

        // ---- Imports and their review queues ----
        QTest::newRow(
            "import deals: matched ones on the board, new stages before Won and Lost, the rest held")
            << RoundTripRow([](TrialRoundTrip& t) {
                   PipelineRepository repo(t.api());
                   // Each key is a field of the deal and each value is the heading of the file's
                   // column that feeds it. The rows below must use these headings exactly.
                   const QJsonObject mapping{{S("title"), S("Deal")},
                                             {S("company"), S("Org")},
                                             {S("value"), S("Value")},
                                             {S("stage"), S("Stage")}};
                   // Adjacent literals join into one JSON array. The first two rows name a stage
                   // the board lacks, the third one it has, and the last a company that cannot be
                   // matched, which is why it is held.
                   const QByteArray rows =
                       R"([{"Deal":"Support renewal","Org":"Harbour Lane Analytics Ltd","Value":"1200","Stage":"Trial running"},)"
                       R"({"Deal":"Support renewal","Org":"Harbour Lane Analytics Ltd","Value":"1800","Stage":"Trial running"},)"
                       R"({"Deal":"Old win","Org":"Harbour Lane Analytics Ltd","Value":"900","Stage":"Signed"},)"
                       R"({"Deal":"Roof","Org":"Nobody Known Ltd","Value":"","Stage":""}])";
                   const DealImportResult r =
                       awaitTask(repo.importDeals(testTicket(), mapping, rowsOf(rows)));
                   QCOMPARE(r.imported, qint64(3));  // two deals share a title and company, not their value
                   QCOMPARE(r.staged, qint64(1));
                   QCOMPARE(r.stagesCreated, qint64(1));
                   // The stage the board lacked is made, and the result says so.
                   QCOMPARE(
                       r.notUsed,
                       QStringList{S(
                           "Stage “Trial running” was not on the board: added as a new stage for 2 rows.")});
                   const BoardData board = dealsBoard(t);
                   QStringList names;
                   for (const PipelineStage& s : board.stages) names.append(s.name);
                   // The new stage has to come before the won stage. indexOf gives -1 for a
                   // missing name, and the next check settles that case, because it can never hold
                   // for a position of -1.
                   QVERIFY2(names.indexOf(S("Trial running")) < names.indexOf(S("Signed")),
                            qPrintable(names.join(S(", "))));
                   QCOMPARE(names.indexOf(S("Trial running")), names.indexOf(S("Negotiation")) + 1);
                   // The rows worth 1200 and 1800 share the new stage, so it is made once and
                   // holds two deals.
                   QCOMPARE(board.dealsFor(board.stages.at(names.indexOf(S("Trial running"))).stageId).size(),
                            qsizetype(2));
                   for (const Deal& d : board.deals)
                       if (d.title == S("Old win")) QCOMPARE(d.status, S("won"));
                   // The queue is kept as it stands after the first import, so that its size can
                   // be compared once the same file has been imported again.
                   const QList<DealImportStagingRow> held = awaitTask(repo.importStaging());
                   QVERIFY(std::any_of(held.begin(), held.end(),
                                       [](const DealImportStagingRow& h) { return h.title == S("Roof"); }));
                   reportAgreesWithBoard(t);
                   // The same file again: the deals made are already present, the row still held is held.
                   const DealImportResult again =
                       awaitTask(repo.importDeals(testTicket(), mapping, rowsOf(rows)));
                   QCOMPARE(again.imported, qint64(0));
                   // The three deals made the first time are skipped and the unmatched row is
                   // reported as held once more. The queue's size stays the same, so that row is
                   // not added a second time.
                   QCOMPARE(again.skipped, qint64(3));
                   QCOMPARE(again.staged, qint64(1));
                   QCOMPARE(again.unmatchedCompanies, QStringList{S("Nobody Known Ltd")});
                   QCOMPARE(qsizetype(awaitTask(repo.importStaging()).size()), held.size());
               });
        QTest::newRow("save a column mapping: offered for its kind only")
            << RoundTripRow([](TrialRoundTrip& t) {
                   PipelineRepository repo(t.api());
                   const qint64 id = awaitTask(repo.saveMapping(testTicket(), S("deals"), S("Our CRM"),
                                                                QJsonObject{{S("title"), S("Deal")}}));
                   // The mapping is looked up under both kinds. Finding it under deals alone would
                   // not show that it is kept away from the leads import.
                   const QList<ImportMapping> deals = awaitTask(repo.mappings(S("deals")));
                   QVERIFY(std::any_of(deals.begin(), deals.end(), [id](const ImportMapping& m) {
                       return m.mappingId == id && m.name == S("Our CRM");
                   }));
                   const QList<ImportMapping> leads = awaitTask(repo.mappings(S("leads")));
                   QVERIFY(std::none_of(leads.begin(), leads.end(),
                                        [id](const ImportMapping& m) { return m.mappingId == id; }));
               });
        QTest::newRow("place a held deal row with a company, and discard another")
            << RoundTripRow([](TrialRoundTrip& t) {
                   PipelineRepository repo(t.api());
                   // Placing a held row needs a company number and returns the id of the deal it
                   // makes. From then on the row's own id, 701, must be gone from the queue.
                   const qint64 dealId = awaitTask(repo.matchImportStaging(testTicket(), 701, S("09876543")));
                   const std::optional<Deal> d = dealOnBoard(t, dealId);
                   QVERIFY(d);
                   QCOMPARE(d->title, S("Cold store fit-out"));
                   // The deal shows the name that belongs to the given company number, which
                   // proves that the number decided the company.
                   QCOMPARE(d->companyName, std::optional<QString>(S("HARBOUR LANE ANALYTICS LTD")));
                   awaitTask(repo.discardImportStaging(testTicket(), 702));
                   const QList<DealImportStagingRow> held = awaitTask(repo.importStaging());
                   // Placed and discarded rows leave the queue in the same way, so one fetch made
                   // after both writes covers the two.
                   QVERIFY(std::none_of(held.begin(), held.end(), [](const DealImportStagingRow& h) {
                       return h.stgId == 701 || h.stgId == 702;
                   }));
                   reportAgreesWithBoard(t);
               });
        QTest::newRow("a held deal row keeps every mapped cell: placed, it is the deal a matched row makes")
            << RoundTripRow([](TrialRoundTrip& t) {
                   PipelineRepository repo(t.api());
                   const QJsonObject mapping{{S("title"), S("Deal")},       {S("company"), S("Org")},
                                             {S("value"), S("Value")},      {S("stage"), S("Stage")},
                                             {S("status"), S("Status")},    {S("owner"), S("Owner")},
                                             {S("expectedClose"), S("Close")}, {S("primaryEmail"), S("Email")}};
                   // The first two rows differ only in title and company, so the deals they make
                   // must match in all other cells. The third leaves out stage, value, close and
                   // e-mail to show what is filled in without them.
                   const QByteArray rows =
                       R"([{"Deal":"Matched","Org":"Harbour Lane Analytics Ltd","Value":"1,200","Stage":"Negotiation",)"
                       R"("Status":"Won","Owner":"Priya Shah","Close":"31/03/2027","Email":"grace.okafor@harbourlaneanalytics.example"},)"
                       R"({"Deal":"Held","Org":"Nobody Known Ltd","Value":"1,200","Stage":"Negotiation",)"
                       R"("Status":"Won","Owner":"Priya Shah","Close":"31/03/2027","Email":"grace.okafor@harbourlaneanalytics.example"},)"
                       R"({"Deal":"Lost, no stage","Org":"Harbour Lane Analytics Ltd","Status":"lost","Owner":"Nobody"}])";
                   const DealImportResult r =
                       awaitTask(repo.importDeals(testTicket(), mapping, rowsOf(rows)));
                   QCOMPARE(r.staged, qint64(1));
                   // A Won row goes into the won stage, not the open one it names; an owner nobody on
                   // the team is stays with whoever imported it; both are said.
                   QCOMPARE(r.notUsed,
                            (QStringList{S("2 rows marked Won: placed in “Signed”, since “Negotiation” is "
                                           "not a won stage."),
                                         S("Owner “Nobody” is not on the team: you own 1 deal instead.")}));
                   // Zero stands for not found. The check after the loop stops the row before an
                   // id that belongs to nothing is sent to the backend.
                   qint64 heldId = 0;
                   for (const DealImportStagingRow& h : awaitTask(repo.importStaging()))
                       if (h.title == S("Held")) heldId = h.stgId;
                   QVERIFY(heldId > 0);
                   const qint64 placedId =
                       awaitTask(repo.matchImportStaging(testTicket(), heldId, S("09876543")));
                   std::optional<Deal> matched, placed, lost;
                   for (const Deal& d : dealsBoard(t).deals) {
                       // The matched and the lost deal are found by title, the placed one by the
                       // id that placing returned. Each stays empty if the board does not show it.
                       if (d.title == S("Matched")) matched = d;
                       if (d.dealId == placedId) placed = d;
                       if (d.title == S("Lost, no stage")) lost = d;
                   }
                   QVERIFY(matched && placed && lost);
                   // One set of checks runs over both deals, so a cell that is lost while a row
                   // waits in the queue fails here even when direct import keeps it.
                   for (const Deal& d : {*matched, *placed}) {
                       // The cell reads "1,200", so the comma has to be taken as a thousands mark
                       // and give 1200.
                       QCOMPARE(d.value, std::optional(1200.0));
                       // The file says Negotiation but also Won. The status decides, so both deals
                       // must stand in Signed, which is a won stage, and carry a closing time.
                       QCOMPARE(d.stageName, std::optional<QString>(S("Signed")));
                       QVERIFY(d.stageIsWon);
                       QCOMPARE(d.status, S("won"));
                       QVERIFY(d.closedAt);
                       QCOMPARE(d.ownerUid, std::optional<QString>(S("uid-priya-colleague")));
                       // The file's 31/03/2027 is read as day, month, year. Only the first ten
                       // characters are compared, as a time of day may follow the date.
                       QCOMPARE(d.expectedClose.value_or(QString()).left(10), S("2027-03-31"));
                       QCOMPARE(d.primaryEmail,
                                std::optional<QString>(S("grace.okafor@harbourlaneanalytics.example")));
                   }
                   // A lost row without a stage sits in the lost stage; an owner nobody is stays with
                   // whoever imported it.
                   QVERIFY(lost->stageIsLost);
                   QCOMPARE(lost->status, S("lost"));
                   QCOMPARE(lost->ownerUid, std::optional<QString>(TrialRoundTrip::kUid));
                   reportAgreesWithBoard(t);
                   openPipelineAgreesWithBoard(t);
                   // A seeded held row keeps its other mapped cells too.
                   const qint64 seeded = awaitTask(repo.matchImportStaging(testTicket(), 701, S("09876543")));
                   // Row 701 is one the trial already holds, not one from this file. Its close is
                   // set relative to today, so the expected date is worked out as 45 days from now
                   // and not written down.
                   const std::optional<Deal> d = dealOnBoard(t, seeded);
                   QVERIFY(d);
                   QCOMPARE(d->ownerUid, std::optional<QString>(S("uid-priya-colleague")));
                   QCOMPARE(d->expectedClose.value_or(QString()).left(10),
                            QDate::currentDate().addDays(45).toString(Qt::ISODate));
               });
        QTest::newRow(
            "import leads: each keeps its expected close and contact, and so does the deal it becomes")
            << RoundTripRow([](TrialRoundTrip& t) {
                   PipelineRepository repo(t.api());
                   LeadsRepository leads(t.api());
                   const QJsonObject mapping{{S("title"), S("Name")},
                                             {S("company"), S("Organisation")},
                                             {S("contactName"), S("Contact person")},
                                             {S("value"), S("Value")},
                                             {S("expectedClose"), S("Close")}};
                   // The second lead has an empty value and a close that is no date. It must still
                   // be imported, with the date left empty and a line in notUsed to say so.
                   const QByteArray rows =
                       R"([{"Name":"Brewery expansion","Organisation":"Malvern Hills Brewery PLC","Contact person":"Jane Doe",)"
                       R"("Value":"12,500","Close":"31/03/2027"},)"
                       R"({"Name":"Care home refurb","Organisation":"Lomond Care Homes Ltd","Contact person":"Morag Fraser",)"
                       R"("Value":"","Close":"next spring"}])";
                   const LeadImportResult r =
                       awaitTask(repo.importLeads(testTicket(), mapping, rowsOf(rows)));
                   QCOMPARE(r.leadsImported, qint64(2));
                   // Each lead names a contact person, so two contacts are staged beside the two
                   // leads. They have no address yet, since the file has no column for one.
                   QCOMPARE(r.contactsStaged, qint64(2));
                   QCOMPARE(
                       r.notUsed,
                       QStringList{S("Expected close “next spring” is not a date: left empty for 1 row.")});
                   qint64 leadId = 0;
                   for (const Lead& l : awaitTask(leads.board()).leads)
                       if (l.title == S("Brewery expansion")) leadId = l.leadId;
                   QVERIFY(leadId);
                   // The lead is read as raw JSON and its close is cut to ten characters, so any
                   // time of day after the date is ignored.
                   const QJsonObject lead = awaitTask(t.api().get(S("/leads/%1").arg(leadId))).toObject();
                   QCOMPARE(lead[S("expectedClose")].toString().left(10), S("2027-03-31"));
                   // Lead Contacts finds the contact an address; the deal the lead becomes has both.
                   std::optional<LeadContact> jane;
                   for (const LeadContact& c : awaitTask(repo.leadContacts()))
                       if (c.fullName == S("Jane Doe")) jane = c;
                   QVERIFY(jane);
                   // The address is found before the lead is promoted. That order matters: the
                   // checks on the deal expect it to take over an address the contact already has.
                   const LeadEmailLookupResult found =
                       awaitTask(repo.findLeadContactEmail(testTicket(), jane->leadContactId));
                   QVERIFY(found.saved && found.email);
                   const qint64 dealId = awaitTask(leads.promoteLead(testTicket(), leadId));
                   const std::optional<Deal> deal = dealOnBoard(t, dealId);
                   QVERIFY(deal);
                   QCOMPARE(deal->expectedClose.value_or(QString()).left(10), S("2027-03-31"));
                   // "12,500" in the file has to arrive as 12500 on the deal, so the value passes
                   // through the import and the promotion unchanged.
                   QCOMPARE(deal->value, std::optional(12500.0));
                   QCOMPARE(deal->primaryEmail, found.email);
                   // The deal must have the person as well as the address. The name comes from the
                   // file and the e-mail from the lookup, and both belong to the same contact.
                   const std::optional<DealContact> person = dealPage(t, dealId).primaryContact();
                   QVERIFY(person);
                   QCOMPARE(person->displayName(), S("Jane Doe"));
                   QCOMPARE(person->email, found.email);
                   openPipelineAgreesWithBoard(t);
                   // The same file again: every lead already present, nobody staged twice.
                   const LeadImportResult again =
                       awaitTask(repo.importLeads(testTicket(), mapping, rowsOf(rows)));
                   QCOMPARE(again.leadsImported, qint64(0));
                   // The first import's leads are recognised although one of them has become a
                   // deal since, so both count as skipped and no contact is staged again.
                   QCOMPARE(again.leadsSkipped, qint64(2));
                   QCOMPARE(again.contactsStaged, qint64(0));
               });
        QTest::newRow("give a lead contact an address, look one up, promote, delete")
            << RoundTripRow([](TrialRoundTrip& t) {
                   PipelineRepository repo(t.api());
                   awaitTask(repo.setLeadContactEmail(testTicket(), 603, S("priya@staidan.example")));
                   // Fetches the contacts anew on each call, so it sees the latest write. Both
                   // returns have to be the same optional type, since the lambda's return type is
                   // deduced from them.
                   const auto find = [&t](qint64 id) {
                       PipelineRepository r(t.api());
                       for (const LeadContact& c : awaitTask(r.leadContacts()))
                           if (c.leadContactId == id) return std::optional(c);
                       return std::optional<LeadContact>();
                   };
                   QCOMPARE(find(603)->email, std::optional<QString>(S("priya@staidan.example")));
                   const LeadEmailLookupResult found =
                       awaitTask(repo.findLeadContactEmail(testTicket(), 601));
                   QVERIFY(found.saved);
                   // The address given back by the lookup must equal the one stored on the
                   // contact, so the result is proved to be saved and not only reported.
                   QCOMPARE(find(601)->email, found.email);
                   awaitTask(repo.promoteLeadContact(testTicket(), 601));
                   QVERIFY(find(601)->isPromoted());
                   BackendCompanyRepository companies(t.api());
                   // Promoting should put the contact on its company's page, so that page's
                   // contacts are fetched from the backend after the promotion.
                   const std::optional<CompanyContacts> page =
                       awaitTask(companies.refreshContacts(S("SC598102")));
                   QVERIFY(std::any_of(page->contacts.begin(), page->contacts.end(),
                                       [&](const CompanyContact& c) { return c.email == *found.email; }));
                   // Contact 603 is deleted and not 601, which has been promoted. The search then
                   // has to come back empty for that id.
                   awaitTask(repo.deleteLeadContact(testTicket(), 603));
                   QVERIFY(!find(603));
               });

        // ---- Workflow rules ----
        QTest::newRow("create, change, switch off and delete a workflow rule")
            << RoundTripRow([](TrialRoundTrip& t) {
                   PipelineRepository repo(t.api());
                   // The rule's action is built once and used twice. Only its subject changes
                   // before the update, so the second check shows that the stored action was
                   // replaced.
                   WorkflowAction act;
                   act.type = S("create_activity");
                   act.activityType = S("call");
                   act.subject = S("Welcome call");
                   act.dueInDays = 2;
                   const qint64 id =
                       awaitTask(repo.createWorkflow(testTicket(), S("Welcome"), WorkflowTrigger::dealWon,
                                                     std::nullopt, std::nullopt, std::nullopt, {act}));
                   // Reads the rules again for each check, so every line below sees the state
                   // after the write just above it. An unknown id gives an empty optional.
                   const auto rule = [&t](qint64 ruleId) {
                       PipelineRepository r(t.api());
                       for (const WorkflowRule& w : awaitTask(r.workflows()))
                           if (w.ruleId == ruleId) return std::optional(w);
                       return std::optional<WorkflowRule>();
                   };
                   // No active flag is passed when the rule is created, so this shows that a new
                   // rule starts switched on.
                   QVERIFY(rule(id)->active);
                   QCOMPARE(rule(id)->actions.first().subject, std::optional<QString>(S("Welcome call")));
                   act.subject = S("Thank-you call");
                   // The update sends name, trigger, conditions and actions together. The name and
                   // the action's subject are the parts that changed, and both are read back.
                   awaitTask(repo.updateWorkflow(testTicket(), id, S("Welcome back"),
                                                 WorkflowTrigger::dealWon, std::nullopt, std::nullopt,
                                                 WorkflowConditions{}, {act}));
                   QCOMPARE(rule(id)->name, S("Welcome back"));
                   QCOMPARE(rule(id)->actions.first().subject, std::optional<QString>(S("Thank-you call")));
                   // A rule that is switched off stays in the list and only its flag changes,
                   // which is why it can still be read here. Deleting it then removes it
                   // altogether.
                   awaitTask(repo.toggleWorkflow(testTicket(), id, false));
                   QVERIFY(!rule(id)->active);
                   awaitTask(repo.deleteWorkflow(testTicket(), id));
                   QVERIFY(!rule(id));
               });
    }
    // Reports and the board agree before any write, and for one owner too.
    void reportsAreTheBoardsFigures() {
        reportAgreesWithBoard(*trip);
        PipelineRepository repo(trip->api());
        // Passing a uid limits the report to the deals of that owner, so it is compared with the
        // board's deals narrowed in the same way by hand.
        const PipelineReport mine = awaitTask(repo.reportSummary(TrialRoundTrip::kUid));
        qint64 open = 0;
        // The condition is worked out before the addition and counts as 1 or 0. A deal without an
        // owner compares unequal to the uid and adds nothing.
        for (const Deal& d : dealsBoard(*trip).deals)
            open += d.ownerUid == TrialRoundTrip::kUid && d.status == S("open");
        QCOMPARE(mine.open.count, open);
        // The report by owner names the user by e-mail address, whereas the deal's page says "You"
        // for the same person.
        for (const ReportOwner& o : report(*trip).byOwner)
            if (o.ownerUid == TrialRoundTrip::kUid)
                QCOMPARE(o.ownerName, std::optional<QString>(TrialRoundTrip::kEmail));
    }
};

QTEST_MAIN(TstRoundTripPipeline)
#include "tst_round_trip_pipeline.moc"
