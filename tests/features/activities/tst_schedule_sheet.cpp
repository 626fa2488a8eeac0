// The schedule sheet as the contact page opens it: the default due time, what is sent, a refusal,
// and changing the due date and time through the pickers' next-answer hook.
#include "activities_env.h"

#include "core/widgets/date_time_pickers.h"
#include "features/pipeline/activities/schedule_activity_sheet.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

// Opens the schedule sheet over a fake backend and works its real buttons and fields, then
// compares what it shows with what it posts. Each test begins with openSheet, which builds a fresh
// environment at a fixed time, prepares a successful reply and starts the sheet in a coroutine.
// The sheet's outcome reaches the test through a shared result: empty while the sheet is open,
// true once an activity is scheduled, false after Cancel. Tests therefore wait for the result
// first and look at the sent requests afterwards.
class TstScheduleSheet : public QObject {
    Q_OBJECT

    std::unique_ptr<ActivitiesEnv> env;
    // The coroutine in openSheet holds its own share, so a late write still has a place to land
    // after cleanup has dropped this one.
    std::shared_ptr<std::optional<bool>> result;

    // Opens the sheet as the contact page does and gives it; the result lands in `result`.
    ScheduleActivitySheet* openSheet(const QDateTime& now, std::optional<QString> companyNumber) {
        env = std::make_unique<ActivitiesEnv>();
        if (!env->start(now)) return nullptr;
        // Success is the default answer for every test. A test that wants a refusal registers
        // another reply on the same route after openSheet returns.
        env->backend->onJson("POST", u"/deals/activities"_s, QJsonObject{{u"activityId"_s, 77}});
        result = std::make_shared<std::optional<bool>>();
        // The lambda captures nothing: its parameters are copied into the coroutine frame, while
        // captures would vanish with the temporary lambda at the end of this statement. The task
        // starts running at once, so the sheet can be looked up directly below.
        [](QWidget* from, QPointer<ApiClient> api, std::optional<QString> number,
           std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
            *out = co_await showScheduleActivitySheetUsing(from, api, u"Bob Jones"_s, number,
                                                           u"bob@example.com"_s);
        }(env->window.get(), env->api.get(), std::move(companyNumber), result);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* sheet = qobject_cast<ScheduleActivitySheet*>(w)) return sheet;
        return nullptr;
    }
    // Gives the last posted body, or an empty object when nothing was posted, so a comparison
    // fails cleanly instead of calling last() on an empty list.
    QJsonObject sentBody() const {
        const QList<FakeRequest> posts = env->sent("POST", u"/deals/activities"_s);
        return posts.isEmpty() ? QJsonObject() : posts.last().json().toObject();
    }

private slots:
    void cleanup() {
        env.reset();
        result.reset();
    }

    void schedulingSendsTheActivity_data() {
        QTest::addColumn<QDateTime>("opened");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("company");  // empty: none known
        QTest::addColumn<QString>("shownDue");
        QTest::addColumn<QJsonObject>("body");
        // Opened on 11 March at 10:15, the sheet proposes the next day at 09:00. In winter that
        // local time is also 09:00 UTC. The subject is sent without its outer blanks.
        QTest::newRow("10:15 on a winter day, a call with a subject")
            << QDateTime(QDate(2026, 3, 11), QTime(10, 15)) << u"call"_s << u"  Pricing follow-up "_s
            << u"01234567"_s << u"12 Mar 2026 · 09:00"_s
            << QJsonObject{{u"type"_s, u"call"_s},
                           {u"subject"_s, u"Pricing follow-up"_s},
                           {u"dueAt"_s, u"2026-03-12T09:00:00.000Z"_s},
                           {u"companyNumber"_s, u"01234567"_s},
                           {u"contactEmail"_s, u"bob@example.com"_s}};
        // The next day begins the one-hour shift, so 09:00 local is 08:00 UTC. A blank subject and
        // an unknown company are missing from the body altogether, not sent as empty strings.
        QTest::newRow("23:30 the Saturday before the spring change, spaces, no company")
            << QDateTime(QDate(2025, 3, 29), QTime(23, 30)) << u"task"_s << u"   "_s << QString()
            << u"30 Mar 2025 · 09:00"_s
            << QJsonObject{{u"type"_s, u"task"_s},
                           {u"dueAt"_s, u"2025-03-30T08:00:00.000Z"_s},
                           {u"contactEmail"_s, u"bob@example.com"_s}};
    }
    void schedulingSendsTheActivity() {
        QFETCH(QDateTime, opened);
        QFETCH(QString, type);
        QFETCH(QString, subject);
        QFETCH(QString, company);
        QFETCH(QString, shownDue);
        QFETCH(QJsonObject, body);
        ScheduleActivitySheet* sheet =
            openSheet(opened, company.isEmpty() ? std::nullopt : std::optional<QString>(company));
        QVERIFY(sheet);
        QCOMPARE(sheet->findChild<QLabel*>(u"scheduleWith"_s)->text(), u"With Bob Jones"_s);
        QCOMPARE(sheet->dueLabel()->text(), shownDue);
        // Call is preselected, so the call row below clicks a button that is already checked and
        // expects it to stay the chosen type.
        QVERIFY(sheet->typeButton(ActivityType::call)->isChecked());
        QTest::mouseClick(sheet->typeButton(activityTypeFromWire(type)), Qt::LeftButton);
        sheet->subjectField()->setText(subject);
        QTest::mouseClick(sheet->scheduleButton(), Qt::LeftButton);
        QTRY_VERIFY(result->has_value());
        QCOMPARE(result->value(), true);
        QCOMPARE(sentBody(), body);
    }

    void switchingTheTypeKeepsTheSubject() {
        ScheduleActivitySheet* sheet = openSheet(QDateTime(QDate(2026, 3, 11), QTime(10, 15)), std::nullopt);
        QVERIFY(sheet);
        QCOMPARE(sheet->subjectField()->placeholderText(), u"e.g. follow up on the pricing question"_s);
        sheet->subjectField()->setText(u"Visit"_s);
        QTest::mouseClick(sheet->typeButton(ActivityType::meeting), Qt::LeftButton);
        QCOMPARE(sheet->type(), ActivityType::meeting);
        QVERIFY(!sheet->typeButton(ActivityType::call)->isChecked());
        QCOMPARE(sheet->subjectField()->placeholderText(), u"e.g. site visit"_s);
        QCOMPARE(sheet->subjectField()->text(), u"Visit"_s);
        QCOMPARE(sheet->subjectField()->maxLength(), 300);
        // Cancelling gives false rather than leaving the result empty. The request check comes
        // after that wait, when the sheet has finished.
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(result->has_value());
        QCOMPARE(result->value(), false);
        QVERIFY(env->sent("POST", u"/deals/activities"_s).isEmpty());
    }

    void aRefusalKeepsTheSheetOpen() {
        ScheduleActivitySheet* sheet = openSheet(QDateTime(QDate(2026, 3, 11), QTime(10, 15)), std::nullopt);
        QVERIFY(sheet);
        // This must follow openSheet, which registers the successful reply for the same route.
        env->backend->on("POST", u"/deals/activities"_s,
                         FakeReply::json(QJsonObject{{u"message"_s, u"Contact unknown"_s}}, 422));
        QTest::mouseClick(sheet->typeButton(ActivityType::task), Qt::LeftButton);
        sheet->subjectField()->setText(u"Send the case study"_s);
        QSignalSpy failed(sheet, &ScheduleActivitySheet::saveFailed);
        QTest::mouseClick(sheet->scheduleButton(), Qt::LeftButton);
        QVERIFY(failed.wait(5000));
        // The server's "Contact unknown" is worked into the sentence: its first letter is lowered
        // and a full stop added.
        QCOMPARE(env->snackText(), u"Couldn’t schedule the activity: contact unknown."_s);
        QVERIFY(sheet->isVisible());
        QVERIFY(!result->has_value());
        QVERIFY(sheet->scheduleButton()->isEnabled());
        QCOMPARE(sheet->subjectField()->text(), u"Send the case study"_s);
        QCOMPARE(sheet->type(), ActivityType::task);
        // A second try goes through.
        env->backend->onJson("POST", u"/deals/activities"_s, QJsonObject{{u"activityId"_s, 78}});
        QTest::mouseClick(sheet->scheduleButton(), Qt::LeftButton);
        QTRY_VERIFY(result->has_value());
        QCOMPARE(result->value(), true);
    }

    // The two answers are independent columns, but a cancelled date ends the change: the last row
    // offers 14:45 and still expects the old due time.
    void changingTheDue_data() {
        QTest::addColumn<QVariant>("dateAnswer");  // invalid: the date picker is cancelled
        QTest::addColumn<QVariant>("timeAnswer");  // invalid: the time picker is cancelled
        QTest::addColumn<QString>("shownDue");
        QTest::newRow("only the date: the time stays")
            << QVariant(QDate(2026, 4, 2)) << QVariant() << u"2 Apr 2026 · 09:00"_s;
        QTest::newRow("date and time")
            << QVariant(QDate(2026, 4, 2)) << QVariant(QTime(14, 45)) << u"2 Apr 2026 · 14:45"_s;
        QTest::newRow("cancelled date: nothing changes")
            << QVariant() << QVariant(QTime(14, 45)) << u"12 Mar 2026 · 09:00"_s;
    }
    void changingTheDue() {
        QFETCH(QVariant, dateAnswer);
        QFETCH(QVariant, timeAnswer);
        QFETCH(QString, shownDue);
        ScheduleActivitySheet* sheet = openSheet(QDateTime(QDate(2026, 3, 11), QTime(10, 15)), std::nullopt);
        QVERIFY(sheet);
        // A queued false stands for a dismissed picker. Answers are used in order, date before
        // time, and the time is queued only when a date is given, since otherwise no time picker
        // opens to use it.
        velmora::DialogAnswers::setNextAnswer(dateAnswer.isValid() ? dateAnswer : QVariant(false));
        if (dateAnswer.isValid())
            velmora::DialogAnswers::setNextAnswer(timeAnswer.isValid() ? timeAnswer : QVariant(false));
        QTest::mouseClick(sheet->changeButton(), Qt::LeftButton);
        QTRY_VERIFY(!velmora::DialogAnswers::takeNextAnswer().has_value());
        QTRY_COMPARE(sheet->dueLabel()->text(), shownDue);
        const DatePickRequest asked = lastDatePickRequest();
        QCOMPARE(asked.initial, QDate(2026, 3, 12));
        // Counted from the opening day, 11 March 2026, the range runs 365 days back and 1095 days
        // ahead. The leap day in 2028 makes the end 10 March 2029, not 11 March.
        QCOMPARE(asked.first, QDate(2025, 3, 11));
        QCOMPARE(asked.last, QDate(2029, 3, 10));
        // The time picker starts from the current due time. After a cancelled date it was not
        // opened, so there is nothing to compare.
        if (dateAnswer.isValid()) QCOMPARE(lastTimePickInitial(), QTime(9, 0));
    }
};

QTEST_MAIN(TstScheduleSheet)
#include "tst_schedule_sheet.moc"
