#pragma once

#include "velmora_design/velmora_themes.h"

#include <QObject>
#include <QString>

class QWidget;

namespace velmora {

// The chosen theme, remembered as "velmora_theme_mode", and its application to the program.
//
// Changing the mode applies the theme's palette and style sheet to the whole application, so every
// open window restyles at once; widgets that paint themselves read VelmoraThemes::current().
class VelmoraThemeService : public QObject {
    Q_OBJECT
public:
    static VelmoraThemeService& instance();
    // Back to light, nothing read or stored (tests).
    static void resetForTests();

    // Reads the stored choice (an unknown text reads as light) and keeps the preferences store for
    // later writes; applies the theme.
    void init();
    // Whether "velmora_theme_mode" holds a text (an unknown text counts as stored).
    bool hasStoredMode() const { return m_hasStoredMode; }
    VelmoraThemeMode mode() const { return m_mode; }
    const VelmoraTheme& theme() const { return VelmoraThemes::forMode(m_mode); }
    // Switches and applies the theme, then stores the choice when init() has run; before init()
    // the change holds for this run only.
    void setMode(VelmoraThemeMode mode);

    // Applies the current theme to the application (palette, style sheet, fonts). init() and
    // setMode() call it; a program without a QApplication is left alone.
    void apply();

    // Re-reads the kit's dynamic properties of `widget` (call after changing velmoraText,
    // velmoraTone and the like on a widget that is already shown).
    static void repolish(QWidget* widget);

signals:
    void modeChanged(velmora::VelmoraThemeMode mode);

private:
    VelmoraThemeService() = default;
    VelmoraThemeMode m_mode = VelmoraThemeMode::light;
    bool m_hasStoredMode = false;
    bool m_storeOpened = false;
};

// Kit property helpers: each sets the dynamic property the theme's style sheet reads.
void setTextStyle(QWidget* widget, TextStyle style);
void setTone(QWidget* widget,
             const char* tone);  // "primary", "onSurfaceVariant", "error", "soft", "success"…

}  // namespace velmora
