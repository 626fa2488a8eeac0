#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;
class QPushButton;

namespace kelvanto {

// What a name-entry dialog says, and the object names tests find its parts by.
struct NameEntryTexts {
    QString title;         // the window title and the heading
    QString fieldLabel;    // the field's label, and its placeholder unless a hint is given
    QString confirmLabel;  // the filled button
    QString dialogName;
    QString fieldName;
    QString cancelName;
    QString confirmName;
    // Trims the name, keeps the button off until there is one, and never gives a blank answer.
    bool requireName = false;
    QString startText;  // what the field holds when it opens (a rename's current name)
    QString note = {};  // small text under the heading (whose name this is for); none when empty
    QString hint = {};  // the field's placeholder, such as an example name; the label when empty
};

// Asks for one name: a heading, one labelled field that takes the focus, "Cancel" and the
// confirming button. Enter confirms like the button.
class NameEntryDialog : public QDialog {
    Q_OBJECT
public:
    NameEntryDialog(NameEntryTexts texts, QWidget* parent);
    QLineEdit* nameField() const { return m_name; }
    QPushButton* confirmButton() const { return m_confirm; }
    // What was typed once confirmed (trimmed where a name is required); none when cancelled.
    std::optional<QString> answer() const { return m_answer; }

private:
    void confirm();

    bool m_requireName;
    QLineEdit* m_name;
    QPushButton* m_confirm;
    std::optional<QString> m_answer;
};

// Shows a name-entry dialog and gives its answer. The next-answer hook (velmora::DialogAnswers)
// answers first: a text is the typed name (trimmed, and blank as none, where a name is required),
// any other value cancels.
QCoro::Task<std::optional<QString>> askName(QWidget* parent, NameEntryTexts texts);

}  // namespace kelvanto
