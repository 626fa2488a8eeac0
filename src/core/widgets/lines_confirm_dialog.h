#pragma once

#include "velmora_design/velmora_themes.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kelvanto {

// One line of a LinesConfirmDialog: plain text, its object name (tests and styling find it by
// that), its text style and colour role, and whether it stands out in bold.
struct ConfirmLine {
    QString text;
    QString objectName;
    velmora::TextStyle style = velmora::TextStyle::bodyMedium;
    const char* tone = "onSurface";
    bool bold = false;
};

// What a LinesConfirmDialog says and how its parts are named.
struct LinesConfirmSpec {
    QString title;
    QList<ConfirmLine> lines;
    QString confirmText;
    QString confirmIcon;
    QString dialogName;   // the dialog's object name; the scrolling lines' holder is dialogName + "Lines"
    QString confirmName;  // the confirming button's object name
    QString cancelName;
    int maxWidth = 560;
};

// A question whose body is a column of word-wrapped lines that scrolls when it is long, with
// "Cancel" (focused, so Return does not confirm by accident) and one confirming button.
//
// It can also open before its question is known (while what it asks is still being worked out):
// then it shows its title, what it was given to show meanwhile and "Cancel" alone, and
// showQuestion() later puts the lines and the confirming button in place, in the same dialog.
class LinesConfirmDialog : public QDialog {
    Q_OBJECT
public:
    LinesConfirmDialog(QWidget* parent, const LinesConfirmSpec& spec);
    // Opens ahead of its question, showing `meanwhile` (the dialog takes it) under the title;
    // "Cancel" is named `cancelName`.
    LinesConfirmDialog(QWidget* parent, const QString& title, QWidget* meanwhile, const QString& cancelName);

    // Hides what showed meanwhile and asks `spec`'s question (its lines, width and confirming
    // button; the dialog keeps its own name).
    void showQuestion(const LinesConfirmSpec& spec);
    bool confirmed() const { return m_confirmed; }

protected:
    QPushButton* cancelButton() const { return m_cancel; }
    // What shows until the question does (null when the question came at once).
    QWidget* meanwhile() const { return m_meanwhile; }
    // Adds `widget` under what the dialog says so far, above its buttons.
    void addAboveButtons(QWidget* widget);
    void showEvent(QShowEvent* event) override;

private:
    void build(const QString& title, bool wrapTitle, const QString& cancelName);
    void addQuestion(const LinesConfirmSpec& spec);
    // Grows the dialog to show every line whole (as wide as the question asks and the window it is
    // asked over allows; the lines scroll only when that window is too short for them).
    void fitQuestion();

    QVBoxLayout* m_column = nullptr;
    QHBoxLayout* m_buttons = nullptr;
    QPushButton* m_cancel = nullptr;
    QWidget* m_meanwhile = nullptr;
    QScrollArea* m_lines = nullptr;
    bool m_fitted = false;
    bool m_confirmed = false;
};

// Asks the question (the dialogs' next-answer hook answers first when set, noted under the
// title); true only when the confirming button was pressed. `make` builds the dialog to show.
QCoro::Task<bool> askLinesConfirm(QString title, std::function<LinesConfirmDialog*()> make);

}  // namespace kelvanto
