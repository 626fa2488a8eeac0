// One person's scores on the trial stack are the same on every screen that shows them: Top
// Contacts, the members of a segment, the Person card of a deal's page, the leads board's cards and
// the league; their opens, clicks and bounces are the same on the league, the lead page, a
// segment and the contact page; and a segment's own writes are read back by its list.
#include "trial_round_trip.h"

#include "features/engagement/data/engagement_repository.h"
#include "features/leads/data/leads_repository.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "features/segments/data/segments_repository.h"

#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

class TstTrialScoresAgree : public QObject {
    Q_OBJECT

    std::unique_ptr<TrialRoundTrip> trip;
    QHash<QString, std::optional<qint64>> ranked;  // Top Contacts' lead score by address

private slots:
    void init() {
        trip = std::make_unique<TrialRoundTrip>(QStringLiteral(KELVANTO_TRIAL_SEED));
        QVERIFY2(trip->ok(), qPrintable(trip->error()));
        EngagementRepository engagement(trip->api());
        for (const TopContact& c : awaitTask(engagement.topContacts(std::nullopt, 0)))
            ranked.insert(c.email.toLower(), c.leadScore);
        QVERIFY(ranked.size() > 10);
    }
    void cleanup() {
        ranked.clear();
        trip.reset();
    }

    void segmentMembersHaveTheirTopContactsScore() {
        SegmentsRepository segments(trip->api());
        SegmentRule everyone = SegmentRule::forField(SegmentField::email);
        everyone.op = SegmentOp::contains;
        everyone.value = QStringLiteral("@");
        const qint64 allContacts = 5;
        const qint64 id = awaitTask(
            segments.create(allContacts, QStringLiteral("all"), QStringLiteral("Everyone"), {everyone}));
        int compared = 0;
        for (const SegmentMember& m : awaitTask(segments.members(id, allContacts))) {
            const auto it = ranked.constFind(m.email.toLower());
            if (it == ranked.constEnd()) continue;
            QVERIFY2(m.leadScore == *it, qPrintable(m.email));
            ++compared;
        }
        QVERIFY(compared > 5);
    }

    // A segment made, changed and deleted on a list page: its list shows it with the count its
    // members make, then the change, then nothing.
    void aSegmentRoundTrips() {
        SegmentsRepository segments(trip->api());
        const qint64 list = 1;
        SegmentRule bounced = SegmentRule::forField(SegmentField::bounced);
        const qint64 id = awaitTask(
            segments.create(list, QStringLiteral("all"), QStringLiteral("Bounced ones"), {bounced}));
        const auto find = [&segments, list](qint64 segmentId) {
            for (const Segment& s : awaitTask(segments.forList(list)))
                if (s.segmentId == segmentId) return std::optional(s);
            return std::optional<Segment>();
        };
        QCOMPARE(find(id)->name, QStringLiteral("Bounced ones"));
        QCOMPARE(find(id)->count, std::optional<qint64>(awaitTask(segments.members(id, list)).size()));
        awaitTask(segments.update(id, list, QStringLiteral("any"), QStringLiteral("Bounced"), {bounced}));
        QCOMPARE(find(id)->name, QStringLiteral("Bounced"));
        QCOMPARE(find(id)->matchMode, QStringLiteral("any"));
        awaitTask(segments.remove(id));
        QVERIFY(!find(id));
    }

    // The Bounced segment lists exactly the people whose contact page says they bounced, and a
    // hard bounce keeps their score at 10 at most there too.
    void theBouncedSegmentIsWhoTheContactPageSaysBounced() {
        SegmentsRepository segments(trip->api());
        EngagementRepository engagement(trip->api());
        const qint64 allContacts = 5;
        SegmentRule everyone = SegmentRule::forField(SegmentField::email);
        everyone.op = SegmentOp::contains;
        everyone.value = QStringLiteral("@");
        const qint64 all = awaitTask(
            segments.create(allContacts, QStringLiteral("all"), QStringLiteral("Everyone"), {everyone}));
        const qint64 bounced = awaitTask(segments.create(allContacts, QStringLiteral("all"), QStringLiteral("Bounced"),
                                                         {SegmentRule::forField(SegmentField::bounced)}));
        QHash<QString, std::optional<qint64>> listed;
        for (const SegmentMember& m : awaitTask(segments.members(bounced, allContacts)))
            listed.insert(m.email.toLower(), m.leadScore);
        int bouncedPeople = 0;
        for (const SegmentMember& m : awaitTask(segments.members(all, allContacts))) {
            const ContactEngagement page = awaitTask(engagement.contactEngagement(QString(), m.email));
            QVERIFY2(page.bounced == listed.contains(m.email.toLower()), qPrintable(m.email));
            QVERIFY2(m.leadScore == page.leadScore, qPrintable(m.email));
            if (page.bounced && page.bounceType == QStringLiteral("hard"))
                QVERIFY2(m.leadScore.value_or(0) <= 10, qPrintable(m.email));
            bouncedPeople += page.bounced;
        }
        QVERIFY(bouncedPeople > 0);
    }

    // A lead's opens and clicks in the league are the ones its page's timeline shows, and its score
    // is one the explainer's rules can reach: 6 an open and 20 a click (at most 100), plus at most
    // 60 for the fit; so a lead nobody opened or clicked for is never hot.
    void theLeagueAgreesWithTheLeadPagesAndTheExplainer() {
        LeadsRepository leads(trip->api());
        int compared = 0;
        for (const LeagueEntry& e : awaitTask(leads.league())) {
            const QByteArray where = QByteArray::number(e.lead.leadId);
            qint64 opens = 0, clicks = 0;
            for (const LeadActivity& a : awaitTask(leads.activities(e.lead.leadId))) {
                if (a.type != QStringLiteral("email")) continue;
                opens += a.subject.value_or(QString()).startsWith(QStringLiteral("Opened: "));
                clicks += a.subject.value_or(QString()).startsWith(QStringLiteral("Clicked: "));
            }
            QVERIFY2(e.openCount == opens, where.constData());
            QVERIFY2(e.clickCount == clicks, where.constData());
            QVERIFY2(e.score <= std::min<qint64>(100, 6 * opens + 20 * clicks) + 60, where.constData());
            if (e.score >= 70) QVERIFY2(opens + clicks > 0, where.constData());
            ++compared;
        }
        QVERIFY(compared >= 10);
    }

    void aDealsPeopleHaveTheirTopContactsScore() {
        PipelineRepository pipeline(trip->api());
        int compared = 0;
        for (const Deal& d : awaitTask(pipeline.board()).deals)
            for (const DealContact& c : awaitTask(pipeline.dealDetail(d.dealId)).contacts) {
                const auto it = ranked.constFind(c.email.value_or(QString()).toLower());
                if (it == ranked.constEnd()) continue;
                QCOMPARE(c.leadScore, *it);
                ++compared;
            }
        QVERIFY(compared > 0);
    }

    // The league ranks the board's open leads by their contacts' scores, with the opens and clicks
    // the contact page shows for the same address; an unscored lead is not ranked.
    void theLeagueAgreesWithTheBoardAndTheContactPage() {
        LeadsRepository leads(trip->api());
        EngagementRepository engagement(trip->api());
        QHash<qint64, std::optional<qint64>> cardScore;
        for (const Lead& l : awaitTask(leads.board()).leads) cardScore.insert(l.leadId, l.score);
        const QList<LeagueEntry> league = awaitTask(leads.league());
        QVERIFY(league.size() >= 10);
        for (qsizetype i = 0; i < league.size(); ++i) {
            const LeagueEntry& e = league.at(i);
            const QByteArray where = QByteArray::number(e.lead.leadId);
            QVERIFY2(cardScore.contains(e.lead.leadId), where.constData());
            QVERIFY2(cardScore.value(e.lead.leadId) == e.score, where.constData());
            if (i > 0) QVERIFY2(league.at(i - 1).score >= e.score, where.constData());
            const QString email = e.lead.contactEmail.value_or(QString());
            const ContactEngagement page = awaitTask(engagement.contactEngagement(QString(), email));
            QCOMPARE(e.openCount, page.openCount);
            QCOMPARE(e.clickCount, page.clickCount);
            QCOMPARE(std::optional<qint64>(e.score), page.leadScore);
            const auto it = ranked.constFind(email.toLower());
            if (it != ranked.constEnd()) QCOMPARE(std::optional<qint64>(e.score), *it);
        }
        for (auto it = cardScore.constBegin(); it != cardScore.constEnd(); ++it)
            if (!it.value())
                QVERIFY(std::none_of(league.begin(), league.end(),
                                     [&](const LeagueEntry& e) { return e.lead.leadId == it.key(); }));
    }
};

QTEST_MAIN(TstTrialScoresAgree)
#include "tst_trial_scores_agree.moc"
