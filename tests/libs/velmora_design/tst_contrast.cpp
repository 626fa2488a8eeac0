#include "support/contrast.h"
#include "velmora_design/disabled_colors.h"
#include "velmora_design/fixed_colors.h"
#include "velmora_design/velmora_style.h"
#include "velmora_design/velmora_themes.h"

#include <QTest>

#include <cmath>
#include <functional>

using namespace velmora;

using kelvanto::test::contrast;
using kelvanto::test::over;

namespace {

using Pick = std::function<QColor(const VelmoraTheme&)>;
Pick role(ColorRole r) {
    return [r](const VelmoraTheme& t) { return t.scheme.color(r); };
}
Pick tint(ColorRole fg, double alpha, Pick below) {
    return [fg, alpha, below](const VelmoraTheme& t) { return over(t.scheme.color(fg), alpha, below(t)); };
}

// The surfaces things are drawn on, as the style sheet and the kit's widgets paint them.
const Pick page = role(ColorRole::scaffold);  // windows, the rail, the status strip
const Pick card = [](const VelmoraTheme& t) {
    return t.material3 ? t.scheme.surfaceContainerLow : t.scheme.surface;
};
const Pick sheet = card;  // the bottom sheet's panel and the drawer
const Pick dialog = [](const VelmoraTheme& t) { return t.dialogSurface; };
const Pick field = [](const VelmoraTheme& t) {
    return t.scheme.dark ? t.scheme.surfaceContainerHigh : t.scheme.surfaceContainerLowest;
};
const Pick filledHover = [](const VelmoraTheme& t) {
    if (t.mode == VelmoraThemeMode::highContrast) return QColor(0x33, 0x33, 0x33);
    return t.scheme.primary.lighter(t.scheme.dark ? 112 : 120);
};
const Pick railHover = tint(ColorRole::onSurface, 0.06, page);
const Pick dimmedPage = [](const VelmoraTheme& t) {
    return over(QColor(t.scrim.rgb()), t.scrim.alphaF(), t.scheme.scaffold);
};

const Pick indicatorEdge = [](const VelmoraTheme& t) { return indicatorColors(t).edge; };
const Pick indicatorFill = [](const VelmoraTheme& t) { return indicatorColors(t).fill; };

// `greyed`: a disabled control's text or icon, greyed yet legible at 3:1 in every theme.
const Pick disabledInk = [](const VelmoraTheme& t) { return disabledColors(t).content; };
const Pick disabledFace = [](const VelmoraTheme& t) { return disabledColors(t).container; };

enum Kind { text, icon, edge, greyed };

struct Pair {
    const char* name;
    Pick fg;
    Pick bg;
    Kind kind;
};

// Every foreground drawn on every background it is drawn on.
const QList<Pair>& pairs() {
    using R = ColorRole;
    static const QList<Pair> all{
        // Body text and its muted and accent tones on the page, cards, sheets, dialogs and fields.
        {"text on page", role(R::onSurface), page, text},
        {"text on card", role(R::onSurface), card, text},
        {"text on outlined card", role(R::onSurface), role(R::surface), text},
        {"text on tonal card", role(R::onSurface), role(R::surfaceContainerHighest), text},
        {"text on dialog", role(R::onSurface), dialog, text},
        {"text in field", role(R::onSurface), field, text},
        {"text in menu", role(R::onSurface), role(R::surfaceContainer), text},
        {"muted text on page", role(R::onSurfaceVariant), page, text},
        {"muted text on card", role(R::onSurfaceVariant), card, text},
        {"muted text on dialog", role(R::onSurfaceVariant), dialog, text},
        {"placeholder in field", role(R::onSurfaceVariant), field, text},
        {"stage label on open stage", role(R::onSurfaceVariant), role(R::surfaceContainerHighest), text},
        {"primary text on page", role(R::primary), page, text},
        {"primary text on card", role(R::primary), card, text},
        {"primary text on dialog", role(R::primary), dialog, text},
        {"section title in drawer", role(R::primary), sheet, text},
        {"error text on page", role(R::error), page, text},
        {"error text on card", role(R::error), card, text},
        {"error text on dialog", role(R::error), dialog, text},
        {"success text on page", role(R::success), page, text},
        {"success text on card", role(R::success), card, text},
        // Top bars: the title and every icon on them.
        {"title on top bar", role(R::onAppBar), role(R::appBar), text},
        {"icon on top bar", role(R::onAppBar), role(R::appBar), icon},
        // "Won" and "Lost" on a top bar, text and icon in the bar's shades of their tones.
        {"success text on top bar", role(R::appBarSuccess), role(R::appBar), text},
        {"error text on top bar", role(R::appBarError), role(R::appBar), text},
        {"icon button on page", role(R::onSurfaceVariant), page, icon},
        {"soft icon on page", [](const VelmoraTheme& t) { return t.scheme.soft(); }, page, icon},
        // Buttons, chips and selections.
        {"filled button", role(R::onPrimary), role(R::primary), text},
        {"filled button hovered", role(R::onPrimary), filledHover, text},
        {"tonal button, chosen chip, selected entry", role(R::onSecondaryContainer),
         role(R::secondaryContainer), text},
        {"danger button, count badge", role(R::onError), role(R::error), text},
        {"unchosen chip", role(R::onSurfaceVariant), page, text},
        // The rail: plain, selected and highlighted entries, hovered too.
        {"rail entry", role(R::onSurfaceVariant), page, text},
        {"rail entry hovered", role(R::onSurfaceVariant), railHover, text},
        {"rail section title", role(R::primary), page, text},
        {"rail highlight", role(R::highlight), page, text},
        {"rail highlight hovered", role(R::highlight), railHover, text},
        {"rail highlight on the selected entry", role(R::highlight), role(R::secondaryContainer), text},
        // Status pills: the colour on its own 10 % tint over the strip, 14 % when hovered.
        {"Online and Mail pills", role(R::success), tint(R::success, 0.10, page), text},
        {"Online and Mail pills hovered", role(R::success), tint(R::success, 0.14, page), text},
        {"Mail idle pill", role(R::warning), tint(R::warning, 0.10, page), text},
        {"Mail idle pill hovered", role(R::warning), tint(R::warning, 0.14, page), text},
        {"Offline and Mail failing pills", role(R::error), tint(R::error, 0.10, page), text},
        {"Offline and Mail failing pills hovered", role(R::error), tint(R::error, 0.14, page), text},
        {"Checking and Mail off pills", role(R::onSurfaceVariant), tint(R::onSurfaceVariant, 0.10, page),
         text},
        {"Checking and Mail off pills hovered", role(R::onSurfaceVariant),
         tint(R::onSurfaceVariant, 0.14, page), text},
        // Outcome chips: the colour on its own 16 % tint over a card.
        {"Won chip", role(R::success), tint(R::success, 0.16, card), text},
        {"Lost chip", role(R::error), tint(R::error, 0.16, card), text},
        {"Open and Snoozed chips", role(R::primary), tint(R::primary, 0.16, card), text},
        {"Merged and Archived chips", role(R::onSurfaceVariant), tint(R::onSurfaceVariant, 0.16, card), text},
        // Suggestion state chips: the state's colour on its 8 % tint over a card.
        {"Released state chip", role(R::success), tint(R::success, 0.08, card), text},
        {"Accepted state chip", role(R::primary), tint(R::primary, 0.08, card), text},
        {"Scheduled state chip", role(R::secondary), tint(R::secondary, 0.08, card), text},
        {"Developed state chip", [](const VelmoraTheme& t) { return t.scheme.soft(); },
         [](const VelmoraTheme& t) { return over(t.scheme.soft(), 0.08, card(t)); }, text},
        {"Rejected state chip", role(R::error), tint(R::error, 0.08, card), text},
        // Error containers: the offline banner and the company status chip.
        {"offline banner, company status chip", role(R::onErrorContainer), role(R::errorContainer), text},
        // Snack bar and tooltips.
        {"snack bar text, tooltip", role(R::onInverseSurface), role(R::inverseSurface), text},
        {"snack bar action", role(R::inversePrimary), role(R::inverseSurface), text},
        // Check boxes and radio buttons: an unticked box's edge and a ticked box's fill on every
        // surface they sit on, and the tick on the fill.
        {"unticked box on page", indicatorEdge, page, edge},
        {"unticked box on card and sheet", indicatorEdge, card, edge},
        {"unticked box on dialog", indicatorEdge, dialog, edge},
        {"unticked box in a list", indicatorEdge, field, edge},
        {"ticked box on page", indicatorFill, page, edge},
        {"ticked box on card and sheet", indicatorFill, card, edge},
        {"ticked box on dialog", indicatorFill, dialog, edge},
        {"ticked box in a list", indicatorFill, field, edge},
        {"tick on the ticked box", [](const VelmoraTheme& t) { return indicatorColors(t).mark; },
         indicatorFill, icon},
        // A switched-on toggle on a top bar ("Cancel selection", a bound unsubscribe group), and the
        // spinner there.
        {"switched-on toggle on top bar", role(R::appBarAccent), role(R::appBar), icon},
        {"spinner on top bar", role(R::onAppBar), role(R::appBar), icon},
        // Disabled buttons, entries, fields and their icons on every surface they sit on, and on a
        // disabled filled button's face.
        {"disabled text on page", disabledInk, page, greyed},
        {"disabled text on card", disabledInk, card, greyed},
        {"disabled text on outlined card", disabledInk, role(R::surface), greyed},
        {"disabled text on tonal card", disabledInk, role(R::surfaceContainerHighest), greyed},
        {"disabled text on dialog", disabledInk, dialog, greyed},
        {"disabled text in field", disabledInk, field, greyed},
        {"disabled menu entry", disabledInk, role(R::surfaceContainer), greyed},
        {"disabled filled button", disabledInk, disabledFace, greyed},
        // Dialogs and sheets stand clear of the dimmed window behind them.
        {"dialog edge on the dimmed window", [](const VelmoraTheme& t) { return t.dialogEdge; }, dimmedPage,
         edge},
    };
    return all;
}

const QList<std::pair<const char*, VelmoraThemeMode>> kModes{
    {"light", VelmoraThemeMode::light},
    {"dark", VelmoraThemeMode::dark},
    {"classic", VelmoraThemeMode::classic},
    {"high contrast", VelmoraThemeMode::highContrast}};

}  // namespace

// Every text reaches 4.5:1, every icon and edge 3:1, against what it is drawn on; the high
// contrast theme reaches 7:1 for text and icons. Disabled controls reach 3:1 in every theme.
class TstContrast : public QObject {
    Q_OBJECT

private slots:
    void pairsReadInEveryTheme_data() {
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<double>("minimum");
        for (const auto& [modeName, mode] : kModes) {
            const VelmoraTheme& theme = VelmoraThemes::forMode(mode);
            const bool hc = mode == VelmoraThemeMode::highContrast;
            for (const Pair& p : pairs()) {
                const double minimum =
                    p.kind == edge || p.kind == greyed ? 3.0 : hc ? 7.0 : p.kind == text ? 4.5 : 3.0;
                QTest::addRow("%s: %s", modeName, p.name) << p.fg(theme) << p.bg(theme) << minimum;
            }
        }
    }
    void pairsReadInEveryTheme() {
        QFETCH(QColor, foreground);
        QFETCH(QColor, background);
        QFETCH(double, minimum);
        const double ratio = contrast(foreground, background);
        QVERIFY2(ratio >= minimum, qPrintable(QStringLiteral("%1 on %2: %3:1, needs %4:1")
                                                  .arg(foreground.name(), background.name())
                                                  .arg(ratio, 0, 'f', 2)
                                                  .arg(minimum)));
    }

    // Every colour a screen is given as a fixed value, as the theme draws it, on every surface it
    // is drawn on (and on its own tint where it is a chip): the fixed value where it reads, the
    // theme's stand-in where it does not.
    void fixedColorsReadInEveryTheme_data() {
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<double>("minimum");
        for (const auto& [modeName, mode] : kModes) {
            const VelmoraTheme& theme = VelmoraThemes::forMode(mode);
            for (FixedColor c : allFixedColors()) {
                const FixedColorSpec& spec = fixedColorSpec(c);
                const QColor drawn = fixedColor(c, theme);
                const double minimum = mode == VelmoraThemeMode::highContrast ? 7.0 : spec.text ? 4.5 : 3.0;
                for (Surface surface : spec.surfaces) {
                    const QColor below = surfaceColor(surface, theme);
                    QTest::addRow("%s: %s on surface %d", modeName, spec.name, int(surface))
                        << drawn << below << minimum;
                    if (spec.ownTint > 0)
                        QTest::addRow("%s: %s on its tint over surface %d", modeName, spec.name, int(surface))
                            << drawn << over(drawn, spec.ownTint, below) << minimum;
                }
            }
        }
    }
    void fixedColorsReadInEveryTheme() { pairsReadInEveryTheme(); }

    // The fixed value itself is kept wherever it reads.
    void fixedColorsKeepTheirValueWhereItReads() {
        const VelmoraTheme& dark = VelmoraThemes::forMode(VelmoraThemeMode::dark);
        QCOMPARE(fixedColor(FixedColor::overdueAmber, dark), fixedColorSpec(FixedColor::overdueAmber).fixed);
        const VelmoraTheme& light = VelmoraThemes::forMode(VelmoraThemeMode::light);
        QCOMPARE(fixedColor(FixedColor::overdueAmber, light), light.scheme.warning);
    }

    // The ratio itself, on pairs with published values.
    void contrastMatchesTheDefinition_data() {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("same colour") << QColor(0x77, 0x77, 0x77) << QColor(0x77, 0x77, 0x77) << 1.0;
        QTest::newRow("#767676 on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
    }
    void contrastMatchesTheDefinition() {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        QVERIFY(qAbs(contrast(a, b) - ratio) < 0.01);
        QVERIFY(qAbs(contrast(b, a) - ratio) < 0.01);
    }
};

QTEST_GUILESS_MAIN(TstContrast)
#include "tst_contrast.moc"
