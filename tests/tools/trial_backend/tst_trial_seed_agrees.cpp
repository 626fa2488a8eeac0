// The trial seed agrees with itself as the screens read it: every closed deal closed when it moved
// into its closed stage, a deal card's next step is an open activity, a lead page's counts and
// last stage move are its own timeline's, and a VAT check is stamped when it is made.
#include "trial_round_trip.h"

#include "features/company/data/backend_company_repository.h"
#include "features/leads/data/leads_repository.h"
#include "features/pipeline/data/pipeline_repository.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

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

    // A won or lost deal's closing date is its move into that stage, after the deal was made, and
    // nothing moved it afterwards.
    void aClosedDealClosedWhenItMovedIntoItsClosedStage() {
        PipelineRepository repo(trip->api());
        int closed = 0;
        for (const Deal& d : awaitTask(repo.board()).deals) {
            if (!d.closedAt || (d.status != QStringLiteral("won") && d.status != QStringLiteral("lost"))) continue;
            const QByteArray where = QByteArray::number(d.dealId);
            const QDateTime closedAt = seedMoment(d.closedAt);
            QVERIFY2(closedAt.isValid(), where.constData());
            QVERIFY2(closedAt >= seedMoment(d.createdAt), where.constData());
            std::optional<DealActivity> lastMove;
            for (const DealActivity& a : awaitTask(repo.activities(d.dealId)))
                if (a.type == ActivityType::stageChange &&
                    (!lastMove || seedMoment(a.activityAt) > seedMoment(lastMove->activityAt)))
                    lastMove = a;
            QVERIFY2(lastMove, where.constData());
            QVERIFY2(lastMove->subject.value_or(QString()).endsWith(QStringLiteral("→ ") + d.stageName.value_or(QString())),
                     where.constData());
            QVERIFY2(qAbs(seedMoment(lastMove->activityAt).secsTo(closedAt)) < 60, where.constData());
            ++closed;
        }
        QVERIFY(closed >= 5);
    }

    // "Next:" on a deal card is the earliest open activity of the deal, and a deal with none has
    // no next step.
    void aDealsNextStepIsItsEarliestOpenActivity() {
        PipelineRepository repo(trip->api());
        int withNext = 0;
        for (const Deal& d : awaitTask(repo.board()).deals) {
            QDateTime earliest;
            for (const DealActivity& a : awaitTask(repo.activities(d.dealId))) {
                const QDateTime due = seedMoment(a.dueAt);
                if (a.done || !due.isValid()) continue;
                if (!earliest.isValid() || due < earliest) earliest = due;
            }
            const QByteArray where = QByteArray::number(d.dealId);
            QVERIFY2(seedMoment(d.nextActivityAt).isValid() == earliest.isValid(), where.constData());
            if (earliest.isValid()) {
                QVERIFY2(seedMoment(d.nextActivityAt) == earliest, where.constData());
                ++withNext;
            }
        }
        QVERIFY(withNext >= 5);
    }

    // A lead page's "N recorded interactions across M campaigns" counts the opens and clicks its
    // timeline shows and the campaigns they were of; its last stage move names the stage it is in.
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
            std::stable_sort(timeline.begin(), timeline.end(), [](const LeadActivity& a, const LeadActivity& b) {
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
