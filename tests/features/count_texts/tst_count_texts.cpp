// Every text that carries a count, read with none, one and two of it: one takes the singular (and
// its verb), none and two the plural, and none reads as a sentence of its own where "0" would.
#include "features/admin/duplicates/duplicate_companies_screen.h"
#include "features/admin/duplicates/merge_confirm_dialog.h"
#include "features/admin/groups/manage_groups_screen.h"
#include "features/admin/hunter_surplus/hunter_surplus_screen.h"
#include "features/admin/panel/admin_panel_logic.h"
#include "features/admin/qualification/lead_qualification_screen.h"
#include "features/admin/qualification/qualification_parts.h"
#include "features/admin/unsubscribe_groups/unsubscribe_groups_screen.h"
#include "features/company/data/company_merge_repository.h"
#include "features/company/widgets/contacts_card.h"
#include "features/engagement/import_engagement_screen.h"
#include "features/import/import_count_texts.h"
#include "features/import/widgets/import_progress_card.h"
#include "features/leads/board/leads_board_screen.h"
#include "features/leads/league/league_screen.h"
#include "features/leads/to_process/signal_list.h"
#include "features/pipeline/board/pipeline_board_controller.h"
#include "features/pipeline/data/workflow_models.h"
#include "features/pipeline/deal_import/import_deals_logic.h"
#include "features/pipeline/deal_page/deal_sheets.h"
#include "features/segments/widgets/segment_tile.h"
#include "features/sendgrid/campaign_stats_screen.h"
#include "features/sendgrid/widgets/campaign_recipients_sheet.h"
#include "features/sendgrid/widgets/email_stats_figures.h"
#include "features/watchlist/watchlist_logic.h"

#include <QRegularExpression>
#include <QTest>

#include <array>
#include <functional>

using namespace kelvanto;
using namespace Qt::StringLiterals;

namespace {

// One wording under test: a function that builds the text for a count, and the three results
// expected of it. countTexts() holds the whole table, noneOneAndTwo_data() turns each entry into
// three rows, and noneOneAndTwo() compares them. A new text with a count is covered by adding an
// entry to the table.
struct CountText {
    // Becomes the start of the row's name through a printf-style %s, which is why it is a plain C
    // string and not a QString.
    const char* name;
    // Takes the count as qint64 throughout; an entry whose function wants an int narrows it
    // itself, which loses nothing for 0, 1 and 2.
    std::function<QString(qint64)> text;
    // The count is the index, so the order is fixed. An empty QString means that nothing at all is
    // shown for that count.
    std::array<QString, 3> shown;  // with 0, 1 and 2
};

// The texts count the group's company numbers, so the group gets n of them: groupOf(2) holds "1"
// and "2". With 0 the list stays empty.
Group groupOf(qint64 n) {
    Group g;
    for (qint64 i = 0; i < n; ++i) g.companyNumbers.append(QString::number(i + 1));
    return g;
}

// The merge message totals the records moved. All n sit under one kind here, so the total is n
// itself, and with 0 the kind is still present with nothing moved.
CompanyMergeResult movedRecords(qint64 n) {
    CompanyMergeResult r;
    r.winnerName = u"ACME LTD"_s;
    r.moved = {{u"company_contact"_s, n}};
    return r;
}

// The line of the apply-the-bar question that starts with `start`; empty when there is none.
QString applyLine(const QualificationApplyResult& r, const QString& start) {
    // Looking a line up by its beginning keeps an entry independent of the other lines and of
    // their order. A line that is left out comes back as an empty text, which the table can expect
    // like any other result.
    for (const QString& line : QualificationApplyAsk::lines(r))
        if (line.startsWith(start)) return line;
    return {};
}

const QList<CountText>& countTexts() {
    // Built on the first call and kept, so the data function and the test read the same table. The
    // rows carry just an index into it, which relies on the entries keeping their places.
    static const QList<CountText> texts{
        {"group subtitle",
         [](qint64 n) { return ManageGroupsScreen::groupSubtitle(groupOf(n)); },
         {u"0 companies"_s, u"1 company"_s, u"2 companies"_s}},
        {"group delete question",
         [](qint64 n) { return ManageGroupsScreen::deleteQuestion(groupOf(n)); },
         {u"The group is removed. It holds no companies."_s,
          u"The group is removed. Its 1 company stays on the watch list."_s,
          u"The group is removed. Its 2 companies stay on the watch list."_s}},
        {"refresh all",
         [](qint64 n) { return refreshAllText(int(n), 0); },
         {u"Refreshed 0 companies"_s, u"Refreshed 1 company"_s, u"Refreshed 2 companies"_s}},
        {"unsubscribe groups synced",
         [](qint64 n) {
             // The count of updated groups is the one the message uses; the other fields keep
             // their defaults.
             UnsubGroupSync s;
             s.updated = n;
             return UnsubscribeGroupsScreen::syncMessage(s);
         },
         {u"Synced 0 groups"_s, u"Synced 1 group"_s, u"Synced 2 groups"_s}},
        {"unsubscribe group's lists",
         [](qint64 n) {
             // Only the list count varies, so the opted-out part stays at 0. The verb changes
             // along with the noun: 1 list uses it, 2 lists use it.
             UnsubGroup g;
             g.listCount = n;
             return UnsubscribeGroupsScreen::groupLine(g);
         },
         {u"0 opted out · 0 lists use it"_s, u"0 opted out · 1 list uses it"_s,
          u"0 opted out · 2 lists use it"_s}},
        {"merge kind",
         [](qint64 n) { return mergeKindCount(u"company_activity"_s, n); },
         {u"0 history entries"_s, u"1 history entry"_s, u"2 history entries"_s}},
        {"duplicate merged",
         [](qint64 n) { return DuplicateCompaniesScreen::mergedMessage(movedRecords(n)); },
         {u"Merged into ACME LTD — 0 records moved."_s, u"Merged into ACME LTD — 1 record moved."_s,
          u"Merged into ACME LTD — 2 records moved."_s}},
        {"surplus credits cap",
         [](qint64 n) { return HunterSurplusScreen::confirmText(int(n), {}).split(u"\n\n"_s).last(); },
         {u"Up to 0 credits may be spent. Continue?"_s, u"Up to 1 credit may be spent. Continue?"_s,
          u"Up to 2 credits may be spent. Continue?"_s}},
        {"qualification bar",
         [](qint64 n) {
             // Opens are set to 0 so that the sentence speaks of clicks alone. With clicks at 0 as
             // well there is no bar left, and a different sentence says so. The noun follows the
             // number even after "or more".
             QualificationRule r;
             r.minHumanClicks = n;
             r.minHumanOpens = 0;
             return LeadQualificationScreen::describeLocally(r);
         },
         {u"Every contact who opens or clicks becomes a lead — no bar is set."_s,
          u"A contact becomes a lead when they have 1 or more click."_s,
          u"A contact becomes a lead when they have 2 or more clicks."_s}},
        {"contacts card subtitle",
         [](qint64 n) {
             // Parentheses choose the constructor that makes n default contacts. Their content
             // does not matter, since the subtitle counts them; an empty list gets a sentence in
             // place of "0 contacts".
             CompanyContacts c;
             c.contacts = QList<CompanyContact>(n);
             return ContactsCard::subtitleFor(c);
         },
         {u"No contact emails found"_s, u"1 contact"_s, u"2 contacts"_s}},
        {"contacts card credits",
         [](qint64 n) {
             // Both figures are set to n, so each noun is tested in the same line. The part about
             // credits used disappears at 0, while the remaining credits are shown even then.
             CompanyContacts c;
             c.creditsUsed = n;
             c.creditsRemaining = n;
             return ContactsCard::creditLineFor(c);
         },
         {u"0 credits remaining"_s, u"1 credit used · 1 credit remaining"_s,
          u"2 credits used · 2 credits remaining"_s}},
        {"league row",
         [](qint64 n) {
             // Two counts share the line and each picks its own noun, so both are set to n.
             LeagueEntry e;
             e.openCount = n;
             e.clickCount = n;
             return LeagueModel::subtitleFor(e);
         },
         {u"0 opens · 0 clicks"_s, u"1 open · 1 click"_s, u"2 opens · 2 clicks"_s}},
        {"signal row",
         [](qint64 n) {
             // The parts of the row are joined by a dot with two spaces on either side, and taking
             // everything from the second part on drops what stands before the counts. Opens and
             // clicks are joined with single spaces, so they stay together as one part.
             LeadSignal s;
             s.openCount = n;
             s.clickCount = n;
             return SignalListModel::countsLine(s).section(u"  ·  "_s, 1);
         },
         {u"0 opens · 0 clicks"_s, u"1 open · 1 click"_s, u"2 opens · 2 clicks"_s}},
        {"leads board count",
         [](qint64 n) { return LeadsBoardScreen::countText(int(n), int(n)); },
         {u"0 leads"_s, u"1 lead"_s, u"2 leads"_s}},
        {"deals board count",
         [](qint64 n) { return boardCountText(int(n), int(n)); },
         {u"0 deals"_s, u"1 deal"_s, u"2 deals"_s}},
        {"deal import file",
         [](qint64 n) { return fileSummary(n, n); },
         {u"0 rows · 0 columns"_s, u"1 row · 1 column"_s, u"2 rows · 2 columns"_s}},
        {"deal import button",
         [](qint64 n) { return importButtonText(ImportMode::deals, n); },
         {u"Import 0 deals"_s, u"Import 1 deal"_s, u"Import 2 deals"_s}},
        {"deal merge preview",
         [](qint64 n) {
             // The line on timeline entries comes first in the preview and is there even when
             // nothing moves. Its verb agrees too: 1 entry moves, 2 entries move.
             DealMergePreview p;
             p.activitiesMoved = n;
             return mergePreviewLines(p).first();
         },
         {u"•  0 timeline entries move across"_s, u"•  1 timeline entry moves across"_s,
          u"•  2 timeline entries move across"_s}},
        {"campaign count",
         [](qint64 n) { return CampaignStatsScreen::countText(n); },
         {u"0 campaigns"_s, u"1 campaign"_s, u"2 campaigns"_s}},
        {"recipient events",
         [](qint64 n) {
             CampaignRecipient r;
             r.eventCount = n;
             return CampaignRecipientsModel::countsFor(r);
         },
         {u"0 events"_s, u"1 event"_s, u"2 events"_s}},
        {"recipients scope",
         [](qint64 n) { return CampaignRecipientsSheet::scopeText({}, int(n)); },
         {u"Across every campaign in the last 0 days"_s, u"Across every campaign in the last day"_s,
          u"Across every campaign in the last 2 days"_s}},
        {"segment rules",
         [](qint64 n) {
             // The rules are blank and serve to be counted. The segment's default matching adds
             // the constant "match all".
             Segment s;
             s.rules = QList<SegmentRule>(n);
             return SegmentTile::subtitleFor(s);
         },
         {u"0 rules · match all"_s, u"1 rule · match all"_s, u"2 rules · match all"_s}},
        {"apply the bar: leads removed",
         [](qint64 n) {
             // With no lead to remove the question has no such line, so the search finds nothing
             // and the expected text is empty. Otherwise noun and verb both follow the count: 1
             // lead no longer meets the bar, 2 leads no longer meet it.
             QualificationApplyResult r;
             r.demoted = n;
             return applyLine(r, u"•  Remove"_s);
         },
         {QString(), u"•  Remove 1 lead that no longer meets the bar"_s,
          u"•  Remove 2 leads that no longer meet the bar"_s}},
        {"apply the bar: leads added",
         [](qint64 n) {
             // Mirrors the entry above for leads that are created. The other counts stay at their
             // defaults, and the prefix picks out the line that starts with Add.
             QualificationApplyResult r;
             r.created = n;
             return applyLine(r, u"•  Add"_s);
         },
         {QString(), u"•  Add 1 lead that now meets the bar"_s, u"•  Add 2 leads that now meet the bar"_s}},
        {"apply the bar: contacts unchecked",
         [](qint64 n) {
             // This line begins with the number itself, so the number serves as the prefix to look
             // for. The text is then cut before " for automated", which leaves "1 contact has not
             // been checked" for 1. With 0 there is no line to find.
             QualificationApplyResult r;
             r.unclassified = n;
             return applyLine(r, QString::number(n)).section(u" for automated"_s, 0, 0);
         },
         {QString(), u"1 contact has not been checked"_s, u"2 contacts have not been checked"_s}},
        {"import file rows",
         [](qint64 n) { return import_texts::rowCount(n); },
         {u"0 rows"_s, u"1 row"_s, u"2 rows"_s}},
        {"import look-up button",
         [](qint64 n) { return import_texts::lookUpButton(n); },
         {u"Look up 0 companies"_s, u"Look up 1 company"_s, u"Look up 2 companies"_s}},
        {"import credit estimate",
         [](qint64 n) { return import_texts::creditEstimate(n); },
         {u"Estimate: up to 0 credits (about 1 per matched company)."_s,
          u"Estimate: up to 1 credit (about 1 per matched company)."_s,
          u"Estimate: up to 2 credits (about 1 per matched company)."_s}},
        {"import progress credits",
         [](qint64 n) {
             // The three progress figures are left at 0 and always appear. The credits are added
             // at the end only once some have been used, so the text for 0 stops after "failed".
             ImportProgress p;
             p.creditsUsed = n;
             return ImportProgressCard::summaryFor(p);
         },
         {u"0 done · 0 to review · 0 failed"_s, u"0 done · 0 to review · 0 failed · 1 credit used"_s,
          u"0 done · 0 to review · 0 failed · 2 credits used"_s}},
        {"import restore question",
         [](qint64 n) { return import_texts::restoreQuestion(n, u"march.xlsx"_s).section(u" and "_s, 0, 0); },
         {u"Loads 0 companies from \"march.xlsx\""_s, u"Loads 1 company from \"march.xlsx\""_s,
          u"Loads 2 companies from \"march.xlsx\""_s}},
        {"import restored",
         [](qint64 n) { return import_texts::restored(n); },
         {u"Restored 0 companies from the export."_s, u"Restored 1 company from the export."_s,
          u"Restored 2 companies from the export."_s}},
        {"import re-matched",
         [](qint64 n) { return import_texts::rematched(n); },
         {u"Re-matched — 0 rows no longer need review."_s, u"Re-matched — 1 row no longer needs review."_s,
          u"Re-matched — 2 rows no longer need review."_s}},
        {"import retried",
         [](qint64 n) { return import_texts::retried(n); },
         {u"Retried — 0 rows now matched."_s, u"Retried — 1 row now matched."_s,
          u"Retried — 2 rows now matched."_s}},
        {"import domains found",
         [](qint64 n) { return import_texts::domainsFound(n); },
         {u"Domain lookup finished — found 0 domains."_s, u"Domain lookup finished — found 1 domain."_s,
          u"Domain lookup finished — found 2 domains."_s}},
        {"import uploaded",
         [](qint64 n) { return import_texts::uploaded(n); },
         {u"Uploaded 0 rows to the server."_s, u"Uploaded 1 row to the server."_s,
          u"Uploaded 2 rows to the server."_s}},
        {"qualification contacts without a lead",
         [](qint64 n) { return LeadQualificationScreen::withoutLeadText(n); },
         {u"0 contacts meet it but have no lead yet."_s, u"1 contact meets it but has no lead yet."_s,
          u"2 contacts meet it but have no lead yet."_s}},
        {"qualification contacts unchecked",
         [](qint64 n) { return LeadQualificationScreen::uncheckedText(n).section(u" for scanner"_s, 0, 0); },
         {u"0 contacts have not been checked"_s, u"1 contact has not been checked"_s,
          u"2 contacts have not been checked"_s}},
        {"engagement recomputed",
         [](qint64 n) { return ImportEngagementScreen::recomputedText(n); },
         {u"Recomputed lead/engagement scores for 0 contacts."_s,
          u"Recomputed lead/engagement scores for 1 contact."_s,
          u"Recomputed lead/engagement scores for 2 contacts."_s}},
        {"watch list totals caption",
         [](qint64 n) {
             // Only the total is set, so the number of companies with figures stays 0 and the
             // caption reads "0 of 1". The noun follows the total and not that 0. With no
             // companies at all the caption falls back to its general wording.
             watchlist::PortfolioSummary s;
             s.total = int(n);
             return watchlist::totalsCaption(s);
         },
         {u"Totals across all watched companies (latest year, from cached figures)."_s,
          u"Totals from 0 of 1 company with figures — open or parse others to include them."_s,
          u"Totals from 0 of 2 companies with figures — open or parse others to include them."_s}},
        {"watch list copied",
         [](qint64 n) { return watchlist::copyMoveMessage(false, int(n), 0, u"Key"_s); },
         {u"Added 0 companies to “Key”."_s, u"Added 1 company to “Key”."_s,
          u"Added 2 companies to “Key”."_s}},
        {"automated clicks warning",
         [](qint64 n) {
             // The link has raw clicks and nothing else, so the warning treats them all as
             // automated. No clicks give no warning, and value_or turns that into an empty text.
             // The dash marks where the compared part ends. One click is "That 1 click", more are
             // "Every one of these".
             CampaignLink l;
             l.rawClicks = n;
             return email_stats::linksWarning({l}).value_or(QString()).section(u" — "_s, 0, 0);
         },
         {QString(), u"That 1 click was automated"_s, u"Every one of these 2 clicks was automated"_s}},
        {"automated note",
         [](qint64 n) {
             // Clicks and opens appear in the compared part, each with its own noun. The cut comes
             // before " were automated", so the wording after it is not compared. With all three
             // figures at 0 there is no note.
             CampaignTruth t;
             t.machineClicks = n;
             t.machineOpens = n;
             t.sweptContacts = n;
             return email_stats::automatedNote(t).value_or(QString()).section(u" were automated"_s, 0, 0);
         },
         {QString(), u"Opened and Clicked show verified activity. 1 click and 1 open"_s,
          u"Opened and Clicked show verified activity. 2 clicks and 2 opens"_s}},
        {"workflow idle trigger",
         [](qint64 n) {
             // The days belong to the trigger for idle deals, so the trigger has to be set along
             // with them for the summary to mention them.
             WorkflowRule r;
             r.trigger = WorkflowTrigger::dealStale;
             r.staleDays = n;
             return r.triggerSummary({});
         },
         {u"When a deal is idle for 0 days"_s, u"When a deal is idle for 1 day"_s,
          u"When a deal is idle for 2 days"_s}},
        {"workflow task action",
         [](qint64 n) {
             // The type selects the wording for a created task, and the days until it is due fill
             // in the count.
             WorkflowAction a;
             a.type = u"create_activity"_s;
             a.dueInDays = n;
             return a.summary();
         },
         {u"Create task in 0 days"_s, u"Create task in 1 day"_s, u"Create task in 2 days"_s}},
    };
    return texts;
}

}  // namespace

// Runs the whole table through one data-driven test, so a failure names both the text and the
// count, as in "refresh all with 1".
class TstCountTexts : public QObject {
    Q_OBJECT

private slots:
    // Makes three rows of each entry, for 0, 1 and 2. A row stores the entry's index and not its
    // function, so the columns stay plain integers that Qt Test can hold and print.
    void noneOneAndTwo_data() {
        QTest::addColumn<int>("text");
        QTest::addColumn<qint64>("n");
        const QList<CountText>& texts = countTexts();
        for (int i = 0; i < texts.size(); ++i)
            for (qint64 n = 0; n <= 2; ++n)
                QTest::addRow("%s with %lld", texts[i].name, static_cast<long long>(n)) << i << n;
    }
    // Checks a text in two ways: against the exact wording in the table, and against two patterns
    // that are wrong in whatever wording.
    void noneOneAndTwo() {
        QFETCH(int, text);
        QFETCH(qint64, n);
        const CountText& t = countTexts().at(text);
        const QString shown = t.text(n);
        // The count indexes the three expected texts directly and std::array does not check it.
        // Testing a further count means enlarging the array and the loop in the data function
        // together.
        QCOMPARE(shown, t.shown[n]);
        // Whatever the wording, no "1 <plural>" and no "(s)".
        QVERIFY2(!shown.contains(u"(s)"_s), qPrintable(shown));
        // Finds a lone 1 followed by a plural. The character before the 1 must not be a digit or a
        // comma, so "21 rows" passes while "1 rows" is caught. The closing word boundary asks for
        // the whole plural, so "1 row" passes. A noun that is not listed here is not covered, so a
        // new kind of count needs its plural added.
        static const QRegularExpression oneMany(
            uR"((^|[^\d,])1 (companies|contacts|credits|events|deals|leads|rows|columns|clicks|opens|groups|lists|records|entries|campaigns|rules|days|domains|recipients)\b)"_s);
        // The comparison above would accept a mistake made both in the code and in the table. This
        // check does not depend on the expected text, so "1 rows" fails even if the table asks for
        // it.
        QVERIFY2(!oneMany.match(shown).hasMatch(), qPrintable(shown));
    }
};

// Supplies main() for the test class, whose generated meta-object code has to follow it because
// Q_OBJECT is used inside a .cpp file.
QTEST_MAIN(TstCountTexts)
#include "tst_count_texts.moc"
