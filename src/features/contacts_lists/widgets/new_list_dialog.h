#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;
class QPushButton;

namespace kelvanto {

// Asks for the name of a new contact list: title "New contact list", one field "List name" that
// takes the focus, "Cancel" and the confirming button (`confirmLabel`). Enter confirms like the
// button; what was typed comes back as it is, blank or not.
class NewListDialog : public QDialog {
    Q_OBJECT
public:
    NewListDialog(const QString& confirmLabel, QWidget* parent);
    QLineEdit* nameField() const { return m_name; }
    QPushButton* confirmButton() const { return m_confirm; }
    std::optional<QString> answer() const { return m_answer; }

private:
    void confirm();

    QLineEdit* m_name;
    QPushButton* m_confirm;
    std::optional<QString> m_answer;
};

// Shows the dialog and gives the typed text, or none when it was cancelled. The next-answer hook
// (velmora::DialogAnswers) answers first: a text is the typed name, any other value cancels.
QCoro::Task<std::optional<QString>> askNewListName(QWidget* parent, QString confirmLabel);

}  // namespace kelvanto
