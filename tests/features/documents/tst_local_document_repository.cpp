// Downloaded and viewed filing PDFs: one file per document, the box "documents", the private
// view folder and hostile identifiers.
#include "await_task.h"
#include "core/api/api_client.h"
#include "core/cache/hive_boxes.h"
#include "core/diagnostics/error_log.h"
#include "core/util/clock.h"
#include "fake_backend.h"
#include "features/documents/data/local_document_repository.h"
#include "platform/box_store/box_store.h"
#include "platform/preferences/preferences.h"
#include "recording_file_opener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// The fake backend serves these bytes and the tests compare them with the file on disk, so they
// show that a download is stored byte for byte.
const QByteArray kPdf = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << >>\n%%EOF\n";

// Malformed JSON is not reported here: the parser returns a null document, whose object() is
// empty, so a typo in a literal yields a filing without fields.
FilingItem filing(const char* json) {
    return FilingItem::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
}

// A file that cannot be opened reads as empty, so comparing with non-empty bytes also proves that
// the file exists. An expected empty result would not tell a missing file from an empty one.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Runs the repository against a fake HTTP backend and a fake opener, with all its files inside one
// temporary directory. Each test registers a reply, awaits a download or view task, then checks
// the result in several places: the returned value or exception, the files on disk, the documents
// box, the requests received and the paths handed to the opener. The store, backend and API client
// last for the whole run, while the repository is rebuilt for each test, so the shared state has
// to be emptied between tests.
class TestLocalDocumentRepository : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls the functions with TestCase in their names once for the whole run, and init()
    // and cleanup() around each test, including each row of a data-driven one.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void downloadSavesAndRecords();
    void secondDownloadReplacesFileAndRecord();
    void forCompanyListsLatestFirst();
    void nonPdfIsAFailure();
    // Qt Test pairs a function with its rows by the _data suffix, so the two names must change
    // together.
    void filingWithoutDocument_data();
    void filingWithoutDocument();
    void hostileIdentifiersStayInTheirFolder_data();
    void hostileIdentifiersStayInTheirFolder();
    void existingLinkIsNotFollowed();
    void backendFailureWritesNothing();
    void viewNames_data();
    void viewNames();
    void filingsOfOneDescriptionOpenAsTwoFiles();
    void aRefusedOpenIsAFailure();

private:
    // Nothing here creates this folder in advance. Tests of refused downloads rely on that: if it
    // exists afterwards, the repository made it too early.
    QString documentsRoot() const { return dir.filePath(QStringLiteral("Documents")); }
    QStringList filesUnder(const QString& path) const;

    // Declared first so that it is destroyed last: members go in reverse order, and the store, the
    // backend and the repository are released before the directory is deleted.
    QTemporaryDir dir;
    std::unique_ptr<BoxStore> store;
    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<LocalDocumentRepository> repo;
    // Shared by all tests. init() empties only its list of opened paths, so a test that changes
    // its answer must restore it.
    RecordingFileOpener opener;
};

void TestLocalDocumentRepository::initTestCase() {
    QVERIFY(dir.isValid());
    Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
    store = std::make_unique<BoxStore>(dir.filePath(QStringLiteral("boxes")));
    // The boxes are opened on the store just created, so the store must exist first and outlive
    // their use.
    HiveBoxes::openAll(*store);
    backend = std::make_unique<FakeBackend>();
    // The backend has to be listening before its base URL is given to the API client on the next
    // line.
    QVERIFY(backend->start());
    api = std::make_unique<ApiClient>(ApiClientOptions{backend->baseUrl()});
}

void TestLocalDocumentRepository::init() {
    ErrorLog::resetForTests();
    // The box stays open from test to test, so records left behind would break the checks for an
    // empty box or for exactly one record.
    HiveBoxes::documentsBox().clear();
    backend->clearRoutes();
    backend->clearRequests();
    repo = std::make_unique<LocalDocumentRepository>(*api);
    repo->setDocumentsFolder(documentsRoot());
    repo->setViewFolder(dir.filePath(QStringLiteral("private/viewed")));
    repo->setFileOpener(&opener);
    opener.opened.clear();
}

void TestLocalDocumentRepository::cleanup() {
    // The repository goes before the files it worked with are deleted.
    repo.reset();
    // An empty function takes the place of a fixed time set by a test, whose value must not leak
    // into the next one.
    Clock::setForTests({});
    // Everything but the store goes, links included.
    const auto entries =
        QDir(dir.path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QFileInfo& i : entries) {
        // The open store and the preferences file are in use until the end of the run, so they
        // must survive the sweep.
        if (i.fileName() == QLatin1String("boxes") || i.fileName() == QLatin1String("prefs.ini")) continue;
        // isDir() is also true for a link to a directory. Testing isSymLink() as well sends such a
        // link to QFile::remove, which deletes the link and leaves its target alone.
        if (i.isDir() && !i.isSymLink())
            QDir(i.filePath()).removeRecursively();
        else
            QFile::remove(i.filePath());
    }
}

// Tears down in the reverse order of use: the client before the backend it talks to, and the boxes
// before the store they were opened on.
void TestLocalDocumentRepository::cleanupTestCase() {
    api.reset();
    backend.reset();
    HiveBoxes::reset();
    store.reset();
    Preferences::useFile(QString());
}

// Walks the tree recursively and returns the paths of the files. A folder that does not exist
// gives an empty list, so callers may ask about a root that was never created.
QStringList TestLocalDocumentRepository::filesUnder(const QString& path) const {
    QStringList out;
    QDir root(path);
    const auto infos = root.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QFileInfo& i : infos) {
        // A link counts as an entry and is not entered; a link back to a parent folder would
        // otherwise make the recursion endless.
        if (i.isDir() && !i.isSymLink())
            out += filesUnder(i.filePath());
        else
            out.append(i.filePath());
    }
    return out;
}

void TestLocalDocumentRepository::downloadSavesAndRecords() {
    backend->on("GET", QStringLiteral("/documents/QmFsYW5jZQ/pdf"),
                FakeReply::text(kPdf, 200, "application/pdf"));
    const QDateTime now(QDate(2024, 6, 3), QTime(14, 5));
    // A fixed clock lets downloadedAt be compared exactly.
    Clock::setForTests([now] { return now; });
    const StoredDocument d = awaitTask(
        repo->download(QStringLiteral("01234567"),
                       filing(R"({"document_id": "QmFsYW5jZQ", "category": "accounts", "date": "2023-12-01",
                   "description": "Total exemption full accounts made up to 31 March 2023", "type": "AA"})")));
    // The path is made of the root, a "documents" folder, the company number and the document id
    // with ".pdf" added.
    const QString expected = documentsRoot() + QStringLiteral("/documents/01234567/QmFsYW5jZQ.pdf");
    QCOMPARE(d.localPath, expected);
    QCOMPARE(readFile(expected), kPdf);
    QCOMPARE(d.sizeBytes, kPdf.size());
    QCOMPARE(d.category, std::optional<QString>(QStringLiteral("accounts")));
    QCOMPARE(d.filingDate, std::optional<QDate>(QDate(2023, 12, 1)));
    QCOMPARE(d.downloadedAt, now);
    const QVariantMap stored = asStringKeyedMap(HiveBoxes::documentsBox().get(QStringLiteral("QmFsYW5jZQ")));
    // The count pins the stored layout: adding a field to the record means changing this number.
    // The next check shows that the record reads back equal to the value that download() returned.
    QCOMPARE(stored.size(), 8);
    QCOMPARE(StoredDocument::fromMap(stored), d);
}

void TestLocalDocumentRepository::secondDownloadReplacesFileAndRecord() {
    backend->on("GET", QStringLiteral("/documents/DOC1/pdf"), FakeReply::text(kPdf, 200, "application/pdf"));
    const FilingItem f = filing(R"({"document_id": "DOC1", "description": "Annual accounts"})");
    Clock::setForTests([] { return QDateTime(QDate(2024, 6, 3), QTime(9, 0)); });
    awaitTask(repo->download(QStringLiteral("01234567"), f));
    // A hundred extra bytes make the second reply differ in both size and content, so a stale file
    // or record would show.
    const QByteArray longer = kPdf + QByteArray(100, ' ');
    backend->on("GET", QStringLiteral("/documents/DOC1/pdf"),
                FakeReply::text(longer, 200, "application/pdf"));
    Clock::setForTests([] { return QDateTime(QDate(2024, 6, 4), QTime(9, 0)); });
    const StoredDocument second = awaitTask(repo->download(QStringLiteral("01234567"), f));
    // The file is found by company and document id and the record by document id, so repeating
    // both must overwrite and not add.
    QCOMPARE(filesUnder(documentsRoot()).size(), 1);
    QCOMPARE(HiveBoxes::documentsBox().size(), 1);
    QCOMPARE(second.sizeBytes, longer.size());
    QCOMPARE(repo->forCompany(QStringLiteral("01234567")), QList<StoredDocument>{second});
    QCOMPARE(readFile(second.localPath), longer);
}

// Writes records straight into the box, so that it can include one whose date does not parse. D
// belongs to another company and drops out; C (May) comes before A (January); B, with "garbled" as
// its date, falls back to 1 January 1970 and so sorts last.
void TestLocalDocumentRepository::forCompanyListsLatestFirst() {
    auto put = [](const char* id, const char* number, const char* at) {
        HiveBoxes::documentsBox().put(
            QString::fromLatin1(id),
            QVariantMap{{QStringLiteral("document_id"), QString::fromLatin1(id)},
                        {QStringLiteral("company_number"), QString::fromLatin1(number)},
                        {QStringLiteral("local_path"), QStringLiteral("/x")},
                        {QStringLiteral("downloaded_at"), QString::fromLatin1(at)}});
    };
    put("A", "01234567", "2024-01-01T10:00:00");
    put("B", "01234567", "garbled");
    put("C", "01234567", "2024-05-01T10:00:00");
    put("D", "07654321", "2024-06-01T10:00:00");
    const QList<StoredDocument> docs = repo->forCompany(QStringLiteral("01234567"));
    QStringList ids;
    for (const StoredDocument& d : docs) ids.append(d.documentId);
    QCOMPARE(ids, (QStringList{QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")}));
    QCOMPARE(docs.last().downloadedAt, QDateTime(QDate(1970, 1, 1), QTime(0, 0)));
    // The records carry no size or description, and reading them must yield zero and an empty
    // string, not fail.
    QCOMPARE(docs.last().sizeBytes, 0);
    QCOMPARE(docs.last().description, QString());
}

void TestLocalDocumentRepository::nonPdfIsAFailure() {
    // The status is 200, so the status alone cannot reveal that an error page came in place of the
    // document.
    backend->on(
        "GET", QStringLiteral("/documents/DOC1/pdf"),
        FakeReply::text("<html><body>Service temporarily unavailable</body></html>", 200, "text/html"));
    const FilingItem f = filing(R"({"document_id": "DOC1", "description": "Accounts"})");
    const DocumentError e = awaitFailure<DocumentError>(repo->download(QStringLiteral("01234567"), f));
    QVERIFY(e.message().contains(QStringLiteral("PDF")));
    QVERIFY(filesUnder(documentsRoot()).isEmpty());
    QVERIFY(HiveBoxes::documentsBox().isEmpty());
    // Viewing must refuse the same reply, and before the opener is called.
    awaitFailure<DocumentError>(repo->view(f));
    QVERIFY(opener.opened.isEmpty());
}

void TestLocalDocumentRepository::filingWithoutDocument_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("no id") << QByteArray(R"({"description": "Accounts"})");
    QTest::newRow("empty id") << QByteArray(R"({"document_id": ""})");
}

void TestLocalDocumentRepository::filingWithoutDocument() {
    QFETCH(QByteArray, json);
    const FilingItem f = FilingItem::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(awaitFailure<DocumentError>(repo->download(QStringLiteral("01234567"), f)).message(),
             QStringLiteral("This filing has no downloadable document."));
    QCOMPARE(awaitFailure<DocumentError>(repo->view(f)).message(),
             QStringLiteral("This filing has no viewable document."));
    // A missing or empty id has to be caught before anything is sent to the backend.
    QVERIFY(backend->requests().isEmpty());
}

// The climbing id is built to land on a known spot: from Documents/documents/01234567,
// "../../../evil" plus ".pdf" leads to evil.pdf directly in the temporary directory, which the
// test looks for. A backslash separates folders on Windows, and a colon there names a stream
// within a file.
void TestLocalDocumentRepository::hostileIdentifiersStayInTheirFolder_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("documentId");
    QTest::newRow("id climbing out") << QStringLiteral("01234567") << QStringLiteral("../../../evil");
    QTest::newRow("id of dots") << QStringLiteral("01234567") << QStringLiteral("..");
    QTest::newRow("id with backslash") << QStringLiteral("01234567") << QStringLiteral("..\\evil");
    QTest::newRow("id with stream colon") << QStringLiteral("01234567") << QStringLiteral("doc:stream");
    QTest::newRow("number climbing out") << QStringLiteral("../../x") << QStringLiteral("DOC1");
    QTest::newRow("number with slash") << QStringLiteral("01/2") << QStringLiteral("DOC1");
    QTest::newRow("empty number") << QString() << QStringLiteral("DOC1");
}

void TestLocalDocumentRepository::hostileIdentifiersStayInTheirFolder() {
    QFETCH(QString, number);
    QFETCH(QString, documentId);
    // The wildcard answers any document path with a valid PDF, so an identifier that slipped
    // through would be downloaded and leave traces, not merely fail for lack of a route.
    backend->on("GET", QStringLiteral("/documents/**"), FakeReply::text(kPdf, 200, "application/pdf"));
    FilingItem f;
    f.documentId = documentId;
    awaitFailure<DocumentError>(repo->download(number, f));
    // Calls the saving step directly, because download() fails earlier for these values. The step
    // must refuse them on its own too.
    QVERIFY_THROWS_EXCEPTION(DocumentError, repo->savePdfImpl(kPdf, number, documentId));
    QVERIFY(backend->requests().isEmpty());
    // The search covers the whole temporary directory, where the store and preferences files also
    // lie, hence the filter on ".pdf".
    QCOMPARE(filesUnder(dir.path()).filter(QStringLiteral(".pdf")), QStringList());
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("evil.pdf"))));
    QVERIFY(!QFileInfo::exists(documentsRoot()));
    QVERIFY(HiveBoxes::documentsBox().isEmpty());
}

void TestLocalDocumentRepository::existingLinkIsNotFollowed() {
    const QString outside = dir.filePath(QStringLiteral("precious.txt"));
    {
        // The inner scope closes the file, so its content is on disk before the download starts.
        QFile f(outside);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    const QString folder = documentsRoot() + QStringLiteral("/documents/01234567");
    QVERIFY(QDir().mkpath(folder));
    // The link sits exactly where the download will be saved. Writing through it would overwrite
    // precious.txt; the save must instead leave a regular file in the link's place.
    QVERIFY(QFile::link(outside, folder + QStringLiteral("/DOC1.pdf")));
    backend->on("GET", QStringLiteral("/documents/DOC1/pdf"), FakeReply::text(kPdf, 200, "application/pdf"));
    const StoredDocument d =
        awaitTask(repo->download(QStringLiteral("01234567"), filing(R"({"document_id": "DOC1"})")));
    QCOMPARE(readFile(outside), QByteArray("keep me"));
    QVERIFY(!QFileInfo(d.localPath).isSymLink());
    QCOMPARE(readFile(d.localPath), kPdf);

    // A company folder that is a link is refused.
    const QString linkedFolder = documentsRoot() + QStringLiteral("/documents/07654321");
    // The company folder now points at the temporary directory itself, so a save that followed it
    // would create DOC2.pdf there, which the last check rules out.
    QVERIFY(QFile::link(dir.path(), linkedFolder));
    QVERIFY_THROWS_EXCEPTION(DocumentError,
                             repo->savePdfImpl(kPdf, QStringLiteral("07654321"), QStringLiteral("DOC2")));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("DOC2.pdf"))));
}

void TestLocalDocumentRepository::backendFailureWritesNothing() {
    backend->onJson("GET", QStringLiteral("/documents/DOC1/pdf"),
                    QJsonObject{{QStringLiteral("message"), QStringLiteral("Register is busy")}}, 429);
    // A backend error reaches the caller as an ApiException with its status kept, not turned into
    // a DocumentError.
    const ApiException e = awaitFailure<ApiException>(
        repo->download(QStringLiteral("01234567"), filing(R"({"document_id": "DOC1"})")));
    QCOMPARE(e.statusCode(), 429);
    QVERIFY(HiveBoxes::documentsBox().isEmpty());
    // Even the folder must not appear, so it may be created only once a document has arrived.
    QVERIFY(!QFileInfo::exists(documentsRoot()));
}

// The expected name is the trimmed description with each slash turned into an underscore, then a
// space, the document id and ".pdf". A blank or missing description gives way to the type, and
// without a type to the word "filing".
void TestLocalDocumentRepository::viewNames_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("name");
    QTest::newRow("slashes become underscores")
        << QByteArray(R"({"document_id": "D", "description": " Accounts made up to 31/03/2023 "})")
        << QStringLiteral("Accounts made up to 31_03_2023 D.pdf");
    QTest::newRow("blank description, no type")
        << QByteArray(R"({"document_id": "D", "description": "  "})") << QStringLiteral("filing D.pdf");
    QTest::newRow("type when no description")
        << QByteArray(R"({"document_id": "D", "type": "AA"})") << QStringLiteral("AA D.pdf");
    QTest::newRow("an extension in the description stays inside the name")
        << QByteArray(R"({"document_id": "D", "description": "Scan.PDF"})") << QStringLiteral("Scan.PDF D.pdf");
    // Only the slashes change: the dots may stay, because without separators ".._.._etc_passwd" is
    // one plain file name.
    QTest::newRow("no climbing out") << QByteArray(
                                            R"({"document_id": "D", "description": "../../etc/passwd"})")
                                     << QStringLiteral(".._.._etc_passwd D.pdf");
}

// Filings share descriptions: two "Full accounts" open as two files, neither over the other.
void TestLocalDocumentRepository::filingsOfOneDescriptionOpenAsTwoFiles() {
    backend->on("GET", QStringLiteral("/documents/*/pdf"), FakeReply::text(kPdf, 200, "application/pdf"));
    awaitTask(repo->view(FilingItem::fromJson(QJsonDocument::fromJson(
        R"({"document_id": "A1", "description": "Full accounts"})").object())));
    awaitTask(repo->view(FilingItem::fromJson(QJsonDocument::fromJson(
        R"({"document_id": "B2", "description": "Full accounts"})").object())));
    QCOMPARE(opener.opened.size(), 2);
    // The names differ through the document id at their end, "A1" against "B2".
    QVERIFY(opener.opened.at(0) != opener.opened.at(1));
    QVERIFY(QFileInfo::exists(opener.opened.at(0)));
}

// Without a program for PDF files the user is told, and where the copy is.
void TestLocalDocumentRepository::aRefusedOpenIsAFailure() {
    backend->on("GET", QStringLiteral("/documents/D/pdf"), FakeReply::text(kPdf, 200, "application/pdf"));
    opener.answer = false;
    const QString written = dir.filePath(QStringLiteral("private/viewed/Full accounts D.pdf"));
    try {
        awaitTask(repo->view(FilingItem::fromJson(QJsonDocument::fromJson(
            R"({"document_id": "D", "description": "Full accounts"})").object())));
        // The answer is restored before QFAIL, which returns from the function at once; the catch
        // branch does the same before its QCOMPARE. Otherwise later tests would get refusals as
        // well.
        opener.answer = true;
        QFAIL("a refused open passed for success");
    } catch (const DocumentError& e) {
        opener.answer = true;
        QCOMPARE(e.message(),
                 QStringLiteral("No program on this computer opens PDF files. The PDF is at ") +
                     QDir::toNativeSeparators(written));
    }
    // The copy must remain after the refusal, since the message sends the user to it.
    QVERIFY(QFileInfo::exists(written));
}

void TestLocalDocumentRepository::viewNames() {
    QFETCH(QByteArray, json);
    QFETCH(QString, name);
    backend->on("GET", QStringLiteral("/documents/D/pdf"), FakeReply::text(kPdf, 200, "application/pdf"));
    awaitTask(repo->view(FilingItem::fromJson(QJsonDocument::fromJson(json).object())));
    const QString expected = dir.filePath(QStringLiteral("private/viewed/")) + name;
    // Comparing the whole list also proves that the opener was called exactly once.
    QCOMPARE(opener.opened, QStringList{expected});
    QCOMPARE(readFile(expected), kPdf);
    // Masks out the three listed permissions and expects none of them to be set. A folder with
    // mode 755 would fail, as it lets the group and others read; one with mode 700 passes.
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("private/viewed"))).permissions() &
                 (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
    QVERIFY(HiveBoxes::documentsBox().isEmpty());  // viewing records nothing
}

// No GUI application is needed, as the opener is a fake. The .moc include after it is required
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestLocalDocumentRepository)
#include "tst_local_document_repository.moc"
