#pragma once

#include "features/auth/auth_screen_env.h"

#include "core/nav/navigator.h"
#include "features/settings/settings_screen.h"
#include "features/settings/widgets/settings_tile.h"
#include "velmora_design/about_footer.h"
#include "velmora_design/velmora_theme_service.h"

#include <QTest>
#include <QVBoxLayout>

namespace kelvanto::test {

// A window with a navigator whose only route is a settings screen, as the shell shows it.
struct SettingsWindow {
    Navigator* navigator = nullptr;
    SettingsScreen* screen = nullptr;

    static SettingsWindow open(AuthScreenEnv& env) {
        // The footer's version is the build's own; no waiting on the platform.
        velmora::VelmoraAboutFooter::setPackageInfoSourceForTests({});
        SettingsWindow w;
        env.window = std::make_unique<QWidget>();
        env.window->resize(1100, 900);
        env.snacks = velmora::SnackBarHost::install(env.window.get());
        auto* layout = new QVBoxLayout(env.window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        w.navigator = new Navigator(env.window.get());
        layout->addWidget(w.navigator);
        w.screen = new SettingsScreen(*env.auth);
        w.navigator->push(w.screen);
        env.window->show();
        if (!QTest::qWaitForWindowExposed(env.window.get())) qWarning("the window was not exposed");
        return w;
    }
};

// Clicks a settings row the way a user does: on its title.
inline void clickTile(SettingsTile* tile) {
    QVERIFY(tile);
    QVERIFY(tile->isVisible());
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
}

}  // namespace kelvanto::test
