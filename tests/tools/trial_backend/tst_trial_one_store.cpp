// Every figure the trial stack shows of a person or a campaign is worked out from one store: each
// person's own e-mail events. A table walks every person and campaign of the seed through each
// screen's own read and checks what it shows against the events the trial store holds, scored by
// the rules the lead-score explainer states: Top Contacts, the league, the engagement chips, the
// contact pages' company cards, segments, deal pages, Campaign Stats' verified figures, the
// scanner note's counts, each campaign's ranking and the recipient sheets.
#include "trial_round_trip.h"
#include "write_ticket_for_tests.h"

#include "features/contacts/data/person_repository.h"
#include "features/engagement/data/engagement_repository.h"
#include "features/engagement/widgets/lead_score_explainer.h"
#include "features/leads/data/leads_repository.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "features/segments/data/segments_repository.h"
#include "features/sendgrid/data/sendgrid_repository.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QStringList>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace kelvanto;
using namespace kelvanto::test;

namespace one_store {

// QStringLiteral builds the string's data at compile time, so x has to be a string literal and not
// a variable.
#define S(x) QStringLiteral(x)

// A person's figures as the explainer's rules make them of their events.
struct Expected {
    // Only opens and clicks judged to be by hand are counted here, across all companies of the
    // address; the company changes the lead score and not these counts.
    qint64 opens = 0, clicks = 0;
    bool bounced = false;
    // This stays empty for a bounce whose reason starts with neither 4 nor 5, so bounced can be
    // true while no type is known.
    std::optional<QString> bounceType;
    qint64 engagement = 0, lead = 0;
    // This stays invalid when nobody opened or clicked by hand. Bounces and deliveries don't move
    // it.
    QDateTime lastEngaged;
};

// Tries the form with milliseconds first, then the plain ISO form. Empty text fails both and gives
// an invalid moment, which the checks below use to stand for "never".
QDateTime momentOf(const QString& text) {
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    return at.isValid() ? at : QDateTime::fromString(text, Qt::ISODate);
}

// As the screens judge an event: a machine's open or click counts for nobody.
bool byMachine(const QJsonObject& e) {
    return EngagementEvent::fromJson(e).likelyBot();
}

// The trial store's events as it holds them, read straight from it.
class Store {
public:
    // The constructor copies what it needs into the members, so the figures describe the trial
    // store as it was when the Store was made. Build a new one in each row, because a row may be
    // handed another stack.
    explicit Store(trial::TrialStore& store) : m_start(store.start()) {
        // Addresses are keyed as the seed spells them, while the lookups below lower-case what
        // they are asked for, so the seed has to hold its addresses in lower case.
        const QJsonObject byEmail =
            store.seeded("GET", S("/engagement/contact"))->toObject().value(S("byEmail")).toObject();
        for (auto it = byEmail.begin(); it != byEmail.end(); ++it) {
            const QJsonArray events = it.value().toObject().value(S("events")).toArray();
            for (const QJsonValue& v : events) {
                // The entry is made by the first append, so a person whose event list is empty
                // never becomes a key and is not among people().
                m_people[it.key()].append(v.toObject());
                m_all.append({it.key(), v.toObject()});
            }
        }
        // Events that belong to no held person go into m_all alone. They count towards a
        // campaign's figures but give nobody a score, and a seed without this answer simply adds
        // none.
        const std::optional<QJsonValue> nobody = store.seeded("GET", S("/trial/engagement/unmatched"));
        const QJsonObject strangers =
            nobody ? nobody->toObject().value(S("byEmail")).toObject() : QJsonObject();
        for (auto it = strangers.begin(); it != strangers.end(); ++it)
            for (const QJsonValue& v : it.value().toArray()) m_all.append({it.key(), v.toObject()});
        const QList<QJsonObject> companies =
            store.collectionItems(S("/contact-lists/company-contacts")).value();
        // An address gets one row for each company that lists it, which is how one person can
        // later score differently under two companies.
        for (const QJsonObject& company : companies)
            for (const QJsonValue& v : company.value(S("contacts")).toArray())
                m_rows[v.toObject().value(S("email")).toString().toLower()].append(
                    {company.value(S("companyNumber")).toString(), v.toObject()});
        const QList<QJsonObject> watched = store.collectionItems(S("/watchlist")).value();
        for (const QJsonObject& c : watched) m_watched.insert(c.value(S("company_number")).toString());
    }

    // QHash gives its keys in no fixed order, so they are sorted to let callers compare the list
    // with another sorted one and to walk people in the same order each run.
    QStringList people() const {
        QStringList out = m_people.keys();
        out.sort();
        return out;
    }
    bool holdsEvents(const QString& email) const { return m_people.contains(email.toLower()); }
    // The company numbers holding an address, in Company Contacts' order.
    QStringList companiesOf(const QString& email) const {
        QStringList out;
        for (const auto& [number, row] : m_rows.value(email.toLower())) out.append(number);
        return out;
    }
    // Matches the campaign name exactly, case included, and takes the events of nobody's addresses
    // too, since it reads m_all.
    QList<QPair<QString, QJsonObject>> campaignEvents(const QString& campaign) const {
        QList<QPair<QString, QJsonObject>> out;
        for (const auto& held : m_all)
            if (held.second.value(S("campaign")).toString() == campaign) out.append(held);
        return out;
    }
    QStringList campaigns() const {
        QSet<QString> names;
        for (const auto& held : m_all) names.insert(held.second.value(S("campaign")).toString());
        // Events without a campaign read as an empty name, which is no campaign and would
        // otherwise be walked as one.
        names.remove(QString());
        QStringList out(names.begin(), names.end());
        out.sort();
        return out;
    }

    // The explainer: engagement 0–100 of +6 an open and +20 a click by hand, a soft bounce −25,
    // each halving every 30 days (from the stack's start, when the scores were worked out); the
    // lead score adds the fit bonuses of the person under the company, at most 100; a hard bounce
    // (an SMTP 5xx answer) caps both at 10.
    // `position` is the person's where no company holds them as a contact.
    Expected figures(const QString& email, const QString& companyNumber,
                     const std::optional<QString>& campaign = std::nullopt,
                     const std::optional<QString>& position = std::nullopt) const {
        // With a campaign given, only its events score; without one, all of the person's do. An
        // address with no events comes out with zero counts and zero engagement, yet its fit still
        // makes a lead score, so callers that expect no score at all ask holdsEvents first.
        Expected x;
        double points = 0;
        for (const QJsonObject& e : m_people.value(email.toLower())) {
            if (campaign && e.value(S("campaign")).toString() != *campaign) continue;
            const QString type = e.value(S("eventType")).toString();
            const QDateTime at = momentOf(e.value(S("eventAt")).toString());
            // Age is turned from seconds into days and then into 30-day half-lives: an event 60
            // days before the start gives 0.5 squared, or 0.25. The max keeps an event dated after
            // the start at full weight, where a negative age would make it count for more than
            // one.
            const double fade = std::pow(0.5, std::max<qint64>(0, at.secsTo(m_start)) / 86400.0 / 30.0);
            if ((type == S("open") || type == S("click")) && !byMachine(e)) {
                (type == S("open") ? x.opens : x.clicks) += 1;
                // Points stay fractional until the whole sum is rounded. A click 30 days old gives
                // 20 × 0.5 = 10, and an open at the start gives 6, so together they make 16.
                points += (type == S("open") ? 6 : 20) * fade;
                if (!x.lastEngaged.isValid() || at > x.lastEngaged) x.lastEngaged = at;
            }
            // Bounces are taken without asking byMachine, which is applied to opens and clicks
            // only.
            if (type == S("bounce")) {
                x.bounced = true;
                const QString reason = e.value(S("reason")).toString().trimmed();
                // Hard overwrites soft, while soft is set only where no type is known yet, so one
                // 5xx answer decides the type in whatever order the events come.
                if (reason.startsWith(u'5')) x.bounceType = S("hard");
                if (reason.startsWith(u'4') && !x.bounceType) x.bounceType = S("soft");
                // A hard bounce takes no points away, because the cap below handles it. A bounce
                // with any other reason, an empty one included, costs the same 25 as a soft one.
                if (!reason.startsWith(u'5')) points -= 25 * fade;
            }
        }
        const bool hard = x.bounceType == S("hard");
        // Rounding comes before the clamp, and the clamp before the fit is added. A fresh open and
        // a fresh soft bounce make 6 − 25 = −19, which becomes 0, so a bad history never eats into
        // the fit bonuses.
        x.engagement = std::clamp<qint64>(std::llround(points), 0, 100);
        if (hard) x.engagement = std::min<qint64>(10, x.engagement);
        // The cap of 10 is applied once to each score, since fit could lift a capped engagement
        // again: with 26 points and a fit of 35, engagement falls to 10, the lead reaches 45 and
        // is then cut back to 10.
        x.lead = std::min<qint64>(100, x.engagement + fit(email, companyNumber, position));
        if (hard) x.lead = std::min<qint64>(10, x.lead);
        return x;
    }

private:
    // Senior role +15, target prospect +20, validated contact +15, company on the watch list +10.
    qint64 fit(const QString& email, const QString& companyNumber,
               const std::optional<QString>& position) const {
        // The watch list bonus belongs to the company and not to the contact row, so it is given
        // even where the company doesn't list the address.
        const bool watched = m_watched.contains(companyNumber);
        // The row of the asked company decides the role, target and validated bonuses, and a row
        // under another company is ignored. All four together make 15 + 20 + 15 + 10 = 60, so an
        // engagement of 40 is enough for a lead score of 100.
        for (const auto& [number, row] : m_rows.value(email.toLower()))
            if (number == companyNumber)
                return (lead_score::isSenior(row.value(S("position")).toString()) ? 15 : 0) +
                       (row.value(S("targetProspect")).toBool() ? 20 : 0) +
                       (row.value(S("validated")).toBool() ? 15 : 0) + (watched ? 10 : 0);
        // Without a contact row there is nothing to say whether the person is a target or
        // validated, so only the role handed in and the watch list can add points, 25 at most.
        return (lead_score::isSenior(position) ? 15 : 0) + (watched ? 10 : 0);
    }

    QDateTime m_start;
    QHash<QString, QList<QJsonObject>> m_people;  // each held person's own events, by address
    QList<QPair<QString, QJsonObject>> m_all;     // every event with its address, nobody's included
    QHash<QString, QList<QPair<QString, QJsonObject>>> m_rows;  // address → (company, contact row)
    QSet<QString> m_watched;
};

// Rows compare this list with everybody the store expects on it, so it has to come back whole and
// not cut to a first page.
QList<TopContact> ranking(TrialRoundTrip& t, const std::optional<QString>& campaign = std::nullopt) {
    return awaitTask(EngagementRepository(t.api()).topContacts(campaign, 0));
}

// Names the screen and person in a failure message. The bytes belong to the returned QByteArray,
// so keep it in a local, or take constData() within the same statement, before the pointer is
// used.
QByteArray where(const QString& screen, const QString& who) {
    return (screen + u' ' + who).toUtf8();
}

}  // namespace one_store

using namespace one_store;

// Each row of the table is one screen's check: it reads through the app's repositories on t.api()
// and compares with a Store filled from t.store(). Only the data function is declared here; the
// test function it feeds comes from RoundTripTable, and Qt Test pairs the two by name, so the
// _data name can't be changed alone.
class TstTrialOneStore : public RoundTripTable {
    Q_OBJECT

private slots:
    void writeIsReadBack_data() {
        QTest::addColumn<RoundTripRow>("row");

        QTest::newRow(
            "Top Contacts ranks everyone with e-mail events, by the score their events and fit give")
            << RoundTripRow([](TrialRoundTrip& t) {
                   const Store store(t.store());
                   QStringList ranked;
                   // Holds the score of the person above, empty for the first, to check that the
                   // list never climbs. Equal scores may follow each other in any order.
                   std::optional<qint64> previous;
                   for (const TopContact& c : ranking(t)) {
                       const QByteArray at = where(S("Top Contacts"), c.email);
                       ranked.append(c.email.toLower());
                       QVERIFY2(store.holdsEvents(c.email), at.constData());
                       // A person without a company passes an empty number, which finds no contact
                       // row, so the position shown on the ranking supplies the role bonus
                       // instead.
                       const Expected x = store.figures(c.email, c.companyNumber.value_or(QString()),
                                                        std::nullopt, c.position);
                       QVERIFY2(c.openCount == x.opens && c.clickCount == x.clicks, at.constData());
                       QVERIFY2(c.leadScore == std::optional<qint64>(x.lead), at.constData());
                       QVERIFY2(c.engagementScore == std::optional<qint64>(x.engagement), at.constData());
                       QVERIFY2(!previous || *previous >= x.lead, at.constData());
                       previous = x.lead;
                   }
                   ranked.sort();
                   // Comparing sorted lists and not sets also catches a person listed twice, as
                   // well as one missing or one too many.
                   QCOMPARE(ranked, store.people());
               });
        QTest::newRow("the league's people are on Top Contacts with the league's score and their own events")
            << RoundTripRow([](TrialRoundTrip& t) {
                   const Store store(t.store());
                   QHash<QString, TopContact> ranked;
                   for (const TopContact& c : ranking(t)) ranked.insert(c.email.toLower(), c);
                   const QList<LeagueEntry> league = awaitTask(LeadsRepository(t.api()).league());
                   // The loop below would pass on an empty league, so a least size is asked for
                   // first.
                   QVERIFY(league.size() >= 10);
                   for (const LeagueEntry& e : league) {
                       const QString email = e.lead.contactEmail.value_or(QString()).toLower();
                       const QByteArray at = where(S("league"), email);
                       QVERIFY2(ranked.contains(email), at.constData());
                       // The league's score is held against Top Contacts' score and not against x.
                       // Only the counts of x are used here, which is why no position needs
                       // passing to figures.
                       QVERIFY2(ranked.value(email).leadScore == std::optional<qint64>(e.score),
                                at.constData());
                       const Expected x =
                           store.figures(email, ranked.value(email).companyNumber.value_or(QString()));
                       QVERIFY2(e.openCount == x.opens && e.clickCount == x.clicks, at.constData());
                   }
               });
        QTest::newRow("each company contact's chip shows that address's events and that company's score")
            << RoundTripRow([](TrialRoundTrip& t) {
                   const Store store(t.store());
                   EngagementRepository engagement(t.api());
                   int chips = 0;
                   // Someone held by two companies is checked once under each: the events and
                   // engagement are the same both times, and only the fit can differ.
                   for (const QString& email : store.people())
                       for (const QString& company : store.companiesOf(email)) {
                           const QByteArray at = where(S("chip ") + company, email);
                           const ContactEngagement chip =
                               awaitTask(engagement.contactEngagement(company, email));
                           const Expected x = store.figures(email, company);
                           QVERIFY2(chip.openCount == x.opens && chip.clickCount == x.clicks, at.constData());
                           QVERIFY2(chip.leadScore == std::optional<qint64>(x.lead), at.constData());
                           QVERIFY2(chip.bounced == x.bounced && chip.bounceType == x.bounceType,
                                    at.constData());
                           // For somebody who never engaged by hand both sides are invalid
                           // moments, which Qt treats as equal, so a missing date is checked as
                           // well.
                           QVERIFY2(momentOf(chip.lastEngagedAt.value_or(QString())) == x.lastEngaged,
                                    at.constData());
                           ++chips;
                       }
                   // Guards against a seed or lookup that yields no pairs, in which case none of
                   // the checks above would have run.
                   QVERIFY(chips > 20);
               });
        QTest::newRow("each company card of a contact page keeps its own address's opens, clicks and score")
            << RoundTripRow([](TrialRoundTrip& t) {
                   const Store store(t.store());
                   PersonRepository people(t.api());
                   for (const QString& email : store.people()) {
                       const PersonDossier page = awaitTask(people.dossier(email));
                       // The page's totals cover all the person's addresses, so they are summed
                       // address by address. The company is left empty because it bears on the
                       // score alone, not on the counts.
                       qint64 opens = 0, clicks = 0;
                       for (const QString& address : page.emails) {
                           opens += store.figures(address, QString()).opens;
                           clicks += store.figures(address, QString()).clicks;
                       }
                       QVERIFY2(page.totals.opens == opens && page.totals.clicks == clicks,
                                where(S("page"), email).constData());
                       for (const PersonCompanyContext& card : page.companies) {
                           const QByteArray at = where(S("card ") + card.companyNumber, email);
                           // A card names its company but not its address, so the address is found
                           // as the one of the page's that the company lists. If several match,
                           // the last one is taken.
                           QString address;
                           for (const QString& a : page.emails)
                               if (store.companiesOf(a).contains(card.companyNumber)) address = a;
                           QVERIFY2(!address.isEmpty(), at.constData());
                           const Expected x = store.figures(address, card.companyNumber);
                           QVERIFY2(card.openCount == x.opens && card.clickCount == x.clicks, at.constData());
                           // An address without events is expected to show no score at all,
                           // although figures would still return its fit points as a lead score.
                           QVERIFY2(
                               card.leadScore == (store.holdsEvents(address) ? std::optional<qint64>(x.lead)
                                                                             : std::nullopt),
                               at.constData());
                       }
                   }
                   // Grace Okafor's two companies: her Harbour Lane address scores what the
                   // explainer's rules give (a senior, validated target prospect of a watched
                   // company who opens and clicks), her Quayside one its own two opens.
                   const PersonDossier grace =
                       awaitTask(people.dossier(S("grace.okafor@harbourlaneanalytics.example")));
                   QHash<QString, PersonCompanyContext> cards;
                   for (const PersonCompanyContext& card : grace.companies)
                       cards.insert(card.companyNumber, card);
                   // The hash is keyed by company number, so a size of two proves two different
                   // companies and not one card given twice.
                   QCOMPARE(cards.size(), qsizetype(2));
                   // Her fit comes to 15 + 20 + 15 + 10 = 60, so the full 100 also needs an
                   // engagement of at least 40, such as two fresh clicks.
                   QCOMPARE(cards.value(S("09876543")).leadScore, std::optional<qint64>(100));
                   QCOMPARE(cards.value(S("13201458")).openCount, qint64(2));
                   QCOMPARE(cards.value(S("13201458")).clickCount, qint64(0));
               });
        QTest::newRow("segment members carry their company's score") << RoundTripRow([](TrialRoundTrip& t) {
            const Store store(t.store());
            SegmentsRepository segments(t.api());
            // Every e-mail address contains an @, so this one rule gathers each contact that has
            // an address.
            SegmentRule everyone = SegmentRule::forField(SegmentField::email);
            everyone.op = SegmentOp::contains;
            everyone.value = S("@");
            const qint64 allContacts = 5;
            const qint64 id =
                awaitTask(segments.create(testTicket(), allContacts, S("all"), S("Everyone"), {everyone}));
            int scored = 0;
            for (const SegmentMember& m : awaitTask(segments.members(id, allContacts))) {
                // As on the company cards, a member without events has to come back with no score,
                // not with a zero or the fit alone.
                const std::optional<qint64> lead =
                    store.holdsEvents(m.email) ? std::optional(store.figures(m.email, m.companyNumber).lead)
                                               : std::nullopt;
                QVERIFY2(m.leadScore == lead, where(S("segment"), m.email).constData());
                scored += lead.has_value();
            }
            // Counts only the members that have a score, so a segment full of people without
            // events can't satisfy the row.
            QVERIFY(scored > 20);
        });
        QTest::newRow("a deal's people carry the deal company's score")
            << RoundTripRow([](TrialRoundTrip& t) {
                   const Store store(t.store());
                   PipelineRepository pipeline(t.api());
                   int scored = 0;
                   for (const Deal& d : awaitTask(pipeline.board()).deals)
                       for (const DealContact& c : awaitTask(pipeline.dealDetail(d.dealId)).contacts) {
                           // A contact without an address becomes an empty string, for which the
                           // store holds no events, so no score is expected.
                           const QString email = c.email.value_or(QString());
                           const std::optional<qint64> lead =
                               store.holdsEvents(email)
                                   ? std::optional(store.figures(email, d.companyNumber).lead)
                                   : std::nullopt;
                           QVERIFY2(c.leadScore == lead, where(S("deal"), email).constData());
                           scored += lead.has_value();
                       }
                   QVERIFY(scored > 0);
               });
        QTest::newRow("each campaign's verified figures, scanner counts and ranking are its people's events")
            << RoundTripRow([](TrialRoundTrip& t) {
                   const Store store(t.store());
                   EngagementRepository engagement(t.api());
                   int verified = 0;
                   for (const CampaignMatrixRow& row :
                        awaitTask(SendgridRepository(t.api()).campaignMatrix())) {
                       const QByteArray at = row.name.toUtf8();
                       const auto events = store.campaignEvents(row.name);
                       // A campaign without a single event has to leave its verified figure empty,
                       // not show zero. Any kind of event is enough to make the figure present, a
                       // delivery too.
                       QVERIFY2(row.verifiedOpens.has_value() == !events.isEmpty(), at.constData());
                       if (events.isEmpty()) continue;
                       // People are counted by distinct address and machine events one by one.
                       // Three opens by hand from one address make 1 verified open, while two
                       // machine opens for one address make 2 machine opens but 1 swept contact.
                       QSet<QString> opened, clicked, swept;
                       qint64 machineOpens = 0, machineClicks = 0;
                       for (const auto& [email, e] : events) {
                           const QString type = e.value(S("eventType")).toString();
                           if (type != S("open") && type != S("click")) continue;
                           if (byMachine(e)) {
                               // An address can be in swept and in opened at once, when both a
                               // machine and the person opened the message.
                               swept.insert(email);
                               (type == S("open") ? machineOpens : machineClicks) += 1;
                           } else {
                               (type == S("open") ? opened : clicked).insert(email);
                           }
                       }
                       QCOMPARE(row.verifiedOpens, std::optional<qint64>(opened.size()));
                       QCOMPARE(row.verifiedClicks, std::optional<qint64>(clicked.size()));
                       const CampaignTruth truth = awaitTask(engagement.campaignTruth(row.name));
                       QCOMPARE(truth.humanOpens, qint64(opened.size()));
                       QCOMPARE(truth.humanClicks, qint64(clicked.size()));
                       QCOMPARE(truth.machineOpens, machineOpens);
                       QCOMPARE(truth.machineClicks, machineClicks);
                       // The scanner note's "across n recipients": everyone a machine opened or
                       // clicked for.
                       QCOMPARE(truth.sweptContacts, qint64(swept.size()));
                       // The campaign's own ranking: whoever opened or clicked it by hand.
                       QSet<QString> ranked;
                       for (const TopContact& c : ranking(t, row.name)) {
                           // Only the campaign's own events are counted here, and the company is
                           // left empty because no score is compared.
                           const Expected x = store.figures(c.email, QString(), row.name);
                           QVERIFY2(c.openCount == x.opens && c.clickCount == x.clicks,
                                    where(row.name, c.email).constData());
                           ranked.insert(c.email.toLower());
                       }
                       // The copy is needed because unite changes the set it is called on.
                       // Somebody who both opened and clicked is in the union once, as in the
                       // ranking.
                       QCOMPARE(ranked, QSet<QString>(opened).unite(clicked));
                       ++verified;
                   }
                   QVERIFY(verified >= 3);
               });
        QTest::newRow(
            "each recipient sheet lists its figure's people with their events by hand, the latest a person's "
            "own")
            << RoundTripRow([](TrialRoundTrip& t) {
                   const Store store(t.store());
                   EngagementRepository engagement(t.api());
                   // The scores come from the ranking over all campaigns, so a sheet has to show
                   // the person's overall lead score and not one made of this campaign's events.
                   QHash<QString, std::optional<qint64>> scores;
                   for (const TopContact& c : ranking(t)) scores.insert(c.email.toLower(), c.leadScore);
                   for (const QString& campaign : store.campaigns()) {
                       struct Person {
                           qint64 opens = 0, clicks = 0, bounces = 0, events = 0;
                           QSet<QString> figures;
                           QDateTime last;
                       };
                       QHash<QString, Person> people;
                       for (const auto& [email, e] : store.campaignEvents(campaign)) {
                           const QString type = e.value(S("eventType")).toString();
                           // Skipped before the entry is made, so a machine's open neither adds to
                           // the event count, nor moves the latest moment, nor puts an otherwise
                           // absent address on a sheet.
                           if ((type == S("open") || type == S("click")) && byMachine(e)) continue;
                           Person& p = people[email];
                           p.events += 1;
                           p.opens += type == S("open");
                           p.clicks += type == S("click");
                           p.bounces += type == S("bounce");
                           // The kinds of event a person has decide which sheets list them: with
                           // one delivery and two opens they belong on the delivered and open
                           // sheets, once on each.
                           p.figures.insert(type);
                           const QDateTime at = momentOf(e.value(S("eventAt")).toString());
                           if (!p.last.isValid() || at > p.last) p.last = at;
                       }
                       for (const QString& figure : {S("delivered"), S("open"), S("click"), S("bounce")}) {
                           QSet<QString> listed, expected;
                           for (auto it = people.cbegin(); it != people.cend(); ++it)
                               if (it->figures.contains(figure)) expected.insert(it.key());
                           for (const CampaignRecipient& r :
                                awaitTask(engagement.campaignRecipients(campaign, std::nullopt, figure))) {
                               const QByteArray at = where(campaign + u' ' + figure, r.email);
                               const Person p = people.value(r.email.toLower());
                               // The figure chooses who is listed and not what is counted. The
                               // bounce sheet still has to show a person's opens and clicks in the
                               // campaign.
                               QVERIFY2(r.opens == p.opens && r.clicks == p.clicks && r.bounces == p.bounces,
                                        at.constData());
                               QVERIFY2(r.eventCount == p.events, at.constData());
                               QVERIFY2(momentOf(r.lastAt.value_or(QString())) == p.last, at.constData());
                               // An address that Top Contacts doesn't rank has no score to hold
                               // the sheet against, so only its counts and latest moment are
                               // checked.
                               if (scores.contains(r.email.toLower()))
                                   QVERIFY2(r.leadScore == scores.value(r.email.toLower()), at.constData());
                               listed.insert(r.email.toLower());
                           }
                           // Comparing both sets catches people left out as well as people listed
                           // wrongly, and covers a figure nobody has, where the loop above never
                           // runs.
                           QVERIFY2(listed == expected, where(campaign, figure).constData());
                       }
                   }
               });
    }
};

QTEST_MAIN(TstTrialOneStore)
#include "tst_trial_one_store.moc"
