/*
 * Draws widgets and lines for real, reads the result back as pixels and measures them, so what is
 * tested is what the style painted and not what a palette claims. Most tests here follow one path:
 * a data row names a theme, the shared theme service is switched to it, a widget is built and
 * shown, and its grab is compared with a colour of the current scheme. The theme has to be set
 * before the widgets are built and before the scheme is read. The hairline test needs no theme and
 * compares two images painted side by side.
 */
#include "support/contrast.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/list_row_paint.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

using namespace velmora;
using kelvanto::test::contrast;

namespace {

// The strongest contrast any pixel of `image` inside `area` has against `background`: what the eye
// finds of a control drawn there.
double strongestContrast(const QImage& image, const QRect& area, const QColor& background) {
    // An area that misses the image altogether leaves this at 1.0, which fails each caller's
    // threshold of 3.0 or 4.5 instead of passing unseen.
    double best = 1.0;
    // Clipping keeps pixelColor() within the image, where a coordinate outside it would be
    // invalid.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            best = qMax(best, contrast(image.pixelColor(x, y), background));
    // A single pixel decides the result, so this tells that something stands out, not how much of
    // the area does.
    return best;
}

// Qt shows a tooltip in a private top-level widget, which can only be recognised by its class
// name. The null result while none is visible lets the caller poll until the tip appears.
QWidget* tipLabel() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible()) return w;
    return nullptr;
}

}  // namespace

// What the application style and sheet really paint: check boxes, radio buttons, tooltips and the
// spinner on a top bar, grabbed from real widgets in each theme and measured against what they sit
// on.
class TstPaintedIndicators : public QObject {
    Q_OBJECT

private slots:
    // Runs after each data row, a failed one too, since the theme lives in one service shared by
    // all the tests and would otherwise carry over into the next.
    void cleanup() { VelmoraThemeService::instance().setMode(VelmoraThemeMode::light); }

    // A hairline filled directly looks as the stroke it stands for: the same device row or column,
    // as opaque, at every scale and offset (one level of rounding allowed).
    void hairlinesLookAsTheirStroke_data() {
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QLineF>("line");
        QTest::addColumn<QPointF>("offset");
        for (const qreal dpr : {1.0, 1.25, 1.5, 2.0}) {
            // The lines start and end outside the 200 by 40 strip, even when moved by the offset
            // (-5 + 3 is still -2), so the comparison is of the line's body and never of its end
            // caps.
            const QLineF across(-5, 29.75, 205, 29.75);  // the bottom edge of a 30-high strip
            const QLineF down(13.25, -15, 13.25, 55);    // a cell's left edge
            const QLineF slanted(-5, 3, 205, 27);        // not for filling: stroked as ever
            // A move by 7 also changes where the line falls between device pixels: at a scale of
            // 1.25 it is 8.75 of them, at 1.5 it is 10.5. The row names give only the y offset,
            // which is enough to tell the two apart.
            for (const QPointF offset : {QPointF(0, 0), QPointF(3, 7)}) {
                QTest::addRow("x%.2f across, moved by %g", dpr, offset.y()) << dpr << across << offset;
                QTest::addRow("x%.2f down, moved by %g", dpr, offset.y()) << dpr << down << offset;
                QTest::addRow("x%.2f slanted, moved by %g", dpr, offset.y()) << dpr << slanted << offset;
            }
        }
    }
    void hairlinesLookAsTheirStroke() {
        QFETCH(qreal, dpr);
        QFETCH(QLineF, line);
        QFETCH(QPointF, offset);
        const QColor color(60, 60, 60, 128);
        // The size is in device pixels and the painting in logical ones: at 1.25 the image is 250
        // by 50 but is still drawn on as 200 by 40.
        QImage stroked(QSize(200, 40) * dpr, QImage::Format_ARGB32_Premultiplied);
        stroked.setDevicePixelRatio(dpr);
        stroked.fill(QColor(240, 240, 240));
        // Copied after the scale and the fill are set, so both images start out identical and any
        // difference comes from the painting.
        QImage filled = stroked.copy();
        {
            QPainter p(&stroked);
            p.translate(offset);
            p.setPen(QPen(color, 0.5));
            p.drawLine(line);
        }
        {
            QPainter p(&filled);
            p.translate(offset);
            velmora::paintHairline(p, line, 0.5, color);
        }
        // Counts the pixels the stroke changed. Two blank images would agree everywhere, so
        // without this count a line that missed the image would pass.
        int marked = 0;
        for (int y = 0; y < stroked.height(); ++y) {
            for (int x = 0; x < stroked.width(); ++x) {
                const QRgb a = stroked.pixel(x, y);
                const QRgb b = filled.pixel(x, y);
                if (a != qRgb(240, 240, 240)) ++marked;
                // Red can stand for all three colour channels because line and background are both
                // grey. The half-transparent 60 over 240 comes to about 150 where the line covers
                // a pixel fully, far more than the one level allowed here.
                if (std::abs(qRed(a) - qRed(b)) > 1 || std::abs(qAlpha(a) - qAlpha(b)) > 1)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2: stroked %3, filled %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(a, 8, 16)
                                         .arg(b, 8, 16)));
            }
        }
        QVERIFY(marked > 0);
    }

    void indicatorsStandOutFromThePage_data() {
        QTest::addColumn<VelmoraThemeMode>("mode");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("ticked");
        // Four themes, two kinds and two states make 16 rows. The kind travels as text and the
        // test compares it with "check box"; any other text gives a radio button.
        const QList<std::pair<const char*, VelmoraThemeMode>> modes{
            {"light", VelmoraThemeMode::light},
            {"dark", VelmoraThemeMode::dark},
            {"classic", VelmoraThemeMode::classic},
            {"high contrast", VelmoraThemeMode::highContrast}};
        for (const auto& [name, mode] : modes)
            for (const char* kind : {"check box", "radio button"})
                for (bool ticked : {false, true})
                    QTest::addRow("%s: %s %s", name, ticked ? "ticked" : "unticked", kind)
                        << mode << QString::fromLatin1(kind) << ticked;
    }
    void indicatorsStandOutFromThePage() {
        QFETCH(VelmoraThemeMode, mode);
        QFETCH(QString, kind);
        QFETCH(bool, ticked);
        VelmoraThemeService::instance().setMode(mode);
        QWidget page;
        page.setAutoFillBackground(true);
        auto* row = new QHBoxLayout(&page);
        // The cast gives both branches of the conditional one type, as a check box and a radio
        // button share only a base class.
        QAbstractButton* box =
            kind == QLatin1String("check box")
                ? static_cast<QAbstractButton*>(new QCheckBox(QStringLiteral("Admin"), &page))
                : new QRadioButton(QStringLiteral("Admin"), &page);
        box->setChecked(ticked);
        row->addWidget(box);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QImage image = page.grab().toImage();
        const QColor background = VelmoraThemes::current().scheme.scaffold;
        // The pixel at (1, 1) lies in the layout's margin and shows the bare page. Were it another
        // colour, the ratio below would be measured against a background that is not there.
        QCOMPARE(image.pixelColor(1, 1).rgb(), background.rgb());
        // The indicator alone, as the style places it (the label's text would pass on its own).
        QStyleOptionButton option;
        option.initFrom(box);
        const bool isCheckBox = kind == QLatin1String("check box");
        const QRect inBox = box->style()->subElementRect(
            isCheckBox ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option, box);
        // An empty rectangle would give a ratio of 1.0 and be reported as poor contrast, so a
        // style that places no indicator is caught here under its own cause.
        QVERIFY(!inBox.isEmpty());
        // The style answers in the button's own coordinates, while the grab is of the whole page.
        const QRect indicator = inBox.translated(box->mapTo(&page, QPoint(0, 0)));
        const double ratio = strongestContrast(image, indicator, background);
        QVERIFY2(ratio >= 3.0, qPrintable(QStringLiteral("indicator at %1:1").arg(ratio, 0, 'f', 2)));
    }

    void tooltipsRead_data() {
        QTest::addColumn<VelmoraThemeMode>("mode");
        QTest::newRow("light") << VelmoraThemeMode::light;
        QTest::newRow("dark") << VelmoraThemeMode::dark;
        QTest::newRow("classic") << VelmoraThemeMode::classic;
        QTest::newRow("high contrast") << VelmoraThemeMode::highContrast;
    }
    void tooltipsRead() {
        QFETCH(VelmoraThemeMode, mode);
        VelmoraThemeService::instance().setMode(mode);
        const VelmoraColorScheme& s = VelmoraThemes::current().scheme;
        QLabel owner(QStringLiteral("Owner"));
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QToolTip::showText(owner.mapToGlobal(QPoint(4, 4)), QStringLiteral("Select to move to a group"),
                           &owner);
        // The tip may not be up as soon as showText() returns, so the event loop is run until it
        // is found.
        QTRY_VERIFY(tipLabel());
        QWidget* tip = tipLabel();
        const QImage image = tip->grab().toImage();
        // Taken at the middle of the top, one pixel below the edge, to get the tip's fill and not
        // its text. The next check confirms that it is the fill.
        const QColor background = image.pixelColor(image.width() / 2, 1);
        QCOMPARE(background.rgb(), s.inverseSurface.rgb());
        QVERIFY(strongestContrast(image, image.rect(), background) >= 4.5);
        QToolTip::hideText();
    }

    // The spinner of a screen's refresh sits on its top bar, whose colour is the primary colour
    // in the classic and high-contrast themes.
    void spinnerOnATopBarShows_data() { tooltipsRead_data(); }
    void spinnerOnATopBarShows() {
        QFETCH(VelmoraThemeMode, mode);
        VelmoraThemeService::instance().setMode(mode);
        QWidget bar;
        // Set before the bar is shown, so that it is in place when the style first polishes the
        // widget; a style sheet does not look again by itself when a property changes later.
        bar.setProperty("velmoraAppBar", true);
        bar.setAttribute(Qt::WA_StyledBackground);
        auto* row = new QHBoxLayout(&bar);
        row->addWidget(new BusyIndicator(&bar, 20));
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        const QImage image = bar.grab().toImage();
        const QColor background = VelmoraThemes::current().scheme.appBar;
        QCOMPARE(image.pixelColor(1, 1).rgb(), background.rgb());
        // The spinner is the only thing on the bar, so the whole image can be searched: a pixel
        // that stands out belongs to it.
        QVERIFY(strongestContrast(image, image.rect(), background) >= 3.0);
    }

    // An icon button that opens a menu (the ⋮ of a row) looks as the same button without one: no
    // drop-down arrow beside or under its icon, in every theme.
    void iconButtonWithAMenuHasNoArrow_data() { tooltipsRead_data(); }
    void iconButtonWithAMenuHasNoArrow() {
        QFETCH(VelmoraThemeMode, mode);
        VelmoraThemeService::instance().setMode(mode);
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        // Both buttons come from the same call with the same arguments, so a difference between
        // them can only stem from the menu and its popup mode.
        QToolButton* plain = makeIconButton(QStringLiteral("more_vert"), QStringLiteral("More"), 22, &row);
        QToolButton* withMenu = makeIconButton(QStringLiteral("more_vert"), QStringLiteral("More"), 22, &row);
        auto* menu = new QMenu(withMenu);
        menu->addAction(QStringLiteral("Edit"));
        withMenu->setMenu(menu);
        withMenu->setPopupMode(QToolButton::InstantPopup);
        layout->addWidget(plain);
        layout->addWidget(withMenu);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        // An arrow beside the icon would show as a wider button, one drawn under or over it as
        // different pixels; hence both checks.
        QCOMPARE(withMenu->size(), plain->size());
        QCOMPARE(withMenu->grab().toImage(), plain->grab().toImage());
    }
};

QTEST_MAIN(TstPaintedIndicators)
#include "tst_painted_indicators.moc"
