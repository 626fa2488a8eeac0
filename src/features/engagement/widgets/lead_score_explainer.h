#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>

#include <optional>

class QWidget;

namespace kelvanto {

// What the score explainer is told about one contact. The empty one stands for no contact.
struct LeadScoreInfo {
    std::optional<qint64> leadScore;
    std::optional<qint64> engagementScore;
    qint64 opens = 0;
    qint64 clicks = 0;
    std::optional<QString> lastEngagedAt;
    bool bounced = false;
    std::optional<QString> bounceType;  // "hard"; any other text counts as soft
    std::optional<QString> position;

    // Whether it says anything about a contact (a score, an open, a click or a bounce).
    bool describesContact() const;
    bool operator==(const LeadScoreInfo&) const = default;
};

// The rules behind the backend's lead score, and the one-line reading of a contact's figures.
namespace lead_score {
// A senior role by plain substrings of the lower-cased position ("coordinator" holds "coo").
bool isSenior(const std::optional<QString>& position);
// The date part of an ISO time stamp; "—" for none or empty.
QString fmtDate(const std::optional<QString>& text);
// The verdict line for a contact's figures.
QString verdict(const LeadScoreInfo& info);
}  // namespace lead_score

// How a lead score is made up: the rules, and with a contact's figures a block about that contact.
class LeadScoreExplainerDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 460;

    explicit LeadScoreExplainerDialog(LeadScoreInfo info, QWidget* parent = nullptr);
    const LeadScoreInfo& info() const { return m_info; }

private:
    LeadScoreInfo m_info;
};

// Opens the explainer for `info` (the rules only when none) and completes when it closes.
QCoro::Task<void> showLeadScoreExplainer(QWidget* context, std::optional<LeadScoreInfo> info = std::nullopt);

}  // namespace kelvanto
