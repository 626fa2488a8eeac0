// How a lead reads on a card and how a board column filters and sorts: origin text, origin
// filters, the engagement line, search and the six sorts with missing times last.
#include "core/util/clock.h"
#include "features/leads/data/lead_models.h"

#include <QTest>
#include <QTimeZone>

using namespace kelvanto;
using namespace Qt::StringLiterals;

namespace {

using OptText = std::optional<QString>;
using OptInt = std::optional<qint64>;
using Ids = QList<qint64>;

// Builds the smallest useful lead. All leads made here share stage 1 and keep the default
// sortOrder unless a test changes them.
Lead lead(qint64 id, const QString& title = QString()) {
    Lead l;
    l.leadId = id;
    l.stageId = 1;
    l.title = title;
    return l;
}

// The id is fixed at 1, so a test that puts several of these in one list must give them ids of
// their own.
Lead sourced(const OptText& source, const OptText& sourceRef = std::nullopt) {
    Lead l = lead(1);
    l.source = source;
    l.sourceRef = sourceRef;
    return l;
}

// Reduces a result to its ids in order, so one comparison checks both which leads were kept and
// how they were sorted.
Ids idsOf(const QList<Lead>& leads) {
    Ids out;
    for (const Lead& l : leads) out.append(l.leadId);
    return out;
}

// Noon UTC keeps the ages in the engagement rows clear of midnight and independent of the
// machine's time zone.
const QDateTime kNow(QDate(2025, 6, 15), QTime(12, 0), QTimeZone::utc());

}  // namespace

// The rules under test work on plain Lead values, so the tests need no backend; the only outside
// input is the clock, which is replaced for the whole run.
class TstLeadViewRules : public QObject {
    Q_OBJECT

private slots:
    // Must happen before any engagement line is built, since "3d ago" depends on the current time.
    void initTestCase() {
        Clock::setForTests([] { return kNow; });
    }
    // Runs after the last test and replaces the function that returns kNow.
    void cleanupTestCase() { Clock::setForTests({}); }

    // Origin text, and which origin filters match: all, mailshot, enquiry, imported, manual.
    void origin_data() {
        QTest::addColumn<OptText>("source");
        QTest::addColumn<OptText>("sourceRef");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QList<bool>>("filters");
        // One flag per filter, in the order allLeadOriginFilters returns them. A mailshot lead
        // matches "all" and "mailshot" only.
        const QList<bool> mailshot{true, true, false, false, false};
        // The campaign name is trimmed before it is shown, and the -click ending picks the word
        // "Clicked".
        QTest::newRow("click with padded campaign")
            << OptText(u"mailshot-click"_s) << OptText(u"  July Newsletter "_s)
            << u"Clicked: July Newsletter"_s << mailshot;
        QTest::newRow("open") << OptText(u"mailshot-open"_s) << OptText(u"Spring"_s) << u"Opened: Spring"_s
                              << mailshot;
        // A campaign called just "Mailshot 12" tells the reader nothing, so the general wording
        // replaces "Clicked: Mailshot 12".
        QTest::newRow("campaign that is only the word mailshot")
            << OptText(u"mailshot-click"_s) << OptText(u"Mailshot 12"_s) << u"Clicked a mailshot"_s
            << mailshot;
        QTest::newRow("blank campaign")
            << OptText(u"mailshot-open"_s) << OptText(u"   "_s) << u"Opened a mailshot"_s << mailshot;
        // With neither -click nor -open in the source, the wording falls back to "Engaged".
        QTest::newRow("other mailshot source, no campaign")
            << OptText(u"mailshot"_s) << OptText() << u"Engaged a mailshot"_s << mailshot;
        // The mailshot test looks at the source untrimmed, so one leading blank is enough to miss
        // it. The text is still trimmed and tidied, and the campaign is not used.
        QTest::newRow("leading blank: not a mailshot lead")
            << OptText(u" mailshot-click"_s) << OptText(u"July"_s) << u"Mailshot click"_s
            << QList<bool>{true, false, false, false, false};
        // The mailshot test is case-sensitive too. A source with a capital is shown as written, so
        // its dash stays.
        QTest::newRow("capital M: not a mailshot lead")
            << OptText(u"Mailshot-click"_s) << OptText() << u"Mailshot-click"_s
            << QList<bool>{true, false, false, false, false};
        // Unlike mailshot sources, enquiry is compared after trimming, so the padding changes
        // neither the text nor the filter.
        QTest::newRow("padded enquiry") << OptText(u"  enquiry "_s) << OptText() << u"Website enquiry"_s
                                        << QList<bool>{true, false, true, false, false};
        QTest::newRow("Enquiry unchanged, all only") << OptText(u"Enquiry"_s) << OptText() << u"Enquiry"_s
                                                     << QList<bool>{true, false, false, false, false};
        QTest::newRow("import") << OptText(u"import"_s) << OptText() << u"Imported"_s
                                << QList<bool>{true, false, false, true, false};
        QTest::newRow("manual") << OptText(u"manual "_s) << OptText() << u"Added manually"_s
                                << QList<bool>{true, false, false, false, true};
        // A lead without a source shows no origin text, yet it still belongs under the manual
        // filter. The next row holds a source of blanks to the same rule.
        QTest::newRow("no source: manual")
            << OptText() << OptText() << QString() << QList<bool>{true, false, false, false, true};
        QTest::newRow("blank source: manual")
            << OptText(u"  "_s) << OptText() << QString() << QList<bool>{true, false, false, false, true};
        // A lower-case source has its dash turned into a space and its first letter raised: "
        // trade-show" becomes "Trade show". The sourceRef "Stand 4" plays no part outside
        // mailshots.
        QTest::newRow("a source of its own")
            << OptText(u" trade-show"_s) << OptText(u"Stand 4"_s) << u"Trade show"_s
            << QList<bool>{true, false, false, false, false};
        QTest::newRow("a chosen source by its label")
            << OptText(u"inbound-email"_s) << OptText() << u"Inbound email"_s
            << QList<bool>{true, false, false, false, false};
        // Text with capitals is taken as typed by a person, so its dash and spacing survive.
        QTest::newRow("a typed source as written")
            << OptText(u"Trade show - Leeds"_s) << OptText() << u"Trade show - Leeds"_s
            << QList<bool>{true, false, false, false, false};
    }
    // Checks the text once, then each filter twice: through matches() alone and through the full
    // view function, so the two cannot drift apart.
    void origin() {
        QFETCH(OptText, source);
        QFETCH(OptText, sourceRef);
        QFETCH(QString, origin);
        QFETCH(QList<bool>, filters);
        const Lead l = sourced(source, sourceRef);
        QCOMPARE(leadOrigin(l), origin);
        const QList<LeadOriginFilter> all = allLeadOriginFilters();
        // Guards the loop below: if a filter is added, the test stops here instead of reading past
        // the end of the row's flags.
        QCOMPARE(all.size(), filters.size());
        for (qsizetype i = 0; i < all.size(); ++i) {
            QCOMPARE(matches(all[i], l), filters[i]);
            // A list of one lead gives 1 or 0, with empty search and unmatchedOnly off so that
            // only the origin filter decides.
            QCOMPARE(applyLeadViewOptions({l}, all[i], QString(), LeadSort::stageOrder, false).size(),
                     filters[i] ? 1 : 0);
        }
    }

    // Fixes the wording and also the order of both lists. The flag lists in origin_data depend on
    // that filter order.
    void labels() {
        QStringList origins;
        for (LeadOriginFilter f : allLeadOriginFilters()) origins << label(f);
        QCOMPARE(origins, (QStringList{u"All sources"_s, u"Mailshot engagement"_s, u"Website enquiries"_s,
                                       u"Imported"_s, u"Added by hand"_s}));
        QStringList sorts;
        for (LeadSort s : allLeadSorts()) sorts << label(s);
        QCOMPARE(sorts, (QStringList{u"Manual order"_s, u"Newest added"_s, u"Oldest added"_s,
                                     u"Recently updated"_s, u"Most engaged"_s, u"Name A–Z"_s}));
    }

    // The subtitle joins contact and company with a dot. The register name wins over the
    // organisation typed on the lead.
    void derived_data() {
        QTest::addColumn<OptText>("contactName");
        QTest::addColumn<OptText>("organisation");
        QTest::addColumn<OptText>("companyNumber");
        QTest::addColumn<OptText>("companyName");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("matched");
        QTest::newRow("register name over organisation")
            << OptText(u"Ann"_s) << OptText(u"Acme"_s) << OptText(u"SC1"_s) << OptText(u"ACME LTD"_s)
            << u"Ann · ACME LTD"_s << true;
        // Empty strings count as missing, so the organisation is used and the lead is not matched.
        QTest::newRow("organisation when no register name")
            << OptText(u"Ann"_s) << OptText(u"Acme"_s) << OptText(u""_s) << OptText(u""_s) << u"Ann · Acme"_s
            << false;
        // With no contact name the separator is dropped as well, leaving just "ACME".
        QTest::newRow("company only")
            << OptText(u""_s) << OptText() << OptText(u"SC1"_s) << OptText(u"ACME"_s) << u"ACME"_s << true;
        QTest::newRow("nothing") << OptText() << OptText() << OptText() << OptText() << QString() << false;
    }
    void derived() {
        QFETCH(OptText, contactName);
        QFETCH(OptText, organisation);
        QFETCH(OptText, companyNumber);
        QFETCH(OptText, companyName);
        QFETCH(QString, subtitle);
        QFETCH(bool, matched);
        Lead l = lead(1);
        l.contactName = contactName;
        l.organisation = organisation;
        l.companyNumber = companyNumber;
        l.companyName = companyName;
        QCOMPARE(l.subtitle(), subtitle);
        QCOMPARE(l.isMatched(), matched);
    }

    // Restoring the stage and comparing whole leads shows that nothing else moved, without listing
    // the fields one by one.
    void copyWithChangesOnlyTheStage() {
        Lead l = sourced(u"enquiry"_s, u"x"_s);
        l.score = 40;
        l.sortOrder = 7;
        const Lead moved = l.copyWith(9);
        QCOMPARE(moved.stageId, 9);
        Lead back = moved;
        back.stageId = l.stageId;
        QCOMPARE(back, l);
    }

    void engagementSummary_data() {
        QTest::addColumn<qint64>("interactions");
        QTest::addColumn<qint64>("campaigns");
        QTest::addColumn<OptText>("updatedAt");
        QTest::addColumn<QString>("summary");
        // A count of one is not worth a mention and an unparsable time is skipped, so no part
        // remains and the line is empty.
        QTest::newRow("ones and an unparsable time")
            << qint64(1) << qint64(1) << OptText(u"soon"_s) << QString();
        QTest::newRow("counts only") << qint64(3) << qint64(2) << OptText()
                                     << u"3 interactions · 2 campaigns"_s;
        // From 12 June 09:00 to the fixed 15 June 12:00 is three days and three hours, shown as
        // whole days.
        QTest::newRow("counts and updated") << qint64(3) << qint64(2) << OptText(u"2025-06-12T09:00:00Z"_s)
                                            << u"3 interactions · 2 campaigns · updated 3d ago"_s;
        // The single interaction is left out while the four campaigns stay. 08:00 is four hours
        // before the fixed time, so it reads "today".
        QTest::newRow("campaigns only, today") << qint64(1) << qint64(4) << OptText(u"2025-06-15T08:00:00Z"_s)
                                               << u"4 campaigns · updated today"_s;
    }
    void engagementSummary() {
        QFETCH(qint64, interactions);
        QFETCH(qint64, campaigns);
        QFETCH(OptText, updatedAt);
        QFETCH(QString, summary);
        Lead l = lead(1);
        l.interactionCount = interactions;
        l.campaignCount = campaigns;
        l.updatedAt = updatedAt;
        QCOMPARE(leadEngagementSummary(l), summary);
    }

    void search_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("unmatchedOnly");
        QTest::addColumn<Ids>("kept");
        QTest::newRow("nothing: all in order") << QString() << false << Ids{1, 2, 3, 4};
        // The search is trimmed and ignores case, so it finds "July Newsletter" on leads 1 and 2.
        QTest::newRow("campaign, any case, padded") << u"  july NEWS "_s << false << Ids{1, 2};
        // Part of a number is enough: sc0123 is found in SC012345.
        QTest::newRow("company number") << u"sc0123"_s << false << Ids{3};
        // No field of lead 4 holds these words. They come from the origin text made from its
        // source "enquiry", so the search covers what the card shows.
        QTest::newRow("origin text") << u"website enquiry"_s << false << Ids{4};
        QTest::newRow("contact email") << u"@acme.test"_s << false << Ids{2};
        // Lead 3 is dropped although it has a company number and no company name: the number alone
        // makes a lead matched.
        QTest::newRow("unmatched only") << QString() << true << Ids{1, 2, 4};
        // Both conditions must hold. Leads 1 and 2 pass the search and have no company number.
        QTest::newRow("search and unmatched") << u"july"_s << true << Ids{1, 2};
        QTest::newRow("no match") << u"zzz"_s << false << Ids{};
    }
    void search() {
        QFETCH(QString, search);
        QFETCH(bool, unmatchedOnly);
        QFETCH(Ids, kept);
        // Four leads that each answer a different search. The ids are set by hand because
        // sourced() gives 1 every time.
        Lead a = sourced(u"mailshot-click"_s, u"July Newsletter"_s);
        a.leadId = 1;
        Lead b = sourced(u"mailshot-open"_s, u"July Newsletter"_s);
        b.leadId = 2;
        b.contactEmail = u"ann@acme.test"_s;
        Lead c = lead(3, u"Fit-out"_s);
        c.companyNumber = u"SC012345"_s;
        Lead d = sourced(u"enquiry"_s);
        d.leadId = 4;
        const QList<Lead> input{a, b, c, d};
        // All four have the default sortOrder, so the expected ids also require that ties keep the
        // input order.
        QCOMPARE(idsOf(applyLeadViewOptions(input, LeadOriginFilter::all, search, LeadSort::stageOrder,
                                            unmatchedOnly)),
                 kept);
        QCOMPARE(idsOf(input), (Ids{1, 2, 3, 4}));  // the input is not changed
    }

    // Leads 1..5, each with the fields the sorts read; missing or unparsable times last.
    void sorts_data() {
        QTest::addColumn<LeadSort>("sort");
        QTest::addColumn<Ids>("order");
        // The sortOrder values 10, 20, 30, 40, 50 belong to leads 4, 2, 5, 1, 3.
        QTest::newRow("manual order") << LeadSort::stageOrder << Ids{4, 2, 5, 1, 3};
        // Lead 3 at 09:30Z comes before lead 1 at 09:00Z. Comparing the raw text would put lead 1
        // first, because it is written as 10:00+01:00.
        QTest::newRow("newest added") << LeadSort::newestFirst << Ids{3, 1, 2, 4, 5};
        // Not the reverse of the list above: leads 4 and 5 have no usable time and stay last in
        // both directions, in input order.
        QTest::newRow("oldest added") << LeadSort::oldestFirst << Ids{2, 1, 3, 4, 5};
        // Lead 4 holds a date without a time, which still counts as a valid time. Only lead 3,
        // "not a time", goes last.
        QTest::newRow("recently updated") << LeadSort::recentlyUpdated << Ids{5, 4, 1, 2, 3};
        // Scored leads come first, so lead 4 with 0 beats those without a score. Then interactions
        // decide, then campaigns: leads 3 and 1 tie at 5 interactions, and 2 campaigns beat 1.
        QTest::newRow("most engaged") << LeadSort::mostEngaged << Ids{2, 4, 3, 1, 5};
        // Case is ignored, since "beta" precedes "Charlie". Letters are compared by code unit and
        // not by locale, so "Émile" falls after "Zeta".
        QTest::newRow("name, by code unit") << LeadSort::nameAZ << Ids{3, 1, 2, 5, 4};
    }
    void sorts() {
        QFETCH(LeadSort, sort);
        QFETCH(Ids, order);
        // The member order matters, because the rows below are filled in by position.
        struct Row {
            QString title;
            qint64 sortOrder;
            OptText createdAt;
            OptText updatedAt;
            OptInt score;
            qint64 interactions;
            qint64 campaigns;
        };
        const QList<Row> rows{
            // Times in two zones: 10:00+01:00 is 09:00Z, before 09:30Z.
            {u"beta"_s, 40, u"2025-01-02T10:00:00+01:00"_s, u"2025-03-01T00:00:00Z"_s, OptInt(), 5, 1},
            {u"Charlie"_s, 20, u"2025-01-01T00:00:00Z"_s, u"2025-02-01T00:00:00Z"_s, OptInt(90), 0, 0},
            {u"Alpha"_s, 50, u"2025-01-02T09:30:00Z"_s, u"not a time"_s, OptInt(), 5, 2},
            {u"Émile"_s, 10, OptText(), u"2025-04-01"_s, OptInt(0), 0, 0},
            {u"Zeta"_s, 30, u"garbage"_s, u"2025-05-01T00:00:00Z"_s, OptInt(), 0, 0},
        };
        QList<Lead> leads;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // The id is the row's position plus one, which is what the expected orders refer to.
            Lead l = lead(i + 1, rows[i].title);
            l.sortOrder = rows[i].sortOrder;
            l.createdAt = rows[i].createdAt;
            l.updatedAt = rows[i].updatedAt;
            l.score = rows[i].score;
            l.interactionCount = rows[i].interactions;
            l.campaignCount = rows[i].campaigns;
            leads.append(l);
        }
        QCOMPARE(idsOf(applyLeadViewOptions(leads, LeadOriginFilter::all, QString(), sort, false)), order);
    }

    // Each row is id, stage, sortOrder. Lead 2 has the lowest order but sits in stage 1, so it
    // would come first if the stage were ignored.
    void leadsForSortsOneStage() {
        LeadBoard board;
        const qint64 rows[][3] = {{1, 2, 30}, {2, 1, 5}, {3, 2, 10}, {4, 2, 20}};
        for (const auto& [id, stage, order] : rows) {
            Lead l = lead(id);
            l.stageId = stage;
            l.sortOrder = order;
            board.leads.append(l);
        }
        // Orders 10, 20 and 30 give leads 3, 4, 1. The board lists no stages, so leadsFor works
        // from the leads alone.
        QCOMPARE(idsOf(board.leadsFor(2)), (Ids{3, 4, 1}));
        QVERIFY(board.leadsFor(9).isEmpty());
    }
};

// Runs without a GUI application, as these rules only produce text and lists.
QTEST_GUILESS_MAIN(TstLeadViewRules)
#include "tst_lead_view_rules.moc"
