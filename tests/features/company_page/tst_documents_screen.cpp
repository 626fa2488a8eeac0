// The accounts documents screen as a user meets it: the list, view and download, reading the
// figures from a page range, the messages of failures and the figures handed back on leaving.
#include "timeline_env.h"

#include "core/api/api_exception.h"
#include "core/help/help_button.h"
#include "core/nav/top_bar.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/state_view.h"
#include "features/documents/data/local_document_repository.h"
#include "features/documents/documents_screen.h"
#include "features/documents/widgets/document_row.h"
#include "features/documents/widgets/page_choice_dialog.h"
#include "recording_file_opener.h"
#include "velmora_design/busy_indicator.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// Kept as text because the leading zero belongs to the number and has to reappear in the request
// paths, the queries and the folder names checked below.
const QString kNumberDocumentsScreen = QStringLiteral("01234567");
const QString kFilings = QStringLiteral("/companies/01234567/filing-history");
const QByteArray kPdf = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << >>\n%%EOF\n";

// Of these five filings only DOCA and DOCB may be listed. DOCC is in another category, one
// accounts filing has no document id and another has an empty one. DOCB has an empty description,
// so its row has to fall back to the title "Accounts".
const char* kHistory = R"({"items": [
    {"document_id": "DOCA", "date": "2024-01-10", "category": "accounts", "type": "AA",
     "description": "Full accounts made up to 31 March 2023"},
    {"document_id": "DOCC", "date": "2023-11-01", "category": "confirmation-statement", "description": "Confirmation"},
    {"date": "2023-06-10", "category": "accounts", "description": "No document"},
    {"document_id": "", "category": "accounts", "description": "Empty document id"},
    {"document_id": "DOCB", "date": "2023-01-12", "category": "accounts", "description": ""}]})";

// Builds a reading with a single period. The tests use it in two ways: as the backend's reply to a
// reading request and, after passing through AccountsSummary, as an entry stored by an earlier
// run.
QJsonObject readingOf(const char* madeUpTo, double turnover) {
    return QJsonObject{{QStringLiteral("available"), true},
                       {QStringLiteral("currency"), QStringLiteral("GBP")},
                       {QStringLiteral("periods"),
                        QJsonArray{QJsonObject{{QStringLiteral("made_up_to"), QString::fromLatin1(madeUpTo)},
                                               {QStringLiteral("turnover"), turnover},
                                               {QStringLiteral("source"), QStringLiteral("pdf")}}}}};
}

// Shared between the coroutine that waits for the screen and the test. The result alone cannot
// tell a screen that is still open from one that returned no figures, so done marks the return.
struct Opened {
    bool done = false;
    std::optional<AccountsSummary> result;
};

// The repositories and the state are taken by value, because a coroutine goes on after its caller
// has moved on and a reference could then point to something gone. The shared state stays alive as
// long as either side holds it.
QCoro::Task<void> runScreen(QWidget* context, QPointer<LocalDocumentRepository> documents,
                            QPointer<BackendCompanyRepository> companies, std::shared_ptr<Opened> state) {
    // The result is stored before done is set, so a test that has waited for done can read the
    // result at once.
    state->result = co_await openDocumentsScreen(context, documents, companies, kNumberDocumentsScreen);
    state->done = true;
}

// Gives null when the document is not listed, so it suits only ids the served history is known to
// show.
DocumentRow* rowOf(DocumentsScreen* screen, const QString& id) {
    for (DocumentRow* r : screen->rows())
        if (r->documentId() == id) return r;
    return nullptr;
}

}  // namespace

class TestDocumentsScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<TimelineEnv> env;
    // Rebuilt for each test and released in cleanup, while the API client from env that it is
    // built on still exists.
    std::unique_ptr<LocalDocumentRepository> documents;
    RecordingFileOpener opener;
    std::shared_ptr<Opened> opened;

    // The first folder is the one set in init; the lower-case documents folder, the company number
    // and the file name are the layout the repository is expected to add. For DOCA the path ends
    // in Documents/documents/01234567/DOCA.pdf.
    QString savedPath(const QString& id) const {
        return env->dir.filePath(QStringLiteral("Documents/documents/01234567/") + id +
                                 QStringLiteral(".pdf"));
    }

    // Sets up the filing list and one PDF reply for whatever document id is asked for. Tests that
    // need a failure or a reading for DOCA register those after calling this.
    void serveHistory(const char* json = kHistory) {
        env->backend.onJson("GET", kFilings, jsonObject(json));
        env->backend.on("GET", QStringLiteral("/documents/*/pdf"),
                        FakeReply::text(kPdf, 200, "application/pdf"));
    }

    // Opens the screen as the company page does and waits for its first load.
    DocumentsScreen* open() {
        // A new state for each opening, so the outcome of an earlier screen cannot be taken for
        // this one's.
        opened = std::make_shared<Opened>();
        // Not awaited: the call runs up to the first point where it has to wait and is carried on
        // by the event loop in the waits below. It finishes only when the screen is left.
        runScreen(env->home, documents.get(), env->repo.get(), opened);
        DocumentsScreen* screen = nullptr;
        // The cast gives null until the documents screen is the current page, so the condition
        // both waits for the screen and stores it.
        if (!QTest::qWaitFor(
                [&] { return (screen = qobject_cast<DocumentsScreen*>(env->nav->current())) != nullptr; },
                5000))
            return nullptr;
        // Only the end of loading is waited for, not its success, so a screen showing an error is
        // returned as well. Null means one of the two waits ran out.
        if (!QTest::qWaitFor([&] { return !screen->isLoading(); }, 5000)) return nullptr;
        return screen;
    }

    // The spy has to exist before the action runs, since the signal may be sent during it. Waiting
    // alone would then miss it and run into the time limit, so signals already recorded are
    // checked first.
    static bool finishes(DocumentsScreen* screen, const std::function<void()>& action) {
        QSignalSpy done(screen, &DocumentsScreen::documentActionFinished);
        action();
        // An action answered at once (a dialog answered by the hook) has finished already.
        return !done.isEmpty() || done.wait(5000);
    }

private slots:
    // The environment is built once for the whole class and only reset between tests, so the tests
    // share one backend and one window set-up.
    void initTestCase() { env = std::make_unique<TimelineEnv>(); }
    void init() {
        env->reset();
        opener.opened.clear();
        // A new repository for each test, so nothing it held in memory carries over. Its folders
        // lie inside the environment's own directory, which keeps the user's documents untouched,
        // and the recording opener stands in for the program that would show a PDF.
        documents = std::make_unique<LocalDocumentRepository>(*env->api);
        documents->setDocumentsFolder(env->dir.filePath(QStringLiteral("Documents")));
        documents->setViewFolder(env->dir.filePath(QStringLiteral("viewed")));
        documents->setFileOpener(&opener);
        QVERIFY(env->showWindow());
    }
    void cleanup() {
        // The window closes first because the open screen was given a pointer to the repository
        // that is released next.
        env->closeWindow();
        documents.reset();
    }
    void cleanupTestCase() { env.reset(); }

    void listsAccountsFilingsThatHaveADocument() {
        // Stored before the screen opens, as if DOCB had been read in an earlier run. The entry
        // carries the company number beside the summary, and the row must then show "Parsed"
        // without a request to read it.
        HiveBoxes::parsedAccountsBox().put(
            QStringLiteral("DOCB"),
            QVariantMap{{QStringLiteral("companyNumber"), kNumberDocumentsScreen},
                        {QStringLiteral("summary"),
                         AccountsSummary::fromJson(readingOf("2022-03-31", 1000)).toMap()}});
        serveHistory();
        DocumentsScreen* screen = open();
        QVERIFY(screen);
        QCOMPARE(screen->topBar()->title(), QStringLiteral("Accounts documents"));
        QCOMPARE(screen->findChild<HelpButton*>()->content().sections.size(), 5);
        const QList<DocumentRow*> rows = screen->rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0)->titleLabel()->text(), QStringLiteral("Full accounts made up to 31 March 2023"));
        QCOMPARE(rows.at(0)->findChild<QLabel*>(QStringLiteral("documentDate"))->text(),
                 QStringLiteral("10 Jan 2024"));
        QCOMPARE(rows.at(1)->titleLabel()->text(), QStringLiteral("Accounts"));
        // Read in an earlier run: "Parsed" at once.
        QVERIFY(rows.at(1)->parsedButton()->isVisible());
        QVERIFY(!rows.at(1)->parseButton()->isVisible());
        QVERIFY(rows.at(0)->parseButton()->isVisible());
        // DOCA is listed but has not been read, so only DOCB may appear among the readings.
        QCOMPARE(screen->readingIds(), QList<QString>{QStringLiteral("DOCB")});
    }

    // The history itself is not empty, but one filing is in another category and the other has no
    // document. Having nothing left to list must lead to the empty view and not to an error.
    void noAccountsDocumentShowsTheEmptyView() {
        serveHistory(R"({"items": [{"document_id": "DOCC", "category": "confirmation-statement"},
                                   {"category": "accounts", "description": "No document"}]})");
        DocumentsScreen* screen = open();
        QVERIFY(screen);
        QCOMPARE(screen->stateView()->face(), StateFace::empty);
        auto* empty = qobject_cast<EmptyState*>(screen->stateView()->currentWidget());
        QVERIFY(empty);
        QCOMPARE(empty->title(), QStringLiteral("No accounts documents"));
    }

    void failedLoadOffersRetry() {
        // The list request fails with status 500. Loading still ends, so open returns the screen
        // and the error view can be examined.
        env->backend.onJson("GET", kFilings, QJsonObject{{QStringLiteral("message"), QStringLiteral("Down")}},
                            500);
        DocumentsScreen* screen = open();
        QVERIFY(screen);
        QCOMPARE(screen->stateView()->face(), StateFace::error);
        // Puts a good reply in place before the retry is pressed; the same request then succeeds
        // and the two rows appear.
        serveHistory();
        // Created after the first load has ended, so the signal it waits for belongs to the retry.
        QSignalSpy loaded(screen, &DocumentsScreen::loadFinished);
        QTest::mouseClick(
            screen->stateView()->currentWidget()->findChild<QPushButton*>(QStringLiteral("stateRetry")),
            Qt::LeftButton);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(screen->rows().size(), 2);
    }

    void downloadSavesACopy() {
        serveHistory();
        DocumentsScreen* screen = open();
        QVERIFY(screen);
        DocumentRow* a = rowOf(screen, QStringLiteral("DOCA"));
        DocumentRow* b = rowOf(screen, QStringLiteral("DOCB"));
        // Uses its own spy instead of finishes, because the row has to be looked at between the
        // click and the end of the download.
        QSignalSpy done(screen, &DocumentsScreen::documentActionFinished);
        QTest::mouseClick(a->downloadButton(), Qt::LeftButton);
        // While it runs the row shows only its spinner; the other row stays usable.
        QVERIFY(a->busyIndicator()->isVisible());
        QVERIFY(!a->viewButton()->isVisible() && !a->downloadButton()->isVisible() &&
                !a->parseButton()->isVisible());
        QVERIFY(b->viewButton()->isVisible() && b->viewButton()->isEnabled());
        QVERIFY(done.wait(5000));
        // The message shows the path with the separators of the platform, so the expected text is
        // converted in the same way.
        QCOMPARE(env->nextSnack(),
                 QStringLiteral("Saved to this device: ") + QDir::toNativeSeparators(savedPath(QStringLiteral("DOCA"))));
        QVERIFY(a->downloadButton()->isVisible());
        QVERIFY(!a->busyIndicator()->isVisible());
        // The copy has to exist on disk and also be known to the repository under the company's
        // number, which the next check asks for.
        QVERIFY(QFileInfo::exists(savedPath(QStringLiteral("DOCA"))));
        QCOMPARE(documents->forCompany(kNumberDocumentsScreen).size(), 1);
    }

    void viewOpensThePdf() {
        serveHistory();
        DocumentsScreen* screen = open();
        QVERIFY(screen);
        QVERIFY(finishes(screen, [&] {
            QTest::mouseClick(rowOf(screen, QStringLiteral("DOCA"))->viewButton(), Qt::LeftButton);
        }));
        QCOMPARE(opener.opened.size(), 1);
        // The copy opened for viewing is named after the filing's title followed by the document
        // id, so the viewer shows something readable and two filings with the same title do not
        // share a name.
        QCOMPARE(QFileInfo(opener.opened.first()).fileName(),
                 QStringLiteral("Full accounts made up to 31 March 2023 DOCA.pdf"));
        QVERIFY(!env->snacks()->isShowing());
    }

    // Status 500 passes on the server's own message after a phrase for the action, as in "Parse
    // failed: Boom". For 404 and 429 a fixed sentence takes its place, and "Boom" must not appear.
    void failuresAreReportedKindly_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("view refused by the server")
            << QStringLiteral("view") << 500 << QStringLiteral("Could not open PDF: Boom");
        QTest::newRow("download of a document the register lacks")
            << QStringLiteral("download") << 404
            << QStringLiteral("That document isn’t available from Companies House.");
        QTest::newRow("reading while the register is busy")
            << QStringLiteral("parse") << 429
            << QStringLiteral(
                   "Companies House is busy right now (its rate limit) — wait a minute or two and try "
                   "again.");
        QTest::newRow("reading refused by the server")
            << QStringLiteral("parse") << 500 << QStringLiteral("Parse failed: Boom");
    }
    void failuresAreReportedKindly() {
        QFETCH(QString, action);
        QFETCH(int, status);
        QFETCH(QString, expected);
        serveHistory();
        const QJsonObject boom{{QStringLiteral("message"), QStringLiteral("Boom")}};
        // Both requests are made to fail, so the same set-up serves the three actions whichever of
        // them a row performs.
        env->backend.onJson("GET", QStringLiteral("/documents/DOCA/pdf"), boom, status);
        env->backend.onJson("GET", QStringLiteral("/documents/DOCA/accounts"), boom, status);
        DocumentsScreen* screen = open();
        QVERIFY(screen);
        DocumentRow* row = rowOf(screen, QStringLiteral("DOCA"));
        // Only the reading asks for pages, so only the parse rows use this answer: start at page 3
        // and read 2 pages.
        velmora::DialogAnswers::setNextAnswer(QStringList{QStringLiteral("3"), QStringLiteral("2")});
        // The casts bring the three buttons to one common type, which the conditional expression
        // needs when the accessors return different button classes.
        QAbstractButton* button =
            action == QLatin1String("view")       ? static_cast<QAbstractButton*>(row->viewButton())
            : action == QLatin1String("download") ? static_cast<QAbstractButton*>(row->downloadButton())
                                                  : static_cast<QAbstractButton*>(row->parseButton());
        QVERIFY(finishes(screen, [&] { QTest::mouseClick(button, Qt::LeftButton); }));
        QCOMPARE(env->nextSnack(), expected);
        // After a failure the row has to be usable again, so its buttons must be back in place of
        // the spinner. Nothing may have been kept as a saved document either.
        QVERIFY(row->viewButton()->isVisible() && row->parseButton()->isVisible());
        QVERIFY(documents->forCompany(kNumberDocumentsScreen).isEmpty());
    }

    void failureWords_data() {
        QTest::addColumn<int>("kind");  // 0: unreachable backend, 1: a failure of our own
        QTest::addColumn<QString>("expected");
        QTest::newRow("server not reached")
            << 0 << QStringLiteral("Couldn’t reach the server — check your connection and retry.");
        QTest::newRow("filing without a document")
            << 1 << QStringLiteral("Download failed: This filing has no downloadable document.");
    }
    void failureWords() {
        QFETCH(int, kind);
        QFETCH(QString, expected);
        // Status 0 stands for a request that got no reply. The exceptions are wrapped directly
        // without being thrown, which is enough for the function that words them.
        const std::exception_ptr failure =
            kind == 0 ? std::make_exception_ptr(ApiException(0, QStringLiteral("Connection refused")))
                      : std::make_exception_ptr(
                            DocumentError(QStringLiteral("This filing has no downloadable document.")));
        // When the server was not reached, the sentence replaces both the phrase for the action
        // and the technical text "Connection refused". A failure raised by the app itself keeps
        // both parts, joined by a colon.
        QCOMPARE(DocumentsScreen::friendlyFailure(QStringLiteral("Download failed"), failure), expected);
    }

    void readingKeepsTheFiguresFound() {
        serveHistory();
        env->backend.onJson("GET", QStringLiteral("/documents/DOCA/accounts"), readingOf("2023-03-31", 2000));
        DocumentsScreen* screen = open();
        QVERIFY(screen);
        DocumentRow* row = rowOf(screen, QStringLiteral("DOCA"));
        // The start page has blanks around it and is expected as fromPage=17 in the request, so
        // the field is trimmed before it is read as a number.
        velmora::DialogAnswers::setNextAnswer(QStringList{QStringLiteral(" 17 "), QStringLiteral("3")});
        // Again a spy of its own, since the reading indicator is visible only between the click
        // and the end of the request.
        QSignalSpy done(screen, &DocumentsScreen::documentActionFinished);
        QTest::mouseClick(row->parseButton(), Qt::LeftButton);
        QVERIFY(row->readingIndicator()->isVisible());
        QVERIFY(done.wait(5000));
        QCOMPARE(velmora::DialogAnswers::lastTitle(), QStringLiteral("Read the accounts figures"));
        QCOMPARE(env->backend.last().rawQuery, QStringLiteral("companyNumber=01234567&fromPage=17&pages=3"));
        QCOMPARE(env->nextSnack(), QStringLiteral("Figures read — they’ll show in the Accounts summary."));
        QCOMPARE(env->snacks()->currentDurationMs(), 4000);
        QVERIFY(row->parsedButton()->isVisible());
        QVERIFY(!row->readingIndicator()->isVisible());
        // The company repository must know the document as read, which is what lets the figures
        // show elsewhere and the row say "Parsed" next time.
        QVERIFY(env->repo->parsedDocumentIds().contains(QStringLiteral("DOCA")));
    }

    // The two fields are treated differently. A page count that is missing or not a number becomes
    // 2, and one below 1 becomes 1, but a start page that is missing, not a number or below 1
    // gives no choice at all. So "5" with "-3" reads one page from page 5, while "0" with "2"
    // reads nothing.
    void pageFieldsAreRead_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("pages");
        QTest::addColumn<int>("fromPage");  // 0: no choice, nothing is read
        QTest::addColumn<int>("pageCount");
        QTest::newRow("both given") << QStringLiteral("17") << QStringLiteral("4") << 17 << 4;
        QTest::newRow("pages left empty read 2") << QStringLiteral("5") << QString() << 5 << 2;
        QTest::newRow("pages as text read 2") << QStringLiteral("5") << QStringLiteral("two") << 5 << 2;
        QTest::newRow("pages of 0 read 1") << QStringLiteral("5") << QStringLiteral("0") << 5 << 1;
        QTest::newRow("negative pages read 1") << QStringLiteral("5") << QStringLiteral("-3") << 5 << 1;
        QTest::newRow("start page 0") << QStringLiteral("0") << QStringLiteral("2") << 0 << 0;
        QTest::newRow("negative start page") << QStringLiteral("-2") << QStringLiteral("2") << 0 << 0;
        QTest::newRow("start page as text") << QStringLiteral("page 3") << QStringLiteral("2") << 0 << 0;
        QTest::newRow("start page empty") << QString() << QStringLiteral("2") << 0 << 0;
    }
    void pageFieldsAreRead() {
        QFETCH(QString, start);
        QFETCH(QString, pages);
        QFETCH(int, fromPage);
        QFETCH(int, pageCount);
        const std::optional<PageChoice> choice = readPageChoice(start, pages);
        // The data uses a fromPage of 0 for "no choice", which cannot clash with a real value
        // because a valid start page is at least 1.
        QCOMPARE(choice.has_value(), fromPage > 0);
        // The extra parentheses are needed: without them the preprocessor would split the braces
        // at their comma and see too many macro arguments.
        if (choice) QCOMPARE(*choice, (PageChoice{fromPage, pageCount}));
    }

    // The dialog is answered with an unusable start page. The action still has to report its end,
    // or the row would stay busy, but no reading request may reach the backend.
    void noChoiceReadsNothing() {
        serveHistory();
        DocumentsScreen* screen = open();
        QVERIFY(screen);
        velmora::DialogAnswers::setNextAnswer(QStringList{QStringLiteral("0"), QStringLiteral("2")});
        QVERIFY(finishes(screen, [&] {
            QTest::mouseClick(rowOf(screen, QStringLiteral("DOCA"))->parseButton(), Qt::LeftButton);
        }));
        QCOMPARE(env->backend.count("GET", QStringLiteral("/documents/DOCA/accounts")), 0);
    }

    // The invalid QVariant in secondAnswer stands for cancelling the reopened dialog. The requests
    // column counts the readings that reached the backend, and an empty snack means no message may
    // show.
    void readingWithoutFigures_data() {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QVariant>("secondAnswer");  // what the reopened dialog answers
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("snack");
        QTest::newRow("a note is shown and nothing more is asked")
            << QStringLiteral("Scanned document: use a deep read") << QVariant() << 1
            << QStringLiteral("Scanned document: use a deep read");
        QTest::newRow("without a note the dialog asks again, until figures come")
            << QString() << QVariant(QStringList{QStringLiteral("18"), QStringLiteral("2")}) << 2
            << QStringLiteral("Figures read — they’ll show in the Accounts summary.");
        QTest::newRow("without a note the dialog asks again, until cancelled")
            << QString() << QVariant() << 1 << QString();
    }
    void readingWithoutFigures() {
        QFETCH(QString, note);
        QFETCH(QVariant, secondAnswer);
        QFETCH(int, requests);
        QFETCH(QString, snack);
        serveHistory();
        // Only start page 18 gives figures; other pages answer that none are available, with a
        // note if the row has one. The note is captured by value because the handler runs later,
        // when a request comes in.
        env->backend.handle("GET", QStringLiteral("/documents/DOCA/accounts"), [note](const FakeRequest& r) {
            if (r.queryValue(QStringLiteral("fromPage")) == QLatin1String("18"))
                return FakeReply::json(readingOf("2023-03-31", 2000));
            QJsonObject nothing{{QStringLiteral("available"), false}};
            if (!note.isEmpty()) nothing.insert(QStringLiteral("note"), note);
            return FakeReply::json(nothing);
        });
        DocumentsScreen* screen = open();
        QVERIFY(screen);
        // Two answers are queued in the order the dialog would ask for them. In the second row
        // page 17 gives nothing, the dialog opens again, and page 18 brings the figures, which
        // makes two requests.
        velmora::DialogAnswers::setNextAnswer(QStringList{QStringLiteral("17"), QStringLiteral("2")});
        velmora::DialogAnswers::setNextAnswer(secondAnswer);
        QVERIFY(finishes(screen, [&] {
            QTest::mouseClick(rowOf(screen, QStringLiteral("DOCA"))->parseButton(), Qt::LeftButton);
        }));
        QCOMPARE(env->backend.count("GET", QStringLiteral("/documents/DOCA/accounts")), requests);
        if (snack.isEmpty()) {
            QVERIFY(!env->snacks()->isShowing());
        } else {
            QCOMPARE(env->nextSnack(), snack);
            // A note is a longer text that tells the user what to do next, and it is expected to
            // stay for 8 seconds, against 4 for the message that figures were read.
            if (!note.isEmpty()) QCOMPARE(env->snacks()->currentDurationMs(), 8000);
        }
        // With a note the second answer stays unused: nothing more was asked.
        QCOMPARE(velmora::DialogAnswers::takeNextAnswer().has_value(), !note.isEmpty());
        // Two requests occur only in the row where the second one brings figures, so DOCA may
        // count as read there and nowhere else.
        QCOMPARE(screen->readingIds().contains(QStringLiteral("DOCA")), requests == 2);
    }

    void theDialogReadsWhatIsTyped() {
        serveHistory();
        env->backend.onJson("GET", QStringLiteral("/documents/DOCA/accounts"), readingOf("2023-03-31", 2000));
        DocumentsScreen* screen = open();
        QVERIFY(screen);
        // No answer is queued, so the real page dialog opens and stays up for the steps below.
        QTest::mouseClick(rowOf(screen, QStringLiteral("DOCA"))->parseButton(), Qt::LeftButton);
        auto* dialog = TimelineEnv::waitForDialog<PageChoiceDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->pagesField()->text(), QStringLiteral("2"));

        // Looking at the PDF leaves the dialog open.
        QTest::mouseClick(dialog->viewButton(), Qt::LeftButton);
        QTRY_COMPARE(opener.opened.size(), 1);
        QVERIFY(dialog->isVisible());

        QTest::keyClicks(dialog->startField(), QStringLiteral("12"));
        // The field starts with 2, so it is cleared first; otherwise typing 4 would give 24.
        dialog->pagesField()->clear();
        QTest::keyClicks(dialog->pagesField(), QStringLiteral("4"));
        // Created only after the PDF has been looked at, so the signal it waits for comes from
        // submitting the dialog.
        QSignalSpy done(screen, &DocumentsScreen::documentActionFinished);
        QTest::keyClick(dialog->pagesField(), Qt::Key_Return);  // submitting "Pages" reads
        QVERIFY(done.wait(5000));  // the reading has ended and stored its figures
        QCOMPARE(env->backend.count("GET", QStringLiteral("/documents/DOCA/accounts")), 1);
        QCOMPARE(env->backend.requestsTo("GET", QStringLiteral("/documents/DOCA/accounts")).first().rawQuery,
                 QStringLiteral("companyNumber=01234567&fromPage=12&pages=4"));
    }

    // The years are the year ends expected in the result, newest first. Nothing stored and nothing
    // read must give no result at all, and a reading from an earlier run counts just like one made
    // on this visit.
    void leavingHandsBackTheJoinedReadings_data() {
        QTest::addColumn<bool>("storedBefore");  // DOCB read in an earlier run (year 2022)
        QTest::addColumn<bool>("readNow");       // DOCA read on this visit (year 2023)
        QTest::addColumn<QList<QDate>>("years");
        QTest::newRow("nothing read gives none") << false << false << QList<QDate>{};
        QTest::newRow("one held from before") << true << false << QList<QDate>{QDate(2022, 3, 31)};
        QTest::newRow("two years, newest first")
            << true << true << QList<QDate>{QDate(2023, 3, 31), QDate(2022, 3, 31)};
    }
    void leavingHandsBackTheJoinedReadings() {
        QFETCH(bool, storedBefore);
        QFETCH(bool, readNow);
        QFETCH(QList<QDate>, years);
        // Put in the box before the screen opens, so the screen meets it as a reading from an
        // earlier run.
        if (storedBefore)
            HiveBoxes::parsedAccountsBox().put(
                QStringLiteral("DOCB"),
                QVariantMap{{QStringLiteral("companyNumber"), kNumberDocumentsScreen},
                            {QStringLiteral("summary"),
                             AccountsSummary::fromJson(readingOf("2022-03-31", 1000)).toMap()}});
        serveHistory();
        env->backend.onJson("GET", QStringLiteral("/documents/DOCA/accounts"), readingOf("2023-03-31", 2000));
        DocumentsScreen* screen = open();
        QVERIFY(screen);
        if (readNow) {
            velmora::DialogAnswers::setNextAnswer(QStringList{QStringLiteral("4"), QStringLiteral("2")});
            QVERIFY(finishes(screen, [&] {
                QTest::mouseClick(rowOf(screen, QStringLiteral("DOCA"))->parseButton(), Qt::LeftButton);
            }));
        }
        // Leaves through the button at the start of the top bar, as a user would. Only then does
        // the waiting coroutine receive its result.
        QTest::mouseClick(screen->topBar()->leading(), Qt::LeftButton);
        QTRY_VERIFY(opened->done);
        QCOMPARE(env->nav->current(), env->home);
        // An empty list of years expects no summary, not a summary without periods, so the caller
        // can tell that there is nothing to take over.
        QCOMPARE(opened->result.has_value(), !years.isEmpty());
        QList<QDate> got;
        // A period without a year end would become an invalid date in the list, so the comparison
        // below fails visibly instead of skipping it.
        if (opened->result)
            for (const AccountsPeriod& p : opened->result->periods) got << p.madeUpTo.value_or(QDate());
        QCOMPARE(got, years);
    }
};

// Supplies main with the application object the widgets need, and runs the data rows through the
// slots above. The moc include belongs after the class because Q_OBJECT is used in a source file.
QTEST_MAIN(TestDocumentsScreen)
#include "tst_documents_screen.moc"
