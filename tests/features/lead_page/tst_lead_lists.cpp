/*
 * Drives the To Process screen, the parked leads screen and the merge sheet against a scripted
 * backend, and checks what they show and which requests they send. A new LeadPageEnv is built
 * before a test and dropped after it, so scripted replies and request counts start afresh. The
 * open helpers return null when a load does not finish within five seconds, which is why callers
 * check the pointer first. From there a test acts through a painted button, a key or a direct
 * call, waits for the matching signal, and compares the widget, the snack bar and the recorded
 * requests. A reply scripted later for the same route takes the place of the earlier one, so it
 * has to be set before the action that asks for it.
 */
#include "lead_page_env.h"

#include "core/nav/destination_screens.h"
#include "core/nav/nav_icon.h"
#include "core/util/clock.h"
#include "features/leads/lead_page/merge_lead_sheet.h"
#include "features/leads/parked/parked_leads_screen.h"
#include "features/leads/to_process/signal_count_badge.h"
#include "features/leads/to_process/signals_screen.h"
#include "velmora_design/list_row_paint.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTimeZone>
#include <QToolButton>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

// The id and e-mail are inserted last, so they win over the same keys in extra. Extra is taken by
// value, which leaves the caller's object as it was.
QJsonObject signalJson(qint64 id, const QString& email, QJsonObject extra = {}) {
    extra.insert(u"signalId"_s, id);
    extra.insert(u"email"_s, email);
    return extra;
}

// The deal sits in stage 1 and gets company number 01234567 unless extra brings its own.
// theMergeCandidates relies on that default: just one of its deals can then be found by 07654321.
QJsonObject dealJson(qint64 id, const QString& title, QJsonObject extra = {}) {
    extra.insert(u"dealId"_s, id);
    extra.insert(u"stageId"_s, 1);
    extra.insert(u"title"_s, title);
    if (!extra.contains(u"companyNumber"_s)) extra.insert(u"companyNumber"_s, u"01234567"_s);
    return extra;
}

// Section headings are rows too, so "Deals" and "Leads" appear in the result among the record
// titles. Order is kept, which lets one comparison check filtering, grouping and order together.
QStringList titlesOf(const QList<MergeCandidateRow>& rows) {
    QStringList out;
    for (const MergeCandidateRow& r : rows) out << r.title;
    return out;
}

}  // namespace

// To Process, the parked leads and the merge sheet.
class TstLeadLists : public QObject {
    Q_OBJECT

    std::unique_ptr<LeadPageEnv> env;

    // The reply is scripted and the spy connected before the push, because showing the screen sets
    // off the load. A timeout gives null instead of a failed check: QVERIFY returns without a
    // value and cannot be used in a function that returns a pointer.
    SignalsScreen* openSignals(const QJsonArray& list) {
        env->backend.onJson("GET", u"/leads/signals"_s, QJsonObject{{u"signals"_s, list}});
        auto* screen = new SignalsScreen(*env->auth, *env->api);
        QSignalSpy loaded(screen, &SignalsScreen::loadFinished);
        env->nav->push(screen);
        if (!loaded.wait(5000)) return nullptr;
        return screen;
    }

    // Works in the same order as openSignals: reply, screen, spy, push. A test that wants a
    // different list on a later reload scripts the route again after this returns.
    ParkedLeadsScreen* openParked(const QJsonArray& leads) {
        env->backend.onJson("GET", u"/leads/parked"_s, QJsonObject{{u"leads"_s, leads}});
        auto* screen = new ParkedLeadsScreen(*env->api);
        QSignalSpy loaded(screen, &ParkedLeadsScreen::loadFinished);
        env->nav->push(screen);
        if (!loaded.wait(5000)) return nullptr;
        return screen;
    }

    // Clicks a painted button of a signal's row, as a user does.
    static void clickButton(SignalsScreen* screen, qint64 signalId, SignalButton button) {
        // The rectangle is used as viewport coordinates, so the row has to be scrolled into view
        // before the call.
        const QRect rect = screen->buttonRect(signalId, button);
        // The centre of an empty rectangle is no point on the button, and a click there could land
        // on another row. A failure here leaves this helper only; the calling test continues with
        // its next line.
        QVERIFY2(!rect.isEmpty(), "the row is not on show");
        QTest::mouseClick(screen->listView()->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Both boards must be scripted before this is called, as it sets up no replies itself. open()
    // returns without waiting for the sheet to close, so the test can go on driving it and ends it
    // with reject().
    MergeLeadSheet* openMerge(const Lead& source) {
        auto* sheet = new MergeLeadSheet(env->window.get(), env->api.get(), source);
        QSignalSpy loaded(sheet, &MergeLeadSheet::loadFinished);
        sheet->open();
        if (!loaded.wait(5000)) return nullptr;
        return sheet;
    }

private slots:
    // A failed check in init() makes Qt Test skip the test function, so the tests can use env
    // without checking it.
    void init() {
        env = std::make_unique<LeadPageEnv>();
        QVERIFY(env->startPage());
    }
    // Runs after each data row as well as after each plain test. Static state such as the snack
    // bar's time scale, the clock or the destination registry is not part of env and has to be put
    // back by the test that changed it.
    void cleanup() { env.reset(); }

    // ---- To Process ----

    void theSignalRows_data() {
        // "texts" holds the row's lines from top to bottom: the address, the company line with its
        // counts, the campaign if there is one, and the label of the add button. The icon is
        // "link" with a company number and "question_mark" without.
        QTest::addColumn<QJsonObject>("signal");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("icon");
        // A count missing from the JSON reads as 0, and just 1 takes the singular: openCount 1
        // with no clickCount gives "1 open · 0 clicks". A number without a name reads "Matched
        // company".
        QTest::newRow("matched without a name")
            << signalJson(1, u"a@acme.test"_s, {{u"companyNumber"_s, u"01234567"_s}, {u"openCount"_s, 1}})
            << QStringList{u"a@acme.test"_s, u"Matched company  ·  1 open · 0 clicks"_s,
                           u"Add lead (matched)"_s}
            << u"link"_s;
        // The tags in the campaign name must come through as plain characters, since the name is
        // data and not markup.
        QTest::newRow("matched with a name and a campaign")
            << signalJson(1, u"a@acme.test"_s,
                          {{u"companyNumber"_s, u"01234567"_s},
                           {u"companyName"_s, u"ACME LTD"_s},
                           {u"clickCount"_s, 2},
                           {u"lastCampaign"_s, u"<b>June</b>"_s}})
            << QStringList{u"a@acme.test"_s, u"ACME LTD  ·  0 opens · 2 clicks"_s, u"Campaign: <b>June</b>"_s,
                           u"Add lead (matched)"_s}
            << u"link"_s;
        // Without a company number the second line falls back to emailDomain, and the button loses
        // its "(matched)".
        QTest::newRow("unmatched with a domain")
            << signalJson(1, u"b@beta.test"_s, {{u"emailDomain"_s, u"beta.test"_s}})
            << QStringList{u"b@beta.test"_s, u"beta.test  ·  0 opens · 0 clicks"_s, u"Add lead"_s}
            << u"question_mark"_s;
        QTest::newRow("neither company nor domain")
            << signalJson(1, u"c@"_s)
            << QStringList{u"c@"_s, u"unknown domain  ·  0 opens · 0 clicks"_s, u"Add lead"_s}
            << u"question_mark"_s;
        QTest::newRow("an address with room is never cut")
            << signalJson(1, u"hello@new-forest-cabins.example"_s,
                          {{u"emailDomain"_s, u"new-forest-cabins.example"_s}, {u"openCount"_s, 2}})
            << QStringList{u"hello@new-forest-cabins.example"_s,
                           u"new-forest-cabins.example  ·  2 opens · 0 clicks"_s, u"Add lead"_s}
            << u"question_mark"_s;
    }
    void theSignalRows() {
        QFETCH(QJsonObject, signal);
        SignalsScreen* screen = openSignals(QJsonArray{signal});
        QVERIFY(screen);
        // The argument is a signal id, not a row index: each data row uses id 1, while its single
        // row sits at index 0.
        QTEST(screen->rowTexts(1), "texts");
        QTEST(screen->rowIcon(1), "icon");
        // A wide row paints the whole address, as the painter elides it.
        const LeadSignal shown = LeadSignal::fromJson(signal);
        // The geometry is worked out for a made-up rectangle 1200 pixels wide, so the result does
        // not hang on the size of the test window.
        const QFont font = screen->listView()->font();
        const SignalRowGeometry g = SignalRowDelegate::geometry(QRect(0, 0, 1200, 200), shown, font);
        // The address has to be measured in the bold font it is painted with. Bold text usually
        // runs wider, so measuring the regular weight could pass while the painted address is cut.
        QFont bold = velmora::textStyleFont(font, velmora::TextStyle::bodyMedium);
        bold.setBold(true);
        // elidedText() gives the string back unchanged only when it fits the width, so equality
        // means that nothing was cut.
        QCOMPARE(QFontMetrics(bold).elidedText(shown.email, Qt::ElideRight, g.email.width()), shown.email);
    }

    void dismissingSendsTheCompanyAndDropsTheRow() {
        SignalsScreen* screen =
            openSignals(QJsonArray{signalJson(1, u"a@acme.test"_s, {{u"companyNumber"_s, u"01234567"_s}}),
                                   signalJson(2, u"b@beta.test"_s)});
        QVERIFY(screen);
        // The reply is held for 200 ms so that the checks below run while the first request is
        // still out.
        env->backend.on("POST", u"/leads/signals/1/process"_s,
                        FakeReply::json(QJsonObject{}).after(std::chrono::milliseconds(200)));
        QSignalSpy done(screen, &SignalsScreen::processFinished);
        clickButton(screen, 1, SignalButton::dismiss);
        // One at a time: every row's buttons wait, and a click on them does nothing.
        QVERIFY(screen->isBusy());
        // Index 1 is signal 2, which was not clicked: the busy state has to cover rows other than
        // the one being processed.
        const QModelIndex second = screen->listView()->model()->index(1, 0);
        QVERIFY(second.data(SignalListModel::BusyRole).toBool());
        clickButton(screen, 2, SignalButton::add);
        QVERIFY(done.wait(5000));
        QCOMPARE(env->backend.requestsTo("POST", u"/leads/signals/1/process"_s).first().json().toObject(),
                 (QJsonObject{{u"action"_s, u"dismiss"_s}, {u"companyNumber"_s, u"01234567"_s}}));
        // Counted after signal 1 has been answered, so the check covers the whole busy stretch
        // during which row 2 was clicked.
        QCOMPARE(env->backend.count("POST", u"/leads/signals/2/process"_s), 0);
        QCOMPARE(screen->leadSignals().size(), 1);
        // Signal 1 is gone, so index 0 is now signal 2. Its buttons must be free again, or the
        // remaining rows could not be processed.
        QVERIFY(!screen->listView()->model()->index(0, 0).data(SignalListModel::BusyRole).toBool());
        QCOMPARE(env->snackText(), u"Dismissed a@acme.test"_s);
    }

    void aCreatedLeadOffersOpen() {
        SignalsScreen* screen =
            openSignals(QJsonArray{signalJson(1, u"a@acme.test"_s), signalJson(2, u"b@beta.test"_s)});
        QVERIFY(screen);
        // The two replies differ in leadId alone: 42 for signal 1, nothing for signal 2. "Open"
        // can be offered just when the reply says which lead was made.
        env->backend.onJson("POST", u"/leads/signals/1/process"_s, QJsonObject{{u"leadId"_s, 42}});
        env->backend.onJson("POST", u"/leads/signals/2/process"_s, QJsonObject{});
        QSignalSpy done(screen, &SignalsScreen::processFinished);
        // Signal 2 goes first because its message has no action. The other message lasts and would
        // still be up when this one was checked.
        screen->process(2, u"create"_s);
        QVERIFY(done.wait(5000));
        QCOMPARE(env->snackText(), u"Added b@beta.test to leads"_s);
        // The snack bar's button exists even without an action and is merely hidden, so the check
        // is on its hidden state and not on its absence.
        QVERIFY(env->snacks()->snackWidget()->findChild<QPushButton*>()->isHidden());
        env->snacks()->clear();

        screen->process(1, u"create"_s);
        QVERIFY(done.wait(5000));
        QCOMPARE(env->snackText(), u"Added a@acme.test to leads"_s);
        // The bound is one day in milliseconds, 86,400,000, which still fits in an int. A message
        // with "Open" must outlast it, so in practice it stays until the user deals with it.
        QVERIFY(env->snacks()->currentDurationMs() > 24 * 3600 * 1000);
        // The lead's replies have to be in place before the click, because the page starts loading
        // as soon as it opens.
        env->serveLead(leadJson(42, 1, u"a@acme.test"_s));
        auto* open = env->snacks()->snackWidget()->findChild<QPushButton*>();
        QVERIFY(open && open->isVisible());
        QCOMPARE(open->text(), u"Open"_s);
        QTest::mouseClick(open, Qt::LeftButton);
        auto* page = qobject_cast<LeadDetailScreen*>(env->nav->current());
        QVERIFY(page);
        // Compared straight after the click, before the load has been answered, so the page still
        // has its placeholder title. The QTRY_COMPARE below then lets events run until the real
        // title arrives.
        QCOMPARE(page->title(), u"Lead"_s);
        QTRY_COMPARE(page->title(), u"a@acme.test"_s);
    }

    // The lasting "Added … to leads" with "Open" never holds back what follows: a later dismissal or
    // refusal is seen at once; the added lead's "Open" comes back after it and can be closed.
    void laterMessagesShowWhileAnAddedLeadWaits_data() {
        // "seen" is compared as a prefix, because the refusal's message goes on with a reason
        // after the colon.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("seen");
        QTest::newRow("a dismissal") << 200 << u"Dismissed b@beta.test"_s;
        QTest::newRow("a refusal") << 500 << u"Couldn’t process: "_s;
    }
    void laterMessagesShowWhileAnAddedLeadWaits() {
        QFETCH(int, status);
        QFETCH(QString, seen);
        // Snack bar times shrink to a hundredth, so the short message runs out within the test's
        // patience. The scale is static, and the guard puts it back even when a failed check
        // returns early.
        velmora::SnackBarHost::setTimeScaleForTests(0.01);
        auto restoreClock = qScopeGuard([] { velmora::SnackBarHost::setTimeScaleForTests(1.0); });
        SignalsScreen* screen =
            openSignals(QJsonArray{signalJson(1, u"a@acme.test"_s), signalJson(2, u"b@beta.test"_s)});
        QVERIFY(screen);
        env->backend.onJson("POST", u"/leads/signals/1/process"_s, QJsonObject{{u"leadId"_s, 42}});
        env->backend.onJson("POST", u"/leads/signals/2/process"_s,
                            status == 200 ? QJsonObject{} : QJsonObject{{u"message"_s, u"no"_s}}, status);
        QSignalSpy done(screen, &SignalsScreen::processFinished);
        clickButton(screen, 1, SignalButton::add);
        QVERIFY(done.wait(5000));
        QCOMPARE(env->snackText(), u"Added a@acme.test to leads"_s);

        clickButton(screen, 2, SignalButton::dismiss);
        QVERIFY(done.wait(5000));
        // Read at once and without retrying: the new message must already be on show and not
        // queued behind the lasting one.
        QVERIFY2(env->snackText().startsWith(seen), qPrintable(env->snackText()));
        // Here the test does wait, because the lasting message returns only after the short one
        // has run its time.
        QTRY_COMPARE(env->snackText(), u"Added a@acme.test to leads"_s);
        auto* close = env->snacks()->snackWidget()->findChild<QToolButton*>(u"velmoraSnackClose"_s);
        QVERIFY(close && close->isVisible());
        QTest::mouseClick(close, Qt::LeftButton);
        // An empty text means that no message is up. Closing has to end the lasting message for
        // good, not bring it round once more.
        QCOMPARE(env->snackText(), QString());
        // The close button must not act like "Open": no lead page may have been pushed.
        QCOMPARE(env->nav->current(), screen);
    }

    void aFailedProcessKeepsTheRow() {
        SignalsScreen* screen = openSignals(QJsonArray{signalJson(1, u"a@acme.test"_s)});
        QVERIFY(screen);
        // A 500 must leave the signal in the list with its buttons free, so that the user can try
        // again.
        env->backend.onJson("POST", u"/leads/signals/1/process"_s, QJsonObject{{u"error"_s, u"no"_s}}, 500);
        QSignalSpy done(screen, &SignalsScreen::processFinished);
        screen->process(1, u"create"_s);
        QVERIFY(done.wait(5000));
        QCOMPARE(screen->leadSignals().size(), 1);
        QVERIFY(!screen->listView()->model()->index(0, 0).data(SignalListModel::BusyRole).toBool());
        QVERIFY(env->snackText().startsWith(u"Couldn’t process: "_s));
    }

    // The rail's "To Process" count follows each processed signal at once; a refused one
    // changes nothing and asks nothing.
    void processingRefreshesTheRailCount_data() {
        // "asks" is the total of GETs on the count route, the icon's first one included. A success
        // adds one, making 2, and the badge drops to 1; a refusal stays at 1 ask and badge 2.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("asks");
        QTest::addColumn<int>("badge");
        QTest::newRow("Add lead") << u"create"_s << 200 << 2 << 1;
        QTest::newRow("Dismiss") << u"dismiss"_s << 200 << 2 << 1;
        QTest::newRow("a refusal") << u"dismiss"_s << 500 << 1 << 2;
    }
    void processingRefreshesTheRailCount() {
        QFETCH(QString, action);
        QFETCH(int, status);
        QFETCH(int, asks);
        QFETCH(int, badge);
        // The registry is static and outlives env, so it is emptied before the badge is installed
        // and again when the test is done.
        DestinationScreens::clear();
        SignalCountBadge::install(QPointer<ApiClient>(env->api.get()));
        env->backend.onJson("GET", u"/leads/signals/count"_s, QJsonObject{{u"count"_s, 2}});
        auto* icon = new NavIcon(AppDestination::leadSignals, 22, env->window.get());
        icon->show();
        // The first count must be in before the reply is changed below. Otherwise the icon could
        // pick up the 1 too early and the refusal row would fail for the wrong reason.
        QTRY_COMPARE(icon->badgeCount(), 2);
        SignalsScreen* screen =
            openSignals(QJsonArray{signalJson(1, u"a@acme.test"_s), signalJson(2, u"b@beta.test"_s)});
        QVERIFY(screen);
        // The refusal row gets this reply too, so a needless ask would show itself as badge 1
        // where 2 is expected.
        env->backend.onJson("GET", u"/leads/signals/count"_s, QJsonObject{{u"count"_s, 1}});
        env->backend.onJson("POST", u"/leads/signals/1/process"_s, QJsonObject{}, status);
        QSignalSpy done(screen, &SignalsScreen::processFinished);
        screen->process(1, action);
        QVERIFY(done.wait(5000));
        QTRY_COMPARE(env->backend.count("GET", u"/leads/signals/count"_s), asks);
        QTRY_COMPARE(icon->badgeCount(), badge);
        // A later round trip: the count asked for has been answered.
        env->backend.onJson("POST", u"/leads/signals/2/process"_s, QJsonObject{}, 500);
        // This one is refused as well and so must not ask either: both totals have to equal those
        // from before it.
        screen->process(2, u"dismiss"_s);
        QVERIFY(done.wait(5000));
        QCOMPARE(env->backend.count("GET", u"/leads/signals/count"_s), asks);
        QCOMPARE(icon->badgeCount(), badge);
        DestinationScreens::clear();
    }

    // A long list stays where it was scrolled to, on the row the user was on, when one of its
    // rows is processed or the list reloads; the keyboard reaches both buttons.
    void processingKeepsThePlace() {
        // Sixty rows make the list taller than the view. The ids run from 1 to 60 in list order,
        // so the row below any other has an id greater by one.
        QJsonArray list;
        for (int i = 1; i <= 60; ++i) list.append(signalJson(i, u"p%1@x.test"_s.arg(i)));
        SignalsScreen* screen = openSignals(list);
        QVERIFY(screen);
        SignalListView* view = screen->listView();
        // The tester watches the model's signals and fails the test if a removal or reload
        // announces rows wrongly, which the final counts alone would not reveal.
        QAbstractItemModelTester tester(view->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QScrollBar* bar = view->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        // Half way leaves rows on both sides, so losing one row cannot push the scroll value
        // against the end of its range.
        bar->setValue(bar->maximum() / 2);
        const int scrolled = bar->value();
        QVERIFY(scrolled > 0);
        // A fixed point in the viewport serves as the measure: the id found under it tells which
        // rows have moved.
        const QPoint mid(10, view->viewport()->height() / 2);
        const qint64 middle = view->indexAt(mid).data(SignalListModel::SignalIdRole).toLongLong();
        QVERIFY(middle > 0);

        // A row at the top of the view goes: the list stays where it was, the rows below move up
        // by one.
        const qint64 gone = view->indexAt(QPoint(10, 5)).data(SignalListModel::SignalIdRole).toLongLong();
        env->backend.onJson("POST", u"/leads/signals/%1/process"_s.arg(gone), QJsonObject{});
        QSignalSpy done(screen, &SignalsScreen::processFinished);
        clickButton(screen, gone, SignalButton::dismiss);
        QVERIFY(done.wait(5000));
        QCOMPARE(screen->leadSignals().size(), 59);
        QCOMPARE(screen->listView()->model()->rowCount(), 59);
        QCOMPARE(bar->value(), scrolled);
        // One row above went, so the next signal is now under the same point. If id 30 was there
        // before, it is 31 now.
        QCOMPARE(view->indexAt(mid).data(SignalListModel::SignalIdRole).toLongLong(), middle + 1);

        // A reload keeps the place and the row the user is on.
        const QModelIndex below = view->indexAt(mid);
        // The scripted list still holds all 60 signals, the dismissed one included, so row numbers
        // may shift on reload. The current row is therefore compared by signal id and not by
        // index.
        const qint64 onRow = below.data(SignalListModel::SignalIdRole).toLongLong();
        view->setCurrentIndex(below);
        QSignalSpy loaded(screen, &SignalsScreen::loadFinished);
        screen->reload();
        QVERIFY(loaded.wait(5000));
        QCOMPARE(bar->value(), scrolled);
        QCOMPARE(view->currentIndex().data(SignalListModel::SignalIdRole).toLongLong(), onRow);

        // From the keyboard: Right chooses Dismiss on the current row and Return presses it.
        view->setFocus();
        env->backend.onJson("POST", u"/leads/signals/%1/process"_s.arg(onRow), QJsonObject{});
        QTest::keyClick(view, Qt::Key_Right);
        QCOMPARE(view->focusedButton(), SignalButton::dismiss);
        QTest::keyClick(view, Qt::Key_Return);
        // wait() needs a new emission, so the one left in the spy by the first dismissal does not
        // satisfy it.
        QVERIFY(done.wait(5000));
        QCOMPARE(env->backend.requestsTo("POST", u"/leads/signals/%1/process"_s.arg(onRow))
                     .first()
                     .json()
                     .toObject()
                     .value(u"action"_s),
                 QJsonValue(u"dismiss"_s));
    }

    // ---- Parked ----

    void theParkedSections_data() {
        // "lines" has one entry per shown row: a heading with its count, or "title | detail". The
        // first two cases differ although both show no lines: the empty message depends on the
        // reply holding no leads, not on the list being blank.
        QTest::addColumn<QJsonArray>("leads");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("emptyMessage");
        QTest::newRow("only other statuses: nothing at all")
            << QJsonArray{leadJson(1, 1, u"Open"_s, {{u"status"_s, u"open"_s}})} << QStringList{} << false;
        QTest::newRow("none at all: the empty message") << QJsonArray{} << QStringList{} << true;
        // The archived lead belongs to neither section and is missing from the counts. A snoozed
        // lead given neither contact nor time has nothing after the bar.
        QTest::newRow("both sections")
            << QJsonArray{leadJson(1, 1, u"Sleepy"_s,
                                   {{u"status"_s, u"snoozed"_s},
                                    {u"contactName"_s, u"Ann"_s},
                                    {u"updatedAt"_s, u"2026-03-07T08:00:00Z"_s}}),
                          leadJson(2, 1, u"Quiet"_s, {{u"status"_s, u"snoozed"_s}}),
                          leadJson(3, 1, u"Dupe"_s, {{u"status"_s, u"merged"_s}}),
                          leadJson(4, 1, u"Dupe two"_s,
                                   {{u"status"_s, u"merged"_s}, {u"archivedReason"_s, u""_s}}),
                          leadJson(5, 1, u"Gone"_s, {{u"status"_s, u"archived"_s}})}
            << QStringList{u"Snoozed (2)"_s, u"Sleepy | Ann · snoozed 3d ago"_s,     u"Quiet | "_s,
                           u"Merged (2)"_s,  u"Dupe | Merged into another record"_s, u"Dupe two | "_s}
            << false;
    }
    void theParkedSections() {
        QFETCH(QJsonArray, leads);
        QFETCH(bool, emptyMessage);
        // The clock is fixed so that ages come out the same on any day. From 7 March 08:00 to 10
        // March 09:00 is three days and one hour, hence "snoozed 3d ago".
        Clock::setForTests([] { return QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc()); });
        ParkedLeadsScreen* screen = openParked(leads);
        QVERIFY(screen);
        QTEST(screen->shownLines(), "lines");
        QCOMPARE(screen->view()->face() == StateFace::empty, emptyMessage);
        Clock::setForTests({});
    }

    void aLeadOpenedFromTheListReloadsItOnReturn() {
        ParkedLeadsScreen* screen =
            openParked(QJsonArray{leadJson(42, 1, u"Sleepy"_s, {{u"status"_s, u"snoozed"_s}})});
        QVERIFY(screen);
        QAbstractItemModelTester tester(screen->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        env->serveLead(leadJson(42, 1, u"Sleepy"_s, {{u"status"_s, u"snoozed"_s}}));
        // A click on the heading opens nothing; one on the row opens its lead.
        ParkedLeadsView* view = screen->listView();
        // Row 0 is the section heading, so the lead's own row is looked up with rowOf(42) further
        // down and not assumed.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(screen->model()->index(0, 0)).center());
        QCOMPARE(env->nav->current(), screen);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(screen->model()->index(screen->model()->rowOf(42), 0)).center());
        QTRY_VERIFY(qobject_cast<LeadDetailScreen*>(env->nav->current()));
        // The route now answers with no leads. An empty list after the return can therefore come
        // only from a new load, not from what was shown before.
        env->backend.onJson("GET", u"/leads/parked"_s, QJsonObject{{u"leads"_s, QJsonArray{}}});
        // The spy is connected before the pop, since coming back is what starts the reload.
        QSignalSpy loaded(screen, &ParkedLeadsScreen::loadFinished);
        env->nav->pop();
        QVERIFY(loaded.wait(5000));
        QVERIFY(screen->leads().isEmpty());
    }

    // Back from a lead page, a long list is where it was, on the row the user was on.
    void theListKeepsItsPlaceAcrossAReload() {
        // i % 3 is 0 for 3, 6 and so on up to 78, which gives 26 merged and 54 snoozed leads. Both
        // sections are filled and the list is long enough to scroll.
        QJsonArray leads;
        for (int i = 1; i <= 80; ++i)
            leads.append(
                leadJson(i, 1, u"Lead %1"_s.arg(i), {{u"status"_s, i % 3 ? u"snoozed"_s : u"merged"_s}}));
        ParkedLeadsScreen* screen = openParked(leads);
        QVERIFY(screen);
        ParkedLeadsView* view = screen->listView();
        QScrollBar* bar = view->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum() / 2);
        const int scrolled = bar->value();
        const QModelIndex row = view->indexAt(QPoint(10, view->viewport()->height() / 2));
        view->setCurrentIndex(row);
        // The key is copied out now because a plain QModelIndex must not be relied on once the
        // model has changed. After the reload the current row is recognised by this value.
        const QVariant key = row.data(ParkedLeadsModel::KeyRole);
        QVERIFY(key.isValid());
        QSignalSpy loaded(screen, &ParkedLeadsScreen::loadFinished);
        screen->reload();
        QVERIFY(loaded.wait(5000));
        QCOMPARE(bar->value(), scrolled);
        QCOMPARE(view->currentIndex().data(ParkedLeadsModel::KeyRole), key);
        // Return opens the row the keyboard is on.
        const qint64 id = view->currentIndex().data(ParkedLeadsModel::LeadIdRole).toLongLong();
        QSignalSpy opened(view, &ParkedLeadsView::leadActivated);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Return);
        // Exactly one activation is expected, so a key press that is handled twice fails here.
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.at(0).at(0).toLongLong(), id);
    }

    // ---- Merge sheet ----

    void theMergeCandidates() {
        // The filter is tested on its own, with no sheet and no backend.
        MergeCandidates c;
        Lead source = Lead::fromJson(leadJson(42, 1, u"Source"_s));
        Lead other = Lead::fromJson(leadJson(43, 1, u"Other"_s, {{u"contactName"_s, u"Ann Lee"_s}}));
        const QList<Deal> deals{
            Deal::fromJson(dealJson(7, u"Open deal"_s)),
            Deal::fromJson(dealJson(8, u"Merged deal"_s, {{u"status"_s, u"merged"_s}})),
            Deal::fromJson(dealJson(9, u"View-only deal"_s, {{u"myPermission"_s, u"view"_s}})),
            Deal::fromJson(dealJson(10, u"Nameless"_s, {{u"companyNumber"_s, u"07654321"_s}}))};
        // The last argument is the lead being merged, which is left out of its own candidates. Of
        // the deals, 7 and 10 stay, while 8 (merged) and 9 (view permission only) are dropped.
        c.setCandidates(deals, {source, other}, 42);
        QCOMPARE(titlesOf(c.rowsFor({})),
                 (QStringList{u"Deals"_s, u"Open deal"_s, u"Nameless"_s, u"Leads"_s, u"Other"_s}));
        // The search looks beyond titles, at the company number here and the contact name below,
        // and ignores letter case. A section without a match loses its heading too, so "Leads" is
        // missing from this result.
        QCOMPARE(titlesOf(c.rowsFor(u"no. 07654321"_s)), (QStringList{u"Deals"_s, u"Nameless"_s}));
        QCOMPARE(titlesOf(c.rowsFor(u"ann lee"_s)), (QStringList{u"Leads"_s, u"Other"_s}));
        QVERIFY(c.rowsFor(u"zzz"_s).isEmpty());
    }

    void withNoCandidatesTheListSaysSoBeforeTyping() {
        // The only lead on the board is the source itself, so nothing is left to merge into,
        // though the reply is not empty.
        env->backend.onJson("GET", u"/leads/board"_s,
                            boardJson({}, QJsonArray{leadJson(42, 1, u"Source"_s)}));
        env->backend.onJson("GET", u"/deals/board"_s, QJsonObject{{u"deals"_s, QJsonArray{}}});
        MergeLeadSheet* sheet = openMerge(Lead::fromJson(leadJson(42, 1, u"Source"_s)));
        QVERIFY(sheet);
        QVERIFY(sheet->noneLabel()->isVisible());
        sheet->reject();
    }

    // Either board failing shows the reason with "Retry"; Retry loads both again.
    void aFailedLoadOffersRetry() {
        // One board fails while the other answers, which shows that a single failure is enough to
        // bring up the error.
        env->backend.onJson("GET", u"/leads/board"_s, QJsonObject{{u"message"_s, u"Busy"_s}}, 503);
        env->backend.onJson("GET", u"/deals/board"_s, QJsonObject{{u"deals"_s, QJsonArray{}}});
        MergeLeadSheet* sheet = openMerge(Lead::fromJson(leadJson(42, 1, u"Source"_s)));
        QVERIFY(sheet);
        QVERIFY(sheet->errorLabel()->isVisible());
        QVERIFY2(sheet->errorLabel()->text().startsWith(u"Couldn’t load records: "_s),
                 qPrintable(sheet->errorLabel()->text()));
        env->backend.onJson(
            "GET", u"/leads/board"_s,
            boardJson({}, QJsonArray{leadJson(42, 1, u"Source"_s), leadJson(43, 1, u"Other"_s)}));
        auto* retry = sheet->findChild<QPushButton*>(u"mergeRetry"_s);
        QVERIFY(retry);
        // The first load is already in the record, so the counts are taken just before the click.
        // Each must then rise by exactly one, the board that had worked included.
        const int leadLoads = env->backend.count("GET", u"/leads/board"_s);
        const int dealLoads = env->backend.count("GET", u"/deals/board"_s);
        QSignalSpy loaded(sheet, &MergeLeadSheet::loadFinished);
        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(loaded.wait(5000));
        QVERIFY(!sheet->errorLabel()->isVisible());
        QCOMPARE(env->backend.count("GET", u"/leads/board"_s), leadLoads + 1);
        QCOMPARE(env->backend.count("GET", u"/deals/board"_s), dealLoads + 1);
        sheet->reject();
    }

    void thePreviewLines_data() {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QStringList>("lines");
        // An empty reply counts as zero throughout. The timeline line still says 0 entries, while
        // the company history line is left out altogether.
        QTest::newRow("nothing moved, nothing filled")
            << QJsonObject{}
            << QStringList{u"Into “Other”"_s, u"•  0 timeline entries will be there afterwards"_s,
                           u"•  no contact details need filling in — nothing of theirs is overwritten"_s};
        // Field names turn into words, contact_phone into "phone", and a count of 1 takes the
        // singular: "1 company history entry" beside "2 timeline entries".
        QTest::newRow("history re-pointed and fields filled")
            << QJsonObject{{u"activitiesMoved"_s, 2},
                           {u"companyActivitiesMoved"_s, 1},
                           {u"fieldsFilled"_s, QJsonArray{u"contact_phone"_s, u"organisation"_s}}}
            << QStringList{u"Into “Other”"_s, u"•  2 timeline entries will be there afterwards"_s,
                           u"•  1 company history entry re-pointed"_s,
                           u"•  fills in the missing phone, organisation"_s};
    }
    void thePreviewLines() {
        QFETCH(QJsonObject, reply);
        env->backend.onJson(
            "GET", u"/leads/board"_s,
            boardJson({}, QJsonArray{leadJson(42, 1, u"Source"_s), leadJson(43, 1, u"Other"_s)}));
        env->backend.onJson("GET", u"/deals/board"_s, QJsonObject{{u"deals"_s, QJsonArray{}}});
        env->backend.onJson("POST", u"/leads/42/merge"_s, reply);
        MergeLeadSheet* sheet = openMerge(Lead::fromJson(leadJson(42, 1, u"Source"_s)));
        QVERIFY(sheet);
        QSignalSpy previewed(sheet, &MergeLeadSheet::previewFinished);
        // Row 0 is the "Leads" heading. There are no deals, and the source is left out, so row 1
        // is "Other".
        sheet->tapRow(1);
        QVERIFY(previewed.wait(5000));
        QTEST(sheet->previewLines(), "lines");
        // Tapping a row may only ask for a preview: the request has to carry dryRun true, or the
        // merge would already have been made.
        QCOMPARE(env->backend.last().json().toObject().value(u"dryRun"_s), QJsonValue(true));
        sheet->reject();
    }

    void dryRunsAndFailures() {
        env->backend.onJson(
            "GET", u"/leads/board"_s,
            boardJson({}, QJsonArray{leadJson(43, 1, u"Other"_s), leadJson(44, 1, u"Third"_s)}));
        env->backend.onJson("GET", u"/deals/board"_s, QJsonObject{{u"deals"_s, QJsonArray{}}});
        // The delay keeps the dry run in flight while the second row is tapped; the 500 then makes
        // it fail.
        env->backend.on(
            "POST", u"/leads/42/merge"_s,
            FakeReply::json(QJsonObject{{u"error"_s, u"no"_s}}, 500).after(std::chrono::milliseconds(200)));
        MergeLeadSheet* sheet = openMerge(Lead::fromJson(leadJson(42, 1, u"Source"_s)));
        QVERIFY(sheet);
        QSignalSpy previewed(sheet, &MergeLeadSheet::previewFinished);
        sheet->tapRow(1);
        // A second tap during the dry run is ignored.
        sheet->tapRow(2);
        QVERIFY(previewed.wait(5000));
        QCOMPARE(env->backend.count("POST", u"/leads/42/merge"_s), 1);
        // A failed dry run leaves neither target nor preview, so there is nothing that could be
        // committed by mistake.
        QVERIFY(!sheet->targetType());
        QVERIFY(!sheet->preview());
        QVERIFY(env->snackText().startsWith(u"Couldn’t check that merge: "_s));

        env->backend.onJson("POST", u"/leads/42/merge"_s, QJsonObject{{u"activitiesMoved"_s, 1}});
        // Row 2 is "Third", lead 44. The tap works now because the failed dry run is over.
        sheet->tapRow(2);
        QVERIFY(previewed.wait(5000));
        QCOMPARE(sheet->targetId(), std::optional<qint64>(44));
        // Dry run and real merge share one route and differ only in the dryRun flag, so the reply
        // is switched to a failure between the two.
        env->backend.onJson("POST", u"/leads/42/merge"_s, QJsonObject{{u"error"_s, u"no"_s}}, 500);
        QSignalSpy failed(sheet, &MergeLeadSheet::mergeFailed);
        sheet->commit();
        QVERIFY(failed.wait(5000));
        // The preview survives a failed merge, so the user can try again without choosing the
        // target anew.
        QVERIFY(sheet->preview());
        QVERIFY(sheet->previewPanel()->isVisible());
        QCOMPARE(env->backend.last().json().toObject(),
                 (QJsonObject{{u"targetType"_s, u"lead"_s}, {u"targetId"_s, 44}, {u"dryRun"_s, false}}));
        sheet->pickAnother();
        QVERIFY(!sheet->preview());
        QVERIFY(sheet->list()->isVisible());
        sheet->reject();
    }
};

// The Q_OBJECT class is defined in this .cpp, so the generated .moc has to be included below it.
// Without that its meta-object code would be missing.
QTEST_MAIN(TstLeadLists)
#include "tst_lead_lists.moc"
