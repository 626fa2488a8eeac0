#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;
class QPushButton;

namespace kelvanto {

// What a reason dialog says.
struct ReasonDialogTexts {
    QString title;
    QString message;
    QString fieldLabel;
    QString hint;
    QString confirmLabel;
    bool offerSkip = false;  // a "Skip" button between "Cancel" and the confirming one
};

// An optional reason (at most 500 characters, with the count shown) for closing a deal or sending
// it back. Enter confirms like the filled button.
class ReasonDialog : public QDialog {
    Q_OBJECT
public:
    ReasonDialog(const ReasonDialogTexts& texts, QWidget* parent);
    QLineEdit* field() const { return m_field; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* skipButton() const { return m_skip; }
    // The trimmed reason once confirmed ("" after "Skip"); none when cancelled or dismissed.
    std::optional<QString> answer() const { return m_answer; }

private:
    QLineEdit* m_field;
    QPushButton* m_confirm;
    QPushButton* m_skip = nullptr;
    std::optional<QString> m_answer;
};

// The texts of the won or lost close-reason dialog and of the send-back dialog.
ReasonDialogTexts closeReasonTexts(bool won);
ReasonDialogTexts sendBackTexts();

// Shows the dialog and gives the trimmed reason ("" for none), or none when cancelled. The
// next-answer hook (velmora::DialogAnswers) answers first: a text is what was typed (trimmed), any
// other value cancels.
QCoro::Task<std::optional<QString>> askReason(QWidget* parent, ReasonDialogTexts texts);

// A deal value as typed in the new-deal and edit sheets: trimmed, every "," and "£" removed, then
// trimmed again. Blank gives an empty optional inside (no value); a plain decimal number (optional
// minus, digits, at most one "." followed by digits) gives it; anything else gives none.
std::optional<std::optional<double>> parseDealValue(const QString& text);
// The field error for a value that is not an amount.
inline const QString kDealValueError = QStringLiteral("Enter an amount, e.g. 12,500");

}  // namespace kelvanto
