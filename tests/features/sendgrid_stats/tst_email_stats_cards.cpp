// The cards of Email Stats and the timeline chart: their figures and texts as tables, the built
// cards' labels and tappable rows, and one offscreen render of the chart checked at a few pixels.
#include "stats_env.h"

#include "features/sendgrid/data/stats_text.h"
#include "features/sendgrid/widgets/email_stats_cards.h"
#include "features/sendgrid/widgets/email_stats_figures.h"
#include "features/sendgrid/widgets/stats_controls.h"
#include "features/sendgrid/widgets/timeline_chart.h"
#include "velmora_design/clamped_label.h"
#include "velmora_design/fixed_colors.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QImage>
#include <QLabel>
#include <QPainter>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;
namespace es = kelvanto::email_stats;
namespace tg = kelvanto::timeline_geometry;

#ifndef KELVANTO_TEST_METATYPE_STD_OPTIONAL_QSTRING  // declared once when a folder's tests share a translation unit
#define KELVANTO_TEST_METATYPE_STD_OPTIONAL_QSTRING
// These types are used as columns in the tables below, and addColumn and QFETCH handle values
// through Qt's metatype system.
Q_DECLARE_METATYPE(std::optional<QString>)
#endif
Q_DECLARE_METATYPE(std::optional<CampaignTruth>)
Q_DECLARE_METATYPE(SendgridStats)
Q_DECLARE_METATYPE(CampaignLink)

namespace {

// Only the totals a test names are set. The cards read an absent key as 0, which the row with no
// totals at all relies on.
SendgridStats stats(QHash<QString, qint64> totals) {
    SendgridStats s;
    s.totals = std::move(totals);
    return s;
}

// The machine counts and swept contacts default to 0, meaning nothing automated, so the short form
// is a campaign without an automated note. Opens come before clicks in both pairs, while the
// note's text names clicks first.
CampaignTruth truthEmailStatsCards(qint64 opens, qint64 clicks, qint64 machineOpens = 0, qint64 machineClicks = 0,
                    qint64 swept = 0) {
    CampaignTruth t;
    t.humanOpens = opens;
    t.humanClicks = clicks;
    t.machineOpens = machineOpens;
    t.machineClicks = machineClicks;
    t.sweptContacts = swept;
    return t;
}

// Filled by position, so the order here must follow the fields of CampaignLink: verified, unique,
// raw. Swapping two of them would still compile, as they have the same type.
CampaignLink link(const QString& url, qint64 verified, qint64 unique, qint64 raw) {
    return CampaignLink{url, verified, unique, raw};
}

QString labelText(const QWidget* root, const QString& name) {
    auto* l = root->findChild<QLabel*>(name);
    // A clamped label's text is as broken into lines at its width; its own text is the whole.
    if (auto* clamped = qobject_cast<velmora::ClampedLabel*>(l)) return clamped->fullText();
    return l ? l->text() : u"<none>"_s;
}

}  // namespace

// Most figures are tested twice from one table: first through the plain functions that work them
// out, then through the labels of a card built from the same input, so a card that formats on its
// own would be noticed. The cards have no parent and are held by unique_ptr. The chart is tested
// by its geometry functions and by painting into an image, without a widget.
class TstEmailStatsCards : public QObject {
    Q_OBJECT

private slots:
    // The theme service is a single instance for the whole process, so the dark row of the chart
    // test would otherwise colour whatever runs after it.
    void cleanup() { velmora::VelmoraThemeService::instance().setMode(velmora::VelmoraThemeMode::light); }

    // The lists follow the order of the funnel rows: requests, delivered, opened, clicked,
    // bounces, spam. Percentages are shares of requests, and the maximum is the value that the
    // bars are scaled to.
    void theFunnel_data() {
        QTest::addColumn<SendgridStats>("s");
        QTest::addColumn<std::optional<CampaignTruth>>("t");
        QTest::addColumn<QStringList>("counts");
        QTest::addColumn<QStringList>("percents");
        QTest::addColumn<QString>("openedSendgrid");
        QTest::addColumn<qint64>("max");
        const SendgridStats full = stats({{u"requests"_s, 200},
                                          {u"delivered"_s, 190},
                                          {u"unique_opens"_s, 80},
                                          {u"unique_clicks"_s, 30},
                                          {u"bounces"_s, 4},
                                          {u"spam_reports"_s, 1}});
        // Without verified counts the rows use SendGrid's figures, for example 80 / 200 = 40.0%
        // opened, and there is no second figure in brackets.
        QTest::newRow("SendGrid's own figures")
            << full << std::optional<CampaignTruth>()
            << QStringList{u"200"_s, u"190"_s, u"80"_s, u"30"_s, u"4"_s, u"1"_s}
            << QStringList{u"100.0%"_s, u"95.0%"_s, u"40.0%"_s, u"15.0%"_s, u"2.0%"_s, u"0.5%"_s} << QString()
            << qint64(200);
        // Opened and Clicked change to the verified 50 and 10, so the opened share falls to 50 /
        // 200 = 25.0%. SendGrid's 80 stays visible in brackets, and the other rows keep their
        // figures.
        QTest::newRow("verified counts in front")
            << full << std::optional<CampaignTruth>(truthEmailStatsCards(50, 10))
            << QStringList{u"200"_s, u"190"_s, u"50"_s, u"10"_s, u"4"_s, u"1"_s}
            << QStringList{u"100.0%"_s, u"95.0%"_s, u"25.0%"_s, u"5.0%"_s, u"2.0%"_s, u"0.5%"_s} << u"(80)"_s
            << qint64(200);
        // A base of 1 avoids a division by zero, at the price of odd shares: 2 delivered of 1
        // reads 200.0%. The maximum comes from the rows themselves, here 2, and not from the base.
        QTest::newRow("no requests: the base is 1")
            << stats({{u"delivered"_s, 2}, {u"bounces"_s, 1}}) << std::optional<CampaignTruth>()
            << QStringList{u"0"_s, u"2"_s, u"0"_s, u"0"_s, u"1"_s, u"0"_s}
            << QStringList{u"0.0%"_s, u"200.0%"_s, u"0.0%"_s, u"0.0%"_s, u"100.0%"_s, u"0.0%"_s} << QString()
            << qint64(2);
        // With nothing to scale by, the maximum is held at 1 so that the bar fractions never
        // divide by zero.
        QTest::newRow("all zero: the maximum is 1")
            << stats({}) << std::optional<CampaignTruth>()
            << QStringList{u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s}
            << QStringList{u"0.0%"_s, u"0.0%"_s, u"0.0%"_s, u"0.0%"_s, u"0.0%"_s, u"0.0%"_s} << QString()
            << qint64(1);
    }
    void theFunnel() {
        QFETCH(SendgridStats, s);
        QFETCH(std::optional<CampaignTruth>, t);
        QFETCH(QStringList, counts);
        QFETCH(QStringList, percents);
        QFETCH(QString, openedSendgrid);
        const QList<es::FunnelRow> rows = es::funnelRows(s, t);
        QTEST(es::funnelMax(rows), "max");
        // The base is worked out once from the stats and handed to the text functions, so that the
        // rows share one denominator.
        const qint64 base = es::funnelBase(s);
        QStringList gotCounts, gotPercents;
        for (const es::FunnelRow& r : rows) {
            gotCounts << es::funnelValueText(r, false, base);
            gotPercents << es::funnelValueText(r, true, base);
        }
        QCOMPARE(gotCounts, counts);
        QCOMPARE(gotPercents, percents);
        QCOMPARE(es::funnelSendgridText(rows[2], false, base), openedSendgrid);
        // The card shows the same, and an empty row still shows a sliver.
        std::unique_ptr<QWidget> card(email_stats_cards::funnelCard(s, t, true, [](bool) {}));
        // The card was built with percentages switched on, so its label must match the percentage
        // list and not the counts.
        QCOMPARE(labelText(card.get(), u"funnelValue_Opened"_s), percents[2]);
        QCOMPARE(card->findChild<QLabel*>(u"verified · (SendGrid)"_s) == nullptr, true);
        auto* spam = card->findChild<FunnelBar*>(u"funnelBar_Spam"_s);
        // Row 5 is spam. A bar of no length would look like a row that failed to draw, so zero
        // still gets a thousandth of the width.
        if (rows[5].value == 0) QCOMPARE(spam->barFraction(), 0.001);
        auto* opened = card->findChild<FunnelBar*>(u"funnelBar_Opened"_s);
        // The second box on the bar is there only when verified counts are loaded, as only then
        // are there two opened figures to compare.
        QCOMPARE(opened->boxFraction().has_value(), t.has_value());
        QVERIFY(card->findChild<CountPercentToggle*>()->percent());
    }

    // The bracketed figure follows the toggle too: 80 of 200 becomes (40.0%). Requests have no
    // verified counterpart, so that row has no bracketed text in either mode.
    void theSendgridFigureInPercentages() {
        const SendgridStats s = stats({{u"requests"_s, 200}, {u"unique_opens"_s, 80}});
        const QList<es::FunnelRow> rows = es::funnelRows(s, truthEmailStatsCards(50, 10));
        QCOMPARE(es::funnelSendgridText(rows[2], true, 200), u"(40.0%)"_s);
        QCOMPARE(es::funnelSendgridText(rows[0], true, 200), QString());
    }

    // What a row shows depends on how raw clicks compare with verified ones. Where raw is higher,
    // the difference counts as automated; where they are equal, the row gives the link's share of
    // the verified clicks.
    void theLinks_data() {
        QTest::addColumn<QList<CampaignLink>>("links");
        QTest::addColumn<QString>("header");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<QString>("subline");
        QTest::addColumn<QString>("share");
        QTest::addColumn<QString>("shown");
        // Raw clicks exceed the verified ones, so the subline gives 40 - 5 = 35 automated and the
        // share reads "of 40". The query is cut from the shown address.
        QTest::newRow("5 verified of 40")
            << QList<CampaignLink>{link(u"https://x.example/a?utm=1"_s, 5, 4, 40)}
            << u"5 verified · 40 incl. automated"_s << false << u"4 unique · 35 automated"_s << u"of 40"_s
            << u"https://x.example/a"_s;
        // With no clicks at all a share would divide by zero, hence the dash. This is not the
        // automated case, so there is no warning.
        QTest::newRow("nothing clicked")
            << QList<CampaignLink>{link(u"https://x.example/b"_s, 0, 0, 0)} << u"0 total"_s << false
            << u"0 unique"_s << u"—"_s << u"https://x.example/b"_s;
        // Zero verified against 12 raw is the one row that brings the warning. The address is
        // nothing but a query, and cutting it would leave an empty label, so it is shown whole.
        QTest::newRow("every click automated")
            << QList<CampaignLink>{link(u"?ref=footer"_s, 0, 0, 12)} << u"0 verified · 12 incl. automated"_s
            << true << u"0 unique · 12 automated"_s << u"of 12"_s << u"?ref=footer"_s;
        // No automated clicks on either link, so the header has a single total, 1 + 2 = 3, and the
        // first link's share is 1 / 3 = 33.3%.
        QTest::newRow("a share of the verified")
            << QList<CampaignLink>{link(u"https://x.example/c"_s, 1, 1, 1),
                                   link(u"https://x.example/d"_s, 2, 2, 2)}
            << u"3 total"_s << false << u"1 unique"_s << u"33.3%"_s << u"https://x.example/c"_s;
    }
    void theLinks() {
        QFETCH(QList<CampaignLink>, links);
        QFETCH(bool, warning);
        QTEST(es::linksHeader(links), "header");
        QCOMPARE(es::linksWarning(links).has_value(), warning);
        std::unique_ptr<QWidget> card(email_stats_cards::linksCard(links, {}));
        QTEST(labelText(card.get(), u"linksHeader"_s), "header");
        // The label names repeat from row to row, so the lookups below start from the first row
        // and not from the card.
        auto* first = card->findChild<QWidget*>(u"linkRow0"_s);
        QTEST(labelText(first, u"linkSubline"_s), "subline");
        QTEST(labelText(first, u"linkShare"_s), "share");
        QTEST(labelText(first, u"linkUrl"_s), "shown");
        auto* line = card->findChild<QLabel*>(u"linksWarning"_s);
        QCOMPARE(line != nullptr, warning);
        if (line) {
            QCOMPARE(line->text(),
                     u"Every one of these 12 clicks was automated — a security scanner fetching each "
                     u"link. That is why the Clicked tile reads 0."_s);
            // The overdue amber, as the theme reads it (the fixed #FF8F00 where that reads).
            QVERIFY(line->styleSheet().contains(velmora::fixedColor(velmora::FixedColor::overdueAmber).name(),
                                                Qt::CaseInsensitive));
        }
        // With an empty second argument the row must not look or act tappable, even for a link
        // with verified clicks.
        QVERIFY(!card->findChild<TapRow*>(u"linkRow0"_s)->isTappable());
    }

    // A long link fills two lines at most and ends in an ellipsis, with the whole link on hover;
    // one without spaces breaks where it must, never running past the row.
    void aLongLinkIsCutAtTwoLines_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("words") << u"https://x.example/"_s +
                                      u"the spring offer for returning customers "_s.repeated(6);
        QTest::newRow("no spaces") << u"https://x.example/"_s +
                                          u"spring-offer-for-returning-customers/"_s.repeated(6);
    }
    void aLongLinkIsCutAtTwoLines() {
        QFETCH(QString, url);
        std::unique_ptr<QWidget> card(email_stats_cards::linksCard({link(url, 3, 3, 3)}, {}));
        // The text is broken to the label's real width, which exists only once the card has been
        // sized and laid out, hence the fixed size and the show().
        card->resize(420, 400);
        card->show();
        auto* shown = card->findChild<QLabel*>(u"linkUrl"_s);
        QVERIFY(shown);
        QTRY_VERIFY(shown->width() > 0 && shown->text().endsWith(u"…"_s));
        // A single line break means exactly two lines; more would push the rows below out of
        // place.
        QCOMPARE(shown->text().count(u'\n'), 1);
        // The end of the address is looked for in the tooltip in both spellings, as one row of the
        // table has hyphens and the other spaces.
        QVERIFY(shown->toolTip().contains(u"returning-customers"_s) ||
                shown->toolTip().contains(u"returning customers"_s));
        // Measured with the label's own font, as the break depends on it. The offending line is
        // printed when one is too wide.
        const QFontMetrics fm(shown->font());
        for (const QString& line : shown->text().split(u'\n'))
            QVERIFY2(fm.horizontalAdvance(line) <= shown->contentsRect().width(), qPrintable(line));
        QVERIFY(shown->geometry().right() <= card->findChild<QWidget*>(u"linkRow0"_s)->width());
    }

    // The totals are picked so that one set covers the edge cases: nothing delivered, opens with a
    // count, unique opens at zero, and blocks, which have a count but no drill-down.
    void theBreakdown() {
        const SendgridStats s =
            stats({{u"delivered"_s, 0}, {u"opens"_s, 4}, {u"unique_opens"_s, 0}, {u"blocks"_s, 3}});
        std::unique_ptr<QWidget> plain(email_stats_cards::breakdownCard(s, std::nullopt, {}));
        QVERIFY(!plain->findChild<QLabel*>(u"breakdownHeadVerified"_s));
        QCOMPARE(labelText(plain.get(), u"breakdownHeadCount"_s), u"COUNT"_s);
        // Declared before the card because the card's handler holds a reference to it, and locals
        // are destroyed in reverse order.
        QStringList tapped;
        std::unique_ptr<QWidget> card(email_stats_cards::breakdownCard(
            s, truthEmailStatsCards(2, 1), [&tapped](QString type, QString label) { tapped << type + u"|"_s + label; }));
        // Verified counts add a column and also rename the other one: a plain "COUNT" becomes
        // "SENDGRID", so a reader can tell the two sources apart.
        QCOMPARE(labelText(card.get(), u"breakdownHeadVerified"_s), u"VERIFIED"_s);
        QCOMPARE(labelText(card.get(), u"breakdownHeadCount"_s), u"SENDGRID"_s);
        auto row = [&card](const QString& metric) {
            return card->findChild<TapRow*>(u"breakdownRow_"_s + metric);
        };
        QCOMPARE(labelText(row(u"opens"_s), u"breakdownVerified"_s), u"2"_s);
        // There is no verified figure for blocks, and a dash says so, where 0 would claim a
        // result.
        QCOMPARE(labelText(row(u"blocks"_s), u"breakdownVerified"_s), u"—"_s);
        // Opens are 4 but nothing was delivered, so there is no share to give.
        QCOMPARE(labelText(row(u"opens"_s), u"breakdownPct"_s), u"—"_s);
        // Tappable only with a drill type and a count of at least 1.
        QVERIFY(row(u"opens"_s)->isTappable());
        QVERIFY(!row(u"unique_opens"_s)->isTappable());
        QVERIFY(!row(u"blocks"_s)->isTappable());
        QTest::mouseClick(row(u"opens"_s), Qt::LeftButton);
        // A click on a row that is not tappable must add nothing, which is why the list below
        // holds the opens entry alone.
        QTest::mouseClick(row(u"blocks"_s), Qt::LeftButton);
        QCOMPARE(tapped, QStringList{u"open|Opens (total)"_s});
        // With a real base the share has one decimal: 2 / 3 = 66.7%.
        QCOMPARE(es::pctOfDelivered(stats({{u"delivered"_s, 3}, {u"bounces"_s, 2}}), u"bounces"_s),
                 u"66.7%"_s);
    }

    void theTopContactsScope() {
        QCOMPARE(es::topContactsScope(true), u"this campaign"_s);
        QCOMPARE(es::topContactsScope(false), u"by lead score"_s);
    }

    // The note appears when at least one of machine opens, machine clicks and swept contacts is
    // above zero. Having no counts and having nothing automated both give no note at all, not an
    // empty text.
    void theAutomatedNote_data() {
        QTest::addColumn<std::optional<CampaignTruth>>("t");
        QTest::addColumn<std::optional<QString>>("note");
        const QString head = u"Opened and Clicked show verified activity. "_s;
        const QString tail = u". SendGrid counts those as engagement; we don’t."_s;
        QTest::newRow("none loaded") << std::optional<CampaignTruth>() << std::optional<QString>();
        QTest::newRow("nothing automated")
            << std::optional<CampaignTruth>(truthEmailStatsCards(5, 2)) << std::optional<QString>();
        QTest::newRow("singular, nobody swept")
            << std::optional<CampaignTruth>(truthEmailStatsCards(5, 2, 1, 1, 0))
            << std::optional<QString>(
                   head + u"1 click and 1 open were automated (security scanners fetching links)"_s + tail);
        // Each number has its own singular or plural, so 12 clicks and 1 open stand side by side.
        // The helper takes machine opens first, so the 1 is the opens and the 12 the clicks.
        QTest::newRow("plural across recipients")
            << std::optional<CampaignTruth>(truthEmailStatsCards(5, 2, 1, 12, 3))
            << std::optional<QString>(
                   head +
                   u"12 clicks and 1 open were automated (security scanners fetching links) across 3 "
                   u"recipients"_s +
                   tail);
        // A swept recipient is enough for the note even when both machine counts are zero. Zero
        // takes the plural, one recipient the singular.
        QTest::newRow("one swept recipient")
            << std::optional<CampaignTruth>(truthEmailStatsCards(5, 2, 0, 0, 1))
            << std::optional<QString>(
                   head +
                   u"0 clicks and 0 opens were automated (security scanners fetching links) across 1 "
                   u"recipient"_s +
                   tail);
    }
    void theAutomatedNote() {
        QFETCH(std::optional<CampaignTruth>, t);
        QTEST(es::automatedNote(t), "note");
    }

    void theChartGeometry() {
        // One bucket sits in the middle; five span the plot from edge to edge.
        QCOMPARE(tg::xAt(0, 1, 234), 28 + 200 / 2.0);
        // On a width of 234 the plot runs from 28 to 228, which leaves 28 on the left and 6 on the
        // right. Five buckets are spread over those 200 pixels, ends included.
        QCOMPARE(tg::xAt(0, 5, 234), 28.0);
        QCOMPARE(tg::xAt(4, 5, 234), 228.0);
        // The largest value lies at y = 6 and zero at 140, so a height of 160 keeps 20 pixels
        // below the plot.
        QCOMPARE(tg::yAt(7, 7, 160), 6.0);
        QCOMPARE(tg::yAt(0, 7, 160), 140.0);
        // The labels are the maximum, its half rounded up, and zero. For 3 the half is 1.5 and
        // reads 2; for 1 it reads 1, so the top label appears twice.
        QCOMPARE(tg::scaleLabels(1), (QList<qint64>{1, 1, 0}));
        QCOMPARE(tg::scaleLabels(3), (QList<qint64>{3, 2, 0}));
        // The scale takes the larger of opens and clicks, and never goes below 1, so a timeline of
        // zeros can still be divided by it.
        QCOMPARE(tg::scaleMax({EngagementPoint{u"a"_s, 0, 0}}), qint64(1));
        QCOMPARE(tg::scaleMax({EngagementPoint{u"a"_s, 2, 7}}), qint64(7));
        // There must be at least one bucket and some plot left inside the margins: wider than 28 +
        // 6 = 34 and higher than 6 + 20 = 26. The last check is the smallest size that passes.
        QVERIFY(!tg::drawable(0, 300, 160));
        QVERIFY(!tg::drawable(1, 34, 160));
        QVERIFY(!tg::drawable(1, 300, 26));
        QVERIFY(tg::drawable(1, 35, 27));
    }

    // The day is taken as written and not converted to local time. Half past eleven at night in
    // UTC is already the next day further east, and the July row catches a zone such as London,
    // which differs from UTC only in summer. Text that is not a date comes back unchanged.
    void shortDays_data() {
        QTest::addColumn<QString>("bucket");
        QTest::addColumn<QString>("text");
        QTest::newRow("a date") << u"2025-03-05"_s << u"5 Mar"_s;
        QTest::newRow("late UTC is not moved") << u"2025-03-05T23:30:00Z"_s << u"5 Mar"_s;
        QTest::newRow("summer UTC is not moved") << u"2025-07-05T23:30:00Z"_s << u"5 Jul"_s;
        QTest::newRow("not a date") << u"week 12"_s << u"week 12"_s;
    }
    void shortDays() {
        QFETCH(QString, bucket);
        QTEST(stats_text::shortDay(bucket), "text");
    }

    // Each size is just at the limit in one direction and ample in the other, so both checks are
    // tried on their own. The image starts fully transparent, so one painted pixel would show up
    // in its alpha.
    void nothingIsDrawnOnATinyCanvas() {
        const QList<EngagementPoint> points{{u"2025-03-05"_s, 3, 1}};
        for (const QSize size : {QSize(34, 160), QSize(300, 26)}) {
            QImage img(size, QImage::Format_ARGB32);
            img.fill(Qt::transparent);
            QPainter p(&img);
            TimelineChart::paintChart(p, size, points);
            // The painter has to let go of the image before its pixels are read.
            p.end();
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) QCOMPARE(qAlpha(img.pixel(x, y)), 0);
        }
    }

    void theChartRendersInEachTheme_data() {
        // The mode travels as an int, so the enum needs no metatype declaration, and is cast back
        // in the test.
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << int(velmora::VelmoraThemeMode::light);
        QTest::newRow("dark") << int(velmora::VelmoraThemeMode::dark);
    }
    void theChartRendersInEachTheme() {
        QFETCH(int, mode);
        // Set before the theme is read, since both the background and the expected colours come
        // from the current theme.
        velmora::VelmoraThemeService::instance().setMode(velmora::VelmoraThemeMode(mode));
        const auto& theme = velmora::VelmoraThemes::current();
        const QColor bg = theme.scheme.surface;
        // Two buckets: opens 4 then 0 (clicks 0 throughout) on a 234 × 160 canvas.
        const QList<EngagementPoint> points{{u"2025-03-05"_s, 4, 0}, {u"2025-03-06"_s, 0, 0}};
        QImage img(234, 160, QImage::Format_ARGB32);
        img.fill(bg);
        QPainter p(&img);
        TimelineChart::paintChart(p, img.size(), points);
        p.end();
        // Compares channel by channel with some slack, as smoothed edges and blending keep a
        // painted pixel from matching its colour exactly.
        auto near = [](QColor a, QColor b, int tol) {
            return qAbs(a.red() - b.red()) <= tol && qAbs(a.green() - b.green()) <= tol &&
                   qAbs(a.blue() - b.blue()) <= tol;
        };
        // The top grid line runs at y = 6 in the divider colour, here between the dots.
        QColor grid = theme.divider;
        QColor blended = grid;
        // A translucent divider shows up mixed with what lies under it: each channel is divider ×
        // a + surface × (1 - a). Black at a = 0.5 over white would read as mid-grey, so the raw
        // divider colour is not what the image holds.
        if (grid.alpha() < 255) {
            const double a = grid.alphaF();
            blended = QColor::fromRgbF(float(grid.redF() * a + bg.redF() * (1 - a)),
                                       float(grid.greenF() * a + bg.greenF() * (1 - a)),
                                       float(grid.blueF() * a + bg.blueF() * (1 - a)));
        }
        // At x = 200 the falling line is already far down, and the dots are at 28 and 228, so only
        // the grid line is found at this height.
        QVERIFY2(near(img.pixelColor(200, 6), blended, 40), qPrintable(img.pixelColor(200, 6).name()));
        // The first opens dot (value 4 = M) sits on the top line at the plot's left edge.
        QVERIFY(near(img.pixelColor(28, 6), TimelineChart::opensColor(), 30));
        // Under the falling line, the area is tinted with the opens colour over the background.
        const QColor tint = img.pixelColor(60, 120);
        // A straight line from y = 6 to y = 140 is at about 27 when x = 60, so y = 120 lies well
        // inside the filled area. The two checks bound the tint from both sides: it must differ
        // from the background and yet stay faint.
        QVERIFY(!near(tint, bg, 2));
        QVERIFY(near(tint, bg, 60));
    }
};

// Supplies main() with a QApplication, which the cards, fonts and image painting here need.
QTEST_MAIN(TstEmailStatsCards)
#include "tst_email_stats_cards.moc"
