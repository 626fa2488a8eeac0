#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace velmora {

// How one snack-bar message is shown.
struct SnackOptions {
    int durationMs = 4000;           // how long it stays up
    QString actionLabel;             // an optional action button ("Undo")…
    std::function<void()> onAction;  // …and what it does; the message closes when it is pressed
};

// The one snack-bar host of a window: messages float at the bottom centre of the window, one at a
// time, in the order they were asked for.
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

    // Shows `text` now, or after the messages already waiting.
    void show(const QString& text, SnackOptions options = {});
    // Hides the message on show (the next one waiting, if any, follows).
    void hideCurrent();
    // Hides the message on show and drops every waiting one.
    void clear();
    // A page was pushed or popped: hides the message on show unless it was asked for in this same
    // turn of the event loop or after mark() was `keepFrom` (a page's last words as it closes stay
    // on the page below).
    void hideOnNavigation(quint64 keepFrom);
    // Counts the messages asked for so far.
    quint64 mark() const { return m_serial; }

    bool isShowing() const;
    QString currentText() const;
    // The message a person sees on this window: the one above a sheet or dialog it opened, while
    // that is open, else its own.
    QString seenText() const;
    int currentDurationMs() const { return m_currentDuration; }
    int waitingCount() const { return static_cast<int>(m_queue.size()); }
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

    struct Message {
        QString text;
        SnackOptions options;
        quint64 turn = 0;
        quint64 serial = 0;
        bool announced = false;  // handed over from a sheet, whose host announced it already
    };
    void enqueue(const QString& text, SnackOptions options, bool announced);
    QWidget* m_window;
    QFrame* m_frame;
    QLabel* m_label;
    QPushButton* m_action;
    QTimer m_timer;
    QQueue<Message> m_queue;
    std::function<void()> m_onAction;
    int m_currentDuration = 0;
    bool m_handsOver = false;
    QList<QPointer<SnackBarHost>> m_above;  // the hosts of sheets and dialogs opened above
    quint64 m_turn = 0;                     // turns of the event loop in which a message was asked for
    bool m_turnEnding = false;
    quint64 m_currentTurn = 0;
    quint64 m_serial = 0;
    quint64 m_currentSerial = 0;
};

// Shows a snack-bar message on the window of `context` (above a sheet or dialog `context` is in,
// going on in the window below once it closes). Returns false (and shows nothing) when neither that
// window nor one that opened it has a snack-bar host.
bool showSnack(const QWidget* context, const QString& text, SnackOptions options = {});
// For the navigation code: call whenever a screen is pushed or popped on the window of `context`.
// The message on show is hidden, unless it was asked for in the same turn of the event loop or, when
// a page closed, while that page was open (`closingPageOpenedAt`: snackMark() as it opened): what a
// page says as it closes shows on the page below.
void hideSnackOnNavigation(const QWidget* context, std::optional<quint64> closingPageOpenedAt = {});
quint64 snackMark(const QWidget* context);

}  // namespace velmora
