#include "velmora_design/bottom_bar.h"
#include "velmora_design/bottom_sheet.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_theme_service.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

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

    // A newer message takes the place of the one on show at once: none waits for another to go.
    void aNewerMessageTakesThePlaceAtOnce() {
        SnackBarHost::setTimeScaleForTests(100);  // stays up unless replaced
        QSignalSpy shown(m_host, &SnackBarHost::messageShown);
        QSignalSpy hidden(m_host, &SnackBarHost::messageHidden);
        QVERIFY(showSnack(m_window, QStringLiteral("First")));
        QVERIFY(showSnack(m_window, QStringLiteral("Second")));
        QCOMPARE(m_host->currentText(), QStringLiteral("Second"));
        QCOMPARE(m_host->waitingCount(), 0);
        QVERIFY(m_host->snackWidget()->isVisible());
        QCOMPARE(shown.count(), 2);
        QCOMPARE(hidden.count(), 1);
        QCOMPARE(hidden.at(0).at(0).toString(), QStringLiteral("First"));
    }

    // What follows what. A lasting message (an "Open" that is the only way to what was just made)
    // is covered, not replaced, and comes back when the newer message goes; a warning is read to
    // its end before a text that is no warning; a warning replaces anything at once.
    void whatFollowsWhat_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("firstLasts");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("seenAtOnce");
        QTest::addColumn<QString>("seenAfter");  // once the message seen at once has gone
        const QString added = QStringLiteral("Added a@acme.test to leads");
        const QString dismissed = QStringLiteral("Dismissed b@beta.test");
        const QString failed = QStringLiteral("Couldn’t process: The request timed out.");
        QTest::newRow("lasting, then a success") << added << true << dismissed << dismissed << added;
        QTest::newRow("lasting, then a warning") << added << true << failed << failed << added;
        QTest::newRow("lasting, then lasting") << added << true << QStringLiteral("Added c@co.test to leads")
                                               << QStringLiteral("Added c@co.test to leads") << added;
        QTest::newRow("warning, then a success") << failed << false << dismissed << failed << dismissed;
        QTest::newRow("warning, then a warning")
            << failed << false << QStringLiteral("Could not create group: taken")
            << QStringLiteral("Could not create group: taken") << QString();
        QTest::newRow("success, then a warning") << dismissed << false << failed << failed << QString();
        QTest::newRow("lasting warning, then a success") << failed << true << dismissed << dismissed << failed;
    }
    void whatFollowsWhat() {
        QFETCH(QString, first);
        QFETCH(bool, firstLasts);
        QFETCH(QString, second);
        QFETCH(QString, seenAtOnce);
        QFETCH(QString, seenAfter);
        int opened = 0;
        SnackOptions lasting;
        lasting.durationMs = 6 * 24 * 60 * 60 * 1000;
        lasting.actionLabel = QStringLiteral("Open");
        lasting.onAction = [&opened] { ++opened; };
        QSignalSpy hidden(m_host, &SnackBarHost::messageHidden);
        showSnack(m_window, first, firstLasts ? lasting : SnackOptions{});
        QTest::qWait(0);
        showSnack(m_window, second);
        QCOMPARE(m_host->currentText(), seenAtOnce);
        if (firstLasts && seenAfter == first) {
            // Back with its action, which still works, and it stays until closed or used.
            QTRY_COMPARE(m_host->currentText(), seenAfter);
            auto* action = m_host->snackWidget()->findChild<QPushButton*>(QStringLiteral("velmoraSnackAction"));
            QVERIFY(action->isVisible());
            QTest::mouseClick(action, Qt::LeftButton);
            QCOMPARE(opened, 1);
        } else {
            // The one seen at once goes when its time is up; the last one seen is `seenAfter`.
            QTRY_VERIFY(!m_host->isShowing());
            QCOMPARE(hidden.last().at(0).toString(), seenAfter.isEmpty() ? seenAtOnce : seenAfter);
        }
        QVERIFY(!m_host->isShowing());
        QCOMPARE(m_host->waitingCount(), 0);
    }

    // A lasting message or one with an action can be closed: by its close button, by Escape from
    // its buttons, and by Escape that nothing else on the window answered.
    void aLastingMessageCanBeClosed_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << QStringLiteral("click");
        QTest::newRow("escape on its button") << QStringLiteral("escape in message");
        QTest::newRow("escape on the window") << QStringLiteral("escape on window");
    }
    void aLastingMessageCanBeClosed() {
        QFETCH(QString, how);
        SnackOptions o;
        o.durationMs = 24 * 60 * 60 * 1000;
        o.actionLabel = QStringLiteral("Open");
        o.onAction = [] {};
        showSnack(m_window, QStringLiteral("Added a@acme.test to leads"), o);
        auto* close = m_host->snackWidget()->findChild<QToolButton*>(QStringLiteral("velmoraSnackClose"));
        QVERIFY(close && close->isVisible());
        QCOMPARE(close->toolTip(), QStringLiteral("Close"));
        QVERIFY(!close->icon().isNull());
        if (how == QLatin1String("click")) {
            QTest::mouseClick(close, Qt::LeftButton);
        } else if (how == QLatin1String("escape in message")) {
            close->setFocus();
            QTest::keyClick(close, Qt::Key_Escape);
        } else {
            auto* field = new QLineEdit(m_window);
            field->show();
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Escape);
        }
        QVERIFY(!m_host->isShowing());
    }

    // A write left unanswered may have been done: what the message asks (look before doing it
    // again) is read at leisure, so it stays and has the close button, however it was given.
    void anUnansweredWriteStaysUntilClosed_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("may have been saved")
            << QStringLiteral("No answer from the server in time: the deal may have been moved.");
        QTest::newRow("may have been sent, typed words kept") << QStringLiteral(
            "No answer from the server in time: the changes may have been sent. What you typed "
            "is kept.");
        QTest::newRow("still no answer") << QStringLiteral(
            "Still no answer from the server, so whether the stage arrived is not known. What "
            "you typed is kept.");
    }
    void anUnansweredWriteStaysUntilClosed() {
        QFETCH(QString, text);
        showSnack(m_window, text);
        auto* close = m_host->snackWidget()->findChild<QToolButton*>(QStringLiteral("velmoraSnackClose"));
        QVERIFY(close && close->isVisible());
        QVERIFY(m_host->currentDurationMs() >= kLastingSnackMs);
        // A later message covers it only until that one goes.
        showSnack(m_window, QStringLiteral("Copied"));
        QCOMPARE(m_host->currentText(), QStringLiteral("Copied"));
        m_host->hideCurrent();
        QCOMPARE(m_host->currentText(), text);
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(!m_host->isShowing());
    }

    void aShortMessageHasNoCloseButton() {
        showSnack(m_window, QStringLiteral("Copied"));
        auto* close = m_host->snackWidget()->findChild<QToolButton*>(QStringLiteral("velmoraSnackClose"));
        QVERIFY(close && !close->isVisible());
    }

    // In a sheet Escape closes the sheet, not the message over it; the message goes on below.
    void escapeInASheetClosesTheSheet() {
        SnackBarHost::setTimeScaleForTests(100);
        QPointer<BottomSheet> sheet = openSheet(2, false);
        SnackOptions o;
        o.durationMs = 24 * 60 * 60 * 1000;
        showSnack(sheet->content(), QStringLiteral("Added to deal #9."), o);
        QSignalSpy finished(sheet.data(), &QDialog::finished);
        QTest::keyClick(sheet, Qt::Key_Escape);
        QCOMPARE(finished.count(), 1);
        QTRY_COMPARE(m_host->currentText(), QStringLiteral("Added to deal #9."));
    }

    // A lasting message raised in a sheet stays, lasting, on the window below once the sheet is
    // cancelled (by its button, by Escape), and is still covered, not replaced, by what follows.
    void aLastingMessageFromASheetStaysBelowWhenItIsCancelled_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("asLasting");  // given as lasting, not known by its words
        QTest::addColumn<bool>("byEscape");
        const QString unanswered =
            QStringLiteral("No answer from the server in time: the segment may have been saved.");
        QTest::newRow("no answer, Cancel") << unanswered << false << false;
        QTest::newRow("no answer, Escape") << unanswered << false << true;
        QTest::newRow("a path to read, Cancel")
            << QStringLiteral("Saved to /tmp/export.xlsx") << true << false;
    }
    void aLastingMessageFromASheetStaysBelowWhenItIsCancelled() {
        QFETCH(QString, text);
        QFETCH(bool, asLasting);
        QFETCH(bool, byEscape);
        QPointer<BottomSheet> sheet = openSheet(3, true);
        auto* cancel = sheet->findChild<QPushButton*>(QStringLiteral("cancel"));
        connect(cancel, &QPushButton::clicked, sheet.data(), &QDialog::reject);
        showSnack(cancel, text, asLasting ? lastingSnack() : SnackOptions{});
        QTest::qWait(20);  // some of its time has passed
        if (byEscape)
            QTest::keyClick(sheet, Qt::Key_Escape);
        else
            QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY(!sheet);
        QCOMPARE(m_host->currentText(), text);
        auto* close = m_host->snackWidget()->findChild<QToolButton*>(QStringLiteral("velmoraSnackClose"));
        QVERIFY(close->isVisible());
        showSnack(m_window, QStringLiteral("Copied"));
        m_host->hideCurrent();
        QCOMPARE(m_host->currentText(), text);
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(!m_host->isShowing());
    }

    // A message with an action ("Undo") stays while the pointer rests on it or the keyboard is in
    // it, however long; once they leave, its time starts again and it goes when that is up.
    void anActionStaysWhileAPersonIsAtIt_data() {
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("pointer on it") << false;
        QTest::newRow("keyboard in it") << true;
    }
    void anActionStaysWhileAPersonIsAtIt() {
        QFETCH(bool, byKeyboard);
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        auto* elsewhere = new QLineEdit(m_window);
        elsewhere->move(10, 10);
        elsewhere->show();
        QTest::mouseMove(m_window, QPoint(5, 5));
        int undone = 0;
        SnackOptions o;
        o.durationMs = 5000;  // 50 ms on the tests' clock
        o.actionLabel = QStringLiteral("Undo");
        o.onAction = [&undone] { ++undone; };
        showSnack(m_window, QStringLiteral("Stopped watching Acme Ltd"), o);
        auto* action = m_host->snackWidget()->findChild<QPushButton*>(QStringLiteral("velmoraSnackAction"));
        if (byKeyboard)
            action->setFocus(Qt::TabFocusReason);
        else
            QTest::mouseMove(action);
        QTest::qWait(400);  // eight times its time
        QVERIFY(m_host->isShowing());
        if (byKeyboard)
            elsewhere->setFocus(Qt::TabFocusReason);
        else
            QTest::mouseMove(m_window, QPoint(5, 5));
        QCoreApplication::processEvents();
        QVERIFY2(m_host->isShowing(), "its time starts again as the person leaves it");
        QTRY_VERIFY(!m_host->isShowing());
        QCOMPARE(undone, 0);
    }

    // A click made just as a message with an action goes reaches nothing of what lay beneath it
    // (a card there would open another page); a moment later the page takes clicks there again.
    void aClickAsAnActionGoesFallsThroughToNothing() {
        auto* beneath = new QPushButton(QStringLiteral("A card"), m_window);
        beneath->setGeometry(m_window->rect());
        beneath->show();
        QSignalSpy opened(beneath, &QPushButton::clicked);
        QTest::mouseMove(m_window, QPoint(5, 5));
        SnackOptions o;
        o.durationMs = 5000;
        o.actionLabel = QStringLiteral("Undo");
        o.onAction = [] {};
        showSnack(m_window, QStringLiteral("Stopped watching Acme Ltd"), o);
        auto* action = m_host->snackWidget()->findChild<QPushButton*>(QStringLiteral("velmoraSnackAction"));
        const QPoint onUndo = action->mapTo(m_window, action->rect().center());
        QTRY_VERIFY(!m_host->isShowing());
        QTest::mouseClick(beneath, Qt::LeftButton, {}, beneath->mapFrom(m_window, onUndo));
        QCOMPARE(opened.count(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            (QTest::mouseClick(beneath, Qt::LeftButton, {}, beneath->mapFrom(m_window, onUndo)),
             opened.count() > 0),
            3000);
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

    // A message with an action goes with the page it was given on, even when given while that page
    // was open: on the page below its action would do nothing. Given as the page closes (the same
    // turn), it still shows below.
    void anActionGoesWithItsPage() {
        SnackBarHost::setTimeScaleForTests(100);
        auto* screen = new QWidget(m_window);
        const quint64 opened = snackMark(screen);
        SnackOptions o;
        o.durationMs = 24 * 60 * 60 * 1000;
        o.actionLabel = QStringLiteral("Force new");
        o.onAction = [] {};
        showSnack(screen, QStringLiteral("This system already processed this message (lead #1001)."), o);
        QTest::qWait(0);
        hideSnackOnNavigation(screen, opened);  // the page closes later
        QVERIFY(!m_host->isShowing());
        QCOMPARE(m_host->waitingCount(), 0);

        o.actionLabel = QStringLiteral("Undo");
        showSnack(screen, QStringLiteral("Archived."), o);
        hideSnackOnNavigation(screen, opened);  // in the same turn
        QCOMPARE(m_host->currentText(), QStringLiteral("Archived."));
    }

    // A covered lasting message goes with its page too.
    void navigationDropsCoveredMessages() {
        SnackBarHost::setTimeScaleForTests(100);
        auto* screen = new QWidget(m_window);
        SnackOptions o;
        o.durationMs = 24 * 60 * 60 * 1000;
        showSnack(screen, QStringLiteral("Added a@acme.test to leads"), o);
        showSnack(screen, QStringLiteral("Dismissed b@beta.test"));
        QCOMPARE(m_host->waitingCount(), 1);
        QTest::qWait(0);
        hideSnackOnNavigation(screen);  // a page is pushed over it
        QVERIFY(!m_host->isShowing());
        QCOMPARE(m_host->waitingCount(), 0);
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

    // A message raised in a sheet never covers the sheet's buttons: above the panel when there is
    // room, else above the button row.
    void clearOfASheetsButtons_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("abovePanel");
        QTest::newRow("short sheet") << 3 << true;
        QTest::newRow("sheet of the whole height") << 3 << false;
    }
    void clearOfASheetsButtons() {
        QFETCH(int, lines);
        QFETCH(bool, abovePanel);
        SnackBarHost::setTimeScaleForTests(100);
        for (const int width : {1280, 700}) {
            m_window->resize(width, 700);
            QPointer<BottomSheet> sheet = openSheet(lines, true, abovePanel ? 0.0 : 0.97);
            auto* save = sheet->findChild<QPushButton*>(QStringLiteral("save"));
            auto* cancel = sheet->findChild<QPushButton*>(QStringLiteral("cancel"));
            QTRY_VERIFY(save->isVisible() && save->mapTo(sheet, QPoint(0, 0)).y() > 0);
            showSnack(save, QStringLiteral("Couldn’t save: The request timed out."));
            SnackBarHost* above = SnackBarHost::find(save);
            QTRY_VERIFY(above != m_host && above->isShowing());
            const QRect snack = above->snackWidget()->geometry();
            QCOMPARE(above->snackWidget()->window(), sheet.data());
            for (QPushButton* b : {save, cancel}) {
                const QRect r(b->mapTo(sheet, QPoint(0, 0)), b->size());
                QVERIFY2(!snack.intersects(r), qPrintable(QStringLiteral("%1 px: covers %2").arg(width).arg(b->text())));
            }
            QVERIFY(save->mapTo(sheet, QPoint(0, save->height())).y() <= sheet->height());
            const int panelTop = sheet->panel()->mapTo(sheet, QPoint(0, 0)).y();
            QCOMPARE(snack.bottom() < panelTop, abovePanel);
            QVERIFY(snack.top() >= 0);
            saveShots(sheet, QStringLiteral("snack-in-sheet-%1-%2").arg(lines).arg(width));
            sheet->done(QDialog::Rejected);
            QTRY_VERIFY(!sheet);
            m_host->clear();
        }
    }

    // The same in a dialog: the message floats above its buttons.
    void clearOfADialogsButtons() {
        SnackBarHost::setTimeScaleForTests(100);
        QDialog dialog(m_window);
        auto* column = new QVBoxLayout(&dialog);
        column->addWidget(new QLineEdit(&dialog));
        column->addWidget(new QLineEdit(&dialog));
        column->addWidget(new QLineEdit(&dialog));
        auto* row = new QHBoxLayout();
        row->addStretch(1);
        auto* ok = new QPushButton(QStringLiteral("Create deal"), &dialog);
        row->addWidget(ok);
        column->addLayout(row);
        dialog.resize(420, 300);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        showSnack(ok, QStringLiteral("Pick a company and enter a title."));
        SnackBarHost* above = SnackBarHost::find(ok);
        QVERIFY(above->isShowing());
        QCOMPARE(above->snackWidget()->window(), &dialog);
        QVERIFY(!above->snackWidget()->geometry().intersects(QRect(ok->mapTo(&dialog, QPoint(0, 0)), ok->size())));
    }

    // A floating button laid over a page (bottom right, outside its layout) stays clear on a
    // narrow window; buttons in the page's layout do not move the message.
    void clearOfAFloatingButton_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("1280 px") << 1280;
        QTest::newRow("700 px") << 700;
    }
    void clearOfAFloatingButton() {
        QFETCH(int, width);
        SnackBarHost::setTimeScaleForTests(100);
        m_window->resize(width, 600);
        auto* page = new QWidget(m_window);
        auto* column = new QVBoxLayout(page);
        column->addStretch(1);
        auto* laidOut = new QPushButton(QStringLiteral("Refresh"), page);
        column->addWidget(laidOut, 0, Qt::AlignHCenter);
        auto* suggest = new QPushButton(QStringLiteral("Suggest"), page);
        page->setGeometry(m_window->rect());
        page->show();
        const QSize s = suggest->sizeHint();
        suggest->setGeometry(page->width() - s.width() - 16, page->height() - s.height() - 16, s.width(), s.height());
        suggest->raise();
        SnackOptions lasting;
        lasting.durationMs = 24 * 60 * 60 * 1000;
        lasting.actionLabel = QStringLiteral("Open");
        lasting.onAction = [] {};
        showSnack(page, QStringLiteral("Added a@acme.test to leads"), lasting);
        saveShots(m_window, QStringLiteral("snack-lasting-%1").arg(width));
        showSnack(page, QStringLiteral("A suggestion needs a title."));
        const QRect snack = m_host->snackWidget()->geometry();
        QVERIFY(!snack.intersects(suggest->geometry()));
        // Nothing floats under a centred message on a wide window: it keeps its usual place.
        if (width == 1280) QVERIFY(snack.bottom() > m_window->height() - 60);
    }

private:
    // With KELVANTO_SHOTS_DIR set, `window` is saved there in a light and a dark theme to be looked at.
    static void saveShots(QWidget* window, const QString& name) {
        const QString dir = qEnvironmentVariable("KELVANTO_SHOTS_DIR");
        if (dir.isEmpty()) return;
        VelmoraThemeService& themes = VelmoraThemeService::instance();
        const VelmoraThemeMode before = themes.mode();
        for (const auto& [mode, label] : {std::pair{VelmoraThemeMode::light, "light"},
                                          std::pair{VelmoraThemeMode::dark, "dark"}}) {
            themes.setMode(mode);
            QCoreApplication::processEvents();
            window->grab().save(dir + QStringLiteral("/%1-%2.png").arg(name, QLatin1String(label)));
        }
        themes.setMode(before);
    }

    // A sheet sized by its content, or of a set share of the window's height.
    BottomSheet* openSheet(int lines, bool withButtons, double fraction = 0.0) {
        auto* sheet = new BottomSheet(m_window);
        if (fraction > 0) sheet->setResizable(fraction, fraction);
        auto* content = new QWidget();
        auto* col = new QVBoxLayout(content);
        for (int i = 0; i < lines; ++i) col->addWidget(new QLineEdit(QStringLiteral("Line %1").arg(i)));
        if (withButtons) {
            auto* row = new QHBoxLayout();
            row->addStretch(1);
            auto* cancel = new QPushButton(QStringLiteral("Cancel"), content);
            cancel->setObjectName(QStringLiteral("cancel"));
            auto* save = new QPushButton(QStringLiteral("Save"), content);
            save->setObjectName(QStringLiteral("save"));
            row->addWidget(cancel);
            row->addWidget(save);
            col->addLayout(row);
        }
        sheet->setContent(content);
        sheet->open();
        if (!QTest::qWaitForWindowExposed(sheet)) qWarning("sheet not exposed");
        return sheet;
    }

    QWidget* m_window = nullptr;
    SnackBarHost* m_host = nullptr;
};

QTEST_MAIN(TstSnackBar)
#include "tst_snack_bar.moc"
