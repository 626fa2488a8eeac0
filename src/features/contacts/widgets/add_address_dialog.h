#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;
class QPushButton;

namespace kelvanto {

// "Add another address": records a further address for a person. "Add" (always enabled) or Enter
// closes it with the field's text trimmed; "Cancel" with nothing. The address is not checked here.
class AddAddressDialog : public QDialog {
    Q_OBJECT
public:
    AddAddressDialog(QWidget* parent, const QString& personName);
    QLineEdit* field() const { return m_field; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* cancelButton() const { return m_cancel; }
    std::optional<QString> answer() const { return m_answer; }

    static const QString title;

private:
    QLineEdit* m_field;
    QPushButton* m_add;
    QPushButton* m_cancel;
    std::optional<QString> m_answer;
};

// Shows the dialog and gives the trimmed text, or none when cancelled. The next-answer hook answers
// first: a text is what was typed; any other value cancels.
QCoro::Task<std::optional<QString>> askNewAddress(QWidget* parent, QString personName, QString start = {});

}  // namespace kelvanto
