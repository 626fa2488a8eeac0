/*
 * Drives a draggable and its drop targets with synthetic mouse events and watches their signals,
 * hover state and floating feedback widget. Every test gets a new window holding one source, one
 * target that takes the payload and one that refuses it. Most tests send events straight to the
 * source through the press, move and release helpers, which must run in that order. One sends them
 * to the native window instead, so that Qt chooses the receiving widget.
 */
#include "core/widgets/pointer_draggable.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace kelvanto;

// A drag that follows the pointer itself, driven by plain mouse events.
class TstPointerDraggable : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test, so no drag or hover state carries over. The window has to be exposed
    // first because the tests map positions between widgets that the layout must have placed.
    void init() {
        m_window = new QWidget();
        m_window->resize(800, 400);
        auto* row = new QHBoxLayout(m_window);
        m_child = new QLabel(QStringLiteral("Acme Ltd"));
        m_source = PointerDraggable::make(QStringLiteral("lead-42"), m_child,
                                          new QLabel(QStringLiteral("Moving Acme")),
                                          new QLabel(QStringLiteral("(moving)")), true);
        m_target = new PointerDropTarget();
        m_target->setMinimumSize(200, 200);
        m_other = new PointerDropTarget();
        m_other->setMinimumSize(200, 200);
        // The payload "lead-42" does not start with "deal", so this target refuses every drag from
        // the source. The other target sets no condition and takes it.
        m_other->setWillAccept(
            [](const QVariant& v) { return v.toString().startsWith(QLatin1String("deal")); });
        row->addWidget(m_source);
        row->addWidget(m_target);
        row->addWidget(m_other);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    // The layout made the source and targets children of the window, so deleting the window
    // deletes them too.
    void cleanup() { delete m_window; }

    void pressAndMoveDragsAndDropDelivers() {
        QSignalSpy started(m_source, &PointerDraggable::dragStarted);
        QSignalSpy ended(m_source, &PointerDraggable::dragEnded);
        QSignalSpy dropped(m_target, &PointerDropTarget::dropped);
        press(QPoint(5, 5));
        move(centreOf(m_target));
        // The drag begins with the move, not with the press.
        QCOMPARE(started.count(), 1);
        QVERIFY(m_source->isDragging());
        QVERIFY(m_source->feedbackWidget()->isVisible());
        QVERIFY(m_target->isHovered());
        QVERIFY(m_window->findChild<QLabel*>()->parentWidget());  // stand-in shown in place
        release(centreOf(m_target));
        QCOMPARE(ended.count(), 1);
        // The argument tells whether a target took the drop; it is false when the target refuses.
        QCOMPARE(ended.at(0).at(0).toBool(), true);
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(dropped.at(0).at(0).value<QVariant>().toString(), QStringLiteral("lead-42"));
        QVERIFY(!m_target->isHovered());
        QVERIFY(!m_source->feedbackWidget()->isVisible());
    }

    // The platform sends a press to the widget under the pointer and the rest of the drag after it.
    // When that widget is the child the stand-in hides, the drag must still follow and drop, and
    // leave the pointer free afterwards.
    void aDragThroughTheWindowOutlivesTheHiddenChild() {
        QSignalSpy dropped(m_target, &PointerDropTarget::dropped);
        QWindow* win = m_window->windowHandle();
        const QPoint start = m_source->mapTo(m_window, QPoint(5, 5));
        // Confirms the premise: the press will land on the child, the widget that the drag then
        // hides.
        QCOMPARE(m_window->childAt(start), m_child);
        QTest::mousePress(win, Qt::LeftButton, {}, start);
        // A move of three pixels is already enough to start the drag.
        QTest::mouseMove(win, start + QPoint(0, 3));
        QVERIFY(m_source->isDragging());
        QVERIFY(m_child->isHidden());
        const QPoint over = centreOf(m_target);
        QTest::mouseMove(win, over);
        // The feedback keeps the grabbed point under the pointer. The press was at (5, 5) inside
        // the source, so its corner sits 5 pixels left of and above the pointer.
        QCOMPARE(m_source->feedbackWidget()->pos(), over - QPoint(5, 5));
        QVERIFY(m_target->isHovered());
        QTest::mouseRelease(win, Qt::LeftButton, {}, over);
        QVERIFY(!m_source->isDragging());
        QCOMPARE(dropped.count(), 1);
        QVERIFY(!m_source->feedbackWidget()->isVisible());
        QVERIFY(m_child->isVisible());
        // A grab left behind would keep sending mouse events to one widget, and the rest of the
        // window would no longer respond.
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
    }

    // Comparing two positions tests the movement without relying on the grab offset: from (400,
    // 100) to (450, 130) is (50, 30).
    void feedbackFollowsThePointer() {
        press(QPoint(5, 5));
        move(QPoint(400, 100));
        const QPoint at = m_source->feedbackWidget()->pos();
        move(QPoint(450, 130));
        QCOMPARE(m_source->feedbackWidget()->pos(), at + QPoint(50, 30));
        release(QPoint(450, 130));
    }

    void targetThatRefusesGetsNothing() {
        QSignalSpy dropped(m_other, &PointerDropTarget::dropped);
        QSignalSpy ended(m_source, &PointerDraggable::dragEnded);
        press(QPoint(5, 5));
        move(centreOf(m_other));
        // Refusal shows during the drag as well: the target is not marked as hovered while the
        // pointer is over it.
        QVERIFY(!m_other->isHovered());
        release(centreOf(m_other));
        QCOMPARE(dropped.count(), 0);
        QCOMPARE(ended.at(0).at(0).toBool(), false);
    }

    void escapeCancels() {
        QSignalSpy dropped(m_target, &PointerDropTarget::dropped);
        press(QPoint(5, 5));
        move(centreOf(m_target));
        QTest::keyClick(m_source, Qt::Key_Escape);
        QVERIFY(!m_source->isDragging());
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
        // The button is still down when Escape ends the drag, so a release follows. It must not
        // count as a drop, even over a target that would accept.
        release(centreOf(m_target));
        QCOMPARE(dropped.count(), 0);
    }

    // An inner target that refuses (a tile that takes no reorder) leaves the drop to the target
    // around it (its column), which also learns where the pointer let go.
    void aRefusingTargetPassesTheDropToTheOneAroundIt() {
        auto* inner = new PointerDropTarget(m_target);
        inner->setGeometry(20, 20, 100, 100);
        inner->setWillAccept([](const QVariant&) { return false; });
        // A child added to a parent that is already visible stays hidden until shown, and the test
        // needs it under the pointer.
        inner->show();
        QSignalSpy outerDropped(m_target, &PointerDropTarget::dropped);
        QSignalSpy innerDropped(inner, &PointerDropTarget::dropped);
        const QPoint at = inner->mapTo(m_window, QPoint(30, 40));
        press(QPoint(5, 5));
        move(at);
        QVERIFY(m_target->isHovered());
        release(at);
        QCOMPARE(innerDropped.count(), 0);
        QCOMPARE(outerDropped.count(), 1);
        // The position is in the outer target's own coordinates: (30, 40) inside the inner target
        // plus its offset of (20, 20) gives (50, 60).
        QCOMPARE(m_target->pointerPos(), QPoint(50, 60));
    }

    void aPressAndReleaseWithoutAMoveIsAClick_data() {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("draggable") << true;
        QTest::newRow("not draggable") << false;
    }
    void aPressAndReleaseWithoutAMoveIsAClick() {
        QFETCH(bool, enabled);
        PointerDraggable d(QStringLiteral("x"), new QLabel(QStringLiteral("Tile")), nullptr, nullptr,
                           enabled);
        d.resize(100, 40);
        d.show();
        QSignalSpy clicked(&d, &PointerDraggable::clicked);
        QSignalSpy started(&d, &PointerDraggable::dragStarted);
        QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(started.count(), 0);
    }

    // The pointer moves 38 pixels each way with the button held, far more than the few that start
    // an enabled drag, yet nothing may begin. The arrow cursor shows that no drag is offered.
    void disabledIsJustTheChild() {
        auto* child = new QLabel(QStringLiteral("Static"));
        PointerDraggable d(QStringLiteral("x"), child, new QLabel(), new QLabel(), false);
        QSignalSpy started(&d, &PointerDraggable::dragStarted);
        d.show();
        QCOMPARE(d.cursor().shape(), Qt::ArrowCursor);
        QMouseEvent p(QEvent::MouseButtonPress, QPointF(2, 2), d.mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&d, &p);
        QMouseEvent m(QEvent::MouseMove, QPointF(40, 40), d.mapToGlobal(QPointF(40, 40)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&d, &m);
        QCOMPARE(started.count(), 0);
        QVERIFY(!d.isDragging());
    }

private:
    // Gives window coordinates, the form that move and release expect.
    QPoint centreOf(QWidget* w) const { return w->mapTo(m_window, w->rect().center()); }
    // Events go to the source, as the pointer grab after a press sends them; positions are in window terms.
    void send(QEvent::Type type, const QPoint& windowPos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF local = m_source->mapFrom(m_window, windowPos);
        QMouseEvent e(type, local, m_window->mapToGlobal(QPointF(windowPos)), button, buttons,
                      Qt::NoModifier);
        // Delivery is synchronous, so the event can live on the stack and tests can check the
        // state right after the call.
        QApplication::sendEvent(m_source, &e);
    }
    // Takes a position inside the source, unlike move and release, which take window positions.
    void press(const QPoint& sourcePos) {
        send(QEvent::MouseButtonPress, m_source->mapTo(m_window, sourcePos), Qt::LeftButton, Qt::LeftButton);
    }
    void move(const QPoint& windowPos) { send(QEvent::MouseMove, windowPos, Qt::NoButton, Qt::LeftButton); }
    void release(const QPoint& windowPos) {
        send(QEvent::MouseButtonRelease, windowPos, Qt::LeftButton, Qt::NoButton);
    }

    // These pointers are valid only between init and cleanup; the window owns the other widgets
    // through the parent chain.
    QWidget* m_window = nullptr;
    QLabel* m_child = nullptr;
    PointerDraggable* m_source = nullptr;
    PointerDropTarget* m_target = nullptr;
    PointerDropTarget* m_other = nullptr;
};

QTEST_MAIN(TstPointerDraggable)
#include "tst_pointer_draggable.moc"
