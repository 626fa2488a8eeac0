/*
 * Paints the top bar, the rail and the status pills in four themes, grabs them as images and
 * measures contrast on the pixels. Each test gets its theme rows from its _data slot and sets the
 * mode before it builds a widget, so the painted colours and the expected ones come from the same
 * theme. The theme service and the preferences outlive a single row, so init empties the
 * preferences and cleanup goes back to the light theme. A measurement keeps the strongest pixel of
 * an area, so each area must hold just the ink under test and be compared with the colour really
 * behind it.
 */
#include "await_task.h"
#include "fake_backend.h"

#include "core/api/api_client.h"
#include "core/health/backend_health_service.h"
#include "core/health/mailbox_health_service.h"
#include "core/health/new_leads_service.h"
#include "core/nav/app_destination.h"
#include "core/nav/sectioned_rail.h"
#include "core/nav/status_strip.h"
#include "core/nav/top_bar.h"
#include "core/util/clock.h"
#include "platform/preferences/preferences.h"
#include "support/contrast.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace std::chrono_literals;
using velmora::ColorRole;
using velmora::VelmoraThemeMode;
using velmora::VelmoraThemes;
using velmora::VelmoraThemeService;

using kelvanto::test::contrast;
using kelvanto::test::over;

namespace {

// The strongest contrast any painted pixel of `area` has against `background`: the ink of a label
// or an icon as it reached the screen (the cores of its strokes carry its full colour).
double inkContrast(const QImage& image, const QRect& area, const QColor& background) {
    // A colour has a contrast ratio of 1.0 with itself, the lowest there is. An area outside the
    // image therefore returns 1.0 and fails every minimum used here.
    double best = 1.0;
    const QRect r = area.intersected(image.rect());
    // QRect's bottom() and right() are the last row and column inside it, hence <=. For an empty
    // intersection they lie before top() and left(), so nothing is read.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            best = qMax(best, contrast(image.pixelColor(x, y), background));
    return best;
}

// Format_RGB32 has no alpha, so pixelColor returns opaque colours that can be compared directly.
QImage shot(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}
// The child's rectangle in the coordinates of `top`, and so in the image shot() makes of `top`.
// mapTo needs `top` to be an ancestor of the child.
QRect areaIn(QWidget* child, QWidget* top) {
    return QRect(child->mapTo(top, QPoint(0, 0)), child->size());
}

// Takes the list by value so that the coroutine owns its copy and does not depend on the caller's
// list staying alive.
QCoro::Task<QList<BoardItem>> serveShellColours(QList<BoardItem> items) {
    co_return items;
}

// The short timeouts limit how long a request without an answer can hold up a test.
std::unique_ptr<ApiClient> client(const QUrl& base) {
    ApiClientOptions o;
    o.baseUrl = base;
    o.pingTimeout = 1s;
    o.receiveTimeout = 2s;
    return std::make_unique<ApiClient>(o);
}

// The column name and type must match QFETCH(VelmoraThemeMode, mode) in each test that uses these
// rows.
void addThemeRows() {
    QTest::addColumn<VelmoraThemeMode>("mode");
    QTest::newRow("light") << VelmoraThemeMode::light;
    QTest::newRow("dark") << VelmoraThemeMode::dark;
    QTest::newRow("classic") << VelmoraThemeMode::classic;
    QTest::newRow("high contrast") << VelmoraThemeMode::highContrast;
}
// 4.5 and 7 are the WCAG ratios for normal text at levels AA and AAA; the high contrast theme is
// held to the stricter one.
double textMinimum(VelmoraThemeMode m) {
    return m == VelmoraThemeMode::highContrast ? 7.0 : 4.5;
}
// WCAG asks 3 of graphics that carry meaning, less than of text. In the high contrast theme icons
// must reach the same 7 as text.
double iconMinimum(VelmoraThemeMode m) {
    return m == VelmoraThemeMode::highContrast ? 7.0 : 3.0;
}

}  // namespace

// What the shell paints, read back from the screen in every theme: the top bar's title and
// buttons, the rail's highlighted entries and the status pills keep their contrast.
class TestShellColours : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    // Runs before every data row. The temporary file keeps the tests away from the user's own
    // preferences, and clearing it stops one row's values from reaching the next.
    void init() {
        Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        Preferences::store().clear();
    }
    // Also runs when a QVERIFY has left the test early, so a failed row does not pass its theme
    // on.
    void cleanup() { VelmoraThemeService::instance().setMode(VelmoraThemeMode::light); }

    // A pushed screen's bar: back, title, an icon action and a text action with an icon.
    void topBarContentReads_data() { addThemeRows(); }
    void topBarContentReads() {
        QFETCH(VelmoraThemeMode, mode);
        VelmoraThemeService::instance().setMode(mode);
        TopBar bar(QStringLiteral("Suggestions"));
        auto* back = velmora::makeIconButton(QStringLiteral("arrow_back"), QStringLiteral("Back"), 24);
        bar.setLeading(back);
        auto* refresh = velmora::makeIconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"), 22);
        bar.addAction(refresh);
        auto* newGroup = velmora::makeButton(QStringLiteral("New group"), velmora::ButtonKind::text,
                                             QStringLiteral("create_new_folder"));
        bar.addAction(newGroup);
        bar.resize(640, TopBar::kHeight);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        const QImage image = shot(&bar);
        const QColor barColour = VelmoraThemes::color(ColorRole::appBar);
        // Proves that the bar is painted in the expected colour, at a point near its top edge,
        // before that colour serves as the background of the measurements below.
        QCOMPARE(image.pixelColor(bar.width() / 2, 2).rgb(), barColour.rgb());

        auto* title = bar.findChild<QLabel*>(QStringLiteral("topBarTitle"));
        QVERIFY(inkContrast(image, areaIn(title, &bar), barColour) >= textMinimum(mode));
        QVERIFY(inkContrast(image, areaIn(back, &bar), barColour) >= iconMinimum(mode));
        QVERIFY(inkContrast(image, areaIn(refresh, &bar), barColour) >= iconMinimum(mode));
        // The text button: its icon and its label, apart.
        const QRect button = areaIn(newGroup, &bar);
        // The left third of the button counts as icon and the rest as label. With a left edge of
        // 500 and a width of 120 the icon area ends at 540 and the label area starts at 541.
        // Measured as one area, a strong label would hide a faint icon.
        const int iconRight = button.left() + newGroup->width() / 3;
        QVERIFY(inkContrast(image, QRect(button.topLeft(), QPoint(iconRight, button.bottom())), barColour) >=
                iconMinimum(mode));
        QVERIFY(inkContrast(image, QRect(QPoint(iconRight + 1, button.top()), button.bottomRight()),
                            barColour) >= textMinimum(mode));
    }

    // New leads turn the leads entry green: on the rail and on the selected entry alike.
    void railHighlightReads_data() { addThemeRows(); }
    void railHighlightReads() {
        QFETCH(VelmoraThemeMode, mode);
        VelmoraThemeService::instance().setMode(mode);
        // A fixed time on the same date as the lead's time stamp keeps the result independent of
        // the day the test runs.
        Clock::setForTests([] { return QDateTime(QDate(2026, 12, 16), QTime(10, 0)); });
        const QList<BoardItem> leads{BoardItem{QStringLiteral("2026-12-16T08:00:00Z"), false}};
        NewLeadsService service([leads] { return serveShellColours(leads); },
                                [] {
                                    return serveShellColours({BoardItem{{}, true}});
                                });
        // The check must finish before a rail is built, because the rails below are expected to
        // show its result.
        awaitTask(service.check());
        // Takes the fixed time away before the first QVERIFY, whose early return would skip this
        // line.
        Clock::setForTests({});
        const QList<NavSection> all = kelvanto::visibleSections([](const QString&) { return true; });

        // With watch shown, both highlighted tiles are measured on the scaffold colour. With leads
        // shown, the leads tile is the selected one and is measured on secondaryContainer.
        for (AppDestination shown : {AppDestination::watch, AppDestination::leads}) {
            SectionedRail rail(shown, all, true, &service);
            rail.resize(200, 900);
            rail.show();
            QVERIFY(QTest::qWaitForWindowExposed(&rail));
            QApplication::processEvents();  // the rebuilt tiles are laid out
            const QImage image = shot(&rail);
            const QColor background = VelmoraThemes::color(
                shown == AppDestination::leads ? ColorRole::secondaryContainer : ColorRole::scaffold);
            for (const char* name : {"railTile_leads", "railTile_pipeline"}) {
                auto* tile = rail.findChild<QWidget*>(QLatin1String(name));
                // Without this check a tile that was never highlighted could pass on its ordinary
                // colours.
                QVERIFY2(tile && tile->property("highlighted").toBool(), name);
                auto* label = tile->findChild<QLabel*>();
                const QColor behind = tile->property("selected").toBool()
                                          ? background
                                          : VelmoraThemes::color(ColorRole::scaffold);
                QVERIFY2(inkContrast(image, areaIn(label, &rail), behind) >= textMinimum(mode), name);
            }
        }
    }

    // Each pill's label on its own tint over the strip.
    void pillsRead_data() { addThemeRows(); }
    void pillsRead() {
        QFETCH(VelmoraThemeMode, mode);
        VelmoraThemeService::instance().setMode(mode);
        FakeBackend backend;
        QVERIFY(backend.start());
        backend.onJson("GET", QStringLiteral("/health"),
                       QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
        auto api = client(backend.baseUrl());
        BackendHealthService health(*api, {15s, 5s});
        MailboxHealthService mailbox(*api, {60s, 5s});
        awaitTask(health.check());

        // Declared after the services, so the strip and its child pills are destroyed before the
        // services they were built with.
        QWidget strip;
        strip.setAttribute(Qt::WA_StyledBackground);
        auto* row = new QHBoxLayout(&strip);
        row->addStretch(1);
        auto* backendPill = new BackendStatusPill(health, &strip);
        auto* mailPill = new MailboxStatusPill(mailbox, &strip);
        row->addWidget(mailPill);
        row->addWidget(backendPill);
        strip.resize(400, 40);
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        const QColor page = VelmoraThemes::color(ColorRole::scaffold);
        auto labelArea = [&strip](StatusPill* pill) {
            const QRect r = areaIn(pill, &strip);
            // Skips 8 + 9 + 5 = 22 pixels: a pill starting at x = 100 is measured from x = 122.
            // Otherwise the dot could pass for a readable label.
            return QRect(QPoint(r.left() + 8 + 9 + 5, r.top()), r.bottomRight());  // past the dot
        };
        auto pillReads = [&](StatusPill* pill) {
            QApplication::processEvents();
            const QImage image = shot(&strip);
            // The label does not stand on the bare page: the background to compare with is the
            // pill's own colour at a tenth of its strength over the page.
            const QColor tint = over(pill->color(), 0.10, page);
            return inkContrast(image, labelArea(pill), tint) >= textMinimum(mode);
        };
        // Makes sure that the state measured next is the one the "ok" reply leads to.
        QCOMPARE(backendPill->label(), QStringLiteral("Online"));
        QVERIFY(pillReads(backendPill));
        for (const char* word : {"ok", "idle", "paused", "error"}) {
            // Each pass replaces the reply and checks again, so the same pill is measured in four
            // states one after the other.
            backend.onJson("GET", QStringLiteral("/mailbox/status"),
                           QJsonObject{{QStringLiteral("health"), QLatin1String(word)}});
            awaitTask(mailbox.check());
            QTRY_VERIFY(mailPill->isVisible());
            QVERIFY2(pillReads(mailPill), word);
        }
    }
};

// Widgets need a QApplication, which QTEST_MAIN creates when QtWidgets is in use.
QTEST_MAIN(TestShellColours)
#include "tst_shell_colours.moc"
