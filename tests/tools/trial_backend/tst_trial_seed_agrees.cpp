// The trial seed agrees with itself as the screens read it: every deal's page, card, Activities,
// History and closing date agree with the one store of activities, the badge and Reports with what
// they count, a lead page's counts, last stage move and order are its own timeline's, and a VAT
// check is stamped when it is made.
#include "open_pipeline_agrees.h"
#include "trial_round_trip.h"

#include "features/company/data/backend_company_repository.h"
#include "features/leads/data/leads_repository.h"
#include "features/pipeline/data/pipeline_repository.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

QDateTime seedMoment(const std::optional<QString>& text) {
    return text ? QDateTime::fromString(*text, Qt::ISODateWithMs) : QDateTime();
}

}  // namespace

class TstTrialSeedAgrees : public QObject {
    Q_OBJECT

    std::unique_ptr<TrialRoundTrip> trip;

private slots:
    void init() {
        trip = std::make_unique<TrialRoundTrip>(QStringLiteral(KELVANTO_TRIAL_SEED));
        QVERIFY2(trip->ok(), qPrintable(trip->error()));
    }
    void cleanup() { trip.reset(); }

    // Every deal of the seed, as each screen shows it, agrees with the one store of activities and
    // with itself: its page's timeline comes newest first; Activities lists exactly the scheduled
    // entries its page shows, with their due times and states, a scheduled entry shown at its due
    // time; its card's "Next:" is its earliest open activity there; History counts its page's
    // entries among everything the company's history holds; its status is its stage's; and a won
    // or lost deal closed when it moved into that stage.
    void everySeededDealAgreesAcrossItsScreens_data() {
        QTest::addColumn<qint64>("dealId");
        QFile file(QStringLiteral(KELVANTO_TRIAL_SEED "/70_pipeline.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonArray deals = QJsonDocument::fromJson(file.readAll())
                                     .object()
                                     .value(QStringLiteral("GET /deals/board"))
                                     .toObject()
                                     .value(QStringLiteral("deals"))
                                     .toArray();
        QVERIFY(deals.size() >= 40);
        for (const QJsonValue& v : deals) {
            const QJsonObject d = v.toObject();
            const qint64 id = d.value(QStringLiteral("dealId")).toInteger();
            QTest::newRow(
                qPrintable(QString::number(id) + u' ' + d.value(QStringLiteral("title")).toString()))
                << id;
        }
    }
    void everySeededDealAgreesAcrossItsScreens() {
        QFETCH(qint64, dealId);
        PipelineRepository repo(trip->api());
        const DealDetail page = awaitTask(repo.dealDetail(dealId));
        const QList<DealActivity> timeline = awaitTask(repo.activities(dealId));
        for (qsizetype i = 1; i < timeline.size(); ++i)
            QVERIFY2(seedMoment(timeline.at(i - 1).activityAt) >= seedMoment(timeline.at(i).activityAt),
                     qPrintable(timeline.at(i).subject.value_or(QString())));

        QHash<qint64, DealActivity> scheduled;
        qint64 open = 0;
        for (const DealActivity& a : timeline) {
            if (!a.dueAt) continue;
            scheduled.insert(a.activityId, a);
            open += !a.done;
            QCOMPARE(seedMoment(a.activityAt), seedMoment(a.dueAt));
        }
        QDateTime earliest;
        qint64 listed = 0;
        for (const AgendaActivity& a : awaitTask(repo.agenda(true))) {
            if (a.activity.dealId != dealId) continue;
            ++listed;
            const auto onPage = scheduled.constFind(a.activity.activityId);
            QVERIFY2(onPage != scheduled.cend(),
                     qPrintable(a.activity.subject.value_or(QStringLiteral("?"))));
            QCOMPARE(seedMoment(a.activity.dueAt), seedMoment(onPage->dueAt));
            QCOMPARE(a.activity.done, onPage->done);
            QCOMPARE(a.activity.status, onPage->status);
            const QDateTime due = seedMoment(a.activity.dueAt);
            if (!a.activity.done && due.isValid() && (!earliest.isValid() || due < earliest)) earliest = due;
        }
        QCOMPARE(listed, qint64(scheduled.size()));

        QCOMPARE(page.dealActivities, qint64(timeline.size()));
        QCOMPARE(page.openItems, open);
        QVERIFY2(page.companyActivities >= page.dealActivities,
                 qPrintable(QStringLiteral("%1 with the company, %2 on the deal")
                                .arg(page.companyActivities)
                                .arg(page.dealActivities)));
        BackendCompanyRepository companies(trip->api());
        QCOMPARE(awaitTask(companies.activityCounts(page.deal.companyNumber)).total, page.companyActivities);

        for (const Deal& card : awaitTask(repo.board()).deals)
            if (card.dealId == dealId) {
                QCOMPARE(seedMoment(card.nextActivityAt), earliest);
                QCOMPARE(card.status, page.deal.status);
            }

        const Deal& d = page.deal;
        if (d.status == QStringLiteral("merged")) return;
        QCOMPARE(d.status, d.stageIsWon    ? QStringLiteral("won")
                           : d.stageIsLost ? QStringLiteral("lost")
                                           : QStringLiteral("open"));
        if (d.status == QStringLiteral("open")) {
            QVERIFY(!d.closedAt);
            return;
        }
        const QDateTime closedAt = seedMoment(d.closedAt);
        QVERIFY(closedAt.isValid());
        QVERIFY(closedAt >= seedMoment(d.createdAt));
        std::optional<DealActivity> lastMove;
        for (const DealActivity& a : timeline)
            if (a.type == ActivityType::stageChange &&
                (!lastMove || seedMoment(a.activityAt) > seedMoment(lastMove->activityAt)))
                lastMove = a;
        QVERIFY(lastMove);
        QVERIFY(lastMove->subject.value_or(QString()).endsWith(QStringLiteral("→ ") +
                                                               d.stageName.value_or(QString())));
        QVERIFY(qAbs(seedMoment(lastMove->activityAt).secsTo(closedAt)) < 60);
    }

    // The badge counts the overdue activities Activities lists for whoever is signed in, and every
    // overdue entry on the page of a deal of theirs is among them.
    void theBadgeCountsTheOverdueActivitiesListed() {
        PipelineRepository repo(trip->api());
        QSet<qint64> mine;
        qint64 overdue = 0;
        for (const AgendaActivity& a : awaitTask(repo.agenda(false))) {
            mine.insert(a.activity.activityId);
            overdue += a.activity.status == ActivityStatus::overdue;
        }
        QCOMPARE(awaitTask(repo.overdueCount()), overdue);
        int checked = 0;
        for (const Deal& d : awaitTask(repo.board()).deals) {
            if (d.ownerUid != TrialRoundTrip::kUid) continue;
            for (const DealActivity& a : awaitTask(repo.activities(d.dealId)))
                if (a.status == ActivityStatus::overdue) {
                    QVERIFY2(mine.contains(a.activityId),
                             qPrintable(d.title + u": "_s + a.subject.value_or(QString())));
                    ++checked;
                }
        }
        QVERIFY(checked >= 3);
    }

    // Reports' open pipeline is the board's open deals.
    void reportsOpenPipelineIsTheBoards() { openPipelineAgreesWithBoard(*trip); }

    // A lead page's "N recorded interactions across M campaigns" counts the opens and clicks its
    // timeline shows and the campaigns they were of; its last stage move names the stage it is in;
    // its timeline comes newest first.
    void aLeadPageAgreesWithItsTimeline() {
        LeadsRepository leads(trip->api());
        QHash<qint64, QString> stageNames;
        for (const LeadStage& s : awaitTask(leads.stages(true))) stageNames.insert(s.stageId, s.name);
        QList<qint64> ids;
        for (const Lead& l : awaitTask(leads.board()).leads) ids.append(l.leadId);
        for (const Lead& l : awaitTask(leads.parkedLeads())) ids.append(l.leadId);
        static const QRegularExpression interaction(QStringLiteral("^(Opened|Clicked): (.+)$"));
        int withInteractions = 0;
        for (const qint64 id : ids) {
            const Lead lead = awaitTask(leads.leadDetail(id));
            QList<LeadActivity> timeline = awaitTask(leads.activities(id));
            // The page shows it newest first, as every timeline comes.
            for (qsizetype i = 1; i < timeline.size(); ++i)
                QVERIFY2(seedMoment(timeline.at(i - 1).activityAt) >= seedMoment(timeline.at(i).activityAt),
                         qPrintable(QString::number(id)));
            std::stable_sort(timeline.begin(), timeline.end(),
                             [](const LeadActivity& a, const LeadActivity& b) {
                                 return seedMoment(a.activityAt) < seedMoment(b.activityAt);
                             });
            qint64 count = 0;
            QSet<QString> campaigns;
            std::optional<QString> lastMove;
            for (const LeadActivity& a : timeline) {
                const QRegularExpressionMatch m = interaction.match(a.subject.value_or(QString()));
                if (a.type == QStringLiteral("email") && m.hasMatch()) {
                    ++count;
                    campaigns.insert(m.captured(2));
                }
                if (a.type == QStringLiteral("stage_change")) lastMove = a.subject;
            }
            const QByteArray where = QByteArray::number(id);
            QVERIFY2(lead.interactionCount == count, where.constData());
            QVERIFY2(lead.campaignCount == campaigns.size(), where.constData());
            if (lastMove)
                QVERIFY2(*lastMove == QStringLiteral("Moved to ") + stageNames.value(lead.stageId), where.constData());
            withInteractions += count > 0;
        }
        QVERIFY(withInteractions >= 10);
    }

    // A VAT check made now reads as made now.
    void aVatCheckIsStampedWhenItIsMade() {
        BackendCompanyRepository companies(trip->api());
        const VatCheckResult r = awaitTask(companies.vatCheck(QStringLiteral("123456789")));
        QCOMPARE(r.outcome, VatOutcome::approved);
        QCOMPARE(seedMoment(r.processingDate).date(), QDate::currentDate());
    }
};

QTEST_MAIN(TstTrialSeedAgrees)
#include "tst_trial_seed_agrees.moc"
