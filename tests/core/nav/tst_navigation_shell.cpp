/*
 * Checks the navigation shell from its pure functions up: how a rights predicate becomes sections
 * and a home destination, how the scaffold, rail and drawer present them, and how the navigator
 * keeps its stack of routes. Preferences, shell services, the test clock and the theme are shared
 * by the whole process, so init() resets the first two before each run and the tests that change
 * the others clear them again. Tests with a _data twin run once per row. Those that measure
 * geometry first show the widget and wait until it is exposed, because sizes and positions mean
 * little before layout.
 */
#include "await_task.h"
#include "fake_token_store.h"

#include "core/auth/auth_service.h"
#include "core/health/new_leads_service.h"
#include "core/nav/app_destination.h"
#include "core/nav/app_nav_drawer.h"
#include "core/nav/app_scaffold.h"
#include "core/nav/nav_icon.h"
#include "core/nav/navigator.h"
#include "core/nav/sectioned_rail.h"
#include "core/nav/shell_services.h"
#include "core/nav/top_bar.h"
#include "core/util/clock.h"
#include "platform/preferences/preferences.h"
#include "velmora_design/velmora_colors.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {
// The list is taken by value so that the coroutine frame holds its own copy. With nothing to
// await, the body runs to its end within the call and the task comes back finished.
QCoro::Task<QList<BoardItem>> serve(QList<BoardItem> items) {
    co_return items;
}
// The predicate must be a real function that says yes: an empty one means the rights are unknown
// and leaves settings only.
const QList<NavSection> allSections() {
    return kelvanto::visibleSections([](const QString&) { return true; });
}
// The lines a tooltip shows, as a person reads them.
QStringList toolTipLines(const QString& toolTip) {
    QTextDocument doc;
    doc.setHtml(toolTip);
    // Splits on a newline and on U+2028, the Unicode line separator, so that both a new paragraph
    // and a break inside one end a line.
    return doc.toPlainText().split(QRegularExpression(QStringLiteral("[\\n\\x{2028}]")));
}
// Keeps the order of the sections, so comparing the result checks their order as well as which
// ones are there.
QStringList titlesOf(const QList<NavSection>& sections) {
    QStringList t;
    for (const NavSection& s : sections) t << s.title;
    return t;
}
}  // namespace

// Qt Test runs each private slot as a test. The temporary directory is a member so that the
// preferences file outlives every shell a test builds and goes away with the test object.
class TestNavigationShell : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    // Runs before each test and each data row. The store is pointed at the temporary file before
    // clear(), so that it is this file that gets emptied; a pin or a collapsed section left by one
    // test would otherwise change the rail in the next.
    void init() {
        Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        Preferences::store().clear();
        ShellServices::set({});
    }

    // The last column counts destinations over all sections together, with settings in every row:
    // "watch" gives watch and settings, so 2; "leads" and "imports" give those two and settings,
    // so 3.
    void visibleSections_data() {
        QTest::addColumn<QStringList>("screens");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<int>("destinations");
        QTest::newRow("watch only") << QStringList{QStringLiteral("watch")} << true
                                    << QStringList{QStringLiteral("Due Diligence"), QStringLiteral("Admin")} << 2;
        // Here known is false, so the predicate stays empty, while the next row has a predicate
        // that refuses every screen. The two differ inside the function but must give the same
        // result.
        QTest::newRow("rights unknown: settings only") << QStringList{} << false << QStringList{QStringLiteral("Admin")} << 1;
        QTest::newRow("nothing granted") << QStringList{} << true << QStringList{QStringLiteral("Admin")} << 1;
        QTest::newRow("leads and imports")
            << QStringList{QStringLiteral("leads"), QStringLiteral("imports")} << true
            << QStringList{QStringLiteral("Sales"), QStringLiteral("Admin")} << 3;
    }
    void visibleSections() {
        QFETCH(QStringList, screens);
        QFETCH(bool, known);
        QFETCH(QStringList, titles);
        QFETCH(int, destinations);
        CanSeeScreen canSee;
        if (known) canSee = [screens](const QString& n) { return screens.contains(n); };
        const auto sections = kelvanto::visibleSections(canSee);
        QCOMPARE(titlesOf(sections), titles);
        int count = 0;
        // The titles alone would not notice an extra or a lost destination inside a section that
        // is rightly there; the sum does.
        for (const auto& s : sections) count += int(s.destinations.size());
        QCOMPARE(count, destinations);
    }

    // Covers the three outcomes: the preferred screen when everything is allowed, the one allowed
    // screen when the preferred one is not, and settings when the rights are unknown.
    void homeDestination() {
        QCOMPARE(kelvanto::homeDestination([](const QString&) { return true; }), AppDestination::topContacts);
        QCOMPARE(kelvanto::homeDestination([](const QString& n) { return n == QLatin1String("reports"); }),
                 AppDestination::reports);
        QCOMPARE(kelvanto::homeDestination({}), AppDestination::settings);
    }

    // Nobody signed in: the shell shows settings only, never every destination.
    void unknownRightsShowSettingsOnly() {
        // Nobody signs in on this service, so the scaffold has no rights to go by when it works
        // out its sections.
        AuthService auth(std::make_shared<FakeTokenStore>(), AuthServiceOptions{});
        AppScaffold shell(AppDestination::settings, auth, new TopBar(QStringLiteral("Settings")), new QWidget);
        QCOMPARE(titlesOf(shell.sections()), QStringList{QStringLiteral("Admin")});
    }

    void widthChoosesRailOrDrawer() {
        AuthService auth(std::make_shared<FakeTokenStore>(), AuthServiceOptions{});
        auto* bar = new TopBar(QStringLiteral("Settings"));
        AppScaffold shell(AppDestination::settings, auth, bar, new QWidget);
        shell.resize(759, 600);
        // A hidden widget gets its resize event only when it is shown, so show() has to come
        // before the first look at the layout.
        shell.show();
        QVERIFY(!shell.isWide());
        QVERIFY(bar->leading());  // the menu button
        shell.openDrawer();
        QVERIFY(shell.drawer()->isOpen());
        QCOMPARE(shell.drawer()->selectedEntry(), std::optional<AppDestination>(AppDestination::settings));
        // The limit is 760 px: 759 is still narrow and 760 is already wide. The drawer is open as
        // the window crosses it, so the switch to the rail is checked from that state too.
        shell.resize(760, 600);
        QVERIFY(shell.isWide());
        QVERIFY(!bar->leading());
        QVERIFY(shell.rail()->isVisible());
    }

    void pinAndSectionCollapseAreRemembered() {
        AuthService auth(std::make_shared<FakeTokenStore>(), AuthServiceOptions{});
        {
            AppScaffold shell(AppDestination::settings, auth, new TopBar(QStringLiteral("Settings")), new QWidget);
            QVERIFY(!shell.isRailPinned());
            shell.setRailPinned(true);
            QCOMPARE(shell.rail()->width(), 200);
        }
        // The first shell was destroyed at the end of the block above, so the pin cannot come from
        // that object and must have been stored outside it.
        AppScaffold again(AppDestination::settings, auth, new TopBar(QStringLiteral("Settings")), new QWidget);
        QVERIFY(again.isRailPinned());

        // Collapsing the section that holds the shown screen keeps its tiles and hides the chevron.
        const QList<NavSection> all = kelvanto::visibleSections([](const QString&) { return true; });
        // The shown screen, leads, belongs to the Sales section that is about to be collapsed;
        // that is what keeps its tiles in place.
        SectionedRail rail(AppDestination::leads, all, true, nullptr);
        rail.show();
        QTest::mouseClick(rail.findChild<QWidget*>(QStringLiteral("railHeader_Sales")), Qt::LeftButton);
        // The preference lists the titles of the collapsed sections, so renaming a section or this
        // key would lose what users had collapsed.
        QCOMPARE(Preferences::stringList(QStringLiteral("nav_sections_collapsed_v1")), QStringList{QStringLiteral("Sales")});
        // QTRY_VERIFY runs the event loop between tries, so a tile or chevron that comes or goes
        // through a queued event is still seen.
        QTRY_VERIFY(rail.findChild<QWidget*>(QStringLiteral("railTile_pipeline")));
        QTRY_VERIFY(!rail.findChild<QWidget*>(QStringLiteral("railChevron_Sales")));
        // On another screen the same collapsed section shows no tiles.
        SectionedRail onWatch(AppDestination::watch, all, true, nullptr);
        // This rail is built after the click, so it starts from the stored set. It needs no
        // show(), since findChild looks through the object tree and not at what is visible.
        QVERIFY(!onWatch.findChild<QWidget*>(QStringLiteral("railTile_pipeline")));
        QVERIFY(onWatch.findChild<QWidget*>(QStringLiteral("railTile_watch")));
        // A collapsed rail ignores the set.
        SectionedRail narrow(AppDestination::watch, all, false, nullptr);
        QVERIFY(narrow.findChild<QWidget*>(QStringLiteral("railTile_pipeline")));
    }

    void leadsTileHighlights() {
        // 16 December 2026 is a Wednesday, so the previous working day is Tuesday the 15th. Both
        // leads below, one from each day, count as new, and only the first carries the flag for
        // attention, which gives the two reasons expected further down.
        const QDateTime now = QDateTime(QDate(2026, 12, 16), QTime(10, 0));
        Clock::setForTests([now] { return now; });
        const QList<BoardItem> leads = {BoardItem{QStringLiteral("2026-12-16T08:00:00Z"), true},
                                        BoardItem{QStringLiteral("2026-12-15T09:00:00Z"), false}};
        // The first loader serves the leads and the second the deals: the single flagged item
        // without a time shows up as the pipeline's only reason.
        NewLeadsService service([leads] { return serve(leads); }, [] { return serve({BoardItem{{}, true}}); });
        // The check has to finish before the rail is built, so that the rail finds the results
        // there from the start.
        awaitTask(service.check());
        const QList<NavSection> all = kelvanto::visibleSections([](const QString&) { return true; });
        SectionedRail rail(AppDestination::watch, all, true, &service);
        QCOMPARE(rail.highlightReasons(AppDestination::leads),
                 (QStringList{QStringLiteral("2 new leads since the previous working day"),
                              QStringLiteral("1 lead needs attention")}));
        QCOMPARE(rail.highlightReasons(AppDestination::pipeline), QStringList{QStringLiteral("1 deal needs attention")});
        QVERIFY(rail.highlightReasons(AppDestination::reports).isEmpty());
        QWidget* tile = rail.findChild<QWidget*>(QStringLiteral("railTile_leads"));
        QVERIFY(tile->property("highlighted").toBool());
        // The tooltip must carry the same reasons in the same order, one to a line, once its
        // markup is read as text.
        QCOMPARE(toolTipLines(tile->toolTip()), rail.highlightReasons(AppDestination::leads));

        // The narrow window's drawer has no such highlight: on the shown destination and off it,
        // its entries read in the theme's own colours, as every other entry does.
        QWidget window;
        window.resize(640, 600);
        // With settings shown, none of the three entries below is the chosen one; with leads
        // shown, only "leads" is. Both text colours are therefore checked.
        for (const AppDestination shown : {AppDestination::settings, AppDestination::leads}) {
            AppNavDrawer drawer(shown, all, &window);
            for (const QString& name : {QStringLiteral("leads"), QStringLiteral("pipeline"), QStringLiteral("reports")}) {
                auto* entry = drawer.findChild<QPushButton*>(QStringLiteral("drawerEntry_") + name);
                QVERIFY(entry);
                const bool chosen = destinationName(shown) == name;
                const QColor text = velmora::VelmoraThemes::color(chosen ? velmora::ColorRole::onSecondaryContainer
                                                                         : velmora::ColorRole::onSurfaceVariant);
                QVERIFY2(entry->styleSheet().contains(QStringLiteral("color: ") + velmora::cssColor(text) + u';'),
                         qPrintable(name + QStringLiteral(": ") + entry->styleSheet()));
                // The rail's highlight colour must not appear anywhere in the entry's style, not
                // only be missing from its text colour.
                QVERIFY(!entry->styleSheet().contains(velmora::cssColor(highlightColor())));
                QVERIFY(entry->toolTip().isEmpty());
            }
        }
        Clock::setForTests({});
    }

    // The screen beside the open drawer is plainly dimmed, in a light and in a dark theme.
    void drawerDimsTheScreenBesideIt_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << int(velmora::VelmoraThemeMode::light);
        QTest::newRow("dark") << int(velmora::VelmoraThemeMode::dark);
    }
    void drawerDimsTheScreenBesideIt() {
        QFETCH(int, mode);
        // Starts from a fresh theme service, so that a mode set earlier cannot leak into this row.
        velmora::VelmoraThemeService::resetForTests();
        velmora::VelmoraThemeService::instance().setMode(velmora::VelmoraThemeMode(mode));
        QWidget window;
        // With this attribute the widget paints its style sheet background, so the grabbed pixel
        // really holds the theme's surface colour.
        window.setAttribute(Qt::WA_StyledBackground, true);
        window.setStyleSheet(QStringLiteral("background: %1;")
                                 .arg(velmora::VelmoraThemes::color(velmora::ColorRole::surface).name()));
        window.resize(640, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The point lies 20 px from the right edge of the 640 px window and halfway down, in the
        // part of the screen beside the drawer.
        const int before = qGray(window.grab().toImage().pixel(620, 300));
        AppNavDrawer drawer(AppDestination::settings, allSections(), &window);
        drawer.open();
        const int after = qGray(window.grab().toImage().pixel(620, 300));
        // The reset comes before the check because a failing QVERIFY2 returns from the function at
        // once and would leave the mode set for later tests.
        velmora::VelmoraThemeService::resetForTests();
        // The limit is relative so that it suits both themes: a grey of 250 must fall to 150 or
        // less, and one of 20 to 12 or less.
        QVERIFY2(after <= before * 0.6, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
    }

    // At 1280x800 the collapsed rail's Admin section lies below the fold: the rail shows that it
    // scrolls and keeps the shown destination in view.
    void railKeepsShownDestinationInView_data() {
        QTest::addColumn<AppDestination>("shown");
        QTest::newRow("collapsed, settings") << AppDestination::settings;
        QTest::newRow("collapsed, imports") << AppDestination::imports;
        QTest::newRow("collapsed, lead signals") << AppDestination::leadSignals;
    }
    void railKeepsShownDestinationInView() {
        QFETCH(AppDestination, shown);
        SectionedRail rail(shown, allSections(), false, nullptr);
        // Keeps the rail's own width and gives it the height that an 800 px window leaves below
        // the top bar.
        rail.resize(rail.width(), 800 - TopBar::kHeight);
        rail.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rail));
        QScrollArea* scroll = rail.scrollArea();
        // Without a visible scroll bar everything would fit, and the tile would be in view whether
        // or not the rail had scrolled to it.
        QTRY_VERIFY(scroll->verticalScrollBar()->isVisible());
        QWidget* tile = rail.currentTile();
        QVERIFY(tile);
        // The tile's rectangle is moved into viewport coordinates and must lie wholly inside; a
        // tile cut by the edge fails.
        QTRY_VERIFY(scroll->viewport()->rect().contains(
            QRect(tile->mapTo(scroll->viewport(), QPoint(0, 0)), tile->size())));
    }

    // The shown destination's bold label stays inside its highlight, collapsed or pinned.
    void shownLabelFitsItsHighlight_data() {
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<AppDestination>("shown");
        for (bool pinned : {false, true}) {
            const char* mode = pinned ? "pinned" : "collapsed";
            QTest::addRow("%s, Campaign Stats", mode) << pinned << AppDestination::campaignStats;
            QTest::addRow("%s, Global Contact List", mode) << pinned << AppDestination::masterContacts;
        }
    }
    void shownLabelFitsItsHighlight() {
        QFETCH(bool, pinned);
        QFETCH(AppDestination, shown);
        SectionedRail rail(shown, allSections(), pinned, nullptr);
        rail.resize(rail.width(), 800 - TopBar::kHeight);
        rail.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rail));
        QWidget* tile = rail.currentTile();
        QVERIFY(tile);
        auto* label = tile->findChild<QLabel*>(QStringLiteral("railLabel"));
        QVERIFY(label);
        QVERIFY(label->font().bold());
        // The highlight is the tile less 6 px at each side and 1 px at top and bottom, so a tile
        // of 80 by 50 leaves 68 by 48. These insets have to follow the way the rail paints it.
        const QRect highlight = tile->rect().adjusted(6, 1, -6, -1);
        QTRY_VERIFY(highlight.contains(label->geometry()));
        const QFontMetrics fm(label->font());
        // A label can lie inside the highlight and still cut its own text, so each line is also
        // measured in the label's own, bold font.
        for (const QString& line : label->text().split(QLatin1Char('\n')))
            QVERIFY2(fm.horizontalAdvance(line) <= label->contentsRect().width(), qPrintable(line));
    }

    // The collapsed rail's labels are read whole: at most two lines, nothing cut, bold or not,
    // with the scroll bar taking its room at 1280x800.
    void collapsedLabelsAreWhole_data() {
        QTest::addColumn<AppDestination>("destination");
        QTest::addColumn<bool>("shown");
        // The rows come from the sections themselves, so a new destination gets its two rows
        // without a change here.
        for (const NavSection& section : allSections())
            for (AppDestination d : section.destinations)
                for (bool shown : {false, true})
                    QTest::addRow("%s, %s", qPrintable(destinationName(d)), shown ? "shown" : "not shown")
                        << d << shown;
    }
    void collapsedLabelsAreWhole() {
        QFETCH(AppDestination, destination);
        QFETCH(bool, shown);
        // For the "not shown" rows settings is the current screen instead, which leaves the tile
        // under test in its plain font. The settings tile itself cannot be tested that way, hence
        // the skip.
        SectionedRail rail(shown ? destination : AppDestination::settings, allSections(), false, nullptr);
        if (!shown && destination == AppDestination::settings) QSKIP("the settings tile is the one shown");
        rail.resize(rail.width(), 800 - TopBar::kHeight);
        rail.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rail));
        // The scroll bar takes width from the tiles, so the labels are measured only once it is
        // there.
        QTRY_VERIFY(rail.scrollArea()->verticalScrollBar()->isVisible());
        auto* tile = rail.findChild<QWidget*>(QStringLiteral("railTile_") + destinationName(destination));
        QVERIFY(tile);
        auto* label = tile->findChild<QLabel*>(QStringLiteral("railLabel"));
        QVERIFY(label);
        // The rail breaks a long name with a newline. With each newline turned back into a space
        // the full name must return, so "Global\nContact List" passes, while a shortened name or
        // one broken inside a word fails.
        QTRY_COMPARE(label->text().split(QLatin1Char('\n')).join(QLatin1Char(' ')),
                     destinationLabel(destination));
        QVERIFY(label->text().count(QLatin1Char('\n')) <= 1);
        const QFontMetrics fm(label->font());
        for (const QString& line : label->text().split(QLatin1Char('\n')))
            QVERIFY2(fm.horizontalAdvance(line) <= label->contentsRect().width(), qPrintable(line));
        // A label as tall as its lines: the tile grows to a second line once it is laid out.
        QTRY_VERIFY(tile->rect().adjusted(6, 1, -6, -1).contains(label->geometry()));
    }

    // Within a section, the gap from one entry's label to the next entry's icon is the same
    // under a one-line name ("Leads") as under a two-line one ("Top Contacts").
    void theCollapsedRailSpacesItsEntriesEvenly() {
        SectionedRail rail(AppDestination::settings, allSections(), false, nullptr);
        rail.resize(rail.width(), 1400);
        rail.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rail));
        // The gaps are measured once and not retried, so pending layout events have to be handled
        // first.
        QCoreApplication::processEvents();
        for (const NavSection& section : allSections()) {
            QList<int> gaps;
            QStringList names;
            // A section of n entries has n - 1 gaps; one with a single entry or none gives no
            // gaps, and the comparison below is then skipped.
            for (qsizetype i = 0; i + 1 < section.destinations.size(); ++i) {
                auto* tile = rail.findChild<QWidget*>(QStringLiteral("railTile_") + destinationName(section.destinations[i]));
                auto* next =
                    rail.findChild<QWidget*>(QStringLiteral("railTile_") + destinationName(section.destinations[i + 1]));
                QVERIFY(tile && next);
                auto* label = tile->findChild<QLabel*>(QStringLiteral("railLabel"));
                auto* icon = next->findChild<NavIcon*>();
                QVERIFY(label && icon);
                // Both edges are mapped into the rail so that positions from different tiles can
                // be subtracted. A label starting at 90 with a height of 20 ends at 110; with the
                // next icon at 120 the gap is 10.
                const int labelBottom = label->mapTo(&rail, QPoint(0, label->height())).y();
                const int iconTop = icon->mapTo(&rail, QPoint(0, 0)).y();
                gaps << iconTop - labelBottom;
                names << destinationLabel(section.destinations[i]);
            }
            // Each gap is held against the section's first, so the message can name the two
            // entries that differ. Different sections may have different gaps.
            for (qsizetype i = 1; i < gaps.size(); ++i)
                QVERIFY2(gaps[i] == gaps[0], qPrintable(QStringLiteral("%1: %2 px under “%3”, %4 px under “%5”")
                                                            .arg(section.title)
                                                            .arg(gaps[0])
                                                            .arg(names[0])
                                                            .arg(gaps[i])
                                                            .arg(names[i])));
        }
    }

    void navigatorPushPopReplace() {
        Navigator nav;
        auto* home = new QLabel(QStringLiteral("home"));
        nav.push(home);
        // The spy starts after the first push, so that push is not in the count checked at the
        // end.
        QSignalSpy changed(&nav, &Navigator::routeChanged);
        auto* page = new QLabel(QStringLiteral("page"));
        bool closed = false;
        // The lambda captures nothing and takes all it needs as parameters: those are copied into
        // the coroutine frame, while captures would live in the lambda object and could be gone
        // when the coroutine resumes.
        auto wait = [](Navigator* n, QWidget* p, bool* flag) -> QCoro::Task<void> {
            co_await n->pushAndWait(p);
            *flag = true;
        };
        // The coroutine runs at once up to its wait, so the page is already on the stack when the
        // depth is read. The pop has to come before awaitTask, since it is what ends the wait.
        auto task = wait(&nav, page, &closed);
        QCOMPARE(nav.depth(), 2);
        nav.pop();
        awaitTask(std::move(task));
        QVERIFY(closed);
        nav.pop();  // the first route stays
        QCOMPARE(nav.depth(), 1);
        nav.replace(new QLabel(QStringLiteral("other")));
        QCOMPARE(nav.depth(), 1);
        QCOMPARE(qobject_cast<QLabel*>(nav.current())->text(), QStringLiteral("other"));
        // One signal each for the push of the page, the pop that removed it and the replace; the
        // pop that left the first route in place must add none.
        QCOMPARE(changed.count(), 3);
    }

    // A caller waiting on a pushed page resumes however the page goes; were it left waiting, its
    // coroutine frame would never be freed (LeakSanitizer reports it).
    void pushAndWaitEndsWhenThePageGoes_data() {
        QTest::addColumn<QString>("gone");
        QTest::newRow("navigator deleted") << QStringLiteral("navigator");
        QTest::newRow("window deleted") << QStringLiteral("window");
        QTest::newRow("page deleted by its owner") << QStringLiteral("page");
    }
    void pushAndWaitEndsWhenThePageGoes() {
        QFETCH(QString, gone);
        // QPointer turns null when its object is destroyed, so the delete at the end is harmless
        // in the row where the window is already gone, and frees it in the other two.
        QPointer<QWidget> window = new QWidget;
        QPointer<Navigator> nav = new Navigator(window);
        nav->push(new QLabel(QStringLiteral("home")));
        auto* page = new QLabel(QStringLiteral("page"));
        bool resumed = false;
        auto wait = [](Navigator* n, QWidget* p, bool* flag) -> QCoro::Task<void> {
            co_await n->pushAndWait(p);
            *flag = true;
        };
        QCoro::Task<void> task = wait(nav, page, &resumed);
        QCOMPARE(nav->depth(), 2);
        // Each row removes a different owner: the navigator alone, the window with the navigator
        // as its child, or the page itself while the navigator lives on.
        if (gone == QLatin1String("navigator"))
            delete nav;
        else if (gone == QLatin1String("window"))
            delete window;
        else
            delete page;
        // The caller may resume through the event loop and not inside the delete, so the check
        // keeps trying.
        QTRY_VERIFY(resumed);
        QVERIFY(task.isReady());
        delete window;
    }
};

// Supplies main() with an application object, which widgets need. The .moc include after it is
// required because a class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TestNavigationShell)
#include "tst_navigation_shell.moc"
