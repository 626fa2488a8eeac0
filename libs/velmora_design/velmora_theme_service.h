#pragma once

#include <QObject>
#include <QString>

namespace velmora {

enum class VelmoraThemeMode { light, dark, classic, highContrast };

QString themeModeName(VelmoraThemeMode mode);

// The chosen theme, remembered as "velmora_theme_mode".
class VelmoraThemeService : public QObject {
    Q_OBJECT
public:
    static VelmoraThemeService& instance();
    static void resetForTests();

    void init();
    // Whether a mode was ever stored (an unknown stored value counts as stored, and reads as light).
    bool hasStoredMode() const { return m_hasStoredMode; }
    VelmoraThemeMode mode() const { return m_mode; }
    void setMode(VelmoraThemeMode mode);

signals:
    void modeChanged(velmora::VelmoraThemeMode mode);

private:
    VelmoraThemeService() = default;
    VelmoraThemeMode m_mode = VelmoraThemeMode::light;
    bool m_hasStoredMode = false;
};

}  // namespace velmora
