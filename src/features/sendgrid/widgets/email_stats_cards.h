#pragma once

#include "features/sendgrid/widgets/email_stats_figures.h"

#include <QColor>
#include <QWidget>

#include <functional>

class QLabel;

namespace kelvanto {

// A funnel row's bar: the track, SendGrid's figure as an outlined box and the figure shown.
class FunnelBar : public QWidget {
    Q_OBJECT
public:
    FunnelBar(const email_stats::FunnelRow& row, qint64 max, QColor color, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {120, 20}; }
    double barFraction() const;
    std::optional<double> boxFraction() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    email_stats::FunnelRow m_row;
    qint64 m_max;
    QColor m_color;
};

// The cards of the e-mail statistics screen, built afresh from the screen's state whenever it
// changes. Rows and labels carry object names for tests ("headline_Opened", "breakdownRow_bounces"…).
namespace email_stats_cards {

QColor toneColor(email_stats::FunnelTone tone);

QWidget* headlineCard(const email_stats::Headline& headline, const QColor& color,
                      std::function<void()> onTap);
QWidget* automatedNoteTile(const QString& text);
QWidget* reputationCard(std::optional<double> reputation);
QWidget* funnelCard(const SendgridStats& stats, const std::optional<CampaignTruth>& truth, bool percent,
                    std::function<void(bool)> onToggle);
// `onTap` empty: the rows are not tappable.
QWidget* linksCard(const QList<CampaignLink>& links, std::function<void()> onTap);
QWidget* breakdownCard(const SendgridStats& stats, const std::optional<CampaignTruth>& truth,
                       std::function<void(QString type, QString label)> onTap);
QWidget* topContactsCard(const QList<TopContact>& contacts, bool hasCampaignName,
                         std::function<void()> onSeeAll, std::function<void(QString email)> onOpen);
QWidget* timelineCard(const QList<EngagementPoint>& points);

}  // namespace email_stats_cards

}  // namespace kelvanto
