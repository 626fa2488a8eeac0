// The glue between screens, in the program as main starts it: the way back from a page by key and
// mouse, pages opened from a sheet, where messages show, the wheel over closed fields, badges.
#include "walk_frame.h"

#include "app/kelvanto_app.h"
#include "core/nav/app_scaffold.h"
#include "core/nav/nav_icon.h"
#include "core/nav/navigator.h"
#include "core/nav/screen_openers.h"
#include "features/admin/panel/admin_screen.h"
#include "features/admin/widgets/admin_panel_widgets.h"
#include "features/contacts/contact_detail_screen.h"
#include "features/import/import_screen.h"
#include "features/watchlist/watchlist_controller.h"
#include "features/watchlist/watchlist_screen.h"
#include "features/watchlist/widgets/watchlist_rows_model.h"
#include "trial_store.h"
#include "velmora_design/bottom_sheet.h"
#include "velmora_design/chip.h"
#include "velmora_design/input_guards.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QJsonObject>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {
const QString kCompany = QStringLiteral("13000000");
const QString kPerson = QStringLiteral("jack.jones@beacon.example");

// The three ways back that theBackKeysLeaveAPageAsItsArrowDoes goes through, one data row each. A
// new value needs its own case in that test's switch and its own row, or no input is sent and the
// wait for the old depth runs out.
enum class BackBy { altLeft, escape, mouseBack };
}  // namespace

// Makes BackBy a type that addColumn and QFETCH can carry through a data table. The macro
// specialises a template of Qt's own, so it has to stand outside every namespace, after the enum
// is complete.
Q_DECLARE_METATYPE(BackBy)

class TstOneWindow : public QObject {
    Q_OBJECT

    WalkFrame frame;

    QWidget* main() const { return &frame.window(); }
    Navigator& nav() const { return frame.navigator(); }
    // The host of the main window, never that of a sheet. Tests with a sheet open compare the two
    // to tell where a message went.
    velmora::SnackBarHost* snacks() const { return velmora::SnackBarHost::find(main()); }

    // Pushes the company page through the installed opener and waits for its load.
    QWidget* pushCompanyPage() {
        const int depth = nav().depth();
        openCompany(nav().current(), kCompany);
        // The depth from before the opener ran is the yardstick: opened at depth 1, the page is
        // there at depth 2. A push that does not come within 5 seconds gives null, which each
        // caller checks with QVERIFY, since that macro returns without a value and cannot be used
        // in a function that returns a pointer.
        if (!QTest::qWaitFor([&] { return nav().depth() == depth + 1; }, 5000)) return nullptr;
        frame.settle();
        return nav().current();
    }

    // A sheet on the main window holding one button that runs `onClick` with the button.
    velmora::BottomSheet* openSheet(const std::function<void(QWidget*)>& onClick) {
        // Parented to the page on top, so the sheet belongs to whatever was showing when it
        // opened. Callers keep it in a QPointer, because it is deleted some time after it is
        // rejected and the tests wait for that.
        auto* sheet = new velmora::BottomSheet(nav().current());
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        auto* button = new QPushButton(QStringLiteral("Go"), content);
        button->setObjectName(QStringLiteral("sheetGo"));
        column->addWidget(button);
        // The lambda keeps its own copy of onClick, since the reference given to openSheet may be
        // gone by the time of the click. The button is also the connection's context, so the
        // connection ends with it, and it is what the handler passes on as the widget the request
        // comes from.
        QObject::connect(button, &QPushButton::clicked, button, [button, onClick] { onClick(button); });
        sheet->setContent(content);
        sheet->open();
        return QTest::qWaitForWindowExposed(sheet) ? sheet : nullptr;
    }

    // Goes to Settings and opens the Admin Panel from there, giving null if any of the three
    // stages fails. The panel stays on the navigator's stack above Settings, so a caller reads its
    // own starting depth after this call.
    AdminScreen* openAdminPanel() {
        if (!frame.goTo(AppDestination::settings)) return nullptr;
        WalkContext c{frame, {}};
        // The click is itself the condition: a try that finds nothing to click yet returns false
        // and is made again, for up to 10 seconds. The first that succeeds ends the wait, so the
        // panel is asked for once.
        if (!QTest::qWaitFor([&] { return click(AdminScreen::title())(c); }, 10000)) return nullptr;
        AdminScreen* panel = nullptr;
        // The lambda fills `panel` as it polls, so the pointer returned is the very page that
        // ended the wait.
        if (!QTest::qWaitFor(
                [&] { return (panel = qobject_cast<AdminScreen*>(nav().current())) != nullptr; }))
            return nullptr;
        frame.settle();
        return panel;
    }

    // The order matters. A page or sheet that closes hands its message to the window below, so
    // both are closed before the messages are cleared; clearing first could leave one test's words
    // showing in the next.
    void backToDestination() {
        while (nav().depth() > 1) nav().pop();
        // Sheets and question dialogs a test left open are closed as if cancelled. Windows that
        // are not dialogs are left alone.
        for (QWidget* w : openWindows(main()))
            if (auto* d = qobject_cast<QDialog*>(w)) d->done(QDialog::Rejected);
        // One turn of the event loop, so that what the closing posted, deletions included, is done
        // before the messages are cleared.
        QTest::qWait(0);
        snacks()->clear();
        frame.settle();
    }

private slots:
    // One program serves every test in this class, so state carries over from one to the next. If
    // it does not start, QFAIL here keeps Qt Test from running the test functions at all.
    void initTestCase() {
        QString why;
        if (!frame.start(&why)) QFAIL(qPrintable(why));
        QVERIFY(frame.goTo(AppDestination::watch));
    }

    // Runs after each test and each data row, also after one that failed. It brings the stack down
    // to the destination but does not change which destination that is, so several tests that go
    // elsewhere end by going to the watch list themselves.
    void cleanup() { backToDestination(); }

    void theBackKeysLeaveAPageAsItsArrowDoes_data() {
        QTest::addColumn<BackBy>("by");
        QTest::newRow("Alt+Left") << BackBy::altLeft;
        QTest::newRow("Escape nothing on the page took") << BackBy::escape;
        QTest::newRow("the mouse's back button") << BackBy::mouseBack;
    }
    void theBackKeysLeaveAPageAsItsArrowDoes() {
        QFETCH(BackBy, by);
        const int depth = nav().depth();
        QWidget* page = pushCompanyPage();
        QVERIFY(page);
        QAbstractButton* arrow = Navigator::backArrowOf(page);
        QVERIFY(arrow);
        // Set up before any key or button is sent. The spy keeps its count even if the arrow is
        // deleted with its page, so it can still be read once the depth has dropped.
        QSignalSpy arrowClicked(arrow, &QAbstractButton::clicked);
        // Alt+Left is sent to the window, while Escape and the mouse's back button are sent to the
        // page, so the last two also show that nothing between the page and the navigator swallows
        // them.
        switch (by) {
            case BackBy::altLeft:
                QTest::keyClick(main(), Qt::Key_Left, Qt::AltModifier);
                break;
            case BackBy::escape:
                QTest::keyClick(page, Qt::Key_Escape);
                break;
            case BackBy::mouseBack:
                QTest::mouseClick(page, Qt::BackButton, Qt::NoModifier, page->rect().center());
                break;
        }
        QTRY_COMPARE(nav().depth(), depth);
        // Through the arrow itself, so a page's own question on leaving is asked too.
        QCOMPARE(arrowClicked.count(), 1);
    }

    void aPageOpensFromASheetAboveIt() {
        const int depth = nav().depth();
        QPointer<velmora::BottomSheet> sheet =
            openSheet([](QWidget* from) { openContact(from, kPerson, QStringLiteral("email")); });
        QVERIFY(sheet);
        QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("sheetGo")), Qt::LeftButton);
        QTRY_COMPARE(nav().depth(), depth + 1);
        QVERIFY(qobject_cast<ContactDetailScreen*>(nav().current()));
        // The page shows above the sheet: the sheet steps aside while it is open…
        QVERIFY(sheet && !sheet->isVisible());
        frame.settle();
        QTest::keyClick(main(), Qt::Key_Left, Qt::AltModifier);
        QTRY_COMPARE(nav().depth(), depth);
        // …and is back, still open, once it closes.
        QTRY_VERIFY(sheet && sheet->isVisible());
        sheet->reject();
        // The QPointer turns null when the sheet is deleted, so this waits for its end and not
        // just for it to be hidden.
        QTRY_VERIFY(!sheet);
    }

    void everyOpenerReachesTheNavigatorFromASheet() {
        QPointer<velmora::BottomSheet> sheet = openSheet([](QWidget*) {});
        QVERIFY(sheet);
        // The button sits in a window of its own, so finding the navigator from it means crossing
        // from the sheet to the main window. The openers below are given this button for the same
        // reason.
        QWidget* inside = sheet->findChild<QPushButton*>(QStringLiteral("sheetGo"));
        QCOMPARE(Navigator::of(inside), &nav());
        QCOMPARE(Navigator::of(sheet), &nav());
        const int depth = nav().depth();
        openCompany(inside, kCompany);
        QTRY_COMPARE(nav().depth(), depth + 1);
        // Back to the starting depth, so that the second opener is also measured against depth +
        // 1. The page it opens and the sheet are left for cleanup to close.
        nav().pop();
        openListSegments(inside, 1, QStringLiteral("Directors"));
        QTRY_COMPARE(nav().depth(), depth + 1);
    }

    void aMessageFromASheetShowsAboveItAndStaysAfter() {
        QPointer<velmora::BottomSheet> sheet = openSheet([](QWidget* from) {
            velmora::showSnack(from, QStringLiteral("Couldn’t save: ApiException(500): No"));
        });
        QVERIFY(sheet);
        // Listens on the main window's host although the message will show on the sheet's, and is
        // set up before the click so that the one signal is not missed.
        QSignalSpy heard(snacks(), &velmora::SnackBarHost::messageShown);
        QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("sheetGo")), Qt::LeftButton);
        velmora::SnackBarHost* above = velmora::SnackBarHost::find(sheet);
        QVERIFY(above && above != snacks());
        QCOMPARE(above->currentText(), QStringLiteral("Couldn’t save: ApiException(500): No"));
        QVERIFY(above->snackWidget()->isVisible());
        QCOMPARE(above->snackWidget()->window(), sheet.data());
        // Who listens to the window hears it too.
        QCOMPARE(heard.count(), 1);
        // Closing the sheet hands the message to the window below.
        sheet->reject();
        // Read straight after reject, with no wait: the message has to be handed over during the
        // closing itself. The check after the sheet's deletion then shows that it did not go with
        // the sheet.
        QCOMPARE(snacks()->currentText(), QStringLiteral("Couldn’t save: ApiException(500): No"));
        QTRY_VERIFY(!sheet);
        QVERIFY(snacks()->snackWidget()->isVisible());
    }

    // "Stopped watching … | Undo" waits for a person resting the pointer on Undo past its time, and
    // Undo brings the company back as it was (note, tick, confirmed match, groups), in the store
    // too, at both widths.
    void undoAfterStopWatchingWaitsAndPutsItBackWhole_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("1280 px") << 1280;
        QTest::newRow("700 px") << 700;
    }
    void undoAfterStopWatchingWaitsAndPutsItBackWhole() {
        QFETCH(int, width);
        const QString number = QStringLiteral("09876543");
        const QString name = QStringLiteral("Harbour Lane Analytics Ltd");
        const QSize before = main()->size();
        main()->resize(width, 800);
        // A ticked company with a note, in groups, whose match was confirmed when it was processed.
        QList<QJsonObject> items = *frame.store().collectionItems(QStringLiteral("/watchlist"));
        QJsonObject stored;
        // Edits the items in place and keeps the finished object in `stored`, which is what the
        // store is compared with after Undo. The list is a copy, so nothing changes in the store
        // until setCollectionItems below.
        for (QJsonObject& item : items) {
            if (item.value(QStringLiteral("company_number")).toString() != number) continue;
            item.insert(QStringLiteral("validation_source"), QStringLiteral("processed"));
            item.insert(QStringLiteral("validated_by"), QStringLiteral("sam.patel@kelvanto.test"));
            item.insert(QStringLiteral("validated_at"), QStringLiteral("2026-01-12T09:30:00Z"));
            stored = item;
        }
        // Checks the sample data, not the program: without a note and a tick to lose, the
        // comparison after Undo would hold even if Undo dropped them.
        QVERIFY(!stored.isEmpty() && stored.value(QStringLiteral("validated")).toBool());
        QVERIFY(!stored.value(QStringLiteral("notes")).toString().isEmpty());
        frame.store().setCollectionItems(QStringLiteral("/watchlist"), items);
        QVERIFY(frame.goTo(AppDestination::watch));
        // The list's first load ends before Refresh can be pressed; on a busy machine that is slow.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (QWidget* w : main()->findChildren<QWidget*>(QStringLiteral("refreshButton")))
                    if (w->isVisible() && w->isEnabled()) return true;
                return false;
            }(),
            30000);
        WalkContext c{frame, {}};
        // The store was changed underneath the running program, so the list is refreshed to read
        // the confirmed match before the search narrows it to this one company.
        QVERIFY2(steps({clickNamed(QStringLiteral("refreshButton")),
                        type(QStringLiteral("watchlistSearch"), QStringLiteral("Harbour Lane"))})(c),
                 qPrintable(c.why));
        frame.settle();
        auto* rows = main()->findChild<QAbstractItemView*>(QStringLiteral("watchlistRows"));
        QVERIFY(rows);
        auto* model = qobject_cast<WatchlistRowsModel*>(rows->model());
        QVERIFY(model);
        QTRY_VERIFY(model->rowCount() == 1 && model->card(0).company &&
                    model->card(0).company->companyNumber == number);
        // A copy, because the row leaves the model when watching stops. The card that Undo brings
        // back is compared with it as a whole.
        const WatchedCompany shown = *model->card(0).company;
        QCOMPARE(shown.validationTrust(), ValidationTrust::valid);
        auto* watchScreen = main()->findChild<WatchlistScreen*>();
        QVERIFY(watchScreen);
        // The names of the visible groups that hold the company, in the controller's order, so the
        // lists from before and after can be compared directly.
        const auto groupsOf = [&] {
            QStringList names;
            for (const Group& g : watchScreen->controller().visibleGroups())
                if (g.companyNumbers.contains(number)) names << g.name;
            return names;
        };
        // Groups can arrive later than the rows. Reading the names too early would give an empty
        // list.
        QTRY_VERIFY(watchScreen->controller().groupedNumbers().contains(number));
        const QStringList groupsBefore = groupsOf();
        QVERIFY(!groupsBefore.isEmpty());

        QVERIFY2(steps({clickRowAt(QStringLiteral("watchlistRows"), 0, QPoint(-40, 25)),
                        choose(QStringLiteral("Stop watching"))})(c),
                 qPrintable(c.why));
        // "Stop watching" is clicked twice, first as the entry chosen and then as the answer to
        // the question. Waiting for the modal dialog makes sure the second click meets the
        // question.
        QTRY_VERIFY(QApplication::activeModalWidget());
        QVERIFY2(click(QStringLiteral("Stop watching"))(c), qPrintable(c.why));
        QTRY_COMPARE(snacks()->currentText(), QStringLiteral("Stopped watching ") + name);
        QTRY_COMPARE(model->rowCount(), 0);
        // The pointer rests on Undo well past the message's 5 seconds (on a clock ten times quicker).
        velmora::SnackBarHost::setTimeScaleForTests(0.1);
        auto* undo = snacks()->snackWidget()->findChild<QPushButton*>(QStringLiteral("velmoraSnackAction"));
        QVERIFY(undo && undo->isVisible());
        QTest::mouseMove(undo);
        // At a scale of 0.1 the message's 5 seconds last 500 ms, so this wait is three times its
        // life. Only the pointer resting on Undo can account for it still being there.
        QTest::qWait(1500);
        velmora::SnackBarHost::setTimeScaleForTests(1.0);
        QVERIFY2(snacks()->isShowing(), "the message left from under the pointer");
        // Forgets the requests made so far, so that the PUT counted below can only come from Undo.
        frame.backend().clearRequests();
        QTest::mouseClick(undo, Qt::LeftButton);
        QTest::mouseMove(main(), QPoint(main()->width() / 2, 5));
        QTRY_VERIFY(model->rowCount() == 1 && model->card(0).company);
        frame.settle();
        QTRY_COMPARE(*model->card(0).company, shown);
        QCOMPARE(nav().depth(), 1);  // no card beneath was opened
        // One write puts it back; the store holds it as it was.
        const QList<FakeRequest> puts = frame.backend().requestsTo("PUT", QStringLiteral("/watchlist/**"));
        QCOMPARE(puts.size(), 1);
        QJsonObject back;
        const QList<QJsonObject> after = *frame.store().collectionItems(QStringLiteral("/watchlist"));
        for (const QJsonObject& item : after)
            if (item.value(QStringLiteral("company_number")).toString() == number) back = item;
        for (const QString& key :
             {QStringLiteral("notes"), QStringLiteral("validated"), QStringLiteral("validated_by"),
              QStringLiteral("validation_source"), QStringLiteral("sic_codes")})
            QVERIFY2(back.value(key) == stored.value(key), qPrintable(key));
        // Compared as moments, not as text, since the same time may come back spelt differently:
        // 09:30:00Z and 09:30:00.000Z are equal here but would differ as strings.
        QCOMPARE(QDateTime::fromString(back.value(QStringLiteral("validated_at")).toString(), Qt::ISODate),
                 QDateTime::fromString(stored.value(QStringLiteral("validated_at")).toString(), Qt::ISODate));
        // Still in its groups (North prospects, Customers), as it was before.
        QVERIFY(watchScreen->controller().groupedNumbers().contains(number));
        QCOMPARE(groupsOf(), groupsBefore);
        main()->resize(before);
    }

    // At 700 pixels, in Light and High Contrast, every chip of the watch list (the counts, the group
    // tabs, the letters) can be brought whole into view: inside the window, or inside a strip that
    // scrolls sideways to it.
    void theWatchListsChipsStayReachableAt700_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("Light") << int(velmora::VelmoraThemeMode::light);
        QTest::newRow("High Contrast") << int(velmora::VelmoraThemeMode::highContrast);
    }
    void theWatchListsChipsStayReachableAt700() {
        QFETCH(int, mode);
        velmora::VelmoraThemeService& themes = velmora::VelmoraThemeService::instance();
        const velmora::VelmoraThemeMode modeBefore = themes.mode();
        const QSize before = main()->size();
        // Puts back the theme and the size however the test ends, since a failing QVERIFY returns
        // at once from the middle of it.
        const auto restore = qScopeGuard([&] {
            themes.setMode(modeBefore);
            main()->resize(before);
        });
        themes.setMode(velmora::VelmoraThemeMode(mode));
        main()->resize(700, 800);
        QVERIFY(frame.goTo(AppDestination::watch));
        frame.settle();
        auto* screen = main()->findChild<WatchlistScreen*>();
        QVERIFY(screen);
        QWidget* window = main();
        QStringList checked;
        // Chips may appear in stages, so the page is looked at again every 20 ms, up to 50 times,
        // until eight chips have been checked. A name already checked is not gathered in a later
        // round.
        for (int round = 0; round < 50 && checked.size() < 8; ++round) {
            QTest::qWait(20);
            // Guarded pointers, because scrolling and measuring one chip may lead the page to
            // rebuild and delete others gathered in the same round. Those are skipped.
            QList<QPointer<velmora::Chip>> chips;
            for (velmora::Chip* chip : screen->findChildren<velmora::Chip*>())
                if (chip->isVisibleTo(window) && !checked.contains(chip->objectName())) chips.append(chip);
            for (const QPointer<velmora::Chip>& chip : chips) {
                if (!chip) continue;
                // Only the nearest scroll area around the chip is scrolled, and with no margin,
                // which is the least movement that shows it. A chip in no scroll area has to be in
                // view as it stands.
                for (QWidget* p = chip->parentWidget(); p && p != window; p = p->parentWidget())
                    if (auto* strip = qobject_cast<QScrollArea*>(p)) {
                        strip->ensureWidgetVisible(chip.data(), 0, 0);
                        break;
                    }
                // Starts from the chip's whole rectangle in window coordinates and cuts it by each
                // ancestor in turn, then by the window. A chip 80 pixels wide at x = 650 in a
                // window of 700 keeps only 50, so the sizes differ and the check fails.
                QRect seen(chip->mapTo(window, QPoint()), chip->size());
                for (QWidget* p = chip->parentWidget(); p && p != window; p = p->parentWidget())
                    seen &= QRect(p->mapTo(window, QPoint()), p->size());
                seen &= window->rect();
                QVERIFY2(seen.size() == chip->size(),
                         qPrintable(QStringLiteral("%1 (%2) shows %3 of %4 pixels wide at %5 of %6")
                                        .arg(chip->objectName(), chip->text())
                                        .arg(seen.width())
                                        .arg(chip->width())
                                        .arg(chip->mapTo(window, QPoint()).x())
                                        .arg(window->width())));
                checked.append(chip->objectName());
            }
        }
        // Guards against passing on an empty page, where no chip would have been there to fail.
        QVERIFY2(checked.size() >= 8, qPrintable(checked.join(u", ")));
    }

    // A lasting message given on a page as it closes stays on the page below, and there it floats
    // clear of that page's main action ("New segment", laid over the page's foot).
    void aLastingMessageLeavesThePageBelowItsMainAction_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("1280 px") << 1280;
        QTest::newRow("700 px") << 700;
    }
    void aLastingMessageLeavesThePageBelowItsMainAction() {
        QFETCH(int, width);
        const QSize before = main()->size();
        main()->resize(width, 800);
        const int depth = nav().depth();
        openListSegments(nav().current(), 1, QStringLiteral("Directors"));
        QTRY_COMPARE(nav().depth(), depth + 1);
        QWidget* segments = nav().current();
        frame.settle();
        auto* newSegment = segments->findChild<QPushButton*>(QStringLiteral("newSegmentButton"));
        QVERIFY(newSegment);
        QTRY_VERIFY(newSegment->isVisible());
        QTest::mouseClick(newSegment, Qt::LeftButton);
        // Two pages above the start: the segments, and the builder opened from them. The message
        // is given on the builder, and popping it leaves the segments on top.
        QTRY_COMPARE(nav().depth(), depth + 2);
        frame.settle();
        const QString text =
            QStringLiteral("No answer from the server in time: the segment may have been saved.");
        velmora::showSnack(nav().current(), text);
        nav().pop();
        QTRY_COMPARE(nav().current(), segments);
        QCOMPARE(snacks()->currentText(), text);
        frame.settle();
        QCoreApplication::processEvents();
        const QRect snack = snacks()->snackWidget()->geometry();
        const QRect button(newSegment->mapTo(main(), QPoint(0, 0)), newSegment->size());
        // The size is restored before the check, which returns on failure. Both rectangles were
        // taken beforehand, so they still describe the narrow or wide layout under test.
        main()->resize(before);
        QVERIFY2(!snack.intersects(button),
                 qPrintable(QStringLiteral("the message covers \"%1\"").arg(newSegment->text())));
    }

    void aPagesLastWordsShowOnThePageBelow() {
        QWidget* page = pushCompanyPage();
        QVERIFY(page);
        // A warning given while the page works, then its success as it closes: both are seen, in
        // that order.
        velmora::showSnack(page, QStringLiteral("Couldn’t add it to your watch list."));
        // Lets the warning reach its host before the second message is given, so that the two
        // arrive as separate messages in a known order.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        velmora::showSnack(page, QStringLiteral("Promoted to a deal."));
        nav().pop();
        QCOMPARE(snacks()->currentText(), QStringLiteral("Couldn’t add it to your watch list."));
        // The warning is showing and the success waits behind it, so the count is 1 and not 2.
        QCOMPARE(snacks()->waitingCount(), 1);
    }

    // Done twice in a row: first leaving the destination for a page, then leaving that page for
    // another, as the two kinds of page could treat their messages differently.
    void movingOnHidesTheMessageOfThePageLeft() {
        velmora::showSnack(nav().current(), QStringLiteral("Saved."));
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QVERIFY(pushCompanyPage());
        QVERIFY(!snacks()->isShowing());
        velmora::showSnack(nav().current(), QStringLiteral("Refreshed."));
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QVERIFY(pushCompanyPage());
        QVERIFY(!snacks()->isShowing());
    }

    void theWheelPassesOverAClosedFieldWithoutFocus() {
        QVERIFY(frame.goTo(AppDestination::pipeline));
        WalkContext c{frame, {}};
        QVERIFY2(click(QStringLiteral("New deal"))(c), qPrintable(c.why));
        velmora::BottomSheet* sheet = nullptr;
        QTRY_VERIFY((sheet = main()->findChild<velmora::BottomSheet*>()) && sheet->isVisible());
        frame.settle();
        QVERIFY2(steps({type(QStringLiteral("companySearch"), QStringLiteral("a")),
                        clickRow(QStringLiteral("companyList"), 0)})(c),
                 qPrintable(c.why));
        frame.settle();
        auto* stage = sheet->findChild<QComboBox*>(QStringLiteral("dealStage"));
        QVERIFY(stage);
        // More than two stages are needed for the test to mean anything: with a single entry the
        // wheel could not move the field, focused or not.
        QTRY_VERIFY(stage->isVisible() && stage->count() > 2);
        stage->setCurrentIndex(0);
        const QPoint at = stage->rect().center();
        const auto wheel = [&] {
            // One notch of the wheel towards the user: 120 units, which Qt counts in eighths of a
            // degree, is 15 degrees. On a combo box that takes it, this moves the choice one entry
            // on, from 0 to 1.
            QWheelEvent down(at, stage->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                             Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(stage, &down);
        };
        if (stage->hasFocus()) stage->clearFocus();
        wheel();
        QCOMPARE(stage->currentIndex(), 0);
        // Once chosen by a click or Tab, it takes the wheel.
        sheet->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        stage->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(stage->hasFocus());
        wheel();
        QCOMPARE(stage->currentIndex(), 1);
        QVERIFY(frame.goTo(AppDestination::watch));
    }

    void theAdminPanelsImportIsAPlainPageBackToThePanel() {
        AdminScreen* panel = openAdminPanel();
        QVERIFY(panel);
        const int depth = nav().depth();
        panel->entry(QStringLiteral("Import companies from a spreadsheet"))->activate();
        QTRY_COMPARE(nav().depth(), depth + 1);
        QWidget* page = nav().current();
        QVERIFY(qobject_cast<ImportScreen*>(page));
        // No shell around it, and an arrow back to the panel.
        QVERIFY(!page->findChild<AppScaffold*>());
        QVERIFY(Navigator::backArrowOf(page));
        frame.settle();
        QTest::keyClick(main(), Qt::Key_Left, Qt::AltModifier);
        QTRY_COMPARE(nav().depth(), depth);
        // The same panel object as before, not a new one built on the way back.
        QCOMPARE(nav().current(), panel);
        QVERIFY(frame.goTo(AppDestination::watch));
    }

    void nothingCoversTheBackArrowWhileAPageLoads() {
        AdminScreen* panel = openAdminPanel();
        QVERIFY(panel);
        const int depth = nav().depth();
        // Holds the replies back for 2 seconds, so that 50 ms after the page opens it is still
        // loading and anything it lays over itself meanwhile is there to be found.
        frame.delayReplies(2000);
        panel->entry(QStringLiteral("Duplicate companies"))->activate();
        QTRY_COMPARE(nav().depth(), depth + 1);
        QWidget* page = nav().current();
        QTest::qWait(50);
        QAbstractButton* arrow = Navigator::backArrowOf(page);
        QVERIFY(arrow);
        // childAt gives the topmost visible child at the middle of the arrow. Anything laid over
        // the arrow would be returned in its place, while the arrow or a part of it counts as
        // uncovered.
        QWidget* atArrow = page->childAt(arrow->mapTo(page, arrow->rect().center()));
        const bool arrowOnTop = atArrow == arrow || arrow->isAncestorOf(atArrow);
        // The finding is already in arrowOnTop, so the delay is taken off before the check can end
        // the test and slow down those after it.
        frame.delayReplies(0);
        frame.settle();
        QVERIFY2(arrowOnTop, qPrintable(atArrow ? atArrow->objectName() : QStringLiteral("nothing")));
    }

    // Covers the three ways used here of giving a control its text: the button maker, the chip's
    // constructor and setLiteralText on a plain Qt button.
    void anAmpersandInShownTextIsItselfAndNoShortcut() {
        const QString text = QStringLiteral("R&D");
        auto* button = velmora::makeButton(text);
        auto* chip = new velmora::Chip(text);
        auto* row = new QToolButton;
        velmora::setLiteralText(row, text);
        const QList<QAbstractButton*> all{button, chip, row};
        for (QAbstractButton* b : all) {
            QString shown = b->text();
            // Qt draws "&&" as one ampersand and takes a single one as marking a shortcut. "R&D"
            // may therefore be held as "R&&D", which reads back as "R&D" here; held as it is, it
            // would give the shortcut Alt+D and fail the next check.
            shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
            QCOMPARE(shown, text);
            QVERIFY(QKeySequence::mnemonic(b->text()).isEmpty());
            // None of the three has a parent that would delete it.
            delete b;
        }
    }

    void badgesShowTheCountItselfPastNinetyNine() {
        QVERIFY(frame.goTo(AppDestination::activities));
        NavIcon* icon = nullptr;
        for (NavIcon* i : main()->findChildren<NavIcon*>())
            if (i->destination() == AppDestination::activities) icon = i;
        QVERIFY(icon);
        icon->setBadgeCount(1234);
        // The full number, not a shortened "99+". A count of zero gives an empty text.
        QCOMPARE(icon->badgeText(), QStringLiteral("1234"));
        icon->setBadgeCount(0);
        QCOMPARE(icon->badgeText(), QString());
        QVERIFY(frame.goTo(AppDestination::watch));
    }
};

// Supplies main with a QApplication. The .moc include after it is needed because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TstOneWindow)
#include "tst_one_window.moc"
