#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QStringList>

#include <optional>

class QLineEdit;
class QPushButton;

namespace kelvanto {

// A question with an optional free-text reason (archiving, snoozing). Only the confirming button
// answers; Cancel, Escape and a click outside answer nothing.
class LeadReasonDialog : public QDialog {
    Q_OBJECT
public:
    struct Request {
        QString title;
        QStringList paragraphs;
        QString fieldLabel;
        QString hint;
        QString confirmLabel;
        QString confirmIcon;
    };
    LeadReasonDialog(const Request& request, QWidget* parent);
    QLineEdit* field() const { return m_field; }
    QPushButton* confirmButton() const { return m_confirm; }

    // The text as typed once confirmed, none otherwise. The dialog hook answers first: a text
    // confirms with it, an invalid value cancels.
    static QCoro::Task<std::optional<QString>> ask(QWidget* parent, Request request);

private:
    QLineEdit* m_field;
    QPushButton* m_confirm;
};

}  // namespace kelvanto
