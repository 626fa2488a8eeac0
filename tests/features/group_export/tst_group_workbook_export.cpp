// The group workbook: two sheets with fixed headers, every cell a text cell, the members' watch
// list data, cached figures and contacts, the file name made from the group's name, and saving
// through the export saver.
#include "core/util/spreadsheet.h"
#include "features/groups/data/group_workbook_export.h"
#include "platform/spreadsheet/workbook_reader.h"
#include "support/await_task.h"
#include "support/recording_share_service.h"
#include "support/time_zone_scope.h"
#include "support/xlsx_parts.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

using namespace kelvanto;
using kelvanto::test::awaitFailure;
using kelvanto::test::awaitTask;
using kelvanto::test::RecordingShareService;
using kelvanto::test::TimeZoneScope;

namespace {

// Midnight is fixed in UTC, so the value is the same moment whatever the machine's time zone.
QDateTime utcDay(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(0, 0), QTimeZone::utc());
}

// A watched company with every exported column filled. The link and text values differ from each
// other, so two columns swapped by mistake would show up in the row comparison.
WatchedCompany watched() {
    WatchedCompany w(QStringLiteral("01234567"), QStringLiteral("Acme Widgets Ltd"), utcDay(2024, 1, 2),
                     QStringLiteral("active"));
    w.technology = QStringLiteral("Shopify");
    w.website = QStringLiteral("https://acme.example");
    w.accountsNextDue = QDate(2024, 3, 7);
    w.accountsLastMadeUpTo = QDate(2023, 6, 30);
    w.accountsOverdue = true;
    w.linkedinUrl = QStringLiteral("https://linkedin.example/acme");
    w.twitterUrl = QStringLiteral("https://x.example/acme");
    w.facebookUrl = QStringLiteral("https://fb.example/acme");
    w.instagramUrl = QStringLiteral("https://ig.example/acme");
    w.youtubeUrl = QStringLiteral("https://yt.example/acme");
    w.whatsapp = QStringLiteral("+44 7700 900000");
    // The note begins with an equals sign, which a spreadsheet would evaluate if the cell were
    // written as a formula. It has to come out letter for letter as text.
    w.notes = QStringLiteral("=HYPERLINK(\"http://evil\")");
    return w;
}

// A name passed as nullopt stays unset, which is not the same as an empty name. Fields beyond the
// email and the names keep their defaults, so a caller sets what it needs afterwards.
CompanyContact contact(const QString& email, std::optional<QString> first, std::optional<QString> last) {
    CompanyContact c;
    c.email = email;
    c.firstName = std::move(first);
    c.lastName = std::move(last);
    return c;
}

// Members: a watched company with two contacts and a company that is not watched but has figures.
QList<GroupExportRow> sampleRows() {
    // The figures belong to the row and not to the watched company, so a member can have them
    // without being watched. This first member has everything: watch data, contacts and all three
    // figures.
    GroupExportRow a;
    a.companyNumber = QStringLiteral("01234567");
    a.companyName = QStringLiteral("Acme Widgets Ltd");
    a.watched = watched();
    CompanyContact jane =
        contact(QStringLiteral("jane@acme.example"), QStringLiteral("Jane"), QStringLiteral("Doe"));
    jane.position = QStringLiteral("Director");
    jane.department = QStringLiteral("management");
    jane.seniority = QStringLiteral("executive");
    jane.confidence = 94;
    jane.type = QStringLiteral("personal");
    jane.verificationStatus = QStringLiteral("valid");
    jane.linkedin = QStringLiteral("janedoe");
    jane.phoneNumber = QStringLiteral("01632 960000");
    jane.twitter = QStringLiteral("janedoe");
    // The second contact has just an email and a last name. It shows how the name is joined when
    // one half is absent, and what an unset confidence looks like.
    a.contacts = {jane, contact(QStringLiteral("smith@acme.example"), std::nullopt, QStringLiteral("Smith"))};
    // Three shapes of number: one with decimals, one whole and one negative. They are expected in
    // the sheet as "98000.75", "1250" and "-32.5".
    a.netAssets = 98000.75;
    a.turnover = 1250;
    a.profitOrLoss = -32.5;
    a.figuresPeriodEnd = QDate(2023, 6, 30);

    // The second member has neither watch data nor contacts, and of the figures only a turnover
    // with its period end. It should therefore fill one row of the first sheet and none of the
    // second.
    GroupExportRow b;
    b.companyNumber = QStringLiteral("SC000001");
    b.companyName = QStringLiteral("No. SC000001");
    b.turnover = 5000000;
    b.figuresPeriodEnd = QDate(2022, 12, 31);
    return {a, b};
}

// Sheets count from zero: 0 is Companies and 1 is Contacts. The workbook is opened anew on each
// call, and the result is dereferenced unchecked, so the bytes must be a readable workbook with
// that sheet.
SheetRows sheet(const QByteArray& bytes, int index) {
    return WorkbookReader::open(bytes)->readSheet(index);
}

}  // namespace

class TstGroupWorkbookExport : public QObject {
    Q_OBJECT
private slots:
    // Fixes the order of the sheets and of their columns. Other tests here address cells by
    // position, such as 6 for the next due date, 10 for turnover and 12 for the period end, so
    // inserting a column means changing those indexes too.
    void twoSheetsWithTheirHeaders() {
        const QByteArray bytes = GroupExportIo::buildGroupXlsx(sampleRows());
        QCOMPARE(WorkbookReader::open(bytes)->sheetNames(),
                 (QStringList{QStringLiteral("Companies"), QStringLiteral("Contacts")}));
        const QList<QStringList> companies = excelRows(bytes);
        // One header and one row for each of the two members.
        QCOMPARE(companies.size(), 3);
        QCOMPARE(companies.first(), (QStringList{QStringLiteral("Company number"),
                                                 QStringLiteral("Company name"),
                                                 QStringLiteral("Status"),
                                                 QStringLiteral("On your watch list"),
                                                 QStringLiteral("Technology"),
                                                 QStringLiteral("Website"),
                                                 QStringLiteral("Accounts next due"),
                                                 QStringLiteral("Accounts last made up to"),
                                                 QStringLiteral("Overdue"),
                                                 QStringLiteral("Net assets"),
                                                 QStringLiteral("Turnover"),
                                                 QStringLiteral("Profit/(loss)"),
                                                 QStringLiteral("Figures period end"),
                                                 QStringLiteral("LinkedIn"),
                                                 QStringLiteral("Twitter/X"),
                                                 QStringLiteral("Facebook"),
                                                 QStringLiteral("Instagram"),
                                                 QStringLiteral("YouTube"),
                                                 QStringLiteral("WhatsApp"),
                                                 QStringLiteral("Notes")}));
        QCOMPARE(
            sheet(bytes, 1).first(),
            (QStringList{QStringLiteral("Company number"), QStringLiteral("Company name"),
                         QStringLiteral("Email"), QStringLiteral("Name"), QStringLiteral("Position"),
                         QStringLiteral("Department"), QStringLiteral("Seniority"),
                         QStringLiteral("Confidence"), QStringLiteral("Type"), QStringLiteral("Verification"),
                         QStringLiteral("LinkedIn"), QStringLiteral("Phone"), QStringLiteral("Twitter")}));
    }

    // Looks at the raw sheet XML, because a reader hands back strings and would hide whether a
    // cell was stored as a number or as text. A text cell is typed "s" for a shared string or
    // "inlineStr" for one held in the cell; a cell with no type is numeric by default.
    void everyCellIsText() {
        const QByteArray bytes = GroupExportIo::buildGroupXlsx(sampleRows());
        for (const char* name : {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"}) {
            const QString xml = xlsxPartText(bytes, name);
            QVERIFY2(!xml.isEmpty(), name);
            // The blank after the c keeps the pattern to cell tags; without it, column tags such
            // as <cols> would match as well.
            const QRegularExpression cell(QStringLiteral("<c [^>]*>"));
            int cells = 0;
            for (auto it = cell.globalMatch(xml); it.hasNext(); ++cells) {
                const QString tag = it.next().captured();
                QVERIFY2(tag.contains(QStringLiteral("t=\"s\"")) ||
                             tag.contains(QStringLiteral("t=\"inlineStr\"")),
                         qPrintable(tag));
            }
            // Without this check the test would pass on a sheet in which the pattern found no
            // cells, since the loop would never run.
            QVERIFY(cells > 0);
            // The sample note starts with an equals sign, so a writer that turned such text into a
            // formula would be caught here.
            QVERIFY2(!xml.contains(QStringLiteral("<f>")), "no formula cell");
        }
    }

    void aWatchedMemberFillsEveryColumn() {
        // Row 0 is the header, so the first member is at 1. Dates are expected in year-month-day
        // form, flags as Yes, and the company number with its leading zero, which a numeric cell
        // would lose.
        const QStringList row = excelRows(GroupExportIo::buildGroupXlsx(sampleRows())).at(1);
        QCOMPARE(row, (QStringList{QStringLiteral("01234567"),
                                   QStringLiteral("Acme Widgets Ltd"),
                                   QStringLiteral("active"),
                                   QStringLiteral("Yes"),
                                   QStringLiteral("Shopify"),
                                   QStringLiteral("https://acme.example"),
                                   QStringLiteral("2024-03-07"),
                                   QStringLiteral("2023-06-30"),
                                   QStringLiteral("Yes"),
                                   QStringLiteral("98000.75"),
                                   QStringLiteral("1250"),
                                   QStringLiteral("-32.5"),
                                   QStringLiteral("2023-06-30"),
                                   QStringLiteral("https://linkedin.example/acme"),
                                   QStringLiteral("https://x.example/acme"),
                                   QStringLiteral("https://fb.example/acme"),
                                   QStringLiteral("https://ig.example/acme"),
                                   QStringLiteral("https://yt.example/acme"),
                                   QStringLiteral("+44 7700 900000"),
                                   QStringLiteral("=HYPERLINK(\"http://evil\")")}));
    }

    // A watched company as the box hands it over: its accounts dates are days, shown as such in
    // any time zone, also when an older version stored them as UTC stamps.
    void watchedDatesShowTheirDay_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("nextDue");
        QTest::addColumn<QString>("madeUpTo");
        QTest::newRow("London summer") << QByteArray("Europe/London") << "2025-08-31T00:00:00.000"
                                       << "2025-06-30T00:00:00.000";
        // London is an hour ahead of UTC in summer, so 23:00 UTC on 30 August is midnight on 31
        // August there. Taking the date straight from the stamp would show the day before.
        QTest::newRow("London summer, older UTC form")
            << QByteArray("Europe/London") << "2025-08-30T23:00:00.000Z"
            << "2025-06-29T23:00:00.000Z";
        QTest::newRow("Tokyo") << QByteArray("Asia/Tokyo") << "2025-08-31T00:00:00.000"
                               << "2025-06-30T00:00:00.000";
        // Tokyo is nine hours ahead of UTC, so 15:00 UTC on 30 August is also the start of 31
        // August. The expected days are therefore the same in all four rows.
        QTest::newRow("Tokyo, older UTC form") << QByteArray("Asia/Tokyo") << "2025-08-30T15:00:00.000Z"
                                               << "2025-06-29T15:00:00.000Z";
    }
    void watchedDatesShowTheirDay() {
        QFETCH(QByteArray, zone);
        QFETCH(QString, nextDue);
        QFETCH(QString, madeUpTo);
        // The zone has to be set before fromMap() runs, since turning a UTC stamp into a day
        // depends on the local zone. The scope stays alive until the workbook is built and read.
        TimeZoneScope scope(zone.constData());
        GroupExportRow row;
        row.companyNumber = QStringLiteral("01234567");
        row.companyName = QStringLiteral("Acme Widgets Ltd");
        // Goes through the stored map form instead of setting the date fields directly, because
        // the reading of the two stored forms is what is under test.
        row.watched = WatchedCompany::fromMap({{QStringLiteral("company_number"), row.companyNumber},
                                               {QStringLiteral("accounts_next_due"), nextDue},
                                               {QStringLiteral("accounts_last_made_up_to"), madeUpTo}});
        const QStringList cells = excelRows(GroupExportIo::buildGroupXlsx({row})).at(1);
        QCOMPARE(cells.at(6), QStringLiteral("2025-08-31"));
        QCOMPARE(cells.at(7), QStringLiteral("2025-06-30"));
    }

    void aMemberNotWatchedKeepsItsFiguresOnly() {
        const QStringList row = excelRows(GroupExportIo::buildGroupXlsx(sampleRows())).at(2);
        // Starts from twenty blank cells, one for each column, and fills in just what this member
        // has. The comparison thus also proves that the rest stay blank: net assets is unknown
        // here and must not appear as 0. The row keeps its full width even though its last cells
        // are empty.
        QStringList expected(20, QString());
        expected[0] = QStringLiteral("SC000001");
        expected[1] = QStringLiteral("No. SC000001");
        expected[3] = QStringLiteral("No");
        expected[10] = QStringLiteral("5000000");
        expected[12] = QStringLiteral("2022-12-31");
        QCOMPARE(row, expected);
    }

    // Each contact row repeats the number and name of its company, so the second sheet can be read
    // or sorted without the first. Contacts keep the order of the members and, within a member,
    // their own order.
    void contactsFollowTheirCompanies() {
        const SheetRows rows = sheet(GroupExportIo::buildGroupXlsx(sampleRows()), 1);
        // A header and the two contacts of the first member; the second member adds no row.
        QCOMPARE(rows.size(), 3);
        // The social handles are stored bare but exported as full profile addresses. The phone
        // number keeps its leading zero and its blank because it is text.
        QCOMPARE(
            rows.at(1),
            (QStringList{QStringLiteral("01234567"), QStringLiteral("Acme Widgets Ltd"),
                         QStringLiteral("jane@acme.example"), QStringLiteral("Jane Doe"),
                         QStringLiteral("Director"), QStringLiteral("management"),
                         QStringLiteral("executive"), QStringLiteral("94"), QStringLiteral("personal"),
                         QStringLiteral("valid"), QStringLiteral("https://www.linkedin.com/in/janedoe"),
                         QStringLiteral("01632 960000"), QStringLiteral("https://twitter.com/janedoe")}));
        // Only a last name: no leading blank.
        QCOMPARE(rows.at(2).at(3), QStringLiteral("Smith"));
        // An unset confidence gives a blank cell, since a 0 would read as a real rating.
        QCOMPARE(rows.at(2).at(7), QString());
    }

    // The contacts sheet is present even when there is nobody to list, so whoever opens the
    // workbook finds the same two sheets each time.
    void membersWithoutContactsLeaveTheHeaderAlone() {
        GroupExportRow only;
        only.companyNumber = QStringLiteral("1");
        only.companyName = QStringLiteral("One");
        const SheetRows rows = sheet(GroupExportIo::buildGroupXlsx({only}), 1);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first(), GroupExportIo::contactsHeader());
        // An empty group still gives both headers.
        const QByteArray empty = GroupExportIo::buildGroupXlsx({});
        QCOMPARE(sheet(empty, 0), SheetRows{GroupExportIo::companiesHeader()});
        QCOMPARE(sheet(empty, 1), SheetRows{GroupExportIo::contactsHeader()});
    }

    // The cells hold text, so whatever this conversion returns is what the reader sees. A whole
    // number has no trailing ".0", and neither very large nor very small values switch to exponent
    // form.
    void numbersAsTheirPlainText_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole number without a point") << 1250.0 << QStringLiteral("1250");
        QTest::newRow("negative fraction") << -32.5 << QStringLiteral("-32.5");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0");
        // Eleven digits is more than a 32-bit integer can hold and more than Qt's default six
        // significant digits would keep, so both shortcuts would fail here.
        QTest::newRow("large, no exponent") << 12345678901.0 << QStringLiteral("12345678901");
        QTest::newRow("small fraction, no exponent") << 0.0001 << QStringLiteral("0.0001");
    }
    void numbersAsTheirPlainText() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(GroupExportIo::numberText(value), text);
        // No value gives an empty text while 0.0 gives "0", which keeps an unknown figure apart
        // from a real zero.
        QCOMPARE(GroupExportIo::numberText(std::nullopt), QString());
    }

    // Letters A to Z in either case, digits, dot, underscore and hyphen are kept. Any run of other
    // characters becomes a single underscore, and then "-group.xlsx" is added.
    void fileNameFromTheGroupName_data() {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("file");
        QTest::newRow("blank and slash")
            << QStringLiteral("Q3 Deals/North") << QStringLiteral("Q3_Deals_North-group.xlsx");
        // The two blanks, the ampersand and the blank after it form one run of four characters, so
        // "Acme  & Co." gives "Acme_Co." with one underscore.
        QTest::newRow("a run becomes one")
            << QStringLiteral("Acme  & Co.") << QStringLiteral("Acme_Co.-group.xlsx");
        QTest::newRow("kept characters") << QStringLiteral("a-b_c.d") << QStringLiteral("a-b_c.d-group.xlsx");
        // The dots survive but the slashes do not, so the result is a single file name and cannot
        // point to another folder.
        QTest::newRow("no folder climbing")
            << QStringLiteral("../../etc") << QStringLiteral(".._.._etc-group.xlsx");
        // The colon and the back slash stand side by side and so share one underscore.
        QTest::newRow("back slash") << QStringLiteral("C:\\temp") << QStringLiteral("C_temp-group.xlsx");
        QTest::newRow("letters outside A-Z") << QString::fromUtf8("Zoë") << QStringLiteral("Zo_-group.xlsx");
    }
    void fileNameFromTheGroupName() {
        QFETCH(QString, group);
        QFETCH(QString, file);
        QCOMPARE(groupExportFileName(group), file);
    }

    // The company name comes from the first source that has one: the watched company, then the
    // loaded profile, then the number itself written as "No. 01234567". The first data row
    // supplies both names to show that the watched one wins.
    void rowFromWhatIsHeld_data() {
        QTest::addColumn<bool>("isWatched");
        QTest::addColumn<QString>("profileName");
        QTest::addColumn<QString>("name");
        QTest::newRow("watched name first")
            << true << QStringLiteral("Profile Ltd") << QStringLiteral("Acme Widgets Ltd");
        QTest::newRow("else the loaded profile")
            << false << QStringLiteral("Profile Ltd") << QStringLiteral("Profile Ltd");
        QTest::newRow("else the number") << false << QString() << QStringLiteral("No. 01234567");
    }
    void rowFromWhatIsHeld() {
        QFETCH(bool, isWatched);
        QFETCH(QString, profileName);
        QFETCH(QString, name);
        AccountsSummary accounts;
        AccountsPeriod newest;
        newest.madeUpTo = QDate(2024, 3, 31);
        newest.turnover = 1250;
        newest.profitOrLoss = -32.5;
        newest.netAssets = 10;
        AccountsPeriod older;
        older.madeUpTo = QDate(2023, 3, 31);
        older.turnover = 999;
        // The newer period is also first in the list, and the row must take all its figures and
        // the period end from it. The 999 of the older period would show up if periods were mixed.
        accounts.periods = {newest, older};
        CompanyContacts held;
        held.contacts = {contact(QStringLiteral("a@b.example"), QStringLiteral("A"), std::nullopt)};
        const GroupExportRow row = GroupExportRow::from(
            QStringLiteral("01234567"), isWatched ? std::optional<WatchedCompany>(watched()) : std::nullopt,
            profileName.isEmpty() ? std::nullopt : std::optional<QString>(profileName), held, accounts);
        QCOMPARE(row.companyName, name);
        QCOMPARE(row.watched.has_value(), isWatched);
        QCOMPARE(row.contacts.size(), 1);
        QCOMPARE(row.turnover, std::optional<double>(1250));
        QCOMPARE(row.profitOrLoss, std::optional<double>(-32.5));
        QCOMPARE(row.netAssets, std::optional<double>(10));
        QCOMPARE(row.figuresPeriodEnd, std::optional<QDate>(QDate(2024, 3, 31)));

        // With nothing held but a number, the row is still built. It has no contacts, and its
        // figures stay unset instead of becoming zero.
        const GroupExportRow bare =
            GroupExportRow::from(QStringLiteral("1"), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        QVERIFY(bare.contacts.isEmpty());
        QVERIFY(!bare.turnover && !bare.figuresPeriodEnd);
    }

    // Follows the whole way from rows to file: the workbook is built, offered to the share service
    // under the name made from the group, and the service's answer comes back as the result.
    void savedThroughTheExportSaver() {
        RecordingShareService* share = RecordingShareService::install();
        // The place where the user saved the file may have another name than the one offered. The
        // result must report this path unchanged.
        share->nextSavedPath = QStringLiteral("/home/ann/Documents/North.xlsx");
        const ShareResult saved =
            awaitTask(saveGroupWorkbook(sampleRows(), QStringLiteral("Q3 Deals/North")));
        QCOMPARE(saved.outcome, ShareOutcome::shared);
        QCOMPARE(saved.savedPath, QStringLiteral("/home/ann/Documents/North.xlsx"));
        QCOMPARE(share->requests.size(), 1);
        const ShareRequest& offered = share->requests.first();
        QCOMPARE(QFileInfo(offered.filePath).fileName(), QStringLiteral("Q3_Deals_North-group.xlsx"));
        QCOMPARE(offered.mimeType,
                 QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"));
        // The offered file must still be on disk after the task has ended, and it is read back to
        // show that it holds the real workbook and not just a suitable name.
        QFile file(offered.filePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QStringList> rows = excelRows(file.readAll());
        QCOMPARE(rows.size(), 3);
        // Row 1 is the first member; cells 10 and 11 are turnover and profit or loss.
        QCOMPARE(rows.at(1).at(10), QStringLiteral("1250"));
        QCOMPARE(rows.at(1).at(11), QStringLiteral("-32.5"));
        // Takes the recording service out again so that it does not serve later tests. This comes
        // last because the recorded request is read until here.
        ShareService::install({});
    }

    // Dismissal arrives as an ordinary result with its own outcome and an empty path. A caller can
    // therefore tell it from an error without handling an exception.
    void closingTheSaveDialogIsNoFailure() {
        RecordingShareService* share = RecordingShareService::install();
        share->nextOutcome = ShareOutcome::dismissed;
        const ShareResult saved = awaitTask(saveGroupWorkbook(sampleRows(), QStringLiteral("North")));
        QCOMPARE(saved.outcome, ShareOutcome::dismissed);
        QCOMPARE(saved.savedPath, QString());
        ShareService::install({});
    }

    // An error from the share service makes the task itself fail with a ShareError, and its
    // message arrives unaltered so that it can be shown to the user.
    void aFailedOfferReachesTheCaller() {
        RecordingShareService* share = RecordingShareService::install();
        share->nextError = QStringLiteral("Disk full");
        const ShareError e =
            awaitFailure<ShareError>(saveGroupWorkbook(sampleRows(), QStringLiteral("North")));
        QCOMPARE(e.message(), QStringLiteral("Disk full"));
        ShareService::install({});
    }
};

// Nothing here creates a widget or window, so the tests run on a plain QCoreApplication and need
// no display.
QTEST_GUILESS_MAIN(TstGroupWorkbookExport)
#include "tst_group_workbook_export.moc"
