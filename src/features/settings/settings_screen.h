#pragma once

#include "core/help/help_content.h"
#include "core/nav/app_scaffold.h"
#include "velmora_design/velmora_themes.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>

namespace velmora {
class TestBuildToggle;
}

namespace kelvanto {

class AuthService;
class ChangePasswordDialog;
class SettingsTile;

// The "settings" destination, shown to every signed-in user: the theme, who is signed in, the
// password change (e-mail-and-password accounts only), the Admin Panel (administrators only),
// signing out, the about footer and the version line that unlocks test builds.
class SettingsScreen : public AppScaffold {
    Q_OBJECT
public:
    explicit SettingsScreen(AuthService& auth, QWidget* parent = nullptr);

    static HelpContent helpContent();
    static constexpr int kTestBuildUnlockTaps = 5;

    // Whether the administrator check has answered true.
    bool isAdmin() const { return m_isAdmin; }
    // Whether the administrator check has answered (or failed).
    bool isAdminChecked() const { return m_adminChecked; }
    bool isSigningOut() const { return m_signingOut; }
    SettingsTile* themeTile(velmora::VelmoraThemeMode mode) const { return m_themeTiles.value(int(mode)); }
    SettingsTile* accountTile() const { return m_account; }
    SettingsTile* changePasswordTile() const { return m_changePassword; }
    SettingsTile* adminTile() const { return m_adminPanel; }
    SettingsTile* signOutTile() const { return m_signOut; }
    velmora::TestBuildToggle* testBuildToggle() const { return m_testBuild; }
    // The password dialog while it is open.
    ChangePasswordDialog* changePasswordDialog() const;

    void openChangePassword();
    void openAdminPanel();
    void signOut();

signals:
    // The administrator check has answered (or failed).
    void adminCheckSettled();

private:
    QWidget* buildList();
    void syncThemeTiles(velmora::VelmoraThemeMode mode);
    void refreshAccount();
    QCoro::Task<void> checkAdmin();
    QCoro::Task<void> runSignOut();

    QHash<int, SettingsTile*> m_themeTiles;
    SettingsTile* m_account = nullptr;
    SettingsTile* m_changePassword = nullptr;
    SettingsTile* m_adminPanel = nullptr;
    SettingsTile* m_signOut = nullptr;
    velmora::TestBuildToggle* m_testBuild = nullptr;
    QPointer<ChangePasswordDialog> m_dialog;
    bool m_isAdmin = false;
    bool m_adminChecked = false;
    bool m_signingOut = false;
};

}  // namespace kelvanto
