/*
 * Checks that the chosen theme is read from and written to the preferences, and that it reaches
 * the colours, fonts and icons of real widgets. The tests share one service object and differ in
 * the preferences file under it: each run gets an unused file and a reset service, then usually
 * calls init() to read the file and setMode() to change and store the mode. The widget tests show
 * a window, let the event loop run until the styling has arrived, and compare palettes or grabbed
 * pixels with the colour scheme of the mode. One table of modes drives most of them.
 */
#include "platform/preferences/preferences.h"
#include "velmora_design/disabled_colors.h"
#include "velmora_design/two_line_menu_entry.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace velmora;
using kelvanto::Preferences;

// The chosen theme: how it is read, stored and applied to open windows.
class TstThemeService : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and again before every data row. The counter
    // gives each of those runs a file name of its own, prefs-1.ini, prefs-2.ini and so on, so a
    // mode stored by one row cannot be read by the next. The reset is needed as well, because the
    // service is a single object that lives on between tests.
    void init() {
        QVERIFY(m_dir.isValid());
        Preferences::useFile(m_dir.filePath(QStringLiteral("prefs-%1.ini").arg(++m_run)));
        VelmoraThemeService::resetForTests();
    }

    void storedMode_data() {
        QTest::addColumn<QVariant>("stored");  // invalid: nothing stored
        QTest::addColumn<VelmoraThemeMode>("mode");
        QTest::addColumn<bool>("hasStored");
        // The default-constructed QVariant is invalid, which the test takes as "write nothing".
        // That is different from the last row, whose QVariant holds a QString and is therefore
        // valid, so the key does get written.
        QTest::newRow("nothing stored") << QVariant() << VelmoraThemeMode::light << false;
        QTest::newRow("dark") << QVariant(QStringLiteral("dark")) << VelmoraThemeMode::dark << true;
        QTest::newRow("high contrast")
            << QVariant(QStringLiteral("highContrast")) << VelmoraThemeMode::highContrast << true;
        QTest::newRow("unknown reads light, still stored")
            << QVariant(QStringLiteral("neon")) << VelmoraThemeMode::light << true;
        QTest::newRow("empty text reads light, still stored")
            << QVariant(QString()) << VelmoraThemeMode::light << true;
    }
    void storedMode() {
        QFETCH(QVariant, stored);
        QFETCH(VelmoraThemeMode, mode);
        QFETCH(bool, hasStored);
        // Must come before init(), which is what reads the key. With "neon" stored, init() falls
        // back to light, yet hasStoredMode() is true: it tells whether the key is there, not
        // whether its text names a mode.
        if (stored.isValid()) Preferences::setString(QStringLiteral("velmora_theme_mode"), stored.toString());
        auto& service = VelmoraThemeService::instance();
        service.init();
        QCOMPARE(service.mode(), mode);
        QCOMPARE(service.hasStoredMode(), hasStored);
    }

    void firstStartRuleStoresDark() {
        auto& service = VelmoraThemeService::instance();
        service.init();
        // The rule is spelled out here by the caller; init() alone leaves a first start in light
        // with nothing stored. The file is new, so the condition holds and setMode() runs, and
        // since init() came first the choice is written.
        if (!service.hasStoredMode()) service.setMode(VelmoraThemeMode::dark);
        QCOMPARE(Preferences::string(QStringLiteral("velmora_theme_mode")), QStringLiteral("dark"));
        QVERIFY(service.hasStoredMode());
    }

    void storedChoiceSurvivesRestart() {
        auto& service = VelmoraThemeService::instance();
        service.init();
        service.setMode(VelmoraThemeMode::classic);
        // Resets the service in place, so the reference taken above stays usable, and leaves the
        // preferences file alone. The light mode seen next shows that the choice was forgotten in
        // memory, so the classic read after the second init() can only have come from the file.
        VelmoraThemeService::resetForTests();  // the program ends…
        QCOMPARE(service.mode(), VelmoraThemeMode::light);
        service.init();  // …and starts again
        QCOMPARE(service.mode(), VelmoraThemeMode::classic);
        QVERIFY(service.hasStoredMode());
    }

    void setModeBeforeInitHoldsForThisRunOnly() {
        auto& service = VelmoraThemeService::instance();
        QSignalSpy changed(&service, &VelmoraThemeService::modeChanged);
        // There is deliberately no init() before this call. The mode changes and is announced
        // once, but neither the key nor hasStoredMode() shows a trace of it, so code that sets a
        // mode this early leaves the user's stored choice untouched.
        service.setMode(VelmoraThemeMode::dark);
        QCOMPARE(service.mode(), VelmoraThemeMode::dark);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!Preferences::contains(QStringLiteral("velmora_theme_mode")));
        QVERIFY(!service.hasStoredMode());
    }

    // Four further tests below call this function for their own rows, so a mode added here is
    // tried by all of them, and each of them must fetch the "mode" column.
    void everyModeRestylesAnOpenWindow_data() {
        QTest::addColumn<VelmoraThemeMode>("mode");
        QTest::newRow("light") << VelmoraThemeMode::light;
        QTest::newRow("dark") << VelmoraThemeMode::dark;
        QTest::newRow("classic") << VelmoraThemeMode::classic;
        QTest::newRow("high contrast") << VelmoraThemeMode::highContrast;
    }
    void everyModeRestylesAnOpenWindow() {
        QFETCH(VelmoraThemeMode, mode);
        auto& service = VelmoraThemeService::instance();
        // Without init() the two mode changes below would not be stored.
        service.init();
        // Start from a different theme, so the switch is visible.
        service.setMode(mode == VelmoraThemeMode::dark ? VelmoraThemeMode::light : VelmoraThemeMode::dark);

        QWidget window;
        auto* col = new QVBoxLayout(&window);
        // One label is given a colour role and the other none, so the test covers both the
        // explicit role and the default text colour. The role must also leave the text style
        // alone, hence the check for 22 pixels at the end.
        auto* label = makeLabel(QStringLiteral("Primary"), TextStyle::titleLarge, "primary", &window);
        auto* plain = new QLabel(QStringLiteral("Plain"), &window);
        col->addWidget(label);
        col->addWidget(plain);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        service.setMode(mode);
        const VelmoraColorScheme& s = VelmoraThemes::forMode(mode).scheme;
        QCOMPARE(VelmoraThemes::current().mode, mode);
        // The QTRY forms run the event loop until the colour matches or time runs out, so the test
        // does not require the open window to be restyled before setMode() returns.
        QTRY_COMPARE(window.palette().color(QPalette::Window), s.scaffold);
        QTRY_COMPARE(plain->palette().color(QPalette::WindowText), s.onSurface);
        QTRY_COMPARE(label->palette().color(QPalette::WindowText), s.primary);
        QCOMPARE(label->font().pixelSize(), 22);
    }

    // A combo box is drawn as one of the kit's text fields: a single border, a chevron at its end
    // and no drop-down button beside it (whose divider shows as a column of non-field pixels
    // running the field's height); its list opens with padded rows.
    void comboBoxLooksLikeATextField_data() { everyModeRestylesAnOpenWindow_data(); }
    void comboBoxLooksLikeATextField() {
        QFETCH(VelmoraThemeMode, mode);
        auto& service = VelmoraThemeService::instance();
        service.init();
        service.setMode(mode);
        QWidget window;
        auto* col = new QVBoxLayout(&window);
        auto* combo = new QComboBox(&window);
        combo->addItems({QStringLiteral("First"), QStringLiteral("Second")});
        col->addWidget(combo);
        window.resize(260, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QImage image = combo->grab().toImage();
        // Skips the border and two pixels more on every side, so that neither the frame nor its
        // softened edge is taken for a divider.
        const int inset = VelmoraThemes::forMode(mode).fieldBorderWidth + 2;
        // The reference for the field's own colour: the middle of the first row inside the border.
        // All other pixels are judged against it, so the test needs no colour from the theme.
        const QColor field = image.pixelColor(image.width() / 2, inset);
        // Adds up the differences of the three channels, and more than 60 counts as another
        // colour. Against a white field, a grey of 240 differs by 45 and passes as field, while
        // one of 230 differs by 75 and is marked.
        const auto differs = [&](int x, int y) {
            const QColor c = image.pixelColor(x, y);
            return qAbs(c.red() - field.red()) + qAbs(c.green() - field.green()) +
                       qAbs(c.blue() - field.blue()) >
                   60;
        };
        const int rows = image.height() - 2 * inset;
        bool chevron = false;
        for (int x = inset; x < image.width() - inset; ++x) {
            int marked = 0;
            for (int y = inset; y < image.height() - inset; ++y) marked += differs(x, y) ? 1 : 0;
            // Text and chevron mark only part of a column, a divider nearly all of it. In an image
            // 40 pixels high with an inset of 3 there are 34 rows, the limit is 25, and a column
            // with 25 or more marked pixels fails.
            QVERIFY2(marked < rows * 3 / 4,
                     qPrintable(QStringLiteral("a divider at x=%1 of %2").arg(x).arg(image.width())));
            // Only marks in the last 24 columns count as the chevron, so the item's text at the
            // other end cannot stand in for it.
            if (x >= image.width() - 24 && marked > 0) chevron = true;
        }
        QVERIFY(chevron);

        QVERIFY(qobject_cast<QStyledItemDelegate*>(combo->itemDelegate()));
        // The row must exceed the height of a line of text by at least 12 pixels, which is what
        // makes it padded.
        QVERIFY2(combo->view()->sizeHintForRow(0) >= combo->fontMetrics().height() + 12,
                 qPrintable(QString::number(combo->view()->sizeHintForRow(0))));
    }

    // A menu opened from a top bar's button is the bar's child: its two-line entries still read in
    // the menu's colours, not in the bar's foreground (white on the navy and black bars).
    void aTopBarsMenuKeepsTheMenusColours_data() { everyModeRestylesAnOpenWindow_data(); }
    void aTopBarsMenuKeepsTheMenusColours() {
        QFETCH(VelmoraThemeMode, mode);
        auto& service = VelmoraThemeService::instance();
        service.init();
        service.setMode(mode);
        QWidget bar;
        bar.setProperty("velmoraAppBar", true);
        auto* more = new QToolButton(&bar);
        // The chain of parents, menu to button to bar, is the point of the test: it is the path by
        // which the bar's styling could reach the menu's entries.
        auto* menu = new QMenu(more);
        menu->addAction(QStringLiteral("Add to group…"));
        QWidgetAction* entry = addTwoLineMenuEntry(menu, QStringLiteral("link"), QStringLiteral("Find the real company…"),
                                                   QStringLiteral("Match to Companies House"));
        auto* barLabel = new QLabel(QStringLiteral("Title"), &bar);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // popup() returns at once, whereas exec() would hold the test here until the menu closed.
        menu->popup(QPoint(0, 0));
        QVERIFY(QTest::qWaitForWindowExposed(menu));

        const VelmoraColorScheme& s = VelmoraThemes::forMode(mode).scheme;
        const QList<QLabel*> texts = entry->defaultWidget()->findChildren<QLabel*>();
        // Also guards the indexing below, since a failed comparison leaves the function. The first
        // label found is the entry's title and the second its smaller line, so the order of the
        // two in the entry matters here.
        QCOMPARE(texts.size(), 2);
        QTRY_COMPARE(texts.at(0)->palette().color(QPalette::WindowText), s.onSurface);
        QCOMPARE(texts.at(1)->palette().color(QPalette::WindowText), s.onSurfaceVariant);
        // The counter-check: the bar's foreground does reach a label that sits directly in it, so
        // the menu's colours above are not right merely because the bar was never styled.
        QCOMPARE(barLabel->palette().color(QPalette::WindowText), s.onAppBar);
        menu->hide();
    }

    // A top bar colours its buttons in its own foreground, yet a button toned for a status ("Won",
    // "Lost") keeps that tone, text and icon, in the shade that reads on the bar; a toned menu entry
    // ("Delete deal") reads in its tone.
    void aTopBarKeepsAButtonsStatusTone_data() { everyModeRestylesAnOpenWindow_data(); }
    void aTopBarKeepsAButtonsStatusTone() {
        QFETCH(VelmoraThemeMode, mode);
        auto& service = VelmoraThemeService::instance();
        service.init();
        service.setMode(mode);
        QWidget bar;
        bar.setProperty("velmoraAppBar", true);
        auto* row = new QHBoxLayout(&bar);
        QPushButton* won =
            makeButton(QStringLiteral("Won"), ButtonKind::text, QStringLiteral("emoji_events"), &bar);
        setTone(won, "success");
        QPushButton* lost =
            makeButton(QStringLiteral("Lost"), ButtonKind::text, QStringLiteral("cancel"), &bar);
        setTone(lost, "error");
        QPushButton* plain =
            makeButton(QStringLiteral("Plain"), ButtonKind::text, QStringLiteral("add"), &bar);
        for (QPushButton* b : {won, lost, plain}) row->addWidget(b);
        // By now all three buttons are children of the bar and two of them carry a tone, so this
        // covers toned and plain buttons together.
        placeOnAppBar(&bar);
        auto* more = new QToolButton(&bar);
        auto* menu = new QMenu(more);
        QWidgetAction* del = addTonedMenuEntry(menu, QStringLiteral("delete_outline"),
                                               QStringLiteral("Delete"), ColorRole::error, "error");
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        menu->popup(QPoint(0, 0));
        QVERIFY(QTest::qWaitForWindowExposed(menu));

        const VelmoraColorScheme& s = VelmoraThemes::forMode(mode).scheme;
        // Looks for one fully opaque pixel of exactly the given colour. The softened edges of a
        // glyph are partly transparent and may be rounded to other values, so they are passed
        // over; one solid pixel inside the shape is enough.
        const auto drawsIn = [](const QIcon& icon, const QColor& color) {
            const QImage image = icon.pixmap(24, 24).toImage();
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixelColor(x, y).alpha() == 255 && image.pixelColor(x, y).rgb() == color.rgb())
                        return true;
            return false;
        };
        QTRY_COMPARE(won->palette().color(QPalette::ButtonText), s.appBarSuccess);
        QCOMPARE(lost->palette().color(QPalette::ButtonText), s.appBarError);
        QCOMPARE(plain->palette().color(QPalette::ButtonText), s.onAppBar);
        QVERIFY(drawsIn(won->icon(), s.appBarSuccess));
        QVERIFY(drawsIn(lost->icon(), s.appBarError));
        QVERIFY(drawsIn(plain->icon(), s.onAppBar));
        const QLabel* delText = del->defaultWidget()->findChild<QLabel*>();
        QVERIFY(delText);
        // The entry belongs to a menu, not to the bar's surface, so it is expected in the scheme's
        // ordinary error colour and not in the bar's shade of it that the "Lost" button takes.
        QTRY_COMPARE(delText->palette().color(QPalette::WindowText), s.error);
        QCOMPARE(del->defaultWidget()->findChild<IconLabel*>()->effectiveColor(), s.error);
        menu->hide();
    }

    // A disabled menu entry, plain or of two lines, is drawn in the disabled grey, not the working
    // entries' text colour; a disabled filled button's text and icon are drawn in it too (in the dark
    // theme the icon's own colour faded vanished on the greyed face).
    void disabledEntriesAndButtonsAreGreyed_data() { everyModeRestylesAnOpenWindow_data(); }
    void disabledEntriesAndButtonsAreGreyed() {
        QFETCH(VelmoraThemeMode, mode);
        auto& service = VelmoraThemeService::instance();
        service.init();
        service.setMode(mode);
        const VelmoraTheme& theme = VelmoraThemes::forMode(mode);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        QPushButton* saved =
            makeButton(QStringLiteral("Saved"), ButtonKind::filled, QStringLiteral("check"), &window);
        saved->setEnabled(false);
        column->addWidget(saved);
        auto* menu = new QMenu(&window);
        QAction* working = menu->addAction(QStringLiteral("Open lead"));
        QAction* off = menu->addAction(QStringLiteral("Find email"));
        off->setEnabled(false);
        QWidgetAction* offTwoLine = addTwoLineMenuEntry(menu, QStringLiteral("link"), QStringLiteral("Promote"),
                                                        QStringLiteral("Needs an email"));
        offTwoLine->setEnabled(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        menu->popup(window.mapToGlobal(QPoint(0, 0)));
        QVERIFY(QTest::qWaitForWindowExposed(menu));

        const QColor grey = disabledColors(theme).content;
        // Searches a part of an image for one pixel of exactly this colour, leaving alpha out of
        // the comparison. Both ends are included because QRect::bottom() and right() are the last
        // row and column: a rectangle of 24 by 24 at the origin runs from 0 to 23.
        const auto holds = [](const QImage& image, const QRect& rect, const QColor& color) {
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                for (int x = rect.left(); x <= rect.right(); ++x)
                    if (image.pixelColor(x, y).rgb() == color.rgb()) return true;
            return false;
        };
        QTRY_COMPARE(saved->palette().color(QPalette::Disabled, QPalette::ButtonText).rgb(), grey.rgb());
        // Asks the icon for its disabled pixmap, the one a disabled button draws. Checking the
        // palette alone would miss an icon that kept a colour of its own.
        QVERIFY(holds(saved->icon().pixmap(24, 24, QIcon::Disabled).toImage(), QRect(0, 0, 24, 24), grey));
        for (QLabel* text : offTwoLine->defaultWidget()->findChildren<QLabel*>())
            QTRY_COMPARE(text->palette().color(QPalette::Disabled, QPalette::WindowText).rgb(), grey.rgb());
        QCOMPARE(offTwoLine->defaultWidget()->findChild<IconLabel*>()->effectiveColor().rgb(), grey.rgb());
        const QImage drawn = menu->grab().toImage();
        const qreal ratio = drawn.devicePixelRatio();
        // actionGeometry() is in logical pixels and the grabbed image in device pixels. At a ratio
        // of 2, an entry at y 30 that is 24 high is found in the image at y 60, 48 high.
        const auto rectOf = [menu, ratio](QAction* a) {
            const QRect r = menu->actionGeometry(a);
            return QRect(r.topLeft() * ratio, r.size() * ratio);
        };
        // The working entry shows that the search does find a text colour in this grab. Without
        // it, the last check, that the disabled entry holds no pixel of that colour, could pass
        // for the wrong reason.
        QVERIFY(holds(drawn, rectOf(working), theme.scheme.onSurface));
        QVERIFY(holds(drawn, rectOf(off), grey));
        QVERIFY(!holds(drawn, rectOf(off), theme.scheme.onSurface));
        menu->hide();
    }

    // A weight a screen sets on a widget's font stays under the theme's style sheet, which gives
    // each text style and the buttons a weight of their own; a font set without a weight leaves
    // the style's. Checked as the widget first shows and again after the theme changes.
    void aWeightSetOnAWidgetOutlastsTheTheme_data() {
        QTest::addColumn<bool>("button");
        QTest::addColumn<int>("style");  // of a label; for a button, -1 makes it a filter chip
        QTest::addColumn<int>("weight");  // 0: a font of another size, no weight set
        QTest::addColumn<int>("lightWeight");
        QTest::addColumn<int>("contrastWeight");
        QTest::newRow("a card title made bold") << false << int(TextStyle::labelLarge) << 700 << 700 << 700;
        QTest::newRow("a small figure made semi-bold") << false << int(TextStyle::bodySmall) << 600 << 600 << 600;
        QTest::newRow("a heading made medium") << false << int(TextStyle::titleLarge) << 500 << 500 << 500;
        QTest::newRow("a button made bold") << true << 0 << 700 << 700 << 700;
        QTest::newRow("a chip made bold") << true << -1 << 700 << 700 << 700;
        // The only row whose two expected weights differ: with no weight set, the label follows
        // its style from 400 in light to 700 in high contrast. In the other rows the weight set by
        // hand must win in both themes.
        QTest::newRow("a label only resized keeps its style's weight")
            << false << int(TextStyle::titleLarge) << 0 << 400 << 700;
    }
    void aWeightSetOnAWidgetOutlastsTheTheme() {
        QFETCH(bool, button);
        QFETCH(int, style);
        QFETCH(int, weight);
        QFETCH(int, lightWeight);
        QFETCH(int, contrastWeight);
        auto& service = VelmoraThemeService::instance();
        service.init();
        service.setMode(VelmoraThemeMode::light);

        QWidget window;
        auto* col = new QVBoxLayout(&window);
        // The cast gives both branches of the conditional one type; pointers to two different
        // widget classes would not compile.
        QWidget* shown = button ? static_cast<QWidget*>(new QPushButton(QStringLiteral("Save"), &window))
                                : makeLabel(QStringLiteral("Pipeline by stage"), TextStyle(style), nullptr, &window);
        if (button && style < 0) shown->setProperty("velmoraChip", true);
        // As screens do: the widget's font, changed, set back before the widget shows.
        QFont f = shown->font();
        // QFont remembers which of its attributes were set explicitly. Here the weight becomes one
        // of them; in the other branch only the size does, so the weight still counts as not
        // chosen.
        if (weight)
            f.setWeight(QFont::Weight(weight));
        else
            f.setPixelSize(19);
        shown->setFont(f);
        col->addWidget(shown);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A plain comparison, so the weight must already be right once the window is exposed; the
        // checks after a theme change may wait for it.
        QCOMPARE(shown->font().weight(), lightWeight);

        service.setMode(VelmoraThemeMode::highContrast);
        QTRY_COMPARE(shown->font().weight(), contrastWeight);
        // Going back matters for the label that was only resized: its 700 from high contrast must
        // not stick as if a screen had set it, but return to 400.
        service.setMode(VelmoraThemeMode::light);
        QTRY_COMPARE(shown->font().weight(), lightWeight);
    }

private:
    // One directory serves the whole run and is removed with its files when the test object is
    // destroyed; the counter below keeps the file names apart.
    QTemporaryDir m_dir;
    int m_run = 0;
};

// With the widget headers included, this main() creates a QApplication, which the windows and
// menus above need. The moc include after it is required because a class with Q_OBJECT is defined
// in a source file.
QTEST_MAIN(TstThemeService)
#include "tst_theme_service.moc"
