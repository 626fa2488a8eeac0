// Every text that carries a count, read with none, one and two of it: one takes the singular (and
// its verb), none and two the plural, and none reads as a sentence of its own where "0" would.
#include "features/admin/duplicates/duplicate_companies_screen.h"
#include "features/admin/duplicates/merge_confirm_dialog.h"
#include "features/admin/groups/manage_groups_screen.h"
#include "features/admin/hunter_surplus/hunter_surplus_screen.h"
#include "features/admin/panel/admin_panel_logic.h"
#include "features/admin/qualification/lead_qualification_screen.h"
#include "features/admin/unsubscribe_groups/unsubscribe_groups_screen.h"
#include "features/company/data/company_merge_repository.h"
#include "features/company/widgets/contacts_card.h"
#include "features/leads/board/leads_board_screen.h"
#include "features/leads/league/league_screen.h"
#include "features/leads/to_process/signal_list.h"
#include "features/pipeline/board/pipeline_board_controller.h"
#include "features/pipeline/deal_import/import_deals_logic.h"
#include "features/pipeline/deal_page/deal_sheets.h"
#include "features/segments/widgets/segment_tile.h"
#include "features/sendgrid/campaign_stats_screen.h"
#include "features/sendgrid/widgets/campaign_recipients_sheet.h"

#include <QRegularExpression>
#include <QTest>

#include <array>
#include <functional>

using namespace kelvanto;
using namespace Qt::StringLiterals;

namespace {

struct CountText {
    const char* name;
    std::function<QString(qint64)> text;
    std::array<QString, 3> shown;  // with 0, 1 and 2
};

Group groupOf(qint64 n) {
    Group g;
    for (qint64 i = 0; i < n; ++i) g.companyNumbers.append(QString::number(i + 1));
    return g;
}

CompanyMergeResult movedRecords(qint64 n) {
    CompanyMergeResult r;
    r.winnerName = u"ACME LTD"_s;
    r.moved = {{u"company_contact"_s, n}};
    return r;
}

const QList<CountText>& countTexts() {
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
             UnsubGroupSync s;
             s.updated = n;
             return UnsubscribeGroupsScreen::syncMessage(s);
         },
         {u"Synced 0 groups"_s, u"Synced 1 group"_s, u"Synced 2 groups"_s}},
        {"unsubscribe group's lists",
         [](qint64 n) {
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
             CompanyContacts c;
             c.contacts = QList<CompanyContact>(n);
             return ContactsCard::subtitleFor(c);
         },
         {u"No contact emails found"_s, u"1 contact"_s, u"2 contacts"_s}},
        {"contacts card credits",
         [](qint64 n) {
             CompanyContacts c;
             c.creditsUsed = n;
             c.creditsRemaining = n;
             return ContactsCard::creditLineFor(c);
         },
         {u"0 credits remaining"_s, u"1 credit used · 1 credit remaining"_s,
          u"2 credits used · 2 credits remaining"_s}},
        {"league row",
         [](qint64 n) {
             LeagueEntry e;
             e.openCount = n;
             e.clickCount = n;
             return LeagueModel::subtitleFor(e);
         },
         {u"0 opens · 0 clicks"_s, u"1 open · 1 click"_s, u"2 opens · 2 clicks"_s}},
        {"signal row",
         [](qint64 n) {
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
             Segment s;
             s.rules = QList<SegmentRule>(n);
             return SegmentTile::subtitleFor(s);
         },
         {u"0 rules · match all"_s, u"1 rule · match all"_s, u"2 rules · match all"_s}},
    };
    return texts;
}

}  // namespace

class TstCountTexts : public QObject {
    Q_OBJECT

private slots:
    void noneOneAndTwo_data() {
        QTest::addColumn<int>("text");
        QTest::addColumn<qint64>("n");
        const QList<CountText>& texts = countTexts();
        for (int i = 0; i < texts.size(); ++i)
            for (qint64 n = 0; n <= 2; ++n)
                QTest::addRow("%s with %lld", texts[i].name, static_cast<long long>(n)) << i << n;
    }
    void noneOneAndTwo() {
        QFETCH(int, text);
        QFETCH(qint64, n);
        const CountText& t = countTexts().at(text);
        const QString shown = t.text(n);
        QCOMPARE(shown, t.shown[n]);
        // Whatever the wording, no "1 <plural>" and no "(s)".
        QVERIFY2(!shown.contains(u"(s)"_s), qPrintable(shown));
        static const QRegularExpression oneMany(
            uR"((^|[^\d,])1 (companies|contacts|credits|events|deals|leads|rows|columns|clicks|opens|groups|lists|records|entries|campaigns|rules|days)\b)"_s);
        QVERIFY2(!oneMany.match(shown).hasMatch(), qPrintable(shown));
    }
};

QTEST_MAIN(TstCountTexts)
#include "tst_count_texts.moc"
