#include "velmora_design/busy_button.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>

using namespace velmora;

// A button's busy state: a turning spinner where the label or the icon was, the button disabled
// and kept at its size, and everything given back when the work ends.
class TstBusyButton : public QObject {
    Q_OBJECT

private slots:
    void aBusyButtonTurnsASpinnerAndGivesItsLabelBack_data() {
        QTest::addColumn<QString>("busyText");
        QTest::newRow("the spinner takes the label's place") << QString();
        QTest::newRow("the spinner beside a progress text") << QStringLiteral("Recording 1000 / 2500…");
    }
    void aBusyButtonTurnsASpinnerAndGivesItsLabelBack() {
        QFETCH(QString, busyText);
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        QPushButton* button = makeButton(QStringLiteral("Import 2,500 rows"), ButtonKind::filled,
                                         QStringLiteral("check"), &window);
        row->addWidget(button);
        row->addStretch();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QSize size = button->size();
        const qint64 idleIcon = button->icon().cacheKey();

        setButtonBusy(button, true, busyText);
        QVERIFY(isButtonBusy(button));
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->text(), busyText);
        QVERIFY(!button->icon().isNull());
        const qint64 firstFrame = button->icon().cacheKey();
        QVERIFY(firstFrame != idleIcon);
        // It turns, and the button does not shrink while it does (a label giving way to the
        // spinner alone keeps its size exactly).
        QTRY_VERIFY(button->icon().cacheKey() != firstFrame);
        if (busyText.isEmpty())
            QCOMPARE(button->size(), size);
        else
            QVERIFY(button->width() >= size.width());
        // The spinner keeps its colour while the button is disabled: the style does not grey it.
        const QImage frame = button->icon().pixmap(16, 16, QIcon::Disabled).toImage();
        const QColor primary = VelmoraThemes::color(ColorRole::primary);
        bool drawnInPrimary = false;
        for (int y = 0; y < frame.height() && !drawnInPrimary; ++y)
            for (int x = 0; x < frame.width() && !drawnInPrimary; ++x) {
                // The arc's edges are smoothed: its core is the colour, nearly opaque.
                const QColor c = frame.pixelColor(x, y);
                const int distance = qAbs(c.red() - primary.red()) + qAbs(c.green() - primary.green()) +
                                     qAbs(c.blue() - primary.blue());
                drawnInPrimary = c.alpha() >= 200 && distance < 30;
            }
        QVERIFY(drawnInPrimary);

        // A second call while busy changes only the text.
        setButtonBusy(button, true, QStringLiteral("Recording 2000 / 2500…"));
        QCOMPARE(button->text(), QStringLiteral("Recording 2000 / 2500…"));

        setButtonBusy(button, false);
        QVERIFY(!isButtonBusy(button));
        QVERIFY(button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("Import 2,500 rows"));
        QCOMPARE(button->icon().cacheKey(), idleIcon);
        QCOMPARE(button->minimumSize(), QSize(0, 0));
    }

    // Ending a busy state that never began leaves the button as it is.
    void endingWithoutABusyStateChangesNothing() {
        QPushButton button(QStringLiteral("Add"));
        button.setEnabled(false);
        setButtonBusy(&button, false);
        QVERIFY(!button.isEnabled());
        QCOMPARE(button.text(), QStringLiteral("Add"));
    }
};

QTEST_MAIN(TstBusyButton)
#include "tst_busy_button.moc"
