// The activities screen as a user meets it on a fixed Wednesday (11 March 2026, 10:00 London):
// the sections of the Agenda, the chips, "Mine"/"Team", opening what an activity belongs to,
// completing with an outcome, and the overdue count on the activities icon.
#include "activities_env.h"

#include "core/nav/destination_screens.h"
#include "core/nav/nav_icon.h"
#include "core/nav/screen_openers.h"
#include "core/nav/sectioned_rail.h"
#include "core/widgets/state_view.h"
#include "features/pipeline/activities/activities_screen.h"
#include "features/pipeline/activities/activity_agenda_view.h"
#include "features/pipeline/activities/activity_calendar.h"
#include "features/pipeline/activities/activity_filter_bar.h"
#include "features/pipeline/activities/activity_outcome_sheet.h"
#include "features/pipeline/activities/activity_table.h"
#include "features/pipeline/activities/overdue_activity_badge.h"
#include "features/pipeline/pipeline_pages.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

// No zone is given, so this is local time, while the agenda's times end in Z for UTC. London is on
// GMT until the end of March, so 09:00Z is also shown as 09:00 here.
const QDateTime kNow(QDate(2026, 3, 11), QTime(10, 0));

// Overdue call on an open deal; a meeting today on a won deal; a task with no due time and only a
// contact; a call next week with only a company; a task tomorrow with nothing; a call today with
// a contact and a company.
QJsonArray sampleAgenda() {
    // At kNow these fall into four sections: 1 is Overdue, 2 and 6 are Today, 5 is This week, and
    // 4 and 3 are Later. By type there are three calls (1, 4, 6), one meeting (2) and two tasks
    // (3, 5). The tests below count on these numbers, so changing a row changes what they expect.
    return {
        agendaRow(1, u"call"_s, u"2026-03-10T09:00:00Z"_s,
                  {{u"status"_s, u"overdue"_s},
                   {u"dealId"_s, 100},
                   {u"dealTitle"_s, u"Renewal"_s},
                   {u"companyName"_s, u"Acme Ltd"_s},
                   {u"dealStatus"_s, u"open"_s}}),
        agendaRow(2, u"meeting"_s, u"2026-03-11T15:00:00Z"_s,
                  {{u"status"_s, u"planned"_s},
                   {u"dealId"_s, 101},
                   {u"dealTitle"_s, u"Big win"_s},
                   {u"dealStatus"_s, u"won"_s}}),
        agendaRow(3, u"task"_s, {}, {{u"status"_s, u"planned"_s}, {u"contactEmail"_s, u"bob@example.com"_s}}),
        agendaRow(4, u"call"_s, u"2026-03-17T10:00:00Z"_s,
                  {{u"status"_s, u"planned"_s}, {u"companyNumber"_s, u"01234567"_s}}),
        agendaRow(5, u"task"_s, u"2026-03-12T09:00:00Z"_s, {{u"status"_s, u"planned"_s}}),
        agendaRow(6, u"call"_s, u"2026-03-11T16:00:00Z"_s,
                  {{u"status"_s, u"planned"_s},
                   {u"subject"_s, u"Ask about <b>pricing</b>"_s},
                   {u"contactEmail"_s, u"cat@example.com"_s},
                   {u"companyNumber"_s, u"07654321"_s}})};
}

// A closed dialog can exist for a while after it is hidden, so only a visible one counts. Null
// means none is showing, which lets the QTRY macros poll both for a sheet to appear and for it to
// go.
QWidget* topLevelNamed(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return w;
    return nullptr;
}

}  // namespace

// Each test and each data row gets a fresh environment from init(). A typical test sets the
// environment's fields, calls open() to push a loaded screen, acts through real mouse clicks, and
// then checks the widgets and the requests the backend received.
class TstActivitiesScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<ActivitiesEnv> env;
    QStringList contactsOpened;
    QStringList companiesOpened;

    // Returns null if the first load does not finish within five seconds, so callers check the
    // result before using it. The reply needs the event loop to arrive, which is why it cannot
    // slip past before wait() begins. The navigator holds the screen once it is pushed.
    ActivitiesScreen* open() {
        auto* screen = new ActivitiesScreen(env->api.get(), *env->auth);
        QSignalSpy loaded(&screen->controller(), &ActivitiesController::loadFinished);
        env->nav->push(screen);
        if (!loaded.wait(5000)) return nullptr;
        return screen;
    }
    // Counts from the start of the environment, first load included. Tests compare it with an
    // earlier value, or with 1 when nothing was reloaded.
    int agendaRequests() const { return int(env->sent("GET", u"/deals/activities/agenda"_s).size()); }
    // Gives the ids from top to bottom across all sections. Rows for which activityAt() returns
    // null hold no activity and are passed over.
    static QList<qint64> agendaIds(ActivitiesScreen* s) {
        QList<qint64> ids;
        ActivityAgendaModel* m = s->agendaView()->agendaModel();
        for (int r = 0; r < m->rowCount(); ++r)
            if (const AgendaActivity* a = m->activityAt(r)) ids << a->activity.activityId;
        return ids;
    }
    // The result is a row of the model, counted with the rows that hold no activity, so it is not
    // a position in agendaIds(). It is -1 when a filter hides the activity or it was never loaded.
    static int agendaRowOf(ActivitiesScreen* s, qint64 id) {
        ActivityAgendaModel* m = s->agendaView()->agendaModel();
        for (int r = 0; r < m->rowCount(); ++r)
            if (const AgendaActivity* a = m->activityAt(r); a && a->activity.activityId == id) return r;
        return -1;
    }
    // A click on the circle completes the activity, and a click elsewhere on the tile opens what
    // it belongs to; `circle` chooses between them.
    static void clickTile(ActivitiesScreen* s, qint64 id, bool circle) {
        ActivityAgendaView* v = s->agendaView();
        const int row = agendaRowOf(s, id);
        QVERIFY(row >= 0);
        // The row must be scrolled into view first, because the rectangles below are positions in
        // the viewport and a click outside it would not land on the tile.
        v->scrollTo(v->model()->index(row, 0));
        const QPoint at = circle ? v->circleRectOf(row).center()
                                 : v->visualRect(v->model()->index(row, 0)).center() + QPoint(40, 0);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, at);
    }

private slots:
    void init() {
        env = std::make_unique<ActivitiesEnv>();
        // The agenda is still empty at this point and is filled on the next line. That is early
        // enough, since the backend reads the field when open() makes its request.
        QVERIFY(env->start(kNow));
        env->agenda = sampleAgenda();
        contactsOpened.clear();
        companiesOpened.clear();
        // The openers are global and capture this test object, so cleanup() has to replace them
        // with empty ones.
        setContactOpener([this](QWidget*, const QString& email, const QString&) { contactsOpened << email; });
        // Pushes a page as well as noting the number, because a later test pops that page to see
        // the reload that follows its closing.
        setCompanyOpener([this](QWidget* from, const CompanyOpenRequest& r) {
            companiesOpened << r.companyNumber;
            auto* page = new QWidget();
            page->setObjectName(u"companyPage"_s);
            Navigator::of(from)->push(page);
        });
        DestinationScreens::clear();
        // The badge asks through this environment's client, so it is installed anew for each one.
        OverdueActivityBadge::install(env->api.get());
    }
    void cleanup() {
        env.reset();
        setContactOpener({});
        setCompanyOpener({});
        DestinationScreens::clear();
    }

    // Within a section the entries run by time, whatever order the reply came in.
    void eachSectionRunsByTime_data() {
        QTest::addColumn<QJsonArray>("reply");
        QTest::addColumn<QList<qint64>>("shown");
        const QJsonObject late{{u"status"_s, u"overdue"_s}};
        QTest::newRow("today in reverse") << QJsonArray{agendaRow(1, u"call"_s, u"2026-03-11T17:00:00Z"_s),
                                                        agendaRow(2, u"call"_s, u"2026-03-11T11:00:00Z"_s),
                                                        agendaRow(3, u"task"_s, u"2026-03-11T14:30:00Z"_s)}
                                          << QList<qint64>{2, 3, 1};
        // Both rows have the overdue status, so they share a section, where 2 March comes before
        // 10 March.
        QTest::newRow("overdue, oldest first")
            << QJsonArray{agendaRow(1, u"call"_s, u"2026-03-10T09:00:00Z"_s, late),
                          agendaRow(2, u"call"_s, u"2026-03-02T09:00:00Z"_s, late)}
            << QList<qint64>{2, 1};
        // Ids 1 and 2 are both due on the 13th at 09:00, so the sort has to be stable: the 12th
        // comes first, then 1 and 2 as they were received.
        QTest::newRow("the same time keeps the reply's order")
            << QJsonArray{agendaRow(1, u"call"_s, u"2026-03-13T09:00:00Z"_s),
                          agendaRow(2, u"meeting"_s, u"2026-03-13T09:00:00Z"_s),
                          agendaRow(3, u"task"_s, u"2026-03-12T09:00:00Z"_s)}
            << QList<qint64>{3, 1, 2};
        // A time that cannot be read is treated like a missing one and the row is kept. The dated
        // rows go first, 1 April (4) then 1 May (2), followed by 1 and 3 in the reply's order.
        QTest::newRow("undated close Later")
            << QJsonArray{agendaRow(1, u"task"_s, {}), agendaRow(2, u"call"_s, u"2026-05-01T09:00:00Z"_s),
                          agendaRow(3, u"task"_s, u"not a time"_s),
                          agendaRow(4, u"call"_s, u"2026-04-01T09:00:00Z"_s)}
            << QList<qint64>{4, 2, 1, 3};
    }
    void eachSectionRunsByTime() {
        QFETCH(QJsonArray, reply);
        QList<AgendaActivity> rows;
        for (const QJsonValue& v : reply) rows << AgendaActivity::fromJson(v.toObject());
        ActivityAgendaModel model;
        // Drives the model alone, with no screen or server. The tester watches each change of the
        // model and reports a broken signal or index as a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setActivities(rows, kNow);
        QList<qint64> ids;
        for (int r = 0; r < model.rowCount(); ++r)
            if (const AgendaActivity* a = model.activityAt(r)) ids << a->activity.activityId;
        QTEST(ids, "shown");
    }

    void theAgendaGroupsWhatIsDue() {
        ActivitiesScreen* s = open();
        QVERIFY(s);
        QCOMPARE(s->stateView()->face(), StateFace::content);
        // To-do: everything not done; the overdue call first, the undated task last.
        QCOMPARE(s->agendaView()->agendaModel()->sectionTitles(),
                 QStringList({u"Overdue"_s, u"Today"_s, u"This week"_s, u"Later"_s}));
        // Traced by due time: 1 is overdue, 2 at 15:00 and 6 at 16:00 are today, 5 is tomorrow, 4
        // is next week, and 3 has no time and comes last.
        QCOMPARE(agendaIds(s), (QList<qint64>{1, 2, 6, 5, 4, 3}));
        ActivityAgendaModel* m = s->agendaView()->agendaModel();
        const QModelIndex first = m->index(agendaRowOf(s, 1), 0);
        QCOMPARE(first.data(ActivityAgendaModel::SubtitleRole).toString(), u"Renewal · Acme Ltd"_s);
        QCOMPARE(first.data(ActivityAgendaModel::DueTextRole).toString(), u"10 Mar · 09:00"_s);
        QVERIFY(first.data(ActivityAgendaModel::DueAlertRole).toBool());
        const QModelIndex won = m->index(agendaRowOf(s, 2), 0);
        // The deal is won, so its activity is marked closed although the activity itself is still
        // planned.
        QVERIFY(won.data(ActivityAgendaModel::ClosedRole).toBool());
        QCOMPARE(won.data(Qt::DisplayRole).toString(), u"Meeting"_s);  // no subject: the type
        // The subject leaves the model exactly as it was sent, angle brackets included, and is
        // neither stripped nor escaped.
        QCOMPARE(m->index(agendaRowOf(s, 6), 0).data(Qt::DisplayRole).toString(),
                 u"Ask about <b>pricing</b>"_s);
        QCOMPARE(m->index(agendaRowOf(s, 3), 0).data(ActivityAgendaModel::DueTextRole).toString(), QString());
    }

    // Chips only redraw: the counts are of everything loaded, and nothing is asked again.
    void chipsFilterEveryTabWithoutAsking() {
        ActivitiesScreen* s = open();
        QVERIFY(s);
        // Taken after the first load, so the equal count at the end proves that no chip or tab
        // caused a request.
        const int asked = agendaRequests();
        ActivityFilterBar* bar = s->filterBar();
        QCOMPARE(bar->typeChip(ActivityType::call)->text(), u"Call (3)"_s);
        QCOMPARE(bar->typeChip(ActivityType::meeting)->text(), u"Meeting (1)"_s);
        QCOMPARE(bar->typeChip(ActivityType::task)->text(), u"Task (2)"_s);
        QTest::mouseClick(bar->periodChip(ActivityPeriod::today), Qt::LeftButton);
        QCOMPARE(agendaIds(s), (QList<qint64>{2, 6}));
        QCOMPARE(s->table()->tableModel()->rowCount(), 2);
        // Adds to the period already chosen. The two tasks are undated (3) and due tomorrow (5),
        // so "Task" with "Today" leaves nothing.
        QTest::mouseClick(bar->typeChip(ActivityType::task), Qt::LeftButton);
        QVERIFY(bar->typeChip(ActivityType::task)->isChecked());
        QVERIFY(!bar->allTypesChip()->isChecked());
        // Three calls are still counted although none is shown now.
        QCOMPARE(bar->typeChip(ActivityType::call)->text(), u"Call (3)"_s);
        // Everything filtered out: no section at all, and the table says so.
        QVERIFY(s->agendaView()->agendaModel()->sectionTitles().isEmpty());
        QCOMPARE(s->agendaView()->model()->rowCount(), 0);
        // A label on a tab that is not current is never visible, so visibility is only required
        // here if the table's tab is open. It is checked for certain after the switch below.
        QVERIFY(s->table()->emptyLabel()->isVisible() || s->tabBar()->currentIndex() != 1);
        QCOMPARE(s->table()->emptyLabel()->text(), u"Nothing matches those filters."_s);
        // Switching tabs keeps the filters.
        s->tabBar()->setCurrentIndex(1);
        QVERIFY(s->table()->emptyLabel()->isVisible());
        QTest::mouseClick(bar->allTypesChip(), Qt::LeftButton);
        QTest::mouseClick(bar->periodChip(ActivityPeriod::all), Qt::LeftButton);
        // Both filters have to be cleared before all six rows return.
        QCOMPARE(s->table()->tableModel()->rowCount(), 6);
        QVERIFY(bar->periodChip(ActivityPeriod::all)->isChecked());
        QVERIFY(!bar->periodChip(ActivityPeriod::today)->isChecked());
        QCOMPARE(agendaRequests(), asked);
    }

    void mineAndTeamAskForTheirAgenda() {
        env->agenda = {};
        ActivitiesScreen* s = open();
        QVERIFY(s);
        QCOMPARE(s->stateView()->face(), StateFace::empty);
        QVERIFY(s->findChild<QWidget*>(u"activitiesEmpty"_s));
        // The first request has no query at all: one's own activities are what the server gives
        // without being asked for anything else.
        QCOMPARE(env->sent("GET", u"/deals/activities/agenda"_s).last().rawQuery, QString());
        QVERIFY(s->mineButton()->isVisible());
        QSignalSpy loaded(&s->controller(), &ActivitiesController::loadFinished);
        // The button on show names the present choice, and pressing it moves to the other one:
        // pressing "Mine" asks with all=1 and puts "Team" in its place.
        QTest::mouseClick(s->mineButton(), Qt::LeftButton);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(env->sent("GET", u"/deals/activities/agenda"_s).last().queryValue(u"all"_s), u"1"_s);
        QVERIFY(s->teamButton()->isVisible());
        QVERIFY(!s->mineButton()->isVisible());
        QTest::mouseClick(s->teamButton(), Qt::LeftButton);
        // The same spy serves twice, because wait() needs a new signal and is not satisfied by the
        // earlier one.
        QVERIFY(loaded.wait(5000));
        QVERIFY(!env->sent("GET", u"/deals/activities/agenda"_s).last().query.hasQueryItem(u"all"_s));
    }

    // A reload that fails keeps the activities on show, says why above them and offers Retry.
    void aFailedLoadOffersRetry() {
        ActivitiesScreen* s = open();
        QVERIFY(s);
        // Remembered so that the check after the failure can tell the same widget being kept from
        // an equal one being built again.
        QWidget* shown = s->stateView()->currentWidget();
        env->backend->on("GET", u"/deals/activities/agenda"_s,
                         FakeReply::json(QJsonObject{{u"message"_s, u"Broken"_s}}, 500));
        QSignalSpy loaded(&s->controller(), &ActivitiesController::loadFinished);
        QTest::mouseClick(s->refreshButton(), Qt::LeftButton);
        // No event has been processed since the click, so this shows that the button is disabled
        // at once and not when the reply comes.
        QVERIFY(!s->refreshButton()->isEnabled());
        QVERIFY(loaded.wait(5000));
        QCOMPARE(s->stateView()->face(), StateFace::content);
        QCOMPARE(s->stateView()->currentWidget(), shown);
        QCOMPARE(s->controller().activities().size(), 6);  // what was loaded before stays
        QCOMPARE(s->stateView()->findChild<QLabel*>(u"stateNoteText"_s)->text(),
                 u"Couldn’t refresh: Broken"_s);
        auto* retry = s->stateView()->findChild<QPushButton*>(u"stateNoteRetry"_s);
        QVERIFY(retry && retry->isVisible());
        // This reply holds a copy of the agenda as it is now. Unlike the environment's own route,
        // it would not follow later changes to the field.
        env->backend->onJson("GET", u"/deals/activities/agenda"_s,
                             QJsonObject{{u"activities"_s, env->agenda}});
        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(s->stateView()->note(), StateView::Note::none);
    }

    void openingFindsWhatTheActivityBelongsTo() {
        ActivitiesScreen* s = open();
        QVERIFY(s);
        // A deal: the deal page, and a reload once it closes.
        clickTile(s, 1, false);
        QTRY_VERIFY(qobject_cast<DealDetailScreen*>(env->nav->current()));
        // A copy, so it stays valid after the page it came from is popped.
        const Deal deal = qobject_cast<DealDetailScreen*>(env->nav->current())->deal();
        QCOMPARE(deal.dealId, 100);
        QCOMPARE(deal.title, u"Renewal"_s);
        QCOMPARE(deal.companyName, std::optional<QString>(u"Acme Ltd"_s));
        // The agenda row had a company name but no number, so the number in the deal stays empty.
        // The other values are those of the row.
        QCOMPARE(deal.companyNumber, QString());
        QCOMPARE(deal.status, u"open"_s);
        // Connected before the page is popped, so the reload that the closing sets off is seen.
        QSignalSpy loaded(&s->controller(), &ActivitiesController::loadFinished);
        env->nav->pop();
        QVERIFY(loaded.wait(5000));

        // A contact and a company: the contact, with no reload.
        const int asked = agendaRequests();
        clickTile(s, 6, false);
        // Row 6 has both a contact and a company number, and the contact wins. The opener has run
        // by the time the click returns, so no waiting is needed.
        QCOMPARE(contactsOpened, QStringList{u"cat@example.com"_s});
        QVERIFY(companiesOpened.isEmpty());

        // A company only: its page, and a reload once it closes.
        s->controller().setPeriod(ActivityPeriod::all);
        clickTile(s, 4, false);
        QCOMPARE(companiesOpened, QStringList{u"01234567"_s});
        QCOMPARE(env->nav->current()->objectName(), u"companyPage"_s);
        // Still the count from before the contact was opened: neither opening the contact nor
        // opening the company page has asked again. The reload belongs to the page's closing,
        // which comes next.
        QCOMPARE(agendaRequests(), asked);
        env->nav->pop();
        QVERIFY(loaded.wait(5000));

        // Neither: a message for four seconds.
        clickTile(s, 5, false);
        QCOMPARE(env->snackText(), u"This is a standalone task — nothing to open"_s);
        QCOMPARE(velmora::SnackBarHost::find(env->window.get())->currentDurationMs(), 4000);
    }

    // The calendar shows what the chips let through and keeps its month; completing from a day
    // reloads and brings it back to today.
    void theCalendarFollowsTheChips() {
        ActivitiesScreen* s = open();
        QVERIFY(s);
        s->tabBar()->setCurrentIndex(2);
        ActivityCalendarView* cal = s->calendar();
        QVERIFY(cal->isVisible());
        QCOMPARE(cal->monthTitle(), u"March 2026"_s);
        // The 17th has only activity 4, and the 11th has 2 and 6. Choosing "Today" should
        // therefore take away the first dot and leave the second.
        QVERIFY(cal->grid()->hasDot(QDate(2026, 3, 17)));
        QVERIFY(cal->grid()->hasDot(QDate(2026, 3, 11)));
        cal->shiftMonth(1);
        QTest::mouseClick(s->filterBar()->periodChip(ActivityPeriod::today), Qt::LeftButton);
        // The chip changes the dots but not the month, so the view stays on the April that
        // shiftMonth() reached. The grid still answers for dates in March.
        QCOMPARE(cal->monthTitle(), u"April 2026"_s);
        QVERIFY(!cal->grid()->hasDot(QDate(2026, 3, 17)));
        QVERIFY(cal->grid()->hasDot(QDate(2026, 3, 11)));
        QCOMPARE(cal->dayList().size(), 2);  // the selected day is still today
        QSignalSpy finished(s, &ActivitiesScreen::completionFinished);
        QSignalSpy loaded(&s->controller(), &ActivitiesController::loadFinished);
        // The day's tiles run by time, so the first is activity 2 at 15:00, as the path of the PUT
        // confirms. The environment offers no outcomes by default, so no sheet comes between the
        // click and the request.
        QTest::mouseClick(cal->dayTiles().first()->findChild<QToolButton*>(u"markDone"_s), Qt::LeftButton);
        QVERIFY(finished.wait(5000));
        QCOMPARE(env->sent("PUT", u"/deals/activities/"_s).first().path, u"/deals/activities/2"_s);
        // The completion is reported before the reload has finished, so the two signals are waited
        // for one after the other, and the month is checked only after the second.
        QVERIFY(loaded.wait(5000));
        QCOMPARE(cal->monthTitle(), u"March 2026"_s);
    }

    void completing_data() {
        QTest::addColumn<QJsonArray>("outcomes");
        QTest::addColumn<int>("outcomesStatus");
        QTest::addColumn<QString>("press");  // a chip's name, "Just done", "Cancel" or "" (no sheet)
        QTest::addColumn<QString>("note");
        QTest::addColumn<QJsonObject>("sent");  // empty: nothing sent
        const QJsonArray two{QJsonObject{{u"outcomeId"_s, 7}, {u"name"_s, u"Spoke to them"_s}},
                             QJsonObject{{u"outcomeId"_s, 8}, {u"name"_s, u"No answer"_s}}};
        // With no outcomes to choose from there is nothing to ask, so the click completes the
        // activity straight away.
        QTest::newRow("a type without outcomes")
            << QJsonArray{} << 200 << QString() << QString() << QJsonObject{{u"done"_s, true}};
        // A failed fetch must not block the completion: the sheet opens without chips, and "Just
        // done" still sends the note.
        QTest::newRow("outcomes cannot be fetched")
            << QJsonArray{} << 500 << u"Just done"_s << u"rang twice"_s
            << QJsonObject{{u"done"_s, true}, {u"outcomeNote"_s, u"rang twice"_s}};
        // The chip is sent by its id, 8, not by its name, and the note loses the spaces at both
        // ends.
        QTest::newRow("a chip with a note")
            << two << 200 << u"No answer"_s << u"  try after 5pm "_s
            << QJsonObject{{u"done"_s, true}, {u"outcomeId"_s, 8}, {u"outcomeNote"_s, u"try after 5pm"_s}};
        // A note of spaces is empty once trimmed, and its key is then left out, not sent as an
        // empty text.
        QTest::newRow("just done with a note of spaces")
            << two << 200 << u"Just done"_s << u"   "_s << QJsonObject{{u"done"_s, true}};
        QTest::newRow("cancel") << two << 200 << u"Cancel"_s << u"x"_s << QJsonObject{};
    }
    void completing() {
        QFETCH(QJsonArray, outcomes);
        QFETCH(int, outcomesStatus);
        QFETCH(QString, press);
        QFETCH(QString, note);
        QFETCH(QJsonObject, sent);
        env->outcomes = outcomes;
        env->outcomesStatus = outcomesStatus;
        ActivitiesScreen* s = open();
        QVERIFY(s);
        // Made before the click, because without a sheet the completion begins with that click.
        QSignalSpy finished(s, &ActivitiesScreen::completionFinished);
        clickTile(s, 1, true);
        if (!press.isEmpty()) {
            QTRY_VERIFY(topLevelNamed(u"outcomeSheet"_s));
            auto* sheet = qobject_cast<ActivityOutcomeSheet*>(topLevelNamed(u"outcomeSheet"_s));
            // Activity 1 has no subject, so the sheet shows its type instead.
            QCOMPARE(sheet->findChild<QLabel*>(u"outcomeSubject"_s)->text(), u"Call"_s);
            // The outcomes fill the sheet, or it says in it that they could not be loaded.
            QTRY_VERIFY(!sheet->isLoading());
            QCOMPARE(sheet->outcomeChips().size(), outcomes.size());
            QCOMPARE(sheet->findChild<QLabel*>(u"outcomesFailed"_s)->isVisible(), outcomesStatus != 200);
            QVERIFY(sheet->noteField()->isVisible());
            sheet->noteField()->setText(note);
            // The two fixed buttons are picked by name and the outcome chips by their text. The
            // pointer stays null if the row names something the sheet does not offer, and the
            // check below then stops the test before the click.
            QPushButton* button = press == u"Cancel"_s      ? sheet->cancelButton()
                                  : press == u"Just done"_s ? sheet->justDoneButton()
                                                            : nullptr;
            for (QPushButton* chip : sheet->outcomeChips())
                if (chip->text() == press) button = chip;
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QVERIFY(finished.wait(5000));
        const QList<FakeRequest> puts = env->sent("PUT", u"/deals/activities/"_s);
        if (sent.isEmpty()) {
            QVERIFY(puts.isEmpty());
            // Cancelling also ends with the signal, carrying false, so a listener hears the end of
            // each attempt.
            QCOMPARE(finished.first().first().toBool(), false);
            return;
        }
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts.first().path, u"/deals/activities/1"_s);
        // Compares the whole object, so a key too many fails as surely as a missing one. This is
        // what proves that an empty note or an unchosen outcome is left out.
        QCOMPARE(puts.first().json().toObject(), sent);
        QCOMPARE(env->sent("GET", u"/deals/activity-outcomes"_s).first().queryValue(u"type"_s), u"call"_s);
        QCOMPARE(finished.first().first().toBool(), true);
        QTRY_COMPARE(agendaRequests(), 2);  // reloaded after the completion
    }

    // With the server not answering the sheet still opens at once, loading, and Cancel closes it;
    // left open, it fills when the server answers again.
    void theOutcomeSheetOpensWhileTheServerHangs() {
        env->outcomes = QJsonArray{QJsonObject{{u"outcomeId"_s, 7}, {u"name"_s, u"Spoke to them"_s}}};
        ActivitiesScreen* s = open();
        QVERIFY(s);
        // Paused only after open(), whose first load needs an answer.
        env->backend->pause();
        QSignalSpy finished(s, &ActivitiesScreen::completionFinished);
        clickTile(s, 1, true);
        // One second is well under the client's five-second timeouts, so a sheet that waited for
        // the request to fail before opening would not pass.
        QTRY_VERIFY_WITH_TIMEOUT(topLevelNamed(u"outcomeSheet"_s), 1000);
        auto* sheet = qobject_cast<ActivityOutcomeSheet*>(topLevelNamed(u"outcomeSheet"_s));
        QVERIFY(sheet->isLoading());
        QVERIFY(sheet->findChild<QWidget*>(u"outcomesLoading"_s)->isVisible());
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!topLevelNamed(u"outcomeSheet"_s));
        // The spy lives through both attempts, so the first ends at 1 and the second at 2. first()
        // and last() then read the two results.
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), false);

        clickTile(s, 1, true);
        QTRY_VERIFY_WITH_TIMEOUT(topLevelNamed(u"outcomeSheet"_s), 1000);
        sheet = qobject_cast<ActivityOutcomeSheet*>(topLevelNamed(u"outcomeSheet"_s));
        QVERIFY(sheet->isLoading());
        // The outcomes request made when the sheet opened is answered now, so the sheet fills
        // without being closed or asked again.
        env->backend->resume();
        QTRY_VERIFY(!sheet->isLoading());
        QCOMPARE(sheet->outcomeChips().size(), 1);
        QTest::mouseClick(sheet->outcomeChips().first(), Qt::LeftButton);
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(finished.last().first().toBool(), true);
        const QList<FakeRequest> puts = env->sent("PUT", u"/deals/activities/"_s);
        // One PUT for two attempts shows that the cancelled one sent nothing.
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts.first().json().toObject(), (QJsonObject{{u"done"_s, true}, {u"outcomeId"_s, 7}}));
    }

    void aRefusedCompletionLeavesTheActivityOpen() {
        env->doneStatus = 403;
        ActivitiesScreen* s = open();
        QVERIFY(s);
        QSignalSpy finished(s, &ActivitiesScreen::completionFinished);
        clickTile(s, 6, true);
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.first().first().toBool(), false);
        // The server's "Not yours" is fitted into the sentence: its first letter is lowered and a
        // full stop is added.
        QTRY_COMPARE(env->snackText(), u"Couldn’t mark the activity done: not yours."_s);
        // Only the first load was made; a refusal does not ask for the agenda again.
        QCOMPARE(agendaRequests(), 1);
        QVERIFY(agendaIds(s).contains(6));
    }

    // The rail's activities icon asks again after a completion and shows the new count.
    void theOverdueCountFollowsACompletion() {
        // Set before the rail exists, since an icon asks for its count when it is shown.
        env->overdue = 3;
        ActivitiesScreen* s = open();
        QVERIFY(s);
        // Every section is let through, so the activities icon is sure to be among the rail's
        // children.
        SectionedRail rail(AppDestination::activities, visibleSections([](const QString&) { return true; }),
                           true, nullptr);
        rail.show();
        NavIcon* icon = nullptr;
        for (NavIcon* i : rail.findChildren<NavIcon*>())
            if (i->destination() == AppDestination::activities) icon = i;
        QVERIFY(icon);
        QTRY_COMPARE(icon->badgeCount(), 3);
        // Changing the number on the server does not reach the icon by itself; the completion
        // below is what makes it ask again.
        env->overdue = 2;
        QSignalSpy finished(s, &ActivitiesScreen::completionFinished);
        clickTile(s, 1, true);
        QVERIFY(finished.wait(5000));
        QTRY_COMPARE(icon->badgeCount(), 2);
    }

    void theBadgeShowsTheOverdueCount_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("shown");
        QTest::newRow("none") << 200 << 0 << 0;
        QTest::newRow("twelve") << 200 << 12 << 12;
        // The number 12 is there on the server but the error reply does not carry it, so the badge
        // stays at 0 and does not guess.
        QTest::newRow("a failed request") << 500 << 12 << 0;
    }
    void theBadgeShowsTheOverdueCount() {
        QFETCH(int, status);
        QFETCH(int, count);
        QFETCH(int, shown);
        env->overdueStatus = status;
        env->overdue = count;
        NavIcon icon(AppDestination::activities, 24);
        icon.show();
        // Showing the icon is enough to make it ask, and it asks once. Waiting for the request
        // first keeps the last check from passing on an icon that never asked.
        QTRY_COMPARE(env->sent("GET", u"/deals/activities/overdue-count"_s).size(), 1);
        // A failed request is not waited for in this way, since only a successful row is expected
        // to leave an answer.
        if (status == 200) QTRY_VERIFY(icon.hasBadgeAnswer());
        QTest::qWait(0);
        QCOMPARE(icon.badgeCount(), shown);
    }
};

QTEST_MAIN(TstActivitiesScreen)
#include "tst_activities_screen.moc"
