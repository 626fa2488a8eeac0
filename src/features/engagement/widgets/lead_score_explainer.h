#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>

#include <optional>

class QWidget;

namespace kelvanto {

// What the score explainer is told about one lead.
struct LeadScoreInfo {
    qint64 leadScore = 0;
    std::optional<qint64> engagementScore;
    qint64 opens = 0;
    qint64 clicks = 0;
    std::optional<QString> lastEngagedAt;
    bool bounced = false;
    std::optional<QString> bounceType;
    std::optional<QString> position;

    bool operator==(const LeadScoreInfo&) const = default;
};

// How a lead score is made up. Until engagement scoring is in this build it shows the figures it
// was given.
class LeadScoreExplainerDialog : public QDialog {
    Q_OBJECT
public:
    LeadScoreExplainerDialog(LeadScoreInfo info, QWidget* parent = nullptr);
    const LeadScoreInfo& info() const { return m_info; }

private:
    LeadScoreInfo m_info;
};

// Opens the explainer for `info` (an all-zero one when none) and completes when it closes.
QCoro::Task<void> showLeadScoreExplainer(QWidget* context, std::optional<LeadScoreInfo> info = std::nullopt);

}  // namespace kelvanto
