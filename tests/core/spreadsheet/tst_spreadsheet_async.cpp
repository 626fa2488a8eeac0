/*
 * Compares reading spreadsheets on a worker thread with reading them directly. The same bytes and
 * limits go through readNow and readOnWorker, and the rows, or the SpreadsheetError messages, must
 * be equal. The direct reading supplies the expected value, so the tables list inputs and no
 * results. Two further tests look at runOnWorkerThread itself: which threads it uses, and how an
 * exception gets back to the awaiting side.
 */
#include "await_task.h"
#include "core/util/spreadsheet.h"
#include "core/util/worker_thread.h"
#include "platform/spreadsheet/csv_table.h"
#include "spreadsheet_fixtures.h"

#include <QTest>
#include <QThread>

#include <stdexcept>

using namespace kelvanto;
using kelvanto::test::awaitFailure;
using kelvanto::test::awaitTask;

namespace {

enum class Kind { workbook, csv };

SheetRows readNow(Kind kind, const QByteArray& bytes, const SpreadsheetLimits& limits) {
    return kind == Kind::csv ? readCsv(bytes, limits) : firstSheetRows(bytes, limits);
}

// This is no coroutine: it passes on the task of the chosen reader. Its parameters do not last
// until that task is done, so the readers need their own hold on the bytes and limits.
QCoro::Task<SheetRows> readOnWorker(Kind kind, QByteArray bytes, SpreadsheetLimits limits) {
    return kind == Kind::csv ? readCsvAsync(bytes, limits) : firstSheetRowsAsync(bytes, limits);
}

struct Threads {
    QThread* worker = nullptr;
    QThread* resumed = nullptr;
};

QCoro::Task<Threads> threadsOfAWorkerRead() {
    Threads threads;
    // The lambda runs on the worker and reports that thread. The line after co_await runs wherever
    // the coroutine is resumed, which is the second thing to learn.
    threads.worker = co_await runOnWorkerThread([] { return QThread::currentThread(); });
    threads.resumed = QThread::currentThread();
    co_return threads;
}

}  // namespace

// The macro specializes a Qt template and so has to stand outside the unnamed namespace. It lets
// Kind be used as a column of test data.
Q_DECLARE_METATYPE(Kind)

// Reading a spreadsheet off the UI thread: what the synchronous reading gives, errors included.
class TestSpreadsheetAsync : public QObject {
    Q_OBJECT
private slots:
    void sameRowsAsReadingNow_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << Kind::workbook << QStringLiteral("values.xlsx");
        QTest::newRow("xlsx, empty first sheet")
            << Kind::workbook << QStringLiteral("empty_first_sheet.xlsx");
        QTest::newRow("xls") << Kind::workbook << QStringLiteral("values.xls");
        QTest::newRow("csv") << Kind::csv << QStringLiteral("quoted.csv");
    }
    void sameRowsAsReadingNow() {
        QFETCH(Kind, kind);
        QFETCH(QString, file);
        const QByteArray bytes = fixtureBytes(file);
        const SheetRows now = readNow(kind, bytes, {});
        // Without this check, two empty results would count as agreement.
        QVERIFY(!now.isEmpty());
        QCOMPARE(awaitTask(readOnWorker(kind, bytes, {})), now);
        if (kind == Kind::workbook) QCOMPARE(awaitTask(excelRowsAsync(bytes)), excelRows(bytes));
    }

    void sameErrorAsReadingNow_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("maxRows");
        // Taken from the struct, so these rows keep running under the default cap if its value
        // changes.
        const int anyRows = SpreadsheetLimits{}.maxRows;
        QTest::newRow("no workbook") << Kind::workbook << fixtureBytes(QStringLiteral("garbage.xlsx"))
                                     << anyRows;
        QTest::newRow("damaged sheet")
            << Kind::workbook << fixtureBytes(QStringLiteral("bad_xml.xlsx")) << anyRows;
        QTest::newRow("too many cells")
            << Kind::workbook << fixtureBytes(QStringLiteral("far_corner.xlsx")) << anyRows;
        // values.xlsx has five rows and is readable by default, so here only the cap of 2 makes it
        // fail.
        QTest::newRow("workbook past a tighter row cap")
            << Kind::workbook << fixtureBytes(QStringLiteral("values.xlsx")) << 2;
        QTest::newRow("csv past a tighter row cap")
            << Kind::csv << fixtureBytes(QStringLiteral("quoted.csv")) << 2;
    }
    void sameErrorAsReadingNow() {
        QFETCH(Kind, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(int, maxRows);
        SpreadsheetLimits limits;
        limits.maxRows = maxRows;
        QString now;
        try {
            (void)readNow(kind, bytes, limits);
            // QFAIL records the failure and returns, so the test ends here if the direct reading
            // succeeds and there is no message to compare with.
            QFAIL("reading now should have failed");
        } catch (const SpreadsheetError& e) {
            now = e.message();
        }
        QCOMPARE(awaitFailure<SpreadsheetError>(readOnWorker(kind, bytes, limits)).message(), now);
        // excelRows reads under the default limits and gives no rows where they fail it.
        if (kind == Kind::workbook && maxRows == SpreadsheetLimits{}.maxRows)
            QCOMPARE(awaitTask(excelRowsAsync(bytes)), QList<QStringList>{});
    }

    void readsOnAWorkerAndResumesOnTheCallingThread() {
        const Threads threads = awaitTask(threadsOfAWorkerRead());
        QVERIFY(threads.worker != nullptr);
        // A different thread from the test's own proves that the work did not simply run in place.
        QVERIFY(threads.worker != QThread::currentThread());
        QCOMPARE(threads.resumed, QThread::currentThread());
    }

    void anyExceptionArrivesAsThrown() {
        // The return type is spelled out because the body only throws; it would otherwise be
        // deduced as void.
        const auto fails = []() -> int { throw std::invalid_argument("no such column"); };
        // Waiting for exactly this type shows that the exception crosses the threads without being
        // turned into a SpreadsheetError or a plain std::exception.
        const auto e = awaitFailure<std::invalid_argument>(runOnWorkerThread(fails));
        QCOMPARE(QByteArray(e.what()), QByteArray("no such column"));
    }
};

QTEST_GUILESS_MAIN(TestSpreadsheetAsync)
#include "tst_spreadsheet_async.moc"
