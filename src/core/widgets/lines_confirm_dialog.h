#pragma once

#include "velmora_design/velmora_themes.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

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
class LinesConfirmDialog : public QDialog {
    Q_OBJECT
public:
    LinesConfirmDialog(QWidget* parent, const LinesConfirmSpec& spec);
    bool confirmed() const { return m_confirmed; }

private:
    bool m_confirmed = false;
};

// Asks the question (the dialogs' next-answer hook answers first when set, noted under the
// title); true only when the confirming button was pressed. `make` builds the dialog to show.
QCoro::Task<bool> askLinesConfirm(QString title, std::function<LinesConfirmDialog*()> make);

}  // namespace kelvanto
