/*
 * Shows the settings page: theme choice, account, administrator entry, sign-out and an about
 * footer. The constructor builds the whole list first and then brings it up to date, since the
 * later steps write to tiles that buildList creates. From then on, signals keep it current: the
 * theme service moves the checked tile, and a token change refreshes the account rows. Two
 * coroutines do the waiting, one asking whether the user is an administrator and one signing out,
 * and both check that the screen still exists before they touch it again.
 */
#include "features/settings/settings_screen.h"

#include "core/auth/auth_service.h"
#include "core/diagnostics/error_text.h"
#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/support_address.h"
#include "features/admin/panel/admin_screen.h"
#include "features/settings/change_password_dialog.h"
#include "features/settings/widgets/settings_tile.h"
#include "kelvanto/build_config.h"
#include "velmora_design/about_footer.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_update_checker/test_build_toggle.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelvanto {

using velmora::ColorRole;
using velmora::VelmoraThemeMode;
using velmora::VelmoraThemeService;

namespace {

// One theme tile: the mode it sets and its two lines of text, kept as UTF-8 literals and converted
// when the tile is made.
struct ThemeChoice {
    VelmoraThemeMode mode;
    const char* title;
    const char* subtitle;
};

// The tiles appear in this order. The help text speaks of four themes, so adding or removing a row
// means changing that text as well.
const ThemeChoice kThemeChoices[] = {
    {VelmoraThemeMode::light, "Light", "Clean white background"},
    {VelmoraThemeMode::dark, "Dark", "Dark background, easy on the eyes"},
    {VelmoraThemeMode::classic, "Classic", "Traditional blue Material style"},
    {VelmoraThemeMode::highContrast, "High Contrast", "Maximum contrast for accessibility"},
};

QLabel* sectionHeading(const QString& text, QWidget* parent) {
    auto* label = velmora::makeLabel(text, velmora::TextStyle::titleSmall, "primary", parent);
    label->setContentsMargins(16, 12, 16, 4);
    return label;
}

}  // namespace

HelpContent SettingsScreen::helpContent() {
    return HelpContent{
        QStringLiteral("Settings"),
        {
            {QStringLiteral("Appearance"),
             QStringLiteral(
                 "Choose one of the four Velmora themes. Your choice is remembered on this device.")},
            {QStringLiteral("Account"),
             QStringLiteral(
                 "Change your password or sign out here. Administrators also see an Admin Panel for "
                 "bulk refresh and data tools. (Accounts signed in with Google have no password to "
                 "change.)")},
        }};
}

SettingsScreen::SettingsScreen(AuthService& auth, QWidget* parent)
    : AppScaffold(AppDestination::settings, auth, new TopBar(QStringLiteral("Settings")), new QWidget,
                  nullptr, parent) {
    setObjectName(QStringLiteral("settingsScreen"));
    auto* help = new HelpButton(helpContent());
    help->setObjectName(QStringLiteral("settingsHelpButton"));
    topBar()->addAction(help);

    auto* column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* scroll = new QScrollArea(body());
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(buildList());
    column->addWidget(scroll);

    VelmoraThemeService& themes = VelmoraThemeService::instance();
    // modeChanged reports later changes, so the tile for the present mode has to be marked once by
    // hand.
    syncThemeTiles(themes.mode());
    connect(&themes, &VelmoraThemeService::modeChanged, this, &SettingsScreen::syncThemeTiles);
    // The providers and address can change under the screen (a password set, a token refreshed).
    connect(&auth, &AuthService::idTokenChanged, this, &SettingsScreen::refreshAccount);

    // Must follow buildList: the task can run right up to its first wait, or to its end if there
    // is none, and it then sets the visibility of m_adminPanel.
    spawn(checkAdmin(), QStringLiteral("Settings.isAdmin"));
}

// Creates the list and fills in the tile pointers the other methods use. The returned widget has
// no parent yet; the scroll area takes ownership of it.
QWidget* SettingsScreen::buildList() {
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("settingsList"));
    list->setProperty("velmoraTransparent", true);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    column->addWidget(sectionHeading(QStringLiteral("Appearance"), list));
    // The theme tiles get a parent of their own because auto-exclusive buttons are grouped by
    // parent. Placed directly in the list, they would share a group with any other auto-exclusive
    // button there.
    auto* themeGroup = new QWidget(list);
    themeGroup->setObjectName(QStringLiteral("themeChoices"));
    auto* themeColumn = new QVBoxLayout(themeGroup);
    themeColumn->setContentsMargins(0, 0, 0, 0);
    themeColumn->setSpacing(0);
    for (const ThemeChoice& choice : kThemeChoices) {
        auto* tile =
            new SettingsTile(QString::fromUtf8(choice.title), QString::fromUtf8(choice.subtitle), themeGroup);
        tile->setObjectName(QStringLiteral("themeTile_") + velmora::themeModeName(choice.mode));
        tile->setRadio();
        tile->setAutoExclusive(true);
        const VelmoraThemeMode mode = choice.mode;
        // The click changes the service, not the tile. The service's modeChanged then reaches
        // syncThemeTiles, so a theme chosen elsewhere marks its tile by the same path.
        connect(tile, &SettingsTile::clicked, this,
                [mode] { VelmoraThemeService::instance().setMode(mode); });
        m_themeTiles.insert(int(mode), tile);
        themeColumn->addWidget(tile);
    }
    column->addWidget(themeGroup);

    column->addSpacing(8);
    column->addWidget(velmora::makeDivider(list));
    column->addSpacing(8);
    column->addWidget(sectionHeading(QStringLiteral("Account"), list));

    const std::optional<FirebaseUser> user = auth().currentUser();
    const QString email = user ? user->email : QString();
    // Without a user or an address, a neutral text stands in, so the row is never blank.
    // refreshAccount uses the same fallback.
    m_account = new SettingsTile(email.isEmpty() ? QStringLiteral("Signed in") : email, {}, list);
    m_account->setObjectName(QStringLiteral("accountTile"));
    m_account->setLeadingIcon(QStringLiteral("person_outline"), ColorRole::onSurfaceVariant);
    m_account->setInteractive(false);
    column->addWidget(m_account);

    m_changePassword = new SettingsTile(QStringLiteral("Change password"), {}, list);
    m_changePassword->setObjectName(QStringLiteral("changePasswordTile"));
    m_changePassword->setLeadingIcon(QStringLiteral("lock_outline"), ColorRole::onSurfaceVariant);
    m_changePassword->setChevron();
    // An account without a password provider has nothing to change here. This is decided again on
    // each token change, so the row can appear or vanish while the screen is open.
    m_changePassword->setVisible(auth().hasPasswordProvider());
    connect(m_changePassword, &SettingsTile::clicked, this, &SettingsScreen::openChangePassword);
    column->addWidget(m_changePassword);

    m_adminPanel = new SettingsTile(AdminScreen::title(), {}, list);
    m_adminPanel->setObjectName(QStringLiteral("adminPanelTile"));
    m_adminPanel->setLeadingIcon(QStringLiteral("admin_panel_settings"), ColorRole::primary);
    m_adminPanel->setChevron();
    m_adminPanel->hide();  // until the administrator check says yes
    connect(m_adminPanel, &SettingsTile::clicked, this, &SettingsScreen::openAdminPanel);
    column->addWidget(m_adminPanel);

    m_signOut = new SettingsTile(QStringLiteral("Sign out"), {}, list);
    m_signOut->setObjectName(QStringLiteral("signOutTile"));
    m_signOut->setLeadingIcon(QStringLiteral("logout"), ColorRole::error);
    connect(m_signOut, &SettingsTile::clicked, this, &SettingsScreen::signOut);
    column->addWidget(m_signOut);

    column->addSpacing(24);
    auto* footer = new velmora::VelmoraAboutFooter(QStringLiteral("Kelvanto"), supportEmailAddress(),
                                                   QString::fromUtf8(build::firmName), list);
    // The test-build line below names the version and build already.
    footer->setVersionLineShown(false);
    column->addWidget(footer);
    m_testBuild = new velmora::TestBuildToggle(kTestBuildUnlockTaps, list);
    column->addWidget(m_testBuild);
    // Takes up the spare height, so the rows stay together at the top when the window is taller
    // than the list.
    column->addStretch(1);
    return list;
}

// Runs on each token change and updates the two rows that depend on the account. The administrator
// entry is not asked about again here.
void SettingsScreen::refreshAccount() {
    const std::optional<FirebaseUser> user = auth().currentUser();
    if (!user) return;  // signing out: the gate takes over
    m_account->titleLabel()->setText(user->email.isEmpty() ? QStringLiteral("Signed in") : user->email);
    m_changePassword->setVisible(auth().hasPasswordProvider());
}

void SettingsScreen::syncThemeTiles(VelmoraThemeMode mode) {
    // The tiles are auto-exclusive: marking one clears the others.
    if (SettingsTile* tile = m_themeTiles.value(int(mode))) tile->setChecked(true);
}

// Null when no dialog has been opened or the last one has deleted itself.
ChangePasswordDialog* SettingsScreen::changePasswordDialog() const {
    return m_dialog.data();
}

void SettingsScreen::openChangePassword() {
    // At most one dialog is kept: a second click brings the existing one to the front, together
    // with whatever has been typed in it.
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    // With this screen as parent, the dialog shows its success message here after it has closed.
    m_dialog = new ChangePasswordDialog(auth(), this);
    m_dialog->open();
}

void SettingsScreen::openAdminPanel() {
    // m_isAdmin is set by checkAdmin alone, so the panel can't be opened before that check has
    // said yes, even if this is called by other means than the hidden tile.
    if (!m_isAdmin) return;
    if (Navigator* nav = Navigator::of(this)) nav->push(new AdminScreen(auth()));
}

void SettingsScreen::signOut() {
    if (m_signingOut) return;
    spawn(runSignOut(), QStringLiteral("Settings.signOut"));
}

// Asks once per screen. A refusal and a failed request end the same way, with the entry hidden and
// adminCheckSettled emitted.
QCoro::Task<void> SettingsScreen::checkAdmin() {
    QPointer<SettingsScreen> self(this);
    AuthService* auth = &this->auth();
    bool admin = false;
    try {
        admin = co_await auth->isAdmin();
    } catch (...) {
        admin = false;  // a failed check leaves the Admin Panel hidden
    }
    if (!self) co_return;
    m_isAdmin = admin;
    // Tells a finished check that said no from one that has not answered yet; m_isAdmin is false
    // in both cases.
    m_adminChecked = true;
    m_adminPanel->setVisible(admin);
    emit adminCheckSettled();
}

// Signs out, returns to the first route and then, if this screen is still there, makes it usable
// again. The order matters: the routes are popped after the service has succeeded, so a failure
// leaves the user where they were, with a message.
QCoro::Task<void> SettingsScreen::runSignOut() {
    QPointer<SettingsScreen> self(this);
    // Taken first: once signed out this screen may already be gone.
    QPointer<Navigator> nav = Navigator::of(this);
    AuthService* auth = &this->auth();
    // Set before the first wait, so a second request during the sign-out is turned away in
    // signOut.
    m_signingOut = true;
    m_signOut->setEnabled(false);

    QString error;
    // Both handlers turn the failure into text instead of letting it leave the coroutine;
    // otherwise the lines that enable the tile again would be skipped.
    try {
        co_await auth->signOut();
    } catch (const std::exception&) {
        error = QStringLiteral("Couldn’t sign out: ") + kelvanto::errorText(std::current_exception());
    } catch (...) {
        error = QStringLiteral("Couldn’t sign out: unknown error");
    }
    // Signed out: back to the first route. The application puts the sign-in gate there whichever
    // destination had replaced it, so this always ends on the sign-in screen.
    if (error.isEmpty() && nav)
        while (nav->depth() > 1) nav->pop();
    if (!self) co_return;
    // Reached after a failure, and also after a success if this screen was not removed.
    m_signingOut = false;
    m_signOut->setEnabled(true);
    if (!error.isEmpty()) velmora::showSnack(this, error);
}

}  // namespace kelvanto

#include "moc_settings_screen.cpp"
