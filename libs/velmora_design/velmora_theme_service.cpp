/*
 * Keeps the program's theme mode and puts the matching theme on the QApplication. init() and
 * setMode() share one path: settle m_mode, call apply(), emit modeChanged, so a listener runs with
 * the new palette and style sheet already set. init() also sets m_storeOpened, which lets later
 * setMode() calls write the preference. The text helpers set a dynamic property and repolish a
 * visible widget so the style sheet is matched again.
 */
#include "velmora_design/velmora_theme_service.h"

#include "platform/preferences/preferences.h"
#include "velmora_design/dialog_frame.h"
#include "velmora_design/hover_guard.h"
#include "velmora_design/input_guards.h"
#include "velmora_design/text_weight.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_style.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace velmora {

namespace {
const QString kKey = QStringLiteral("velmora_theme_mode");

const char* textStyleName(TextStyle s) {
    switch (s) {
        case TextStyle::titleLarge:
            return "titleLarge";
        case TextStyle::titleMedium:
            return "titleMedium";
        case TextStyle::titleSmall:
            return "titleSmall";
        case TextStyle::bodyLarge:
            return "bodyLarge";
        case TextStyle::bodyMedium:
            return "bodyMedium";
        case TextStyle::bodySmall:
            return "bodySmall";
        case TextStyle::labelLarge:
            return "labelLarge";
        case TextStyle::labelMedium:
            return "labelMedium";
        case TextStyle::labelSmall:
            return "labelSmall";
    }
    return "bodyMedium";
}
}  // namespace

VelmoraThemeService& VelmoraThemeService::instance() {
    static VelmoraThemeService s;
    return s;
}

// Resets the fields alone: the stored preference stays, and the application keeps its last palette
// and style sheet until apply() runs again.
void VelmoraThemeService::resetForTests() {
    instance().m_mode = VelmoraThemeMode::light;
    instance().m_hasStoredMode = false;
    instance().m_storeOpened = false;
}

void VelmoraThemeService::init() {
    using kelvanto::Preferences;
    m_storeOpened = true;
    // With nothing stored, m_mode keeps its value, so a mode set before init() survives, though
    // init() does not write it.
    m_hasStoredMode = Preferences::contains(kKey);
    if (m_hasStoredMode) m_mode = themeModeFromPrefs(Preferences::string(kKey));
    apply();
    emit modeChanged(m_mode);
}

void VelmoraThemeService::setMode(VelmoraThemeMode mode) {
    m_mode = mode;
    apply();
    emit modeChanged(mode);
    // modeChanged has already gone out, so its direct listeners still see the old hasStoredMode().
    if (m_storeOpened) {
        kelvanto::Preferences::setString(kKey, themeModeName(mode));
        m_hasStoredMode = true;
    }
}

void VelmoraThemeService::apply() {
    // The cast gives null for a plain QCoreApplication too. Returning before prepared is set
    // leaves the one-time setup to a later call.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return;
    static bool prepared = false;
    if (!prepared) {
        prepared = true;
        // Fusion draws the same on every platform; the style sheet and palette do the rest.
        QApplication::setStyle(makeVelmoraStyle());
        QFont f = QApplication::font();
        f.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Roboto"), QStringLiteral("Noto Sans"),
                       QStringLiteral("DejaVu Sans")});
        f.setPixelSize(14);
        QApplication::setFont(f);
        iconFontFamily();  // load the icon font before anything paints
        DialogScrim::installForApplication();
        installComboListLook();
        installInputGuards();
        installHoverGuard();
        installSetWeightKeeper();
    }
    const VelmoraTheme& t = theme();
    QApplication::setPalette(t.palette());
    app->setStyleSheet(t.styleSheet());
}

void VelmoraThemeService::repolish(QWidget* widget) {
    if (!widget) return;
    // Qt evaluates property selectors while polishing, so a changed property has no effect on a
    // shown widget until it is unpolished and polished again.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void setTextStyle(QWidget* widget, TextStyle style) {
    widget->setProperty("velmoraText", QLatin1String(textStyleName(style)));
    if (widget->isVisible()) VelmoraThemeService::repolish(widget);
}

void setTone(QWidget* widget, const char* tone) {
    widget->setProperty("velmoraTone", QLatin1String(tone));
    if (widget->isVisible()) VelmoraThemeService::repolish(widget);
}

}  // namespace velmora

#include "moc_velmora_theme_service.cpp"
