// The application style sheet of each theme. Kit widgets carry dynamic properties (velmoraText,
// velmoraTone, velmoraButton, velmoraCard…) and are styled only from here, so switching the theme
// restyles every open window in one step.
#include "velmora_design/velmora_themes.h"

#include "velmora_design/disabled_colors.h"
#include "velmora_design/velmora_style.h"

#include <QStringList>

namespace velmora {

namespace {

struct TextSpec {
    const char* name;
    int px;
    int weight;
};

}  // namespace

QString VelmoraTheme::styleSheet() const {
    const VelmoraColorScheme& s = scheme;
    const QColor& disabledContent = disabledColors(*this).content;
    const QColor& disabledContainer = disabledColors(*this).container;
    const bool hc = mode == VelmoraThemeMode::highContrast;
    const bool classic = mode == VelmoraThemeMode::classic;
    QStringList css;
    auto add = [&css](const QString& rule) { css.append(rule); };

    // Base surfaces.
    add(QStringLiteral("QMainWindow { background: %1; }").arg(cssColor(s.scaffold)));
    // Dialogs: a surface of their own and an edge, so they stand clear of the dimmed window behind.
    // The bottom sheet is a dialog window too, but draws the dimmed window and its panel itself.
    add(QStringLiteral("QDialog { background: %1; border: %2px solid %3; }"
                       " QDialog#velmoraBottomSheet { background: transparent; border: none; }")
            .arg(cssColor(dialogSurface))
            .arg(dialogEdgeWidth)
            .arg(cssColor(dialogEdge)));
    add(QStringLiteral(
            "QToolTip { background: %1; color: %2; border: none; padding: 4px 8px; border-radius: 4px; }")
            .arg(cssColor(s.inverseSurface), cssColor(s.onInverseSurface)));
    add(
        QStringLiteral("QScrollArea { background: transparent; border: none; }"
                       " QScrollArea > QWidget#qt_scrollarea_viewport { background: transparent; }"));
    add(QStringLiteral("QWidget[velmoraTransparent=\"true\"] { background: transparent; }"));

    // Type scale.
    const TextSpec specs[] = {
        {"titleLarge", 22, hc ? 700 : 400},
        {"titleMedium", 16, hc ? 600 : 500},
        {"titleSmall", 14, 500},
        {"bodyLarge", 16, 400},
        {"bodyMedium", 14, 400},
        {"bodySmall", 12, 400},
        {"labelLarge", 14, 500},
        {"labelMedium", 12, 500},
        {"labelSmall", 11, 500},
        // The about footer's own sizes.
        {"footerName", 13, 700},
        {"footerBody", 12, 400},
        {"footerSmall", 11, 400},
    };
    for (const TextSpec& t : specs)
        add(QStringLiteral("*[velmoraText=\"%1\"] { font-size: %2px; font-weight: %3; }")
                .arg(QLatin1String(t.name))
                .arg(t.px)
                .arg(t.weight));

    // Tones (text colours by role).
    const std::pair<const char*, QColor> tones[] = {
        {"primary", s.primary},     {"onSurface", s.onSurface}, {"onSurfaceVariant", s.onSurfaceVariant},
        {"error", s.error},         {"soft", s.soft()},         {"success", s.success},
        {"onPrimary", s.onPrimary}, {"onAppBar", s.onAppBar},
    };
    for (const auto& [name, color] : tones)
        add(QStringLiteral("QLabel[velmoraTone=\"%1\"], QAbstractButton[velmoraTone=\"%1\"] { color: %2; }")
                .arg(QLatin1String(name), cssColor(color)));
    add(QStringLiteral("QLabel[velmoraLink=\"true\"] { color: %1; text-decoration: underline; }")
            .arg(cssColor(s.primary)));

    // Top bars.
    add(QStringLiteral("QWidget[velmoraAppBar=\"true\"] { background: %1; border-bottom: %3px solid %4; }"
                       " QWidget[velmoraAppBar=\"true\"] QLabel, QWidget[velmoraAppBar=\"true\"] QToolButton "
                       "{ color: %2; }")
            .arg(cssColor(s.appBar), cssColor(s.onAppBar))
            .arg(classic ? 0 : 1)
            .arg(cssColor(hc ? s.appBar : s.outlineVariant)));
    // Buttons on a top bar take the bar's foreground: primary or black text would vanish on the
    // navy and black bars.
    add(QStringLiteral(
            "QWidget[velmoraAppBar=\"true\"] QToolButton:hover,"
            " QWidget[velmoraAppBar=\"true\"] QPushButton[velmoraButton=\"text\"]:hover { background: %2; }"
            " QWidget[velmoraAppBar=\"true\"] QToolButton:pressed { background: %3; }"
            " QWidget[velmoraAppBar=\"true\"] QPushButton[velmoraButton=\"text\"] { color: %1; }")
            .arg(cssColor(s.onAppBar), cssColor(s.onAppBar, 0.10), cssColor(s.onAppBar, 0.16)));
    // …except where a button carries a status tone ("Won", "Lost"): that tone survives, in the shade
    // that reads on the bar.
    for (const auto& [name, color] :
         {std::pair{"success", s.appBarSuccess}, std::pair{"error", s.appBarError}})
        add(QStringLiteral(
                "QWidget[velmoraAppBar=\"true\"] QPushButton[velmoraTone=\"%1\"]:enabled,"
                " QWidget[velmoraAppBar=\"true\"] QToolButton[velmoraTone=\"%1\"]:enabled { color: %2; }")
                .arg(QLatin1String(name), cssColor(color)));

    // Cards and dividers.
    add(QStringLiteral(
            "QFrame[velmoraCard=\"true\"] { background: %1; border: %2px solid %3; border-radius: %4px; }")
            .arg(cssColor(material3 ? s.surfaceContainerLow : s.surface))
            .arg(cardBorderWidth)
            .arg(cssColor(cardBorder))
            .arg(cardRadius));
    add(QStringLiteral("QFrame[velmoraCard=\"outlined\"] { background: %1; border: %2px solid %3; "
                       "border-radius: %4px; }")
            .arg(cssColor(s.surface))
            .arg(cardBorderWidth)
            .arg(cssColor(hc ? cardBorder : s.outlineVariant))
            .arg(cardRadius));
    add(QStringLiteral(
            "QFrame[velmoraCard=\"tonal\"] { background: %1; border: %2px solid %3; border-radius: %4px; }")
            .arg(cssColor(s.surfaceContainerHighest))
            .arg(hc ? cardBorderWidth : 0)
            .arg(cssColor(cardBorder))
            .arg(cardRadius));
    add(QStringLiteral("QFrame[velmoraDivider=\"true\"] { background: %1; border: none; min-height: %2px; "
                       "max-height: %2px; }")
            .arg(cssColor(divider))
            .arg(dividerThickness));

    // Buttons. Plain push buttons are outlined; the kit marks filled, tonal and text buttons.
    const QString pad = QStringLiteral("padding: 8px 20px; min-height: 22px;");
    const QString btnFont = hc ? QStringLiteral("font-size: 15px; font-weight: 700;")
                               : QStringLiteral("font-size: 14px; font-weight: 500;");
    add(QStringLiteral("QPushButton { background: transparent; color: %1; border: %2px solid %3; "
                       "border-radius: %4px; %5 %6 }")
            .arg(cssColor(s.primary))
            .arg(hc ? 2 : 1)
            .arg(cssColor(hc ? s.onSurface : s.outline))
            .arg(buttonRadius)
            .arg(pad, btnFont));
    add(QStringLiteral("QPushButton:hover { background: %1; }").arg(cssColor(s.primary, 0.08)));
    add(QStringLiteral("QPushButton:pressed { background: %1; }").arg(cssColor(s.primary, 0.14)));
    add(QStringLiteral("QPushButton:disabled { color: %1; border-color: %2; }")
            .arg(cssColor(disabledContent), cssColor(s.onSurface, 0.12)));
    add(QStringLiteral(
            "QPushButton[velmoraButton=\"filled\"] { background: %1; color: %2; border: %3px solid %4; }"
            " QPushButton[velmoraButton=\"filled\"]:hover { background: %5; border-color: %5; }"
            " QPushButton[velmoraButton=\"filled\"]:disabled { background: %6; color: %7; border-color: "
            "transparent; }")
            .arg(cssColor(s.primary), cssColor(s.onPrimary))
            .arg(hc ? 2 : 1)
            .arg(cssColor(s.primary),
                 cssColor(hc ? QColor(0x33, 0x33, 0x33) : s.primary.lighter(s.dark ? 112 : 120)),
                 cssColor(disabledContainer), cssColor(disabledContent)));
    add(QStringLiteral(
            "QPushButton[velmoraButton=\"tonal\"] { background: %1; color: %2; border: %3px solid %4; }"
            " QPushButton[velmoraButton=\"tonal\"]:hover { background: %5; }")
            .arg(cssColor(s.secondaryContainer), cssColor(s.onSecondaryContainer))
            .arg(hc ? 2 : 1)
            .arg(cssColor(hc ? s.onSurface : s.secondaryContainer),
                 cssColor(s.secondaryContainer.darker(s.dark ? 80 : 106))));
    add(QStringLiteral(
            "QPushButton[velmoraButton=\"danger\"] { background: %1; color: %2; border: 1px solid %1; }"
            " QPushButton[velmoraButton=\"danger\"]:hover { background: %3; border-color: %3; }")
            .arg(cssColor(s.error), cssColor(s.onError), cssColor(s.error.darker(110))));
    add(QStringLiteral("QPushButton[velmoraButton=\"text\"] { background: transparent; color: %1; border: "
                       "1px solid transparent; padding: 8px 12px; }"
                       " QPushButton[velmoraButton=\"text\"]:hover { background: %2; }")
            .arg(cssColor(hc ? s.onSurface : s.primary), cssColor(s.primary, 0.08)));
    add(QStringLiteral("QPushButton[velmoraButton=\"text\"]:disabled { color: %1; background: transparent; }")
            .arg(cssColor(disabledContent)));
    // A disabled tonal or danger button greys like the filled one, so it does not read as working.
    add(QStringLiteral("QPushButton[velmoraButton=\"tonal\"]:disabled, QPushButton[velmoraButton=\"danger\"]:disabled"
                       " { background: %1; color: %2; border-color: transparent; }")
            .arg(cssColor(disabledContainer), cssColor(disabledContent)));
    add(QStringLiteral("QToolButton:disabled, QCheckBox:disabled, QRadioButton:disabled { color: %1; }")
            .arg(cssColor(disabledContent)));
    add(QStringLiteral("QPushButton[velmoraButton=\"snack\"] { background: transparent; color: %1; border: "
                       "1px solid transparent; border-radius: 4px; padding: 6px 10px; font-weight: 600; }"
                       " QPushButton[velmoraButton=\"snack\"]:hover { background: %2; }")
            .arg(cssColor(s.inversePrimary), cssColor(s.inversePrimary, 0.12)));

    // Icon buttons.
    add(QStringLiteral("QToolButton { background: transparent; border: 1px solid transparent; border-radius: "
                       "6px; padding: 4px; color: %1; }"
                       " QToolButton:hover { background: %2; } QToolButton:pressed { background: %3; }")
            .arg(cssColor(s.onSurfaceVariant), cssColor(s.onSurface, 0.08), cssColor(s.onSurface, 0.14)));
    add(QStringLiteral("QToolButton[velmoraCompact=\"true\"] { padding: 0px; border-radius: 4px; }"));
    // An icon button that opens a menu (⋮, a filter, "add") says so by its icon: no drop-down arrow
    // crowds it.
    add(QStringLiteral("QToolButton[velmoraIcon]::menu-indicator { image: none; width: 0px; }"));

    // Chips.
    add(QStringLiteral(
            "QPushButton[velmoraChip=\"true\"] { background: transparent; color: %1; border: 1px solid %2;"
            " border-radius: 8px; padding: 5px 12px; min-height: 20px; font-size: 13px; font-weight: 500; }"
            " QPushButton[velmoraChip=\"true\"]:hover { background: %3; }"
            " QPushButton[velmoraChip=\"true\"]:checked { background: %4; color: %5; border-color: %4; }")
            .arg(cssColor(s.onSurfaceVariant), cssColor(hc ? s.onSurface : s.outlineVariant),
                 cssColor(s.onSurface, 0.08), cssColor(s.secondaryContainer),
                 cssColor(s.onSecondaryContainer)));
    add(QStringLiteral("QLabel[velmoraCountChip=\"true\"] { background: %1; color: %2; border-radius: 9px; "
                       "padding: 1px 7px;"
                       " font-size: 11px; font-weight: 600; border: 1px solid %3; }")
            .arg(cssColor(s.secondaryContainer), cssColor(s.onSecondaryContainer),
                 cssColor(hc ? s.onSurface : s.secondaryContainer)));

    // Text fields.
    add(QStringLiteral(
            "QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QComboBox { background: %1; color: %2;"
            " border: %3px solid %4; border-radius: 4px; padding: 6px 8px; selection-background-color: %5;"
            " selection-color: %6; %7 }")
            .arg(cssColor(s.dark ? s.surfaceContainerHigh : s.surfaceContainerLowest), cssColor(s.onSurface))
            .arg(fieldBorderWidth)
            .arg(cssColor(fieldBorder), cssColor(s.primary), cssColor(s.onPrimary),
                 hc ? QStringLiteral("font-weight: 600;") : QString()));
    add(QStringLiteral(
            "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QComboBox:focus"
            " { border: %1px solid %2; padding: %3px %4px; }")
            .arg(fieldFocusedBorderWidth)
            .arg(cssColor(hc ? s.onSurface : s.primary))
            .arg(6 - (fieldFocusedBorderWidth - fieldBorderWidth))
            .arg(8 - (fieldFocusedBorderWidth - fieldBorderWidth)));

    // Combo boxes: the text field's look with a chevron. The platform's drop-down button (a
    // bevelled face and a divider beside the border) gives way to an undrawn drop-down area, and the
    // list opens under the field as a plain list in the menu colours.
    const QColor disabledChevron = disabledContent;
    add(QStringLiteral(
            "QComboBox { combobox-popup: 0; }"
            " QComboBox:disabled { color: %1; }"
            " QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right;"
            " width: 20px; border: none; background: transparent; }"
            " QComboBox::down-arrow { image: url(%2); width: 12px; height: 12px; }"
            " QComboBox::down-arrow:disabled { image: url(%3); }")
            .arg(cssColor(disabledContent), chevronImageFile(hc ? s.onSurface : s.onSurfaceVariant),
                 chevronImageFile(disabledChevron)));
    add(QStringLiteral(
            "QComboBox QAbstractItemView { background: %1; color: %2; border: %3px solid %4;"
            " selection-background-color: %5; selection-color: %6; outline: 0; padding: 4px 0; }"
            " QComboBox QAbstractItemView::item { padding: 6px 12px; min-height: 20px; border: none; }"
            " QComboBox QAbstractItemView::item:selected { background: %5; color: %6; }"
            " QComboBox QAbstractItemView::item:hover:!selected { background: %7; }")
            .arg(cssColor(s.surfaceContainer), cssColor(s.onSurface))
            .arg(fieldBorderWidth)
            .arg(cssColor(hc ? s.onSurface : s.outlineVariant), cssColor(s.secondaryContainer),
                 cssColor(s.onSecondaryContainer), cssColor(s.onSurface, 0.08)));

    // Check boxes.
    add(QStringLiteral("QCheckBox { color: %1; spacing: 6px; }").arg(cssColor(s.onSurface)));

    // Scroll bars: slim, rounded.
    add(QStringLiteral(
            "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
            " QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }"
            " QScrollBar::handle { background: %1; border-radius: 3px; min-height: 24px; min-width: 24px; }"
            " QScrollBar::handle:hover { background: %2; }"
            " QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }"
            " QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
            .arg(cssColor(s.onSurface, hc ? 0.7 : 0.25), cssColor(s.onSurface, hc ? 0.9 : 0.4)));

    // Menus.
    add(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; padding: 4px 0; }"
                       " QMenu::item { padding: 6px 24px; } QMenu::item:selected { background: %4; }")
            .arg(cssColor(s.surfaceContainer), cssColor(s.onSurface), cssColor(s.outlineVariant),
                 cssColor(s.onSurface, 0.08)));
    add(QStringLiteral("QMenu QWidget[velmoraMenuEntry=\"true\"]:hover { background: %1; }")
            .arg(cssColor(s.onSurface, 0.08)));
    // A menu opened from a top bar is the bar's child, yet drawn in the menu's colours: its labels
    // (a two-line entry's) take the menu's text and tones, not the bar's foreground, which on the
    // navy and black bars is white on a white menu.
    add(QStringLiteral("QWidget[velmoraAppBar=\"true\"] QMenu QLabel { color: %1; }").arg(cssColor(s.onSurface)));
    for (const auto& [name, color] : tones)
        add(QStringLiteral("QWidget[velmoraAppBar=\"true\"] QMenu QLabel[velmoraTone=\"%1\"] { color: %2; }")
                .arg(QLatin1String(name), cssColor(color)));

    // A disabled entry is greyed and does not light up under the pointer, so it cannot be taken for
    // one that works; a widget entry's labels grey with it, whatever their tone (after the tone rules
    // above, which it outranks).
    add(QStringLiteral("QMenu::item:disabled { color: %1; } QMenu::item:disabled:selected { background: transparent; }"
                       " QMenu QWidget[velmoraMenuEntry=\"true\"] QLabel:disabled,"
                       " QMenu QWidget[velmoraMenuEntry=\"true\"] QLabel[velmoraTone]:disabled { color: %1; }"
                       " QMenu QWidget[velmoraMenuEntry=\"true\"]:disabled:hover { background: transparent; }")
            .arg(cssColor(disabledContent)));

    // Snack bar.
    add(QStringLiteral("QFrame#velmoraSnackBar { background: %1; border-radius: 4px; border: %3px solid %4; }"
                       " QFrame#velmoraSnackBar QLabel { color: %2; font-size: 14px; }")
            .arg(cssColor(s.inverseSurface), cssColor(s.onInverseSurface))
            .arg(hc ? 1 : 0)
            .arg(cssColor(s.onInverseSurface)));

    // Bottom sheet and dialogs.
    add(QStringLiteral("QFrame#velmoraSheetPanel { background: %1; border-top-left-radius: %2px; "
                       "border-top-right-radius: %2px;"
                       " border: %3px solid %4; border-bottom: none; }")
            .arg(cssColor(material3 ? s.surfaceContainerLow : s.surface))
            .arg(sheetRadius)
            .arg(dialogEdgeWidth)
            .arg(cssColor(dialogEdge)));
    add(QStringLiteral("QFrame#velmoraSheetHandle { background: %1; border-radius: 2px; min-height: 4px; "
                       "max-height: 4px;"
                       " min-width: 32px; max-width: 32px; }")
            .arg(cssColor(s.onSurfaceVariant, 0.4)));

    // A weight of the widget's own (text_weight.h) wins over every weight above: a text style's,
    // a button's, a chip's (as specific as the most specific of them, and last).
    for (int weight = 100; weight <= 900; weight += 100)
        add(QStringLiteral("QWidget[velmoraWeight=\"%1\"] { font-weight: %1; }").arg(weight));

    return css.join(QLatin1Char('\n'));
}

}  // namespace velmora
