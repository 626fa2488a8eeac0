#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>

#include <optional>

class QPushButton;

namespace kelvanto {

// "Remove all emails?". With hand-added addresses it offers "Remove found only" and "Remove
// everything"; otherwise only "Remove all". "Cancel" always.
class RemoveAllEmailsDialog : public QDialog {
    Q_OBJECT
public:
    RemoveAllEmailsDialog(bool hasManual, QWidget* parent);
    // Null without hand-added addresses.
    QPushButton* foundOnlyButton() const { return m_foundOnly; }
    // "Remove everything" or "Remove all".
    QPushButton* everythingButton() const { return m_everything; }
    QPushButton* cancelButton() const { return m_cancel; }
    // Whether to keep the hand-added addresses; none when cancelled.
    std::optional<bool> keepManual() const { return m_keepManual; }

    static const QString title;

private:
    QPushButton* m_foundOnly = nullptr;
    QPushButton* m_everything;
    QPushButton* m_cancel;
    std::optional<bool> m_keepManual;
};

// Shows the dialog and gives keepManual, or none when cancelled. The next-answer hook answers
// first with the text of the button pressed ("Remove found only", "Remove everything" or
// "Remove all"); any other value cancels, as does a button the dialog would not offer.
QCoro::Task<std::optional<bool>> askRemoveAllEmails(QWidget* parent, bool hasManual);

}  // namespace kelvanto
