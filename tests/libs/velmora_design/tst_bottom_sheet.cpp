/*
 * Opens real sheets over a 1000×700 window and then dismisses, fills, resizes or drags them as a
 * user would. Most tests go through open(), which returns once the sheet is exposed. A sheet
 * deletes itself some time after closing, so these tests hold it in a QPointer and poll for that
 * pointer turning null. Positions are given in the coordinates of the sheet, which covers the
 * whole window, while its panel is the visible part at the bottom.
 */
#include "await_task.h"
#include "velmora_design/bottom_sheet.h"

#include <QCoro/QCoroSignal>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace velmora;

// The modal bottom sheet: size, scrolling and dismissing.
class TstBottomSheet : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_window = new QWidget();
        // Expected sizes follow from this: 80 % of 700 is 560 for the tallest default panel, and
        // half the height is 350.
        m_window->resize(1000, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    // The sheets have this window as their parent, so one that is still open or waiting for its
    // deletion goes with it.
    void cleanup() { delete m_window; }

    void dismissedByEscape() {
        QPointer<BottomSheet> sheet = open(3);
        QSignalSpy finished(sheet.data(), &QDialog::finished);
        QTest::keyClick(sheet, Qt::Key_Escape);
        // The signal has to arrive within the key press, while the deletion comes later and is
        // therefore polled.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
        QTRY_VERIFY(!sheet);  // deletes itself
    }

    void coroutineWaitsForTheSheet() {
        QPointer<BottomSheet> sheet = open(3);
        // Queued before the wait begins, because awaitTask() does not return until the sheet has
        // closed. The key press then arrives from the event loop, when the coroutine is already
        // listening.
        QTimer::singleShot(0, this, [sheet] { QTest::keyClick(sheet, Qt::Key_Escape); });
        const int result = kelvanto::test::awaitTask(waitFor(sheet));
        QCOMPARE(result, int(QDialog::Rejected));
        QTRY_VERIFY(!sheet);
    }

    void notDismissibleWhileBusy() {
        QPointer<BottomSheet> sheet = open(3);
        const int idle = sheet->panel()->height();
        sheet->setBusy(true);
        // The progress strip's room is added to the sheet, not taken from its content.
        auto* strip = sheet->findChild<QWidget*>(QStringLiteral("velmoraSheetProgress"));
        // Example: a panel 150 high with a strip wanting 4 must become 154. If the strip took its
        // room from the content instead, the scroll range checked next would rise above 0.
        QCOMPARE(sheet->panel()->height(), idle + strip->sizeHint().height());
        QTRY_COMPARE(sheet->scrollArea()->verticalScrollBar()->maximum(), 0);
        QVERIFY(!sheet->isDismissible());
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(sheet->isVisible());
        // From here on the other ways out are tried as well: reject() from code, a click beside
        // the panel and close(), which must report that it was refused.
        sheet->reject();
        QVERIFY(sheet->isVisible());
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5));  // on the dimmed window
        QVERIFY(sheet->isVisible());
        QVERIFY(!sheet->close());
        QVERIFY(sheet->isVisible());
        QVERIFY(strip->isVisible());

        sheet->setBusy(false);
        // The same click that was refused while busy now closes the sheet, so setBusy(false) has
        // to restore dismissing in full.
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!sheet);
    }

    void codeClosesEvenWhenNotDismissible() {
        QPointer<BottomSheet> sheet = open(3);
        sheet->setDismissible(false);
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(sheet->isVisible());
        // Blocking dismissal holds off the user, not the program: accept() still has to close the
        // sheet.
        sheet->accept();
        QTRY_VERIFY(!sheet);
    }

    void clickInsideDoesNotDismiss() {
        QPointer<BottomSheet> sheet = open(3);
        const QPoint inside = sheet->panel()->geometry().center();
        QTest::mouseClick(sheet, Qt::LeftButton, {}, inside);
        // The pointer is tested first, since a sheet wrongly dismissed by the click may already
        // have been deleted.
        QVERIFY(sheet && sheet->isVisible());
        sheet->accept();
    }

    void shortContentHugsTheBottom() {
        QPointer<BottomSheet> sheet = open(2);
        const QRect panel = sheet->panel()->geometry();
        QCOMPARE(sheet->geometry(), m_window->geometry());  // covers the window it dims
        // QRect::bottom() is the last row inside the rectangle, so a panel flush with a sheet 700
        // high ends at 699.
        QCOMPARE(panel.bottom(), sheet->height() - 1);
        QVERIFY(panel.height() < sheet->height() / 2);
        QCOMPARE(panel.width(), BottomSheet::kMaxWidth);
        sheet->accept();
    }

    void longContentScrollsWithinEightyPercent() {
        QPointer<BottomSheet> sheet = open(200);
        const QRect panel = sheet->panel()->geometry();
        QVERIFY(panel.height() <= qRound(m_window->height() * 0.8));
        // One pixel of slack for rounding: with a window 700 high, both 559 and 560 pass.
        QVERIFY(panel.height() >= qRound(m_window->height() * 0.8) - 1);
        QTRY_VERIFY(sheet->scrollArea()->verticalScrollBar()->maximum() > 0);
        sheet->accept();
    }

    void followsTheWindowSize() {
        QPointer<BottomSheet> sheet = open(200);
        m_window->resize(600, 500);
        QTRY_COMPARE(sheet->size(), m_window->size());
        // At 600 wide the panel fills the window's width, and its height is held to 80 % of 500,
        // which is 400.
        QCOMPARE(sheet->panel()->width(), 600);
        QVERIFY(sheet->panel()->height() <= 400);
        sheet->accept();
    }

    // Content that grows once shown (a list loaded after a spinner) makes the sheet grow with it.
    // While it still fits the window, no turn of the event loop shows a scroll bar, not even the one
    // between the content growing and the sheet following it; content that outgrows the sheet's
    // largest height scrolls.
    void growsWithItsContent_data() {
        QTest::addColumn<int>("added");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("a dozen lines: fits") << 12 << false;
        QTest::newRow("two hundred lines: scrolls") << 200 << true;
    }
    void growsWithItsContent() {
        QFETCH(int, added);
        QFETCH(bool, scrolls);
        QPointer<BottomSheet> sheet = open(2);
        QScrollBar* bar = sheet->scrollArea()->verticalScrollBar();
        QVERIFY(!bar->isVisible());
        const int before = sheet->panel()->height();
        int turns = 0;
        // −1 means no bar seen so far. The sampler keeps the first turn in which one shows, so a
        // bar that flickers and vanishes again is still caught.
        int firstBarTurn = -1;
        QTimer sampler;  // a zero timer fires once per turn of the loop
        sampler.setInterval(0);
        connect(&sampler, &QTimer::timeout, this, [&] {
            if (bar->isVisible() && firstBarTurn < 0) firstBarTurn = turns;
            ++turns;
        });
        sampler.start();
        // The cast relies on open() having given the content a QVBoxLayout. The labels go in while
        // the sheet is on screen, which is the case under test.
        auto* col = static_cast<QVBoxLayout*>(sheet->content()->layout());
        for (int i = 0; i < added; ++i) col->addWidget(new QLabel(QStringLiteral("Loaded %1").arg(i)));
        // Twelve added lines of at least 10 pixels make 120, a lower bound that holds whatever the
        // font.
        QTRY_VERIFY(sheet->panel()->height() > before + 12 * 10);
        // A few more turns once the sheet has its height.
        const int settledAt = turns;
        // Keeps sampling for more than ten further turns, so a bar that shows up only after the
        // sheet has grown is noticed as well.
        QTRY_VERIFY(turns > settledAt + 10);
        sampler.stop();
        if (scrolls) {
            QCOMPARE(sheet->panel()->height(), qRound(sheet->height() * BottomSheet::kMaxHeightFraction));
            QVERIFY(bar->isVisible());
            QVERIFY(bar->maximum() > 0);
        } else {
            QVERIFY2(firstBarTurn < 0,
                     qPrintable(QStringLiteral("a bar showed at turn %1").arg(firstBarTurn)));
            QCOMPARE(bar->maximum(), 0);
        }
        sheet->accept();
    }

    // Every sheet's handle strip drags its top edge: a sheet sized by its content grows up to its
    // largest share of the window and no further, and shrinks down to a third.
    void anySheetIsDraggedTallerByItsHandle_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<double>("maxFraction");  // 0: the default
        QTest::newRow("short content, default largest share") << 2 << 0.0;
        QTest::newRow("long content, a share of 85 %") << 200 << 0.85;
        QTest::newRow("short content, a share of 95 %") << 2 << 0.95;
    }
    void anySheetIsDraggedTallerByItsHandle() {
        QFETCH(int, lines);
        QFETCH(double, maxFraction);
        // Built by hand instead of through open(), because the largest share has to be set before
        // the sheet is shown.
        auto* sheet = new BottomSheet(m_window);
        if (maxFraction > 0) sheet->setMaxHeightFraction(maxFraction);
        auto* content = new QWidget();
        auto* col = new QVBoxLayout(content);
        for (int i = 0; i < lines; ++i) col->addWidget(new QLabel(QStringLiteral("Line %1").arg(i)));
        sheet->setContent(content);
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        const double largest = maxFraction > 0 ? maxFraction : BottomSheet::kMaxHeightFraction;
        const int opened = sheet->panel()->height();
        QVERIFY(opened <= qRound(sheet->height() * largest));

        // Eight pixels below the panel's top edge, at its centre, lies on the handle strip. The
        // point is taken before the drag, and only its x is used afterwards.
        const QPoint handle(sheet->panel()->geometry().center().x(), sheet->panel()->geometry().top() + 8);
        QTest::mousePress(sheet, Qt::LeftButton, {}, handle);
        dragTo(sheet, QPoint(handle.x(), sheet->height() / 2));
        // The top edge follows the pointer: at y = 350 in a sheet 700 high the panel is 700 − 350
        // = 350 high. Subtracting the half instead of comparing with it also holds for odd
        // heights.
        QCOMPARE(sheet->panel()->height(), sheet->height() - sheet->height() / 2);
        dragTo(sheet, QPoint(handle.x(), 2));  // to the top: held to the largest share
        QTest::mouseRelease(sheet, Qt::LeftButton, {}, QPoint(handle.x(), 2));
        // A pointer at y = 2 asks for 698 pixels. A share of 0.85 stops the panel at 595 and 0.95
        // at 665.
        QCOMPARE(sheet->panel()->height(), qRound(sheet->height() * largest));
        QCOMPARE(sheet->panel()->geometry().bottom(), sheet->height() - 1);
        QVERIFY(sheet->isVisible());  // a drag is not a click on the dimmed window
        sheet->accept();
    }

private:
    // A move changes no button, hence NoButton, but the left one is listed as held, which makes it
    // a drag. sendEvent() delivers it before returning, so the new height can be read straight
    // away.
    static void dragTo(QWidget* widget, QPoint at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }

    // Takes the pointer by value so that the coroutine keeps its own copy while suspended. The
    // sheet must be alive at the start; the result is the int carried by finished().
    static QCoro::Task<int> waitFor(QPointer<BottomSheet> sheet) {
        const int r = co_await qCoro(sheet.data(), &QDialog::finished);
        co_return r;
    }

    // The caller gets a plain pointer to a sheet that will delete itself, so it should be kept in
    // a QPointer. A sheet that is not exposed only gives a warning, because QVERIFY cannot be used
    // in a function that returns a value.
    BottomSheet* open(int lines) {
        auto* sheet = new BottomSheet(m_window);
        auto* content = new QWidget();
        auto* col = new QVBoxLayout(content);
        for (int i = 0; i < lines; ++i) col->addWidget(new QLabel(QStringLiteral("Line %1").arg(i)));
        sheet->setContent(content);
        sheet->open();
        if (!QTest::qWaitForWindowExposed(sheet)) qWarning("sheet not exposed");
        return sheet;
    }

    QWidget* m_window = nullptr;
};

QTEST_MAIN(TstBottomSheet)
#include "tst_bottom_sheet.moc"
