#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QRect>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace velmora {

// How one snack-bar message is shown.
struct SnackOptions {
    int durationMs = 4000;           // how long it stays up
    QString actionLabel;             // an optional action button ("Undo")…
    std::function<void()> onAction;  // …and what it does; the message closes when it is pressed
    // Whether the message reports a failure or a refusal. Unset, a text that reads as one
    // ("Couldn’t …", "Could not …", "Can’t …", "… failed") counts as a warning.
    std::optional<bool> warning;
};

// A message meant to stay at least this long is a lasting one: it has a close button, and a newer
// message covers it only until that one goes.
inline constexpr int kLastingSnackMs = 60 * 1000;
// The options of a lasting message without an action (one that names something to read, a path).
inline SnackOptions lastingSnack() {
    SnackOptions options;
    options.durationMs = kLastingSnackMs;
    return options;
}

// Whether `text` reads as a failure or a refusal.
bool readsAsWarning(const QString& text);
// Whether `widget` is part of a snack-bar message (its action or close button): keys pressed there
// are the message's.
bool isInSnackBar(const QWidget* widget);

// The one snack-bar host of a window: messages float at the bottom centre of the window, one at a
// time. A newer message takes the place of the one on show at once, so no message ever holds back
// a later one, with two exceptions:
// - a warning on show for its usual few seconds is not replaced by a text that is no warning: that
//   waits until the warning goes (the newest such text is then shown);
// - a lasting message (an "Open" that is the only way to what was just made) is covered, not
//   replaced: it comes back once the messages that covered it are gone, until closed or used.
// The message floats clear of what a person needs next: a page's marked bottom bar, floating
// buttons, and the buttons of a sheet or dialog it is shown in (above a bottom sheet's panel when
// there is room); a message that outlives a move to another page finds its place on that page.
// A message with an action stays while the pointer rests on it or the keyboard is in it, and its
// time starts again once they leave; a click made just as it goes reaches nothing beneath it.
//
// A window gets its host with install(); widgets reach it through showSnack(widget, …), which finds
// the host of the widget's window (or of the window that opened it, for sheets and dialogs).
class SnackBarHost : public QObject {
    Q_OBJECT
public:
    // The host of `window` (made on first call; one per window).
    static SnackBarHost* install(QWidget* window);
    // The host that serves `widget`, or null when its window (and the windows that opened it)
    // has none.
    static SnackBarHost* find(const QWidget* widget);

    // Shows `text` now (or, when a warning is on show and `text` is none, once the warning goes).
    void show(const QString& text, SnackOptions options = {});
    // Hides the message on show (the one waiting or covered, if any, follows).
    void hideCurrent();
    // Hides the message on show and drops every waiting one.
    void clear();
    // Takes every message reading `text` away, on show, waiting or covered: what it said no longer
    // holds (a write left unanswered that a read since has shown the truth of).
    void withdraw(const QString& text);
    // A page was pushed or popped: hides the messages on show, waiting or covered, unless asked for
    // in this same turn of the event loop or, for a message without an action, after mark() was
    // `keepFrom` (a page's last words as it closes stay on the page below). A message with an
    // action goes with the page it was given on: its action is that page's.
    void hideOnNavigation(quint64 keepFrom);
    // Counts the messages asked for so far.
    quint64 mark() const { return m_serial; }

    bool isShowing() const;
    QString currentText() const;
    // The message a person sees on this window: the one above a sheet or dialog it opened, while
    // that is open, else its own.
    QString seenText() const;
    int currentDurationMs() const { return m_currentDuration; }
    // The messages waiting behind a warning or covered by a newer message.
    int waitingCount() const { return static_cast<int>(m_queue.size() + m_covered.size()); }
    // The floating message widget (for tests and screenshots).
    QFrame* snackWidget() const { return m_frame; }

    // Tests: every duration is multiplied by `scale` (1 restores real time).
    static void setTimeScaleForTests(double scale);

signals:
    // Also for the messages shown above a sheet or dialog this window opened.
    void messageShown(const QString& text);
    void messageHidden(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend bool showSnack(const QWidget* context, const QString& text, SnackOptions options);
    explicit SnackBarHost(QWidget* window);
    // The host of a sheet or dialog: what it shows when the window closes moves to the window
    // that opened it.
    static SnackBarHost* installOver(QWidget* window, SnackBarHost* below);
    void handOver();
    void showNext();
    void place();
    // Its time is up, unless a person is at the message: then it waits for them to leave.
    void timeUp();
    // Whether the pointer rests on the message on show, or the keyboard is in it (one with an action).
    bool heldByUser() const;
    // For a moment, a press where a message with an action just went by its time reaches nothing.
    void guardClicksWhereItWas();
    static bool hasAction(const SnackOptions& options) {
        return options.onAction && !options.actionLabel.isEmpty();
    }

    struct Message {
        QString text;
        SnackOptions options;
        quint64 turn = 0;
        quint64 serial = 0;
        bool announced = false;  // handed over from a sheet, whose host announced it already
        bool warning = false;
        int remainingMs = -1;    // a covered message: its time left on the (scaled) clock
        bool lasting() const { return options.durationMs >= kLastingSnackMs; }
    };
    void enqueue(const QString& text, SnackOptions options, bool announced);
    void showMessage(Message m);
    // Takes the message on show off the screen, without showing another.
    Message takeCurrent();
    bool keepsThroughNavigation(const Message& m, quint64 keepFrom) const;
    QWidget* m_window;
    QFrame* m_frame;
    QLabel* m_label;
    QPushButton* m_action;
    QToolButton* m_close;
    QTimer m_timer;
    bool m_held = false;  // the message on show waits for the person at it to leave
    QRect m_guarded;      // where a message with an action just timed out (global coordinates)
    QTimer m_guardTimer;
    Message m_current;
    QQueue<Message> m_queue;     // waiting behind a warning on show, oldest first
    QList<Message> m_covered;    // lasting messages a newer one covers, oldest first
    int m_currentDuration = 0;
    bool m_handsOver = false;
    QList<QPointer<SnackBarHost>> m_above;  // the hosts of sheets and dialogs opened above
    quint64 m_turn = 0;                     // turns of the event loop in which a message was asked for
    bool m_turnEnding = false;
    quint64 m_serial = 0;
};

// Shows a snack-bar message on the window of `context` (above a sheet or dialog `context` is in,
// going on in the window below once it closes). Returns false (and shows nothing) when neither that
// window nor one that opened it has a snack-bar host.
bool showSnack(const QWidget* context, const QString& text, SnackOptions options = {});
// Takes every message reading `text` away from every window's host.
void withdrawSnack(const QString& text);
// For the navigation code: call whenever a screen is pushed or popped on the window of `context`.
// The message on show is hidden, unless it was asked for in the same turn of the event loop or, when
// a page closed, while that page was open (`closingPageOpenedAt`: snackMark() as it opened): what a
// page says as it closes shows on the page below.
void hideSnackOnNavigation(const QWidget* context, std::optional<quint64> closingPageOpenedAt = {});
quint64 snackMark(const QWidget* context);

}  // namespace velmora
