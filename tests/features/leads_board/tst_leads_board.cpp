/*
 * Shows the leads board with stages and leads served by a fake backend and checks its columns,
 * filters, count, tooltips and navigation. A test serves the board first, then opens it through
 * the environment, which returns a screen whose load has ended, and works on that screen's own
 * controls. Filters are checked right after the input, while reloads, page changes and tooltips
 * are waited for. The last test builds the screen itself, because it has to leave while the load
 * is still running.
 */
#include "leads_env.h"

#include "await_task.h"

#include "features/leads/board/lead_stage_admin_screen.h"
#include "features/leads/lead_page/lead_detail_screen.h"

#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include "core/format.h"
#include "velmora_design/velmora_kit.h"

using namespace kelvanto;
using namespace Qt::StringLiterals;
using namespace kelvanto::test;

namespace {

// Only ids 1 and 2 have a column, so a lead with any other stage id has no place on the board.
QJsonArray twoStages() {
    return {stageJson(1, QStringLiteral("New")), stageJson(2, QStringLiteral("Contacted"))};
}

}  // namespace

// The leads board: columns, the filter bar and its count, and what it shows while and after loading.
class TstLeadsBoard : public QObject {
    Q_OBJECT

    std::unique_ptr<LeadsEnv> env;

private slots:
    void init() {
        env = std::make_unique<LeadsEnv>();
        QVERIFY(env->start());
    }
    void cleanup() { env.reset(); }

    void columnsFollowTheStageOrderWithTheirLeads() {
        // The stages come as 7, 3, 5, so columns sorted by id would fail. The leads of stage 3
        // come as Second, then First, so only their sortOrder can give the expected order.
        env->serveBoard({stageJson(7, QStringLiteral("Qualified")), stageJson(3, QStringLiteral("New")),
                         stageJson(5, QStringLiteral("Hidden one"), {{QStringLiteral("active"), false}})},
                        {leadJson(1, 3, QStringLiteral("Second"), {{QStringLiteral("sortOrder"), 2}}),
                         leadJson(2, 3, QStringLiteral("First"), {{QStringLiteral("sortOrder"), 1}}),
                         leadJson(3, 7, QStringLiteral("Hot"))});
        LeadsBoardScreen* screen = env->openBoard();
        QVERIFY(screen);
        // The inactive stage 5 gets a column as well.
        QCOMPARE(screen->columns().size(), 3);
        QCOMPARE(screen->columns().at(0)->stage().stageId, 7);
        QCOMPARE(screen->columns().at(1)->stage().stageId, 3);
        QCOMPARE(titlesIn(screen->column(3)), (QStringList{u"First"_s, u"Second"_s}));
        QCOMPARE(screen->column(3)->countLabel()->text(), QStringLiteral("2"));
        // isHidden() tells whether the label itself was hidden. isVisible() would also depend on
        // its parents.
        QVERIFY(!screen->column(5)->emptyLabel()->isHidden());
        QCOMPARE(screen->column(5)->emptyLabel()->text(), QStringLiteral("Drop a lead here"));
        QCOMPARE(screen->countLabel()->text(), QStringLiteral("3 leads"));
        // Columns stay between 250 and 400 wide and scroll sideways when they do not fit.
        for (LeadColumn* c : screen->columns()) QVERIFY(c->width() >= 250 && c->width() <= 400);
        QVERIFY(screen->newLeadButton()->isEnabled());
    }

    void noStagesOffersToSetThemUp() {
        // The lead is there to show that leads without a single stage still lead to the empty
        // face.
        env->serveBoard({}, {leadJson(1, 1, QStringLiteral("Orphan"))});
        // Needed by the stage page, which loads its own list when it opens below.
        env->backend.onJson("GET", QStringLiteral("/leads/stages"), QJsonObject{{u"stages"_s, QJsonArray{}}});
        LeadsBoardScreen* screen = env->openBoard();
        QVERIFY(screen);
        QCOMPARE(screen->boardView()->face(), StateFace::empty);
        QVERIFY(screen->findChild<QLabel*>() != nullptr);
        // Goes through all labels of the face on show, since the message is not the only label it
        // may hold.
        bool found = false;
        for (QLabel* l : screen->boardView()->currentWidget()->findChildren<QLabel*>())
            found = found || l->text() == QStringLiteral("No lead stages yet.");
        QVERIFY(found);
        // A new lead would have no stage to go into.
        QVERIFY(!screen->newLeadButton()->isEnabled());

        // "Edit stages" still opens the stage page; closing it reloads the board.
        QTest::mouseClick(screen->editStagesButton(), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<LeadStageAdminScreen*>(env->nav->current()));
        // Made after the first load and before the page is closed, so it catches only the reload.
        QSignalSpy reloaded(screen, &LeadsBoardScreen::loadFinished);
        env->nav->pop();
        QVERIFY(reloaded.wait(5000));
        QCOMPARE(env->backend.count("GET", QStringLiteral("/leads/board")), 2);

        // Fetched after the reload, as the empty face may have been built anew by then.
        auto* setUp = screen->boardView()->currentWidget()->findChild<QPushButton*>(
            QStringLiteral("setUpStagesButton"));
        QVERIFY(setUp);
        QTest::mouseClick(setUp, Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<LeadStageAdminScreen*>(env->nav->current()));
    }

    void theCountSaysHowManyAreShown_data() {
        // The last column says whether the count is marked as an error, which is the case only
        // when a filter hides each lead there is.
        QTest::addColumn<QJsonArray>("leads");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("count");
        QTest::addColumn<bool>("inErrorColour");
        const QJsonArray one{leadJson(1, 1, QStringLiteral("Acme enquiry"))};
        // Zero takes the plural, and an empty board is not an error.
        QTest::newRow("no leads") << QJsonArray{} << QString() << u"0 leads"_s << false;
        QTest::newRow("one lead") << one << QString() << u"1 lead"_s << false;
        // The same zero on show is marked here, because a lead exists and the search hides it.
        QTest::newRow("search hides the only lead")
            << one << QStringLiteral("zebra") << u"0 of 1 shown"_s << true;
        // Lead C belongs to stage 99, which has no column. It counts towards the total but not as
        // shown, so the label reads 2 of 3 even with no filter set.
        QTest::newRow("a lead in a stage not on the board")
            << QJsonArray{leadJson(1, 1, QStringLiteral("A")), leadJson(2, 2, QStringLiteral("B")),
                          leadJson(3, 99, QStringLiteral("C"))}
            << QString() << u"2 of 3 shown"_s << false;
        // "  JULY " is trimmed and matches "July Newsletter" in the first lead's sourceRef;
        // neither title contains it.
        QTest::newRow("search by campaign, ignoring case and blanks")
            << QJsonArray{leadJson(
                              1, 1, QStringLiteral("A"),
                              {{u"source"_s, u"mailshot-click"_s}, {u"sourceRef"_s, u"July Newsletter"_s}}),
                          leadJson(2, 2, QStringLiteral("B"))}
            << QStringLiteral("  JULY ") << u"1 of 2 shown"_s << false;
    }
    void theCountSaysHowManyAreShown() {
        QFETCH(QJsonArray, leads);
        QFETCH(QString, search);
        env->serveBoard(twoStages(), leads);
        LeadsBoardScreen* screen = env->openBoard();
        QVERIFY(screen);
        // The label is read straight after typing, so the search has to filter at once and without
        // a pause.
        QTest::keyClicks(screen->searchField(), search);
        QTEST(screen->countLabel()->text(), "count");
        // Reads the property behind the colour, not the painted colour itself.
        QTEST(screen->countLabel()->property("errorTone").toBool(), "inErrorColour");
    }

    void clearShowsForAnyChoiceButTheDefaultsAndResetsThemAll() {
        // Acme has a company and Bolt does not, while only Bolt has the source "enquiry", so each
        // filter below keeps Bolt and drops Acme.
        env->serveBoard(twoStages(),
                        {leadJson(1, 1, QStringLiteral("Acme"), {{u"companyNumber"_s, u"123"_s}}),
                         leadJson(2, 1, QStringLiteral("Bolt"), {{u"source"_s, u"enquiry"_s}})});
        LeadsBoardScreen* screen = env->openBoard();
        QVERIFY(screen);
        QVERIFY(screen->clearButton()->isHidden());
        screen->sortBox()->setCurrentIndex(0);
        QVERIFY(screen->clearButton()->isHidden());
        // Starts at 1 because entry 0 is the default; any other sort order must bring up the Clear
        // button.
        for (int i = 1; i < screen->sortBox()->count(); ++i) {
            screen->sortBox()->setCurrentIndex(i);
            QVERIFY2(!screen->clearButton()->isHidden(), qPrintable(screen->sortBox()->currentText()));
        }
        // Pins the position as well as the wording of the last checked entry.
        QCOMPARE(screen->sortBox()->itemText(4), QStringLiteral("Sort: Most engaged"));
        screen->sortBox()->setCurrentIndex(0);
        QVERIFY(screen->clearButton()->isHidden());

        screen->originBox()->setCurrentIndex(
            screen->originBox()->findText(QStringLiteral("Website enquiries")));
        QCOMPARE(titlesIn(screen->column(1)), QStringList{u"Bolt"_s});
        // Three filters are active together by the next line, so a single click on Clear has to
        // undo all of them.
        QTest::mouseClick(screen->unmatchedChip(), Qt::LeftButton);
        QTest::keyClicks(screen->searchField(), QStringLiteral("bo"));
        QCOMPARE(screen->countLabel()->text(), QStringLiteral("1 of 2 shown"));
        QTest::mouseClick(screen->clearButton(), Qt::LeftButton);
        QVERIFY(screen->searchField()->text().isEmpty());
        // Entry 0 is the choice that lets leads of any origin through, as the count of 2 below
        // confirms.
        QCOMPARE(screen->originBox()->currentIndex(), 0);
        QVERIFY(!screen->unmatchedChip()->isChecked());
        QCOMPARE(screen->countLabel()->text(), QStringLiteral("2 leads"));
        QVERIFY(screen->clearButton()->isHidden());
    }

    void clickingACardOpensItsLeadAndReloadsOnReturn() {
        env->serveBoard(twoStages(), {leadJson(4, 1, QStringLiteral("Acme"))});
        LeadsBoardScreen* screen = env->openBoard();
        QVERIFY(screen);
        LeadColumnView* view = screen->column(1)->view();
        // Cards are items painted by the view and not widgets of their own, so the click goes to
        // the viewport at the centre of the first item's rectangle.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(0, 0)).center());
        QTRY_VERIFY(qobject_cast<LeadDetailScreen*>(env->nav->current()));
        // Checks that the page got the lead that was clicked, and not merely that some lead page
        // opened.
        QCOMPARE(qobject_cast<LeadDetailScreen*>(env->nav->current())->lead().leadId, 4);
        // The board is loaded again on return, because the lead may have been changed on its page.
        QSignalSpy reloaded(screen, &LeadsBoardScreen::loadFinished);
        env->nav->pop();
        QVERIFY(reloaded.wait(5000));
    }

    void cardTooltipsShowBackendTextAsWritten_data() {
        // extra is merged into the lead's JSON, part names the spot where the pointer rests, and
        // tip is the text as the backend wrote it.
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("tip");
        QTest::newRow("attention reason")
            << QJsonObject{{u"attention"_s, true}, {u"attentionReason"_s, u"<b>Call</b> back"_s}} << u"flag"_s
            << u"<b>Call</b> back"_s;
        // Without a reason from the backend, the flag falls back to a fixed sentence.
        QTest::newRow("flag without a reason")
            << QJsonObject{{u"attention"_s, true}} << u"flag"_s << u"Flagged for attention"_s;
        QTest::newRow("no company") << QJsonObject{} << u"linkOff"_s << u"No company matched yet"_s;
        // The company number makes this a matched lead. The expected dates go through
        // formatIsoDate(), so the row holds whatever date format is in use.
        QTest::newRow("added and updated") << QJsonObject{{u"companyNumber"_s, u"1"_s},
                                                          {u"createdAt"_s, u"2026-03-02T10:00:00Z"_s},
                                                          {u"updatedAt"_s, u"2026-04-05T10:00:00Z"_s}}
                                           << u"card"_s
                                           << u"Added "_s + formatIsoDate(u"2026-03-02T10:00:00Z"_s) +
                                                  u"\nUpdated "_s + formatIsoDate(u"2026-04-05T10:00:00Z"_s);
    }
    void cardTooltipsShowBackendTextAsWritten() {
        QFETCH(QJsonObject, extra);
        QFETCH(QString, part);
        QFETCH(QString, tip);
        env->serveBoard(twoStages(), {leadJson(1, 1, u"Acme"_s, extra)});
        LeadsBoardScreen* screen = env->openBoard();
        QVERIFY(screen);
        LeadColumnView* view = screen->column(1)->view();
        const QRect item = view->visualRect(view->model()->index(0, 0));
        const Lead lead = screen->column(1)->leads().first();
        // Asks the delegate for its own layout with the same rectangle, lead and font, so the test
        // aims at the parts without fixed pixel positions.
        const LeadCardGeometry g = LeadCardDelegate::geometry(item, lead, view->font());
        // Any part other than "flag" and "linkOff" is aimed at the subtitle.
        const QPoint at = part == u"flag"_s      ? g.flag.center()
                          : part == u"linkOff"_s ? g.linkOff.center()
                                                 : g.subtitle.center();
        // The pointer rests on the part: after 600 ms its text shows (the toolkit's own, later
        // tooltip event adds nothing).
        QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        // Sent first, while no hover has begun, to show that this event alone brings up no
        // tooltip.
        QApplication::sendEvent(view->viewport(), &help);
        QVERIFY(!QToolTip::isVisible());
        // A move with no button held is what starts the hover timer.
        QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        QVERIFY(view->hoverTimer()->isActive());
        QCOMPARE(view->hoverTimer()->interval(), 600);
        QTRY_VERIFY(QToolTip::isVisible());
        // The expected text goes through the same helper, so "<b>Call</b> back" has to appear with
        // its tags as characters and not in bold.
        QCOMPARE(QToolTip::text(), velmora::plainToolTip(tip));
        // Tooltips are shared by the whole application, so one left up would upset the next row's
        // check that none is visible.
        QToolTip::hideText();
    }

    void aFailedLoadShowsRetry() {
        env->backend.onJson("GET", QStringLiteral("/leads/board"),
                            QJsonObject{{u"message"_s, u"Server down"_s}}, 500);
        LeadsBoardScreen* screen = env->openBoard();
        QVERIFY(screen);
        QCOMPARE(screen->boardView()->face(), StateFace::error);
        // Refresh has to stay usable after a failure, as a second way to load again besides Retry.
        QVERIFY(screen->refreshButton()->isEnabled());
        // Replaces the failing reply before Retry is clicked, so that the second load succeeds.
        env->serveBoard(twoStages(), {});
        // The state view may hold buttons of faces not on show, so only a visible one with this
        // text counts.
        QPushButton* retry = nullptr;
        for (QPushButton* b : screen->boardView()->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Retry") && b->isVisible()) retry = b;
        QVERIFY(retry);
        QSignalSpy loaded(screen, &LeadsBoardScreen::loadFinished);
        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(screen->boardView()->face(), StateFace::content);
    }

    void closingWhileTheBoardLoadsLeavesNoTrace() {
        // The 300 ms delay leaves time to close the screen before the reply comes.
        env->backend.on("GET", QStringLiteral("/leads/board"),
                        FakeReply::json(boardJson(twoStages(), {})).after(std::chrono::milliseconds(300)));
        // Pushed by hand so that the test carries on while the board is still loading.
        auto* screen = new LeadsBoardScreen(*env->auth, *env->api);
        env->nav->push(screen);
        // The request must have reached the backend before the screen goes, or there would be no
        // late reply to test.
        QTRY_COMPARE(env->backend.count("GET", QStringLiteral("/leads/board")), 1);
        auto* other = new QWidget();
        // Replaces the whole page stack, which takes the loading screen away.
        env->nav->resetTo(other);
        // A second, later board request ends after the first: by then the first reply has come
        // for a screen that is gone.
        LeadsRepository repo(*env->api);
        (void)awaitTask(repo.board());
        QCOMPARE(env->nav->current(), other);
        // The late reply must leave neither a log entry nor a message over the page now on show.
        QVERIFY(ErrorLog::instance().entries().isEmpty());
        QVERIFY(!env->snacks()->isShowing());
    }
};

QTEST_MAIN(TstLeadsBoard)
#include "tst_leads_board.moc"
