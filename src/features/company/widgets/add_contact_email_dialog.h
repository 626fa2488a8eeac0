#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;
class QPushButton;

namespace kelvanto {

// What was typed into "Add an email address", each field trimmed.
struct ManualEmailEntry {
    QString email;
    QString name;
    QString position;
    bool operator==(const ManualEmailEntry&) const = default;
};

// "Add an email address": "Email", "Name (optional)" and "Position (optional)". Enter in the
// e-mail field or "Add" closes it with the trimmed fields; "Cancel" with nothing. The address is
// checked by the caller, so a mistyped one is reported after the dialog has closed.
class AddContactEmailDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddContactEmailDialog(QWidget* parent);
    QLineEdit* emailField() const { return m_email; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* positionField() const { return m_position; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* cancelButton() const { return m_cancel; }
    std::optional<ManualEmailEntry> answer() const { return m_answer; }

    static const QString title;

private:
    void confirm();

    QLineEdit* m_email;
    QLineEdit* m_name;
    QLineEdit* m_position;
    QPushButton* m_add;
    QPushButton* m_cancel;
    std::optional<ManualEmailEntry> m_answer;
};

// Shows the dialog and gives the trimmed entry, or none when cancelled. The next-answer hook
// answers first: a list of up to three texts is the e-mail, name and position typed; any other
// value cancels.
QCoro::Task<std::optional<ManualEmailEntry>> askManualEmail(QWidget* parent);

}  // namespace kelvanto
