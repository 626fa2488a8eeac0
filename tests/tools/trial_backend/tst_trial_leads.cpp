/*
 * Drives the leads repository through a real API client against an in-process backend filled from
 * the seed folder, and checks both the seeded data and what the leads rules do to it. Before each
 * test a new backend, store and client are built, so changes made in one test do not reach the
 * next. Within a test, writes go through the repository and the results are mostly read back with
 * separate calls. Many checks rely on fixed seeded ids and counts, such as lead 1003 or six open
 * signals, so editing the seed can break them.
 */
#include "await_task.h"
#include "fake_backend.h"
#include "write_ticket_for_tests.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/diagnostics/error_log.h"
#include "features/leads/data/leads_repository.h"
#include "rules/leads_rules.h"
#include "trial_store.h"

#include <QDir>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QTest>

#include <algorithm>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

// The trial stack's leads: the seeded board and the writes its rules apply to it.
class TstTrialLeads : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    // Built on a reference to the backend, so it is declared after it and destroyed before it.
    std::unique_ptr<trial::TrialStore> store;
    std::unique_ptr<ApiClient> api;

    // Returns a pointer into the caller's list, or null when the id is absent. It is valid only
    // while that list lives: calls on a temporary list may test it for null but must not keep it.
    static const Lead* find(const QList<Lead>& leads, qint64 id) {
        const auto at =
            std::find_if(leads.begin(), leads.end(), [id](const Lead& l) { return l.leadId == id; });
        return at == leads.end() ? nullptr : &*at;
    }

private slots:
    // Qt Test calls this before each test function, and a failed check here keeps that test from
    // running.
    void init() {
        ErrorLog::resetForTests();
        backend = std::make_unique<FakeBackend>();
        store = std::make_unique<trial::TrialStore>(*backend);
        QString error;
        // Zero files loaded counts as failure, and the error text filled in by the call is printed
        // with it.
        QVERIFY2(store->addSeedFolder(QDir(QStringLiteral(KELVANTO_TRIAL_SEED)), &error) > 0,
                 qPrintable(error));
        // The rules go in before the backend starts, so no request can arrive ahead of them.
        trial::installLeadsRules(*store);
        QVERIFY(backend->start());
        ApiClientOptions o;
        // Read after start(), once the backend is listening.
        o.baseUrl = backend->baseUrl();
        api = std::make_unique<ApiClient>(o);
    }
    // Tears down in the reverse of the build order: the client stops first, then the store that
    // refers to the backend, then the backend itself.
    void cleanup() {
        api.reset();
        store.reset();
        backend.reset();
    }

    void theSeededBoardCoversWhatTheBoardShows() {
        LeadsRepository repo(*api);
        const LeadBoard board = awaitTask(repo.board());
        QCOMPARE(board.stages.size(), 6);
        QVERIFY(board.leads.size() >= 40);
        QSet<QString> origins;
        // Each flag turns true once some lead shows that case and stays true, so the loop proves
        // presence, not how often it occurs.
        bool flagged = false, unmatched = false, unscored = false, offBoard = false;
        for (const Lead& l : board.leads) {
            // Keeps the text before the first colon, so "Clicked: spring offer" counts as
            // "Clicked"; a label without a colon is kept whole.
            origins.insert(leadOrigin(l).section(QLatin1Char(':'), 0, 0));
            flagged = flagged || (l.attention && l.attentionReason);
            unmatched = unmatched || !l.isMatched();
            unscored = unscored || !l.score;
            // True for a lead whose stage is not among those the board returned.
            offBoard = offBoard || std::none_of(board.stages.begin(), board.stages.end(),
                                                [&](const LeadStage& s) { return s.stageId == l.stageId; });
        }
        // The null string at the end requires a lead with no origin text; Qt treats null and empty
        // strings as equal in the set.
        for (const QString& o : {u"Clicked"_s, u"Opened"_s, u"Website enquiry"_s, u"Imported"_s,
                                 u"Added manually"_s, u"Trade show"_s, QString()})
            QVERIFY2(origins.contains(o), qPrintable(o));
        QVERIFY(flagged && unmatched && unscored && offBoard);
        // One more than the board's six, so the seed holds a stage the board leaves out.
        QCOMPARE(awaitTask(repo.stages(true)).size(), 7);
        QVERIFY(awaitTask(repo.league()).size() >= 10);
        QCOMPARE(awaitTask(repo.signalCount()), 6);
    }

    void movesNewLeadsAndMatchesShowAfterTheReload() {
        LeadsRepository repo(*api);
        awaitTask(repo.moveLead(testTicket(), 1001, 2));
        const qint64 id = awaitTask(repo.createLead(testTicket(), u"Trade show contact"_s, u"phone"_s, 3));
        awaitTask(repo.updateLead(testTicket(), 1002, u"06874120"_s, u"TAMAR BRIDGE SOFTWARE LIMITED"_s));
        const LeadBoard board = awaitTask(repo.board());
        QCOMPARE(find(board.leads, 1001)->stageId, 2);
        QVERIFY(find(board.leads, id));
        QCOMPARE(find(board.leads, id)->stageId, 3);
        QCOMPARE(find(board.leads, 1002)->companyNumber, std::optional<QString>(u"06874120"_s));
    }

    // Stage counts through this test, in full and on the board: 7 and 6 at the start, 8 and 7
    // after the new stage, 8 and 6 once stage 2 is hidden, then 7 in full after the delete. The
    // refused delete must leave that 7 as it is.
    void stagesChangeAndOneHoldingLeadsIsNotDeleted() {
        LeadsRepository repo(*api);
        const qint64 id = awaitTask(repo.createStage(testTicket(), u"Nurture"_s));
        awaitTask(repo.updateStage(testTicket(), id, u"Long nurture"_s));
        awaitTask(repo.updateStage(testTicket(), 2, std::nullopt, false));
        // Puts the new stage first and the others after it in their present order, hidden ones
        // included, so the reorder names every stage once.
        QList<qint64> order{id};
        for (const LeadStage& s : awaitTask(repo.stages(true)))
            if (s.stageId != id) order << s.stageId;
        awaitTask(repo.reorderStages(testTicket(), order));
        const QList<LeadStage> all = awaitTask(repo.stages(true));
        QCOMPARE(all.first().name, u"Long nurture"_s);
        QCOMPARE(awaitTask(repo.board()).stages.size(), 6);  // one added, one hidden
        awaitTask(repo.deleteStage(testTicket(), id));
        // Caught by hand because the status and message are checked too: 409 is HTTP's conflict
        // status, which sets this refusal apart from other failures.
        try {
            awaitTask(repo.deleteStage(testTicket(), 1));
            QFAIL("a stage holding leads was deleted");
        } catch (const ApiException& e) {
            QCOMPARE(e.statusCode(), 409);
            QVERIFY(e.message().contains(u"still holds"_s));
        }
        QCOMPARE(awaitTask(repo.stages(true)).size(), 7);
    }

    // Opens each lead on the board as a user would, one detail and one timeline request per lead,
    // while collecting proof that the awkward cases are seeded.
    void everySeededLeadOpensWithItsTimeline() {
        LeadsRepository repo(*api);
        const LeadBoard board = awaitTask(repo.board());
        bool longEnquiry = false, clicks = false, stageChanges = false, unverified = false;
        for (const Lead& l : board.leads) {
            QCOMPARE(awaitTask(repo.leadDetail(l.leadId)).title, l.title);
            for (const LeadActivity& a : awaitTask(repo.activities(l.leadId))) {
                const QString body = a.body.value_or(QString());
                // One body must meet all three conditions at once: over 140 characters, a line
                // break and a "<". A long single-line text does not count.
                longEnquiry =
                    longEnquiry || (body.size() > 140 && body.contains(u'\n') && body.contains(u'<'));
                clicks = clicks || a.subject.value_or(QString()).startsWith(u"Clicked: "_s);
                stageChanges = stageChanges || a.type == u"stage_change"_s;
            }
            unverified = unverified || l.companyNumber.value_or(QString()).startsWith(u"XX"_s);
        }
        QVERIFY(longEnquiry && clicks && stageChanges && unverified);
        QStringList parked;
        for (const Lead& l : awaitTask(repo.parkedLeads())) parked << l.status;
        QVERIFY(parked.contains(u"snoozed"_s) && parked.contains(u"merged"_s));
        QCOMPARE(awaitTask(repo.leadSignals()).size(), 6);
    }

    // One long sequence in which later steps build on earlier ones. Lead 1003 is moved, snoozed,
    // returned and then promoted, and 1001 later receives the merge, so reordering the blocks
    // changes what they test.
    void theLifeCycleChangesTheData() {
        LeadsRepository repo(*api);
        // Timeline entries come and go; a stage move is logged.
        const qint64 entry = awaitTask(repo.addActivity(testTicket(), 1003, u"call"_s, u"Rang"_s));
        // Relies on the timeline listing its newest entry first, as does the stage move check
        // below.
        QCOMPARE(awaitTask(repo.activities(1003)).first().activityId, entry);
        awaitTask(repo.deleteActivity(testTicket(), entry));
        awaitTask(repo.moveLead(testTicket(), 1003, 2));
        QCOMPARE(awaitTask(repo.activities(1003)).first().type, u"stage_change"_s);
        awaitTask(repo.clearLeadAttention(testTicket(), 1001));
        QVERIFY(!awaitTask(repo.leadDetail(1001)).attention);

        // Snooze parks a lead, put back returns it.
        awaitTask(repo.snoozeLead(testTicket(), 1003, u"too early"_s));
        QVERIFY(!find(awaitTask(repo.board()).leads, 1003));
        QVERIFY(find(awaitTask(repo.parkedLeads()), 1003));
        awaitTask(repo.unsnoozeLead(testTicket(), 1003));
        QVERIFY(find(awaitTask(repo.board()).leads, 1003));

        // Archive keeps its reason; promotion needs a company and gives a deal.
        awaitTask(repo.archiveLead(testTicket(), 1040, u"duplicate"_s));
        QCOMPARE(awaitTask(repo.leadDetail(1040)).archivedReason, std::optional<QString>(u"duplicate"_s));
        QVERIFY_THROWS_EXCEPTION(ApiException, awaitTask(repo.promoteLead(testTicket(), 1001)));
        QVERIFY(awaitTask(repo.promoteLead(testTicket(), 1003)) > 0);
        QCOMPARE(awaitTask(repo.leadDetail(1003)).status, u"promoted"_s);
        // A promoted lead refuses deletion, unlike the merged one deleted further down.
        QVERIFY_THROWS_EXCEPTION(ApiException, awaitTask(repo.deleteLead(testTicket(), 1003)));

        // A merge previews, then moves the timeline and fills what the target lacks.
        const int moved =
            int(awaitTask(repo.activities(1047)).size() + awaitTask(repo.activities(1001)).size());
        const MergePreview dry = awaitTask(repo.mergeLead(testTicket(), 1047, u"lead"_s, 1001, true));
        // The same total is expected twice: as the preview's count here and as the length of the
        // target's timeline after the real merge.
        QCOMPARE(dry.activitiesMoved, moved);
        QVERIFY(dry.fieldsFilled.contains(u"contact_phone"_s));
        // The preview named the phone as a field it would fill, yet the target still has none, so
        // the dry run wrote nothing.
        QVERIFY(awaitTask(repo.leadDetail(1001)).contactPhone.value_or(QString()).isEmpty());
        awaitTask(repo.mergeLead(testTicket(), 1047, u"lead"_s, 1001, false));
        QCOMPARE(awaitTask(repo.leadDetail(1047)).status, u"merged"_s);
        QCOMPARE(int(awaitTask(repo.activities(1001)).size()), moved);
        // The refusal must come even with the dry run flag set.
        QVERIFY_THROWS_EXCEPTION(ApiException,
                                 awaitTask(repo.mergeLead(testTicket(), 1046, u"deal"_s, 5033, true)));
        awaitTask(repo.deleteLead(testTicket(), 1047));
        QVERIFY(!find(awaitTask(repo.parkedLeads()), 1047));

        // Signals become leads or go away.
        const std::optional<qint64> created =
            awaitTask(repo.processSignal(testTicket(), 801, u"create"_s, u"SC334455"_s));
        QVERIFY(created);
        QCOMPARE(awaitTask(repo.leadDetail(*created)).companyNumber, std::optional<QString>(u"SC334455"_s));
        // A dismissed signal gives no lead id, where a created one does.
        QCOMPARE(awaitTask(repo.processSignal(testTicket(), 803, u"dismiss"_s)), std::nullopt);
        // Six seeded signals less the one turned into a lead and the one dismissed.
        QCOMPARE(awaitTask(repo.signalCount()), 4);
    }

    void theTidyUpChecksThenApplies() {
        LeadsRepository repo(*api);
        const LeadTidyUpResult dry = awaitTask(repo.reconcileMailshotLeads(testTicket(), true));
        // All three counts must be above zero, or the comparisons below would prove little.
        QVERIFY(dry.deleted > 0 && dry.created > 0 && dry.keptWorked > 0);
        QVERIFY(!dry.samples.isEmpty());
        const int before = int(awaitTask(repo.board()).leads.size());
        const LeadTidyUpResult done = awaitTask(repo.reconcileMailshotLeads(testTicket(), false));
        QCOMPARE(done.deleted, dry.deleted);
        // Kept leads leave the board as well as deleted ones, so both are subtracted. For example,
        // 45 leads with 5 deleted, 2 kept and 3 created leave 41.
        QCOMPARE(int(awaitTask(repo.board()).leads.size()),
                 before - dry.deleted - dry.keptWorked + dry.created);
        const LeadTidyUpResult again = awaitTask(repo.reconcileMailshotLeads(testTicket(), true));
        // A further dry run finds nothing left to do, so applying the tidy-up once is enough.
        QCOMPARE(again.deleted + again.created + again.keptWorked, 0);
    }
};

// Supplies main() with a Qt application object, whose event loop the network calls need.
QTEST_MAIN(TstTrialLeads)
#include "tst_trial_leads.moc"
