// Campaign Stats: its cells, heat and dates as tables, the screen as a user drives it against the
// fake backend, and the workbook saved through the "Save as…" seam and reopened with our reader.
#include "recording_share_service.h"
#include "stats_env.h"
#include "xlsx_parts.h"

#include "core/nav/app_scaffold.h"
#include "core/util/clock.h"
#include "core/util/spreadsheet.h"
#include "core/widgets/state_view.h"
#include "features/sendgrid/campaign_stats_screen.h"
#include "features/sendgrid/data/stats_text.h"
#include "features/sendgrid/email_stats_screen.h"
#include "features/sendgrid/widgets/campaign_stats_table.h"
#include "features/sendgrid/widgets/stats_controls.h"
#include "platform/async/signal_wait.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

// Checks the campaign matrix at three levels: CampaignStatsModel's cell, maximum and heat
// functions on rows made by row(), the screen on replies made by matrixReply(), and the exported
// workbook read back from the file handed to the share service. init() installs a recording share
// service and fixes the clock, and cleanup() undoes both. A test sets the backend's reply before
// open(), because pushing the screen starts the load. The metatype declarations let optional
// values be columns of the data tables.
Q_DECLARE_METATYPE(std::optional<double>)
#ifndef KELVANTO_TEST_METATYPE_STD_OPTIONAL_QSTRING  // declared once when a folder's tests share a translation unit
#define KELVANTO_TEST_METATYPE_STD_OPTIONAL_QSTRING
Q_DECLARE_METATYPE(std::optional<QString>)

#endif
namespace {

// Verified figures left out stay nullopt, which means absent and is shown differently from a
// verified 0.
CampaignMatrixRow row(QHash<QString, qint64> stats, std::optional<qint64> vOpens = std::nullopt,
                      std::optional<qint64> vClicks = std::nullopt) {
    CampaignMatrixRow r;
    r.id = u"id"_s;
    r.name = u"Spring"_s;
    r.stats = std::move(stats);
    r.verifiedOpens = vOpens;
    r.verifiedClicks = vClicks;
    return r;
}

// An unknown key ends the whole run: qFatal() doesn't return, so no value is needed after the
// loop.
const CampaignStatsColumn& column(const QString& key) {
    for (const CampaignStatsColumn& c : campaignStatsColumns())
        if (c.key == key) return c;
    qFatal("no column");
}

// Campaign i has the id "ss-i", 10 + i requests and 9 + i delivered, so the first one's delivery
// rate is 9 of 10, or 90.0%. There is no "verified" object, so the verified figures are absent.
QJsonObject matrixReply(int n) {
    QJsonArray list;
    for (int i = 0; i < n; ++i)
        list.append(QJsonObject{{u"id"_s, u"ss-%1"_s.arg(i)},
                                {u"name"_s, u"Campaign %1"_s.arg(i)},
                                {u"status"_s, u"triggered"_s},
                                {u"sendAt"_s, u"2025-03-05T09:00:00Z"_s},
                                {u"stats"_s, QJsonObject{{u"requests"_s, 10 + i}, {u"delivered"_s, 9 + i}}}});
    return QJsonObject{{u"campaigns"_s, list}};
}

}  // namespace

class TstCampaignStats : public QObject {
    Q_OBJECT

    std::unique_ptr<StatsEnv> env;
    // Not owned here. Once a test installs another share service, as the held export does, this
    // pointer must no longer be used.
    RecordingShareService* share = nullptr;

    // With inShell the screen gets the auth object and has a scaffold; without it, it gets null.
    // loadFinished also comes after a failed load, so a non-null result doesn't mean that there
    // are campaigns. Null means that no load finished within five seconds.
    CampaignStatsScreen* open(bool inShell = true) {
        auto* screen = new CampaignStatsScreen(inShell ? env->auth.get() : nullptr, *env->api);
        QSignalSpy loaded(screen, &CampaignStatsScreen::loadFinished);
        env->nav->push(screen);
        if (!loaded.wait(5000)) return nullptr;
        return screen;
    }

private slots:
    void init() {
        env = std::make_unique<StatsEnv>();
        QVERIFY(env->start());
        share = RecordingShareService::install();
        // The fixed day ends up in the export's file name, campaign-stats-20250305.xlsx.
        Clock::setForTests([] { return QDateTime(QDate(2025, 3, 5), QTime(10, 0)); });
    }
    void cleanup() {
        // The environment goes first, so its screens are gone before the share service and the
        // clock are put back.
        env.reset();
        ShareService::install({});
        Clock::setForTests({});
    }

    void cellsShowCountsOrPercentages_data() {
        QTest::addColumn<CampaignMatrixRow>("campaign");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<std::optional<double>>("percentValue");
        // The figures give round shares: 190 of 200 requests is 95.0%, and 95 opens of 190
        // delivered is 50.0%.
        const CampaignMatrixRow base =
            row({{u"requests"_s, 200}, {u"delivered"_s, 190}, {u"unique_opens"_s, 95}});
        // Requests are the base of other shares and have none themselves, so percent mode keeps
        // 200 as both text and value.
        QTest::newRow("requests stays a count")
            << base << u"requests"_s << u"200"_s << u"200"_s << std::optional<double>(200);
        QTest::newRow("delivered of requests")
            << base << u"delivered"_s << u"190"_s << u"95.0%"_s << std::optional<double>(95);
        QTest::newRow("absent verified opens")
            << base << u"_verifiedOpens"_s << u"—"_s << u"—"_s << std::optional<double>();
        QTest::newRow("SendGrid opens of delivered")
            << base << u"unique_opens"_s << u"95"_s << u"50.0%"_s << std::optional<double>(50);
        // With no "delivered" figure the base is 0. The count 4 can still be shown, but its share
        // can't be worked out, so the text is a dash and the value is empty.
        const CampaignMatrixRow undelivered = row({{u"requests"_s, 20}, {u"unique_opens"_s, 4}});
        QTest::newRow("delivered 0: the count stays")
            << undelivered << u"unique_opens"_s << u"4"_s << u"—"_s << std::optional<double>();
        // 0 of 10 delivered is a real share, 0.0% with the value 0. Treating 0 like an absent
        // figure would turn it into a dash.
        const CampaignMatrixRow zeroVerified = row({{u"delivered"_s, 10}}, 0);
        QTest::newRow("verified 0 is 0, not a dash")
            << zeroVerified << u"_verifiedOpens"_s << u"0"_s << u"0.0%"_s << std::optional<double>(0);
    }
    void cellsShowCountsOrPercentages() {
        QFETCH(CampaignMatrixRow, campaign);
        QFETCH(QString, key);
        const CampaignStatsColumn& c = column(key);
        QTEST(CampaignStatsModel::cellText(campaign, c, false), "count");
        QTEST(CampaignStatsModel::cellText(campaign, c, true), "percent");
        QTEST(CampaignStatsModel::cellValue(campaign, c, true), "percentValue");
    }

    void heatFollowsTheColumnMaximum_data() {
        QTest::addColumn<std::optional<double>>("value");
        QTest::addColumn<bool>("heat");
        QTest::addColumn<std::optional<double>>("opacity");
        // The maximum is 40 in each row. The two filled rows fit 0.08 + 0.38 × value / maximum: 40
        // gives 0.46 and 20 gives 0.27. Zero is a case of its own and gets no fill, not the faint
        // 0.08.
        QTest::newRow("at the maximum") << std::optional<double>(40) << true << std::optional<double>(0.46);
        QTest::newRow("at half") << std::optional<double>(20) << true << std::optional<double>(0.27);
        QTest::newRow("zero") << std::optional<double>(0) << true << std::optional<double>();
        QTest::newRow("absent") << std::optional<double>() << true << std::optional<double>();
        QTest::newRow("heat off") << std::optional<double>(40) << false << std::optional<double>();
    }
    void heatFollowsTheColumnMaximum() {
        QFETCH(std::optional<double>, value);
        QFETCH(bool, heat);
        QFETCH(std::optional<double>, opacity);
        const std::optional<double> got = CampaignStatsModel::heatOpacity(value, 40, heat);
        // Comparing has_value() first makes it safe to read the expected opacity below: when one
        // is set, so is the other.
        QCOMPARE(got.has_value(), opacity.has_value());
        if (got) QVERIFY(qAbs(*got - *opacity) < 1e-9);
    }

    void maximaAreTakenInTheCurrentMode() {
        // Counts favour the big send, percentages the small one.
        const QList<CampaignMatrixRow> rows{
            row({{u"requests"_s, 1000}, {u"delivered"_s, 500}, {u"bounces"_s, 0}}),
            row({{u"requests"_s, 10}, {u"delivered"_s, 9}, {u"bounces"_s, 0}}),
        };
        // Positions among the figure columns, where requests is 0. The model puts the campaign's
        // name in front, hence the + 1 in the index() calls below.
        const int delivered = 1, bounces = 6;
        QCOMPARE(CampaignStatsModel::columnMaxima(rows, false)[delivered], 500.0);
        // As shares the rows swap places: 500 of 1000 is 50%, while 9 of 10 is 90%.
        QCOMPARE(CampaignStatsModel::columnMaxima(rows, true)[delivered], 90.0);
        // An all-zero column takes 1 as its maximum and nothing in it is filled.
        QCOMPARE(CampaignStatsModel::columnMaxima(rows, false)[bounces], 1.0);
        CampaignStatsModel model;
        // Attached before setRows(), so the tester also watches the model's change signals while
        // rows, mode and heat are switched.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows(rows);
        QVERIFY(!model.index(0, bounces + 1).data(CampaignStatsModel::HeatRole).isValid());
        QCOMPARE(model.index(0, delivered + 1).data(CampaignStatsModel::HeatRole).toDouble(), 0.46);
        model.setPercent(true);
        // The maxima must be taken again on the switch. Row 1 now holds the highest share and gets
        // the full fill; its count of 9 against 500 would give a far fainter one.
        QVERIFY(model.index(1, delivered + 1).data(CampaignStatsModel::HeatRole).toDouble() > 0.45);
        QCOMPARE(model.index(1, delivered + 1).data().toString(), u"90.0%"_s);
        model.setHeat(false);
        QVERIFY(!model.index(1, delivered + 1).data(CampaignStatsModel::HeatRole).isValid());
    }

    void sendDatesOnScreenAndInTheWorkbook_data() {
        QTest::addColumn<std::optional<QString>>("sendAt");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("workbook");
        QTest::newRow("never sent") << std::optional<QString>() << u"Not sent"_s << u"Not sent"_s;
        // Empty text is not the same as no date: the screen shows it as it stands, while the
        // workbook writes "Not sent".
        QTest::newRow("empty text") << std::optional<QString>(u""_s) << u""_s << u"Not sent"_s;
        QTest::newRow("unparsable") << std::optional<QString>(u"soon"_s) << u"soon"_s << u"soon"_s;
        // 23:30 UTC falls on the next day in a zone at least half an hour ahead, such as British
        // Summer Time, where it is 00:30 on 2 July. The expected day therefore depends on the zone
        // that the time is shown in.
        QTest::newRow("UTC before midnight in summer")
            << std::optional<QString>(u"2025-07-01T23:30:00Z"_s) << u"2 Jul 2025"_s << u"2025-07-02"_s;
        // The same clock time without the Z is already local and must not be shifted, so the day
        // stays 1 July.
        QTest::newRow("no offset is local")
            << std::optional<QString>(u"2025-07-01T23:30:00"_s) << u"1 Jul 2025"_s << u"2025-07-01"_s;
        QTest::newRow("winter") << std::optional<QString>(u"2025-03-05T09:00:00Z"_s) << u"5 Mar 2025"_s
                                << u"2025-03-05"_s;
    }
    void sendDatesOnScreenAndInTheWorkbook() {
        QFETCH(std::optional<QString>, sendAt);
        QTEST(stats_text::shortDate(sendAt), "screen");
        QTEST(stats_text::exportDate(sendAt), "workbook");
    }

    void theTableShowsTheMatrix() {
        env->backend.onJson("GET", u"/sendgrid/campaign-matrix"_s, matrixReply(1));
        CampaignStatsScreen* s = open();
        QVERIFY(s);
        QVERIFY(s->scaffold());
        QCOMPARE(s->countLabel()->text(), u"1 campaign"_s);
        QCOMPARE(CampaignStatsModel::headings(),
                 (QStringList{u"CAMPAIGN"_s, u"REQUESTS"_s, u"DELIVERED"_s, u"OPENS ✓"_s, u"OPENS (SG)"_s,
                              u"CLICKS ✓"_s, u"CLICKS (SG)"_s, u"BOUNCES"_s, u"UNSUBS"_s, u"SPAM"_s,
                              u"BLOCKS"_s}));
        QTableView* t = s->table();
        QCOMPARE(t->horizontalHeader()->length(), std::max(980, t->viewport()->width()));
        QCOMPARE(t->model()->index(0, 0).data(CampaignStatsModel::ShortDateRole).toString(), u"5 Mar 2025"_s);
        // The switches only redraw: nothing more is asked of the backend.
        s->modeToggle()->percentButton()->click();
        // Column 2 is Delivered, after the campaign's name and Requests: 9 of 10 is 90.0%.
        QCOMPARE(s->model()->index(0, 2).data().toString(), u"90.0%"_s);
        s->heatSwitch()->setChecked(false);
        QVERIFY(!s->model()->heat());
        // The word "Heat" is part of the switch: a click on it turns the heat map back on.
        QCOMPARE(s->heatSwitch()->text(), u"Heat"_s);
        QTest::mouseClick(s->heatSwitch(), Qt::LeftButton, {}, QPoint(3, s->heatSwitch()->height() / 2));
        QVERIFY(s->model()->heat());
        // The single request is the one made by open().
        QCOMPARE(env->backend.count("GET", u"/sendgrid/campaign-matrix"_s), 1);
    }

    // The columns fill the table's width, the campaign column taking what the figures leave; in a
    // window too narrow for the 980 pixels the table scrolls sideways instead.
    void theColumnsFillTheWidth_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("1600") << 1600;
        QTest::newRow("1280") << 1280;
        QTest::newRow("700") << 700;
    }
    void theColumnsFillTheWidth() {
        QFETCH(int, width);
        env->backend.onJson("GET", u"/sendgrid/campaign-matrix"_s, matrixReply(3));
        CampaignStatsScreen* s = open();
        QVERIFY(s);
        env->window->resize(width, 800);
        QTableView* t = s->table();
        QHeaderView* header = t->horizontalHeader();
        // Right after resize() the table may still have its old layout. The header matching the
        // viewport's width shows that the two have been laid out together.
        QTRY_VERIFY(t->isVisible() && t->viewport()->width() > 0 && header->width() == t->viewport()->width());
        QCoreApplication::processEvents();
        const int viewport = t->viewport()->width();
        // The 980 pixels are ten figure columns of 78 and at least 200 for the campaign: 780 +
        // 200. A viewport of 1200 would leave 420 for the campaign column.
        QTRY_COMPARE(header->length(), std::max(980, viewport));
        for (int i = 1; i < header->count(); ++i) QCOMPARE(header->sectionSize(i), 78);
        QVERIFY(header->sectionSize(0) >= 200);
        // Checks both directions: the table scrolls sideways when the viewport is narrower than
        // 980, and has nothing to scroll when it isn't.
        QCOMPARE(t->horizontalScrollBar()->maximum() > 0, viewport < 980);
    }

    void aRowPushesEmailStatsForItsId() {
        env->backend.onJson("GET", u"/sendgrid/campaign-matrix"_s, matrixReply(3));
        CampaignStatsScreen* s = open();
        QVERIFY(s);
        QTableView* t = s->table();
        // Row 1 is the campaign "ss-1", as the ids start at 0. The click lands on a figure, so the
        // whole row has to react and not just the name.
        const QRect cell = t->visualRect(t->model()->index(1, 3));
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell.center());
        auto* pushed = qobject_cast<EmailStatsScreen*>(env->nav->current());
        QVERIFY(pushed);
        QVERIFY(!pushed->scaffold());
        // The test sets no reply for this address; it is enough that the request for the clicked
        // id goes out.
        QTRY_COMPARE(env->backend.count("GET", u"/sendgrid/singlesends/ss-1/stats"_s), 1);
    }

    void noCampaignsLeaveExportDisabled() {
        // A reply without a "campaigns" key counts as an empty list, not as a failed load.
        env->backend.onJson("GET", u"/sendgrid/campaign-matrix"_s, QJsonObject{});
        CampaignStatsScreen* s = open();
        QVERIFY(s);
        QCOMPARE(s->stateView()->face(), StateFace::empty);
        QVERIFY(!s->exportButton()->isEnabled());
        // Calls the export directly, past the disabled button, so exportWorkbook() has to refuse
        // an empty table by itself.
        awaitTask(s->exportWorkbook());
        QVERIFY(share->requests.isEmpty());
    }

    void theExportIsSavedAndReadsBack() {
        QJsonArray list = matrixReply(1).value(u"campaigns"_s).toArray();
        // This campaign has a name that looks like a formula, a null date, and figures of 3 that
        // don't divide evenly: 2 of 3 opens and 1 of 3 bounces, read back as 0.667 and 0.333.
        list.append(QJsonObject{
            {u"id"_s, u"f"_s},
            {u"name"_s, u"=HYPERLINK(\"http://x\")"_s},
            {u"status"_s, u"triggered"_s},
            {u"sendAt"_s, QJsonValue::Null},
            {u"stats"_s,
             QJsonObject{{u"requests"_s, 3}, {u"delivered"_s, 3}, {u"unique_opens"_s, 2}, {u"bounces"_s, 1}}},
            {u"verified"_s, QJsonObject{{u"opens"_s, 2}}}});
        // This one has opens but no delivered figure, so its share has a base of 0. Its date is
        // empty text instead of null, and both are exported as "Not sent".
        list.append(QJsonObject{{u"id"_s, u"z"_s},
                                {u"name"_s, u"Nothing delivered"_s},
                                {u"status"_s, u"triggered"_s},
                                {u"sendAt"_s, u""_s},
                                {u"stats"_s, QJsonObject{{u"requests"_s, 4}, {u"unique_opens"_s, 1}}}});
        env->backend.onJson("GET", u"/sendgrid/campaign-matrix"_s, QJsonObject{{u"campaigns"_s, list}});
        CampaignStatsScreen* s = open();
        QVERIFY(s);
        QTest::mouseClick(s->exportButton(), Qt::LeftButton);
        QTRY_COMPARE(share->requests.size(), 1);
        // A reference into the recorder's list, valid as long as no further request is added; the
        // size is checked again below.
        const ShareRequest& req = share->requests.first();
        // The recorder keeps the file where it was written: the message names that place.
        QVERIFY(
            env->waitForSnack(u"Exported 3 campaigns. Saved to "_s + QDir::toNativeSeparators(req.filePath)));
        QTRY_VERIFY(s->exportButton()->isEnabled());
        QCOMPARE(share->requests.size(), 1);
        QCOMPARE(QFileInfo(req.filePath).fileName(), u"campaign-stats-20250305.xlsx"_s);
        QCOMPARE(req.mimeType, u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"_s);
        QFile file(req.filePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QList<NamedSheet> sheets = allSheets(bytes);
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets[0].name, u"Campaigns"_s);
        const SheetRows& rows = sheets[0].rows;
        // The heading row and one row for each of the three campaigns.
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0], CampaignStatsExport::headings());
        // The 22 columns fit name, date, status and requests, then a count and a percentage for
        // each of the other nine figures: 4 + 9 × 2.
        QCOMPARE(rows[0].size(), 22);
        QCOMPARE(rows[0][7], u"Opens (verified) %"_s);
        // Absent verified: both cells empty. 2 of 3 gives 66.7 % (0.667 in a percent format). The
        // formula-like name is text.
        const QStringList& first = rows[1];
        QCOMPARE(first[1], u"2025-03-05"_s);  // a date cell, read back as its day
        QCOMPARE(first[2], u"Triggered"_s);
        QCOMPARE(first[6], QString());
        QCOMPARE(first[7], QString());
        const QStringList& formula = rows[2];
        QCOMPARE(formula[0], u"=HYPERLINK(\"http://x\")"_s);
        QCOMPARE(formula[1], u"Not sent"_s);
        QCOMPARE(formula[6], u"2"_s);
        QCOMPARE(formula[7], u"0.667"_s);
        QCOMPARE(formula[14], u"1"_s);
        QCOMPARE(formula[15], u"0.333"_s);
        // A base of 0 empties the percentage; the count stays an integer.
        const QStringList& undelivered = rows[3];
        QCOMPARE(undelivered[1], u"Not sent"_s);
        QCOMPARE(undelivered[8], u"1"_s);
        QCOMPARE(undelivered[9], QString());
        const QString sheetXml = xlsxPartText(bytes, "xl/worksheets/sheet1.xml");
        QVERIFY(!sheetXml.isEmpty());
        // No cell of the sheet holds a formula, which covers the name starting with "=".
        QVERIFY(!sheetXml.contains(u"<f>"_s));
        const QString stylesXml = xlsxPartText(bytes, "xl/styles.xml");
        // The header is bold; shares carry a percent format, the sent day a date format.
        QVERIFY(stylesXml.contains(u"<b/>"_s));
        QVERIFY(stylesXml.contains(u"formatCode=\"0.0%\""_s));
        QVERIFY(stylesXml.contains(u"formatCode=\"yyyy-mm-dd\""_s));
        // Columns are fitted, not all one width.
        QVERIFY(sheetXml.contains(u"<col min=\"1\" max=\"1\" width=\"40."_s));
        // The absent figures are cells of their own, not holes in the row: blank (no value) and in
        // the built-in text format "@" (49). Present figures are numbers.
        const QHash<QString, XlsxCellMark> cells = xlsxCellMarks(sheetXml);
        // A cell's style is a position in this list of number formats, so it is checked against
        // the size before it is used as an index.
        const QList<int> numberFormats = xlsxCellNumberFormats(stylesXml);
        // Sheet references count rows from 1 with the headings included: G2 is rows[1][6], H2 is
        // rows[1][7] and J4 is rows[3][9].
        for (const QString& ref : {u"G2"_s, u"H2"_s, u"J4"_s}) {
            QVERIFY2(cells.contains(ref), qPrintable(ref + u" missing in "_s + sheetXml.left(2000)));
            const XlsxCellMark& blank = cells[ref];
            QVERIFY2(!blank.hasValue && blank.type.isEmpty(), qPrintable(ref));
            // Style 0 is the workbook's default, so a blank cell must have been given a style of
            // its own.
            QVERIFY2(blank.style > 0 && blank.style < numberFormats.size(), qPrintable(ref));
            QCOMPARE(numberFormats[blank.style], 49);
        }
        for (const QString& ref : {u"G3"_s, u"H3"_s, u"O3"_s, u"P3"_s, u"I4"_s, u"D2"_s, u"B2"_s}) {
            QVERIFY2(cells.contains(ref), qPrintable(ref));
            QVERIFY2(cells[ref].hasValue, qPrintable(ref));
            // In a sheet's XML a cell without a type is a number, the same as type "n". The date
            // in B2 is stored this way too and becomes a day through its format.
            QVERIFY2(cells[ref].type.isEmpty() || cells[ref].type == u"n"_s, qPrintable(ref));
        }
        // The two ways of storing text: "s" points into the shared strings, "inlineStr" holds the
        // text in the cell itself.
        for (const QString& ref : {u"A3"_s, u"B3"_s})
            QVERIFY2(cells[ref].type == u"s"_s || cells[ref].type == u"inlineStr"_s, qPrintable(ref));
    }

    void aCancelledDialogIsNeitherSuccessNorFailure() {
        env->backend.onJson("GET", u"/sendgrid/campaign-matrix"_s, matrixReply(2));
        CampaignStatsScreen* s = open();
        QVERIFY(s);
        // The recorder answers as if the user had closed the dialog. The file was still offered,
        // so there is one request, but no message may follow.
        share->nextOutcome = ShareOutcome::dismissed;
        awaitTask(s->exportWorkbook());
        QCOMPARE(share->requests.size(), 1);
        QCOMPARE(env->snackText(), QString());
        QVERIFY(s->exportButton()->isEnabled());
        QVERIFY(!s->isExporting());
    }

    void aFailedSaveSaysSo() {
        env->backend.onJson("GET", u"/sendgrid/campaign-matrix"_s, matrixReply(2));
        CampaignStatsScreen* s = open();
        QVERIFY(s);
        share->nextError = u"Disk full"_s;
        awaitTask(s->exportWorkbook());
        // The service's "Disk full" goes into the middle of a sentence, so its capital is lowered
        // and a full stop is added.
        QVERIFY(env->waitForSnack(u"Export failed: disk full."_s));
        QVERIFY(s->exportButton()->isEnabled());
    }

    void aSecondExportWhileOneRunsReturnsAtOnce() {
        env->backend.onJson("GET", u"/sendgrid/campaign-matrix"_s, matrixReply(2));
        CampaignStatsScreen* s = open();
        QVERIFY(s);
        // Hold the first export in the dialog until the second has been tried: the dialog answers
        // when the release action is triggered, which happens only after the second call.
        class HeldShare final : public ShareService {
        public:
            // Never shown in a menu: the action is just an object whose signal the test can fire
            // when it wants the dialog to answer.
            QAction release;
            int calls = 0;
            QCoro::Task<ShareResult> shareFile(ShareRequest) override {
                // Counted before the coroutine suspends, so the test can tell that the dialog is
                // open while it is still waiting.
                ++calls;
                co_await waitForSignal(&release, &QAction::triggered);
                ShareResult saved;
                saved.outcome = ShareOutcome::shared;
                // Differs from the path in the request, so the message can show which of the two
                // the screen uses.
                saved.savedPath = QDir::temp().filePath(u"chosen/campaigns.xlsx"_s);
                co_return saved;
            }
        };
        auto held = std::make_unique<HeldShare>();
        // Taken before the move, since install() receives the owning pointer. It is used while
        // this service stays installed, until cleanup() replaces it.
        HeldShare* raw = held.get();
        ShareService::install(std::move(held));
        QSignalSpy finished(s, &CampaignStatsScreen::exportFinished);
        QTest::mouseClick(s->exportButton(), Qt::LeftButton);
        QTRY_COMPARE(raw->calls, 1);
        QVERIFY(s->isExporting());
        QVERIFY(!s->exportButton()->isEnabled());
        // The first export still waits in the dialog. A second one that didn't stop early would
        // reach shareFile() and raise the count to 2.
        awaitTask(s->exportWorkbook());  // returns at once
        QCOMPARE(raw->calls, 1);
        raw->release.trigger();
        QVERIFY(finished.wait(5000));
        // One signal for two calls: the call that was turned away doesn't report a finish.
        QCOMPARE(finished.size(), 1);
        // The place the user chose, not the file that was offered.
        QVERIFY(
            env->waitForSnack(u"Exported 2 campaigns. Saved to "_s +
                              QDir::toNativeSeparators(QDir::temp().filePath(u"chosen/campaigns.xlsx"_s))));
    }

    void aFailedLoadShowsTheErrorAndRetries() {
        // The 500 reply makes the load fail. The screen still emits loadFinished, so open()
        // returns it with the error face showing.
        env->backend.onJson("GET", u"/sendgrid/campaign-matrix"_s, QJsonObject{{u"message"_s, u"boom"_s}},
                            500);
        CampaignStatsScreen* s = open(false);
        QVERIFY(s);
        QCOMPARE(s->stateView()->face(), StateFace::error);
        QVERIFY(!s->exportButton()->isEnabled());
        // The good reply replaces the failing one before Retry is clicked, because the click
        // starts the new load.
        env->backend.onJson("GET", u"/sendgrid/campaign-matrix"_s, matrixReply(2));
        QSignalSpy loaded(s, &CampaignStatsScreen::loadFinished);
        QPushButton* retry = nullptr;
        // The button is found by its text within the state view, so a changed label would leave
        // retry null and fail the check below.
        for (QPushButton* b : s->stateView()->findChildren<QPushButton*>())
            if (b->text() == u"Retry"_s) retry = b;
        QVERIFY(retry);
        retry->click();
        QVERIFY(loaded.wait(5000));
        QCOMPARE(s->countLabel()->text(), u"2 campaigns"_s);
    }
};

QTEST_MAIN(TstCampaignStats)
#include "tst_campaign_stats.moc"
