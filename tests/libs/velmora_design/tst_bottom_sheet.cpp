#include "await_task.h"
#include "velmora_design/bottom_sheet.h"

#include <QCoro/QCoroSignal>

#include <QLabel>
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
        m_window->resize(1000, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    void cleanup() { delete m_window; }

    void dismissedByEscape() {
        QPointer<BottomSheet> sheet = open(3);
        QSignalSpy finished(sheet.data(), &QDialog::finished);
        QTest::keyClick(sheet, Qt::Key_Escape);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
        QTRY_VERIFY(!sheet);  // deletes itself
    }

    void coroutineWaitsForTheSheet() {
        QPointer<BottomSheet> sheet = open(3);
        QTimer::singleShot(0, this, [sheet] { QTest::keyClick(sheet, Qt::Key_Escape); });
        const int result = kelvanto::test::awaitTask(waitFor(sheet));
        QCOMPARE(result, int(QDialog::Rejected));
        QTRY_VERIFY(!sheet);
    }

    void notDismissibleWhileBusy() {
        QPointer<BottomSheet> sheet = open(3);
        sheet->setBusy(true);
        QVERIFY(!sheet->isDismissible());
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(sheet->isVisible());
        sheet->reject();
        QVERIFY(sheet->isVisible());
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5));  // on the dimmed window
        QVERIFY(sheet->isVisible());
        QVERIFY(!sheet->close());
        QVERIFY(sheet->isVisible());
        QVERIFY(sheet->findChild<QWidget*>(QStringLiteral("velmoraSheetProgress"))->isVisible());

        sheet->setBusy(false);
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!sheet);
    }

    void codeClosesEvenWhenNotDismissible() {
        QPointer<BottomSheet> sheet = open(3);
        sheet->setDismissible(false);
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(sheet->isVisible());
        sheet->accept();
        QTRY_VERIFY(!sheet);
    }

    void clickInsideDoesNotDismiss() {
        QPointer<BottomSheet> sheet = open(3);
        const QPoint inside = sheet->panel()->geometry().center();
        QTest::mouseClick(sheet, Qt::LeftButton, {}, inside);
        QVERIFY(sheet && sheet->isVisible());
        sheet->accept();
    }

    void shortContentHugsTheBottom() {
        QPointer<BottomSheet> sheet = open(2);
        const QRect panel = sheet->panel()->geometry();
        QCOMPARE(sheet->geometry(), m_window->geometry());  // covers the window it dims
        QCOMPARE(panel.bottom(), sheet->height() - 1);
        QVERIFY(panel.height() < sheet->height() / 2);
        QCOMPARE(panel.width(), BottomSheet::kMaxWidth);
        sheet->accept();
    }

    void longContentScrollsWithinEightyPercent() {
        QPointer<BottomSheet> sheet = open(200);
        const QRect panel = sheet->panel()->geometry();
        QVERIFY(panel.height() <= qRound(m_window->height() * 0.8));
        QVERIFY(panel.height() >= qRound(m_window->height() * 0.8) - 1);
        QTRY_VERIFY(sheet->scrollArea()->verticalScrollBar()->maximum() > 0);
        sheet->accept();
    }

    void followsTheWindowSize() {
        QPointer<BottomSheet> sheet = open(200);
        m_window->resize(600, 500);
        QTRY_COMPARE(sheet->size(), m_window->size());
        QCOMPARE(sheet->panel()->width(), 600);
        QVERIFY(sheet->panel()->height() <= 400);
        sheet->accept();
    }

private:
    static QCoro::Task<int> waitFor(QPointer<BottomSheet> sheet) {
        const int r = co_await qCoro(sheet.data(), &QDialog::finished);
        co_return r;
    }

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
