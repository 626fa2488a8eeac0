#pragma once

#include <QScrollArea>
#include <QWidget>

class QDialog;

namespace velmora {

// While a modal dialog is open, the window behind it is dimmed by this scrim (a child laid over
// the whole window), as the bottom sheet dims it: the dialog then stands out in every theme even
// without a compositor or window shadows. The dialog's own surface and edge come from the style
// sheet.
class DialogScrim : public QWidget {
    Q_OBJECT
public:
    DialogScrim(QDialog* dialog, QWidget* window);

    // Watches the application so that every modal dialog with a parent window gets a scrim while
    // it is shown. Safe to call more than once.
    static void installForApplication();
    // The scrim laid over `window`, or null while no dialog dims it.
    static DialogScrim* on(const QWidget* window);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
};

// The part of a dialog that can grow long (a list of choices, a summary), between its title and its
// buttons: as tall as its content, never a box of its own height, so a short content leaves no
// empty space and a long one shows whole while the window has room. A dialog taller than the
// window it opens over is capped to that window (on showing, and by fitDialogToWindow()): then
// this body scrolls as one, the title and buttons staying in view. The content sits on the
// dialog's own surface.
class DialogBody : public QScrollArea {
    Q_OBJECT
public:
    // Takes `content` as its widget.
    DialogBody(QWidget* content, QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int contentHeight() const;
};

// Sizes `dialog` to its content again (after a part was shown or hidden), no taller than the
// window it opens over, and keeps it over that window.
void fitDialogToWindow(QDialog* dialog);

}  // namespace velmora
