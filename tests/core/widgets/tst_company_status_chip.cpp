/*
 * Checks the company status chip by looking at its pixels as well as its properties. Each test
 * turns a status string into status info, lets the chip's factory decide whether a chip exists,
 * shows it, and grabs it into an image. One test repaints the icon over a copy of that image to
 * prove its place and colour. The other switches the process-wide theme before building a chip,
 * then samples the fill, a corner and the label's contrast.
 */
#include "core/widgets/company_status_chip.h"
#include "support/contrast.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_theme_service.h"

#include <QPainter>
#include <QTest>

#include <cmath>

using namespace kelvanto;
using kelvanto::test::contrast;
using velmora::VelmoraThemeMode;
using velmora::VelmoraThemes;
using velmora::VelmoraThemeService;

namespace {

// Converting to a format without alpha gives the image and its painted copy the same pixel layout,
// so the whole-image comparison looks at colours alone.
QImage render(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// The chip a flagged company carries in lists.
class TstCompanyStatusChip : public QObject {
    Q_OBJECT

private slots:
    // The theme service is a singleton, so without this reset a mode set by one data row would
    // still be in force in the next test.
    void cleanup() { VelmoraThemeService::instance().setMode(VelmoraThemeMode::light); }

    // An empty label means that no chip is expected. The padded, capitalised "  Active " must
    // count as healthy, and "voluntary_arrangement" shows its underscore becoming a space and each
    // word gaining a capital.
    void chipForStatus_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("icon");
        QTest::newRow("severe: crossed shield") << "converted-closed"
                                                << "Closed"
                                                << "gpp_bad";
        QTest::newRow("warning: triangle") << "liquidation"
                                           << "In liquidation"
                                           << "warning_amber";
        QTest::newRow("title-cased warning") << "voluntary_arrangement"
                                             << "Voluntary Arrangement"
                                             << "warning_amber";
        QTest::newRow("healthy: no chip") << "  Active "
                                          << ""
                                          << "";
        QTest::newRow("no status: no chip") << ""
                                            << ""
                                            << "";
    }
    void chipForStatus() {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(QString, icon);
        // The factory returns null for a status that needs no chip, so the pointer is tested
        // before use.
        std::unique_ptr<CompanyStatusChip> chip(CompanyStatusChip::create(CompanyStatusInfo::of(status)));
        QCOMPARE(bool(chip), !label.isEmpty());
        if (!chip) return;
        QCOMPARE(chip->label(), label);
        chip->show();
        QVERIFY(QTest::qWaitForWindowExposed(chip.get()));
        // The 13-pixel icon sits 8 pixels in, centred in the height, in the on-error-container colour.
        const QImage image = render(*chip);
        // Starting from the real image limits the check to the strip from x = 8 to 21, which is
        // wiped and repainted. At a height of 20 the icon's top would be 20 / 2 - 6.5 = 3.5.
        QImage expected = image.copy();
        QPainter p(&expected);
        p.fillRect(QRectF(8, 0, 13, chip->height()), chip->fillColor());
        velmora::paintIcon(p, QRectF(8, chip->height() / 2.0 - 6.5, 13, 13), icon, chip->foregroundColor());
        p.end();
        QCOMPARE(image, expected);
    }

    // Error-container fill with rounded corners, a label that reads, 2 pixels above and below.
    void chipInEveryTheme_data() {
        QTest::addColumn<VelmoraThemeMode>("mode");
        QTest::newRow("light") << VelmoraThemeMode::light;
        QTest::newRow("dark") << VelmoraThemeMode::dark;
        QTest::newRow("classic") << VelmoraThemeMode::classic;
        QTest::newRow("high contrast") << VelmoraThemeMode::highContrast;
    }
    void chipInEveryTheme() {
        QFETCH(VelmoraThemeMode, mode);
        VelmoraThemeService::instance().setMode(mode);
        const velmora::VelmoraColorScheme& s = VelmoraThemes::current().scheme;
        std::unique_ptr<CompanyStatusChip> chip(
            CompanyStatusChip::create(CompanyStatusInfo::of(QStringLiteral("dissolved"))));
        QCOMPARE(chip->fillColor(), s.errorContainer);
        QCOMPARE(chip->foregroundColor(), s.onErrorContainer);
        chip->show();
        QVERIFY(QTest::qWaitForWindowExposed(chip.get()));
        const QImage image = render(*chip);
        const int h = chip->height();
        QCOMPARE(image.pixelColor(3, h / 2), s.errorContainer);  // filled out to the edge
        QVERIFY(image.pixelColor(0, 0) != s.errorContainer);     // but not in the rounded corner
        // 1.0 is the lowest possible contrast ratio. The scan covers the label from x = 25 to 8
        // pixels short of the right edge and keeps the strongest pixel, because smoothed glyph
        // edges blend into the fill and read lower.
        double ink = 1.0;
        for (int y = 0; y < h; ++y)
            for (int x = 8 + 13 + 4; x < chip->width() - 8; ++x)
                ink = qMax(ink, contrast(image.pixelColor(x, y), s.errorContainer));
        QVERIFY(ink >= (mode == VelmoraThemeMode::highContrast ? 7.0 : 4.5));
    }
};

QTEST_MAIN(TstCompanyStatusChip)
#include "tst_company_status_chip.moc"
