#include "support/contrast.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/velmora_theme_service.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolTip>

using namespace velmora;
using kelvanto::test::contrast;

namespace {

// The strongest contrast any pixel of `image` inside `area` has against `background`: what the eye
// finds of a control drawn there.
double strongestContrast(const QImage& image, const QRect& area, const QColor& background) {
    double best = 1.0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            best = qMax(best, contrast(image.pixelColor(x, y), background));
    return best;
}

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
    void cleanup() { VelmoraThemeService::instance().setMode(VelmoraThemeMode::light); }

    void indicatorsStandOutFromThePage_data() {
        QTest::addColumn<VelmoraThemeMode>("mode");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("ticked");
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
        QCOMPARE(image.pixelColor(1, 1).rgb(), background.rgb());
        // The indicator alone, as the style places it (the label's text would pass on its own).
        QStyleOptionButton option;
        option.initFrom(box);
        const bool isCheckBox = kind == QLatin1String("check box");
        const QRect inBox = box->style()->subElementRect(
            isCheckBox ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option, box);
        QVERIFY(!inBox.isEmpty());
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
        QTRY_VERIFY(tipLabel());
        QWidget* tip = tipLabel();
        const QImage image = tip->grab().toImage();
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
        bar.setProperty("velmoraAppBar", true);
        bar.setAttribute(Qt::WA_StyledBackground);
        auto* row = new QHBoxLayout(&bar);
        row->addWidget(new BusyIndicator(&bar, 20));
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        const QImage image = bar.grab().toImage();
        const QColor background = VelmoraThemes::current().scheme.appBar;
        QCOMPARE(image.pixelColor(1, 1).rgb(), background.rgb());
        QVERIFY(strongestContrast(image, image.rect(), background) >= 3.0);
    }
};

QTEST_MAIN(TstPaintedIndicators)
#include "tst_painted_indicators.moc"
