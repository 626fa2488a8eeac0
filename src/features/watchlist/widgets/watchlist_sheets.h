#pragma once

#include "features/groups/data/group.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <optional>

class QLabel;

namespace kelvanto {

class WatchlistController;

// The dialogs and sheets of the watch list's group side. Each takes the next-answer hook
// (velmora::DialogAnswers) first, so tests can answer without a window.

// A name: the trimmed text after "Save" or Enter ("Save" stays off while the field is blank);
// none after "Cancel". Hook: a text (blank gives none).
QCoro::Task<std::optional<QString>> promptForName(QWidget* parent, QString title, QString startText);

// The group options sheet for `group` showing `words` (in order); the chosen word. Hook: a word.
QCoro::Task<std::optional<QString>> showGroupOptionsSheet(QWidget* parent, Group group, QStringList words);

// Picks a group of the store, or creates one ("New group…"). Hook: a group id, or "new:" and a name.
QCoro::Task<std::optional<Group>> pickOrCreateGroupSheet(QWidget* parent, WatchlistController& controller);

// "Copy or move?": true for move, false for copy, none for cancel. Hook: "move" or "copy".
QCoro::Task<std::optional<bool>> askCopyOrMove(QWidget* parent, QString groupName);

// The reorder sheet: drag the visible tabs into order; each drop is stored at once.
void showReorderSheet(QWidget* parent, WatchlistController& controller);

// The progress of watching all members of a group; cannot be dismissed while it runs.
class WatchAllProgress : public QDialog {
    Q_OBJECT
public:
    explicit WatchAllProgress(QWidget* parent);
    // `done` of `total`; `done` -1 closes it.
    void follow(int done, int total);
    QString text() const;

protected:
    void keyPressEvent(class QKeyEvent* event) override;

private:
    QLabel* m_label;
};

}  // namespace kelvanto
