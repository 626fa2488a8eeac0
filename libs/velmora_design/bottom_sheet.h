#pragma once

#include <QDialog>
#include <QPixmap>
#include <QPointer>

class QFrame;
class QScrollArea;
class QVBoxLayout;

namespace velmora {

class LinearProgress;

// A modal sheet that rises from the bottom of the window that opened it. Its content scrolls
// inside the sheet, which is at most 80 % of the window's height (unless set otherwise); the
// window behind is dimmed. Dragging the handle strip at its top makes any sheet taller or shorter.
// Escape, a click on the dimmed window or reject() dismiss it, unless it was made non-dismissible
// (setDismissible(false), or setBusy(true) while a long action runs).
//
// Open it with open() and wait for finished() (inside a coroutine:
// co_await qCoro(sheet, &QDialog::finished)); never exec() it in a coroutine. The sheet deletes
// itself once those waiting for finished() have resumed, unless setDeleteOnClose(false) was called.
class BottomSheet : public QDialog {
    Q_OBJECT
public:
    explicit BottomSheet(QWidget* context);

    // The sheet's content (the sheet takes ownership); it scrolls when taller than the sheet.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QFrame* panel() const { return m_panel; }

    void setDismissible(bool dismissible) { m_dismissible = dismissible; }
    bool isDismissible() const { return m_dismissible && !m_busy; }
    // While busy the sheet shows a running progress strip and cannot be dismissed.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void setDeleteOnClose(bool on) { m_deleteWhenFinished = on; }
    // A sheet of a set height rather than its content's: it opens at `initial` of the window's
    // height and its top edge can be dragged up to `max` of it (and down to a third).
    void setResizable(double initial, double max);
    // The share of the window's height a sheet sized by its content may take (80 % unless set).
    void setMaxHeightFraction(double max);
    double maxHeightFraction() const { return m_maxFraction; }
    // The fraction of the window's height the sheet takes once it has a set height (resizable, or
    // dragged by its handle); 0 while it follows its content.
    double heightFraction() const { return m_fraction; }

    // Widest the sheet gets on a large window, in logical pixels.
    static constexpr int kMaxWidth = 760;
    static constexpr double kMaxHeightFraction = 0.8;
    // Every sheet's top strip (its handle) drags its top edge, up to its largest share and down to
    // this one.
    static constexpr double kMinDragFraction = 1.0 / 3.0;
    static constexpr int kHandleStrip = 28;

public slots:
    // Dismisses the sheet (does nothing while it is not dismissible); close with accept() or
    // done() from code at any time.
    void reject() override;

protected:
    // Runs once, after the sheet first shows: where a sheet starts loading what it offers.
    virtual void firstShown() {}
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The panel's width and height for the content as it is now, and the height the content
    // (with the handle strip and progress) asks for.
    struct Fit {
        int width = 0;
        int height = 0;
        int content = 0;
    };
    Fit fit() const;
    void applyScrollBarPolicy(const Fit& f);
    void fitToWindow();
    void layoutPanel();

    QPointer<QWidget> m_window;
    QPixmap m_backdrop;
    QFrame* m_panel;
    QVBoxLayout* m_panelLayout;
    LinearProgress* m_progress;
    QScrollArea* m_scroll;
    QWidget* m_content = nullptr;
    bool m_dismissible = true;
    bool m_busy = false;
    bool m_deleteWhenFinished = true;
    bool m_shownOnce = false;
    double m_fraction = 0;  // resizable sheets: the share of the window's height
    double m_maxFraction = kMaxHeightFraction;
    bool m_dragging = false;
    bool m_relayoutQueued = false;
};

}  // namespace velmora
