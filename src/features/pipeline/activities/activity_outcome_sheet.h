#pragma once

#include "features/pipeline/data/pipeline_models.h"
#include "velmora_design/bottom_sheet.h"

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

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
// Made without outcomes it shows a spinner until they are given (the note waits with them), or
// says they could not be loaded and still takes "Just done" and a note.
class ActivityOutcomeSheet : public velmora::BottomSheet {
    Q_OBJECT
public:
    static constexpr int kNoteLimit = 1000;

    ActivityOutcomeSheet(QWidget* context, const QString& title, const QList<ActivityOutcome>& outcomes);
    // The sheet while its outcomes load.
    ActivityOutcomeSheet(QWidget* context, const QString& title);
    // The outcomes have come: one chip each; none closes the sheet as "Just done" without a note,
    // since there is nothing to ask.
    void setOutcomes(const QList<ActivityOutcome>& outcomes);
    // The outcomes could not be loaded: said in the sheet, where "Just done" still works.
    void showOutcomesFailed();
    bool isLoading() const;
    std::optional<OutcomeAnswer> answer() const { return m_answer; }
    QLineEdit* noteField() const { return m_note; }
    QList<QPushButton*> outcomeChips() const { return m_chips; }
    QPushButton* justDoneButton() const { return m_justDone; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void build(const QString& title);
    void showChips(const QList<ActivityOutcome>& outcomes);
    void finishWith(std::optional<qint64> outcomeId);

    QWidget* m_chipBox = nullptr;
    QWidget* m_loading = nullptr;
    QLabel* m_failed = nullptr;
    QLabel* m_noteLabel = nullptr;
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
