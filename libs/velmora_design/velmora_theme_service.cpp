#include "velmora_design/velmora_theme_service.h"

#include "platform/preferences/preferences.h"

namespace velmora {

namespace {
const QString kKey = QStringLiteral("velmora_theme_mode");
}

QString themeModeName(VelmoraThemeMode mode) {
    switch (mode) {
        case VelmoraThemeMode::light: return QStringLiteral("light");
        case VelmoraThemeMode::dark: return QStringLiteral("dark");
        case VelmoraThemeMode::classic: return QStringLiteral("classic");
        case VelmoraThemeMode::highContrast: return QStringLiteral("highContrast");
    }
    return QStringLiteral("light");
}

VelmoraThemeService& VelmoraThemeService::instance() {
    static VelmoraThemeService s;
    return s;
}

void VelmoraThemeService::resetForTests() {
    instance().m_mode = VelmoraThemeMode::light;
    instance().m_hasStoredMode = false;
}

void VelmoraThemeService::init() {
    using kelvanto::Preferences;
    m_hasStoredMode = Preferences::contains(kKey);
    m_mode = VelmoraThemeMode::light;
    const QString stored = Preferences::string(kKey);
    for (auto m : {VelmoraThemeMode::light, VelmoraThemeMode::dark, VelmoraThemeMode::classic,
                   VelmoraThemeMode::highContrast})
        if (themeModeName(m) == stored) m_mode = m;
}

void VelmoraThemeService::setMode(VelmoraThemeMode mode) {
    m_mode = mode;
    m_hasStoredMode = true;
    kelvanto::Preferences::setString(kKey, themeModeName(mode));
    emit modeChanged(mode);
}

}  // namespace velmora
