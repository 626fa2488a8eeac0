// The trial backend's pipeline: the seeded board and deal pages read as the program reads them,
// and the writes of the board, the deal page, its sheets and stage administration kept while the
// backend runs.
#include "await_task.h"
#include "fake_backend.h"
#include "fake_firebase_tokens.h"
#include "rules/trial_rules.h"
#include "trial_store.h"
#include "write_ticket_for_tests.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/diagnostics/error_log.h"
#include "features/leads/data/leads_repository.h"
#include "features/pipeline/data/pipeline_repository.h"

#include <QDateTime>
#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

class TstPipelineTrialRules : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<trial::TrialStore> store;
    std::unique_ptr<ApiClient> api;

    BoardData board() {
        PipelineRepository repo(*api);
        return awaitTask(repo.board());
    }
    static const Deal* find(const BoardData& b, qint64 id) {
        for (const Deal& d : b.deals)
            if (d.dealId == id) return &d;
        return nullptr;
    }
    DealDetail detail(qint64 id) {
        PipelineRepository repo(*api);
        return awaitTask(repo.dealDetail(id));
    }
    QList<DealActivity> timeline(qint64 id) {
        PipelineRepository repo(*api);
        return awaitTask(repo.activities(id));
    }
    static const DealActivity* entry(const QList<DealActivity>& list, qint64 id) {
        for (const DealActivity& a : list)
            if (a.activityId == id) return &a;
        return nullptr;
    }
    template <typename T>
    int statusOf(QCoro::Task<T> task) {
        try {
            awaitTask(std::move(task));
            return 200;
        } catch (const ApiException& e) {
            return e.statusCode();
        }
    }

private slots:
    void init() {
        ErrorLog::resetForTests();
        backend = std::make_unique<FakeBackend>();
        store = std::make_unique<trial::TrialStore>(*backend);
        QString error;
        QVERIFY2(store->addSeedFolder(QDir(QStringLiteral(KELVANTO_TRIAL_SEED)), &error) > 0,
                 qPrintable(error));
        trial::installTrialRules(*store);
        QVERIFY(backend->start());
        ApiClientOptions o;
        o.baseUrl = backend->baseUrl();
        api = std::make_unique<ApiClient>(o);
        api->setTokenSource(
            []() -> QCoro::Task<std::optional<QString>> { co_return fakeIdToken(QStringLiteral("me-42")); });
    }
    void cleanup() {
        api.reset();
        store.reset();
        backend.reset();
    }

    // The seed reads with the program's own readers; the hidden stage and its deal stay off the
    // board, and the stand-in owner becomes whoever asks.
    void theSeededBoardReads() {
        const BoardData b = board();
        QCOMPARE(b.stages.size(), 7);
        QCOMPARE(
            std::count_if(b.stages.begin(), b.stages.end(), [](const PipelineStage& s) { return s.isWon; }),
            1);
        QCOMPARE(
            std::count_if(b.stages.begin(), b.stages.end(), [](const PipelineStage& s) { return s.isLost; }),
            1);
        QCOMPARE(b.deals.size(), 39);
        QVERIFY(std::any_of(b.deals.begin(), b.deals.end(),
                            [](const Deal& d) { return d.ownerUid == QStringLiteral("me-42"); }));
        QVERIFY(!find(b, 5009)->canEdit());
        QVERIFY(find(b, 5012)->canEdit() && !find(b, 5012)->canManage());
        QCOMPARE(find(b, 5026)->stageName, std::optional<QString>(QStringLiteral("Signed")));
        QVERIFY(find(b, 5026)->stageIsWon);
        QCOMPARE(pipelinesIn(b.deals), (QStringList{QStringLiteral("Legacy Sales"),
                                                    QStringLiteral("Partner Channel"), kNoPipeline}));
    }

    void aMoveAndAReorderAreThereAfterTheReload() {
        PipelineRepository repo(*api);
        awaitTask(repo.moveDeal(testTicket(), 5001, 6, 50));
        awaitTask(repo.reorderDeals(testTicket(), 6, {5027, 5001, 5026, 5028, 5029}));
        const BoardData b = board();
        QCOMPARE(find(b, 5001)->stageId, 6);
        QCOMPARE(find(b, 5001)->status, QStringLiteral("won"));
        QList<qint64> order;
        for (const Deal& d : b.dealsFor(6)) order.append(d.dealId);
        QCOMPARE(order, (QList<qint64>{5027, 5001, 5026, 5028, 5029}));
    }

    void aViewOnlyDealRefusesWrites() {
        PipelineRepository repo(*api);
        try {
            awaitTask(repo.moveDeal(testTicket(), 5009, 3));
            QFAIL("the move went through");
        } catch (const ApiException& e) {
            QCOMPARE(e.statusCode(), 403);
        }
        QCOMPARE(find(board(), 5009)->stageId, 2);
    }

    // Every seeded deal, the merged one and the one in the hidden stage too, opens on its page:
    // a detail with its company, a timeline with notes and stage changes; the seed as a whole
    // holds what the page shows.
    void everySeededDealOpensOnItsPage() {
        QList<qint64> ids;
        for (const Deal& d : board().deals) ids.append(d.dealId);
        ids << 5033 << 5034;
        int contactless = 0, bounced = 0, unsubscribedTargets = 0, imported = 0, stageChanges = 0;
        for (qint64 id : ids) {
            const DealDetail d = detail(id);
            QCOMPARE(d.deal.dealId, id);
            QVERIFY(!d.company.companyNumber.isEmpty());
            QCOMPARE(d.company.companyNumber, d.deal.companyNumber);
            QVERIFY(d.ownerName.has_value());
            int primaries = 0;
            for (const DealContact& c : d.contacts) {
                primaries += c.isPrimary;
                bounced += c.bounced;
                unsubscribedTargets += c.unsubscribed && c.targetProspect;
            }
            QVERIFY2(d.contacts.isEmpty() || primaries == 1, qPrintable(QString::number(id)));
            contactless += d.contacts.isEmpty();
            imported += d.isImported();
            const QList<DealActivity> t = timeline(id);
            QVERIFY(std::any_of(t.begin(), t.end(),
                                [](const DealActivity& a) { return a.type == ActivityType::note; }));
            stageChanges += std::count_if(t.begin(), t.end(), [](const DealActivity& a) {
                return a.type == ActivityType::stageChange;
            });
            QCOMPARE(d.dealActivities, qint64(t.size()));
        }
        QVERIFY(contactless > 0);
        QVERIFY(bounced > 0 && unsubscribedTargets > 0 && imported > 0 && stageChanges > 10);
        QVERIFY(detail(5039).company.unverifiedNumber);
        // The agenda's activities on a deal are on its timeline too, newest first.
        const QList<DealActivity> t = timeline(5001);
        QVERIFY(entry(t, 9001));
        QCOMPARE(entry(t, 9001)->status, std::optional(ActivityStatus::overdue));
        QVERIFY(t.first().activityAt >= t.last().activityAt);
        // Team members, and grants with a level this client does not know.
        PipelineRepository repo(*api);
        // The seeded four and the signed-in user, so the share sheet can name the owner.
        const QList<TeamMember> team = awaitTask(repo.teamMembers());
        QCOMPARE(team.size(), qsizetype(5));
        const DealAccess access = awaitTask(repo.dealAccess(5010));
        QCOMPARE(access.ownerUid, std::optional<QString>(QStringLiteral("me-42")));
        QVERIFY(std::any_of(team.begin(), team.end(),
                            [](const TeamMember& m) { return m.uid == QStringLiteral("me-42"); }));
        QCOMPARE(access.grants.value(0).permission, QStringLiteral("comment"));
        QCOMPARE(statusOf(repo.dealDetail(4999)), 404);
    }

    // Logging, scheduling for a colleague, ticking and deleting timeline entries; a scheduled
    // entry also reaches the agenda of the person it is for.
    void timelineWrites() {
        PipelineRepository repo(*api);
        NewDealActivity call;
        call.type = ActivityType::call;
        call.subject = QStringLiteral("Rang about the renewal");
        const qint64 callId = awaitTask(repo.addActivity(testTicket(), 5001, call));
        NewDealActivity meeting;
        meeting.type = ActivityType::meeting;
        meeting.subject = QStringLiteral("On-site review");
        meeting.dueAt = QStringLiteral("2030-06-05T08:00:00.000Z");
        meeting.assignedTo = QStringLiteral("uid-sam-colleague");
        const qint64 meetingId = awaitTask(repo.addActivity(testTicket(), 5001, meeting));
        QList<DealActivity> t = timeline(5001);
        QVERIFY(entry(t, callId) && entry(t, callId)->activityAt);
        QCOMPARE(entry(t, meetingId)->assignedTo, std::optional<QString>(QStringLiteral("Sam Okafor")));
        QCOMPARE(entry(t, meetingId)->status, std::optional(ActivityStatus::planned));
        const QList<AgendaActivity> team = awaitTask(repo.agenda(true));
        QVERIFY(std::any_of(team.begin(), team.end(), [meetingId](const AgendaActivity& a) {
            return a.activity.activityId == meetingId &&
                   a.dealTitle == QStringLiteral("Analytics platform renewal");
        }));
        const QList<AgendaActivity> mine = awaitTask(repo.agenda(false));
        QVERIFY(std::none_of(mine.begin(), mine.end(), [meetingId](const AgendaActivity& a) {
            return a.activity.activityId == meetingId;
        }));

        // A seeded task ticked, then a seeded agenda entry and the new call deleted.
        const auto task = std::find_if(t.begin(), t.end(), [](const DealActivity& a) {
            return a.type == ActivityType::task && !a.done && a.activityId > 70000;
        });
        QVERIFY(task != t.end());
        const qint64 taskId = task->activityId;
        awaitTask(repo.updateActivity(testTicket(), taskId, true));
        awaitTask(repo.deleteActivity(testTicket(), 9001));
        awaitTask(repo.deleteActivity(testTicket(), callId));
        t = timeline(5001);
        QVERIFY(entry(t, taskId)->done);
        QVERIFY(!entry(t, 9001) && !entry(t, callId));
        QCOMPARE(detail(5001).openItems, qint64(1));  // the meeting for Sam
        // The view-only deal's entries stay as they are.
        QCOMPARE(statusOf(repo.updateActivity(testTicket(), timeline(5009).first().activityId, true)), 403);
        QCOMPARE(statusOf(repo.addActivity(testTicket(), 5009, call)), 403);
    }

    // Editing, clearing, closing with a reason and reopening from the stage bar.
    void editCloseAndReopen() {
        PipelineRepository repo(*api);
        DealEdit edit;
        edit.value = 1234.6;
        edit.expectedClose = QStringLiteral("2027-03-31T00:00:00.000Z");
        edit.primaryEmail = QStringLiteral("tom.whitlock@harbourlaneanalytics.example");
        awaitTask(repo.updateDeal(testTicket(), 5001, QStringLiteral("Renewal 2027"), edit));
        DealDetail d = detail(5001);
        QCOMPARE(d.deal.title, QStringLiteral("Renewal 2027"));
        QCOMPARE(d.deal.value, std::optional(1234.6));
        QCOMPARE(d.deal.expectedClose, edit.expectedClose);
        QCOMPARE(d.primaryContact()->email, edit.primaryEmail);

        DealEdit cleared;
        cleared.clearValue = true;
        cleared.clearExpectedClose = true;
        awaitTask(repo.updateDeal(testTicket(), 5001, QStringLiteral("Renewal 2027"), cleared));
        d = detail(5001);
        QVERIFY(!d.deal.value && !d.deal.expectedClose && !d.deal.primaryEmail);
        QCOMPARE(statusOf(repo.updateDeal(testTicket(), 5001, QStringLiteral("  "))), 400);

        awaitTask(repo.moveDeal(testTicket(), 5001, 6, std::nullopt, QStringLiteral("Signed for two years")));
        d = detail(5001);
        QCOMPARE(d.deal.status, QStringLiteral("won"));
        QCOMPARE(closedSummary(d.deal).value_or(QString()).section(QStringLiteral(" — "), 1),
                 QStringLiteral("Signed for two years"));
        awaitTask(repo.moveDeal(testTicket(), 5001, 2));
        d = detail(5001);
        QCOMPARE(d.deal.status, QStringLiteral("open"));
        QVERIFY(!d.deal.closeReason && !d.deal.closedAt);
        // The two moves, newest first (a planned activity, shown at its due time, may come before).
        QList<DealActivity> t = timeline(5001);
        t.removeIf([](const DealActivity& a) { return a.type != ActivityType::stageChange; });
        QCOMPARE(t.at(0).subject, std::optional<QString>(QStringLiteral("Signed → Contact Made")));
        QCOMPARE(t.at(1).subject, std::optional<QString>(QStringLiteral("Lead In → Signed")));

        awaitTask(repo.clearAttention(testTicket(), 5001));
        QVERIFY(!detail(5001).deal.attention);
    }

    // Sharing as a manager; an editor may not share, and a uid with "/" and "?" is one segment.
    void sharing() {
        PipelineRepository repo(*api);
        awaitTask(repo.grantAccess(testTicket(), 5003, QStringLiteral("uid-sam-colleague"),
                                   QStringLiteral("edit")));
        awaitTask(repo.grantAccess(testTicket(), 5003, QStringLiteral("uid-sam-colleague"),
                                   QStringLiteral("view")));
        awaitTask(repo.grantAccess(testTicket(), 5003, QStringLiteral("a/b?c"), QStringLiteral("view")));
        DealAccess a = awaitTask(repo.dealAccess(5003));
        QCOMPARE(a.grants.size(), qsizetype(2));
        QCOMPARE(a.grants.at(0).permission, QStringLiteral("view"));
        QCOMPARE(a.grants.at(0).label(), QStringLiteral("Sam Okafor"));
        awaitTask(repo.revokeAccess(testTicket(), 5003, QStringLiteral("a/b?c")));
        awaitTask(repo.revokeAccess(testTicket(), 5003, QStringLiteral("uid-sam-colleague")));
        QVERIFY(awaitTask(repo.dealAccess(5003)).grants.isEmpty());
        QCOMPARE(statusOf(repo.grantAccess(testTicket(), 5012, QStringLiteral("uid-sam-colleague"),
                                           QStringLiteral("view"))),
                 403);
    }

    // A dry run counts what the merge then moves; the loser leaves the board's open deals.
    void mergeMovesWhatTheDryRunCounted() {
        PipelineRepository repo(*api);
        const qint64 loserEntries = timeline(5035).size();
        const qint64 targetEntries = timeline(5007).size();
        const DealMergePreview preview = awaitTask(repo.mergeDeal(testTicket(), 5035, 5007, true));
        QCOMPARE(preview.activitiesMoved, loserEntries);
        QCOMPARE(preview.valueMoved, std::optional(3900.0));  // reported, though the target has its own
        QCOMPARE(qint64(timeline(5035).size()), loserEntries);
        QCOMPARE(awaitTask(repo.mergeDeal(testTicket(), 5035, 5007, false)), preview);
        QCOMPARE(qint64(timeline(5007).size()), targetEntries + loserEntries + 1);  // and a note of the merge
        QCOMPARE(detail(5035).deal.status, QStringLiteral("merged"));
        QCOMPARE(statusOf(repo.mergeDeal(testTicket(), 5039, 5033, true)), 409);  // into a merged deal
        QCOMPARE(statusOf(repo.mergeDeal(testTicket(), 5012, 5001, true)), 403);  // edit rights only
    }

    // The loser's value is reported whenever it has one and never added: the target keeps its own
    // value (or none), and the merge note names what was dropped.
    void aMergeKeepsTheTargetsValueAndNotesTheDroppedOne_data() {
        QTest::addColumn<qint64>("loser");
        QTest::addColumn<qint64>("target");
        QTest::addColumn<std::optional<double>>("dropped");
        QTest::addColumn<QString>("note");
        QTest::newRow("both have a value") << qint64(5035) << qint64(5007) << std::optional(3900.0)
                                           << QStringLiteral("Its value of £3,900 was not added to this deal.");
        QTest::newRow("only the loser has one") << qint64(5039) << qint64(5003) << std::optional(6400.0)
                                                << QStringLiteral("Its value of £6,400 was not added to this deal.");
        QTest::newRow("the loser has none") << qint64(5020) << qint64(5016) << std::optional<double>()
                                            << QString();
    }
    void aMergeKeepsTheTargetsValueAndNotesTheDroppedOne() {
        QFETCH(qint64, loser);
        QFETCH(qint64, target);
        QFETCH(std::optional<double>, dropped);
        QFETCH(QString, note);
        PipelineRepository repo(*api);
        const std::optional<double> kept = detail(target).deal.value;
        QCOMPARE(awaitTask(repo.mergeDeal(testTicket(), loser, target, true)).valueMoved, dropped);
        QCOMPARE(detail(target).deal.value, kept);
        QCOMPARE(awaitTask(repo.mergeDeal(testTicket(), loser, target, false)).valueMoved, dropped);
        QCOMPARE(detail(target).deal.value, kept);
        QCOMPARE(find(board(), target)->value, kept);
        const QList<DealActivity> after = timeline(target);
        const auto merged = std::find_if(after.begin(), after.end(), [](const DealActivity& a) {
            return a.subject.value_or(QString()).startsWith(QStringLiteral("Merged in: "));
        });
        QVERIFY(merged != after.end());
        QCOMPARE(merged->body.value_or(QString()), note);
    }

    // A new deal lands at the end of the first open stage with its company's name and a page;
    // a deal sent back to the leads is gone from the board and its page.
    void createAndSendBack() {
        PipelineRepository repo(*api);
        NewDealOptions options;
        options.value = 5000;
        const qint64 id = awaitTask(repo.createDeal(testTicket(), QStringLiteral("05123987"),
                                                    QStringLiteral("Second workshop"), options));
        const BoardData after = board();
        const Deal* made = find(after, id);
        QVERIFY(made);
        QCOMPARE(made->stageId, 1);
        QCOMPARE(made->companyName, std::optional<QString>(QStringLiteral("Wrekin Valley Joinery Ltd")));
        QCOMPARE(detail(id).deal.value, std::optional(5000.0));
        QCOMPARE(timeline(id).size(), qsizetype(1));
        QCOMPARE(awaitTask(repo.dealsForCompany(QStringLiteral("05123987"))).size(), qsizetype(2));

        QVERIFY(awaitTask(repo.demoteDeal(testTicket(), 5003)) > 0);
        QVERIFY(!find(board(), 5003));
        QCOMPARE(statusOf(repo.dealDetail(5003)), 404);
        QCOMPARE(statusOf(repo.demoteDeal(testTicket(), 5009)), 403);
        QCOMPARE(statusOf(repo.createDeal(testTicket(), QStringLiteral("05123987"), QStringLiteral(" "))),
                 400);
    }

    // A deal sent back leaves the deals board and a lead takes its place on the leads board, with
    // the deal's company, primary contact and timeline and a note of the reason.
    void aDealSentBackIsOnTheLeadsBoard_data() {
        QTest::addColumn<QString>("reason");
        QTest::newRow("with a reason") << QStringLiteral("No budget until April");
        QTest::newRow("without one") << QString();
    }
    void aDealSentBackIsOnTheLeadsBoard() {
        QFETCH(QString, reason);
        PipelineRepository deals(*api);
        LeadsRepository leads(*api);
        const qsizetype history = timeline(5003).size();
        QVERIFY(history > 0);
        const qint64 leadId = awaitTask(
            deals.demoteDeal(testTicket(), 5003, reason.isEmpty() ? std::nullopt : std::optional(reason)));
        QVERIFY(!find(board(), 5003));

        const LeadBoard b = awaitTask(leads.board());
        const auto lead = std::find_if(b.leads.begin(), b.leads.end(),
                                       [leadId](const Lead& l) { return l.leadId == leadId; });
        QVERIFY(lead != b.leads.end());
        QCOMPARE(lead->title, QStringLiteral("Cold chain monitoring pilot"));
        QCOMPARE(lead->companyNumber, std::optional<QString>(QStringLiteral("04567890")));
        QCOMPARE(lead->companyName, std::optional<QString>(QStringLiteral("Pennine Valley Foods Limited")));
        QCOMPARE(lead->contactName, std::optional<QString>(QStringLiteral("Susan Hargreaves")));
        QCOMPARE(lead->contactEmail,
                 std::optional<QString>(QStringLiteral("susan.hargreaves@penninevalleyfoods.example")));
        QCOMPARE(lead->stageId, b.stages.first().stageId);
        QCOMPARE(lead->status, QStringLiteral("open"));
        QCOMPARE(awaitTask(leads.leadDetail(leadId)).title, lead->title);

        // The deal's history and its activities, then the note of why it came back: the newest of
        // what already happened (its activities planned for later come before it).
        const QList<LeadActivity> entries = awaitTask(leads.activities(leadId));
        QCOMPARE(entries.size(), history + 1);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const auto past = std::find_if(entries.begin(), entries.end(), [&now](const LeadActivity& a) {
            return QDateTime::fromString(a.activityAt.value_or(QString()), Qt::ISODateWithMs) <= now;
        });
        QVERIFY(past != entries.end());
        QCOMPARE(past->subject, std::optional<QString>(QStringLiteral("Sent back from the pipeline")));
        QCOMPARE(past->body.value_or(QString()), reason);
        QVERIFY(std::any_of(entries.begin(), entries.end(), [](const LeadActivity& a) {
            return a.subject == std::optional<QString>(QStringLiteral("Intro call"));
        }));

        // A second deal gets a lead of its own.
        QVERIFY(awaitTask(deals.demoteDeal(testTicket(), 5004)) != leadId);
    }

    // Stage administration: add, mark won, reorder, hide; a stage holding deals is not deleted.
    void stageAdministration() {
        PipelineRepository repo(*api);
        const qint64 id = awaitTask(repo.createStage(testTicket(), QStringLiteral("Pilot")));
        awaitTask(repo.updateStage(testTicket(), id, std::nullopt, std::nullopt, true));
        QList<qint64> order;
        for (const PipelineStage& s : awaitTask(repo.stages(true))) order.append(s.stageId);
        QCOMPARE(order.last(), id);
        order.move(order.size() - 1, 0);
        awaitTask(repo.reorderStages(testTicket(), order));
        QList<PipelineStage> stages = awaitTask(repo.stages(true));
        QCOMPARE(stages.first().stageId, id);
        QVERIFY(stages.first().isWon && !stages.first().isLost);
        QCOMPARE(board().stages.first().name, QStringLiteral("Pilot"));
        awaitTask(repo.updateStage(testTicket(), id, std::nullopt, false));
        // One board read: begin and end of two reads would walk between two lists.
        const BoardData hidden = board();
        QVERIFY(std::none_of(hidden.stages.begin(), hidden.stages.end(),
                             [id](const PipelineStage& s) { return s.stageId == id; }));
        QCOMPARE(awaitTask(repo.stages(false)).size(), qsizetype(7));
        try {
            awaitTask(repo.deleteStage(testTicket(), 1));
            QFAIL("a stage holding deals was deleted");
        } catch (const ApiException& e) {
            QCOMPARE(e.statusCode(), 409);
        }
        awaitTask(repo.deleteStage(testTicket(), id));
        QCOMPARE(awaitTask(repo.stages(true)).size(), qsizetype(8));
    }
};

QTEST_MAIN(TstPipelineTrialRules)
#include "tst_pipeline_trial_rules.moc"
