#pragma once

#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QTimer>

#include <functional>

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

    bool isShowing() const;
    QString currentText() const;
    int currentDurationMs() const { return m_currentDuration; }
    int waitingCount() const { return static_cast<int>(m_queue.size()); }
    // The floating message widget (for tests and screenshots).
    QFrame* snackWidget() const { return m_frame; }

    // Tests: every duration is multiplied by `scale` (1 restores real time).
    static void setTimeScaleForTests(double scale);

signals:
    void messageShown(const QString& text);
    void messageHidden(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SnackBarHost(QWidget* window);
    void showNext();
    void place();

    struct Message {
        QString text;
        SnackOptions options;
    };
    QWidget* m_window;
    QFrame* m_frame;
    QLabel* m_label;
    QPushButton* m_action;
    QTimer m_timer;
    QQueue<Message> m_queue;
    std::function<void()> m_onAction;
    int m_currentDuration = 0;
};

// Shows a snack-bar message on the window of `context`. Returns false (and shows nothing) when that
// window has no snack-bar host.
bool showSnack(const QWidget* context, const QString& text, SnackOptions options = {});
// For the navigation code: call whenever a screen is pushed or popped on the window of `context`;
// the message on show is hidden.
void hideSnackOnNavigation(const QWidget* context);

}  // namespace velmora
