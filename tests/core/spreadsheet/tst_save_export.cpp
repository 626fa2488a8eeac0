/*
 * Checks how an export gets its file name, where its bytes are written and how the result of
 * sharing comes back. cleanExportFileName is tested directly. The other tests await saveExportImpl
 * with a RecordingShareService installed, which keeps each request and answers with a set outcome
 * or error. The file can then be inspected at the path the service was offered. The installed
 * service is shared state, so cleanup clears it after each test.
 */
#include "await_task.h"
#include "core/util/spreadsheet.h"
#include "recording_share_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace kelvanto;
using kelvanto::test::awaitFailure;
using kelvanto::test::awaitTask;
using kelvanto::test::RecordingShareService;

namespace {

const QString kXlsx = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");

// An unopenable file reads as empty, so a missing export shows up as a mismatch with the expected
// bytes, none of which are empty here.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// saveExportImpl: a cleaned name in a private folder, then offered through the share seam.
class TestSaveExport : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { ShareService::install(nullptr); }

    void cleansNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QString>("cleaned");
        // The colon and the slash each become one underscore, while the space after the colon
        // stays.
        QTest::newRow("separators and colons") << QStringLiteral("Acme: results/2024.xlsx") << kXlsx
                                               << QStringLiteral("Acme_ results_2024.xlsx");
        QTest::newRow("allowed characters kept")
            << QStringLiteral("My group_1-final.v2.csv") << QStringLiteral("text/csv")
            << QStringLiteral("My group_1-final.v2.csv");
        // Characters are counted, not UTF-8 bytes: ë, ’ and £ take seven bytes together but give
        // three underscores.
        QTest::newRow("each character replaced")
            << QString::fromUtf8("Zoë’s £.xlsx") << kXlsx << QStringLiteral("Zo__s _.xlsx");
        // The dots are kept and the slashes are not, so the result is a single path component that
        // cannot lead to another folder. No extension is added to a name that is not empty, even
        // though the type is text/csv.
        QTest::newRow("climbing out stays inside")
            << QStringLiteral("../../etc/passwd") << QStringLiteral("text/csv")
            << QStringLiteral(".._.._etc_passwd");
        QTest::newRow("backslashes") << QStringLiteral("..\\x.csv") << QStringLiteral("text/csv")
                                     << QStringLiteral(".._x.csv");
        // An empty name, "." and ".." cannot name a file, so "export" takes their place, with an
        // extension chosen from the MIME type.
        QTest::newRow("empty") << QString() << kXlsx << QStringLiteral("export.xlsx");
        QTest::newRow("dot") << QStringLiteral(".") << QStringLiteral("text/csv")
                             << QStringLiteral("export.csv");
        // The PDF type gets no extension, so the replacement name stays bare.
        QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("application/pdf")
                                 << QStringLiteral("export");
    }
    void cleansNames() {
        QFETCH(QString, name);
        QFETCH(QString, mimeType);
        QFETCH(QString, cleaned);
        QCOMPARE(cleanExportFileName(name, mimeType), cleaned);
    }

    void writesPrivatelyAndOffersTheFile() {
        RecordingShareService* share = RecordingShareService::install();
        const QByteArray bytes("PK\x03\x04 workbook bytes");
        const ShareResult saved =
            awaitTask(saveExportImpl(bytes, QStringLiteral("Acme: results/2024.xlsx"), kXlsx));
        QCOMPARE(saved.outcome, ShareOutcome::shared);

        QCOMPARE(share->requests.size(), 1);
        const ShareRequest request = share->requests.first();
        QCOMPARE(request.mimeType, kXlsx);
        QCOMPARE(request.subject, QStringLiteral("Kelvanto import export"));
        const QFileInfo file(request.filePath);
        QCOMPARE(file.fileName(), QStringLiteral("Acme_ results_2024.xlsx"));
        // The file is read after the task has finished, so it must outlive the call that wrote it.
        QCOMPARE(fileBytes(request.filePath), bytes);
        QCOMPARE(saved.savedPath, request.filePath);  // where the share service says it went

        // The folder is the user's alone, under an unguessable name.
        const QFileInfo folder(file.absolutePath());
        // Masking keeps just the group and other bits, and the comparison wants none of them set.
        // The owner's bits are not tested.
        QCOMPARE(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                         QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
        // The run of X is the placeholder in a temporary folder's name; finding it still there
        // would mean that no random part was filled in.
        QVERIFY(folder.fileName() != QLatin1String("kelvanto-export-XXXXXX"));
        // The file must not lie directly in the system's temporary folder, which other users may
        // share.
        QVERIFY(folder.absoluteFilePath() != QDir(QDir::tempPath()).absolutePath());
    }

    void sameNameIsOverwritten() {
        RecordingShareService* share = RecordingShareService::install();
        // The first content has 21 bytes and the second 6, so writing without truncating would
        // leave a tail and fail the last comparison.
        awaitTask(saveExportImpl(QByteArray("first, longer content"), QStringLiteral("same.csv"),
                                 QStringLiteral("text/csv")));
        awaitTask(
            saveExportImpl(QByteArray("second"), QStringLiteral("same.csv"), QStringLiteral("text/csv")));
        QCOMPARE(share->requests.size(), 2);
        // Equal paths show that both calls used the same private folder, so a later export
        // replaces an earlier one of the same name.
        QCOMPARE(share->requests[0].filePath, share->requests[1].filePath);
        QCOMPARE(fileBytes(share->requests[1].filePath), QByteArray("second"));
    }

    void dismissingTheDialogIsNoFailure() {
        RecordingShareService* share = RecordingShareService::install();
        share->nextOutcome = ShareOutcome::dismissed;
        // Closing the dialog is an outcome to be returned, not an exception, so callers need not
        // catch anything for it.
        QCOMPARE(
            awaitTask(saveExportImpl(QByteArray("x"), QStringLiteral("a.csv"), QStringLiteral("text/csv")))
                .outcome,
            ShareOutcome::dismissed);
    }

    void shareFailureReachesTheCaller() {
        RecordingShareService* share = RecordingShareService::install();
        share->nextError = QStringLiteral("Could not save to /read-only/a.csv: Permission denied");
        const ShareError e = awaitFailure<ShareError>(
            saveExportImpl(QByteArray("x"), QStringLiteral("a.csv"), QStringLiteral("text/csv")));
        // The service's message must arrive unaltered, as it names the path and the reason.
        QCOMPARE(e.message(), QStringLiteral("Could not save to /read-only/a.csv: Permission denied"));
    }

    void withoutAShareServiceItFails() {
        // cleanup leaves no service either, but clearing it here keeps the test independent of
        // that.
        ShareService::install(nullptr);
        const ShareError e = awaitFailure<ShareError>(
            saveExportImpl(QByteArray("x"), QStringLiteral("a.csv"), QStringLiteral("text/csv")));
        QCOMPARE(e.message(), QStringLiteral("This system cannot share files."));
    }
};

QTEST_GUILESS_MAIN(TestSaveExport)
#include "tst_save_export.moc"
