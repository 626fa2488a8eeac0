#pragma once

#include "core/nav/app_destination.h"
#include "core/nav/app_nav_drawer.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QToolButton;
class QVBoxLayout;

namespace kelvanto {

class AuthService;
class SectionedRail;
class TopBar;
class UserAuth;

// The shell of every destination screen: the sectioned side rail on windows at least 760 pixels
// wide (a drawer on narrower ones), then the screen's top bar, the status strip and its body. On a
// page pushed above another, the top bar leads with the back arrow.
class AppScaffold : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideBreakpoint = 760;

    AppScaffold(AppDestination destination, AuthService& auth, TopBar* topBar, QWidget* body,
                QWidget* floatingAction = nullptr, QWidget* parent = nullptr);

    AppDestination destination() const { return m_destination; }
    AuthService& auth() const { return m_auth; }
    TopBar* topBar() const { return m_topBar; }
    QWidget* body() const { return m_body; }
    bool isWide() const { return m_wide; }
    bool isRailPinned() const { return m_pinned; }
    QList<NavSection> sections() const { return m_sections; }
    SectionedRail* rail() const { return m_rail; }
    AppNavDrawer* drawer() const { return m_drawer; }
    // How far up from the screen's bottom edge the floating button reaches, with a gap above it (0
    // without one): a list that ends there scrolls its last row clear of the button.
    int floatingActionClearance() const;
    // Opens the drawer (narrow windows only).
    void openDrawer();
    void setRailPinned(bool pinned);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyRights(const std::optional<UserAuth>& auth);
    void relayout();
    void go(AppDestination d);

    AppDestination m_destination;
    AuthService& m_auth;
    TopBar* m_topBar;
    QWidget* m_body;
    QWidget* m_fab;
    QList<NavSection> m_sections;
    bool m_pinned = false;
    bool m_wide = true;
    bool m_laidOut = false;

    QWidget* m_leftColumn = nullptr;
    QWidget* m_divider = nullptr;
    QToolButton* m_pinButton = nullptr;
    SectionedRail* m_rail = nullptr;
    QPointer<AppNavDrawer> m_drawer;
    QToolButton* m_menuButton = nullptr;
    QToolButton* m_backButton = nullptr;  // on a page pushed above another
};

}  // namespace kelvanto
