/*
 * Tests the date and time pickers at three levels: the clamping of the start day, the
 * queued-answer hook that skips the dialog, and the real dialogs driven by mouse and keys. The
 * pickers are coroutines, so hook tests await them directly. The dialog test starts one, lets it
 * suspend, finds the dialog among the host's children, operates it and waits for the result.
 * Queued answers are global and are cleared after each test.
 */
#include "await_task.h"
#include "core/widgets/date_time_pickers.h"
#include "velmora_design/dialogs.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

using namespace kelvanto;
using velmora::DialogAnswers;

namespace {

// Polls while events are processed, so a coroutine can get its dialog on screen in the meantime.
// Hidden dialogs are skipped because a closed one may still be a child of the host. The result is
// null if none appears before the wait times out.
template <typename D>
D* waitForDialog(QWidget* parent) {
    D* found = nullptr;
    (void)QTest::qWaitFor([&] {
        for (D* d : parent->findChildren<D*>())
            if (d->isVisible()) found = d;
        return found != nullptr;
    });
    return found;
}

// Both ends belong to the allowed range, as the rows for the first and the last day show.
const QDate kFirst(2020, 1, 1);
const QDate kLast(2035, 1, 1);

}  // namespace

class TestDateTimePickers : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { DialogAnswers::clear(); }

    void startDayIsClampedIntoTheRange_data() {
        QTest::addColumn<QDate>("initial");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("inside") << QDate(2026, 3, 1) << QDate(2026, 3, 1);
        QTest::newRow("before the first day") << QDate(1999, 5, 5) << kFirst;
        QTest::newRow("after the last day") << QDate(2040, 5, 5) << kLast;
        QTest::newRow("the first day itself") << kFirst << kFirst;
    }
    // The free function and the dialog must agree on the start day. A request for 5 May 1999 opens
    // on 1 January 2020 instead of failing.
    void startDayIsClampedIntoTheRange() {
        QFETCH(QDate, initial);
        QFETCH(QDate, expected);
        const DatePickRequest request{initial, kFirst, kLast};
        QCOMPARE(datePickStart(request), expected);
        QWidget host;
        DatePickerDialog dialog(request, &host);
        QCOMPARE(dialog.calendar()->selectedDate(), expected);
        QCOMPARE(dialog.calendar()->minimumDate(), kFirst);
        QCOMPARE(dialog.calendar()->maximumDate(), kLast);
    }

    // A queued answer is held to the same range as a user's choice: 2 January 2035 is one day too
    // late and counts as cancelled, as does a value that is not a date.
    void nextAnswerHook_data() {
        QTest::addColumn<QVariant>("queued");
        QTest::addColumn<QDate>("expected");  // invalid: cancelled
        QTest::newRow("a day in range") << QVariant(QDate(2026, 7, 4)) << QDate(2026, 7, 4);
        QTest::newRow("the last day") << QVariant(kLast) << kLast;
        QTest::newRow("a day past the range") << QVariant(QDate(2035, 1, 2)) << QDate();
        QTest::newRow("not a day") << QVariant(false) << QDate();
    }
    void nextAnswerHook() {
        QFETCH(QVariant, queued);
        QFETCH(QDate, expected);
        DialogAnswers::setNextAnswer(queued);
        QWidget host;
        const auto answer = test::awaitTask(pickDate(&host, {QDate(2026, 1, 1), kFirst, kLast}));
        // Cancelling yields an empty optional, which is folded into an invalid date to match the
        // expected column.
        QCOMPARE(answer.value_or(QDate()), expected);
        QCOMPARE(lastDatePickRequest().first, kFirst);
        QCOMPARE(lastDatePickRequest().last, kLast);
        QCOMPARE(host.findChildren<QDialog*>().size(), 0);  // the hook shows nothing
    }

    // 14:35:50 comes back as 14:35:00. The empty string is a queued answer too, but not a time, so
    // it cancels.
    void timeHookDropsSecondsAndCancelsOnAnythingElse() {
        QWidget host;
        DialogAnswers::setNextAnswer(QTime(14, 35, 50));
        QCOMPARE(test::awaitTask(pickTime(&host, QTime(9, 0))), std::optional<QTime>(QTime(14, 35)));
        QCOMPARE(lastTimePickInitial(), QTime(9, 0));
        DialogAnswers::setNextAnswer(QString());
        QVERIFY(!test::awaitTask(pickTime(&host, QTime(9, 0))).has_value());
    }

    // The real dialogs, as a user drives them: a day is picked with OK, Escape cancels, and a typed
    // time is confirmed with Enter.
    void dialogsAnswerWhatTheUserChose() {
        QWidget host;
        host.resize(600, 500);
        host.show();

        // The outer optional says whether the coroutine has finished, the inner one whether a day
        // was chosen. Escape therefore leaves the outer one filled and the inner one empty.
        std::optional<std::optional<QDate>> picked;
        // The coroutine reaches its captures through the lambda object, so the lambda is a named
        // local that lives as long as the tasks it starts.
        auto run = [&]() -> QCoro::Task<void> {
            const DatePickRequest request{QDate(2026, 2, 10), kFirst, kLast};
            picked = co_await pickDate(&host, request);
        };
        auto task = run();
        QPointer<DatePickerDialog> dialog = waitForDialog<DatePickerDialog>(&host);
        QVERIFY(dialog);
        dialog->calendar()->setSelectedDate(QDate(2026, 2, 20));
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        QTRY_VERIFY(picked.has_value());
        QCOMPARE(picked->value_or(QDate()), QDate(2026, 2, 20));

        picked.reset();
        auto task2 = run();
        // The first dialog must be gone or hidden before the search, or the search could return it
        // again. The QPointer turns null if the dialog has been deleted.
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        auto* second = waitForDialog<DatePickerDialog>(&host);
        QVERIFY(second);
        QTest::keyClick(second, Qt::Key_Escape);
        QTRY_VERIFY(picked.has_value());
        QVERIFY(!picked->has_value());

        std::optional<std::optional<QTime>> time;
        auto runTime = [&]() -> QCoro::Task<void> { time = co_await pickTime(&host, QTime(9, 0)); };
        auto task3 = runTime();
        auto* timeDialog = waitForDialog<TimePickerDialog>(&host);
        QVERIFY(timeDialog);
        QCOMPARE(timeDialog->timeField()->time(), QTime(9, 0));
        timeDialog->timeField()->setTime(QTime(16, 45));
        timeDialog->activateWindow();
        timeDialog->timeField()->setFocus();
        // The key goes to the time field, not to a button, so Enter has to confirm from inside the
        // editor.
        QTest::keyClick(timeDialog->timeField(), Qt::Key_Return);
        QTRY_VERIFY(time.has_value());
        QCOMPARE(time->value_or(QTime()), QTime(16, 45));
    }
};

QTEST_MAIN(TestDateTimePickers)
#include "tst_date_time_pickers.moc"
