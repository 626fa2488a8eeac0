#pragma once

#include "core/nav/app_destination.h"

#include <QWidget>

namespace kelvanto {

class NewLeadsService;

// The narrow window's navigation: the program name and every visible section with its
// destinations, sliding in over the screen from the left. Choosing an entry closes it.
class AppNavDrawer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 304;

    AppNavDrawer(AppDestination current, QList<NavSection> sections, QWidget* overlayParent);

    void open();
    void close();
    bool isOpen() const { return isVisible(); }
    // The entry shown as selected, if any.
    std::optional<AppDestination> selectedEntry() const { return m_selected; }

signals:
    void destinationChosen(AppDestination d);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void place();
    QWidget* m_panel;
    std::optional<AppDestination> m_selected;
    bool m_openedBefore = false;
};

}  // namespace kelvanto
