// One person's scores on the trial stack are the same on every screen that shows them: Top
// Contacts, the members of a segment, the Person card of a deal's page, the leads board's cards and
// the league; their opens, clicks and bounces are the same on the league, the lead page, a
// segment, the contact page, Email Stats and Campaign Stats; and a segment's own writes are read
// back by its list.
#include "trial_round_trip.h"
#include "write_ticket_for_tests.h"

#include "features/contacts/data/person_repository.h"
#include "features/engagement/data/engagement_repository.h"
#include "features/sendgrid/data/sendgrid_repository.h"
#include "features/leads/data/leads_repository.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "features/segments/data/segments_repository.h"

#include <QDateTime>
#include <QSet>
#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// What a contact page shows of one person's mail (of one campaign, or since a moment): their opens
// and clicks by hand, bounces, deliveries and their latest event of their own (a scanner's open or
// click is nobody's).
struct PageMail {
    qint64 opens = 0, clicks = 0, bounces = 0, delivered = 0;
    QDateTime last;
};

QDateTime momentOf(const std::optional<QString>& at) {
    return at ? QDateTime::fromString(*at, Qt::ISODateWithMs) : QDateTime();
}

PageMail pageMail(const PersonDossier& page, const std::optional<QString>& campaign, const QDateTime& since) {
    PageMail m;
    for (const PersonEvent& e : page.events) {
        const QDateTime at = momentOf(e.eventAt);
        if (campaign ? e.campaign != campaign : at < since) continue;
        m.opens += e.eventType == QStringLiteral("open") && !e.isMachine;
        m.clicks += e.eventType == QStringLiteral("click") && !e.isMachine;
        m.bounces += e.eventType == QStringLiteral("bounce");
        m.delivered += e.eventType == QStringLiteral("delivered");
        const bool scanned =
            e.isMachine && (e.eventType == QStringLiteral("open") || e.eventType == QStringLiteral("click"));
        if (!scanned && (!m.last.isValid() || at > m.last)) m.last = at;
    }
    return m;
}

}  // namespace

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
        const qint64 id = awaitTask(segments.create(testTicket(), allContacts, QStringLiteral("all"),
                                                    QStringLiteral("Everyone"), {everyone}));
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
        const qint64 id = awaitTask(segments.create(testTicket(), list, QStringLiteral("all"),
                                                    QStringLiteral("Bounced ones"), {bounced}));
        const auto find = [&segments, list](qint64 segmentId) {
            for (const Segment& s : awaitTask(segments.forList(list)))
                if (s.segmentId == segmentId) return std::optional(s);
            return std::optional<Segment>();
        };
        QCOMPARE(find(id)->name, QStringLiteral("Bounced ones"));
        QCOMPARE(find(id)->count, std::optional<qint64>(awaitTask(segments.members(id, list)).size()));
        awaitTask(segments.update(testTicket(), id, list, QStringLiteral("any"), QStringLiteral("Bounced"),
                                  {bounced}));
        QCOMPARE(find(id)->name, QStringLiteral("Bounced"));
        QCOMPARE(find(id)->matchMode, QStringLiteral("any"));
        awaitTask(segments.remove(testTicket(), id));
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
        const qint64 all = awaitTask(segments.create(testTicket(), allContacts, QStringLiteral("all"),
                                                     QStringLiteral("Everyone"), {everyone}));
        const qint64 bounced = awaitTask(segments.create(testTicket(), allContacts, QStringLiteral("all"),
                                                         QStringLiteral("Bounced"),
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

    // Campaign Stats, Email Stats and the contact page tell one story of each send: the verified
    // opens and clicks are the people the Opened and Clicked sheets list, the Delivered and Bounced
    // sheets hold the send's delivered and bounced figures, and each person listed has on their page
    // the opens, clicks and bounces the sheet counts for them, the latest on the same moment; and
    // everyone whose page shows an open, click, bounce or delivery of the send is on its sheet. A
    // page's headline counts are the opens and clicks its events show. Each send's top contacts
    // have their pages' opens and clicks of it, and its timeline adds them up by the day the pages
    // give. So it stays once more events are recorded; and all e-mail of the last 7 days is read
    // the same way.
    void campaignFiguresAreThePeoplesOwnEvents() {
        SendgridRepository sendgrid(trip->api());
        EngagementRepository engagement(trip->api());
        PersonRepository people(trip->api());
        QHash<QString, PersonDossier> pages;
        const auto pageOf = [&](const QString& email) -> PersonDossier {
            const QString key = email.toLower();
            if (!pages.contains(key)) pages.insert(key, awaitTask(people.dossier(key)));
            return pages.value(key);
        };
        const QStringList figures{QStringLiteral("delivered"), QStringLiteral("open"), QStringLiteral("click"),
                                  QStringLiteral("bounce")};
        // A person with two addresses is one page: the rows of all their addresses add up to it.
        const auto personOf = [](const PersonDossier& page, const QString& email) {
            return page.personId ? QString::number(*page.personId) : email.toLower();
        };
        const auto compareSheets = [&](const std::optional<QString>& campaign, std::optional<int> days,
                                       const QDateTime& since, QHash<QString, QSet<QString>>& listed) {
            listed.clear();
            QHash<QString, CampaignRecipient> rows;      // by address: the same row on every sheet
            QHash<QString, QSet<QString>> personListed;  // figure → people
            for (const QString& figure : figures)
                for (const CampaignRecipient& r : awaitTask(engagement.campaignRecipients(campaign, days, figure))) {
                    rows.insert(r.email.toLower(), r);
                    listed[figure].insert(r.email.toLower());
                    personListed[figure].insert(personOf(pageOf(r.email), r.email));
                }
            QHash<QString, PageMail> summed;  // by person
            QHash<QString, PersonDossier> pageOfPerson;
            for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
                const PersonDossier page = pageOf(it.key());
                const QString person = personOf(page, it.key());
                pageOfPerson.insert(person, page);
                PageMail& m = summed[person];
                m.opens += it->opens;
                m.clicks += it->clicks;
                m.bounces += it->bounces;
                const QDateTime last = momentOf(it->lastAt);
                if (!m.last.isValid() || last > m.last) m.last = last;
            }
            for (auto it = summed.cbegin(); it != summed.cend(); ++it) {
                const PersonDossier& page = pageOfPerson[it.key()];
                const QString who = campaign.value_or(QStringLiteral("all")) + u' ' + page.emails.join(u' ');
                const PageMail mail = pageMail(page, campaign, since);
                QVERIFY2(it->opens == mail.opens, qPrintable(who));
                QVERIFY2(it->clicks == mail.clicks, qPrintable(who));
                QVERIFY2(it->bounces == mail.bounces, qPrintable(who));
                QVERIFY2(it->last == mail.last, qPrintable(who));
                qint64 opens = 0, clicks = 0;
                for (const PersonEvent& e : page.events) {
                    opens += e.eventType == QStringLiteral("open") && !e.isMachine;
                    clicks += e.eventType == QStringLiteral("click") && !e.isMachine;
                }
                QVERIFY2(page.totals.opens == opens && page.totals.clicks == clicks, qPrintable(who));
                if (mail.bounces > 0) QVERIFY2(page.totals.bounced, qPrintable(who));
            }
            // Nobody whose page shows the send's mail is left off its sheets.
            for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
                const PageMail mail = pageMail(*it, campaign, since);
                const QString person = personOf(*it, it.key());
                const QString who = campaign.value_or(QStringLiteral("all")) + u' ' + it.key();
                QVERIFY2((mail.opens > 0) == personListed[QStringLiteral("open")].contains(person),
                         qPrintable(who));
                QVERIFY2((mail.clicks > 0) == personListed[QStringLiteral("click")].contains(person),
                         qPrintable(who));
                QVERIFY2((mail.bounces > 0) == personListed[QStringLiteral("bounce")].contains(person),
                         qPrintable(who));
                QVERIFY2((mail.delivered > 0) == personListed[QStringLiteral("delivered")].contains(person),
                         qPrintable(who));
            }
        };
        // Everyone Top Contacts ranks is looked at, besides whoever a sheet lists.
        for (auto it = ranked.cbegin(); it != ranked.cend(); ++it) (void)pageOf(it.key());

        const auto compareSend = [&](const CampaignMatrixRow& row) {
            const QByteArray where = row.name.toUtf8();
            const CampaignTruth truth = awaitTask(engagement.campaignTruth(row.name));
            QCOMPARE(row.verifiedOpens, std::optional<qint64>(truth.humanOpens));
            QCOMPARE(row.verifiedClicks, std::optional<qint64>(truth.humanClicks));
            const SendgridStats send = awaitTask(sendgrid.campaignStats(row.id));
            for (const QString& stat : {QStringLiteral("delivered"), QStringLiteral("unique_opens"),
                                        QStringLiteral("bounces")})
                QVERIFY2(send.get(stat) == row.stat(stat), where.constData());
            for (int pass = 0; pass < 2; ++pass) {  // the second sees everyone the first one's sheets named
                QHash<QString, QSet<QString>> listed;
                compareSheets(row.name, std::nullopt, QDateTime(), listed);
                if (QTest::currentTestFailed()) return;
                QVERIFY2(listed.value(QStringLiteral("open")).size() == truth.humanOpens, where.constData());
                QVERIFY2(listed.value(QStringLiteral("click")).size() == truth.humanClicks, where.constData());
                QVERIFY2(listed.value(QStringLiteral("delivered")).size() == row.stat(QStringLiteral("delivered")),
                         where.constData());
                QVERIFY2(listed.value(QStringLiteral("bounce")).size() == row.stat(QStringLiteral("bounces")),
                         where.constData());
                QVERIFY2(row.stat(QStringLiteral("unique_opens")) >= truth.humanOpens, where.constData());
            }
            // Its top contacts have the opens and clicks of it their pages show (all their
            // addresses' rows together).
            QHash<QString, QPair<qint64, qint64>> rankedMail;
            for (const TopContact& c : awaitTask(engagement.topContacts(row.name, 100))) {
                QPair<qint64, qint64>& m = rankedMail[personOf(pageOf(c.email), c.email)];
                m.first += c.openCount;
                m.second += c.clickCount;
            }
            for (const PersonDossier& page : std::as_const(pages)) {
                const QString person = personOf(page, page.email);
                if (!rankedMail.contains(person)) continue;
                const PageMail mail = pageMail(page, row.name, QDateTime());
                QVERIFY2(rankedMail.value(person) == qMakePair(mail.opens, mail.clicks),
                         qPrintable(row.name + u' ' + page.email));
            }
            // Its opens and clicks over time are the people's, on the days their pages give.
            QHash<QString, QPair<qint64, qint64>> byDay, shown;
            QSet<QString> counted;  // a person with two addresses is one page
            for (const PersonDossier& page : std::as_const(pages)) {
                if (page.personId && counted.contains(QString::number(*page.personId))) continue;
                if (page.personId) counted.insert(QString::number(*page.personId));
                for (const PersonEvent& e : page.events) {
                    if (e.campaign != row.name || e.isMachine || !e.eventAt) continue;
                    byDay[e.eventAt->left(10)].first += e.eventType == QStringLiteral("open");
                    byDay[e.eventAt->left(10)].second += e.eventType == QStringLiteral("click");
                }
            }
            for (auto it = byDay.begin(); it != byDay.end();)
                it = *it == qMakePair(qint64(0), qint64(0)) ? byDay.erase(it) : std::next(it);
            for (const EngagementPoint& p : awaitTask(engagement.campaignTimeline(row.name)))
                if (p.opens || p.clicks) shown.insert(p.bucket.left(10), {p.opens, p.clicks});
            QVERIFY2(shown == byDay, where.constData());
        };
        int sends = 0;
        for (const CampaignMatrixRow& row : awaitTask(sendgrid.campaignMatrix())) {
            if (!row.verifiedOpens) continue;
            compareSend(row);
            if (QTest::currentTestFailed()) return;
            ++sends;
        }
        QVERIFY(sends >= 3);

        // What is recorded later tells the same story: a scanner's open of someone who had only been
        // delivered to lists nobody as Opened, and a click by hand lists its person as Clicked.
        const QString spring = QStringLiteral("Spring Newsletter");
        const QString now = QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODateWithMs);
        EmailEvent scanner;
        scanner.email = QStringLiteral("fiona@thistleforge.example");
        scanner.event = QStringLiteral("open");
        scanner.campaign = spring;
        scanner.eventAt = now;
        scanner.isUnique = true;
        scanner.userAgent = QStringLiteral("Mozilla/5.0 (via ggpht.com GoogleImageProxy)");
        EmailEvent click = scanner;
        click.email = QStringLiteral("tom.whitlock@harbourlaneanalytics.example");
        click.event = QStringLiteral("click");
        click.url = QStringLiteral("https://kelvanto.example/webinar");
        click.userAgent = QStringLiteral("Mozilla/5.0 (Windows NT 10.0) Firefox/128.0");
        const QList<EmailEvent> batch{scanner, click};
        QCOMPARE(awaitTask(engagement.recordEvents(testTicket(), batch, [](qint64, qint64) {})).recorded,
                 qint64(2));
        pages.clear();
        for (auto it = ranked.cbegin(); it != ranked.cend(); ++it) (void)pageOf(it.key());
        for (const CampaignMatrixRow& row : awaitTask(sendgrid.campaignMatrix()))
            if (row.name == spring) compareSend(row);
        if (QTest::currentTestFailed()) return;

        // All e-mail of the last 7 days.
        const QDateTime weekAgo = QDateTime::currentDateTime().addDays(-7);
        const SendgridStats week = awaitTask(sendgrid.stats());
        for (int pass = 0; pass < 2; ++pass) {
            QHash<QString, QSet<QString>> listed;
            compareSheets(std::nullopt, 7, weekAgo, listed);
            if (QTest::currentTestFailed()) return;
            QCOMPARE(qint64(listed.value(QStringLiteral("delivered")).size()), week.get(QStringLiteral("delivered")));
            QVERIFY(qint64(listed.value(QStringLiteral("open")).size()) <= week.get(QStringLiteral("unique_opens")));
        }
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
