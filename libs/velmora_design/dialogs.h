#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class QPushButton;

namespace velmora {

// The "next answer" hook for tests: a queued answer is taken by the next dialog helper instead of
// showing the dialog (a bool for confirm(), a text for prompts built on it, and so on).
class DialogAnswers {
public:
    static void setNextAnswer(const QVariant& answer);
    // The queued answer, removed from the queue; none when nothing is queued.
    static std::optional<QVariant> takeNextAnswer();
    static void clear();
    // The title of the last dialog asked for, shown or answered by the hook.
    static QString lastTitle();
    static void noteAsked(const QString& title);
};

struct ConfirmRequest {
    ConfirmRequest(QString title_ = {}, QString message_ = {})
        : title(std::move(title_)), message(std::move(message_)) {}
    QString title;
    QString message;
    QString emphasis;  // shown bold above the message (what is acted on, e.g. a deal's title)
    QString note;      // shown in small print below the message (an aside, a gentler way out)
    QString confirmLabel = QStringLiteral("OK");
    QString cancelLabel = QStringLiteral("Cancel");
    bool destructive = false;  // the confirming button is drawn in the error colour
    QString confirmIcon;       // an icon on the confirming button ("delete" for a bin); none when empty
};

// A question with a confirming and a cancelling button. It answers yes only when its confirming
// button was pressed; Escape, the window's close button or the cancelling button answer no.
class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    ConfirmDialog(QWidget* parent, const ConfirmRequest& request);
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    bool confirmed() const { return m_confirmed; }

private:
    QPushButton* m_confirm;
    QPushButton* m_cancel;
    bool m_confirmed = false;
};

// Asks the question and completes with the answer (the next-answer hook answers first when set).
// Safe inside coroutines: the dialog is opened, never exec()'d.
QCoro::Task<bool> confirm(QWidget* parent, ConfirmRequest request);

struct ChoiceRequest {
    QString title;
    QString message;
    QStringList actions;  // left to right; the last is the main one, drawn filled
};

// A question answered by one of several actions ("Cancel", "Replace", "Add to existing"), in the
// same frame as the confirmation: its title, margins and button row.
class ChoiceDialog : public QDialog {
    Q_OBJECT
public:
    ChoiceDialog(QWidget* parent, const ChoiceRequest& request);
    // The button of `action`; null when there is none.
    QPushButton* button(const QString& action) const;
    // The action pressed; empty when the dialog was dismissed.
    QString chosen() const { return m_chosen; }

private:
    QStringList m_actions;
    QList<QPushButton*> m_buttons;  // one for each action, in order
    QString m_chosen;
};

// Asks and completes with the action chosen, or an empty text when dismissed (the next-answer
// hook answers first with a text). Safe inside coroutines.
QCoro::Task<QString> choose(QWidget* parent, ChoiceRequest request);

}  // namespace velmora
