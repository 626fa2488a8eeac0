#pragma once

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

}  // namespace velmora
