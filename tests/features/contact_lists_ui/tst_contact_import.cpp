// Importing contacts: the paste parser, reading real CSV and xlsx files made by another program,
// and the import screen's count, request, result and failures.
#include "await_task.h"
#include "contact_lists_ui_fixture.h"
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "fake_file_picker.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/contacts_lists/import_contacts/contact_import_rows.h"
#include "features/contacts_lists/import_contacts/import_contacts_screen.h"
#include "platform/preferences/preferences.h"
#include "velmora_design/velmora_kit.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

using Entries = QList<ImportContactEntry>;
// QTest carries each data row through Qt's meta-type system, which accepts a QList of a type once
// the type itself is declared. That lets the tables below hold a whole expected result in one
// Entries column.
Q_DECLARE_METATYPE(ImportContactEntry)

namespace {

ImportContactEntry entry(const QString& email, std::optional<QString> first = {},
                         std::optional<QString> last = {}, std::optional<QString> position = {},
                         std::optional<QString> organisation = {}) {
    return ImportContactEntry{email, first, last, position, organisation};
}

// A file that can't be opened ends the whole run. If it returned empty bytes instead, the
// "garbage" row, which expects no entries, could pass without its file ever being read.
QByteArray fixture(const QString& name) {
    QFile f(QStringLiteral(KELVANTO_CONTACT_IMPORT_FIXTURES "/") + name);
    if (!f.open(QIODevice::ReadOnly)) qFatal("missing fixture");
    return f.readAll();
}

// Turns entries into text, one compact JSON object a line, so that a failed QCOMPARE prints the
// two lists in readable form. Only what toJson() writes is compared; an empty list gives an empty
// string.
QString show(const Entries& entries) {
    QStringList out;
    for (const ImportContactEntry& e : entries)
        out.append(QString::fromUtf8(QJsonDocument(e.toJson()).toJson(QJsonDocument::Compact)));
    return out.join(u'\n');
}

}  // namespace

// Drives the import code from three sides: the parsers called directly, the screen through its
// widgets, and the request as the fake backend received it. Backend, client and repository are
// made once in initTestCase() and shared by the tests, while routes and picker are reset in init()
// and the window goes in cleanup(). A screen test calls open() first, since paste() and pick()
// work on m_screen. Results are then read from the screen, from m_win.snacks or from the recorded
// requests.
class TstContactImport : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    FakeBackend m_backend;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<ContactListsRepository> m_repo;
    ScreenWindow m_win;
    // Becomes null when the screen is destroyed, so it never dangles after cleanup() has closed
    // the window.
    QPointer<ImportContactsScreen> m_screen;
    FakeFilePicker* m_picker = nullptr;

    // Puts the screen on top of an empty first route. Without a list the import is a general one:
    // no banner and no listId in the request.
    ImportContactsScreen* open(std::optional<ContactList> list = std::nullopt) {
        m_win.open(new QWidget);
        m_screen = new ImportContactsScreen(*m_repo, list);
        m_win.nav->push(m_screen);
        return m_screen;
    }
    // setPlainText() replaces the whole text and drops the undo history. The events are then
    // processed so that anything the edit queued has run before the caller checks the screen.
    void paste(const QString& text) {
        m_screen->pasteBox()->setPlainText(text);
        QCoreApplication::processEvents();
    }
    // Has the fake picker hand over this file, presses the button and returns once the screen has
    // dealt with it. An unreadable file must end in fileFinished too, or the wait fails.
    void pick(const QString& name, const QByteArray& bytes) {
        PickedFile file;
        file.name = name;
        file.bytes = bytes;
        m_picker->nextFile = file;
        QSignalSpy done(m_screen.data(), &ImportContactsScreen::fileFinished);
        m_screen->chooseFileButton()->click();
        // The signal may already have come during the click, and wait() would then sit out its
        // time for a second one. A failing QVERIFY leaves only this helper; the calling test goes
        // on to its next check.
        if (done.isEmpty()) QVERIFY(done.wait());
    }

private slots:
    // Runs once, before the tests. Preferences are pointed at a temporary file, so neither the
    // user's own settings nor what an earlier run left can affect a result.
    void initTestCase() {
        Preferences::useFile(m_dir.filePath(u"prefs.ini"_s));
        QVERIFY(m_backend.start());
        ApiClientOptions options{m_backend.baseUrl()};
        options.receiveTimeout = std::chrono::milliseconds(1500);  // short, so the import's own shows
        m_api = std::make_unique<ApiClient>(options);
        m_repo = std::make_unique<ContactListsRepository>(*m_api);
        m_picker = FakeFilePicker::install();
        // Snack bars run on a shortened clock here. Checks on m_win.snacks don't depend on it,
        // because that list keeps a message after its bar has gone.
        velmora::SnackBarHost::setTimeScaleForTests(0.01);
    }
    // Every test starts from one route, an import that matches a single contact. A test that needs
    // another answer registers the same route again, and the later one is used.
    void init() {
        m_backend.clearRoutes();
        m_backend.onJson(
            "POST", u"/contact-lists/import"_s,
            json(R"({"matched": [{"email": "a@x.co", "companyNumber": "SC1"}], "unmatched": []})"));
        // Some tests count or index the recorded requests, so what an earlier test sent must not
        // stay in the log.
        m_backend.clearRequests();
        m_picker->requests.clear();
        m_picker->nextFile.reset();
    }
    // Runs after a failed test as well. Closing the window also empties the recorded snacks, which
    // the tests compare as complete lists.
    void cleanup() { m_win.close(); }

    // The rows pin the paste rules: fields are trimmed, those after the address fill first name,
    // last name and position in that order, and a fifth field such as "extra" is dropped.
    void pastedText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Entries>("expected");
        QTest::newRow("address alone") << u"  a@x.co  "_s << Entries{entry(u"a@x.co"_s)};
        QTest::newRow("address and three fields")
            << u"a@x.co, Ann , Archer, Director, extra"_s
            << Entries{entry(u"a@x.co"_s, u"Ann"_s, u"Archer"_s, u"Director"_s)};
        // Fields before the address are not taken as names: Ann and Archer are lost here. The
        // address keeps its capitals.
        QTest::newRow("address after two fields") << u"Ann, Archer, A@X.co"_s << Entries{entry(u"A@X.co"_s)};
        QTest::newRow("no @ and blank lines skipped")
            << u"\n\nnobody here\n \nb@y.co\n"_s << Entries{entry(u"b@y.co"_s)};
        // An empty field still takes its place, so Archer is the last name and the first name
        // stays absent.
        QTest::newRow("two commas in a row")
            << u"a@x.co,,Archer"_s << Entries{entry(u"a@x.co"_s, {}, u"Archer"_s)};
        QTest::newRow("tab separator") << u"a@x.co\tAnn"_s << Entries{entry(u"a@x.co"_s, u"Ann"_s)};
        QTest::newRow("CRLF joins two lines")
            << u"a@x.co\r\nb@y.co"_s << Entries{entry(u"a@x.co"_s), entry(u"b@y.co"_s)};
        // The parser doesn't merge duplicates: two equal lines give two entries and count as two
        // on the button.
        QTest::newRow("repeated address kept")
            << u"a@x.co\na@x.co"_s << Entries{entry(u"a@x.co"_s), entry(u"a@x.co"_s)};
    }
    void pastedText() {
        QFETCH(QString, text);
        QFETCH(Entries, expected);
        QCOMPARE(show(parsePastedContacts(text)), show(expected));
    }

    void fileRows_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<Entries>("expected");
        // The second row's organisation holds a comma, "Bolt, plc", and must come out as one
        // field, not two.
        QTest::newRow("header by name, CRLF, organisation from Company")
            << u"header_crlf.csv"_s
            << Entries{entry(u"ann@acme.example"_s, u"Ann"_s, u"Archer"_s, u"Director"_s, u"Acme Ltd"_s),
                       entry(u"bob@bolt.example"_s, u"Bob"_s, {}, {}, u"Bolt, plc"_s)};
        // Without a header the columns count by position. A row that ends early, like Eve's,
        // leaves its last name and position absent.
        QTest::newRow("headerless LF, short rows")
            << u"headerless_lf.csv"_s
            << Entries{entry(u"dee@dale.example"_s, u"Dee"_s, u"Dale"_s, u"Buyer"_s),
                       entry(u"eve@elm.example"_s, u"Eve"_s),
                       entry(u"fay@fern.example"_s, u"Fay"_s, u"Fern"_s, u"Owner"_s)};
        // The mark at the start of the file must not stick to the first cell: both addresses have
        // to come out clean.
        QTest::newRow("byte-order mark")
            << u"bom.csv"_s
            << Entries{entry(u"gus@gate.example"_s, u"Gus"_s), entry(u"hal@hill.example"_s, u"Hal"_s)};
        // "E-mail" is no header: its row is read as data and skipped; the first-name fallback is
        // column 1, the address's own.
        QTest::newRow("E-mail header")
            << u"e_mail_header.csv"_s << Entries{entry(u"ivy@ink.example"_s, u"ivy@ink.example"_s)};
        QTest::newRow("domain holding last")
            << u"last_domain.csv"_s
            << Entries{entry(u"jo@lastmile.example"_s, u"Jo"_s, u"jo@lastmile.example"_s)};
        QTest::newRow("workbook named in capitals")
            << u"contacts.XLSX"_s
            << Entries{entry(u"kim@kite.example"_s, u"Kim"_s, u"Kent"_s, u"Partner"_s, u"Kite LLP"_s),
                       entry(u"lee@lark.example"_s, u"Lee"_s)};
        // A broken workbook ends in an empty list, not in an exception that would reach the
        // caller.
        QTest::newRow("garbage") << u"garbage.xlsx"_s << Entries{};
    }
    // Runs both steps of a file import without the screen: bytes to rows of cells, then rows to
    // entries. The file name is passed along with the bytes, which makes the capitals in
    // contacts.XLSX part of the test.
    void fileRows() {
        QFETCH(QString, file);
        QFETCH(Entries, expected);
        const QList<QStringList> rows = awaitTask(readContactFileRows(file, fixture(file)));
        QCOMPARE(show(rowsToContactEntries(rows)), show(expected));
    }

    // Follows which source the import takes. A picked file goes before the pasted text, typing in
    // the box sets the file aside, and Undo in the message brings it back. File and text both hold
    // two entries here, so the button's count can't tell them apart; fileName() does.
    void theButtonCountsFileOrPastedEntries() {
        open();
        QCOMPARE(m_screen->importButton()->text(), u"Import 0 contacts"_s);
        QVERIFY(!m_screen->importButton()->isEnabled());
        paste(u"a@x.co"_s);
        QCOMPARE(m_screen->importButton()->text(), u"Import 1 contact"_s);
        paste(u"a@x.co\nb@y.co"_s);
        QCOMPARE(m_screen->importButton()->text(), u"Import 2 contacts"_s);

        pick(u"header_crlf.csv"_s, fixture(u"header_crlf.csv"_s));
        QCOMPARE(m_picker->requests.size(), 1);
        // The label may cut its text to fit the width, so the full text is compared. The cast
        // holds only while fileLabel() is an ElidedLabel.
        QCOMPARE(static_cast<velmora::ElidedLabel*>(m_screen->fileLabel())->fullText(),
                 u"header_crlf.csv · 2 rows"_s);
        QCOMPARE(m_screen->pasteBox()->toPlainText(), u"a@x.co\nb@y.co"_s);  // the pasted text stays
        // A blank changes the text but not its entries, so the count stays at 2 while the edit
        // alone is enough to drop the file.
        QTest::keyClick(m_screen->pasteBox(), Qt::Key_Space);
        QCOMPARE(m_screen->importButton()->text(), u"Import 2 contacts"_s);  // now the pasted entries
        QVERIFY(!m_screen->fileName());
        QCOMPARE(static_cast<velmora::ElidedLabel*>(m_screen->fileLabel())->fullText(), QString());
        // …which is said, with a way back to the file.
        QCOMPARE(m_win.snacks, QStringList{u"“header_crlf.csv” set aside: the pasted text is imported instead."_s});
        // Undo has to be found and pressed while the bar is still up, so nothing waits between the
        // message check and the click.
        auto* undo = velmora::SnackBarHost::find(m_screen.data())->snackWidget()->findChild<QPushButton*>();
        QVERIFY(undo && undo->isVisible());
        QCOMPARE(undo->text(), u"Undo"_s);
        undo->click();
        QCOMPARE(m_screen->fileName(), std::optional<QString>(u"header_crlf.csv"_s));
        QCOMPARE(static_cast<velmora::ElidedLabel*>(m_screen->fileLabel())->fullText(),
                 u"header_crlf.csv · 2 rows"_s);
        QTest::keyClick(m_screen->pasteBox(), Qt::Key_Backspace);  // the typed blank goes: the file again
        QVERIFY(!m_screen->fileName());
        // Whatever that last edit said is dropped here, so the final check covers just the
        // unreadable file and the cancelled dialog.
        m_win.snacks.clear();

        // An unreadable file, or a cancelled dialog, changes nothing and says nothing.
        pick(u"contacts.xlsx"_s, fixture(u"garbage.xlsx"_s));
        QVERIFY(!m_screen->fileName());
        // An empty nextFile plays the cancelled dialog. The steps of pick() are repeated by hand
        // because pick() always supplies a file.
        m_picker->nextFile.reset();
        QSignalSpy done(m_screen.data(), &ImportContactsScreen::fileFinished);
        m_screen->chooseFileButton()->click();
        if (done.isEmpty()) QVERIFY(done.wait());
        QVERIFY(!m_screen->fileName());
        QCOMPARE(m_screen->importButton()->text(), u"Import 2 contacts"_s);
        QVERIFY(m_win.snacks.isEmpty());
    }

    // The box's entries follow each edit by re-reading only the lines it touched: after any edit,
    // and after undoing it, they are what reading the whole text gives.
    void editsKeepTheEntriesInStep_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("typed");
        const QString three = u"a@x.co, Ann\nb@y.co\nc@z.co, Cy, Cole, Chair"_s;
        // Positions count characters from the start: the first line break of the text is at 11,
        // the second line starts at 12 and the third at 19.
        QTest::newRow("typing on a line") << three << 11 << 11 << u", Archer"_s;
        QTest::newRow("breaking a line") << three << 6 << 6 << u"\n"_s;
        QTest::newRow("joining two lines") << three << 11 << 12 << QString();
        QTest::newRow("pasting lines between")
            << three << 12 << 12 << u"p@q.co\n\nno address\nr@s.co, Rae\n"_s;
        QTest::newRow("replacing across lines") << three << 3 << 20 << u"m@n.co\nt"_s;
        // The column was declared as int and QTest wants exactly that type, while size() returns a
        // qsizetype.
        QTest::newRow("clearing everything") << three << 0 << int(three.size()) << QString();
        // A line separator stays inside one text block, yet toPlainText() returns it as a line
        // break and the no-break space as a plain space. One block can therefore hold two entries.
        QTest::newRow("a line separator") << three << 0 << 0 << u"e@f.co\u2028g@h.co,\u00a0Gil\n"_s;
        QTest::newRow("into an empty box") << QString() << 0 << 0 << three;
    }
    void editsKeepTheEntriesInStep() {
        QFETCH(QString, start);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, typed);
        open();
        paste(start);
        // The reference is a fresh parse of the whole text. QCOMPARE returns only from this
        // lambda, so the test asks currentTestFailed() after the checks that have more steps
        // behind them.
        const auto check = [this] {
            const Entries whole = parsePastedContacts(m_screen->pasteBox()->toPlainText());
            QCOMPARE(show(m_screen->entries()), show(whole));
            QCOMPARE(m_screen->importButton()->text(),
                     u"Import %1 contact%2"_s.arg(whole.size()).arg(whole.size() == 1 ? QString() : u"s"_s));
        };
        // Editing through a cursor goes on the undo stack, and replacing a selection is a single
        // step there. As paste() left the history empty, one undo() restores exactly the starting
        // text.
        QTextCursor cursor(m_screen->pasteBox()->document());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.insertText(typed);
        check();
        if (QTest::currentTestFailed()) return;
        m_screen->pasteBox()->document()->undo();
        QCOMPARE(m_screen->pasteBox()->toPlainText(), start);
        check();
        if (QTest::currentTestFailed()) return;
        m_screen->pasteBox()->moveCursor(QTextCursor::End);
        QTest::keyClick(m_screen->pasteBox(), Qt::Key_Return);
        QTest::keyClicks(m_screen->pasteBox(), u"k@l.co, Kim"_s);
        QTest::keyClick(m_screen->pasteBox(), Qt::Key_Backspace);
        check();
    }

    void theRequestAndItsLongTimeOut() {
        // Longer than the client's usual time-out: an ordinary request gives up, the import waits.
        FakeReply never = FakeReply::json(json(R"({"lists": []})"));
        never.hang = true;
        m_backend.on("GET", u"/contact-lists"_s, never);
        // Status code 0 stands for a request that got no HTTP answer at all, as here after the
        // client's 1.5 s.
        QCOMPARE(awaitFailure<ApiException>(m_repo->all()).statusCode(), 0);
        // The answer comes after 3 s, twice the client's ordinary limit, so the import passes only
        // if it brings a longer one of its own. It still fits in the 5 s that finished.wait()
        // allows by default.
        m_backend.on("POST", u"/contact-lists/import"_s,
                     FakeReply::json(json(R"({"matched": [], "unmatched": ["x@y.co"]})"))
                         .after(std::chrono::milliseconds(3000)));

        open(ContactList::withId(5, u"Spring & co"_s));
        QCOMPARE(static_cast<QLabel*>(m_screen->banner()->findChild<QLabel*>(u"bannerTitle"_s))->text(),
                 u"Adding to “Spring & co”"_s);
        // Pasted quotes are ordinary characters, so the position is sent as "Boss" with them.
        // Empty fields are left out of the request: Ann has no lastName key, and the second line
        // sends just its address.
        paste(u"a@x.co, Ann,,\"Boss\"\nb@y.co,,"_s);
        m_screen->lookupSwitch()->setChecked(false);
        QSignalSpy finished(m_screen.data(), &ImportContactsScreen::importFinished);
        m_screen->importButton()->click();
        QCOMPARE(m_screen->importButton()->text(), u"Importing…"_s);
        QVERIFY(!m_screen->importButton()->isEnabled());
        QVERIFY(m_screen->importProgress()->isVisible());  // a ring turns while the contacts go in
        QVERIFY(finished.wait());
        QVERIFY(!m_screen->importProgress()->isVisible());
        const QJsonObject body =
            m_backend.requestsTo("POST", u"/contact-lists/import"_s)[0].json().toObject();
        // addToWatch goes out as true though the test never touches it; chLookup follows the
        // switch turned off above.
        QCOMPARE(body[u"addToWatch"_s].toBool(), true);
        QCOMPARE(body[u"chLookup"_s].toBool(), false);
        QCOMPARE(body[u"listId"_s].toInteger(), 5);
        const QJsonArray contacts = body[u"contacts"_s].toArray();
        QCOMPARE(contacts.size(), 2);
        QCOMPARE(contacts[0].toObject(),
                 (QJsonObject{
                     {u"email"_s, u"a@x.co"_s}, {u"firstName"_s, u"Ann"_s}, {u"position"_s, u"\"Boss\""_s}}));
        QCOMPARE(contacts[1].toObject(), (QJsonObject{{u"email"_s, u"b@y.co"_s}}));
        // Success is shown by the result on the screen and not by a snack bar as well.
        QVERIFY(m_screen->result());
        QVERIFY(m_win.snacks.isEmpty());
    }

    // For a general import the listId key must be missing altogether; a null value would also fail
    // this check.
    void withoutAListNoListIdAndNoBanner() {
        open();
        QVERIFY(!m_screen->banner());
        paste(u"a@x.co"_s);
        QSignalSpy finished(m_screen.data(), &ImportContactsScreen::importFinished);
        m_screen->importButton()->click();
        QVERIFY(finished.wait());
        QVERIFY(!m_backend.requestsTo("POST", u"/contact-lists/import"_s)[0].json().toObject().contains(
            u"listId"_s));
    }

    void nothingToImportIsSaid() {
        open();
        paste(u"no addresses here"_s);
        // With no entries the button is disabled, so the import is started directly to reach its
        // own check for an empty list.
        awaitTask(m_screen->runImport());
        QCOMPARE(m_win.snacks, QStringList{u"No emails found to import."_s});
        QCOMPARE(m_backend.requests().size(), 0);
    }

    // After a refusal the button counts the same entry and is enabled again, so the user can
    // retry. The server's "Too many" is worked into the sentence with a small first letter and a
    // full stop.
    void aFailureKeepsTheEntries() {
        m_backend.onJson("POST", u"/contact-lists/import"_s, json(R"({"message": "Too many"})"), 413);
        open();
        paste(u"a@x.co"_s);
        QSignalSpy finished(m_screen.data(), &ImportContactsScreen::importFinished);
        m_screen->importButton()->click();
        QVERIFY(finished.wait());
        QTRY_COMPARE(m_win.snacks, QStringList{u"Import failed: too many."_s});
        QCOMPARE(m_screen->importButton()->text(), u"Import 1 contact"_s);
        QVERIFY(m_screen->importButton()->isEnabled());
    }

    // Of 120 addresses the first 50 are listed and one line stands for the other 70, which makes
    // 51 lines: u0 at index 0, u49 at index 49, then "…and 70 more". The totals come from the
    // server's answer, not from the single pasted contact.
    void manyUnmatchedShowFiftyAndTheRest() {
        QJsonArray unmatched;
        for (int i = 0; i < 120; ++i) unmatched.append(u"u%1@nowhere.co"_s.arg(i));
        m_backend.onJson("POST", u"/contact-lists/import"_s,
                         QJsonObject{{u"matched"_s, json(R"([{"email": "a@x.co", "companyNumber": "SC1"}])")},
                                     {u"unmatched"_s, unmatched}});
        open();
        paste(u"a@x.co"_s);
        QSignalSpy finished(m_screen.data(), &ImportContactsScreen::importFinished);
        m_screen->importButton()->click();
        QVERIFY(finished.wait());
        QStringList summary;
        for (QLabel* l : m_screen->resultView()->findChildren<QLabel*>(u"summaryText"_s))
            summary.append(l->text());
        QCOMPARE(summary,
                 (QStringList{u"1 attached to a company"_s, u"120 couldn’t be matched to a company"_s}));
        const QStringList lines =
            m_screen->resultView()->findChild<QLabel*>(u"unmatchedLines"_s)->text().split(u'\n');
        QCOMPARE(lines.size(), 51);
        QCOMPARE(lines.first(), u"· u0@nowhere.co"_s);
        QCOMPARE(lines[49], u"· u49@nowhere.co"_s);
        QCOMPARE(lines.last(), u"…and 70 more"_s);
        // The result starts below the form; the page scrolls to its heading.
        auto* area = m_screen->findChild<QScrollArea*>();
        // Scrolling may follow only after the result has been laid out, hence the retry. The
        // result's top edge is then mapped into the viewport, where a y from 0 up to the height
        // means it is in view.
        QTRY_VERIFY(area->verticalScrollBar()->value() > 0);
        const QPoint top = m_screen->resultView()->mapTo(area->viewport(), QPoint(0, 0));
        QVERIFY(top.y() >= 0 && top.y() < area->viewport()->height());
    }
};

QTEST_MAIN(TstContactImport)
#include "tst_contact_import.moc"
