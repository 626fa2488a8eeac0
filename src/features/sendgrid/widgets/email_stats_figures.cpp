/*
 * Turns SendGrid's counts and the optional verified counts (CampaignTruth) into the texts, rows
 * and fractions that the statistics cards display. The functions are free of widgets and keep no
 * state apart from one constant table of metrics. Where truth is present, its human counts become
 * the main figure and SendGrid's own move to second place; where it is absent, SendGrid's stand
 * alone. The funnel functions build on one another: funnelRows yields the rows, funnelMax the
 * scale for the bars and funnelBase the divisor for the percentages.
 */
#include "features/sendgrid/widgets/email_stats_figures.h"

#include "core/util/plural.h"
#include "features/sendgrid/data/stats_text.h"

#include <algorithm>

namespace kelvanto::email_stats {

using namespace Qt::StringLiterals;

namespace {

// One decimal, as every other share on the screen.
QString rateText(std::optional<double> rate) {
    // A rate that is missing shows as a dash, which keeps it apart from a real rate of 0.
    return rate ? stats_text::percent1(*rate) : u"—"_s;
}

}  // namespace

// The last field is the drill type, and an empty one makes the tile not tappable, as for Requests
// and Spam reports. With 40 human opens and 65 unique opens, the Opened tile reads 40 above
// "SendGrid: 65".
QList<Headline> headlines(const SendgridStats& s, const std::optional<CampaignTruth>& truth) {
    const QString uo = QString::number(s.get(u"unique_opens"_s));
    const QString uc = QString::number(s.get(u"unique_clicks"_s));
    return {
        {u"Requests"_s, QString::number(s.get(u"requests"_s)), {}, {}},
        {u"Delivered"_s, rateText(s.deliveredRate()), QString::number(s.get(u"delivered"_s)), u"delivered"_s},
        {u"Opened"_s, truth ? QString::number(truth->humanOpens) : uo, truth ? u"SendGrid: "_s + uo : uo,
         u"open"_s},
        {u"Clicked"_s, truth ? QString::number(truth->humanClicks) : uc, truth ? u"SendGrid: "_s + uc : uc,
         u"click"_s},
        {u"Bounces"_s, rateText(s.bounceRate()), QString::number(s.get(u"bounces"_s)), u"bounce"_s},
        {u"Spam reports"_s, QString::number(s.get(u"spam_reports"_s)), {}, {}},
    };
}

// None when there is no truth or nothing automated was found, so the caller has no note to show.
// One positive count of the three is enough, and the sentence then names clicks and opens even if
// one of them is 0. The recipients are added from 1 upwards.
std::optional<QString> automatedNote(const std::optional<CampaignTruth>& t) {
    if (!t || (t->machineOpens <= 0 && t->machineClicks <= 0 && t->sweptContacts <= 0)) return std::nullopt;
    QString text = u"Opened and Clicked show verified activity. "_s +
                   countOf(t->machineClicks, u"click", u"clicks") + u" and "_s +
                   countOf(t->machineOpens, u"open", u"opens") +
                   u" were automated (security scanners fetching links)"_s;
    if (t->sweptContacts >= 1) text += u" across "_s + countOf(t->sweptContacts, u"recipient", u"recipients");
    return text + u". SendGrid counts those as engagement; we don’t."_s;
}

// The third field is SendGrid's figure and the fourth the one displayed. Opened and Clicked alone
// can carry a SendGrid figure, and just with truth; without it the unique count is displayed
// itself. The explicit optional gives both branches of the conditional a common type.
QList<FunnelRow> funnelRows(const SendgridStats& s, const std::optional<CampaignTruth>& truth) {
    const qint64 uo = s.get(u"unique_opens"_s);
    const qint64 uc = s.get(u"unique_clicks"_s);
    return {
        {FunnelTone::text, u"Requests"_s, std::nullopt, s.get(u"requests"_s)},
        {FunnelTone::green, u"Delivered"_s, std::nullopt, s.get(u"delivered"_s)},
        {FunnelTone::primary, u"Opened"_s, truth ? std::optional<qint64>(uo) : std::nullopt,
         truth ? truth->humanOpens : uo},
        {FunnelTone::soft, u"Clicked"_s, truth ? std::optional<qint64>(uc) : std::nullopt,
         truth ? truth->humanClicks : uc},
        {FunnelTone::error, u"Bounces"_s, std::nullopt, s.get(u"bounces"_s)},
        {FunnelTone::error, u"Spam"_s, std::nullopt, s.get(u"spam_reports"_s)},
    };
}

// Starts at 1 so that the result can be divided by even when the figures are all 0. SendGrid's
// figures count too, because they may exceed the verified ones and their boxes share the scale.
qint64 funnelMax(const QList<FunnelRow>& rows) {
    qint64 m = 1;
    for (const FunnelRow& r : rows) m = std::max({m, r.value, r.sendgrid.value_or(0)});
    return m;
}

// Falls back to 1 without requests, which keeps the percentages from dividing by zero.
qint64 funnelBase(const SendgridStats& s) {
    const qint64 requests = s.get(u"requests"_s);
    return requests > 0 ? requests : 1;
}

// base must not be 0; funnelBase sees to that. In percent mode 45 out of a base of 200 gives 22.5.
QString funnelValueText(const FunnelRow& row, bool percent, qint64 base) {
    if (!percent) return QString::number(row.value);
    return stats_text::percent1(double(row.value) * 100.0 / double(base));
}

QString funnelSendgridText(const FunnelRow& row, bool percent, qint64 base) {
    if (!row.sendgrid) return {};
    if (!percent) return u"("_s + QString::number(*row.sendgrid) + u")"_s;
    return u"("_s + stats_text::percent1(double(*row.sendgrid) * 100.0 / double(base)) + u")"_s;
}

// The small non-zero result leaves the painter a sliver for an empty row. Larger values are held
// to 1 so that a bar cannot run past its track.
double funnelBarFraction(qint64 value, qint64 max) {
    if (value <= 0) return 0.001;
    return std::clamp(double(value) / double(max), 0.0, 1.0);
}

namespace {
// First the verified clicks, then the raw ones with the automated included; callers unpack the
// pair in this order.
std::pair<qint64, qint64> linkTotals(const QList<CampaignLink>& links) {
    qint64 v = 0, r = 0;
    for (const CampaignLink& l : links) {
        v += l.totalClicks;
        r += l.rawClicks;
    }
    return {v, r};
}
}  // namespace

QString linksHeader(const QList<CampaignLink>& links) {
    const auto [v, r] = linkTotals(links);
    if (v < r) return QString::number(v) + u" verified · "_s + QString::number(r) + u" incl. automated"_s;
    return QString::number(v) + u" total"_s;
}

// Applies when there are raw clicks and none of them is verified. The singular sentence is for a
// single click, the other for more.
std::optional<QString> linksWarning(const QList<CampaignLink>& links) {
    const auto [v, r] = linkTotals(links);
    if (v != 0 || r < 1) return std::nullopt;
    const QString many = u"Every one of these "_s + QString::number(r) + u" clicks was automated"_s;
    return pluralWord(r, u"That 1 click was automated", many) +
           u" — a security scanner fetching each link. That is why the Clicked tile reads 0."_s;
}

// Cuts the query string for display, so "page?x=1" shows as "page". An address that starts with
// the question mark stays whole, as the cut would leave nothing.
QString linkShownUrl(const QString& url) {
    const qsizetype q = url.indexOf(QLatin1Char('?'));
    return q > 0 ? url.left(q) : url;
}

QString linkSubline(const CampaignLink& l) {
    if (l.totalClicks < l.rawClicks)
        return QString::number(l.uniqueClicks) + u" unique · "_s +
               QString::number(l.rawClicks - l.totalClicks) + u" automated"_s;
    return QString::number(l.uniqueClicks) + u" unique"_s;
}

// A link with automated clicks shows its raw count instead of a share: 3 verified of 5 raw reads
// "of 5". Otherwise it is the share of the verified total, so 3 out of 12 gives 25 percent, and a
// total of 0 gives a dash.
QString linkShare(const CampaignLink& l, qint64 verifiedTotal) {
    if (l.totalClicks < l.rawClicks) return u"of "_s + QString::number(l.rawClicks);
    if (verifiedTotal != 0)
        return stats_text::percent1(double(l.totalClicks) * 100.0 / double(verifiedTotal));
    return u"—"_s;
}

// Built on the first call and kept, so the returned reference stays valid. The order is the order
// of the rows, and the first string is the key used for the count, the drill type and the verified
// figure.
const QList<BreakdownMetric>& breakdownMetrics() {
    static const QList<BreakdownMetric> metrics{
        {u"opens"_s, u"Opens (total)"_s},           {u"unique_opens"_s, u"Unique opens"_s},
        {u"clicks"_s, u"Clicks (total)"_s},         {u"unique_clicks"_s, u"Unique clicks"_s},
        {u"unsubscribes"_s, u"Unsubscribes"_s},     {u"bounces"_s, u"Bounces"_s},
        {u"bounce_drops"_s, u"Bounce drops"_s},     {u"blocks"_s, u"Blocks"_s},
        {u"spam_reports"_s, u"Spam reports"_s},     {u"spam_report_drops"_s, u"Spam report drops"_s},
        {u"invalid_emails"_s, u"Invalid emails"_s},
    };
    return metrics;
}

// Total and unique counts lead to the same drill type. An empty result means that the metric has
// no drill-down, and breakdownTappable relies on that.
QString drillTypeFor(const QString& metric) {
    if (metric == u"opens"_s || metric == u"unique_opens"_s) return u"open"_s;
    if (metric == u"clicks"_s || metric == u"unique_clicks"_s) return u"click"_s;
    if (metric == u"unsubscribes"_s) return u"unsubscribe"_s;
    if (metric == u"bounces"_s) return u"bounce"_s;
    return {};
}

// Truth has one human count for opens and one for clicks, so the total and the unique row show the
// same number. A dash marks metrics without a verified count.
QString verifiedFor(const std::optional<CampaignTruth>& truth, const QString& metric) {
    if (!truth) return {};
    if (metric == u"opens"_s || metric == u"unique_opens"_s) return QString::number(truth->humanOpens);
    if (metric == u"clicks"_s || metric == u"unique_clicks"_s) return QString::number(truth->humanClicks);
    return u"—"_s;
}

QString pctOfDelivered(const SendgridStats& s, const QString& metric) {
    return stats_text::percentOf(s.get(metric), s.get(u"delivered"_s));
}

bool breakdownTappable(const SendgridStats& s, const QString& metric) {
    return !drillTypeFor(metric).isEmpty() && s.get(metric) >= 1;
}

QString topContactsScope(bool hasCampaignName) {
    return hasCampaignName ? u"this campaign"_s : u"by lead score"_s;
}

}  // namespace kelvanto::email_stats
