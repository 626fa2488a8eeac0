// The company's history card as a user meets it: paging, the type and "Open" filters, done
// ticks, an entry opened in place to its full text, failures, and answers that arrive out of order.
#include "timeline_env.h"

#include "core/util/clock.h"
#include "core/widgets/state_view.h"
#include "features/company/widgets/company_timeline_card.h"
#include "features/company/widgets/company_timeline_controller.h"
#include "features/company/widgets/timeline_entry_delegate.h"
#include "velmora_design/chip.h"
#include "velmora_design/velmora_theme_service.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QToolTip>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace std::chrono_literals;

namespace {

// The two paths below spell this number out, so all three constants must change together. It stays
// a string because of its leading zero.
const QString kNumberCompanyTimelineCard = QStringLiteral("01234567");
const QString kActivities = QStringLiteral("/companies/01234567/activities");
const QString kCounts = QStringLiteral("/companies/01234567/activities/counts");

// Builds one activity as the backend would send it. There is no "done" key, which reads as not
// done, and the presence of "dueAt" is what makes an entry a follow-up; leaving it out when `open`
// is false keeps the entry out of the open filter.
QJsonObject entry(int id, const QString& type, const QString& subject, bool open = false) {
    QJsonObject o{{QStringLiteral("activityId"), id},
                  {QStringLiteral("activityType"), type},
                  {QStringLiteral("subject"), subject},
                  {QStringLiteral("activityAt"), QStringLiteral("2024-03-05T10:00:00Z")}};
    if (open) o.insert(QStringLiteral("dueAt"), QStringLiteral("2024-03-01T09:00:00Z"));  // overdue by then
    return o;
}

// `n` entries, ids 1..n: calls, e-mails and notes in turn; every fifth one an open follow-up.
QList<QJsonObject> history(int n) {
    const QStringList types{QStringLiteral("call"), QStringLiteral("email"), QStringLiteral("note")};
    QList<QJsonObject> out;
    // The type comes from the id: 1 is a call, 2 an e-mail, 3 a note, 4 a call again. Entry 5 is
    // therefore an open e-mail, a fact the filter test relies on when it expects no open call.
    for (int i = 1; i <= n; ++i)
        out << entry(i, types.at((i - 1) % 3), QStringLiteral("Entry %1").arg(i), i % 5 == 0);
    return out;
}

// The answer to one page request: the entries that match its types and open flag, sliced.
FakeReply pageOf(const QList<QJsonObject>& all, const FakeRequest& r) {
    // Skipping empty parts matters: splitting an empty string otherwise yields one empty type,
    // which would match no entry, whereas a request without types has to match them all.
    const QStringList types =
        r.queryValue(QStringLiteral("types")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const bool openOnly = r.queryValue(QStringLiteral("openOnly")) == QLatin1String("1");
    QList<QJsonObject> matching;
    for (const QJsonObject& o : all) {
        if (!types.isEmpty() && !types.contains(o.value(QStringLiteral("activityType")).toString())) continue;
        // Open means a due date and not done, so an entry that lacks "dueAt" is left out here even
        // though it isn't done.
        if (openOnly && (o.value(QStringLiteral("done")).toBool() || !o.contains(QStringLiteral("dueAt"))))
            continue;
        matching << o;
    }
    // Filtering comes before slicing, so the offset counts matching entries and not places in the
    // whole history. With 60 matches, offset 50 and limit 25, the loop stops at 60 and returns ten
    // entries; an offset past the end gives an empty page.
    const int offset = r.queryValue(QStringLiteral("offset")).toInt();
    const int limit = r.queryValue(QStringLiteral("limit")).toInt();
    QJsonArray page;
    for (int i = offset; i < qMin<int>(int(matching.size()), offset + limit); ++i)
        page.append(matching.at(i));
    // The total is the number of matches before slicing, so a client can tell how many are left
    // after the page it got.
    return FakeReply::json(
        QJsonObject{{QStringLiteral("activities"), page}, {QStringLiteral("total"), int(matching.size())}});
}

// Keeps the order in which the card lists its chips, since the tests compare that order as well as
// the texts.
QStringList chipTexts(CompanyTimelineCard* card) {
    QStringList texts;
    for (velmora::Chip* c : card->filterChips()) texts << c->text();
    return texts;
}

// The match is on the whole text, count included, as in "Calls 3". A change to the counts a test
// serves must be repeated in the name it looks up, or this returns null.
velmora::Chip* chipNamed(CompanyTimelineCard* card, const QString& text) {
    for (velmora::Chip* c : card->filterChips())
        if (c->text() == text) return c;
    return nullptr;
}

// Reads the display text from the model, so it covers every loaded row whether or not the page has
// scrolled it into view.
QStringList titles(CompanyTimelineCard* card) {
    QStringList out;
    const QAbstractItemModel* m = card->controller()->model();
    for (int i = 0; i < m->rowCount(); ++i) out << m->index(i, 0).data().toString();
    return out;
}

// The point is in the coordinates of the list's viewport, which is why clicks and tooltip events
// that use it are sent to the viewport and not to the list.
QPoint tickOf(QListView* list, int row) {
    return TimelineEntryDelegate::tickRect(list->visualRect(list->model()->index(row, 0))).center();
}

// This is the centre of the whole row. Once an entry is open the row includes its text, so a click
// meant for the header takes its point from headerRect instead.
QPoint middleOf(QListView* list, int row) {
    return list->visualRect(list->model()->index(row, 0)).center();
}

}  // namespace

// The cases share one environment, and init() gives each of them a reset backend, a fixed clock
// and a new window. A case first sets the answers with serve(), then calls openCard(), and from
// there acts through clicks or the controller. Since answers arrive through the event loop, it
// waits on the controller's signals before it looks at the card.
class TestCompanyTimelineCard : public QObject {
    Q_OBJECT

    std::unique_ptr<TimelineEnv> env;

    // The list is copied into the handler, so a temporary can be passed. The counts are fixed text
    // that nothing checks against the entries: a test that changes one has to keep the other in
    // step, unless it wants them to differ. A later call replaces the answers set earlier for the
    // same paths.
    void serve(const QList<QJsonObject>& all, const QByteArray& counts) {
        env->backend.handle("GET", kActivities, [all](const FakeRequest& r) { return pageOf(all, r); });
        env->backend.on("GET", kCounts, FakeReply::text(counts, 200, "application/json"));
    }

    // A card on the home screen, inside a scrolling column as the company page holds it, after
    // its first load.
    CompanyTimelineCard* openCard() {
        // The scroll area belongs to the home screen and takes ownership of the card through
        // setWidget(), so callers get a pointer they must not delete.
        auto* scroll = new QScrollArea(env->home);
        scroll->setWidgetResizable(true);
        auto* card = new CompanyTimelineCard(QPointer<BackendCompanyRepository>(env->repo.get()), kNumberCompanyTimelineCard);
        // The spy has to exist before the event loop runs again, or the end of the first load
        // could pass unseen. A failed load emits this signal too, so a returned card may be
        // showing an error; null means that nothing finished within five seconds.
        QSignalSpy loaded(card->controller(), &CompanyTimelineController::loadFinished);
        scroll->setWidget(card);
        env->home->layout()->addWidget(scroll);
        if (!loaded.wait(5000)) return nullptr;
        return card;
    }

    // The spy is connected before the action so that it can't miss the signal. The wait counts
    // emissions that come after the action has returned, so the action should start a load and not
    // itself wait for one.
    static bool reloadsAfter(CompanyTimelineCard* card, const std::function<void()>& action) {
        QSignalSpy loaded(card->controller(), &CompanyTimelineController::loadFinished);
        action();
        return loaded.wait(5000);
    }

private slots:
    void initTestCase() { env = std::make_unique<TimelineEnv>(); }
    void init() {
        env->reset();
        // Noon on 10 March 2024 lies nine days after the due date that entry() writes, so open
        // entries are overdue whatever the real date is.
        Clock::setForTests([] { return QDateTime(QDate(2024, 3, 10), QTime(12, 0), Qt::UTC); });
        QVERIFY(env->showWindow());
    }
    void cleanup() {
        env->closeWindow();
        // An empty function takes the fixed time away again, so it doesn't outlast the case.
        Clock::setForTests({});
    }
    // This resets the pointer and so destroys the environment, unlike env->reset() in init(),
    // which keeps the object and calls its own method.
    void cleanupTestCase() { env.reset(); }

    void pagesUntilEveryEntryIsHeld() {
        serve(history(60), R"({"byType": {"call": 20, "email": 20, "note": 20}, "total": 60, "open": 12})");
        CompanyTimelineCard* card = openCard();
        QVERIFY(card);
        // Attached before the next pages come in, so that it checks the model's signals and
        // indexes while rows are being added, and reports a breach as a failure of this test.
        QAbstractItemModelTester tester(card->controller()->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(card->controller()->model()->rowCount(), 25);
        QCOMPARE(card->countLabel()->text(), QStringLiteral("60 entries"));
        QVERIFY(card->showMoreButton()->isVisible());
        QCOMPARE(card->showMoreButton()->text(), QStringLiteral("Show more (35 left)"));

        // One spy serves both pages, because each wait() asks for a new emission and isn't
        // satisfied by one already recorded.
        QSignalSpy more(card->controller(), &CompanyTimelineController::moreFinished);
        QTest::mouseClick(card->showMoreButton(), Qt::LeftButton);
        QVERIFY(more.wait(5000));
        QCOMPARE(card->controller()->model()->rowCount(), 50);
        QCOMPARE(card->showMoreButton()->text(), QStringLiteral("Show more (10 left)"));
        // The offset is the number of rows held before the click: 25 for the second page, then 50
        // for the third, which brings the last ten.
        QCOMPARE(env->backend.requestsTo("GET", kActivities).last().queryValue(QStringLiteral("offset")),
                 QStringLiteral("25"));

        QTest::mouseClick(card->showMoreButton(), Qt::LeftButton);
        QVERIFY(more.wait(5000));
        QCOMPARE(card->controller()->model()->rowCount(), 60);
        QVERIFY(!card->showMoreButton()->isVisible());
        QCOMPARE(env->backend.requestsTo("GET", kActivities).last().queryValue(QStringLiteral("offset")),
                 QStringLiteral("50"));
        QCOMPARE(titles(card).last(), QStringLiteral("Entry 60"));
        // Every entry is a painted row of one list, as tall as its rows (the page scrolls).
        QListView* list = card->listView();
        QVERIFY(list);
        // The list has no scrolling of its own, so its height has to be exactly the sum of its
        // rows; anything less would cut off entries that the page could not reveal.
        QCOMPARE(list->height(), 60 * TimelineEntryDelegate::rowHeight(list->font()));
    }

    void failedPageGivesTheButtonBackSilently() {
        serve(history(30), R"({"byType": {"call": 30}, "total": 30, "open": 0})");
        CompanyTimelineCard* card = openCard();
        QVERIFY(card);
        // Set after the card has opened, so the first 25 entries load and the request for the
        // remaining five is the one that fails.
        env->backend.on(
            "GET", kActivities,
            FakeReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Boom")}}, 500));
        QSignalSpy more(card->controller(), &CompanyTimelineController::moreFinished);
        QTest::mouseClick(card->showMoreButton(), Qt::LeftButton);
        // The signal also follows a failed page. The row count and the "5 left" text then show
        // that nothing was added or lost, and that the same page can be asked for again.
        QVERIFY(more.wait(5000));
        QCOMPARE(card->controller()->model()->rowCount(), 25);
        QVERIFY(card->showMoreButton()->isVisible());
        QCOMPARE(card->showMoreButton()->text(), QStringLiteral("Show more (5 left)"));
        QVERIFY(!env->snacks()->isShowing());
    }

    void headerAndChips_data() {
        QTest::addColumn<QByteArray>("counts");
        QTest::addColumn<QString>("countText");
        QTest::addColumn<QStringList>("chips");
        // The counts are raw text because a QJsonObject sorts its keys, which would put "email"
        // before "note" and lose the order this row is about. Notes and e-mails tie at 2, and the
        // note comes first in the answer. A type without a label of its own, "webinar", appears
        // under its raw name, and the open chip comes last.
        QTest::newRow("highest count first, ties in the answer's order, no chip for 0")
            << QByteArray(
                   R"({"byType": {"note": 2, "call": 5, "email": 2, "meeting": 0, "webinar": 1}, "total": 10, "open": 3})")
            << QStringLiteral("10 entries")
            << QStringList{QStringLiteral("Calls 5"), QStringLiteral("Notes 2"), QStringLiteral("Emails 2"),
                           QStringLiteral("webinar 1"), QStringLiteral("Open 3")};
        QTest::newRow("one entry, nothing open")
            << QByteArray(R"({"byType": {"stage_change": 1}, "total": 1, "open": 0})")
            << QStringLiteral("1 entry") << QStringList{QStringLiteral("Stage changes 1")};
    }
    void headerAndChips() {
        QFETCH(QByteArray, counts);
        QFETCH(QString, countText);
        QFETCH(QStringList, chips);
        // Three entries are served whatever the counts say, so a header of "10 entries" can come
        // from the counts answer and not from the rows or the page's total.
        serve(history(3), counts);
        CompanyTimelineCard* card = openCard();
        QVERIFY(card);
        QVERIFY(card->countLabel()->isVisible());
        QCOMPARE(card->countLabel()->text(), countText);
        QCOMPARE(chipTexts(card), chips);
        // There is no clear button object at all while no filter is set, so callers must test the
        // pointer before they use it.
        QVERIFY(!card->clearButton());
    }

    void noHistoryShowsItsOwnText_data() {
        QTest::addColumn<bool>("notFound");
        QTest::newRow("empty history") << false;
        // The backend keeps nothing for a company with no history of the team's own.
        QTest::newRow("no history kept: not found") << true;
    }
    void noHistoryShowsItsOwnText() {
        QFETCH(bool, notFound);
        if (notFound) {
            // Both requests answer 404, and the card has to treat that as an empty history. Other
            // failures are different: the 500 in failedLoadShowsRetry() leads to the error face.
            const QJsonObject missing{{QStringLiteral("message"), QStringLiteral("Not found")}};
            env->backend.onJson("GET", kActivities, missing, 404);
            env->backend.onJson("GET", kCounts, missing, 404);
        } else {
            serve({}, R"({"byType": {}, "total": 0, "open": 0})");
        }
        CompanyTimelineCard* card = openCard();
        QVERIFY(card);
        auto* label = qobject_cast<QLabel*>(card->stateView()->currentWidget());
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Nothing recorded against this company yet."));
        QVERIFY(!card->countLabel()->isVisible());
        QVERIFY(chipTexts(card).isEmpty());
        QVERIFY(!card->showMoreButton()->isVisible());
    }

    void typeAndOpenFiltersNarrowTheList() {
        QList<QJsonObject> all = history(9);  // calls 1,4,7; e-mails 2,5,8; notes 3,6,9; open: 5
        serve(all, R"({"byType": {"call": 3, "email": 3, "note": 3}, "total": 9, "open": 1})");
        CompanyTimelineCard* card = openCard();
        QVERIFY(card);

        QVERIFY(reloadsAfter(
            card, [&] { QTest::mouseClick(chipNamed(card, QStringLiteral("Calls 3")), Qt::LeftButton); }));
        FakeRequest sent = env->backend.requestsTo("GET", kActivities).last();
        QCOMPARE(sent.queryValue(QStringLiteral("types")), QStringLiteral("call"));
        // Choosing a filter starts again from the first page, since an offset into the old list
        // means nothing in the narrowed one.
        QCOMPARE(sent.queryValue(QStringLiteral("offset")), QStringLiteral("0"));
        // An unset flag is left out of the query and not sent as 0.
        QVERIFY(!sent.query.hasQueryItem(QStringLiteral("openOnly")));
        QCOMPARE(titles(card), (QStringList{QStringLiteral("Entry 1"), QStringLiteral("Entry 4"),
                                            QStringLiteral("Entry 7")}));
        QVERIFY(chipNamed(card, QStringLiteral("Calls 3"))->isChecked());
        QVERIFY(card->clearButton());
        QCOMPARE(chipTexts(card).last(), QStringLiteral("Open 1"));  // counts never depend on the filters

        // No open call exists: the filters match nothing.
        QVERIFY(reloadsAfter(
            card, [&] { QTest::mouseClick(chipNamed(card, QStringLiteral("Open 1")), Qt::LeftButton); }));
        sent = env->backend.requestsTo("GET", kActivities).last();
        QCOMPARE(sent.queryValue(QStringLiteral("openOnly")), QStringLiteral("1"));
        // The two filters add up: the type chosen earlier is still sent beside the open flag. The
        // one open entry, number 5, is an e-mail, so calls and open together leave nothing.
        QCOMPARE(sent.queryValue(QStringLiteral("types")), QStringLiteral("call"));
        auto* label = qobject_cast<QLabel*>(card->stateView()->currentWidget());
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("No entries match these filters."));
        QVERIFY(card->clearButton());

        // One click drops both filters in a single reload, and all nine entries return.
        QVERIFY(reloadsAfter(card, [&] { QTest::mouseClick(card->clearButton(), Qt::LeftButton); }));
        sent = env->backend.requestsTo("GET", kActivities).last();
        QVERIFY(!sent.query.hasQueryItem(QStringLiteral("types")));
        QVERIFY(!sent.query.hasQueryItem(QStringLiteral("openOnly")));
        QCOMPARE(card->controller()->model()->rowCount(), 9);
        QVERIFY(!card->clearButton());

        // "Open" alone: the overdue follow-up, in amber.
        QVERIFY(reloadsAfter(
            card, [&] { QTest::mouseClick(chipNamed(card, QStringLiteral("Open 1")), Qt::LeftButton); }));
        QCOMPARE(titles(card), QStringList{QStringLiteral("Entry 5")});
        QVERIFY(card->controller()->model()->index(0, 0).data(CompanyTimelineModel::OverdueRole).toBool());
    }

    void doneTickShowsAtOnce() {
        serve({entry(41, QStringLiteral("task"), QStringLiteral("Send the pack"), true)},
              R"({"byType": {"task": 1}, "total": 1, "open": 1})");
        CompanyTimelineCard* card = openCard();
        QVERIFY(card);
        FakeReply never;
        // With an answer that never comes, a tick seen below can only have been set by the card
        // itself.
        never.hang = true;
        env->backend.on("PUT", QStringLiteral("/company-activities/41"), never);
        QWidget* viewport = card->listView()->viewport();
        // The tooltip event is sent by hand so that the test doesn't depend on hover delays or on
        // where the real pointer is.
        QHelpEvent hover(QEvent::ToolTip, tickOf(card->listView(), 0),
                         viewport->mapToGlobal(tickOf(card->listView(), 0)));
        QApplication::sendEvent(viewport, &hover);
        QVERIFY(QToolTip::text().contains(QStringLiteral("Overdue — mark done")));
        QTest::mouseClick(card->listView()->viewport(), Qt::LeftButton, {}, tickOf(card->listView(), 0));
        // Ticked before the backend has answered.
        const QModelIndex row = card->controller()->model()->index(0, 0);
        QVERIFY(row.data(CompanyTimelineModel::DoneRole).toBool());
        QVERIFY(row.data(CompanyTimelineModel::StruckRole).toBool());
        // The click returns before the request has reached the backend, so the count is polled.
        // Once it is 1, last() is this PUT, and its body holds the done flag and nothing else.
        QTRY_COMPARE(env->backend.count("PUT", QStringLiteral("/company-activities/41")), 1);
        QCOMPARE(env->backend.last().json().toObject(), (QJsonObject{{QStringLiteral("done"), true}}));
    }

    void refusedTickIsPutBackWithAMessage() {
        serve({entry(41, QStringLiteral("task"), QStringLiteral("Send the pack"), true)},
              R"({"byType": {"task": 1}, "total": 1, "open": 1})");
        CompanyTimelineCard* card = openCard();
        QVERIFY(card);
        env->backend.onJson("PUT", QStringLiteral("/company-activities/41"),
                            QJsonObject{{QStringLiteral("message"), QStringLiteral("Locked")}}, 409);
        // Created before the click because the refusal leads to a reload by itself, which the test
        // doesn't start.
        QSignalSpy loaded(card->controller(), &CompanyTimelineController::loadFinished);
        QTest::mouseClick(card->listView()->viewport(), Qt::LeftButton, {}, tickOf(card->listView(), 0));
        // The backend's word "Locked" is put into the card's own sentence with a small first
        // letter.
        QCOMPARE(env->nextSnack(), QStringLiteral("Couldn’t mark this entry done: locked."));
        QVERIFY(loaded.wait(5000));
        QVERIFY(!card->controller()->model()->index(0, 0).data(CompanyTimelineModel::DoneRole).toBool());
        // One request opened the card and the other followed the refusal. The entry served again
        // has no "done", so the tick is gone.
        QCOMPARE(env->backend.count("GET", kActivities), 2);
    }

    // An entry opens to its full text in place, under its own row: the rows below move down, the
    // page keeps its scroll position, and the text is plain and selectable. More pages and another
    // width keep the list as tall as its rows.
    void entryOpensInPlaceUnderItsRow() {
        QList<QJsonObject> all = history(30);
        QJsonObject mail = entry(100, QStringLiteral("email"), QStringLiteral("Quote"));
        // The entities are escaped twice, and the label is expected to show a literal "<b>". The
        // real tags become blanks, which is why a space stands before the comma in "Ann ,".
        mail.insert(QStringLiteral("body"),
                    QStringLiteral("<p>Dear <b>Ann</b>,</p><p>See &amp;lt;b&amp;gt; below</p>"));
        const int opened = 9;
        // Index 9 held Entry 10 and now holds an entry with a body. Its neighbour at index 10
        // still has none, and serves below as the row that must not open.
        all[opened] = mail;
        serve(all, R"({"byType": {"call": 10, "email": 10, "note": 10}, "total": 30, "open": 6})");
        CompanyTimelineCard* card = openCard();
        QVERIFY(card);
        QListView* list = card->listView();
        const int header = TimelineEntryDelegate::rowHeight(list->font());
        auto* page = env->home->findChild<QScrollArea*>();
        QVERIFY(page);
        // The scroll range grows only once the layout has taken in the loaded rows. Setting 200
        // before that would be clamped to a smaller value, and the later check of the position
        // would prove nothing.
        QTRY_VERIFY(page->verticalScrollBar()->maximum() > 200);
        page->verticalScrollBar()->setValue(200);
        // Maps a row's corner through the list to the visible part of the page, so a shift of the
        // list or of the page's scrolling shows up as a different point.
        const auto rowTopOnPage = [&](int row) {
            return list->viewport()->mapTo(page->viewport(),
                                           list->visualRect(list->model()->index(row, 0)).topLeft());
        };
        const QPoint before = rowTopOnPage(opened);

        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          middleOf(list, opened + 1));  // nothing to open
        QVERIFY(!card->entryBody(opened + 1));
        QCOMPARE(list->height(), 25 * header);

        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, middleOf(list, opened));
        QLabel* body = card->entryBody(opened);
        QVERIFY(body);
        QCOMPARE(body->textFormat(), Qt::PlainText);
        // Plain text format is what lets the decoded "<b>" appear as characters; as rich text it
        // would be taken for a tag.
        QCOMPARE(body->text(), QStringLiteral("Dear Ann ,\n See <b> below"));
        QVERIFY(body->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        QTRY_VERIFY(body->isVisible());
        QCOMPARE(body->window(), env->window.get());  // in the page, not in a sheet of its own
        const QRect row = list->visualRect(list->model()->index(opened, 0));
        QTRY_VERIFY(row.height() > header);
        QCOMPARE(body->geometry().left() - row.left(), 34);
        QVERIFY(body->geometry().top() >= row.top() + header);
        QVERIFY(row.contains(body->geometry()));
        // A QRect's bottom() is its last pixel row, so the next entry starts one further down when
        // there is neither gap nor overlap.
        QCOMPARE(list->visualRect(list->model()->index(opened + 1, 0)).top(), row.bottom() + 1);
        // Of the 25 rows held, 24 keep the header height and one has grown.
        QTRY_COMPARE(list->height(), 24 * header + row.height());
        QCOMPARE(page->verticalScrollBar()->value(), 200);
        // The opened row must not move under the pointer; the space for its text comes from
        // pushing down the rows below it.
        QCOMPARE(rowTopOnPage(opened), before);

        // The next page leaves it open; a narrower page wraps it anew, the list still as tall as its rows.
        QSignalSpy more(card->controller(), &CompanyTimelineController::moreFinished);
        QTest::mouseClick(card->showMoreButton(), Qt::LeftButton);
        QVERIFY(more.wait(5000));
        QVERIFY(card->entryBody(opened));
        env->window->resize(420, 760);
        // Row 29 is the last of the 30 held after the second page. Its lower edge must meet the
        // end of the viewport and the list's own scroll bar must rest at 0, which together mean
        // that nothing is cut off and no empty space is left.
        const auto listFitsRows = [&] {
            const QRect last = list->visualRect(list->model()->index(29, 0));
            return last.bottom() + 1 == list->viewport()->height() && list->verticalScrollBar()->value() == 0;
        };
        QTRY_VERIFY(listFitsRows());
        // A narrower label needs at least as many lines for the same text, so the row may grow but
        // not shrink.
        QVERIFY(list->visualRect(list->model()->index(opened, 0)).height() >= row.height());

        // A second click, or Enter on the row, closes and opens it again.
        QTest::mouseClick(
            list->viewport(), Qt::LeftButton, {},
            TimelineEntryDelegate::headerRect(list->visualRect(list->model()->index(opened, 0)), list->font())
                .center());
        QVERIFY(!card->entryBody(opened));
        QTRY_COMPARE(list->height(), 30 * header);
        // Enter acts on the current row, so the row is made current before the key is sent.
        list->setCurrentIndex(list->model()->index(opened, 0));
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(card->entryBody(opened));
        QTRY_VERIFY(listFitsRows());
    }

    // Pictures of an opened entry in the light and dark themes, for a person to look at.
    void screenshots() {
        const QString dir = qEnvironmentVariable("KELVANTO_SCREENSHOTS");
        if (dir.isEmpty()) QSKIP("set KELVANTO_SCREENSHOTS to a folder to save grabs");
        QDir().mkpath(dir);
        QList<QJsonObject> all = history(6);
        QJsonObject mail = entry(100, QStringLiteral("email"), QStringLiteral("Quote for the spring order"));
        mail.insert(QStringLiteral("body"),
                    QStringLiteral(
                        "<p>Dear Ann,</p><p>Please find the quote below. Prices hold until the end of "
                        "the month; delivery takes about three weeks from the order.</p><p>Best, Bob</p>"));
        // Index 1 was an e-mail already, so the served counts of two entries per type stay true.
        all[1] = mail;
        for (const auto mode : {velmora::VelmoraThemeMode::light, velmora::VelmoraThemeMode::dark}) {
            velmora::VelmoraThemeService::instance().setMode(mode);
            serve(all, R"({"byType": {"call": 2, "email": 2, "note": 2}, "total": 6, "open": 1})");
            CompanyTimelineCard* card = openCard();
            QVERIFY(card);
            card->toggleEntry(1);
            QTRY_VERIFY(card->entryBody(1) && card->entryBody(1)->isVisible());
            // Lets pending layout and paint events run, so the grab shows the settled card.
            QCoreApplication::processEvents();
            QVERIFY(env->window->grab().save(
                QStringLiteral("%1/timeline_%2.png").arg(dir, velmora::themeModeName(mode))));
            // The window is replaced after each picture, so the next card is built from scratch in
            // its own theme. The last pass leaves a window open, which cleanup() then closes.
            env->closeWindow();
            QVERIFY(env->showWindow());
        }
        // The theme service is shared by the whole process, so the mode is put back for the cases
        // that follow.
        velmora::VelmoraThemeService::instance().setMode(velmora::VelmoraThemeMode::light);
    }

    void failedLoadShowsRetry() {
        env->backend.onJson("GET", kActivities,
                            QJsonObject{{QStringLiteral("message"), QStringLiteral("Down")}}, 500);
        // The counts succeed while the list fails, which shows that the error face hides the
        // header count even when a number is at hand.
        env->backend.on(
            "GET", kCounts,
            FakeReply::text(R"({"byType": {"call": 1}, "total": 1, "open": 0})", 200, "application/json"));
        CompanyTimelineCard* card = openCard();
        QVERIFY(card);
        QCOMPARE(card->stateView()->face(), StateFace::error);
        QVERIFY(!card->countLabel()->isVisible());
        QVERIFY(!card->showMoreButton()->isVisible());

        // The good answers must be in place before the retry click, or the second load would fail
        // like the first.
        serve({entry(1, QStringLiteral("call"), QStringLiteral("Rang"))},
              R"({"byType": {"call": 1}, "total": 1, "open": 0})");
        auto* retry =
            card->stateView()->currentWidget()->findChild<QPushButton*>(QStringLiteral("stateRetry"));
        QVERIFY(retry);
        QVERIFY(reloadsAfter(card, [&] { QTest::mouseClick(retry, Qt::LeftButton); }));
        QCOMPARE(titles(card), QStringList{QStringLiteral("Rang")});
    }

    // A slow answer of an earlier load never replaces the answer of a later one.
    void slowEarlierLoadIsDropped() {
        serve(history(9), R"({"byType": {"call": 3, "email": 3, "note": 3}, "total": 9, "open": 1})");
        CompanyTimelineCard* card = openCard();
        QVERIFY(card);
        const QList<QJsonObject> all = history(9);
        // Installed after the first load, so the delay falls on the reload below and not on
        // opening the card.
        env->backend.handle("GET", kActivities, [all](const FakeRequest& r) {
            FakeReply reply = pageOf(all, r);
            // The unfiltered list is slow this time; the filtered one is quick.
            return r.query.hasQueryItem(QStringLiteral("types")) ? reply : reply.after(600ms);
        });
        QSignalSpy dropped(card->controller(), &CompanyTimelineController::answerDropped);
        QSignalSpy loaded(card->controller(), &CompanyTimelineController::loadFinished);
        // Two loads overlap here: the unfiltered one is sent first and answers after 600 ms, while
        // the filtered one is sent second and answers at once. The waits follow that order of
        // arrival, the good answer first and the dropped one after it.
        card->reload();
        card->controller()->toggleType(QStringLiteral("note"));
        QVERIFY(loaded.wait(5000));
        QVERIFY(dropped.wait(5000));
        // A dropped answer does not count as a finished load, so the signal has come once for two
        // requests.
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(titles(card), (QStringList{QStringLiteral("Entry 3"), QStringLiteral("Entry 6"),
                                            QStringLiteral("Entry 9")}));
    }

    // A filter chosen while "Show more" runs: the page of the old filters is not appended.
    void pageOfEarlierFiltersIsDropped() {
        const QList<QJsonObject> all = history(40);
        serve(all, R"({"byType": {"call": 14, "email": 13, "note": 13}, "total": 40, "open": 8})");
        CompanyTimelineCard* card = openCard();
        QVERIFY(card);
        env->backend.handle("GET", kActivities, [all](const FakeRequest& r) {
            FakeReply reply = pageOf(all, r);
            // The page asked for by "Show more" starts at 25 and is held back. The reload that a
            // filter causes starts at 0, so it overtakes that page.
            return r.queryValue(QStringLiteral("offset")) == QLatin1String("25") ? reply.after(600ms) : reply;
        });
        QSignalSpy dropped(card->controller(), &CompanyTimelineController::answerDropped);
        QTest::mouseClick(card->showMoreButton(), Qt::LeftButton);
        // The flag is set within the click itself, before any answer can arrive, so this proves
        // that the page is still on its way when the filter changes.
        QVERIFY(card->controller()->loadingMore());
        QVERIFY(reloadsAfter(
            card, [&] { QTest::mouseClick(chipNamed(card, QStringLiteral("Emails 13")), Qt::LeftButton); }));
        QCOMPARE(card->controller()->model()->rowCount(), 13);
        QVERIFY(dropped.wait(5000));
        // Checked again after the late page has come in, since that is the moment when its rows
        // could have been added to the e-mails.
        QCOMPARE(card->controller()->model()->rowCount(), 13);
        QVERIFY(!card->controller()->loadingMore());
        // Cutting off the six characters of "Entry " leaves the id. E-mails have ids 2, 5, 8 and
        // so on up to 38, so the id less 2 divides by 3; a stray call such as 28 gives 26 and
        // fails.
        for (const QString& t : titles(card)) QVERIFY2((t.mid(6).toInt() - 2) % 3 == 0, qPrintable(t));
    }
};

// Supplies main() with an application object, which widgets need. The include after it brings in
// the generated meta-object code for the class, which is declared in a source file and not in a
// header.
QTEST_MAIN(TestCompanyTimelineCard)
#include "tst_company_timeline_card.moc"
