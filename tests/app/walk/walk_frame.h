#pragma once

#include "fake_backend.h"

#include "core/nav/app_destination.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;

namespace kelvanto {
class KelvantoApp;
class Navigator;
struct RunningApp;
namespace trial {
class TrialStore;
}
}  // namespace kelvanto

namespace kelvanto::test {

// The program as main starts it (the real navigator, snack host, destination registry and
// openers), against the trial backend's store run in process on the tests' fake backend, with an
// administrator signed in through the sign-in screen on the Authentication emulator (and company
// groups in the Firestore emulator when there is one). Every Qt warning printed while it runs is
// kept, for the walk to fail on.
class WalkFrame {
public:
    WalkFrame();
    ~WalkFrame();

    // Starts everything and signs in; false with `why` set when a peer is missing or sign-in fails.
    bool start(QString* why);

    KelvantoApp& window() const;
    Navigator& navigator() const;
    FakeBackend& backend() { return m_backend; }
    trial::TrialStore& store() { return *m_store; }

    // The Qt warnings (and worse) printed since the last call, emptied.
    QStringList takeWarnings();

    // Waits until the backend has been quiet for a moment (no request received, none held back):
    // a screen's loads and their follow-ups have answered. False after `limitMs`.
    bool settle(int quietMs = 60, int limitMs = 15000);
    // Every reply is held back this long from now on (0: answered at once again).
    void delayReplies(int ms);
    // What is wrong with the backend from now on: `hangs` accepts connections and answers nothing
    // until it is well again, then answers what it kept; `unavailable` answers 503 to everything.
    enum class Trouble { none, hangs, unavailable };
    void setTrouble(Trouble trouble);
    // Closes every menu, sheet and dialog left open (after a failed row, so the next starts clean).
    void closeLeftovers();

    // The destination shown now, or none while a pushed page is on top.
    std::optional<AppDestination> shownDestination() const;
    // Pictures of the window in each of the four themes, to look at, when KELVANTO_SHOTS_DIR names
    // a folder: "<what>_<the running data row>_<theme>.png". The theme on show is put back.
    void shootInThemes(const QString& what) const;
    // Goes to `destination` with a click on its rail entry and waits for its first load (unless
    // `waitForLoad` is false).
    bool goTo(AppDestination destination, bool waitForLoad = true);

private:
    QTemporaryDir m_dir;
    FakeBackend m_backend;
    std::unique_ptr<trial::TrialStore> m_store;
    std::unique_ptr<RunningApp> m_app;
    int m_requestsSeen = 0;
};

// One thing a user does: a click, a key, a choice in a menu. False (with the reason in `why`) when
// the control is not there.
struct WalkContext {
    WalkFrame& frame;
    QString why;
    // The window the step acts in: the main window, or the sheet or dialog on top.
    QWidget* scope() const;
};
using Step = std::function<bool(WalkContext&)>;

// Clicks the visible control showing `text` (a button's text without its mnemonic "&", a tool tip
// or an accessible name), in the window on top. Every click on a tool button that pops its menu up
// on the press pops that menu up in place: the button's own press would run the menu in a loop of
// its own, where the walk would wait until the menu closed.
Step click(const QString& text);
// Clicks the visible widget named `objectName` in the window on top.
Step clickNamed(const QString& objectName);
// Clicks row `row` of the visible item view named `viewName` (its first visible one when empty),
// at `where` inside the row (fractions of its width and height).
Step clickRow(const QString& viewName, int row, QPointF where = {0.5, 0.5});
// Opens the menu of the control showing `button`, then chooses `entry` in it.
Step menu(const QString& button, const QString& entry);
// Types `text` into the visible line edit or text box named, labelled or showing the placeholder
// `field`.
Step type(const QString& field, const QString& text);
// Presses a key in the window on top.
Step key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Several steps in order.
Step steps(std::vector<Step> all);

// What a step opens.
enum class Opens { page, sheet, dialog, menu };
// How an opened sheet, dialog or page is closed in one round.
enum class Close { cancel, escape, action, back };

// One row of the walk's table: where to go, what to click there, what that opens, and how it is
// closed by its own action (null: it has none the fake backend can answer).
struct WalkRow {
    QString name;
    AppDestination destination;
    Step path;  // from the destination to the screen holding the control (may be null)
    Step open;  // the click that opens it
    Opens opens = Opens::sheet;
    Step action;  // its own action; it must close it
    int rounds = 5;
};

// Rows of each kind, as the area tables write them.
WalkRow sheetRow(const QString& name, AppDestination d, Step path, Step open, Step action = {});
WalkRow dialogRow(const QString& name, AppDestination d, Step path, Step open, Step action = {});
WalkRow pageRow(const QString& name, AppDestination d, Step path, Step open);
WalkRow menuRow(const QString& name, AppDestination d, Step path, Step open);

// Walks one row: goes to its destination, follows its path, then opens and closes what it opens
// `rounds` times (Cancel, Escape and its own action in turn; back and Alt+Left for a page) and
// returns to where it started. False with the reason in `why`.
bool walkRow(WalkFrame& frame, const WalkRow& row, QString* why);

// Leaves and re-enters `destination` while its first load is still in flight, then waits for it to
// load in full.
bool reenterWhileLoading(WalkFrame& frame, AppDestination destination, QString* why);
// The same for the page `open` pushes above the screen `path` leads to.
bool reenterPageWhileLoading(WalkFrame& frame, AppDestination destination, const Step& path, const Step& open,
                             QString* why);

// Walks one row against a backend in `trouble`: the way there while the backend is well, then,
// with the backend in trouble, what the row opens must show within a second (a dialog or sheet
// visible and active, a page pushed, a menu open) and close by Cancel or the back arrow (`hangs`),
// or by Escape or Alt+Left (`unavailable`), with nothing left holding input; once the backend is
// well again the screen must show no failure without a Retry. False with the reason in `why`.
bool walkRowInTrouble(WalkFrame& frame, const WalkRow& row, WalkFrame::Trouble trouble, QString* why);
// Enters `destination` with the backend in `trouble`: it must show within a second, and recover
// by itself once the backend is well.
bool enterInTrouble(WalkFrame& frame, AppDestination destination, WalkFrame::Trouble trouble, QString* why);

// The visible top-level windows other than the main one (sheets, dialogs, menus, pop-ups).
QList<QWidget*> openWindows(const QWidget* mainWindow);

// ---- Steps for the watch and admin walks ----

// Clicks row `row` of the visible item view named `viewName` at `offset` from the row's top-right
// corner (a control a delegate paints at the row's end, such as a card's ⋮).
Step clickRowAt(const QString& viewName, int row, QPoint offsetFromTopRight);
// Chooses `entry` in the menu open now (one a list row or a card opened).
Step choose(const QString& entry);
// Runs `toggle` only when no visible control shows `text` yet (opens a closed section once).
Step reveal(const Step& toggle, const QString& text);
// Waits until a visible control shows `text`.
Step waitShown(const QString& text);
// Right-clicks the visible control showing `text` or named so (its context menu opens).
Step rightClick(const QString& text);
// Ticks (or clears) the visible check box or switch showing `text` or named so.
Step tick(const QString& text, bool on = true);

// ---- Steps for the sales and marketing walks ----

// Clicks row `row` of the visible item view named `viewName` `fromRight` pixels left of the row's
// right edge, half way down (a button a delegate paints at the row's end).
Step clickRowEnd(const QString& viewName, int row, int fromRight);
// Clicks row `row` of the visible item view named `viewName` at `fromTopLeft` from the row's
// top-left corner (a check box a delegate paints at a fixed place).
Step clickRowPoint(const QString& viewName, int row, QPoint fromTopLeft);
// Clicks the first row of the visible item view named `viewName` whose index passes `pick`, at
// `where` inside the row (fractions of its width and height).
Step clickRowWhere(const QString& viewName, std::function<bool(const QModelIndex&)> pick,
                   QPointF where = {0.5, 0.5});
// Opens the menu of the visible control showing `button` (its text, tool tip or object name) as a
// press on it does.
Step openMenuOf(const QString& button);
// Opens the menu of `button` as openMenuOf does, then chooses `entry` in it.
Step menuEntry(const QString& button, const QString& entry);
// Clicks the `index`-th (from 0) visible, enabled control showing `text` in the window on top.
Step clickNth(const QString& text, int index);
// Runs `step` unless a visible, enabled control already shows `text` (enters a mode once:
// selection, an opened card, whatever an earlier row left so).
Step unlessShown(const QString& text, const Step& step);

// ---- Steps for the admin walks ----

// Settings' Admin Panel, with the section `section` (its key: "users", "data", "email",
// "automation", "diagnostics") open so that `entry` shows.
Step toAdminPanel(const QString& section, const QString& entry);
// The admin tool `entry` of `section`, opened from the panel.
Step toAdminTool(const QString& section, const QString& entry);

// ---- Seeded company groups ----

// The id of the seeded company group `seedId` as this walk loaded it: walks run side by side on
// one Firestore emulator, each with its own copies of the groups (an empty id gives the suffix).
QString walkGroupId(const QString& seedId);

}  // namespace kelvanto::test
