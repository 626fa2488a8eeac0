// Every write the program makes to the engagement store (recording a send's events, from the
// import screen's mapped file or the campaign flow, and recomputing the scores), made through the
// program's own repository against the trial backend, then read back the way each screen reads it:
// the campaign statistics' verified figures, the e-mail statistics screen's truth, links, timeline,
// recipients and ranking, Top Contacts, the engagement chip and the contact page.
#include "trial_round_trip.h"
#include "write_ticket_for_tests.h"

#include "features/contacts/data/person_repository.h"
#include "features/engagement/campaign_events_import.h"
#include "features/engagement/data/engagement_import_rules.h"
#include "features/engagement/data/engagement_repository.h"
#include "features/person_import/data/person_import_repository.h"
#include "features/sendgrid/data/sendgrid_repository.h"

#include <QFile>
#include <QSet>
#include <QtTest>

#include <algorithm>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// The argument must be a string literal, since QStringLiteral builds its data at compile time.
// Adjacent literals are joined first, which lets the samples directory macro be glued to a file
// name further down.
#define S(x) QStringLiteral(x)

const QString kSpring = S("Spring Newsletter");
// Addresses used as a test's subject are written in lower case. The helpers lower only the address
// that comes back from the store before comparing, so a capital here would never match and the
// person would look absent.
const QString kGraceAddress = S("grace.okafor@harbourlaneanalytics.example");
const QString kGraceCompany = S("09876543");
// A contact of a company with no engagement recorded yet.
const QString kHenryAddress = S("henry.lindqvist@harboursidecoffeeroast.co.uk");
const QString kHenryCompany = S("12650031");

// What every screen shows of one campaign and one person.
struct EngagementFiguresSeen {
    // Unset is kept apart from zero: a campaign without a verified figure leaves these empty, and
    // one row below depends on that to show that the figures appear only after its events are
    // recorded.
    std::optional<qint64> verifiedOpens, verifiedClicks;  // campaign statistics
    CampaignTruth truth;                                  // e-mail statistics
    QHash<QString, qint64> linkClicks, rawLinkClicks;     // by URL
    // The cases look buckets up by a plain ISO date (yyyy-MM-dd), and a day without events reads
    // as zero opens and zero clicks through value().
    QHash<QString, QPair<qint64, qint64>> days;           // timeline bucket → opens, clicks
    QHash<QString, QStringList> recipients;               // figure → addresses
    // Both stay unset when the person is not in the list that came back, so a case can test for
    // joining a ranking as well as for the counts.
    std::optional<TopContact> inCampaignRanking, inRanking;
    ContactEngagement chip;
    PersonTotals page;
    QHash<QString, qint64> sendgrid;  // SendGrid's own totals
};

// Takes one snapshot of every figure by asking the repositories afresh. Cases call it before and
// after a write and compare the two, so they check what the write added and need not know the
// absolute figures already stored. The email must be lower case, and the company must be the one
// the chip is asked for.
EngagementFiguresSeen seenEngagement(TrialRoundTrip& t, const QString& campaign, const QString& email,
                                     const QString& company) {
    EngagementFiguresSeen f;
    SendgridRepository sendgrid(t.api());
    for (const CampaignMatrixRow& row : awaitTask(sendgrid.campaignMatrix()))
        if (row.name == campaign) {
            f.verifiedOpens = row.verifiedOpens;
            f.verifiedClicks = row.verifiedClicks;
        }
    f.sendgrid = awaitTask(sendgrid.stats()).totals;
    EngagementRepository engagement(t.api());
    f.truth = awaitTask(engagement.campaignTruth(campaign));
    for (const CampaignLink& l : awaitTask(engagement.campaignLinks(campaign))) {
        f.linkClicks.insert(l.url, l.totalClicks);
        f.rawLinkClicks.insert(l.url, l.rawClicks);
    }
    for (const EngagementPoint& p : awaitTask(engagement.campaignTimeline(campaign)))
        f.days.insert(p.bucket, {p.opens, p.clicks});
    // A figure with no recipients gets no key at all, so readers use value(), which then gives an
    // empty list. Addresses are lowered here so that contains() works with the lower-case
    // constants.
    for (const QString& type : {S("delivered"), S("open"), S("click"), S("bounce"), S("unsubscribe")})
        for (const CampaignRecipient& r :
             awaitTask(engagement.campaignRecipients(campaign, std::nullopt, type)))
            f.recipients[type].append(r.email.toLower());
    for (const TopContact& c : awaitTask(engagement.topContacts(campaign, 100)))
        if (c.email.toLower() == email) f.inCampaignRanking = c;
    for (const TopContact& c : awaitTask(engagement.topContacts(std::nullopt, 0)))
        if (c.email.toLower() == email) f.inRanking = c;
    f.chip = awaitTask(engagement.contactEngagement(company, email));
    f.page = awaitTask(PersonRepository(t.api()).dossier(email)).totals;
    return f;
}

// Today at a time of day, as the export writes it: later than anything the seed holds.
QString todayAtEngagement(const char* time) {
    // The date comes from QDate::currentDate(), the same call the first case uses for its timeline
    // key, so event and bucket fall on the same day. The text matters to the character: the chip's
    // last engagement is compared with this exact string, for example today's date followed by
    // T23:05:00.000Z.
    return QDate::currentDate().toString(Qt::ISODate) + QLatin1Char('T') + QLatin1String(time) + S(".000Z");
}

// Builds an event that counts as a person's own action: a desktop browser as user agent and marked
// unique. Cases that need something else change the copy afterwards, adding a url or a reason, or
// swapping the user agent. Events in one case get different seq values, and sending the same
// events again is expected to be skipped.
EmailEvent sentEvent(const QString& email, const QString& type, const QString& at, const QString& seq) {
    EmailEvent e;
    e.email = email;
    e.event = type;
    e.campaign = kSpring;
    e.eventAt = at;
    e.seq = seq;
    e.userAgent = S("Mozilla/5.0 (Windows NT 10.0) Firefox/128.0");
    e.isUnique = true;
    return e;
}

// The Global Contact List's status of an address, as its screen lists it; none when not held.
std::optional<PersonImportStatus> globalListStatus(TrialRoundTrip& t, const QString& email) {
    PersonImportRepository repo(t.api());
    // The key is compared without regard to case, so either spelling finds the entry. An address
    // not listed gives no status, which is a different answer from being listed with one.
    for (const StagedPerson& p : awaitTask(repo.listStaged()).rows)
        if (p.emailKey.compare(email, Qt::CaseInsensitive) == 0) return p.status;
    return std::nullopt;
}

// The sample export of Spring Newsletter as the import screen reads it.
QList<EmailEvent> sampleExport() {
    QFile file(S(KELVANTO_TRIAL_SAMPLES "/sendgrid_events.csv"));
    // The QVERIFY and QCOMPARE macros return without a value when they fail, so they cannot be
    // used in a function that returns a list. A file that won't open gives an empty list instead,
    // and the callers' first checks on the events then fail.
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Reading and column mapping are the import screen's own functions, so a change in how headers
    // are recognised shows up in the cases that use the sample.
    const engagement_import::EventTable table =
        engagement_import::readEventTable(S("sendgrid_events.csv"), file.readAll());
    return engagement_import::eventsFromTable(table, engagement_import::autoMapping(table.headers));
}

// Campaign Stats' row of a campaign.
std::optional<CampaignMatrixRow> matrixRow(TrialRoundTrip& t, const QString& campaign) {
    SendgridRepository sendgrid(t.api());
    for (const CampaignMatrixRow& row : awaitTask(sendgrid.campaignMatrix()))
        if (row.name == campaign) return row;
    return std::nullopt;
}

// Sends the events through the repository with a progress callback that does nothing, and returns
// its tally of recorded, skipped, matched, bounced and suppressed. The wait grows with the number
// of batches, which is rounded up: one event more than two full batches makes three.
RecordEventsResult recordEngagement(TrialRoundTrip& t, const QList<EmailEvent>& events) {
    EngagementRepository repo(t.api());
    // A whole export goes in batches the program gives two minutes each; under the sanitizers on a
    // busy machine its three batches can take longer than the default wait, so wait as the
    // program would.
    const qsizetype batches =
        (events.size() + EngagementRepository::kBatchSize - 1) / EngagementRepository::kBatchSize;
    // Three batches of two minutes each give 360000 milliseconds. An empty list works out at zero
    // batches, and the max lifts that to one so the wait doesn't drop to zero.
    const int wait = int(std::chrono::milliseconds(EngagementRepository::kBatchTimeout).count() *
                         std::max<qsizetype>(1, batches));
    return awaitTask(repo.recordEvents(testTicket(), events, [](qint64, qint64) {}), wait);
}

}  // namespace

// Qt Test calls a slot ending in _data to fill the table for the test function of the same name.
// Each row carries its scenario as a lambda over a TrialRoundTrip. Rows count on starting from the
// seeded data: Henry is given engagement in the second row, yet the last row needs him to have
// none.
class TstRoundTripEngagement : public RoundTripTable {
    Q_OBJECT

private slots:
    void writeIsReadBack_data() {
        // The column has to exist before the first newRow, and its type has to match what is
        // streamed into each row. A failed check inside a lambda returns from that lambda, so the
        // rest of that scenario is not run.
        QTest::addColumn<RoundTripRow>("row");

        QTest::newRow(
            "record a person's opens and clicks: every campaign figure, the rankings, the chip and "
            "the page count the verified ones; SendGrid's own totals stay; a re-upload adds nothing")
            << RoundTripRow([](TrialRoundTrip& t) {
                   // Grace already has engagement, so nearly every check below is a difference
                   // from this snapshot.
                   const EngagementFiguresSeen before =
                       seenEngagement(t, kSpring, kGraceAddress, kGraceCompany);
                   const QString url = S("https://kelvanto.example/offers?utm_source=newsletter&id=9");
                   const QString day = QDate::currentDate().toString(Qt::ISODate);
                   EmailEvent human =
                       sentEvent(kGraceAddress, S("open"), todayAtEngagement("23:00:00"), S("t-1"));
                   EmailEvent click =
                       sentEvent(kGraceAddress, S("click"), todayAtEngagement("23:05:00"), S("t-2"));
                   click.url = url;
                   // Same person and campaign, one second after her own open, but with an image
                   // proxy as user agent. Only the machine opens may grow from it; if it were
                   // taken for a person, the open counts below would rise by two instead of one.
                   EmailEvent scanner =
                       sentEvent(kGraceAddress, S("open"), todayAtEngagement("23:00:01"), S("t-3"));
                   scanner.userAgent = S("Mozilla/5.0 (via ggpht.com GoogleImageProxy)");
                   const QList<EmailEvent> events{human, click, scanner};
                   const RecordEventsResult r = recordEngagement(t, events);
                   // Recorded counts events and matched counts people: three events, all from one
                   // address, give 3 and 1.
                   QCOMPARE(r.recorded, qint64(3));
                   QCOMPARE(r.matched, qint64(1));

                   t.freshComputer();
                   const EngagementFiguresSeen after =
                       seenEngagement(t, kSpring, kGraceAddress, kGraceCompany);
                   // The verified figures count people: she had opened and clicked this send already.
                   QVERIFY(before.recipients.value(S("open")).contains(kGraceAddress));
                   QVERIFY(before.recipients.value(S("click")).contains(kGraceAddress));
                   QCOMPARE(after.verifiedOpens, before.verifiedOpens);
                   QCOMPARE(after.verifiedClicks, before.verifiedClicks);
                   QCOMPARE(after.truth.humanOpens, before.truth.humanOpens);
                   QCOMPARE(after.truth.machineOpens, before.truth.machineOpens + 1);
                   QCOMPARE(after.truth.humanClicks, before.truth.humanClicks);
                   // Links and timeline count events, not people, so a repeated click adds one
                   // here while the verified clicks above stand still. The day gains one open out
                   // of the two sent, because the proxy's open is left out.
                   QCOMPARE(after.linkClicks.value(url), before.linkClicks.value(url) + 1);
                   QCOMPARE(after.days.value(day).first, before.days.value(day).first + 1);
                   QCOMPARE(after.days.value(day).second, before.days.value(day).second + 1);
                   QVERIFY(after.recipients.value(S("click")).contains(kGraceAddress));
                   // Both rankings must already hold Grace in the earlier snapshot, as its values
                   // are read directly. Each gains one open and one click, again without the
                   // proxy's open.
                   QCOMPARE(after.inCampaignRanking->openCount, before.inCampaignRanking->openCount + 1);
                   QCOMPARE(after.inCampaignRanking->clickCount, before.inCampaignRanking->clickCount + 1);
                   QCOMPARE(after.inRanking->openCount, before.inRanking->openCount + 1);
                   QCOMPARE(after.inRanking->clickCount, before.inRanking->clickCount + 1);
                   QCOMPARE(after.chip.openCount, before.chip.openCount + 1);
                   QCOMPARE(after.chip.clickCount, before.chip.clickCount + 1);
                   // The chip's event list leaves nothing out: it grows by all three events, the
                   // proxy's open included, while its open count grows by one.
                   QCOMPARE(after.chip.events.size(), before.chip.events.size() + 3);
                   QCOMPARE(after.chip.lastEngagedAt, std::optional<QString>(todayAtEngagement("23:05:00")));
                   QCOMPARE(after.page.opens, before.page.opens + 1);
                   QCOMPARE(after.page.clicks, before.page.clicks + 1);
                   // The checks above compare each screen with its own earlier figure. This one
                   // compares two screens with each other, so they can't both grow by one from
                   // different starting points.
                   QCOMPARE(after.inRanking->openCount, after.chip.openCount);
                   QCOMPARE(after.sendgrid, before.sendgrid);

                   // Sends the identical list again. All three events have to be recognised as
                   // already held, and the figures read afterwards must equal those from the first
                   // upload.
                   const RecordEventsResult again = recordEngagement(t, events);
                   QCOMPARE(again.recorded, qint64(0));
                   QCOMPARE(again.skipped, qint64(3));
                   const EngagementFiguresSeen same =
                       seenEngagement(t, kSpring, kGraceAddress, kGraceCompany);
                   QCOMPARE(same.truth, after.truth);
                   QCOMPARE(same.chip.openCount, after.chip.openCount);
                   QCOMPARE(same.verifiedOpens, after.verifiedOpens);
               });
        QTest::newRow(
            "record a contact's first engagement: they join Top Contacts, and their chip and page "
            "show it")
            << RoundTripRow([](TrialRoundTrip& t) {
                   const EngagementFiguresSeen before =
                       seenEngagement(t, kSpring, kHenryAddress, kHenryCompany);
                   // Henry must start with nothing, because the checks after the write use
                   // absolute values such as one click rather than differences.
                   QVERIFY(!before.inRanking);
                   QVERIFY(!before.chip.hasAny());
                   EmailEvent click =
                       sentEvent(kHenryAddress, S("click"), todayAtEngagement("10:00:00"), S("h-1"));
                   click.url = S("https://kelvanto.example/webinar");
                   // Two events from one address, so matched is 1. The delivery shows in the
                   // chip's event list, which holds 2, but it is neither an open nor a click and
                   // leaves the click count at 1.
                   const RecordEventsResult r = recordEngagement(
                       t, {sentEvent(kHenryAddress, S("delivered"), todayAtEngagement("09:00:00"), S("h-0")),
                           click});
                   QCOMPARE(r.matched, qint64(1));
                   QCOMPARE(r.unmatched, qint64(0));
                   const EngagementFiguresSeen after =
                       seenEngagement(t, kSpring, kHenryAddress, kHenryCompany);
                   QVERIFY(after.inRanking);
                   QCOMPARE(after.inRanking->clickCount, qint64(1));
                   // The events carry no company, so the number in the ranking has to be found
                   // from the address.
                   QCOMPARE(after.inRanking->companyNumber, std::optional<QString>(kHenryCompany));
                   QVERIFY(after.inCampaignRanking);
                   QCOMPARE(after.chip.clickCount, qint64(1));
                   QCOMPARE(after.chip.events.size(), qsizetype(2));
                   QCOMPARE(after.page.clicks, qint64(1));
                   QVERIFY(after.recipients.value(S("delivered")).contains(kHenryAddress));
                   QVERIFY(after.recipients.value(S("click")).contains(kHenryAddress));
               });
        QTest::newRow(
            "record a hard bounce and an opt-out: the chip, the page and the bounce recipients show "
            "the bounce, and both addresses are suppressed in the Global Contact List")
            << RoundTripRow([](TrialRoundTrip& t) {
                   EmailEvent bounce =
                       sentEvent(kHenryAddress, S("bounce"), todayAtEngagement("09:00:00"), S("b-1"));
                   // A reply starting with 5 is a permanent refusal, which is what makes the chip
                   // report a hard bounce further down. A code starting with 4 would be a
                   // temporary one.
                   bounce.reason = S("550 5.1.1 No such user");
                   // A bounce comes from a mail server, not from someone reading, so the browser
                   // and the uniqueness mark that sentEvent filled in are cleared.
                   bounce.userAgent.reset();
                   bounce.isUnique.reset();
                   // A stranger opting out is kept from the next send too.
                   const EmailEvent optOut = sentEvent(S("nobody.yet@quiet-reader.example"), S("unsubscribe"),
                                                       todayAtEngagement("09:30:00"), S("b-2"));
                   // Checked before the write, so that the suppressed status found later is known
                   // to come from this opt-out and not from an entry already there.
                   QVERIFY(!globalListStatus(t, optOut.email));
                   const RecordEventsResult r = recordEngagement(t, {bounce, optOut});
                   QCOMPARE(r.bounces, qint64(1));
                   // One address is suppressed by the bounce and the other by the opt-out, hence
                   // 2, though only one of them counts as a bounce.
                   QCOMPARE(r.suppressed, qint64(2));
                   const EngagementFiguresSeen after =
                       seenEngagement(t, kSpring, kHenryAddress, kHenryCompany);
                   QVERIFY(after.chip.bounced);
                   QCOMPARE(after.chip.bounceType, std::optional<QString>(S("hard")));
                   QVERIFY(after.page.bounced);
                   QVERIFY(after.recipients.value(S("bounce")).contains(kHenryAddress));
                   QCOMPARE(globalListStatus(t, kHenryAddress),
                            std::optional(PersonImportStatus::suppressed));
                   QCOMPARE(globalListStatus(t, optOut.email), std::optional(PersonImportStatus::suppressed));
               });
        QTest::newRow("record events for a campaign the store had no events of: its verified figures appear")
            << RoundTripRow([](TrialRoundTrip& t) {
                   const QString january = S("January Catch-up (imported)");
                   const EngagementFiguresSeen before =
                       seenEngagement(t, january, kGraceAddress, kGraceCompany);
                   // The figure would also be empty if the campaign were not listed at all.
                   // Finding its send time in the same matrix just below rules that out.
                   QVERIFY(!before.verifiedOpens);
                   std::optional<QString> sendAt;
                   for (const CampaignMatrixRow& row :
                        awaitTask(SendgridRepository(t.api()).campaignMatrix()))
                       if (row.name == january) sendAt = row.sendAt;
                   QVERIFY(sendAt);
                   // The campaign flow's form: folded words, the send time, row discriminators.
                   const CampaignEventsRead read = campaignEventsFromRows({{S("Email"), S("Event")},
                                                                           {kGraceAddress, S("Opened")},
                                                                           {kHenryAddress, S("Clicked")}},
                                                                          january, sendAt);
                   QCOMPARE(recordEngagement(t, read.events).recorded, qint64(2));
                   const EngagementFiguresSeen after =
                       seenEngagement(t, january, kGraceAddress, kGraceCompany);
                   QCOMPARE(after.verifiedOpens, std::optional<qint64>(1));
                   QCOMPARE(after.verifiedClicks, std::optional<qint64>(1));
                   QCOMPARE(after.truth.humanOpens, qint64(1));
                   // The rows have no time column, so both events take the campaign's send time,
                   // and its first ten characters are the date used as the timeline bucket.
                   // Grace's open and Henry's click therefore land on one day as (1, 1).
                   QCOMPARE(after.days.value(sendAt->left(10)), qMakePair(qint64(1), qint64(1)));
                   QCOMPARE(after.inCampaignRanking->openCount, qint64(1));
                   // The campaign ranking counts this campaign alone and so shows exactly 1. The
                   // chip covers all of Grace's campaigns and is checked as a difference.
                   QCOMPARE(after.chip.openCount, before.chip.openCount + 1);
               });
        QTest::newRow(
            "import the sample export through the import screen's reading: Spring Newsletter's "
            "figures grow by the verified events it holds, and only once")
            << RoundTripRow([](TrialRoundTrip& t) {
                   const QList<EmailEvent> events = sampleExport();
                   // Guards the case against passing on nothing: with an empty list the loop below
                   // would run no checks and every expected increase would be zero.
                   QVERIFY(events.size() > 2000);
                   const EngagementFiguresSeen before =
                       seenEngagement(t, kSpring, kGraceAddress, kGraceCompany);
                   // Verified opens and clicks are people (set beside SendGrid's unique counts): those
                   // who opened or clicked by hand and were not counted before.
                   qint64 humanOpens = 0, humanClicks = 0;
                   // Sets, because a person counts once however often they open or click, while
                   // humanOpens counts each open. Someone new with three opens by hand adds 3 to
                   // humanOpens and one entry to openers.
                   QSet<QString> openers, clickers;
                   for (const EmailEvent& e : events) {
                       QCOMPARE(e.campaign, std::optional<QString>(kSpring));
                       // Only the two fields set here are handed to the program's own likelyBot(),
                       // so the expected figures follow the same rule for machines as the screens
                       // do.
                       EngagementEvent seen;
                       seen.isUnique = e.isUnique;
                       seen.userAgent = e.userAgent;
                       const QString who = e.email.toLower();
                       // Addresses at the sender's own domain are not counted as people, even when
                       // their events look human.
                       const bool internal = who.endsWith(S("@kelvanto.example"));
                       const bool human = !internal && !seen.likelyBot();
                       humanOpens += human && e.event == S("open");
                       // Someone already on the Opened sheet before the import is already in the
                       // verified figure, so a further open must not raise the expected count.
                       if (human && e.event == S("open") && !before.recipients.value(S("open")).contains(who))
                           openers.insert(who);
                       if (human && e.event == S("click") && !before.recipients.value(S("click")).contains(who))
                           clickers.insert(who);
                   }
                   const RecordEventsResult r = recordEngagement(t, events);
                   QVERIFY(r.recorded > 2000);
                   const EngagementFiguresSeen after =
                       seenEngagement(t, kSpring, kGraceAddress, kGraceCompany);
                   QCOMPARE(after.verifiedOpens, std::optional<qint64>(*before.verifiedOpens + openers.size()));
                   QCOMPARE(after.verifiedClicks, std::optional<qint64>(*before.verifiedClicks + clickers.size()));
                   QCOMPARE(after.truth.humanOpens, before.truth.humanOpens + openers.size());
                   QCOMPARE(after.truth.humanClicks, before.truth.humanClicks + clickers.size());
                   (void)humanClicks;
                   // The timeline is summed over all days because the export's events may be
                   // spread over many. Its growth is compared with humanOpens, the count of
                   // events, not with the number of new openers.
                   qint64 dayOpens = 0;
                   for (const auto& d : after.days) dayOpens += d.first;
                   qint64 dayOpensBefore = 0;
                   for (const auto& d : before.days) dayOpensBefore += d.first;
                   QCOMPARE(dayOpens, dayOpensBefore + humanOpens);
                   QCOMPARE(recordEngagement(t, events).recorded, qint64(0));
                   QCOMPARE(seenEngagement(t, kSpring, kGraceAddress, kGraceCompany).truth, after.truth);
               });
        QTest::newRow(
            "import the sample export: SendGrid's figures hold what its own export holds, verified "
            "ones never exceed them, a hard bounce caps the score, and every sheet shows one score")
            << RoundTripRow([](TrialRoundTrip& t) {
                   const QList<EmailEvent> events = sampleExport();
                   QSet<QString> bounced, hardBounced;
                   for (const EmailEvent& e : events)
                       if (e.event == S("bounce")) {
                           bounced.insert(e.email.toLower());
                           // Leading spaces are trimmed so they can't hide the code. "550 5.1.1"
                           // counts as hard and a reason starting with 452 does not; a bounce
                           // without a reason doesn't start with 4 either and so counts as hard.
                           if (!e.reason.value_or(QString()).trimmed().startsWith(u'4'))
                               hardBounced.insert(e.email.toLower());
                       }
                   // The capped score checked later depends on the sample holding a hard bounce
                   // for Grace, so that is established first.
                   QVERIFY(hardBounced.contains(kGraceAddress));
                   (void)recordEngagement(t, events);
                   t.freshComputer();

                   // Campaign Stats and the send's own figures.
                   const std::optional<CampaignMatrixRow> row = matrixRow(t, kSpring);
                   // The row and both figures must be present before they are read below, and the
                   // && stops at the first one missing.
                   QVERIFY(row && row->verifiedOpens && row->verifiedClicks);
                   QVERIFY2(*row->verifiedOpens <= row->stat(S("unique_opens")),
                            qPrintable(QString::number(*row->verifiedOpens)));
                   QVERIFY2(*row->verifiedClicks <= row->stat(S("unique_clicks")),
                            qPrintable(QString::number(*row->verifiedClicks)));
                   // The left side is SendGrid's own count and the right is the number of
                   // different addresses that bounced in the export, so the total may be larger
                   // but not smaller.
                   QVERIFY(row->stat(S("bounces")) >= bounced.size());
                   QVERIFY(row->stat(S("requests")) >= row->stat(S("delivered")) + row->stat(S("bounces")));
                   // The same send fetched by its id has to give the numbers its row in the matrix
                   // gives.
                   const SendgridStats send = awaitTask(SendgridRepository(t.api()).campaignStats(row->id));
                   QCOMPARE(send.get(S("bounces")), row->stat(S("bounces")));
                   QCOMPARE(send.get(S("unique_opens")), row->stat(S("unique_opens")));

                   // Grace's address bounced hard: her score is capped, and she no longer leads.
                   EngagementRepository engagement(t.api());
                   const ContactEngagement grace = awaitTask(engagement.contactEngagement(kGraceCompany, kGraceAddress));
                   QCOMPARE(grace.bounceType, std::optional<QString>(S("hard")));
                   QVERIFY(grace.leadScore && *grace.leadScore <= 10);
                   const QList<TopContact> top = awaitTask(engagement.topContacts(std::nullopt, 0));
                   QVERIFY(!top.isEmpty());
                   QVERIFY(top.first().email.toLower() != kGraceAddress);

                   // One score per person on Top Contacts, the explainer's record and every sheet;
                   // and the explainer's parts add up to it.
                   QHash<QString, std::optional<qint64>> ranked;
                   // Scores are stored as optionals, so a ranked contact without one stays
                   // distinguishable from a score of zero.
                   for (const TopContact& c : top) ranked.insert(c.email.toLower(), c.leadScore);
                   qsizetype compared = 0;
                   for (const QString& figure : {S("open"), S("click"), S("bounce"), S("delivered")})
                       for (const CampaignRecipient& r :
                            awaitTask(engagement.campaignRecipients(kSpring, std::nullopt, figure))) {
                           const auto it = ranked.constFind(r.email.toLower());
                           // Recipients without a score, or not in the ranking, have nothing to
                           // compare and are passed over. The counter makes sure this doesn't skip
                           // everyone: at least four comparisons must have taken place.
                           if (!r.leadScore || it == ranked.constEnd()) continue;
                           QVERIFY2(r.leadScore == *it, qPrintable(figure + u' ' + r.email));
                           ++compared;
                       }
                   QVERIFY(compared > 3);
                   const QString susan = S("susan.hargreaves@penninevalleyfoods.example");
                   const ContactEngagement record = awaitTask(engagement.contactEngagement(S("04567890"), susan));
                   QCOMPARE(record.leadScore, ranked.value(susan));
                   QVERIFY(record.engagementScore);
                   // The role adds 15 to the engagement score, and the sum stops at 100: 40 gives
                   // 55, while 92 gives 100 rather than 107. A hard bounce then limits the result
                   // to 10, so 55 would become 10.
                   const qint64 parts = std::min<qint64>(100, *record.engagementScore + 15);  // a chief executive
                   QCOMPARE(*record.leadScore, record.bounceType == S("hard") ? std::min<qint64>(10, parts) : parts);

                   // Whoever the Opened sheet lists for the send shows that send's opens on their page.
                   for (const CampaignRecipient& r : awaitTask(engagement.campaignRecipients(kSpring, std::nullopt, S("open")))) {
                       if (r.email.toLower() != kGraceAddress) continue;
                       const PersonDossier page = awaitTask(PersonRepository(t.api()).dossier(kGraceAddress));
                       // Type and campaign are tested on the same event, since an open of some
                       // other send would not show that this one reached her page.
                       QVERIFY(std::any_of(page.events.begin(), page.events.end(), [](const PersonEvent& e) {
                           return e.eventType == S("open") && e.campaign == std::optional<QString>(kSpring);
                       }));
                   }
               });
        QTest::newRow(
            "recompute the scores: every contact the store holds figures for, and the rankings, "
            "chips and pages still agree")
            << RoundTripRow([](TrialRoundTrip& t) {
                   EngagementRepository repo(t.api());
                   // The return value is the number of contacts scored, and it serves as the
                   // baseline for the second run.
                   const qint64 before = awaitTask(repo.recomputeScores(testTicket()));
                   QVERIFY(before > 20);
                   (void)recordEngagement(
                       t, {sentEvent(kHenryAddress, S("open"), todayAtEngagement("09:00:00"), S("r-1"))});
                   // Henry had no figures before, so his first open brings exactly one more
                   // contact into the recompute. An event for someone already scored would leave
                   // the number unchanged.
                   QCOMPARE(awaitTask(repo.recomputeScores(testTicket())), before + 1);
                   const EngagementFiguresSeen after =
                       seenEngagement(t, kSpring, kGraceAddress, kGraceCompany);
                   QCOMPARE(after.inRanking->leadScore, after.chip.leadScore);
                   QCOMPARE(after.inRanking->openCount, after.chip.openCount);
               });
    }
};

// The class uses Q_OBJECT inside a .cpp file, so moc's generated code is included after it.
// Without that include the class's meta-object would be undefined at link time.
QTEST_MAIN(TstRoundTripEngagement)
#include "tst_round_trip_engagement.moc"
