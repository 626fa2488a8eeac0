#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;
class QPushButton;

namespace kelvanto {

// Asks for the name of a new group: title "New group", one field "Group name", "Cancel" and
// "Create". "Create" stays off until a name is typed; Enter confirms like "Create".
class NewGroupDialog : public QDialog {
    Q_OBJECT
public:
    explicit NewGroupDialog(QWidget* parent);
    QLineEdit* nameField() const { return m_name; }
    QPushButton* createButton() const { return m_create; }
    // The trimmed name once confirmed; none when cancelled.
    std::optional<QString> answer() const { return m_answer; }

private:
    void confirm();

    QLineEdit* m_name;
    QPushButton* m_create;
    std::optional<QString> m_answer;
};

// Shows the dialog and gives the trimmed name, or none when it was cancelled or left empty.
// The next-answer hook (velmora::DialogAnswers) answers first: a text is the typed name, any
// other value cancels.
QCoro::Task<std::optional<QString>> askNewGroupName(QWidget* parent);

}  // namespace kelvanto
