// Hover highlights follow the pointer: a widget that was entered and never told it was left (its
// menu grabbed the mouse, or it was rebuilt under the pointer) is told once the pointer is
// elsewhere, and one the pointer is still over keeps its highlight.
#include "velmora_design/hover_guard.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

using namespace velmora;

namespace {

// Counts the Leave events a widget gets.
class LeaveCounter : public QObject {
public:
    int leaves = 0;
    int hoverLeaves = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Leave) ++leaves;
        if (event->type() == QEvent::HoverLeave) ++hoverLeaves;
        return false;
    }
};

// What Qt does when the pointer enters a widget: the mark, then the event.
void enterHoverGuard(QWidget* w) {
    w->setAttribute(Qt::WA_UnderMouse, true);
    const QPointF inside(w->width() / 2.0, w->height() / 2.0);
    QEnterEvent enter(inside, w->mapTo(w->window(), inside), w->mapToGlobal(inside));
    QApplication::sendEvent(w, &enter);
}

}  // namespace

class TestHoverGuard : public QObject {
    Q_OBJECT

    QWidget window;
    QPushButton* left = nullptr;
    QPushButton* right = nullptr;

private slots:
    void initTestCase() {
        installHoverGuard();
        auto* row = new QHBoxLayout(&window);
        left = new QPushButton(QStringLiteral("Left"), &window);
        right = new QPushButton(QStringLiteral("Right"), &window);
        for (QPushButton* b : {left, right}) {
            b->setAttribute(Qt::WA_Hover, true);
            b->setMinimumSize(120, 40);
            row->addWidget(b);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    void init() {
        // Park the pointer on the window's margin, outside both buttons.
        QTest::mouseMove(&window, QPoint(2, 2));
        for (QPushButton* b : {left, right}) b->setAttribute(Qt::WA_UnderMouse, false);
    }

    void aWidgetLeftWithoutBeingToldIsTold_data() {
        QTest::addColumn<QString>("pointerTo");
        QTest::addColumn<bool>("stillLit");
        QTest::newRow("pointer on the other button") << QStringLiteral("right") << false;
        QTest::newRow("pointer on the window's margin") << QStringLiteral("margin") << false;
        QTest::newRow("pointer still on it") << QStringLiteral("left") << true;
    }
    void aWidgetLeftWithoutBeingToldIsTold() {
        QFETCH(QString, pointerTo);
        QFETCH(bool, stillLit);
        LeaveCounter counter;
        left->installEventFilter(&counter);
        enterHoverGuard(left);
        QVERIFY(left->underMouse());
        if (pointerTo == QLatin1String("right"))
            QTest::mouseMove(right);
        else if (pointerTo == QLatin1String("left"))
            QTest::mouseMove(left);
        else
            QTest::mouseMove(&window, QPoint(3, 3));
        // The check runs once Qt has dispatched its own enter and leave for the move.
        QCoreApplication::processEvents();
        QCOMPARE(left->underMouse(), stillLit);
        if (!stillLit) {
            QCOMPARE(counter.leaves, 1);
            QCOMPARE(counter.hoverLeaves, 1);
        }
        left->removeEventFilter(&counter);
    }

    // A button whose menu took the mouse: once the menu has closed and the pointer is elsewhere,
    // the button is no longer lit.
    void aMenuButtonIsNotLeftLitWhenItsMenuCloses() {
        QMenu menu;
        menu.addAction(QStringLiteral("Rename"));
        QTest::mouseMove(left);
        enterHoverGuard(left);
        menu.popup(left->mapToGlobal(QPoint(0, left->height())));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QTest::mouseMove(&menu, QPoint(10, 10));
        menu.hide();
        QTest::mouseMove(right);
        QTRY_VERIFY(!left->underMouse());
    }
};

QTEST_MAIN(TestHoverGuard)
#include "tst_hover_guard.moc"
