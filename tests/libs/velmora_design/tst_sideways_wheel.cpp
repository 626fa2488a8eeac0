// The mouse wheel over a strip that scrolls only sideways moves the strip, and at its ends (or when
// everything fits) goes on to the page around it.
#include "velmora_design/sideways_wheel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace velmora;

namespace {

// Turns the wheel over `over`; whether the turn was taken there (an ignored turn goes on to the
// widgets around it).
bool turnWheel(QWidget* over, int angle) {
    const QPointF at(over->width() / 2.0, over->height() / 2.0);
    QWheelEvent wheel(at, over->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(over, &wheel);
    return wheel.isAccepted();
}

}  // namespace

class TstSidewaysWheel : public QObject {
    Q_OBJECT

private slots:
    void theWheelMovesTheStripThenThePage_data() {
        QTest::addColumn<int>("chips");
        QTest::addColumn<bool>("strip");  // the strip moves on the first turn down
        QTest::newRow("more chips than room") << 30 << true;
        QTest::newRow("everything fits") << 2 << false;
    }
    void theWheelMovesTheStripThenThePage() {
        QFETCH(int, chips);
        QFETCH(bool, strip);
        QWidget page;
        auto* column = new QVBoxLayout(&page);
        auto* area = new QScrollArea(&page);
        area->setWidgetResizable(true);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        for (int i = 0; i < chips; ++i) line->addWidget(new QPushButton(QStringLiteral("Chip %1").arg(i)));
        area->setWidget(row);
        column->addWidget(area);
        page.resize(300, 80);
        scrollSidewaysWithWheel(area);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QScrollBar* bar = area->horizontalScrollBar();
        QCOMPARE(bar->value(), 0);

        const bool taken = turnWheel(area->viewport(), -120);  // down: further along
        QCOMPARE(bar->value() > 0, strip);
        QCOMPARE(taken, strip);
        if (!strip) return;
        QVERIFY(turnWheel(area->viewport(), 120));  // up: back to the start
        QCOMPARE(bar->value(), 0);
        QVERIFY(!turnWheel(area->viewport(), 120));  // at the start: left to the page
        QCOMPARE(bar->value(), 0);
    }
};

QTEST_MAIN(TstSidewaysWheel)
#include "tst_sideways_wheel.moc"
