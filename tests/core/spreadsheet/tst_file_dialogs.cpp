/*
 * Drives DialogFilePicker and SaveAsShareService through the QFileDialog each one shows, and
 * checks what their tasks deliver. A dialog test starts the task, finds the dialog by its object
 * name, answers it in code and only then awaits the task. The order matters: the dialog has to be
 * up as soon as the call returns, and awaiting first would wait for an answer that nobody gives.
 * The last test checks instead that installFileDialogs puts both classes in place.
 */
#include "await_task.h"
#include "core/widgets/file_dialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvanto;
using kelvanto::test::awaitTask;

namespace {

// Hidden dialogs are skipped, so one already answered by an earlier test is not taken for the
// current one. The result is null when no dialog matches, which is why the callers verify it
// before use.
QFileDialog* openDialog(const QString& objectName) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->objectName() == objectName && d->isVisible())
            return d;
    return nullptr;
}

// The file is closed when f goes out of scope, so the bytes are on disk before a dialog looks for
// them. qFatal ends the whole program, whereas a QVERIFY here would only return from this helper
// and let the test go on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write a test file");
    f.write(bytes);
}

}  // namespace

// The real dialogs behind FilePicker and ShareService, answered as a user would.
class TestFileDialogs : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private slots:
    void openDialogGivesThePickedFile() {
        const QString path = m_dir.filePath(QStringLiteral("people.xlsx"));
        writeFile(path, QByteArray("bytes"));
        DialogFilePicker picker;
        auto task = picker.pickFile(
            {QStringLiteral("Choose a spreadsheet"), {QStringLiteral("Excel workbooks (*.xlsx *.xls)")}});
        QFileDialog* dialog = openDialog(QStringLiteral("openFileDialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Choose a spreadsheet"));
        QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("Excel workbooks (*.xlsx *.xls)")});
        dialog->setDirectory(m_dir.path());
        dialog->selectFile(path);
        // QFileDialog declares accept() protected, while QDialog has it public. The cast gets past
        // the access check, and since the method is virtual, the QFileDialog version still runs.
        static_cast<QDialog*>(dialog)->accept();  // as the Open or Save button does
        const auto picked = awaitTask(std::move(task));
        QVERIFY(picked.has_value());
        QCOMPARE(picked->name, QStringLiteral("people.xlsx"));
        QCOMPARE(picked->path, path);
    }

    void cancellingTheOpenDialogGivesNone() {
        DialogFilePicker picker;
        auto task = picker.pickFile({QStringLiteral("Choose"), {}});
        QFileDialog* dialog = openDialog(QStringLiteral("openFileDialog"));
        QVERIFY(dialog);
        dialog->reject();
        // Cancelling is an ordinary result: the task finishes with an empty optional and does not
        // throw.
        QVERIFY(!awaitTask(std::move(task)).has_value());
    }

    void saveAsCopiesTheFileWhereChosen() {
        const QString source = m_dir.filePath(QStringLiteral("export.csv"));
        writeFile(source, QByteArray("a,b\r\n"));
        // A second directory keeps the copy apart from the offered file, so the path check below
        // can tell which of the two was reported.
        QTemporaryDir target;
        const QString chosen = target.filePath(QStringLiteral("mine.csv"));

        SaveAsShareService service;
        auto task =
            service.shareFile({source, QStringLiteral("text/csv"), QStringLiteral("Kelvanto import export")});
        QFileDialog* dialog = openDialog(QStringLiteral("saveAsDialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Save as…"));
        // Only the end of the path is compared, because the test sets no starting folder; the
        // proposed name must be that of the source file.
        QVERIFY(dialog->selectedFiles().value(0).endsWith(QLatin1String("/export.csv")));
        // The request carries a MIME type and no filter, so text/csv has to be turned into this
        // one.
        QCOMPARE(dialog->nameFilters().value(0), QStringLiteral("CSV file (*.csv)"));
        dialog->setDirectory(target.path());
        dialog->selectFile(chosen);
        static_cast<QDialog*>(dialog)->accept();  // as the Open or Save button does
        const ShareResult saved = awaitTask(std::move(task));
        QCOMPARE(saved.outcome, ShareOutcome::shared);
        QCOMPARE(saved.savedPath, QFileInfo(chosen).absoluteFilePath());  // the copy, not the offered file

        QFile copy(chosen);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // The CRLF must come through unchanged, so the copy has to be made byte for byte.
        QCOMPARE(copy.readAll(), QByteArray("a,b\r\n"));
    }

    void cancellingSaveAsIsDismissedNotFailed() {
        const QString source = m_dir.filePath(QStringLiteral("export.xlsx"));
        writeFile(source, QByteArray("PK"));
        SaveAsShareService service;
        auto task = service.shareFile(
            {source,
             QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
             {}});
        QFileDialog* dialog = openDialog(QStringLiteral("saveAsDialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->nameFilters().value(0), QStringLiteral("Excel workbook (*.xlsx)"));
        dialog->reject();
        QCOMPARE(awaitTask(std::move(task)).outcome, ShareOutcome::dismissed);
    }

    void installPutsBothBehindTheirSeams() {
        installFileDialogs();
        // A dynamic_cast on a pointer gives null for another type, so a wrong instance fails the
        // check instead of throwing.
        QVERIFY(dynamic_cast<DialogFilePicker*>(&FilePicker::instance()));
        QVERIFY(dynamic_cast<SaveAsShareService*>(&ShareService::instance()));
        // The seams are reached through static functions, so what was installed here would
        // otherwise remain in place after this test.
        FilePicker::install(nullptr);
        ShareService::install(nullptr);
    }
};

// The dialogs are widgets and need a QApplication, which the GUI-less main does not create.
QTEST_MAIN(TestFileDialogs)
#include "tst_file_dialogs.moc"
