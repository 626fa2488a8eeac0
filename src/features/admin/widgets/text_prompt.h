#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;
class QPushButton;

namespace kelvanto {

// What a one-field prompt of the administration screens says.
struct TextPromptSpec {
    QString title;
    QString message;  // small text above the field; none when empty
    QString fieldLabel;
    QString fieldIcon;  // a velmora icon name in front of the field; none when empty
    QString confirmLabel = QStringLiteral("Save");
    QString startText;
    int maxLength = 0;  // above 0: the field takes no more and a "n / max" counter shows under it
};

// A dialog with one field: Enter or the confirming button closes it with the field's text
// trimmed, "Cancel" with nothing. Outside text in the title and message stays plain text.
class TextPromptDialog : public QDialog {
    Q_OBJECT
public:
    TextPromptDialog(const TextPromptSpec& spec, QWidget* parent);
    QLineEdit* field() const { return m_field; }
    QPushButton* confirmButton() const { return m_confirm; }
    std::optional<QString> answer() const { return m_answer; }

private:
    QLineEdit* m_field;
    QPushButton* m_confirm;
    std::optional<QString> m_answer;
};

// Shows the prompt and gives the trimmed text, or none when cancelled. The next-answer hook
// answers first: a text is the typed text (then trimmed), anything else cancels.
QCoro::Task<std::optional<QString>> askText(QWidget* parent, TextPromptSpec spec);

}  // namespace kelvanto
