/*
 * Checks the themes that VelmoraThemes::forMode hands out and the text a mode is stored as. Qt
 * Test runs each slot by itself, and fromPrefs runs once for every row of fromPrefs_data. The
 * tests look at colours, sizes and style sheet text and create no widget, so the guiless main is
 * enough. They keep no state between them; what they share is the theme objects, which forMode
 * returns by reference.
 */
#include "velmora_design/velmora_themes.h"

#include <QTest>

using namespace velmora;

// The four themes and the stored form of a mode.
class TstThemes : public QObject {
    Q_OBJECT

private slots:
    void fromPrefs_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<VelmoraThemeMode>("mode");
        QTest::newRow("light") << QStringLiteral("light") << VelmoraThemeMode::light;
        QTest::newRow("dark") << QStringLiteral("dark") << VelmoraThemeMode::dark;
        QTest::newRow("classic") << QStringLiteral("classic") << VelmoraThemeMode::classic;
        QTest::newRow("high contrast") << QStringLiteral("highContrast") << VelmoraThemeMode::highContrast;
        // Text that names no mode falls back to light instead of failing. The match is exact, so
        // "Dark" with a capital is as unknown as "sepia".
        QTest::newRow("unknown reads light") << QStringLiteral("sepia") << VelmoraThemeMode::light;
        QTest::newRow("empty reads light") << QString() << VelmoraThemeMode::light;
        QTest::newRow("case matters") << QStringLiteral("Dark") << VelmoraThemeMode::light;
    }
    void fromPrefs() {
        QFETCH(QString, text);
        QFETCH(VelmoraThemeMode, mode);
        QCOMPARE(themeModeFromPrefs(text), mode);
    }

    // A name that one function writes and the other does not know would come back as light, and so
    // fail the comparison for the three other modes.
    void namesRoundTrip() {
        for (auto m : {VelmoraThemeMode::light, VelmoraThemeMode::dark, VelmoraThemeMode::classic,
                       VelmoraThemeMode::highContrast})
            QCOMPARE(themeModeFromPrefs(themeModeName(m)), m);
    }

    void seededSchemesComeFromTheNavySeed() {
        const auto& light = VelmoraThemes::forMode(VelmoraThemeMode::light).scheme;
        const auto& dark = VelmoraThemes::forMode(VelmoraThemeMode::dark).scheme;
        QVERIFY(!light.dark);
        QVERIFY(dark.dark);
        // Tonal palettes of one seed: dark primary is light primary's inverse and the other way round.
        QCOMPARE(light.inversePrimary, dark.primary);
        QCOMPARE(dark.inversePrimary, light.primary);
        // A blue hue near the navy's.
        QVERIFY(qAbs(light.primary.hslHue() - QColor(0x00, 0x1A, 0x4D).hslHue()) < 15);
        // lightness() runs from 0 to 255, so these bounds ask for a nearly white and a nearly
        // black surface without fixing the exact tone.
        QVERIFY(light.surface.lightness() > 240);
        QVERIFY(dark.surface.lightness() < 30);
    }

    void classicIsNavyMaterial2() {
        const VelmoraTheme& t = VelmoraThemes::forMode(VelmoraThemeMode::classic);
        QVERIFY(!t.material3);
        QCOMPARE(t.scheme.primary, QColor(0x00, 0x1A, 0x4D));
        QCOMPARE(t.scheme.scaffold, QColor(0xF5, 0xF5, 0xF5));
        QCOMPARE(t.scheme.appBar, QColor(0x00, 0x1A, 0x4D));
        QCOMPARE(t.scheme.onAppBar, QColor(Qt::white));
        QCOMPARE(t.cardRadius, 4);
        QCOMPARE(t.buttonRadius, 4);
        // No tertiary of its own: the soft tone is the secondary colour.
        QVERIFY(!t.scheme.hasTertiary);
        QCOMPARE(t.scheme.soft(), t.scheme.secondary);
    }

    void highContrastIsTheExplicitScheme() {
        const VelmoraTheme& t = VelmoraThemes::forMode(VelmoraThemeMode::highContrast);
        const auto& s = t.scheme;
        QCOMPARE(s.primary, QColor(Qt::black));
        QCOMPARE(s.onPrimary, QColor(Qt::white));
        QCOMPARE(s.secondaryContainer, QColor(0xE0, 0xE0, 0xE0));
        QCOMPARE(s.error, QColor(0x8B, 0x00, 0x00));  // darker than #B71C1C, which reads at 6.6:1 on white
        QCOMPARE(s.surface, QColor(Qt::white));
        QCOMPARE(s.onSurface, QColor(Qt::black));
        QCOMPARE(s.outlineVariant, QColor(0x42, 0x42, 0x42));
        QCOMPARE(s.inverseSurface, QColor(Qt::black));
        QCOMPARE(s.inversePrimary, QColor(Qt::white));
        QCOMPARE(s.appBar, QColor(Qt::black));
        QCOMPARE(t.fieldBorderWidth, 2);
        QCOMPARE(t.fieldFocusedBorderWidth, 3);
        QCOMPARE(t.divider, QColor(Qt::black));
    }

    void themesAreBuiltOnce() {
        // The addresses are compared, not the contents: a theme built afresh on each call would
        // fail here even with equal colours.
        QCOMPARE(&VelmoraThemes::forMode(VelmoraThemeMode::dark),
                 &VelmoraThemes::forMode(VelmoraThemeMode::dark));
    }

    void styleSheetStylesTheKitProperties() {
        for (auto m : {VelmoraThemeMode::light, VelmoraThemeMode::dark, VelmoraThemeMode::classic,
                       VelmoraThemeMode::highContrast}) {
            const QString css = VelmoraThemes::forMode(m).styleSheet();
            // Each needle is a piece of a selector, matched as literal text including its quotes.
            // A kit property with no selector in the sheet would leave its widgets unstyled
            // without any error, so the missing needle itself is the failure message.
            for (const char* needle :
                 {"velmoraText=\"titleLarge\"", "velmoraTone=\"primary\"", "velmoraCard=\"true\"",
                  "velmoraButton=\"filled\"", "#velmoraSnackBar", "#velmoraSheetPanel"})
                QVERIFY2(css.contains(QLatin1String(needle)), needle);
        }
    }
};

QTEST_GUILESS_MAIN(TstThemes)
#include "tst_themes.moc"
