/*
 * Checks pickSpreadsheetImpl with a FakeFilePicker in place of a real dialog. Each test installs
 * the fake, sets nextFile or nextError as the user's answer, and awaits the task for a file, for
 * none or for a FilePickerError. The fake also records the requests it gets, which shows what the
 * user would have been offered. The installed picker is shared state, so cleanup removes it
 * between tests.
 */
#include "await_task.h"
#include "core/util/spreadsheet.h"
#include "fake_file_picker.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvanto;
using kelvanto::test::awaitFailure;
using kelvanto::test::awaitTask;
using kelvanto::test::FakeFilePicker;

// pickSpreadsheetImpl: one .xlsx or .xls file with its contents, or none.
class TestPickSpreadsheet : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // Returns the full path, and the file is closed by then, so the code under test can open it at
    // once.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        QFile f(m_dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write a test file");
        f.write(bytes);
        return f.fileName();
    }

private slots:
    // QtTest runs this after each test function, even a failed one, so no test inherits the picker
    // of the one before.
    void cleanup() { FilePicker::install(nullptr); }

    void readsThePickedFile() {
        FakeFilePicker* picker = FakeFilePicker::install();
        const QString path = writeFile(QStringLiteral("people.xlsx"), QByteArray("PK\x03\x04 bytes"));
        // The third member, the contents, is left empty, so the bytes have to be read from the
        // path.
        picker->nextFile = PickedFile{QStringLiteral("people.xlsx"), path, {}};

        const auto picked = awaitTask(pickSpreadsheetImpl());
        QVERIFY(picked.has_value());
        QCOMPARE(picked->name, QStringLiteral("people.xlsx"));
        QCOMPARE(picked->bytes, QByteArray("PK\x03\x04 bytes"));

        QCOMPARE(picker->requests.size(), 1);
        const QString filters = picker->requests.first().nameFilters.join(u';');
        QVERIFY(filters.contains(QLatin1String("*.xlsx")));
        QVERIFY(filters.contains(QLatin1String("*.xls")));
        QVERIFY(!filters.contains(QLatin1String("*.csv")));
    }

    void contentsGivenByThePickerAreUsed() {
        FakeFilePicker* picker = FakeFilePicker::install();
        // The path does not exist, so success shows that the given contents were used without
        // reading the disk.
        picker->nextFile = PickedFile{QStringLiteral("given.xls"), QStringLiteral("/nonexistent/given.xls"),
                                      QByteArray("contents")};
        const auto picked = awaitTask(pickSpreadsheetImpl());
        QVERIFY(picked.has_value());
        QCOMPARE(picked->bytes, QByteArray("contents"));
    }

    void cancelOrEmptyFileGivesNone() {
        FakeFilePicker* picker = FakeFilePicker::install();
        QVERIFY(!awaitTask(pickSpreadsheetImpl()).has_value());  // cancelled

        // A file of zero bytes gives the same result as cancelling, so a caller cannot tell them
        // apart.
        picker->nextFile =
            PickedFile{QStringLiteral("empty.xlsx"), writeFile(QStringLiteral("empty.xlsx"), {}), {}};
        QVERIFY(!awaitTask(pickSpreadsheetImpl()).has_value());
    }

    void unreadableFileFails() {
        FakeFilePicker* picker = FakeFilePicker::install();
        // Nothing writes this name into the directory, so opening it fails.
        picker->nextFile =
            PickedFile{QStringLiteral("gone.xlsx"), m_dir.filePath(QStringLiteral("gone.xlsx")), {}};
        const FilePickerError e = awaitFailure<FilePickerError>(pickSpreadsheetImpl());
        // Only the start is compared, as the reason after the colon may differ between systems.
        QVERIFY(e.message().startsWith(QLatin1String("Could not read gone.xlsx: ")));
    }

    void pickerFailureReachesTheCaller() {
        FakeFilePicker* picker = FakeFilePicker::install();
        picker->nextError = QStringLiteral("No display");
        QCOMPARE(awaitFailure<FilePickerError>(pickSpreadsheetImpl()).message(),
                 QStringLiteral("No display"));

        // With no picker installed at all, the failure has the same exception type and its own
        // message.
        FilePicker::install(nullptr);
        QCOMPARE(awaitFailure<FilePickerError>(pickSpreadsheetImpl()).message(),
                 QStringLiteral("No file dialog is available."));
    }
};

QTEST_GUILESS_MAIN(TestPickSpreadsheet)
#include "tst_pick_spreadsheet.moc"
