// The filing history card: its subtitle and category chips, how rows read, the downloaded marks
// read from the document store, and downloading and viewing a filing's PDF.
#include "features/company/company_test_env.h"
#include "features/company/widgets/filing_history_list.h"
#include "features/company/widgets/filing_history_rows.h"
#include "features/documents/data/local_document_repository.h"
#include "recording_file_opener.h"
#include "velmora_design/chip.h"
#include "velmora_design/snack_bar.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// Kept as a string so the leading zero survives. The same value goes into the list, the stored
// records and the forCompany() lookups, so these have to agree for a download mark to appear.
const QString kNumberFilingHistoryList = QStringLiteral("01234567");
// A tiny PDF body that the repository accepts when it is served as application/pdf.
// viewFailureIsReported() sends an HTML reply instead to get the refusal.
const QByteArray kPdfFilingHistoryList = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << >>\n%%EOF\n";

// Builds a filing through the JSON parser instead of setting fields, so a test leaves a value out
// simply by omitting its key.
FilingItem filing(const char* json) {
    return FilingItem::fromJson(jsonObject(json));
}

// Tests address these filings by row number, so the order matters: row 0 is doc-a1, row 1 doc-c1,
// row 3 doc-o1, and row 4 has no document_id and so nothing to fetch. Two are accounts, one is a
// confirmation statement and two are officers, which gives the counts checked in
// chipsFilterByCategory(). Append new filings with care, as totals such as "2 of 5" and the list
// of marks depend on the size.
QList<FilingItem> fiveFilings() {
    return {
        filing(R"({"document_id":"doc-a1","date":"2024-03-05","category":"accounts","type":"AA",
                   "description":"Full accounts made up to 31 December 2023"})"),
        filing(
            R"({"document_id":"doc-c1","date":"2024-02-01","category":"confirmation-statement","type":"CS01",
                   "description":"Confirmation statement"})"),
        filing(R"({"document_id":"doc-a2","date":"2023-03-01","category":"accounts","type":"AA",
                   "description":"Micro accounts"})"),
        filing(R"({"document_id":"doc-o1","date":"2022-06-10","category":"officers","type":"AP01",
                   "description":"Appointment of a director"})"),
        filing(R"({"date":"2021-01-01","category":"officers","type":"TM01","description":"Termination"})"),
    };
}

// Adds "*" to the text of a checked chip, so one list comparison covers the wording, the order and
// the selection together. Filtering the result on "*" then shows that exactly one chip is
// selected.
QStringList chipTextsFilingHistoryList(const FilingHistoryList& list) {
    QStringList out;
    for (const velmora::Chip* c : list.chips())
        out.append(c->text() + (c->isChecked() ? QStringLiteral("*") : QString()));
    return out;
}

// Matches the whole label and gives nullptr when there is none. Callers click the result directly,
// so the text must be that of a chip the current filings produce.
velmora::Chip* chip(const FilingHistoryList& list, const QString& text) {
    for (velmora::Chip* c : list.chips())
        if (c->text() == text) return c;
    return nullptr;
}

// Reads the model attached to the view, so the titles are those left after the category filter, in
// display order.
QStringList rowTitles(const FilingHistoryList& list) {
    QStringList out;
    const QAbstractItemModel* m = list.listView()->model();
    for (int r = 0; r < m->rowCount(); ++r) out.append(m->index(r, 0).data().toString());
    return out;
}

}  // namespace

// Runs the real list widget against a fake backend, a document repository writing below the test
// environment's folder, and a recording opener in place of a PDF program. init() gives each test a
// fresh repository, make() builds the list in its own window, and the test then shows the window,
// clicks and waits for a signal before checking the state. The environment and the opener live
// across tests, so what a test changes in them has to be reset.
class TstFilingHistoryList : public QObject {
    Q_OBJECT
    std::unique_ptr<CompanyTestEnv> env;
    // Built on the environment's api object, so it must go before env does. Declaring it after env
    // gives that order on destruction too.
    std::unique_ptr<LocalDocumentRepository> documents;
    RecordingFileOpener opener;
    std::unique_ptr<QWidget> window;

    // The window owns the returned list, so the pointer is good until cleanup() or another make()
    // replaces the window. The window is left hidden so that a test can attach signal spies before
    // showing it.
    FilingHistoryList* make(QList<FilingItem> filings) {
        window = std::make_unique<QWidget>();
        // The host must be on the window before any action reports a message, because snack()
        // looks it up there and uses it directly.
        velmora::SnackBarHost::install(window.get());
        auto* list = new FilingHistoryList(QPointer<LocalDocumentRepository>(documents.get()), kNumberFilingHistoryList,
                                           std::move(filings), window.get());
        // The window has no layout, so the list needs its own size. It must be large enough for
        // the clicked rows to have a real rectangle inside the view.
        list->resize(700, 600);
        window->resize(700, 600);
        return list;
    }
    // Clicks a row's button as a user would.
    void click(FilingHistoryList* list, int row, QRect (*button)(const QRect&)) {
        QListView* view = list->listView();
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        // The button is found by calculation: the delegate's function turns the row's rectangle
        // into the button's, and the click lands at its centre. visualRect() uses viewport
        // coordinates, so the event goes to the viewport and not to the view itself.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button(rect).center());
    }
    QString snack() const { return velmora::SnackBarHost::find(window.get())->seenText(); }

private slots:
    void initTestCase() { env = std::make_unique<CompanyTestEnv>(); }
    void init() {
        // Comes first because the repository below is constructed from the environment's api.
        env->reset();
        documents = std::make_unique<LocalDocumentRepository>(*env->api);
        // Downloads and viewed copies get separate folders, both under the environment's
        // directory, so a run does not write to the user's own documents.
        documents->setDocumentsFolder(env->dir.filePath(QStringLiteral("Documents")));
        documents->setViewFolder(env->dir.filePath(QStringLiteral("viewed")));
        documents->setFileOpener(&opener);
        // The opener outlives a single test, so paths recorded by an earlier one would upset the
        // checks on how many files were opened.
        opener.opened.clear();
    }
    void cleanup() {
        // The list refers to the repository, so the widgets go first and the repository after
        // them.
        window.reset();
        documents.reset();
    }
    // This destroys the environment through the smart pointer, unlike env->reset() in init(),
    // which calls the environment's own method and keeps the object.
    void cleanupTestCase() { env.reset(); }

    void noFilings() {
        FilingHistoryList* list = make({});
        // isVisible() is true only when the parents are shown as well, so the check on the empty
        // message needs the window on screen.
        window->show();
        QCOMPARE(list->objectName(), QStringLiteral("filingHistoryList"));
        QCOMPARE(list->subtitleLabel()->text(), QStringLiteral("0 filings"));
        QVERIFY(list->findChild<QWidget*>(QStringLiteral("filingFilterBar"))->isHidden());
        QVERIFY(list->chips().isEmpty());
        QCOMPARE(list->findChild<QLabel*>(QStringLiteral("filingHistoryEmpty"))->text(),
                 QStringLiteral("No filings to show."));
        QVERIFY(list->findChild<QLabel*>(QStringLiteral("filingHistoryEmpty"))->isVisible());
        QVERIFY(list->isExpanded());
    }

    // The filter bar depends on categories, not on the number of filings: two filings without one
    // still leave it hidden, while both rows are listed.
    void filingsWithoutCategoryHaveNoFilterBar() {
        FilingHistoryList* list =
            make({filing(R"({"description":"One"})"), filing(R"({"description":"Two"})")});
        window->show();
        QVERIFY(list->findChild<QWidget*>(QStringLiteral("filingFilterBar"))->isHidden());
        QCOMPARE(rowTitles(*list), (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
        QCOMPARE(list->subtitleLabel()->text(), QStringLiteral("2 filings"));
        QVERIFY(list->findChild<QLabel*>(QStringLiteral("filingHistoryEmpty"))->isHidden());
    }

    void chipsFilterByCategory() {
        FilingHistoryList* list = make(fiveFilings());
        // Watches the model while chips and setFilings() change its rows, and turns a broken model
        // rule or a wrong row signal into a test failure.
        QAbstractItemModelTester tester(list->listView()->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        window->show();
        // Five filings share three categories, so there are four chips with "All" in front and
        // selected. The raw "confirmation-statement" is shown as "Confirmation Statement".
        QCOMPARE(chipTextsFilingHistoryList(*list),
                 (QStringList{QStringLiteral("All*"), QStringLiteral("Accounts"),
                              QStringLiteral("Confirmation Statement"), QStringLiteral("Officers")}));
        QCOMPARE(list->subtitleLabel()->text(), QStringLiteral("5 filings"));

        chip(*list, QStringLiteral("Accounts"))->click();
        QCOMPARE(list->subtitleLabel()->text(), QStringLiteral("2 of 5 filings"));
        QCOMPARE(rowTitles(*list), (QStringList{QStringLiteral("Full accounts made up to 31 December 2023"),
                                                QStringLiteral("Micro accounts")}));
        // Tapping the selected chip keeps it selected.
        chip(*list, QStringLiteral("Accounts"))->click();
        QCOMPARE(chipTextsFilingHistoryList(*list).filter(QStringLiteral("*")), QStringList{QStringLiteral("Accounts*")});
        QCOMPARE(list->subtitleLabel()->text(), QStringLiteral("2 of 5 filings"));

        // New filings from the page keep the selection.
        QList<FilingItem> more = fiveFilings();
        // A third accounts filing makes six in total, so with the Accounts chip still selected the
        // subtitle has to move from "2 of 5" to "3 of 6".
        more.append(
            filing(R"({"document_id":"doc-a3","category":"accounts","description":"Dormant accounts"})"));
        list->setFilings(more);
        QCOMPARE(list->subtitleLabel()->text(), QStringLiteral("3 of 6 filings"));
        QCOMPARE(chipTextsFilingHistoryList(*list).filter(QStringLiteral("*")), QStringList{QStringLiteral("Accounts*")});

        chip(*list, QStringLiteral("All"))->click();
        // With "All" selected nothing is filtered out, so the subtitle returns to the plain total
        // without "of".
        QCOMPARE(list->subtitleLabel()->text(), QStringLiteral("6 filings"));
        QCOMPARE(rowTitles(*list).size(), 6);
    }

    void rowText_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("accountsIcon");
        QTest::newRow("description, date and category")
            << QByteArray(R"({"description":"Statement","type":"CS01","date":"2024-03-05",
                             "category":"confirmation-statement"})")
            << "Statement"
            << "5 Mar 2024 · Confirmation Statement" << false;
        // With no date the subtitle is the category alone, with no separator left in front of it.
        QTest::newRow("type when no description")
            << QByteArray(R"({"type":"AA","category":"accounts"})") << "AA"
            << "Accounts" << true;
        // An empty description counts as missing, and there is no type to fall back on, so the
        // fixed word is used.
        QTest::newRow("Filing when neither")
            << QByteArray(R"({"description":"","date":"2020-01-31"})") << "Filing"
            << "31 Jan 2020" << false;
        // The title must come through with its tags unchanged. With neither date nor category the
        // subtitle is empty.
        QTest::newRow("markup stays text")
            << QByteArray(R"({"description":"<b>bold</b>"})") << "<b>bold</b>" << QString() << false;
    }
    void rowText() {
        QFETCH(QByteArray, json);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(bool, accountsIcon);
        FilingHistoryList* list = make({filing(json.constData())});
        const QModelIndex i = list->listView()->model()->index(0, 0);
        QCOMPARE(i.data().toString(), title);
        QCOMPARE(i.data(FilingHistoryModel::SubtitleRole).toString(), subtitle);
        QCOMPARE(i.data(FilingHistoryModel::AccountsRole).toBool(), accountsIcon);
        // None of the data rows has a document_id, so this holds for all of them whatever their
        // text.
        QVERIFY(!i.data(FilingHistoryModel::HasDocumentRole).toBool());
    }

    // Puts records straight into the store before the list exists, as if saved in an earlier
    // session, and checks which rows get marked.
    void earlierDownloadIsMarkedOnceShown() {
        StoredDocument stored;
        stored.documentId = QStringLiteral("doc-c1");
        stored.companyNumber = kNumberFilingHistoryList;
        stored.description = QStringLiteral("Confirmation statement");
        // The test creates no file at this path, so the mark comes from the stored record alone.
        stored.localPath = env->dir.filePath(QStringLiteral("Documents/old.pdf"));
        HiveBoxes::documentsBox().put(stored.documentId, stored.toMap());
        StoredDocument otherCompany = stored;
        // doc-a1 is also the id of row 0, but this record belongs to another company. Matching on
        // the document id alone would wrongly mark that row.
        otherCompany.documentId = QStringLiteral("doc-a1");
        otherCompany.companyNumber = QStringLiteral("99999999");
        HiveBoxes::documentsBox().put(otherCompany.documentId, otherCompany.toMap());

        FilingHistoryList* list = make(fiveFilings());
        QSignalSpy loaded(list, &FilingHistoryList::downloadedLoaded);
        window->show();
        // wait() counts only signals sent after it is called, so this also requires the marks to
        // load after show() has returned, not during it.
        QVERIFY(loaded.wait());
        QCOMPARE(list->downloadedDocuments(), QSet<QString>{QStringLiteral("doc-c1")});
        const QAbstractItemModel* m = list->listView()->model();
        QList<bool> marks;
        for (int r = 0; r < m->rowCount(); ++r)
            marks.append(m->index(r, 0).data(FilingHistoryModel::DownloadedRole).toBool());
        // Only row 1, doc-c1, is marked; row 0 stays clear despite the other company's record for
        // doc-a1.
        QCOMPARE(marks, (QList<bool>{false, true, false, false, false}));
        QCOMPARE(FilingRowDelegate::downloadToolTip(true), QStringLiteral("Downloaded"));
        QCOMPARE(FilingRowDelegate::downloadToolTip(false), QStringLiteral("Download PDF"));
    }

    void downloadSavesAndMarks() {
        // The 200 ms delay keeps the request open long enough for the busy state to be seen
        // between the click and the reply.
        env->backend.on("GET", QStringLiteral("/documents/doc-a1/pdf"),
                        FakeReply::text(kPdfFilingHistoryList, 200, "application/pdf").after(std::chrono::milliseconds(200)));
        FilingHistoryList* list = make(fiveFilings());
        window->show();
        QSignalSpy finished(list, &FilingHistoryList::documentActionFinished);
        click(list, 0, &FilingRowDelegate::downloadButtonRect);
        // Checked without waiting, so the filing must become busy within the click itself.
        QCOMPARE(list->busyDocuments(), QSet<QString>{QStringLiteral("doc-a1")});
        QVERIFY(list->listView()->model()->index(0, 0).data(FilingHistoryModel::BusyRole).toBool());
        QVERIFY(finished.wait(10000));
        QVERIFY(list->busyDocuments().isEmpty());
        QCOMPARE(list->downloadedDocuments(), QSet<QString>{QStringLiteral("doc-a1")});
        QVERIFY(list->listView()->model()->index(0, 0).data(FilingHistoryModel::DownloadedRole).toBool());
        // The message says where the copy went.
        QCOMPARE(snack(), QStringLiteral("Saved to this device: ") +
                              QDir::toNativeSeparators(documents->forCompany(kNumberFilingHistoryList).first().localPath));
        // It stays, with its close button, until the path has been read.
        QVERIFY(velmora::SnackBarHost::find(window.get())->currentDurationMs() >= velmora::kLastingSnackMs);
        QCOMPARE(documents->forCompany(kNumberFilingHistoryList).size(), 1);

        // A downloaded filing can be fetched again.
        click(list, 0, &FilingRowDelegate::downloadButtonRect);
        QVERIFY(finished.wait(10000));
        // Two requests show that the second click went back to the server instead of reusing the
        // saved copy. The second wait() needs a new signal, so the first download's signal cannot
        // satisfy it.
        QCOMPARE(env->backend.count("GET", QStringLiteral("/documents/doc-a1/pdf")), 2);
    }

    void downloadFailureLeavesTheFilingReady() {
        // The server's own message from the JSON body must reach the user after "Download failed:
        // ", even though the status is 502.
        env->backend.onJson("GET", QStringLiteral("/documents/doc-c1/pdf"),
                            QJsonObject{{QStringLiteral("message"), QStringLiteral("Register unavailable")}},
                            502);
        FilingHistoryList* list = make(fiveFilings());
        window->show();
        QSignalSpy finished(list, &FilingHistoryList::documentActionFinished);
        click(list, 1, &FilingRowDelegate::downloadButtonRect);
        QVERIFY(finished.wait(10000));
        QCOMPARE(snack(), QStringLiteral("Download failed: Register unavailable"));
        QVERIFY(list->busyDocuments().isEmpty());
        QVERIFY(list->downloadedDocuments().isEmpty());
        // A failed download leaves no record either, so the filing would not appear as downloaded
        // when the list is next built.
        QVERIFY(documents->forCompany(kNumberFilingHistoryList).isEmpty());
    }

    void viewOpensTheFetchedCopy() {
        env->backend.on("GET", QStringLiteral("/documents/doc-o1/pdf"),
                        FakeReply::text(kPdfFilingHistoryList, 200, "application/pdf"));
        FilingHistoryList* list = make(fiveFilings());
        window->show();
        QSignalSpy finished(list, &FilingHistoryList::documentActionFinished);
        click(list, 3, &FilingRowDelegate::viewButtonRect);
        QVERIFY(finished.wait(10000));
        // Exactly one call to the opener, which records the file instead of starting a program.
        QCOMPARE(opener.opened.size(), 1);
        QVERIFY(list->busyDocuments().isEmpty());
        // Viewing is not downloading.
        QVERIFY(list->downloadedDocuments().isEmpty());
    }

    void aPdfNoProgramOpensIsReported() {
        env->backend.on("GET", QStringLiteral("/documents/doc-o1/pdf"),
                        FakeReply::text(kPdfFilingHistoryList, 200, "application/pdf"));
        // Makes the opener report failure, so the fetch succeeds and only the opening step fails.
        opener.answer = false;
        FilingHistoryList* list = make(fiveFilings());
        window->show();
        QSignalSpy finished(list, &FilingHistoryList::documentActionFinished);
        click(list, 3, &FilingRowDelegate::viewButtonRect);
        QVERIFY(finished.wait(10000));
        // init() clears the opened paths but not this answer, so it is put back before the message
        // checks, which leave the function if they fail.
        opener.answer = true;
        // Only the start is compared because the path that follows depends on the test folder.
        QVERIFY(snack().startsWith(
            QStringLiteral("Could not open PDF: No program on this computer opens PDF files. The PDF is at ")));
        QVERIFY(velmora::SnackBarHost::find(window.get())->currentDurationMs() >= velmora::kLastingSnackMs);
        QVERIFY(list->busyDocuments().isEmpty());
    }

    void viewFailureIsReported() {
        // The status is 200, so success alone is not enough: a reply that is not a PDF must be
        // refused before the opener is called.
        env->backend.on("GET", QStringLiteral("/documents/doc-o1/pdf"),
                        FakeReply::text("<html>", 200, "text/html"));
        FilingHistoryList* list = make(fiveFilings());
        window->show();
        QSignalSpy finished(list, &FilingHistoryList::documentActionFinished);
        click(list, 3, &FilingRowDelegate::viewButtonRect);
        QVERIFY(finished.wait(10000));
        QCOMPARE(snack(), QStringLiteral("Could not open PDF: The server did not send a PDF document."));
        QVERIFY(opener.opened.isEmpty());
        QVERIFY(list->busyDocuments().isEmpty());
    }

    // Row 4 has no document_id. Clicking where its two buttons would be must neither mark it busy
    // nor send a request.
    void filingWithoutDocumentOffersNothing() {
        FilingHistoryList* list = make(fiveFilings());
        window->show();
        click(list, 4, &FilingRowDelegate::downloadButtonRect);
        click(list, 4, &FilingRowDelegate::viewButtonRect);
        QVERIFY(list->busyDocuments().isEmpty());
        QVERIFY(env->backend.requests().isEmpty());
    }

    void headingFoldsTheList() {
        FilingHistoryList* list = make(fiveFilings());
        window->show();
        // The first click folds the list and the second restores it. The window is shown
        // beforehand because isVisible() on the view would otherwise be false in both states.
        QTest::mouseClick(list->findChild<QWidget*>(QStringLiteral("filingHistoryHeading")), Qt::LeftButton);
        QVERIFY(!list->isExpanded());
        QVERIFY(!list->listView()->isVisible());
        QTest::mouseClick(list->findChild<QWidget*>(QStringLiteral("filingHistoryHeading")), Qt::LeftButton);
        QVERIFY(list->isExpanded());
        QVERIFY(list->listView()->isVisible());
    }
};

// Supplies main() with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstFilingHistoryList)
#include "tst_filing_history_list.moc"
