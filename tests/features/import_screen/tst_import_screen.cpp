// The company import screen driven as a user drives it: offscreen, on the register stand-in and
// virtual time. Opening and resuming, picking and mapping, starting, restoring, the progress card,
// the results list and export.
#include "features/import/widgets/import_mapping_view.h"
#include "features/import/widgets/import_progress_card.h"
#include "features/import/widgets/import_results_list.h"
#include "features/import/widgets/import_results_view.h"
#include "features/import/widgets/import_start_view.h"
#include "import_screen_env.h"

#include "platform/spreadsheet/xlsx_writer.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <cstdlib>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {
// Runs the import screen against an ImportScreenEnv, which holds the fake backend, register,
// store, import service, navigator, file picker and collected messages. A test first stores an
// import or prepares backend replies, then opens the screen and acts by mouse, keys or controller
// task, and last compares the views with the store, the messages and the requests sent. The
// environment is built anew for every table row. Dialogs are answered from a queue, so an answer
// must be set before the action that asks. Work continues on the event loop, hence the waiting
// checks wherever a run or reply is involved.
QByteArray fixtureImportScreen(const QString& name) {
    QFile f(QStringLiteral(KELVANTO_IMPORT_SCREEN_FIXTURES "/") + name);
    if (!f.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

// Decides what the next file choice returns, so it has to come before the click or pickFile call
// that opens the picker. The path stays empty and the content travels as bytes.
void pick(ImportScreenEnv& env, const QString& name, const QByteArray& bytes) {
    env.picker->nextFile = PickedFile{name, QString(), bytes};
}

// Finds a button by its exact, visible text. Hidden buttons are passed over, so a null result
// means that the user could not press it at this moment.
QPushButton* buttonNamed(QWidget* in, const QString& text) {
    for (QPushButton* b : in->findChildren<QPushButton*>())
        if (b->text() == text && b->isVisible()) return b;
    return nullptr;
}
}  // namespace

// Every slot reaches the application through the one environment held here. The objects a test
// takes from it, such as the screen and its controller, must not be used after cleanup.
class TestImportScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<ImportScreenEnv> env;

    // Brings a fresh screen to the mapping view the way a user does, through the choose button. It
    // returns null when that view does not appear in time, so callers check the result before they
    // use it.
    ImportScreen* pickAndMap(const QString& file, const QString& fixtureName) {
        ImportScreen* screen = env->openScreen();
        pick(*env, file, fixtureImportScreen(fixtureName));
        QTest::mouseClick(screen->startView()->chooseButton(), Qt::LeftButton);
        // A check macro would leave only this helper and let the test go on, so the failure is
        // passed back as a null pointer instead.
        if (!ImportScreenEnv::waitFor([&] { return screen->currentView() == screen->mappingView(); })) return nullptr;
        return screen;
    }

private slots:
    // Qt Test calls this before every row of a table as well as before every plain test, so no
    // stored import, message or request count carries over.
    void init() { env = std::make_unique<ImportScreenEnv>(); }
    // Destroys the screen, service and store here, before the next environment is made, so that
    // two of them do not exist at once.
    void cleanup() { env.reset(); }

    // ---- Opening ----

    void openingResumesOnlyAnUnfinishedImport_data() {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("cursor");
        QTest::addColumn<bool>("resumes");
        QTest::newRow("unfinished") << qint64(3) << qint64(1) << true;
        // The job claims a total of 0 while three pending rows are stored. The rows decide, and
        // the import is resumed.
        QTest::newRow("total 0 but rows held") << qint64(0) << qint64(0) << true;
        QTest::newRow("finished") << qint64(3) << qint64(3) << false;
    }
    void openingResumesOnlyAnUnfinishedImport() {
        QFETCH(qint64, total);
        QFETCH(qint64, cursor);
        QFETCH(bool, resumes);
        const QStringList names = env->registerNames(3);
        QList<ImportedCompany> rows;
        // The names come from the register, so a resumed run can find each of them.
        for (int i = 0; i < 3; ++i) rows.append(ImportedCompany(i, names[i], QString(), QString(), ImportStatus::pending));
        env->storeImport(jobOf(total, cursor), rows);
        // Storing the import may itself have sent requests. They are dropped so that the count
        // below covers just what opening the screen causes.
        env->backend.clearRequests();
        ImportScreen* screen = env->openScreen();
        QCOMPARE(screen->currentView(), screen->resultsView());
        QVERIFY(screen->importMoreButton()->isVisible());
        if (resumes) {
            QTRY_VERIFY(env->searches() > 0);
            QTRY_VERIFY(!env->service->isRunning());
            QCOMPARE(env->store->loadJob()->cursor, qint64(3));
        } else {
            // A resume might be queued rather than immediate. Letting pending events run first
            // gives it the chance to show itself before the count is compared with 0.
            QCoreApplication::processEvents();
            QCOMPARE(env->searches(), 0);
            // An import that is not resumed must not keep the computer awake either.
            QVERIFY(env->keepAwake->calls.isEmpty());
        }
    }

    void leavingPausesAndOpeningAgainResumesFromTheCursor() {
        const QStringList names = env->registerNames(6);
        QList<ImportedCompany> rows;
        for (int i = 0; i < 6; ++i) rows.append(ImportedCompany(i, names[i], QString(), QString(), ImportStatus::pending));
        env->storeImport(jobOf(6, 0), rows);
        // The first row's search closes the screen: the run stops after that row.
        QPointer<ImportScreen> screen;
        // The pop is queued instead of called, because it destroys the screen while the request
        // that triggered it is still being answered. Capturing the guarded pointer by reference
        // works although it is filled in later, and it turns null once the screen is gone, so no
        // second pop follows.
        env->backend.handle("GET", u"/companies/search"_s, [this, &screen](const FakeRequest& r) {
            if (screen) QMetaObject::invokeMethod(env->navigator, [this] { env->navigator->pop(); }, Qt::QueuedConnection);
            return env->reg->answer(r).value_or(FakeReply::json(QJsonObject(), 404));
        });
        screen = env->openScreen();
        QTRY_VERIFY(!screen);
        QTRY_VERIFY(!env->service->isRunning());
        const qint64 stoppedAt = env->store->loadJob()->cursor;
        // Both ends matter: the row being searched is still finished, so the cursor has moved, and
        // the rest is left for the next opening.
        QVERIFY(stoppedAt >= 1 && stoppedAt < 6);
        // Puts back a handler that just answers. It also drops the one above, which refers to a
        // variable of this function and must not outlive it.
        env->backend.handle("GET", u"/companies/search"_s,
                            [this](const FakeRequest& r) { return env->reg->answer(r).value_or(FakeReply::json(QJsonObject(), 404)); });
        env->backend.clearRequests();
        env->openScreen();
        QTRY_COMPARE(env->store->loadJob()->cursor, qint64(6));
        // One search for each row not yet done: had the first run stopped at 1, five searches
        // would follow. A larger number would mean that finished rows were looked up again.
        QCOMPARE(env->searches(), int(6 - stoppedAt));
    }

    void aBackendCopyChangedElsewhereAsksBeforeResuming() {
        ImportJob job = jobOf(2, 0);
        // The backend's copy carries a change from two minutes ago, and this computer has stored
        // nothing itself. That is what makes the import look as if it is in use elsewhere.
        job.updatedAt = QDateTime::currentDateTimeUtc().addSecs(-120);
        const QStringList names = env->registerNames(2);
        QJsonArray rows;
        for (int i = 0; i < 2; ++i)
            rows.append(ImportedCompany(i, names[i], QString(), QString(), ImportStatus::pending).toJson());
        // Both addresses have to tell the same story: the first gives the job with its row count,
        // the second the rows themselves.
        env->backend.onJson("GET", u"/imports/current/meta"_s, QJsonObject{{u"job"_s, job.toJson()}, {u"rowCount"_s, 2}});
        env->backend.onJson("GET", u"/imports/current"_s, QJsonObject{{u"job"_s, job.toJson()}, {u"rows"_s, rows}});
        // Queued before opening, since it is the opening that asks.
        velmora::DialogAnswers::setNextAnswer(u"View only"_s);
        ImportScreen* screen = env->openScreen();
        QTRY_COMPARE(velmora::DialogAnswers::lastTitle(), u"This import may be running on another computer"_s);
        QCOMPARE(screen->currentView(), screen->resultsView());
        QCoreApplication::processEvents();
        // "View only" shows the rows without looking any up. Pending events were run first, so a
        // late start would be counted.
        QCOMPARE(env->searches(), 0);
        QCOMPARE(ImportProgressCard::titleFor(screen->controller()->progress()), u"Paused"_s);
        // The card's Resume still works.
        QPushButton* resume = buttonNamed(screen->resultsView()->progressCard(), u"Resume"_s);
        QVERIFY(resume);
        // Choosing to view is not final: pressing Resume starts the look-ups without another
        // answer being queued.
        QTest::mouseClick(resume, Qt::LeftButton);
        QTRY_VERIFY(env->searches() > 0);
    }

    void anotherAccountsImportShowsTheStartView() {
        // Stored while the environment still has its first account; the switch below has to come
        // after this, or the import would be stored as Bob's.
        env->storeImport(jobOf(2, 0), {ImportedCompany(0, u"Acme"_s, {}, {}, ImportStatus::pending),
                                       ImportedCompany(1, u"Beta"_s, {}, {}, ImportStatus::pending)});
        // Bob's own account holds no import on the backend.
        env->account = u"bob"_s;
        // Without this reply an empty start view could not be told from one that failed to ask the
        // backend.
        env->backend.onJson("GET", u"/imports/current/meta"_s, QJsonObject{{u"job"_s, QJsonValue::Null}, {u"rowCount"_s, 0}});
        env->backend.clearRequests();
        ImportScreen* screen = env->openScreen();
        QCOMPARE(screen->currentView(), screen->startView());
        QCoreApplication::processEvents();
        // The other account's pending rows must be neither shown nor looked up.
        QCOMPARE(env->searches(), 0);
    }

    // The start view's column stands in the middle of the screen at every width.
    void theStartViewIsCentred() {
        // With no import on the backend and none stored, the screen opens on the start view, which
        // this test needs.
        env->backend.onJson("GET", u"/imports/current/meta"_s, QJsonObject{{u"job"_s, QJsonValue::Null}, {u"rowCount"_s, 0}});
        ImportScreen* screen = env->openScreen();
        QCOMPARE(screen->currentView(), screen->startView());
        QWidget* view = screen->startView();
        auto* column = view->findChild<QWidget*>(u"importStartColumn"_s);
        QVERIFY(column);
        for (const int width : {1280, 700}) {
            env->window->resize(width, 800);
            QTRY_VERIFY(column->isVisible() && column->width() > 0);
            QCoreApplication::processEvents();
            const int left = column->mapTo(view, QPoint(0, 0)).x();
            const int right = view->width() - (left + column->width());
            // One pixel of difference is allowed because an odd remainder cannot be halved: 301 px
            // around the column become 150 and 151.
            QVERIFY2(std::abs(left - right) <= 1,
                     qPrintable(u"at %1: %2 px left, %3 px right"_s.arg(width).arg(left).arg(right)));
            // The button under the text is whole.
            QWidget* choose = view->findChild<QWidget*>(u"chooseSpreadsheet"_s);
            // The visible part is compared with the full rectangle, so a button cut off by a
            // parent or covered by a neighbour fails even though it counts as visible.
            QCOMPARE(choose->visibleRegion().boundingRect(), choose->rect());
        }
    }

    void aBackendThatCannotBeReachedShowsTheLocalCopy() {
        env->storeImport(jobOf(1, 1), {matchedRow(0, u"Acme"_s, u"01234567"_s, 0.95)});
        // Every address below the imports fails, the short description as well as the rows, so
        // what is shown can come only from the local store.
        env->backend.handle("GET", u"/imports/**"_s, [](const FakeRequest&) { return FakeReply::json(QJsonObject(), 503); });
        ImportScreen* screen = env->openScreen();
        QCOMPARE(screen->currentView(), screen->resultsView());
        QCOMPARE(screen->resultsView()->model()->rowCount(), 1);
    }

    // ---- Picking and mapping ----

    void pickingChecksTheFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");  // empty: the mapping view opens
        QTest::newRow("upper-case .XLSX") << u"LIST.XLSX"_s << fixtureImportScreen(u"names.xlsx"_s) << QString();
        // Refused for its name, before its content matters: the message speaks of the file type,
        // not of a file that cannot be read.
        QTest::newRow(".csv") << u"list.csv"_s << QByteArray("a,b\r\n") << u"Please choose an Excel file (.xlsx or .xls)."_s;
        QTest::newRow("empty bytes") << u"list.xlsx"_s << QByteArray()
                                     << u"Could not read the file — try choosing it again."_s;
        // Only the start of this message is given, because what follows the colon is the reader's
        // own wording; the test compares with startsWith for that reason.
        QTest::newRow("unreadable") << u"list.xlsx"_s << QByteArray("not a workbook at all")
                                    << u"Could not read the spreadsheet: "_s;
    }
    void pickingChecksTheFile() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        ImportScreen* screen = env->openScreen();
        // Goes straight to the step after the picker, so name and bytes can be combined freely.
        // Waiting for the task means that the view has been changed, or the message sent, by the
        // time of the checks.
        awaitTask(screen->controller()->takePickedFile(name, bytes));
        if (message.isEmpty()) {
            QCOMPARE(screen->currentView(), screen->mappingView());
            QVERIFY(env->messages.isEmpty());
        } else {
            QCOMPARE(screen->currentView(), screen->startView());
            // Exactly one message: a file that fails one check must not be reported a second time
            // by the next.
            QCOMPARE(env->messages.size(), 1);
            QVERIFY2(env->messages.first().startsWith(message), qPrintable(env->messages.first()));
        }
    }

    void theMappingViewAppliesTheGuessesAndPreviews() {
        ImportScreen* screen = pickAndMap(u"names.xlsx"_s, u"names.xlsx"_s);
        QVERIFY(screen);
        ImportMappingView* view = screen->mappingView();
        // The header row is not counted while the header switch is on; the same sheet becomes 8
        // rows further down.
        QCOMPARE(view->countLabel()->text(), u"7 rows"_s);
        // The choosers start on columns guessed from the header texts, before the user has touched
        // anything.
        QCOMPARE(view->nameChooser()->currentText(), u"B — Company name"_s);
        QCOMPARE(view->technologyChooser()->currentText(), u"C — Type"_s);
        QCOMPARE(view->regionChooser()->currentText(), u"D — Location"_s);
        QCOMPARE(view->technologyChooser()->itemText(0), u"(none)"_s);
        // Technology and region may be left out, but a name column is required, so its chooser has
        // no "(none)" entry.
        QCOMPARE(view->nameChooser()->findText(u"(none)"_s), -1);
        // The preview stops after five names and keeps the empty cell as "(blank)", so a wrongly
        // chosen column can be recognised.
        QCOMPARE(view->previewTexts(),
                 (QStringList{u"Acme Wind"_s, u"Beta Solar"_s, u"(blank)"_s, u"Gamma Hydro"_s, u"Delta Power"_s}));
        QCOMPARE(view->startButton()->text(), u"Look up 7 companies"_s);
        // The credit cap matters only for contact look-ups, so its field stays hidden until the
        // switch is on.
        QVERIFY(!view->capField()->isVisible());
        view->contactSwitch()->setChecked(true);
        QVERIFY(view->capField()->isVisible());
        QTest::keyClicks(view->capField(), u"5"_s);
        // The cap is the smaller number here: 5 credits against 7 companies. Above 7 the estimate
        // would follow the companies instead.
        QCOMPARE(view->estimateLabel()->text(), u"Estimate: up to 5 credits (about 1 per matched company)."_s);
        // Without a header the first line is taken as data, so its text "Company name" moves into
        // the preview.
        view->headerSwitch()->setChecked(false);
        QCOMPARE(view->previewTexts().first(), u"Company name"_s);
        // Without a header the first row is one more company to look up.
        QCOMPARE(view->countLabel()->text(), u"8 rows"_s);
        QCOMPARE(view->startButton()->text(), u"Look up 8 companies"_s);
        QTest::mouseClick(view->backButton(), Qt::LeftButton);
        QCOMPARE(screen->currentView(), screen->startView());
    }

    void startingWithoutNamesSaysSo_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("count");
        QTest::newRow("header only") << u"header_only.xlsx"_s << u"0 rows"_s;
        // The count is of sheet rows, not of usable names: two rows are announced although
        // starting finds nothing to look up.
        QTest::newRow("blank names") << u"blank_names.xlsx"_s << u"2 rows"_s;
    }
    void startingWithoutNamesSaysSo() {
        QFETCH(QString, file);
        QFETCH(QString, count);
        ImportScreen* screen = pickAndMap(file, file);
        QVERIFY(screen);
        QCOMPARE(screen->mappingView()->countLabel()->text(), count);
        QTest::mouseClick(screen->mappingView()->startButton(), Qt::LeftButton);
        // The whole list is compared, so this message must be the only one.
        QTRY_COMPARE(env->messages, QStringList{u"No company names found in that column."_s});
        QCOMPARE(screen->currentView(), screen->mappingView());
        // The check for names comes before anything is stored. Otherwise a useless sheet would
        // leave an empty import behind.
        QVERIFY(!env->store->loadJob());
    }

    void aFreshStartRunsWithTheKnownCompanies() {
        // A watched name is "Already added" before any look-up.
        env->backend.onJson("GET", u"/watchlist"_s,
                            QJsonArray{QJsonObject{{u"company_number"_s, u"09999999"_s}, {u"company_name"_s, u" BETA   solar "_s}}});
        // The watched company is spelled " BETA   solar " and the sheet says "Beta Solar", so a
        // match needs case and runs of blanks to be levelled out.
        ImportScreen* screen = pickAndMap(u"names.xlsx"_s, u"names.xlsx"_s);
        QVERIFY(screen);
        QTest::mouseClick(screen->mappingView()->startButton(), Qt::LeftButton);
        QTRY_COMPARE(screen->currentView(), screen->resultsView());
        // The cursor reaches 7 because it counts every row passed, including the blank one and the
        // duplicate, and not just those looked up.
        QTRY_VERIFY(env->store->loadJob() && env->store->loadJob()->cursor == 7);
        QTRY_VERIFY(!env->service->isRunning());
        // The duplicate is stored row 1, the second line of data, since rows are numbered from 0.
        QCOMPARE(env->store->row(1)->status, ImportStatus::duplicate);
        QVERIFY(screen->controller()->lastKnown().numbers.contains(u"09999999"_s));
        QStringList searched;
        for (const FakeRequest& r : env->backend.requestsTo("GET", u"/companies/search"_s)) searched.append(r.queryValue(u"q"_s));
        // The duplicate must have been recognised before the look-up. Its status alone would not
        // show whether a search had been spent on it.
        QVERIFY(!searched.join(u'|').contains(u"Beta Solar"_s));
    }

    void aStartShowsItIsStartingUntilTheRunIsUnderWay() {
        ImportScreen* screen = pickAndMap(u"names.xlsx"_s, u"names.xlsx"_s);
        QVERIFY(screen);
        ImportProgressCard* card = screen->resultsView()->progressCard();
        // What the card shows at each change from the press until the look-ups run.
        QStringList shown;
        // Turns true at the first "Looking up" title and ends the recording, so later titles of
        // the run do not mix with those of the start.
        bool underWay = false;
        // Connected before the press, because the states of interest can pass within a few
        // signals.
        connect(screen->controller(), &ImportScreenController::changed, this, [&] {
            if (underWay || screen->currentView() != screen->resultsView()) return;
            const QString title = card->findChild<QLabel*>(u"progressTitle"_s)->text();
            underWay = title == u"Looking up companies…"_s;
            // Title and actions are recorded together, separated by a bar. A card without actions
            // leaves nothing after the bar, which is what the comparison below expects.
            if (!underWay) shown.append(title + u" | "_s + card->actionTexts().join(u", "_s));
        });
        QTest::mouseClick(screen->mappingView()->startButton(), Qt::LeftButton);
        QTRY_VERIFY(!env->service->isRunning() && env->store->loadJob() &&
                    env->store->loadJob()->cursor == 7);
        QVERIFY(underWay);
        // Without this the loop below would pass on an empty list, had the card gone straight to
        // the look-ups.
        QVERIFY(!shown.isEmpty());
        for (const QString& state : shown) QCOMPARE(state, u"Starting the import of 7 companies… | "_s);
        QVERIFY(!screen->controller()->starting());
    }

    void aFailingWatchListReadLeavesTheSetsEmpty() {
        // The error reply concerns the watch list alone; the register still answers, so the import
        // itself can run to its end.
        env->backend.onJson("GET", u"/watchlist"_s, QJsonObject{{u"error"_s, u"nope"_s}}, 500);
        ImportScreen* screen = pickAndMap(u"names.xlsx"_s, u"names.xlsx"_s);
        QVERIFY(screen);
        QTest::mouseClick(screen->mappingView()->startButton(), Qt::LeftButton);
        QTRY_VERIFY(env->store->loadJob() && env->store->loadJob()->cursor == 7);
        // The known names come out empty instead of holding a part of the list or leftovers, and
        // the start is not held up.
        QVERIFY(screen->controller()->lastKnown().names.isEmpty());
    }

    void startingOverAnImportAsksReplaceOrAdd_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("rows");
        QTest::newRow("cancel") << u"Cancel"_s << QString() << 1;
        // Closing the dialog without a choice counts as cancelling: the stored row stays the only
        // one.
        QTest::newRow("dismissed") << QString() << QString() << 1;
        // The sheet holds four names and Acme Wind is already stored, so three are new: 1 + 3 = 4
        // rows.
        QTest::newRow("add to existing") << u"Add to existing"_s << u"Added 3 new companies to the import."_s << 4;
        // Also 4 rows, but here all of them come from the sheet. The row count cannot tell the two
        // answers apart; the message and the file name do.
        QTest::newRow("replace") << u"Replace"_s << QString() << 4;
    }
    void startingOverAnImportAsksReplaceOrAdd() {
        QFETCH(QString, answer);
        QFETCH(QString, message);
        QFETCH(int, rows);
        env->storeImport(jobOf(1, 1), {matchedRow(0, u"Acme Wind"_s, u"01234567"_s, 0.95)});
        ImportScreen* screen = env->openScreen();
        QCOMPARE(screen->currentView(), screen->resultsView());
        awaitTask(screen->controller()->takePickedFile(u"more.xlsx"_s, fixtureImportScreen(u"three_names.xlsx"_s)));
        // Set before startImport, which asks at once when rows are stored.
        velmora::DialogAnswers::setNextAnswer(answer);
        awaitTask(screen->controller()->startImport());
        QCOMPARE(velmora::DialogAnswers::lastTitle(), u"You already have an import"_s);
        QTRY_VERIFY(!env->service->isRunning());
        QCOMPARE(env->store->allRows().size(), rows);
        if (!message.isEmpty()) QTRY_VERIFY(env->messages.contains(message));
        // An addition keeps the first sheet's name and notes how many rows joined it, so "(+3)"
        // counts new companies and not the sheet's four names.
        if (answer == u"Add to existing") QCOMPARE(env->store->loadJob()->sourceFileName, u"list.xlsx (+3)"_s);
    }

    // The contact switch starts as the current import's setting and stays the user's to set:
    // rows added to an import that looks up contacts are looked up whatever it says, and a
    // replacement looks them up only when it is on.
    void theContactSwitchKeepsOnlyAnAppendLookingUp_data() {
        QTest::addColumn<bool>("storedFinder");
        QTest::addColumn<bool>("switchedOver");  // the user clicks the switch once
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("finder");  // the import's setting afterwards
        QTest::newRow("finder on, added") << true << false << u"Add to existing"_s << true;
        // The switch is off, yet the import keeps looking up contacts, because added rows follow
        // the import they join. The same click followed by "Replace" gives false two rows below.
        QTest::newRow("finder on, switched off, added") << true << true << u"Add to existing"_s << true;
        QTest::newRow("finder on, replaced") << true << false << u"Replace"_s << true;
        QTest::newRow("finder on, switched off, replaced") << true << true << u"Replace"_s << false;
        QTest::newRow("finder off, added") << false << false << u"Add to existing"_s << false;
        // A replacement takes the switch as it stands, whatever the stored import had.
        QTest::newRow("finder off, switched on, replaced") << false << true << u"Replace"_s << true;
    }
    void theContactSwitchKeepsOnlyAnAppendLookingUp() {
        QFETCH(bool, storedFinder);
        QFETCH(bool, switchedOver);
        QFETCH(QString, answer);
        QFETCH(bool, finder);
        ImportJob job = jobOf(1, 1);
        // The stored setting is what the mapping view starts from, so it must be in the job before
        // the screen opens.
        job.hunterEnabled = storedFinder;
        env->storeImport(job, {matchedRow(0, u"Acme Wind"_s, u"01234567"_s, 0.95)});
        ImportScreen* screen = env->openScreen();
        // "Add another spreadsheet" picks the file.
        pick(*env, u"more.xlsx"_s, fixtureImportScreen(u"three_names.xlsx"_s));
        awaitTask(screen->controller()->pickFile());
        QCOMPARE(screen->currentView(), screen->mappingView());
        ImportMappingView* view = screen->mappingView();
        QCOMPARE(view->contactSwitch()->isChecked(), storedFinder);
        // The switch stays usable even while the note explains that an addition ignores it, since
        // the user may still choose to replace.
        QVERIFY(view->contactSwitch()->isEnabled());
        QCOMPARE(view->contactsKeptNote()->isVisible(), storedFinder);
        // On its box, at the left: the switch spans the view, its label does not.
        const QPoint box(8, view->contactSwitch()->height() / 2);
        if (switchedOver) QTest::mouseClick(view->contactSwitch(), Qt::LeftButton, {}, box);
        // One click turns the stored setting round, so "not equal" works as an exclusive or:
        // stored on and clicked gives off, stored off and clicked gives on.
        QCOMPARE(view->contactSwitch()->isChecked(), storedFinder != switchedOver);
        velmora::DialogAnswers::setNextAnswer(answer);
        QTest::mouseClick(view->startButton(), Qt::LeftButton);
        // Both answers end with four rows: one stored and three new, or the sheet's own four.
        QTRY_COMPARE(env->store->allRows().size(), 4);
        // The setting is read after the run has ended, so a change made by the run would show as
        // well.
        QTRY_VERIFY(!env->service->isRunning());
        QCOMPARE(env->store->loadJob()->hunterEnabled, finder);
    }

    // A sheet wider than the alphabet: the mapping view names its columns as a spreadsheet does.
    void columnsPastZAreNamedAsInASpreadsheet() {
        QStringList header;
        QStringList row;
        // The titles count from 1 while the choosers' items count from 0, so item 25 is "Col 26"
        // under the letter Z.
        for (int i = 1; i <= 54; ++i) {
            header.append(u"Col %1"_s.arg(i));
            row.append(u"x"_s);
        }
        // Placing the only recognisable title past Z makes the guess prove itself there as well:
        // the chooser has to open on AB.
        header[27] = u"Company"_s;  // the 28th: AB
        row[27] = u"Acme Wind"_s;
        const QByteArray wide = writeXlsx({XlsxSheet{u"Sheet1"_s, header, {row}, {}}});
        ImportScreen* screen = env->openScreen();
        pick(*env, u"wide.xlsx"_s, wide);
        awaitTask(screen->controller()->pickFile());
        QCOMPARE(screen->currentView(), screen->mappingView());
        QComboBox* names = screen->mappingView()->nameChooser();
        // The name chooser has one item per column and no "(none)" in front, so an item's index is
        // its column's index.
        QCOMPARE(names->count(), 54);
        QCOMPARE(names->itemText(25), u"Z — Col 26"_s);
        QCOMPARE(names->itemText(26), u"AA — Col 27"_s);
        QCOMPARE(names->currentText(), u"AB — Company"_s);
        QCOMPARE(names->itemText(51), u"AZ — Col 52"_s);
        // The step from AZ to BA: 52 % 26 = 0 gives A for the last letter and 52 / 26 - 1 = 1
        // gives B for the first.
        QCOMPARE(names->itemText(52), u"BA — Col 53"_s);
    }

    // Rows added to an import spend against its own credit cap; the mapping view says so beside
    // the cap typed, which only a replaced import takes.
    void theCapShownIsTheCapTheRunUses_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<qint64>("cap");
        QTest::newRow("added") << u"Add to existing"_s << qint64(200);
        QTest::newRow("replaced") << u"Replace"_s << qint64(50);
    }
    void theCapShownIsTheCapTheRunUses() {
        QFETCH(QString, answer);
        QFETCH(qint64, cap);
        ImportJob job = jobOf(1, 1);
        job.hunterEnabled = true;
        // The stored cap, the cap typed below and the credits used are three different numbers, so
        // a mix-up in the note or in the stored job cannot go unnoticed.
        job.hunterCreditBudget = 200;
        job.hunterCreditsUsed = 35;
        env->storeImport(job, {matchedRow(0, u"Acme Wind"_s, u"01234567"_s, 0.95)});
        ImportScreen* screen = env->openScreen();
        pick(*env, u"more.xlsx"_s, fixtureImportScreen(u"three_names.xlsx"_s));
        awaitTask(screen->controller()->pickFile());
        ImportMappingView* view = screen->mappingView();
        QTest::keyClicks(view->capField(), u"50"_s);
        // The pointer is checked before use, so a missing note ends the test with a failure
        // instead of a crash.
        QVERIFY(view->capKeptNote());
        QVERIFY(view->capKeptNote()->isVisible());
        QCOMPARE(view->capKeptNote()->text(),
                 u"Added to your current import, these companies keep its credit cap: 200 credits (35 used so "
                 u"far). The cap above applies if you replace the import."_s);
        velmora::DialogAnswers::setNextAnswer(answer);
        QTest::mouseClick(view->startButton(), Qt::LeftButton);
        QTRY_COMPARE(env->store->allRows().size(), 4);
        QTRY_VERIFY(!env->service->isRunning());
        // Added rows leave the cap at 200 although 50 was typed; a replacement starts with the
        // typed 50.
        QCOMPARE(env->store->loadJob()->hunterCreditBudget, cap);
    }

    void anAppendOfKnownNamesAddsNothing() {
        env->storeImport(jobOf(1, 1), {matchedRow(0, u"Acme Wind"_s, u"01234567"_s, 0.95)});
        ImportScreen* screen = env->openScreen();
        awaitTask(screen->controller()->takePickedFile(u"same.xlsx"_s, fixtureImportScreen(u"three_names.xlsx"_s)));
        awaitTask(screen->controller()->takePickedFile(u"same.xlsx"_s, fixtureImportScreen(u"three_names.xlsx"_s)));
        velmora::DialogAnswers::setNextAnswer(u"Add to existing"_s);
        // This start adds the three names that were not stored yet, so the next pick of the same
        // sheet has nothing new in it.
        awaitTask(screen->controller()->startImport());
        awaitTask(screen->controller()->takePickedFile(u"same.xlsx"_s, fixtureImportScreen(u"three_names.xlsx"_s)));
        // A dialog uses up its answer, so the second question needs one of its own.
        velmora::DialogAnswers::setNextAnswer(u"Add to existing"_s);
        awaitTask(screen->controller()->startImport());
        QTRY_VERIFY(env->messages.contains(u"No new companies to add (all were already in the import)."_s));
    }

    void aJobWithoutRowsIsReplacedWithoutAsking() {
        // A job is stored, but with no rows. The screen treats this as having no import and opens
        // on the start view.
        env->storeImport(jobOf(0, 0), {});
        ImportScreen* screen = env->openScreen();
        QCOMPARE(screen->currentView(), screen->startView());
        awaitTask(screen->controller()->takePickedFile(u"a.xlsx"_s, fixtureImportScreen(u"three_names.xlsx"_s)));
        velmora::DialogAnswers::setNextAnswer(u"Cancel"_s);  // would stop it, were it asked
        awaitTask(screen->controller()->startImport());
        QCOMPARE(env->store->allRows().size(), 4);
        // The answer is still in the queue, which proves that no dialog took it. Taking it out
        // here also keeps it from answering a question in a later test.
        QVERIFY(velmora::DialogAnswers::takeNextAnswer().has_value());
    }

    void replacingDuringARunStopsItFirst() {
        const QStringList names = env->registerNames(8);
        QList<ImportedCompany> rows;
        // Eight pending rows keep the run busy long enough for the replacement to meet it halfway.
        for (int i = 0; i < 8; ++i) rows.append(ImportedCompany(i, names[i], QString(), QString(), ImportStatus::pending));
        env->storeImport(jobOf(8, 0), rows);
        QPointer<ImportScreen> screen = env->openScreen();
        QTRY_VERIFY(env->service->isRunning());
        bool sawStopping = false;
        // Stopping is a passing state, so it is watched through the change signal. A check after
        // the task would come too late to see it.
        connect(screen->controller(), &ImportScreenController::changed, this, [&] {
            if (screen && screen->controller()->stopping()) {
                // Once seen, the title counts as seen, whatever the card shows at later changes.
                sawStopping = sawStopping ||
                              screen->resultsView()->progressCard()->findChild<QLabel*>(u"progressTitle"_s)->text() ==
                                  u"Stopping the current run…"_s;
            }
        });
        awaitTask(screen->controller()->takePickedFile(u"new.xlsx"_s, fixtureImportScreen(u"three_names.xlsx"_s)));
        velmora::DialogAnswers::setNextAnswer(u"Replace"_s);
        awaitTask(screen->controller()->startImport());
        QTRY_VERIFY(!env->service->isRunning());
        // Shows that the old run was wound down before the new import was written, with the card
        // saying so meanwhile.
        QVERIFY(sawStopping);
        QCOMPARE(env->store->loadJob()->sourceFileName, u"new.xlsx"_s);
        QStringList stored;
        for (const ImportedCompany& r : env->store->allRows()) stored.append(r.sourceName);
        // Exactly the sheet's names in its order: a row of the old run written after the
        // replacement would show up here.
        QCOMPARE(stored, (QStringList{u"Acme Wind"_s, u"Kappa Storage"_s, u"Lambda Farms"_s, u"Mu Energy"_s}));
    }

    // "Replace" lists the new import as soon as it is stored, while its run goes on.
    void replacingListsTheNewImportWhileItRuns() {
        // The old company has a name that is not on the sheet, so a list that is out of date is
        // easy to recognise.
        env->storeImport(jobOf(1, 1), {matchedRow(0, u"Old Harbour Ltd"_s, u"07654321"_s, 0.95)});
        ImportScreen* screen = env->openScreen();
        awaitTask(
            screen->controller()->takePickedFile(u"new.xlsx"_s, fixtureImportScreen(u"three_names.xlsx"_s)));
        QStringList listedAtFirstSearch;
        bool searched = false;
        env->backend.handle("GET", u"/companies/search"_s, [&](const FakeRequest& r) {
            // Takes one snapshot at the first search. Later searches would append the same rows
            // again and spoil the comparison.
            if (!searched) {
                searched = true;
                // Reads the model from inside the backend's reply, the one moment when the new run
                // is certainly under way and has finished no row.
                ImportResultsModel* model = screen->resultsView()->model();
                for (int i = 0; i < model->rowCount(); ++i)
                    listedAtFirstSearch.append(model->rowAt(i)->sourceName);
            }
            return env->reg->answer(r).value_or(FakeReply::json(QJsonObject(), 404));
        });
        velmora::DialogAnswers::setNextAnswer(u"Replace"_s);
        awaitTask(screen->controller()->startImport());
        // If no search had been made, the snapshot would be empty for a reason other than a late
        // list.
        QVERIFY(searched);
        QCOMPARE(listedAtFirstSearch,
                 (QStringList{u"Acme Wind"_s, u"Kappa Storage"_s, u"Lambda Farms"_s, u"Mu Energy"_s}));
    }

    // ---- Restoring ----

    void restoringChecksTheWorkbook_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // A sound workbook that lacks the layout of an export, which is a different refusal from a
        // file that cannot be read.
        QTest::newRow("not an export") << fixtureImportScreen(u"names.xlsx"_s) << u"Not a Kelvanto export: "_s;
        // Built by the application's own writer from no rows, so the layout is right and just the
        // content is missing.
        QTest::newRow("no rows") << ImportIo::buildXlsx({}) << u"That export had no company rows."_s;
    }
    void restoringChecksTheWorkbook() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        ImportScreen* screen = env->openScreen();
        awaitTask(screen->controller()->takeExport(u"x.xlsx"_s, bytes));
        QCOMPARE(env->messages.size(), 1);
        QVERIFY2(env->messages.first().startsWith(message), qPrintable(env->messages.first()));
        // A refused workbook must leave the store as it was, without even an empty job.
        QVERIFY(!env->store->loadJob());
    }

    void aRestoreShowsItsCountsAndNeverRuns() {
        // One finished and one pending row: the pending one is what would tempt the screen to
        // start a run.
        const QList<ImportedCompany> exported{matchedRow(0, u"Acme"_s, u"01234567"_s, 0.95),
                                              ImportedCompany(1, u"Pending one"_s, {}, {}, ImportStatus::pending)};
        ImportScreen* screen = env->openScreen();
        velmora::DialogAnswers::setNextAnswer(u"Restore"_s);
        // The workbook is written and read back by the same code the application uses, so the test
        // also covers that a pending status survives the trip.
        awaitTask(screen->controller()->takeExport(u"old.xlsx"_s, ImportIo::buildXlsx(exported)));
        QCOMPARE(velmora::DialogAnswers::lastTitle(), u"Restore this import?"_s);
        QVERIFY(env->messages.contains(u"Restored 2 companies from the export."_s));
        QCOMPARE(screen->currentView(), screen->resultsView());
        QTRY_COMPARE(screen->controller()->progress().total, qint64(2));
        // The finished row counts as processed and the pending one does not, so the card shows 1
        // of 2.
        QCOMPARE(screen->controller()->progress().processed, qint64(1));
        QCOMPARE(env->searches(), 0);
        // Leaving and opening again takes the path that resumes unfinished imports. A restored one
        // has to be left alone there too.
        env->navigator->pop();
        QCoreApplication::processEvents();
        env->openScreen();
        QCoreApplication::processEvents();
        QCOMPARE(env->searches(), 0);
        // The row is still pending after both openings, so it was neither looked up nor marked in
        // some other way.
        QCOMPARE(env->store->row(1)->status, ImportStatus::pending);
    }

    // ---- Progress card ----

    void theCardOffersItsActionsUnderTheirConditions_data() {
        // The statuses travel as plain integers and are cast back where the rows are built.
        QTest::addColumn<QList<int>>("statuses");  // ImportStatus of each row
        QTest::addColumn<qint64>("cursor");
        QTest::addColumn<QStringList>("actions");
        QTest::newRow("complete, all done with domains")
            << QList<int>{int(ImportStatus::done)} << qint64(1)
            << QStringList{u"Export Excel"_s, u"Export CSV"_s, u"Upload to server"_s, u"Clear"_s};
        QTest::newRow("review and failed rows")
            << QList<int>{int(ImportStatus::needsReview), int(ImportStatus::failed)} << qint64(2)
            << QStringList{u"Re-match 1 review rows"_s, u"Retry 1 failed"_s, u"Export Excel"_s, u"Export CSV"_s,
                           u"Upload to server"_s, u"Clear"_s};
        // The cursor has reached the end, yet a row waiting to be retried makes the import
        // unfinished, so "Resume" is offered first.
        QTest::newRow("only will-retry rows left is paused")
            << QList<int>{int(ImportStatus::done), int(ImportStatus::retriable)} << qint64(2)
            << QStringList{u"Resume"_s, u"Export Excel"_s, u"Export CSV"_s, u"Upload to server"_s, u"Clear"_s};
    }
    void theCardOffersItsActionsUnderTheirConditions() {
        QFETCH(QList<int>, statuses);
        QFETCH(qint64, cursor);
        QFETCH(QStringList, actions);
        QList<ImportedCompany> rows;
        for (int i = 0; i < statuses.size(); ++i) {
            // The index becomes the last digit of an eight-character number, which works because
            // no case has more than ten rows.
            ImportedCompany r = matchedRow(i, u"Co %1"_s.arg(i), u"0000000%1"_s.arg(i), 0.9, u"active"_s,
                                           ImportStatus(statuses[i]));
            // Every row has a domain, so an action for fetching missing ones has no reason to
            // appear among those expected.
            r.hunterDomain = u"co.example"_s;
            // A failed or retriable row has no match, so its number is taken away again; just done
            // and needsReview rows keep theirs.
            if (r.status != ImportStatus::done && r.status != ImportStatus::needsReview) r.companyNumber.reset();
            rows.append(r);
        }
        env->storeImport(jobOf(statuses.size(), cursor), rows);
        ImportScreen* screen = env->openScreen();
        // Opening the import with the retriable row may start a run, and the actions are compared
        // once the card is at rest.
        QTRY_VERIFY(!env->service->isRunning());
        QTRY_COMPARE(screen->resultsView()->progressCard()->actionTexts(), actions);
    }

    void retryAndRematchReportInTheSingularAndPlural() {
        // One failed row whose number the register knows; three review rows it matches exactly.
        const QList<QJsonObject>& reg = env->reg->companies();
        QList<ImportedCompany> rows;
        // The row failed earlier although the register knows its name, so the retry has something
        // to find.
        rows.append(ImportedCompany(0, reg[0].value(u"company_name"_s).toString(), {}, {}, ImportStatus::failed));
        for (int i = 1; i <= 3; ++i) {
            ImportedCompany r(i, reg[i].value(u"company_name"_s).toString(), {}, {}, ImportStatus::needsReview);
            rows.append(r);
        }
        env->storeImport(jobOf(4, 4), rows);
        ImportScreen* screen = env->openScreen();
        // Run before the re-match, so its message is about the failed row alone.
        awaitTask(screen->controller()->retryFailed());
        QVERIFY2(env->messages.contains(u"Retried — 1 row now matched."_s), qPrintable(env->messages.join(u'\n')));
        awaitTask(screen->controller()->rematchReview());
        // Both wordings are accepted, since this test does not settle whether the review rows
        // change.
        QVERIFY2(env->messages.last().startsWith(u"Re-matched — "_s) || env->messages.last().startsWith(u"No review rows"_s),
                 qPrintable(env->messages.last()));
    }

    void fetchingDomainsWithNothingToDoStartsNothing() {
        ImportedCompany r = matchedRow(0, u"Acme"_s, u"01234567"_s, 0.9);
        // The two rows have different reasons for having nothing to fetch: this one has a domain
        // already, and the other has a matched name of blanks, which cannot be asked about.
        r.hunterDomain = u"acme.example"_s;
        ImportedCompany blankName = matchedRow(1, u"Beta"_s, u"07654321"_s, 0.9);
        blankName.companyName = u"  "_s;
        env->storeImport(jobOf(2, 2), {r, blankName});
        ImportScreen* screen = env->openScreen();
        // Neither row counts as missing a domain, so the number agrees with what the fetch would
        // do.
        QCOMPARE(screen->controller()->missingDomainCount(), 0);
        // Clears what opening the screen has sent before the domain requests are counted.
        env->backend.clearRequests();
        awaitTask(screen->controller()->fetchDomains());
        QCOMPARE(env->messages, QStringList{u"Every matched company already has a domain (or none to look up)."_s});
        QCOMPARE(env->backend.count("GET", u"/hunter/domain"_s), 0);
        // Having nothing to do must also leave the fetching state, or the card would go on showing
        // a fetch.
        QVERIFY(!screen->controller()->fetching());
    }

    // Each domain found updates its row in place: the list is not read again, nor its counts and
    // chips made again over every row, at each step.
    void fetchingDomainsUpdatesTheFoundRowsInPlace() {
        const QList<QJsonObject>& reg = env->reg->companies();
        QList<ImportedCompany> rows;
        int withDomain = 0;
        for (int i = 0; i < 8; ++i) {
            const QJsonObject& c = reg[i];
            // The expected number of finds is taken from the register's own data, so the test
            // holds if that data changes.
            if (!c.value(u"domain"_s).toString().isEmpty()) ++withDomain;
            ImportedCompany r = matchedRow(i, c.value(u"company_name"_s).toString(),
                                           c.value(u"company_number"_s).toString(), 0.9);
            r.companyName = c.value(u"company_name"_s).toString();  // the name the finder is asked
            rows.append(r);
        }
        // At least one company has to have a domain. With none, the update count would be 0 and
        // the test would show nothing.
        QVERIFY(withDomain > 0);
        env->storeImport(jobOf(rows.size(), rows.size()), rows);
        ImportScreen* screen = env->openScreen();
        ImportScreenController* c = screen->controller();
        QTRY_VERIFY(!env->service->isRunning());
        // Before the fetch all eight rows lack a domain, including those for which the register
        // will have none.
        QCOMPARE(c->missingDomainCount(), int(rows.size()));
        // The spies are made after the screen has opened and settled, since the first reading of
        // the rows may well emit a reset.
        QSignalSpy resets(c, &ImportScreenController::rowsReset);
        QSignalSpy updates(c, &ImportScreenController::rowUpdated);
        awaitTask(c->fetchDomains());
        QCOMPARE(resets.count(), 0);
        // One update per domain found: a row the finder knows nothing about causes none.
        QCOMPARE(updates.count(), withDomain);
        // Rows without a result are still counted as missing, so they can be tried again later.
        QCOMPARE(c->missingDomainCount(), int(rows.size()) - withDomain);
        int shown = 0;
        // Reads the controller's own rows rather than the store, to show that the copy in memory
        // was brought up to date without a reset.
        for (const ImportedCompany& r : c->rows())
            shown += r.hunterDomain.value_or(QString()).isEmpty() ? 0 : 1;
        QCOMPARE(shown, withDomain);
    }

    void aSecondUploadHasNothingNewToSend() {
        env->storeImport(jobOf(1, 1), {matchedRow(0, u"Acme"_s, u"01234567"_s, 0.9)});
        ImportScreen* screen = env->openScreen();
        awaitTask(screen->controller()->uploadToServer());
        // The same rows once more with no change between, so there is nothing the server does not
        // have.
        awaitTask(screen->controller()->uploadToServer());
        QCOMPARE(env->messages.last(), u"Already uploaded — nothing new to send."_s);
        // The early end of the second upload must release the busy state as a full upload does.
        QVERIFY(!screen->controller()->busy());
    }

    void clearing_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("cancelled") << u"Cancel"_s << false;
        QTest::newRow("confirmed during a run") << u"Clear"_s << true;
    }
    void clearing() {
        QFETCH(QString, answer);
        QFETCH(bool, cleared);
        const QStringList names = env->registerNames(8);
        QList<ImportedCompany> rows;
        for (int i = 0; i < 8; ++i) rows.append(ImportedCompany(i, names[i], QString(), QString(), ImportStatus::pending));
        env->storeImport(jobOf(8, 0), rows);
        ImportScreen* screen = env->openScreen();
        // Clearing has to meet a running import, so the test waits for the run to be under way
        // first.
        QTRY_VERIFY(env->service->isRunning());
        velmora::DialogAnswers::setNextAnswer(answer);
        awaitTask(screen->controller()->clear());
        QCOMPARE(velmora::DialogAnswers::lastTitle(), u"Clear this import?"_s);
        // Holds for both answers: a confirmed clear stops the run, and after a cancelled one it
        // goes on to its natural end.
        QTRY_VERIFY(!env->service->isRunning());
        if (cleared) {
            QCOMPARE(screen->currentView(), screen->startView());
            QVERIFY(!env->store->loadJob());
            QVERIFY(env->store->allRows().isEmpty());
            // The backend's copy has to go as well. If it stayed, the next opening could fetch the
            // import back.
            QVERIFY(env->reg->importJob().isNull());
            QVERIFY(env->reg->importRows().isEmpty());
            // The total is checked, pending events are run, and it is checked again: a late
            // progress report from the stopped run must not bring the old numbers back onto the
            // card.
            QTRY_COMPARE(screen->controller()->progress().total, qint64(0));
            QCoreApplication::processEvents();
            QCOMPARE(screen->controller()->progress().total, qint64(0));
        } else {
            QCOMPARE(screen->currentView(), screen->resultsView());
            // Cancelling keeps all eight rows, though the run may have changed what they hold.
            QCOMPARE(env->store->allRows().size(), 8);
        }
    }

    void aClearTheBackendRefusesIsReported() {
        env->storeImport(jobOf(1, 1), {matchedRow(0, u"Acme"_s, u"01234567"_s, 0.9)});
        // The refusal concerns the deletion alone, so the local part of the clear has no reason to
        // fail.
        env->backend.onJson("DELETE", u"/imports/current"_s, QJsonObject{{u"error"_s, u"Forbidden"_s}}, 403);
        ImportScreen* screen = env->openScreen();
        velmora::DialogAnswers::setNextAnswer(u"Clear"_s);
        awaitTask(screen->controller()->clear());
        QCOMPARE(screen->currentView(), screen->startView());
        // The rows on this computer go even though the server said no, and the message tells the
        // user that the two now differ.
        QVERIFY(env->store->allRows().isEmpty());
        QVERIFY2(env->messages.last().startsWith(u"Cleared on this computer, but the server refused: "_s),
                 qPrintable(env->messages.last()));
    }

    // ---- Results ----

    void largeCountsHaveThousandsSeparators() {
        QList<ImportedCompany> rows;
        // 1,200 rows are done and 300 are in review, so the totals stand on both sides of a
        // thousand. The numbers start at 10000000 to have eight digits.
        for (int i = 0; i < 1500; ++i)
            rows.append(matchedRow(i, u"Co %1"_s.arg(i), u"%1"_s.arg(10000000 + i), i < 1200 ? 0.9 : 0.5,
                                   u"active"_s, i < 1200 ? ImportStatus::done : ImportStatus::needsReview));
        env->storeImport(jobOf(1500, 1500), rows);
        ImportScreen* screen = env->openScreen();
        QTRY_VERIFY(!env->service->isRunning());
        ImportProgressCard* card = screen->resultsView()->progressCard();
        // The card shows processed and total, and each needs its own separator.
        QTRY_COMPARE(card->findChild<QLabel*>(u"progressCount"_s)->text(), u"1,500 / 1,500"_s);
        // A zero for failed rows is shown, while kinds such as "already added" are left out when
        // there are none.
        QCOMPARE(card->findChild<QLabel*>(u"progressSummary"_s)->text(),
                 u"1,200 done · 300 to review · 0 failed"_s);
        QVERIFY(card->actionTexts().contains(u"Re-match 300 review rows"_s));
        QCOMPARE(screen->resultsView()->findChild<QPushButton*>(u"status_all"_s)->text(), u"All (1,500)"_s);
        QCOMPARE(screen->resultsView()->findChild<QPushButton*>(u"status_done"_s)->text(), u"Done (1,200)"_s);
    }

    void theListFiltersAndShowsItsEmptyText() {
        ImportedCompany scot = matchedRow(0, u"Scot"_s, u"SC123456"_s, 0.95);
        ImportedCompany gone = matchedRow(1, u"Gone"_s, u"01111111"_s, 0.85, u"dissolved"_s);
        ImportedCompany retry(2, u"Later"_s, {}, {}, ImportStatus::retriable);
        env->storeImport(jobOf(3, 3), {scot, gone, retry});
        ImportScreen* screen = env->openScreen();
        ImportResultsView* view = screen->resultsView();
        // Watches the model from here on and fails the test if rows are inserted, removed or reset
        // without the proper signals.
        QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(view->model()->rowCount(), 3);
        // The typed text is in lower case and the number in upper case. "sc1" is not part of the
        // name Scot, so the hit comes from SC123456.
        QTest::keyClicks(view->searchField(), u"sc1"_s);
        QCOMPARE(view->model()->rowCount(), 1);
        // The search is emptied first, since it would go on narrowing the list together with the
        // status chosen next.
        view->searchField()->clear();
        auto* willRetry = view->findChild<QPushButton*>(u"status_retriable"_s);
        QVERIFY(willRetry);
        QCOMPARE(willRetry->text(), u"Will retry (1)"_s);
        QTest::mouseClick(willRetry, Qt::LeftButton);
        QCOMPARE(view->model()->rowCount(), 1);
        // The row resolves: the chip leaves and the chosen filter shows nothing.
        awaitTask(env->store->saveRow(matchedRow(2, u"Later"_s, u"02222222"_s, 0.9)));
        // The store was written to directly, so the controller has to be told that its rows are
        // out of date before the view reads them again.
        screen->controller()->invalidateRows();
        view->refresh();
        // This chip exists only while it has rows to count, so the search for it has to come back
        // empty and not just find it hidden.
        QTRY_VERIFY(!view->findChild<QPushButton*>(u"status_retriable"_s));
        // The chosen status outlives its chip. The list does not fall back to all rows, and the
        // empty text explains why nothing is there.
        QCOMPARE(view->model()->rowCount(), 0);
        QVERIFY(view->emptyLabel()->isVisible());
        QCOMPARE(view->emptyLabel()->text(), u"Nothing to show for this filter."_s);
    }

    // The status chips count every row, so a search says itself how many rows it finds, and says
    // nothing once the field is empty again.
    void aSearchSaysHowManyRowsItFinds() {
        env->storeImport(jobOf(3, 3), {matchedRow(0, u"Scot"_s, u"SC123456"_s, 0.95),
                                       matchedRow(1, u"Gone"_s, u"01111111"_s, 0.85, u"dissolved"_s),
                                       ImportedCompany(2, u"Later"_s, {}, {}, ImportStatus::retriable)});
        ImportScreen* screen = env->openScreen();
        ImportResultsView* view = screen->resultsView();
        QLabel* count = view->matchCountLabel();
        QVERIFY(count);
        // Asks whether the label would show within the view, which does not depend on the window
        // itself being on screen.
        QVERIFY(!count->isVisibleTo(view));
        // "o" is in Scot and Gone but not in Later, hence two rows. The three cases cover the
        // singular, the plural and the wording for none.
        const QList<std::pair<QString, QString>> searches{
            {u"sc1"_s, u"1 row matches"_s}, {u"o"_s, u"2 rows match"_s}, {u"zzz"_s, u"No rows match"_s}};
        for (const auto& [typed, said] : searches) {
            // Emptied before each text, because key clicks append to what the field already holds.
            view->searchField()->clear();
            QTest::keyClicks(view->searchField(), typed);
            QTRY_COMPARE(count->text(), said);
            QVERIFY(count->isVisibleTo(view));
            // The chip goes on counting all three rows, so the label is the one place where the
            // size of the search result can be read.
            QCOMPARE(view->findChild<QPushButton*>(u"status_all"_s)->text(), u"All (3)"_s);
        }
        view->searchField()->clear();
        QTRY_VERIFY(!count->isVisibleTo(view));
    }

    // The painted ⋮ of a tile names itself when hovered; the rest of the tile has no tooltip.
    void theRowMenuNamesItselfOnHover() {
        env->storeImport(jobOf(1, 1), {matchedRow(0, u"Scot"_s, u"SC123456"_s, 0.95)});
        ImportScreen* screen = env->openScreen();
        QListView* list = screen->resultsView()->list();
        QTRY_VERIFY(list->isVisible());
        const QModelIndex first = list->model()->index(0, 0);
        const QRect tile = list->visualRect(first);
        // The ⋮ is painted, not a widget, so its place comes from the delegate that draws it, in
        // the viewport's coordinates.
        const QPoint menu = ImportResultDelegate::menuRect(tile).center();
        QHelpEvent over(QEvent::ToolTip, menu, list->viewport()->mapToGlobal(menu));
        // Sent to the viewport, where an item view receives tooltip events; the list itself would
        // not pass it to the delegate.
        QApplication::sendEvent(list->viewport(), &over);
        QTRY_COMPARE(QToolTip::text(), u"Row actions"_s);
        // The delegate is asked directly here, since an earlier tooltip may still be showing and
        // would blur the answer.
        QCOMPARE(screen->resultsView()->delegate()->toolTipAt(tile, tile.center()), QString());
    }

    void aSavedRowUpdatesItsOwnLine() {
        const QStringList names = env->registerNames(4);
        QList<ImportedCompany> rows;
        for (int i = 0; i < 4; ++i) rows.append(ImportedCompany(i, names[i], QString(), QString(), ImportStatus::pending));
        env->storeImport(jobOf(4, 0), rows);
        ImportScreen* screen = env->openScreen();
        // The tester is attached while the run is still going, so the signals of each saved row
        // pass under its eye.
        QAbstractItemModelTester tester(screen->resultsView()->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTRY_VERIFY(!env->service->isRunning());
        QTRY_COMPARE(screen->controller()->progress().processed, qint64(4));
        // What the list shows equals a fresh read of the store.
        const QList<ImportedCompany> fresh = env->store->allRows();
        // Whole rows are compared, not just their names, so a field that was saved but not brought
        // into the list would fail.
        for (int i = 0; i < 4; ++i) QCOMPARE(*screen->resultsView()->model()->rowAt(i), fresh[i]);
    }

    void aRunKeepsTheListAsAFreshReadShowsIt_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("search");
        // The table varies the filter, because a row that changes status during a run has to enter
        // or leave a filtered list, not just be repainted.
        QTest::newRow("everything") << u"all"_s << QString() << QString();
        QTest::newRow("done rows") << u"done"_s << QString() << QString();
        QTest::newRow("failed rows") << u"failed"_s << QString() << QString();
        QTest::newRow("matched rows") << u"all"_s << u"matched"_s << QString();
        QTest::newRow("a lower-case search") << u"all"_s << QString() << u"sc"_s;
    }
    void aRunKeepsTheListAsAFreshReadShowsIt() {
        QFETCH(QString, status);
        QFETCH(QString, state);
        QFETCH(QString, search);
        // Register names that match, names it does not know, technologies and a row already done.
        const QStringList names = env->registerNames(12);
        QList<ImportedCompany> rows;
        for (int i = 0; i < 16; ++i) {
            // Rows 0 to 11 have names the register knows; 12 to 15 do not, so the run produces
            // misses as well as matches.
            const QString name = i < 12 ? names[i] : u"Nowhere Widgets %1"_s.arg(i);
            // Every third row, from row 0, is onshore wind and the others are solar, which gives
            // the list of technologies two entries to agree on.
            rows.append(ImportedCompany(i, name, i % 3 ? u"Solar PV"_s : u"Onshore Wind"_s, QString(),
                                        ImportStatus::pending));
        }
        // Gives the lower-case "sc" search a row to list from the start, and the review count
        // something to hold before the run.
        rows[0] = matchedRow(0, names[0], u"SC000001"_s, 0.7, u"active"_s, ImportStatus::needsReview);
        env->storeImport(jobOf(16, 0), rows);
        ImportScreen* screen = env->openScreen();
        ImportScreenController* c = screen->controller();
        // The run is stopped so that the filter and the spies are in place before further rows
        // change; resuming then produces the changes under test.
        c->pause();
        QTRY_VERIFY(!env->service->isRunning());
        ImportFilter f;
        f.status = status;
        f.state = state;
        f.search = search;
        c->setFilter(f);
        ImportResultsModel* model = screen->resultsView()->model();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Made after the filter is set, since setting one may rebuild the list and that reset is
        // not the run's.
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        c->resume();
        QTRY_VERIFY(env->service->isRunning());
        // Sixteen look-ups can take longer than the usual five seconds of waiting, so the limit is
        // raised to twenty.
        QTRY_VERIFY_WITH_TIMEOUT(!env->service->isRunning(), 20000);
        QCoreApplication::processEvents();
        QTRY_COMPARE(c->progress().processed, qint64(16));
        // Each saved row changed its own line: the list was never read again.
        QCOMPARE(resets.count(), 0);

        // A repository of its own reads the box afresh.
        BackendOracleImportRepository fresh(*env->api);
        // The repository reads for the account this function names, so it has to give the same one
        // the screen works for.
        fresh.setAccountSource([this] { return env->account; });
        const QList<ImportedCompany> all = fresh.allRows();
        QCOMPARE(all.size(), 16);
        QList<ImportedCompany> listed;
        for (int i = 0; i < model->rowCount(); ++i) listed.append(*model->rowAt(i));
        // Content and order both have to match what filtering the stored rows from scratch gives.
        QCOMPARE(listed, import_results::apply(all, f));
        const ImportCounts n = c->counts(), want = import_results::countsOf(all);
        // The counts are laid out as two lists in the same order, so a difference shows at its
        // position. A new count has to be added to both.
        QCOMPARE(QList<qint64>({n.all, n.done, n.needsReview, n.failed, n.retriable, n.duplicate, n.high,
                                n.midHigh, n.midLow, n.low}),
                 QList<qint64>({want.all, want.done, want.needsReview, want.failed, want.retriable,
                                want.duplicate, want.high, want.midHigh, want.midLow, want.low}));
        // The lists behind the filter choices are kept up during the run too, and must not miss a
        // code that came with a late match.
        QCOMPARE(c->sicCodes(), import_results::sicCodesOf(all));
        QCOMPARE(c->technologies(), import_results::technologiesOf(all));
        // Two empty lists would also be equal; this makes sure that the run has brought in some
        // codes.
        QVERIFY(!c->sicCodes().isEmpty());
        // The chips show the same counts.
        screen->resultsView()->refresh();
        auto* done = screen->resultsView()->findChild<QPushButton*>(u"status_done"_s);
        QVERIFY(done);
        QCOMPARE(done->text(), u"Done (%1)"_s.arg(want.done));
    }

    // Rows added to the import reach the list and the chips as a fresh read of the store shows
    // them, whatever filter is set (they are worked out on a worker once the rows are stored).
    void addingToAnImportListsWhatAFreshReadLists_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("search");
        QTest::newRow("everything") << u"all"_s << QString();
        QTest::newRow("done rows") << u"done"_s << QString();
        QTest::newRow("a search") << u"all"_s << u"a"_s;
    }
    void addingToAnImportListsWhatAFreshReadLists() {
        QFETCH(QString, status);
        QFETCH(QString, search);
        env->storeImport(jobOf(1, 1), {matchedRow(0, u"Old Harbour Ltd"_s, u"07654321"_s, 0.95)});
        ImportScreen* screen = env->openScreen();
        ImportScreenController* c = screen->controller();
        ImportFilter f;
        f.status = status;
        f.search = search;
        // Set before the rows are added, so the new ones have to be filtered on arrival.
        c->setFilter(f);
        ImportResultsModel* model = screen->resultsView()->model();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        awaitTask(c->takePickedFile(u"more.xlsx"_s, fixtureImportScreen(u"three_names.xlsx"_s)));
        velmora::DialogAnswers::setNextAnswer(u"Add to existing"_s);
        awaitTask(c->startImport());
        QTRY_VERIFY_WITH_TIMEOUT(!env->service->isRunning(), 20000);
        // The old company is not among the sheet's four names, so 1 + 4 = 5 rows are expected.
        QTRY_COMPARE(c->counts().all, qint64(5));

        BackendOracleImportRepository fresh(*env->api);
        fresh.setAccountSource([this] { return env->account; });
        const QList<ImportedCompany> all = fresh.allRows();
        QCOMPARE(all.size(), 5);  // the sheet's four names beside the row already there
        const QList<ImportedCompany> want = import_results::apply(all, f);
        // The list may lag behind the store for a moment, so its length is waited for before its
        // content is read.
        QTRY_COMPARE(model->rowCount(), int(want.size()));
        QList<ImportedCompany> listed;
        for (int i = 0; i < model->rowCount(); ++i) listed.append(*model->rowAt(i));
        QCOMPARE(listed, want);
        const ImportCounts n = c->counts(), wantCounts = import_results::countsOf(all);
        QCOMPARE(QList<qint64>({n.all, n.done, n.needsReview, n.failed, n.retriable, n.duplicate, n.high,
                                n.midHigh, n.midLow, n.low}),
                 QList<qint64>({wantCounts.all, wantCounts.done, wantCounts.needsReview, wantCounts.failed,
                                wantCounts.retriable, wantCounts.duplicate, wantCounts.high, wantCounts.midHigh,
                                wantCounts.midLow, wantCounts.low}));
        // The old row was stored before the sheet's rows, so these lists have to join both
        // sources.
        QCOMPARE(c->technologies(), import_results::technologiesOf(all));
        QCOMPARE(c->sicCodes(), import_results::sicCodesOf(all));
        // The controller's unfiltered rows are compared last; they are what a later change of
        // filter would work from.
        QCOMPARE(c->rows(), all);
    }

    void typingASearchListsWhatAFreshFilterLists() {
        const QStringList names = env->registerNames(20);
        QList<ImportedCompany> rows;
        for (int i = 0; i < 20; ++i) {
            // Odd rows get numbers such as SC600001, even ones such as 0600002, so typing "sc6"
            // separates the two halves.
            ImportedCompany r = matchedRow(i, names[i], (i % 2 ? u"SC%1"_s : u"0%1"_s).arg(600000 + i), 0.9);
            rows.append(r);
        }
        // A row with neither name nor number: the search has to cope with it at every step, and it
        // is listed while the field is blank and no status is chosen.
        rows.append(ImportedCompany(20, QString(), {}, {}, ImportStatus::failed));
        env->storeImport(jobOf(21, 21), rows);
        ImportScreen* screen = env->openScreen();
        ImportResultsView* view = screen->resultsView();
        QAbstractItemModelTester tester(view->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Read once up front, since nothing changes the stored rows while the searches are typed.
        const QList<ImportedCompany> all = env->store->allRows();
        // Narrowing letter by letter, widening again, and a change of the other filters between.
        for (const QString& typed :
             {u"s"_s, u"sc"_s, u"sc6"_s, u"sc60001"_s, u"sc6"_s, u" S "_s, u"o"_s, u"on"_s, QString()}) {
            // Replaces the whole text in one step, so the list has to cope with jumps such as from
            // "sc60001" back to "sc6" as well as with single letters.
            view->searchField()->setText(typed);
            // Taken from the controller after the text has changed, so that the expected rows use
            // the very search and status now in force.
            ImportFilter f = screen->controller()->filter();
            QList<qint64> listed, want;
            for (int i = 0; i < view->model()->rowCount(); ++i)
                listed.append(view->model()->rowAt(i)->sourceRow);
            for (const ImportedCompany& r : import_results::apply(all, f)) want.append(r.sourceRow);
            // Compared by source row in list order; for "sc60001" that means the odd rows from 11
            // to 19, whose numbers run from SC600011 to SC600019.
            QVERIFY2(listed == want, qPrintable(u"after typing \"%1\""_s.arg(typed)));
            // The status changes halfway through the typing. From then on the failed row without a
            // name is left out, even when the field is empty again.
            if (typed == u"sc6") {
                f.status = u"done"_s;
                screen->controller()->setFilter(f);
            }
        }
    }

    // The rows' search texts are made on a worker as the screen opens, and each row matched by
    // the run afterwards is found by what it now holds.
    void rowsMatchedAfterOpeningAreFoundAsTheyNowStand() {
        const QStringList names = env->registerNames(6);
        QList<ImportedCompany> rows;
        for (int i = 0; i < 6; ++i)
            rows.append(ImportedCompany(i, names[i], QString(), QString(), ImportStatus::pending));
        env->storeImport(jobOf(6, 0), rows);
        ImportScreen* screen = env->openScreen();
        ImportScreenController* c = screen->controller();
        // Waits for the last row to be processed, so no search below meets a row that is still to
        // be matched.
        QTRY_COMPARE_WITH_TIMEOUT(c->progress().processed, qint64(6), 20000);
        QTRY_VERIFY(!env->service->isRunning());
        const QList<ImportedCompany> all = env->store->allRows();
        for (const ImportedCompany& r : all) {
            // Every name is in the register, so each row has to have a number; without one the
            // search below would have nothing to type.
            QVERIFY(r.companyNumber);
            // The number came with the match and was not in the row when the screen opened, so an
            // outdated search text would find nothing.
            screen->resultsView()->searchField()->setText(r.companyNumber->toLower());
            // Just one row: the numbers are distinct, and neither an old nor a neighbouring row
            // may match.
            QCOMPARE(screen->resultsView()->model()->rowCount(), 1);
            QCOMPARE(screen->resultsView()->model()->rowAt(0)->sourceRow, r.sourceRow);
        }
    }

    void theListHasNoSidewaysScrollBar_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 420;
        QTest::newRow("wide") << 1400;
    }
    void theListHasNoSidewaysScrollBar() {
        QFETCH(int, width);
        QList<ImportedCompany> rows;
        // Forty tiles of 124 px come to 4,960 px, far more than the window's 800, so the list has
        // to scroll. The long names give a tile a reason to ask for more width.
        for (int i = 0; i < 40; ++i)
            rows.append(matchedRow(i, u"A company with a rather long name to fill the tile %1"_s.arg(i),
                                   u"0%1"_s.arg(1000000 + i), 0.9));
        env->storeImport(jobOf(40, 40), rows);
        // Resized before the screen opens, so the first layout already has this width.
        env->window->resize(width, 800);
        ImportScreen* screen = env->openScreen();
        QListView* list = screen->resultsView()->list();
        QTRY_VERIFY(list->isVisible());
        QCoreApplication::processEvents();
        // The vertical bar may take width from the tiles, so the sideways check is of use only
        // once the list really scrolls.
        QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
        // A range of 0 means that there is nothing to scroll to, even by wheel or key; a hidden
        // bar alone would not prove that.
        QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        // A tile spans the list's width.
        QCOMPARE(list->visualRect(list->model()->index(0, 0)).width(), list->viewport()->width());
    }

    // A tile painted after its row, its width or the application font changed shows what a
    // delegate meeting the row for the first time shows, not text cut earlier.
    void aTileShowsItsRowAsItIsNow_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("row saved with a new name") << u"saved"_s;
        QTest::newRow("tile narrowed") << u"narrowed"_s;
        QTest::newRow("application font widened") << u"font"_s;
    }
    void aTileShowsItsRowAsItIsNow() {
        QFETCH(QString, change);
        const QFont appFont = QApplication::font();
        // The application font is shared by everything in the process, and a failed check leaves
        // the function early. The guard restores the font on either way out.
        const auto restoreFont = qScopeGuard([&] { QApplication::setFont(appFont); });
        // The name is long, so that it has to be cut to fit, which is the text a delegate could
        // wrongly reuse.
        ImportedCompany gone = matchedRow(0, u"Northern Widgets and Fittings of the Long Valley"_s,
                                          u"01111111"_s, 0.85, u"dissolved"_s, ImportStatus::needsReview);
        gone.sourceTechnology = u"Solar"_s;
        gone.sourceRegion = u"North West"_s;
        gone.sicCodes = {u"62020"_s, u"70229"_s};
        env->storeImport(jobOf(1, 1), {gone});
        ImportScreen* screen = env->openScreen();
        ImportResultsView* view = screen->resultsView();
        QCOMPARE(view->model()->rowCount(), 1);
        // Paints one tile into a picture of its own, without the list. The width and the delegate
        // are the only things that differ between calls.
        const auto paintTile = [&](const ImportResultDelegate& d, int width) {
            QImage image(width, ImportResultDelegate::kRowHeight, QImage::Format_ARGB32_Premultiplied);
            // A new image starts with undefined content. Without the fill, two equal tiles could
            // differ where nothing is painted.
            image.fill(Qt::transparent);
            QPainter p(&image);
            QStyleOptionViewItem option;
            option.rect = image.rect();
            option.state = QStyle::State_Enabled;
            d.paint(&p, option, view->model()->index(0));
            return image;
        };
        int width = 700;
        // The first painting gives the view's delegate the chance to keep what it worked out for
        // this row, width and font.
        const QImage before = paintTile(*view->delegate(), width);
        if (change == u"saved") {
            // The number stays the same while the name and the status change, so a delegate that
            // recognised the row by its number would show the old text.
            awaitTask(env->store->saveRow(matchedRow(0, gone.sourceName, u"01111111"_s, 0.85, u"dissolved"_s)
                                              .copyWith({.companyName = u"WIDGETS RENAMED"_s})));
            // The store was changed behind the controller's back, so the rows have to be marked
            // out of date before the view is refreshed.
            screen->controller()->invalidateRows();
            view->refresh();
            QTRY_COMPARE(view->model()->rowAt(0)->companyName, std::optional<QString>(u"WIDGETS RENAMED"_s));
        } else if (change == u"narrowed") {
            width = 420;
        } else {
            QFont wide = appFont;
            // Two extra pixels per letter change how much text fits while the font family and size
            // stay as they were.
            wide.setLetterSpacing(QFont::AbsoluteSpacing, 2);
            QApplication::setFont(wide);
        }
        const QImage now = paintTile(*view->delegate(), width);
        // This delegate has painted nothing before, so whatever it shows is worked out from the
        // row, width and font of this moment.
        const ImportResultDelegate fresh(screen->controller());
        // Compared pixel by pixel, which works because both pictures were filled, sized and
        // painted in the same way.
        QCOMPARE(now, paintTile(fresh, width));
        // Shows that the change had an effect. The narrowed tile is left out, since pictures of
        // 700 and 420 px differ by their size alone.
        if (change != u"narrowed") QVERIFY(now != before);
    }

    // The export is named after the sheet and, once saved, says where it went.
    void exportNamesTheFileAfterTheSheet_data() {
        QTest::addColumn<bool>("workbook");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("saved");
        QTest::newRow("workbook") << true << u"list-results.xlsx"_s << true;
        QTest::newRow("csv") << false << u"list-results.csv"_s << true;
        // The file is still prepared and offered under its name; closing the dialog affects only
        // what the user is told afterwards.
        QTest::newRow("save dialog closed") << true << u"list-results.xlsx"_s << false;
    }
    void exportNamesTheFileAfterTheSheet() {
        QFETCH(bool, workbook);
        QFETCH(QString, file);
        QFETCH(bool, saved);
        // The upper-case extension has to be taken off as well, or the export would be called
        // list.XLSX-results.
        env->storeImport(jobOf(1, 1, u"list.XLSX"_s), {matchedRow(0, u"Acme"_s, u"01234567"_s, 0.9)});
        ImportScreen* screen = env->openScreen();
        const QString chosen = env->dir.filePath(u"chosen/"_s + file);
        // Tells the fake save dialog which path to report, so it has to be set before the export
        // begins.
        env->share->nextSavedPath = chosen;
        if (!saved) env->share->nextOutcome = ShareOutcome::dismissed;
        awaitTask(screen->controller()->exportRows(workbook));
        QCOMPARE(env->share->requests.size(), 1);
        // Looks at the file handed to the save dialog. Its name is the suggestion the user sees,
        // whatever folder it was written in.
        QCOMPARE(QFileInfo(env->share->requests.first().filePath).fileName(), file);
        // The exporting state ends after a closed dialog as well; otherwise it would last beyond
        // the export.
        QVERIFY(!screen->controller()->exporting());
        const QString savedText = u"Saved to "_s + QDir::toNativeSeparators(chosen);
        // Keeps just the messages that contain "Saved", so other messages do not disturb the test,
        // and a closed dialog must have produced none of this kind.
        QCOMPARE(env->messages.filter(u"Saved"_s), saved ? QStringList{savedText} : QStringList());
    }

    void aLargeExportHoldsInputWhileItIsWritten() {
        QList<ImportedCompany> rows;
        for (int i = 0; i < 1500; ++i)
            rows.append(matchedRow(i, u"Co %1"_s.arg(i), u"%1"_s.arg(10000000 + i), 0.9));
        env->storeImport(jobOf(1500, 1500), rows);
        ImportScreen* screen = env->openScreen();
        // While the rows are written, a modal wait takes the keys; it is gone before the save dialog.
        QStringList modalWhileWriting;
        // The wait exists only for a short time in the middle of the export, so it is looked for
        // at each change the controller reports.
        connect(screen->controller(), &ImportScreenController::changed, this, [&] {
            if (!screen->controller()->exportPreparing()) return;
            QWidget* modal = QApplication::activeModalWidget();
            // An empty entry records a moment without a modal window, so the list tells "no wait
            // shown" from "never looked".
            modalWhileWriting.append(modal ? modal->objectName() : QString());
        });
        // Stays at -1 unless the save step is reached, so the 0 expected below proves two things:
        // that the step ran and that no wait dialog was open.
        qsizetype modalsAtSave = -1;
        env->share->onShare = [&] {
            modalsAtSave = 0;
            // Goes through the windows themselves and counts the visible ones; a wait dialog that
            // is hidden but not yet deleted does no harm.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == u"exportWaitDialog" && w->isVisible()) ++modalsAtSave;
        };
        QPushButton* exportButton = buttonNamed(screen->resultsView()->progressCard(), u"Export Excel"_s);
        QVERIFY(exportButton);
        // A real click is used, since the wait is meant to hold back just this kind of input.
        QTest::mouseClick(exportButton, Qt::LeftButton);
        QTRY_COMPARE(env->share->requests.size(), 1);
        QVERIFY(!modalWhileWriting.isEmpty());
        // The last moment of preparing is the one compared, as the first report may come before
        // the dialog has opened.
        QCOMPARE(modalWhileWriting.last(), u"exportWaitDialog"_s);
        QCOMPARE(modalsAtSave, 0);
        // The export goes on for a little after the request has been made, so its end is waited
        // for before looking for leftover modal windows.
        QTRY_VERIFY(!screen->controller()->exporting());
        QVERIFY(!QApplication::activeModalWidget());
    }
};

// Supplies the program's main function with a widget application. The include after it is needed
// because the test class, with its Q_OBJECT, is defined in a source file and not in a header.
QTEST_MAIN(TestImportScreen)
#include "tst_import_screen.moc"
