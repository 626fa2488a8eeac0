// "Deals to review" as a user works it: the held rows as received, the company picker, mapping and
// discarding a row, and the loads behind them.
#include "pipeline_imports_env.h"

#include "core/widgets/state_view.h"
#include "features/pipeline/deal_import/company_picker_sheet.h"
#include "features/pipeline/deal_import/deal_staging_screen.h"
#include "features/pipeline/deal_import/staging_rows.h"
#include "velmora_design/bottom_sheet.h"
#include "velmora_design/dialogs.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QToolButton>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

// Drives a DealStagingScreen with mouse clicks and direct calls against a scripted backend, then
// checks the requests it sent and the messages it showed. Before each test init() builds a fresh
// environment and registers the replies, and cleanup() drops it, so a test that needs other data
// registers its own reply before openScreen(). Actions run asynchronously: a test starts one,
// waits for actionFinished, and polls for what may come later, such as the reload. Model index and
// stgId differ by one in the shared fixture: index 1 is stgId 2.
class TstDealStaging : public QObject {
    Q_OBJECT

    std::unique_ptr<PipelineImportsEnv> env;

    // The spy is attached after open() returns, so this counts on loadFinished coming from a later
    // turn of the event loop. The replies must be registered by now, because the load starts with
    // the screen.
    DealStagingScreen* openScreen() {
        auto* s = env->open(new DealStagingScreen(env->services()));
        QSignalSpy loaded(s, &DealStagingScreen::loadFinished);
        if (loaded.isEmpty()) loaded.wait();
        return s;
    }

    static QJsonObject company(const QString& number, const QString& name) {
        return QJsonObject{{u"companyNumber"_s, number}, {u"companyName"_s, name}};
    }

    // Clicks the Map button (or the bin) of row `row`.
    static void clickRow(DealStagingScreen* s, int row, bool discard) {
        // The buttons are found by geometry: the delegate works out their rectangles from the
        // row's rectangle, and the click goes to the viewport at that point. The row must
        // therefore be laid out and within the visible part of the list.
        const QRect r = s->list()->visualRect(s->model()->index(row));
        const QRect target =
            discard ? StagingRowDelegate::discardButtonRect(r) : StagingRowDelegate::mapButtonRect(r);
        QTest::mouseClick(s->list()->viewport(), Qt::LeftButton, {}, target.center());
    }

    // Looks the sheet up afresh on each call and gives null while there is none, so callers poll
    // it after starting a match instead of keeping a pointer.
    velmora::BottomSheet* picker() const {
        return env->window->findChild<velmora::BottomSheet*>(u"companyPickerSheet"_s);
    }

private slots:
    void init() {
        // The dialog answers are static and outlive the environment; an answer left over from one
        // test would otherwise be given to a dialog in the next.
        velmora::DialogAnswers::clear();
        env = std::make_unique<PipelineImportsEnv>();
        QVERIFY(env->start());
        // The three rows cover the text fallbacks: row 1 has neither title nor organisation, row 2
        // has every part, and row 3 has no value or stage.
        env->backend.onJson("GET", u"/deals/import-staging"_s, parseJson(R"({"rows": [
            {"stgId": 1, "title": null, "organisation": null},
            {"stgId": 2, "title": "Fit-out", "organisation": "Moorside Refrigeration", "value": 1500.5,
             "stageName": "Scoping"},
            {"stgId": 3, "title": "Plain", "organisation": "Quayside"}]})"));
        // The third company's name is two spaces, which must count as no name at all, so the
        // screen has to show it by its number.
        env->backend.onJson("GET", u"/contact-lists/company-contacts"_s,
                            QJsonObject{{u"companies"_s, QJsonArray{company(u"SC612345"_s, u"Thistle Forge"_s),
                                                                     company(u"04567890"_s, u"Pennine Foods"_s),
                                                                     company(u"13055433"_s, u"  "_s)}}});
    }
    void cleanup() { env.reset(); }

    void rowTexts_data() {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("no title, no organisation")
            << parseJson(R"({"stgId": 1})").toObject() << u"(untitled)"_s << u"Org: —"_s;
        // The amount as received, to be checked against the file: never rounded to whole pounds.
        QTest::newRow("every part, a fraction as received")
            << parseJson(
                   R"({"stgId": 2, "title": "T", "organisation": "Acme", "stageName": "Demo", "value": 12500.5})")
                   .toObject()
            << u"T"_s << u"Org: Acme · Demo · £12500.5"_s;
        QTest::newRow("pence kept")
            << parseJson(R"({"stgId": 5, "title": "T", "organisation": "Acme", "value": 999.99})").toObject()
            << u"T"_s << u"Org: Acme · £999.99"_s;
        // Seven digits check two things at once: no thousands separators, and no switch to
        // exponent form such as 1.23457e+06, which Qt's default number formatting would give.
        QTest::newRow("a whole value as received")
            << parseJson(R"({"stgId": 3, "title": "T", "organisation": "Acme", "value": 1234567})").toObject()
            << u"T"_s << u"Org: Acme · £1234567"_s;
        // The stage is present but empty, so the separator must go with it: the result ends at
        // "Acme", not at "Acme · ".
        QTest::newRow("an empty stage is left out")
            << parseJson(R"({"stgId": 4, "title": "T", "organisation": "Acme", "stageName": ""})").toObject()
            << u"T"_s << u"Org: Acme"_s;
    }
    void rowTexts() {
        QFETCH(QJsonObject, row);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        // The row goes through fromJson as a received one does, so the parsing of nulls and absent
        // keys is tested along with the two text functions.
        const DealImportStagingRow r = DealImportStagingRow::fromJson(row);
        QCOMPARE(stagingTitle(r), title);
        QCOMPARE(stagingSubtitle(r), subtitle);
    }

    void theRowsShowOnceLoaded() {
        DealStagingScreen* s = openScreen();
        // Watches the model for as long as the test runs and reports a broken model rule as a
        // failure of this test.
        QAbstractItemModelTester tester(s->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(s->stateView()->face(), StateFace::content);
        QCOMPARE(s->model()->rowCount(), 3);
        QCOMPARE(s->model()->index(0).data().toString(), u"(untitled)"_s);
        QCOMPARE(s->companies().size(), 3);
        // The blank name from init() gives way to "No. " and the company number.
        QCOMPARE(s->companies()[2].displayName(), u"No. 13055433"_s);
        QVERIFY(s->refreshButton()->isEnabled());
    }

    // A title received with line breaks in it is drawn whole on its one line, as the same title
    // written on one line is, in a narrow window.
    void aTitleWithLineBreaksIsDrawnOnOneLine() {
        // Registering the same path again takes the place of the reply from init(), which is why
        // two rows are expected below and not three. The two differ in nothing drawn but the line
        // break.
        env->backend.onJson("GET", u"/deals/import-staging"_s, parseJson(R"({"rows": [
            {"stgId": 1, "title": "Cold store\nfit-out", "organisation": "Moorside"},
            {"stgId": 2, "title": "Cold store fit-out", "organisation": "Moorside"}]})"));
        env->window->resize(700, 600);
        DealStagingScreen* s = openScreen();
        QCOMPARE(s->model()->rowCount(), 2);
        // The model keeps the line break as received; making one line of it is left to the
        // drawing.
        QCOMPARE(s->model()->index(0).data().toString(), u"Cold store\nfit-out"_s);
        // Lets the pending resize, layout and paint events run, so that the grab and the row
        // rectangles belong to the same final layout.
        QCoreApplication::processEvents();
        const QImage shown = s->list()->viewport()->grab().toImage();
        const QRect first = s->list()->visualRect(s->model()->index(0));
        const QRect second = s->list()->visualRect(s->model()->index(1));
        // Equal sizes come first: a row made taller by the line break would fail here, with a
        // clearer message than the pixel comparison below.
        QCOMPARE(first.size(), second.size());
        QVERIFY(shown.copy(first) == shown.copy(second));
    }

    void anEmptyQueueSaysSo() {
        env->backend.onJson("GET", u"/deals/import-staging"_s, QJsonObject{{u"rows"_s, QJsonArray()}});
        DealStagingScreen* s = openScreen();
        QCOMPARE(s->stateView()->face(), StateFace::empty);
        auto* empty = s->findChild<QLabel*>(u"stagingEmpty"_s);
        QVERIFY(empty);
        QCOMPARE(empty->text(), u"Nothing to review — all imported deals matched a company."_s);
    }

    // The rows came and stay; the note above them says the rest of the read failed.
    void companiesFailingAfterTheRowsSayItAboveTheRows() {
        // Only the second read fails. The rows keep their good reply from init(), so the content
        // face must stay and the failure must show as a note, not replace the list.
        env->backend.onJson("GET", u"/contact-lists/company-contacts"_s, QJsonObject{{u"message"_s, u"down"_s}}, 500);
        DealStagingScreen* s = openScreen();
        QCOMPARE(s->stateView()->face(), StateFace::content);
        QCOMPARE(s->stateView()->note(), StateView::Note::failed);
        QCOMPARE(s->rows().size(), 3);
    }

    void thePickerSearches_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("numbers");
        // The given order is neither by number nor by name, so a search that sorted its result
        // would fail here.
        QTest::newRow("empty: all in order") << u""_s << QStringList{u"SC612345"_s, u"04567890"_s, u"13055433"_s};
        QTest::newRow("a fragment of a number, any case, spaces around")
            << u"  sc6123 "_s << QStringList{u"SC612345"_s};
        QTest::newRow("a name in capitals") << u"PENNINE"_s << QStringList{u"04567890"_s};
        // The search also looks at the display name. This company has an empty name, and "no.
        // 1305" is found inside "No. 13055433" regardless of case.
        QTest::newRow("the name a nameless company is shown by") << u"no. 1305"_s << QStringList{u"13055433"_s};
        QTest::newRow("nothing") << u"zzz"_s << QStringList{};
    }
    void thePickerSearches() {
        QFETCH(QString, search);
        QFETCH(QStringList, numbers);
        const QList<CompanyWithContacts> all{
            CompanyWithContacts::fromJson(company(u"SC612345"_s, u"Thistle Forge"_s)),
            CompanyWithContacts::fromJson(company(u"04567890"_s, u"Pennine Foods"_s)),
            CompanyWithContacts::fromJson(company(u"13055433"_s, u""_s))};
        QStringList found;
        for (const CompanyWithContacts& c : companiesForSearch(all, search)) found << c.companyNumber;
        QCOMPARE(found, numbers);
    }

    void thePickerOffersAtMostForty() {
        QList<CompanyWithContacts> many;
        for (int i = 0; i < 45; ++i)
            many << CompanyWithContacts::fromJson(company(u"N%1"_s.arg(i), u"Co %1"_s.arg(i)));
        // All 45 names contain "co", so the limit alone decides the result: the first 40 in the
        // given order, N0 to N39.
        const QList<CompanyWithContacts> offered = companiesForSearch(many, u"co"_s);
        QCOMPARE(offered.size(), 40);
        QCOMPARE(offered.last().companyNumber, u"N39"_s);
    }

    void mappingARowCreatesTheDealAndReloads() {
        DealStagingScreen* s = openScreen();
        env->backend.onJson("POST", u"/deals/import-staging/2/match"_s, QJsonObject{{u"dealId"_s, 77}});
        // Counted after the first load, so that a higher count at the end can only come from a
        // reload.
        const int loads = env->backend.count("GET", u"/deals/import-staging"_s);
        QSignalSpy done(s, &DealStagingScreen::actionFinished);
        clickRow(s, 1, false);
        QTRY_VERIFY(picker());
        QCOMPARE(picker()->findChild<QLabel*>(u"pickerTitle"_s)->text(), u"Map “Moorside Refrigeration” to…"_s);
        auto* search = picker()->findChild<QLineEdit*>(u"companySearch"_s);
        QTest::keyClicks(search, u"pennine"_s);
        auto* list = picker()->findChild<QListWidget*>(u"companyList"_s);
        // Checked before the click because item 0 is taken to be Pennine Foods; in the unfiltered
        // list it would be Thistle Forge.
        QCOMPARE(list->count(), 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        QVERIFY(!done.isEmpty() || done.wait());
        // The company number travels as a string, which keeps its leading zero.
        QCOMPARE(env->backend.requestsTo("POST", u"/deals/import-staging/2/match"_s).last().json(),
                 parseJson(R"({"companyNumber": "04567890"})"));
        QVERIFY(env->snacks.contains(u"“Fit-out” → Pennine Foods: deal created."_s));
        // The reload may be requested after actionFinished, so it is polled for.
        QTRY_VERIFY(env->backend.count("GET", u"/deals/import-staging"_s) > loads);
    }

    void aRowWithoutOrganisationIsTitledByItsTitleAndClosingSendsNothing() {
        DealStagingScreen* s = openScreen();
        QSignalSpy done(s, &DealStagingScreen::actionFinished);
        // match() returns while the sheet is still open, which lets the test look at it and close
        // it. Row 3 has both texts, and the organisation wins over the title "Plain".
        s->match(s->rows()[2]);
        QTRY_VERIFY(picker());
        QCOMPARE(picker()->findChild<QLabel*>(u"pickerTitle"_s)->text(), u"Map “Quayside” to…"_s);
        picker()->reject();
        QVERIFY(!done.isEmpty() || done.wait());
        // A copy: the title is set on this local row and the screen's own list stays as loaded.
        // With no organisation, the heading has to fall back to the title.
        DealImportStagingRow untitled = s->rows()[0];
        untitled.title = u"Orphan"_s;
        done.clear();
        s->match(untitled);
        // The closed sheet from the first match may still be found for a while, so being visible
        // is part of the condition.
        QTRY_VERIFY(picker() && picker()->isVisible());
        QCOMPARE(picker()->findChild<QLabel*>(u"pickerTitle"_s)->text(), u"Map “Orphan” to…"_s);
        picker()->reject();
        QVERIFY(!done.isEmpty() || done.wait());
        // The asterisk stands for any row id, so one count covers both matches. Closing the sheet
        // still ends the action with actionFinished, but sends nothing.
        QCOMPARE(env->backend.count("POST", u"/deals/import-staging/*/match"_s), 0);
    }

    void discardingARowReloadsAndAFailureKeepsIt() {
        DealStagingScreen* s = openScreen();
        const int loads = env->backend.count("GET", u"/deals/import-staging"_s);
        QSignalSpy done(s, &DealStagingScreen::actionFinished);
        // The bin asks first; "Cancel" keeps the row.
        velmora::DialogAnswers::setNextAnswer(false);
        // The answer has to be set before the click, since the confirmation takes it as soon as it
        // is asked.
        clickRow(s, 2, true);
        QVERIFY(!done.isEmpty() || done.wait());
        QCOMPARE(velmora::DialogAnswers::lastTitle(), u"Discard this row?"_s);
        QCOMPARE(env->backend.count("POST", u"/deals/import-staging/3/discard"_s), 0);
        // Without clearing, the signal from the cancelled attempt would satisfy the next wait
        // before the second discard had finished.
        done.clear();
        velmora::DialogAnswers::setNextAnswer(true);
        clickRow(s, 2, true);
        QVERIFY(!done.isEmpty() || done.wait());
        QCOMPARE(env->backend.count("POST", u"/deals/import-staging/3/discard"_s), 1);
        QTRY_VERIFY(env->backend.count("GET", u"/deals/import-staging"_s) > loads);

        // The error text is fitted into a sentence: "Gone" becomes "gone" and gets a full stop.
        env->backend.onJson("POST", u"/deals/import-staging/1/discard"_s, QJsonObject{{u"message"_s, u"Gone"_s}}, 404);
        done.clear();
        velmora::DialogAnswers::setNextAnswer(true);
        // The scripted list does not change after a discard, so the reload brings back the same
        // three rows and index 0 is still stgId 1.
        s->discard(s->rows()[0]);
        QVERIFY(!done.isEmpty() || done.wait());
        QCOMPARE(env->snacks.last(), u"Couldn’t discard: gone."_s);
    }
};

// Supplies this file's own main(), so it has to be built as a separate executable from other tests
// that do the same.
QTEST_MAIN(TstDealStaging)
#include "tst_deal_staging.moc"
