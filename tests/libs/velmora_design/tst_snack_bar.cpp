#include "velmora_design/bottom_bar.h"
#include "velmora_design/snack_bar.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace velmora;

// The snack-bar host of a window: queue, duration, action, navigation.
class TstSnackBar : public QObject {
    Q_OBJECT

private slots:
    void init() {
        SnackBarHost::setTimeScaleForTests(0.01);  // 4 s become 40 ms
        m_window = new QWidget();
        m_window->resize(900, 600);
        m_host = SnackBarHost::install(m_window);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    void cleanup() {
        delete m_window;
        SnackBarHost::setTimeScaleForTests(1.0);
    }

    void oneHostPerWindow() {
        QCOMPARE(SnackBarHost::install(m_window), m_host);
        auto* child = new QLabel(m_window);
        QCOMPARE(SnackBarHost::find(child), m_host);
    }

    void noHostShowsNothing() {
        QWidget lonely;
        QVERIFY(!showSnack(&lonely, QStringLiteral("Hello")));
        QVERIFY(!SnackBarHost::find(&lonely));
    }

    void twoMessagesShowOneAfterTheOther() {
        QSignalSpy shown(m_host, &SnackBarHost::messageShown);
        QSignalSpy hidden(m_host, &SnackBarHost::messageHidden);
        QVERIFY(showSnack(m_window, QStringLiteral("First")));
        QVERIFY(showSnack(m_window, QStringLiteral("Second")));
        QCOMPARE(m_host->currentText(), QStringLiteral("First"));
        QCOMPARE(m_host->waitingCount(), 1);
        QVERIFY(m_host->snackWidget()->isVisible());
        QTRY_COMPARE(m_host->currentText(), QStringLiteral("Second"));
        QTRY_VERIFY(!m_host->isShowing());
        QCOMPARE(shown.count(), 2);
        QCOMPARE(hidden.count(), 2);
        QCOMPARE(hidden.at(0).at(0).toString(), QStringLiteral("First"));
    }

    void durationIsKept() {
        SnackOptions o;
        o.durationMs = 1000;
        showSnack(m_window, QStringLiteral("Copied"), o);
        QCOMPARE(m_host->currentDurationMs(), 1000);
    }

    void aMessageThatStaysOutlivesAScaledClock() {
        // A day scaled a hundredfold is past what a timer holds; it must still mean "stays".
        SnackBarHost::setTimeScaleForTests(100);
        SnackOptions o;
        o.durationMs = 24 * 60 * 60 * 1000;
        showSnack(m_window, QStringLiteral("Added to deal #9."), o);
        QTest::qWait(50);
        QCOMPARE(m_host->currentText(), QStringLiteral("Added to deal #9."));
    }

    void navigationHidesTheCurrentMessage() {
        SnackBarHost::setTimeScaleForTests(100);  // stays up unless hidden
        auto* screen = new QWidget(m_window);
        showSnack(screen, QStringLiteral("Saved"));
        QVERIFY(m_host->isShowing());
        QTest::qWait(0);  // the user moves on later
        hideSnackOnNavigation(screen);  // a screen was pushed
        QVERIFY(!m_host->isShowing());
        QVERIFY(!m_host->snackWidget()->isVisible());
    }

    // What a page says as it closes (in the same turn, or since it opened) shows on the page below.
    void aClosingPagesWordsOutliveTheNavigation() {
        SnackBarHost::setTimeScaleForTests(100);
        auto* screen = new QWidget(m_window);
        showSnack(screen, QStringLiteral("Lead archived."));
        hideSnackOnNavigation(screen);
        QCOMPARE(m_host->currentText(), QStringLiteral("Lead archived."));
        QTest::qWait(0);
        const quint64 opened = snackMark(screen);
        showSnack(screen, QStringLiteral("Couldn’t file it under \"Deals\"."));
        QTest::qWait(0);
        showSnack(screen, QStringLiteral("Promoted to a deal."));
        hideSnackOnNavigation(screen, opened);
        QCOMPARE(m_host->currentText(), QStringLiteral("Couldn’t file it under \"Deals\"."));
        QCOMPARE(m_host->waitingCount(), 1);
    }

    void actionRunsAndCloses() {
        SnackBarHost::setTimeScaleForTests(100);
        int undone = 0;
        SnackOptions o;
        o.actionLabel = QStringLiteral("Undo");
        o.onAction = [&undone] { ++undone; };
        showSnack(m_window, QStringLiteral("Stopped watching Acme"), o);
        auto* action = m_host->snackWidget()->findChild<QPushButton*>(QStringLiteral("velmoraSnackAction"));
        QVERIFY(action && action->isVisible());
        QCOMPARE(action->text(), QStringLiteral("Undo"));
        QTest::mouseClick(action, Qt::LeftButton);
        QCOMPARE(undone, 1);
        QVERIFY(!m_host->isShowing());
    }

    void noActionWithoutLabel() {
        SnackBarHost::setTimeScaleForTests(100);
        SnackOptions o;
        o.onAction = [] {};
        showSnack(m_window, QStringLiteral("Plain"), o);
        auto* action = m_host->snackWidget()->findChild<QPushButton*>(QStringLiteral("velmoraSnackAction"));
        QVERIFY(!action->isVisible());
    }

    void dialogsReachTheirOpenersHost() {
        QDialog dialog(m_window);
        auto* inside = new QLabel(&dialog);
        QCOMPARE(SnackBarHost::find(inside), m_host);
    }

    void textIsPlain() {
        SnackBarHost::setTimeScaleForTests(100);
        showSnack(m_window, QStringLiteral("<b>bold</b>"));
        auto* label = m_host->snackWidget()->findChild<QLabel*>(QStringLiteral("velmoraSnackText"));
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void floatsAtTheBottomCentre() {
        SnackBarHost::setTimeScaleForTests(100);
        showSnack(m_window, QStringLiteral("Hello"));
        const QRect r = m_host->snackWidget()->geometry();
        QVERIFY(r.bottom() < m_window->height());
        QVERIFY(r.bottom() > m_window->height() - 60);
        QVERIFY(qAbs(r.center().x() - m_window->width() / 2) <= 1);
        m_window->resize(500, 400);
        QTRY_VERIFY(m_host->snackWidget()->geometry().right() < 500);
    }

    // A page's bottom bar (a wizard's Back / Next row) stays clear: the message floats above it
    // while it is shown, at the usual place when it is hidden or unmarked, and after a resize too.
    void floatsAboveAShownBottomBar_data() {
        QTest::addColumn<bool>("marked");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("lifted");
        QTest::newRow("shown bar") << true << true << true;
        QTest::newRow("hidden bar") << true << false << false;
        QTest::newRow("unmarked row") << false << true << false;
    }
    void floatsAboveAShownBottomBar() {
        QFETCH(bool, marked);
        QFETCH(bool, shown);
        QFETCH(bool, lifted);
        SnackBarHost::setTimeScaleForTests(100);
        m_window->resize(700, 500);
        auto* page = new QWidget(m_window);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->addStretch(1);
        auto* bar = new QWidget(page);
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(16, 8, 16, 12);
        auto* next = new QPushButton(QStringLiteral("Next"), bar);
        row->addWidget(new QPushButton(QStringLiteral("Back"), bar));
        row->addStretch(1);
        row->addWidget(next);
        if (marked) markBottomBar(bar);
        bar->setVisible(shown);
        column->addWidget(bar);
        page->setGeometry(m_window->rect());
        page->show();
        QTRY_VERIFY(!shown || bar->height() > 0);

        showSnack(page, QStringLiteral("Couldn’t create the list: the name is taken and the text runs long"));
        const auto snack = [this] { return m_host->snackWidget()->geometry(); };
        const int barTop = bar->mapTo(m_window, QPoint(0, 0)).y();
        if (lifted) {
            QVERIFY2(snack().bottom() < barTop,
                     qPrintable(QStringLiteral("%1 vs %2").arg(snack().bottom()).arg(barTop)));
            // Narrower still: the centred message would reach the Next button if it stayed put.
            m_window->resize(420, 500);
            page->setGeometry(m_window->rect());
            QTRY_VERIFY(snack().bottom() < bar->mapTo(m_window, QPoint(0, 0)).y());
            QVERIFY(!snack().intersects(QRect(next->mapTo(m_window, QPoint(0, 0)), next->size())));
        } else {
            QVERIFY(snack().bottom() > m_window->height() - 60);
        }
    }

private:
    QWidget* m_window = nullptr;
    SnackBarHost* m_host = nullptr;
};

QTEST_MAIN(TstSnackBar)
#include "tst_snack_bar.moc"
