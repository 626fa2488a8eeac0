#pragma once

#include "features/pipeline/data/pipeline_models.h"
#include "velmora_design/bottom_sheet.h"

#include <QCoro/QCoroTask>

#include <optional>

class QLineEdit;
class QPushButton;

namespace kelvanto {

// What the user said came of an activity: an outcome (none for "Just done") and a trimmed note
// (none when blank).
struct OutcomeAnswer {
    std::optional<qint64> outcomeId;
    std::optional<QString> note;
    bool operator==(const OutcomeAnswer&) const = default;
};

// "What happened?": the activity's title, one chip per outcome, an optional note, "Cancel" and
// "Just done". A chip or "Just done" closes it with an answer; anything else with none.
class ActivityOutcomeSheet : public velmora::BottomSheet {
    Q_OBJECT
public:
    static constexpr int kNoteLimit = 1000;

    ActivityOutcomeSheet(QWidget* context, const QString& title, const QList<ActivityOutcome>& outcomes);
    std::optional<OutcomeAnswer> answer() const { return m_answer; }
    QLineEdit* noteField() const { return m_note; }
    QList<QPushButton*> outcomeChips() const { return m_chips; }
    QPushButton* justDoneButton() const { return m_justDone; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void finishWith(std::optional<qint64> outcomeId);

    QLineEdit* m_note;
    QList<QPushButton*> m_chips;
    QPushButton* m_justDone;
    QPushButton* m_cancel;
    std::optional<OutcomeAnswer> m_answer;
};

// Shows the sheet over `context` and gives the answer, or none when it was cancelled.
QCoro::Task<std::optional<OutcomeAnswer>> askActivityOutcome(QWidget* context, QString title,
                                                             QList<ActivityOutcome> outcomes);

}  // namespace kelvanto
