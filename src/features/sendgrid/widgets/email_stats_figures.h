#pragma once

#include "features/engagement/data/engagement_models.h"
#include "features/sendgrid/data/sendgrid_models.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// The figures and texts of the e-mail statistics cards, as pure functions of the screen's state.
namespace kelvanto::email_stats {

// ---- Headline cards ----
struct Headline {
    QString label;
    QString value;
    QString subline;    // empty: none
    QString drillType;  // empty: not tappable
};
// Requests, Delivered, Opened, Clicked, Bounces, Spam reports.
QList<Headline> headlines(const SendgridStats& stats, const std::optional<CampaignTruth>& truth);
// The automated-activity note, when the verified counts show any automated activity.
std::optional<QString> automatedNote(const std::optional<CampaignTruth>& truth);

// ---- Funnel ----
enum class FunnelTone { text, green, primary, soft, error };
struct FunnelRow {
    FunnelTone tone;
    QString label;
    std::optional<qint64> sendgrid;
    qint64 value = 0;
};
QList<FunnelRow> funnelRows(const SendgridStats& stats, const std::optional<CampaignTruth>& truth);
// The scale maximum: at least 1.
qint64 funnelMax(const QList<FunnelRow>& rows);
// The percentage base: "requests", or 1 when that is 0.
qint64 funnelBase(const SendgridStats& stats);
QString funnelValueText(const FunnelRow& row, bool percent, qint64 base);
QString funnelSendgridText(const FunnelRow& row, bool percent, qint64 base);
// The bar's width as a share of the track: at least 0.001, at most 1.
double funnelBarFraction(qint64 value, qint64 max);

// ---- Links clicked ----
QString linksHeader(const QList<CampaignLink>& links);
// "Every one of these N clicks was automated…", when no click was verified but some were made.
std::optional<QString> linksWarning(const QList<CampaignLink>& links);
// The address without its query ("?" and after), unless the "?" comes first.
QString linkShownUrl(const QString& url);
QString linkSubline(const CampaignLink& link);
// Under the verified count: "of R", the link's share of all verified clicks, or "—".
QString linkShare(const CampaignLink& link, qint64 verifiedTotal);

// ---- Breakdown ----
struct BreakdownMetric {
    QString metric;
    QString label;
};
const QList<BreakdownMetric>& breakdownMetrics();
// "open", "click", "unsubscribe", "bounce" or empty.
QString drillTypeFor(const QString& metric);
QString verifiedFor(const std::optional<CampaignTruth>& truth, const QString& metric);
QString pctOfDelivered(const SendgridStats& stats, const QString& metric);
bool breakdownTappable(const SendgridStats& stats, const QString& metric);

// ---- Top contacts ----
QString topContactsScope(bool hasCampaignName);

}  // namespace kelvanto::email_stats
