// The engagement events import screen: the automatic mapping, rows into events, and the screen as a
// user drives it (load, map, import with progress, result card, clear, recompute, leaving early).
#include "engagement_env.h"

#include "core/nav/app_scaffold.h"
#include "core/nav/top_bar.h"
#include "features/engagement/data/engagement_import_rules.h"
#include "features/engagement/data/engagement_repository.h"
#include "features/engagement/import_engagement_screen.h"
#include "platform/spreadsheet/csv_table.h"
#include "platform/spreadsheet/xlsx_writer.h"
#include "velmora_design/busy_button.h"

#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>

#include <cstdlib>
#include <utility>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;
namespace ei = kelvanto::engagement_import;

using Mapping = QMap<QString, QString>;
// Maps a field name such as "email" to the text of the header chosen for it, in the form
// autoMapping returns.
Q_DECLARE_METATYPE(Mapping)

namespace {

// The header names are ones the automatic mapping recognizes, so a test can import at once without
// mapping by hand. The addresses are numbered and all distinct.
QByteArray csvOf(int dataRows) {
    QByteArray out = "email,event\n";
    for (int i = 0; i < dataRows; ++i) out += "p" + QByteArray::number(i) + "@x.com,open\n";
    return out;
}

// Collects the texts of the card's line labels. The empty separator that ei::resultLines returns
// does not show up here, so this list is shorter by that entry.
QStringList lineTexts(const QWidget* card) {
    QStringList out;
    for (const QLabel* l : card->findChildren<QLabel*>(u"resultLine"_s)) out << l->text();
    return out;
}

}  // namespace

class TstImportEngagement : public QObject {
    Q_OBJECT

    std::unique_ptr<EngagementEnv> env;
    // Screens are handed a reference to this object, so it has to last as long as they do. See the
    // order in cleanup.
    std::unique_ptr<EngagementRepository> repo;

    // Pushes a screen in its shell form and loads the bytes as if chosen by the user. fileLoaded
    // also comes for a file that was turned down, so a screen returned here does not prove that a
    // table was taken. A null result means no signal within 5 seconds.
    ImportEngagementScreen* openWith(const QByteArray& csv, const QString& name = u"export.csv"_s) {
        auto* screen = new ImportEngagementScreen(*env->auth, *repo);
        env->nav->push(screen);
        QSignalSpy loaded(screen, &ImportEngagementScreen::fileLoaded);
        spawnLoad(screen, name, csv);
        // The signal may already have come during the call above, and wait sees only later ones,
        // so the spy's list is looked at first.
        if (loaded.isEmpty() && !loaded.wait(5000)) return nullptr;
        return screen;
    }
    // Starts the load and returns without waiting for it. The lambda captures nothing and takes
    // the task as a parameter, so the task lives in the coroutine's own frame after the lambda is
    // gone.
    static void spawnLoad(ImportEngagementScreen* s, QString name, QByteArray bytes) {
        [](QCoro::Task<void> t) -> QCoro::Task<void> { co_await std::move(t); }(s->loadFile(name, bytes));
    }
    // Clicks the button and waits for the end of the import. The signal also comes after a failure
    // or when there was nothing to send, so true says only that the import ended; callers check
    // the outcome themselves.
    static bool importAndWait(ImportEngagementScreen* s) {
        QSignalSpy done(s, &ImportEngagementScreen::importFinished);
        s->importButton()->click();
        return !done.isEmpty() || done.wait(10000);
    }

private slots:
    void init() {
        env = std::make_unique<EngagementEnv>();
        QVERIFY(env->start());
        repo = std::make_unique<EngagementRepository>(*env->api);
    }
    // The environment goes first because its navigator holds the screens, and these were given the
    // repository. In the other order they could outlive it.
    void cleanup() {
        env.reset();
        repo.reset();
    }

    void inTheShellItMarksImportsAndPushedItHasABackArrow() {
        // The constructor taking the auth object gives the form inside the app shell, with a
        // scaffold and no back arrow. The one taking just the repository gives the pushed form.
        auto* shell = new ImportEngagementScreen(*env->auth, *repo);
        env->nav->push(shell);
        QVERIFY(shell->scaffold());
        QCOMPARE(shell->scaffold()->destination(), AppDestination::imports);
        QVERIFY(!shell->topBar()->findChild<QToolButton*>(u"backButton"_s));

        auto* pushed = new ImportEngagementScreen(*repo);
        env->nav->push(pushed);
        QVERIFY(!pushed->scaffold());
        QVERIFY(pushed->findChildren<AppScaffold*>().isEmpty());
        // The recompute button must be there in the pushed form as well, not just in the shell.
        QVERIFY(pushed->recomputeButton());
        QCOMPARE(pushed->topBar()->title(), u"Import email engagement"_s);
        auto* back = pushed->topBar()->findChild<QToolButton*>(u"backButton"_s);
        QVERIFY(back);
        QCOMPARE(env->nav->depth(), 2);
        back->click();
        // Retried, since the pop need not be finished when click returns.
        QTRY_COMPARE(env->nav->depth(), 1);
        QCOMPARE(env->nav->current(), shell);
    }

    void automaticMapping_data() {
        QTest::addColumn<QStringList>("headers");
        // Lists just the fields a row is about. Other entries of the mapping are not compared.
        QTest::addColumn<Mapping>("expected");  // the fields checked
        QTest::newRow("Email, Event, Email_Domain")
            << QStringList{u"Email"_s, u"Event"_s, u"Email_Domain"_s}
            << Mapping{{u"email"_s, u"Email"_s}, {u"event"_s, u"Event"_s}};
        // Both headers qualify for the address, so their order decides. The row above has the same
        // headers with Email first, and there Email is chosen.
        QTest::newRow("Email_Domain first wins the address")
            << QStringList{u"Email_Domain"_s, u"Email"_s, u"Event"_s}
            << Mapping{{u"email"_s, u"Email_Domain"_s}, {u"event"_s, u"Event"_s}};
        QTest::newRow("processed is the discriminator")
            << QStringList{u"email"_s, u"processed"_s}
            << Mapping{{u"email"_s, u"email"_s}, {u"seq"_s, u"processed"_s}};
        // This header beats "campaign" although it comes second, so here the position does not
        // decide.
        QTest::newRow("marketing_campaign_name wins anywhere")
            << QStringList{u"campaign"_s, u"marketing_campaign_name"_s}
            << Mapping{{u"campaign"_s, u"marketing_campaign_name"_s}};
        // The id header has no such precedence: it is taken because it comes first.
        QTest::newRow("marketing_campaign_id before campaign takes it")
            << QStringList{u"marketing_campaign_id"_s, u"campaign"_s}
            << Mapping{{u"campaign"_s, u"marketing_campaign_id"_s}};
        // Headers are matched without regard to case, so EMAIL and email are the same one. The
        // mapping then holds the text of the later column, "email".
        QTest::newRow("same header in two cases: first place, last text")
            << QStringList{u"EMAIL"_s, u"x"_s, u"email"_s} << Mapping{{u"email"_s, u"email"_s}};
    }
    void automaticMapping() {
        QFETCH(QStringList, headers);
        QFETCH(Mapping, expected);
        const Mapping m = ei::autoMapping(headers);
        // A field missing from the mapping gives an empty text, which differs from the expected
        // header and fails.
        for (auto it = expected.begin(); it != expected.end(); ++it) QCOMPARE(m.value(it.key()), it.value());
    }

    void rowsBecomeEvents_data() {
        // A row may be shorter than the header list. The missing cells at its end count as blank.
        QTest::addColumn<QStringList>("row");    // email, event, campaign, is_unique, unique_args, url
        QTest::addColumn<QJsonObject>("event");  // empty: skipped
        // Cells are trimmed, but only the address and the type are lowered. Campaign names and
        // links keep their capitals. The blank is_unique cell leaves isUnique out instead of
        // making it false.
        QTest::newRow("case kept but for address and type")
            << QStringList{u" Ann@X.com "_s,      u" OPEN "_s, u" May News "_s, u""_s, u""_s,
                           u" https://X.com/A "_s}
            << QJsonObject{{u"email"_s, u"ann@x.com"_s},
                           {u"event"_s, u"open"_s},
                           {u"campaign"_s, u"May News"_s},
                           {u"url"_s, u"https://X.com/A"_s}};
        QTest::newRow("TRUE is unique")
            << QStringList{u"a@x.com"_s, u"open"_s, u""_s, u"TRUE"_s}
            << QJsonObject{{u"email"_s, u"a@x.com"_s}, {u"event"_s, u"open"_s}, {u"isUnique"_s, true}};
        QTest::newRow("1 is unique") << QStringList{u"a@x.com"_s, u"open"_s, u""_s, u"1"_s}
                                     << QJsonObject{{u"email"_s, u"a@x.com"_s},
                                                    {u"event"_s, u"open"_s},
                                                    {u"isUnique"_s, true}};
        QTest::newRow("0 is not") << QStringList{u"a@x.com"_s, u"open"_s, u""_s, u"0"_s}
                                  << QJsonObject{{u"email"_s, u"a@x.com"_s},
                                                 {u"event"_s, u"open"_s},
                                                 {u"isUnique"_s, false}};
        // Of the texts tried here, TRUE and 1 give true. Other text that is not blank gives false,
        // and so does "yes".
        QTest::newRow("yes is not") << QStringList{u"a@x.com"_s, u"open"_s, u""_s, u"yes"_s}
                                    << QJsonObject{{u"email"_s, u"a@x.com"_s},
                                                   {u"event"_s, u"open"_s},
                                                   {u"isUnique"_s, false}};
        // send_at counts seconds since the epoch, so 86400 is exactly one day: 1970-01-02 at
        // midnight UTC. The campaign cell is blank, so the single send's name takes its place.
        QTest::newRow("send_at 86400 and the single send's name")
            << QStringList{u"a@x.com"_s, u"open"_s, u""_s, u""_s,
                           uR"({"send_at": 86400, "singlesend_name": "Spring"})"_s}
            << QJsonObject{{u"email"_s, u"a@x.com"_s},
                           {u"event"_s, u"open"_s},
                           {u"campaign"_s, u"Spring"_s},
                           {u"eventAt"_s, u"1970-01-02T00:00:00.000Z"_s}};
        QTest::newRow("send_at as text")
            << QStringList{u"a@x.com"_s, u"open"_s, u"C"_s, u""_s, uR"({"send_at": "86400"})"_s}
            << QJsonObject{{u"email"_s, u"a@x.com"_s},
                           {u"event"_s, u"open"_s},
                           {u"campaign"_s, u"C"_s},
                           {u"eventAt"_s, u"1970-01-02T00:00:00.000Z"_s}};
        // A time that is not a whole number of seconds is dropped, but the event itself is kept.
        QTest::newRow("send_at 1.5: no time")
            << QStringList{u"a@x.com"_s, u"open"_s, u""_s, u""_s, uR"({"send_at": 1.5})"_s}
            << QJsonObject{{u"email"_s, u"a@x.com"_s}, {u"event"_s, u"open"_s}};
        QTest::newRow("send_at abc: no time")
            << QStringList{u"a@x.com"_s, u"open"_s, u""_s, u""_s, uR"({"send_at": "abc"})"_s}
            << QJsonObject{{u"email"_s, u"a@x.com"_s}, {u"event"_s, u"open"_s}};
        QTest::newRow("send_at absent") << QStringList{u"a@x.com"_s, u"open"_s, u""_s, u""_s, u"{}"_s}
                                        << QJsonObject{{u"email"_s, u"a@x.com"_s}, {u"event"_s, u"open"_s}};
        // Broken JSON in this column costs only what would have been read from it. The address and
        // type come from their own cells.
        QTest::newRow("not JSON: row kept")
            << QStringList{u"a@x.com"_s, u"open"_s, u""_s, u""_s, u"{oops"_s}
            << QJsonObject{{u"email"_s, u"a@x.com"_s}, {u"event"_s, u"open"_s}};
        QTest::newRow("no @: skipped") << QStringList{u"ann"_s, u"open"_s} << QJsonObject();
        QTest::newRow("no event: skipped") << QStringList{u"a@x.com"_s, u" "_s} << QJsonObject();
    }
    void rowsBecomeEvents() {
        QFETCH(QStringList, row);
        QFETCH(QJsonObject, event);
        const QStringList headers{u"email"_s,     u"event"_s,       u"campaign"_s,
                                  u"is_unique"_s, u"unique_args"_s, u"url"_s};
        // One row goes in, with the mapping worked out from the headers as the screen would do it.
        const QList<EmailEvent> events = ei::eventsFromRows(headers, {row}, ei::autoMapping(headers));
        // An empty expected object cannot be a real event, since those have at least an address
        // and a type. It marks a row that must be skipped.
        if (event.isEmpty()) {
            QVERIFY(events.isEmpty());
            return;
        }
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].toJson(), event);
    }

    // An export of thousands of rows is read in slices on several threads: the events are each
    // row's own, in row order, with unusable rows left out wherever they fall.
    void manyRowsBecomeEventsInRowOrder() {
        const QStringList headers{u"email"_s, u"event"_s, u"campaign"_s, u"is_unique"_s, u"unique_args"_s};
        const QMap<QString, QString> mapping = ei::autoMapping(headers);
        QList<QStringList> rows;
        for (int i = 0; i < 5000; ++i) {
            // Rows divisible by 7 get an address without an @, so they are unusable.
            const QString email = i % 7 ? u"p%1@x.com"_s.arg(i) : u"p%1"_s.arg(i);
            // Rows divisible by 11 get no event type. The rest alternate between "open" and
            // "Click", the latter to be lowered.
            const QString event = i % 11 ? (i % 2 ? u"open"_s : u"Click"_s) : QString();
            // The time differs in each row, so an event paired with another row's cells or placed
            // out of order would show.
            rows.append({email, event, u"C%1"_s.arg(i % 5), i % 3 ? u"1"_s : u"0"_s,
                         uR"({"send_at": %1})"_s.arg(86400 + i)});
        }
        // The expectation is built by giving the function one row at a time, which leaves no order
        // to get wrong. The result for the whole list must equal it.
        QList<QJsonObject> expected;
        for (const QStringList& row : rows)
            for (const EmailEvent& e : ei::eventsFromRows(headers, {row}, mapping))
                expected.append(e.toJson());
        QList<QJsonObject> got;
        for (const EmailEvent& e : ei::eventsFromRows(headers, rows, mapping)) got.append(e.toJson());
        // From 0 to 4999 there are 715 multiples of 7, 455 of 11 and 65 of both. 715 + 455 - 65 =
        // 1105 rows drop out, and 5000 - 1105 = 3895.
        QCOMPARE(got.size(), 3895);  // rows whose number 7 or 11 divides are left out
        QCOMPARE(got, expected);
    }

    // A CSV export is held as bytes and a workbook's as strings; either way a row gives the event
    // its texts give: blanks of every kind, "@" in other columns, short rows and quoted commas.
    void aCsvAndAWorkbookOfTheSameRowsGiveTheSameEvents() {
        const QStringList headers{u"Email"_s,     u" event "_s,     u"campaign"_s,
                                  u"is_unique"_s, u"unique_args"_s, u"url"_s};
        // The no-break space takes two bytes in UTF-8 and is no ASCII blank, so trimming that
        // looks at ASCII alone would miss it in the CSV's bytes.
        const QString nbsp(QChar(0x00A0));
        // Of these seven rows four give events: Ann, c, d and e. One has no @ in its address
        // though its campaign has one, one has a type made of blanks, and one is empty. The last
        // row has two cells only.
        const QList<QStringList> once{
            {u" Ann@X.com "_s, u"Open"_s, u"Spring, \"early\""_s, u"TRUE"_s, uR"( {"send_at": 86400} )"_s,
             u"https://x.com/a@b"_s},
            {u"no-at"_s, u"open"_s, u"a@b"_s, u""_s, u""_s, u""_s},
            {u"b@x.com"_s, nbsp + u" "_s, u"C"_s, u""_s, u""_s, u""_s},
            {u""_s, u""_s, u""_s, u""_s, u""_s, u""_s},
            {nbsp + u"c@x.com"_s + nbsp, u"click"_s, u""_s, u""_s, uR"({"singlesend_name": "Zoë"})"_s, u""_s},
            {u"d@x.com"_s, u"bounce"_s, u"   "_s, u"0"_s, u"{oops"_s, u"  x  "_s},
            {u"e@x.com"_s, u"délivré"_s},
        };
        // Twice over, so texts met before are met again.
        const QList<QStringList> rows = once + once;
        QStringList trimmed = headers;
        // The reader trims header texts and a mapping refers to those texts, so the mapping has to
        // be made from the trimmed names.
        trimmed[1] = u"event"_s;
        const Mapping mapping = ei::autoMapping(trimmed);
        QList<QJsonObject> expected;
        for (const EmailEvent& e : ei::eventsFromRows(trimmed, rows, mapping)) expected.append(e.toJson());
        // Four usable rows, twice.
        QCOMPARE(expected.size(), 8);

        QList<QStringList> csvRows{headers};
        csvRows += rows;
        const QByteArray csv = writeCsv(csvRows);
        const QByteArray xlsx = writeXlsx({XlsxSheet{u"events"_s, headers, rows, {}}});
        // The capitals in "export.CSV" check that the file type is recognized whatever the case of
        // its ending.
        for (const auto& [name, bytes] :
             {std::pair{u"export.CSV"_s, csv}, std::pair{u"export.xlsx"_s, xlsx}}) {
            const ei::EventTable table = ei::readEventTable(name, bytes);
            QCOMPARE(table.headers.at(1), u"event"_s);
            // Of 14 rows only the two with nothing in them are dropped while reading. Rows that
            // merely cannot become events stay in the table, 12 in all, and are left out later by
            // eventsFromTable.
            QCOMPARE(table.dataRows.size(), size_t(rows.size() - 2));  // the blank rows are left out
            QList<QJsonObject> got;
            for (const EmailEvent& e : ei::eventsFromTable(table, mapping)) got.append(e.toJson());
            QCOMPARE(got, expected);
        }
    }

    void aFileLoadsAndMaps() {
        // The byte-order mark is a literal of its own because the e of "email" is a hex digit and
        // would be swallowed by the \xBF escape. The last row holds only blanks and is not
        // counted.
        ImportEngagementScreen* s = openWith(
            "\xEF\xBB\xBF"
            "email,event,email\r\na@x.com,open,b@x.com\r\n , \r\n");
        QVERIFY(s);
        QCOMPARE(s->headers().first(), u"email"_s);  // the byte-order mark is gone
        QCOMPARE(s->fileSubtitle()->text(), u"1 row · map the columns below"_s);
        QCOMPARE(s->importButton()->text(), u"Import 1 row"_s);
        QCOMPARE(s->mapping().value(u"email"_s), u"email"_s);
        // A repeated header is shown apart; choosing it still maps the header's text.
        QComboBox* box = s->mappingBox(u"email"_s);
        // Item n stands for column n, since item 0 is not a column. The two equal headers can be
        // told apart only by the number added here.
        QCOMPARE(box->itemText(1), u"email (column 1)"_s);
        QCOMPARE(box->itemText(3), u"email (column 3)"_s);
        // The mapping holds just the text "email", which fits both columns. The box shows the
        // first.
        QCOMPARE(box->currentIndex(), 1);
    }

    // Unlike a file with a header line alone, this one does load, with its headers and 0 rows. The
    // import can be started and ends with a message before anything is sent.
    void blankRowsOnlyGiveNoUsableEvents() {
        ImportEngagementScreen* s = openWith("email,event\n,\n  ,  \n");
        QVERIFY(s);
        QCOMPARE(s->fileSubtitle()->text(), u"0 rows · map the columns below"_s);
        QVERIFY(importAndWait(s));
        QVERIFY(env->waitForSnack(u"No usable events — check the Event / Recipient email columns."_s));
        QVERIFY(env->backend.requests().isEmpty());
    }

    void aFileWithoutDataRowsChangesNothing() {
        ImportEngagementScreen* s = openWith("email,event\n");
        // The screen comes back although the file was turned down, because fileLoaded is sent in
        // that case too.
        QVERIFY(s);
        QVERIFY(env->waitForSnack(u"No data rows found in that file."_s));
        QVERIFY(s->headers().isEmpty());
        QCOMPARE(s->fileTitle()->text(), u"Choose a SendGrid CSV or Excel file"_s);
    }

    // A file whose first row is already data says so rather than losing that row as headers.
    void aFileWithoutAHeaderRowSaysSo() {
        ImportEngagementScreen* s = openWith("a@x.com,open\nb@x.com,click\n", u"raw.csv"_s);
        QVERIFY(s);
        QVERIFY(
            env->waitForSnack(u"The first row of “raw.csv” holds data, not column names: add a header row "
                              u"(such as Email, Event) and choose the file again."_s));
        // The first row must not be left behind as headers, or the columns offered would be an
        // address and an event type.
        QVERIFY(s->headers().isEmpty());
        QVERIFY(env->backend.requests().isEmpty());
    }

    // A file still being read when an import starts does not replace the table under that import.
    void aReadFinishingDuringAnImportIsSetAside() {
        // The delay keeps the import running while the second file's read comes back.
        env->backend.on(
            "POST", u"/engagement/events"_s,
            FakeReply::json(QJsonObject{{u"recorded"_s, 3}}).after(std::chrono::milliseconds(300)));
        ImportEngagementScreen* s = openWith(csvOf(3), u"first.csv"_s);
        QVERIFY(s);
        QSignalSpy loaded(s, &ImportEngagementScreen::fileLoaded);
        QSignalSpy done(s, &ImportEngagementScreen::importFinished);
        // Long enough that its read is still on the worker when the import starts (a tiny one can
        // be read before the read is even awaited).
        QByteArray second = "address,kind\n";
        for (int i = 0; i < 20000; ++i) second += "z" + QByteArray::number(i) + "@x.com,open\n";
        spawnLoad(s, u"second.csv"_s, second);
        // Clicked without returning to the event loop, so the read started just above has had no
        // chance to deliver its table.
        s->importButton()->click();  // before the second file's read comes back
        QVERIFY(!loaded.isEmpty() || loaded.wait(5000));
        QVERIFY(env->waitForSnack(u"“second.csv” was not opened: an import started meanwhile."_s));
        QCOMPARE(s->headers(), (QStringList{u"email"_s, u"event"_s}));
        QCOMPARE(s->rowCount(), 3);
        QVERIFY(done.wait(10000));
        QVERIFY(s->result());
        // Checked again after the import has ended: the file set aside is not brought in later.
        QCOMPARE(s->headers(), (QStringList{u"email"_s, u"event"_s}));
    }

    // Choosing a second file while the first is still being read opens the second, and says
    // nothing of an import, for none started.
    void aSecondFileChosenDuringAReadIsTheOneOpened() {
        ImportEngagementScreen* s = openWith(csvOf(3), u"start.csv"_s);
        QVERIFY(s);
        QSignalSpy loaded(s, &ImportEngagementScreen::fileLoaded);
        QByteArray first = "address,kind\n";
        for (int i = 0; i < 20000; ++i) first += "z" + QByteArray::number(i) + "@x.com,open\n";
        spawnLoad(s, u"first.csv"_s, first);
        spawnLoad(s, u"second.csv"_s, "mail,what\na@x.com,open\nb@x.com,click\n");
        // Both loads report back, the one that was overtaken as well, so two signals are awaited
        // before looking at the table.
        QTRY_COMPARE(loaded.size(), 2);
        // Two rows can only be the second file's: the start file has 3 and the first 20000.
        QCOMPARE(s->rowCount(), 2);
        QVERIFY2(!env->snackText().contains(u"an import started meanwhile"_s), qPrintable(env->snackText()));
    }

    void anUnmappedRequiredFieldSendsNothing() {
        ImportEngagementScreen* s = openWith("address,event\na@x.com,open\n");
        QVERIFY(s);
        s->importButton()->click();
        // The automatic mapping does not take "address" for the recipient's address, so the
        // required field is empty and the press ends in this message.
        QVERIFY(env->waitForSnack(u"Map the “Recipient email” column first."_s));
        QVERIFY(env->backend.requests().isEmpty());
        // Mapping it by hand lets the import go.
        QComboBox* box = s->mappingBox(u"email"_s);
        box->setCurrentIndex(1);
        // Setting the index in code does not emit activated, which Qt keeps for a user's choice,
        // so the test emits it itself.
        emit box->activated(1);
        QCOMPARE(s->mapping().value(u"email"_s), u"address"_s);
    }

    void importingShowsProgressThenTheResultCard() {
        QStringList texts;
        QList<bool> busy;  // a spinner beside each progress text
        // Each of the three batches gets this same reply, so the totals on the card are three
        // times these numbers.
        env->backend.handle("POST", u"/engagement/events"_s, [](const FakeRequest&) {
            return FakeReply::json(QJsonObject{{u"recorded"_s, 40},
                                               {u"skipped"_s, 20},
                                               {u"matched"_s, 15},
                                               {u"unmatched"_s, 6},
                                               {u"opens"_s, 25},
                                               {u"clicks"_s, 12},
                                               {u"bounces"_s, 2},
                                               {u"suppressed"_s, 2}})
                .after(std::chrono::milliseconds(30));
        });
        ImportEngagementScreen* s = openWith(csvOf(2500));
        QVERIFY(s);
        QSignalSpy done(s, &ImportEngagementScreen::importFinished);
        // Reads the button at the moment a request reaches the backend. That shows the progress
        // left by the batches before it, so the text seen with the third request is the one for
        // 2000.
        QMetaObject::Connection watch = connect(&env->backend, &FakeBackend::requestReceived, this, [&] {
            texts << s->importButton()->text();
            busy << velmora::isButtonBusy(s->importButton());
        });
        s->importButton()->click();
        QVERIFY(done.wait(10000));
        // The lambda refers to local variables of this test, so it must not be called once they
        // are gone.
        disconnect(watch);
        // Three requests give three texts. The final 2500 of 2500 is reported after the last
        // request and is not among them.
        QCOMPARE(texts,
                 (QStringList{u"Importing…"_s, u"Recording 1000 / 2500…"_s, u"Recording 2000 / 2500…"_s}));
        QVERIFY(s->resultCard());
        QCOMPARE(s->resultCard()->findChild<QLabel*>(u"resultTitle"_s)->text(), u"Recorded"_s);
        // 40 recorded, three times, is 120, and 15 matched gives 45 contacts. Of the 18 unmatched,
        // 6 were suppressed, which leaves 12 engaged recipients. No reply names own-team
        // addresses, so that line is missing.
        QCOMPARE(
            lineTexts(s->resultCard()),
            (QStringList{
                u"75 new opens"_s, u"36 new clicks"_s, u"6 new bounces"_s,
                u"120 new events across 45 contacts"_s,
                u"60 events already recorded (re-upload — not counted twice)"_s,
                u"6 addresses suppressed in the Global Contact List (bounced / opted out — captured so "
                "they won’t be emailed again, even ones you didn’t already hold)"_s,
                u"12 engaged recipients aren’t contacts yet — add them to capture their opens/clicks"_s}));
        QCOMPARE(busy, (QList<bool>{true, true, true}));
        // After an import the same file can be sent again, and the row count now has its thousands
        // separator.
        QCOMPARE(s->importButton()->text(), u"Import 2,500 rows again"_s);
        QVERIFY(!velmora::isButtonBusy(s->importButton()));
        QVERIFY(s->importButton()->isEnabled());
    }

    void resultCardWording_data() {
        QTest::addColumn<RecordEventsResult>("result");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("lines");
        // The last line is unmatched less suppressed less own-team addresses: 12 - 4 - 1 = 7. The
        // empty text is the gap between the counts of opens, clicks and bounces and the rest.
        QTest::newRow("the worked example")
            << RecordEventsResult{80, 40, 30, 12, 50, 25, 5, 4, 1} << u"Recorded"_s
            << QStringList{
                   u"50 new opens"_s,
                   u"25 new clicks"_s,
                   u"5 new bounces"_s,
                   QString(),
                   u"80 new events across 30 contacts"_s,
                   u"40 events already recorded (re-upload — not counted twice)"_s,
                   u"4 addresses suppressed in the Global Contact List (bounced / opted out — captured so "
                   u"they "
                   "won’t be emailed again, even ones you didn’t already hold)"_s,
                   u"1 own-team address skipped"_s,
                   u"7 engaged recipients aren’t contacts yet — add them to capture their opens/clicks"_s};
        // Here 3 - 1 - 1 leaves one engaged recipient, so each count on the card is 1.
        QTest::newRow("singular forms")
            << RecordEventsResult{1, 1, 1, 3, 1, 1, 1, 1, 1} << u"Recorded"_s
            << QStringList{
                   u"1 new open"_s,
                   u"1 new click"_s,
                   u"1 new bounce"_s,
                   QString(),
                   u"1 new event across 1 contact"_s,
                   u"1 event already recorded (re-upload — not counted twice)"_s,
                   u"1 address suppressed in the Global Contact List (bounced / opted out — captured so they "
                   "won’t be emailed again, even ones you didn’t already hold)"_s,
                   u"1 own-team address skipped"_s,
                   u"1 engaged recipient aren’t contacts yet — add them to capture their opens/clicks"_s};
        // Nothing new but three events already held gives a title of its own. The opens, clicks,
        // bounces and total lines stay at 0, while the lines for suppressed, own-team and
        // unmatched addresses disappear.
        QTest::newRow("all held") << RecordEventsResult{0, 3, 0, 0, 0, 0, 0, 0, 0} << u"Already up to date"_s
                                  << QStringList{
                                         u"0 new opens"_s,
                                         u"0 new clicks"_s,
                                         u"0 new bounces"_s,
                                         QString(),
                                         u"0 new events across 0 contacts"_s,
                                         u"3 events already recorded (re-upload — not counted twice)"_s};
        // With nothing already held either, the title changes and the line about recorded events
        // goes too.
        QTest::newRow("nothing") << RecordEventsResult{} << u"Nothing to record"_s
                                 << QStringList{u"0 new opens"_s, u"0 new clicks"_s, u"0 new bounces"_s,
                                                QString(), u"0 new events across 0 contacts"_s};
    }
    void resultCardWording() {
        QFETCH(RecordEventsResult, result);
        QFETCH(QString, title);
        QFETCH(QStringList, lines);
        QCOMPARE(ei::resultTitle(result), title);
        QStringList got;
        for (const ei::ResultLine& l : ei::resultLines(result)) got << l.text;
        QCOMPARE(got, lines);
    }

    void aRefusedBatchShowsTheFailureAndNoCard() {
        env->backend.onJson("POST", u"/engagement/events"_s, QJsonObject{{u"message"_s, u"full"_s}}, 500);
        ImportEngagementScreen* s = openWith(csvOf(3));
        QVERIFY(s);
        QVERIFY(importAndWait(s));
        // The text after the colon is the message from the backend's reply.
        QVERIFY(env->waitForSnack(u"Import failed: full."_s));
        QVERIFY(!s->resultCard());
        // A failed import must free the screen again, or the file could not be retried.
        QVERIFY(!s->isBusy());
    }

    void clearReturnsToTheFirstLook() {
        env->backend.onJson("POST", u"/engagement/events"_s, QJsonObject{{u"recorded"_s, 3}});
        ImportEngagementScreen* s = openWith(csvOf(3));
        QVERIFY(s);
        QVERIFY(importAndWait(s));
        QVERIFY(s->resultCard());
        s->clearButton()->click();
        QVERIFY(s->headers().isEmpty());
        QVERIFY(s->mapping().isEmpty());
        // The result is gone as soon as Clear returns. The card's widget is only checked after the
        // event loop has turned.
        QVERIFY(!s->result());
        QCoreApplication::processEvents();
        QVERIFY(!s->resultCard());
        QCOMPARE(s->fileTitle()->text(), u"Choose a SendGrid CSV or Excel file"_s);
        QCOMPARE(s->fileSubtitle()->text(), u"Event stats export from SendGrid"_s);
    }

    // The page's column is at most 820 px and centred in the page, in the shell and pushed, on a
    // wide window and a narrow one.
    void theColumnIsCentred_data() {
        QTest::addColumn<bool>("inShell");
        QTest::addColumn<int>("width");
        QTest::newRow("in the shell, 1280 px") << true << 1280;
        QTest::newRow("pushed, 1280 px") << false << 1280;
        QTest::newRow("in the shell, 700 px") << true << 700;
        QTest::newRow("pushed, 700 px") << false << 700;
    }
    void theColumnIsCentred() {
        QFETCH(bool, inShell);
        QFETCH(int, width);
        // Sized before the screen is pushed, so the page is laid out at this width from the start.
        env->window->resize(width, 760);
        auto* s = inShell ? new ImportEngagementScreen(*env->auth, *repo) : new ImportEngagementScreen(*repo);
        env->nav->push(s);
        auto* scroll = s->findChild<QScrollArea*>(u"importEngagementScroll"_s);
        auto* card = s->findChild<QWidget*>(u"engagementFileCard"_s);
        QVERIFY(scroll && card);
        QWidget* viewport = scroll->viewport();
        // Measures the free space left and right of the card inside the viewport. It is a function
        // because the layout may still be settling, and each retry has to measure anew.
        const auto gaps = [&] {
            const int left = card->mapTo(viewport, QPoint(0, 0)).x();
            return std::pair(left, viewport->width() - left - card->width());
        };
        QTRY_VERIFY(card->isVisible() && viewport->width() > 0);
        // Two pixels of difference are allowed, since an odd remainder cannot be split evenly.
        QTRY_VERIFY2(std::abs(gaps().first - gaps().second) <= 2,
                     qPrintable(u"left %1, right %2"_s.arg(gaps().first).arg(gaps().second)));
        QVERIFY(card->width() <= 820);
        // The full 820 px need a margin of 20 on both sides, so a viewport of 860. Below that the
        // card gives way and the margins stay: a viewport of 700 leaves about 660.
        if (viewport->width() >= 820 + 2 * 20)
            QCOMPARE(card->width(), 820);
        else
            QCOMPARE(gaps().first, 20);
    }

    // On a short window the result card lands below the fold of the page. Wherever the page is
    // scrolled when the import ends (here at its top, where the file card is), the card is brought
    // into view.
    void theResultCardIsBroughtIntoView() {
        env->window->resize(900, 420);
        env->window->show();
        env->backend.onJson("POST", u"/engagement/events"_s, QJsonObject{{u"recorded"_s, 3}});
        ImportEngagementScreen* s = openWith(
            "email,event,timestamp,url,campaign,category\n"
            "a@x.com,open,1700000000,,June,news\n");
        QVERIFY(s);
        auto* scroll = s->findChild<QScrollArea*>(u"importEngagementScroll"_s);
        QVERIFY(scroll);
        QWidget* viewport = scroll->viewport();
        // Waits until the page has been laid out and is taller than the viewport. Before that
        // there is nothing to scroll and the test would prove nothing.
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        scroll->verticalScrollBar()->setValue(0);
        // The card comes after the import button, which is already below the fold.
        QTRY_VERIFY(s->importButton()->mapTo(viewport, QPoint(0, 0)).y() > viewport->height());
        QVERIFY(importAndWait(s));
        QVERIFY(s->resultCard());
        // Measured once the page has placed the card below the button: a card just made sits at
        // the page's top left until then, in view or not.
        const auto top = [viewport](const QWidget* w) { return w->mapTo(viewport, QPoint(0, 0)).y(); };
        QTRY_VERIFY(top(s->resultCard()) > top(s->importButton()));
        // The whole card has to lie within the viewport. Its top edge alone in view is not enough.
        const auto cardInView = [&] {
            const QRect card(s->resultCard()->mapTo(viewport, QPoint(0, 0)), s->resultCard()->size());
            return viewport->rect().contains(card);
        };
        QTRY_VERIFY(cardInView());
    }

    void recomputeSaysHowItWent() {
        auto* s = new ImportEngagementScreen(*env->auth, *repo);
        env->nav->push(s);
        env->backend.onJson("POST", u"/engagement/recompute-scores"_s, QJsonObject{{u"updated"_s, 42}});
        // One spy serves both presses: wait returns only for a signal that comes after it was
        // called, so the first cannot satisfy the second wait.
        QSignalSpy done(s, &ImportEngagementScreen::recomputeFinished);
        s->recomputeButton()->click();
        QVERIFY(done.wait(5000));
        QVERIFY(env->waitForSnack(u"Recomputed lead/engagement scores for 42 contacts."_s));
        env->backend.onJson("POST", u"/engagement/recompute-scores"_s, QJsonObject{{u"message"_s, u"busy"_s}},
                            503);
        // The signal comes after a failed recompute too, and the message then carries the
        // backend's own words.
        s->recomputeButton()->click();
        QVERIFY(done.wait(5000));
        QVERIFY(env->waitForSnack(u"Couldn’t recompute scores: busy."_s));
    }

    // The events are built away from the window: from the press on the screen is busy, so a second
    // press or "Clear" meanwhile changes nothing and the file is recorded once.
    void theScreenIsBusyFromThePress() {
        env->backend.on("POST", u"/engagement/events"_s, FakeReply::json(QJsonObject{{u"recorded"_s, 3}}));
        ImportEngagementScreen* s = openWith(csvOf(3));
        QVERIFY(s);
        QSignalSpy done(s, &ImportEngagementScreen::importFinished);
        // The checks and calls from here to the row count run without returning to the event loop,
        // so they meet the screen while the import is certainly under way.
        s->importButton()->click();
        QVERIFY(s->isBusy());
        QVERIFY(!s->importButton()->isEnabled());
        // Called directly because the disabled button would swallow a click. The method itself has
        // to refuse a second start.
        s->startImport();
        s->clear();
        QCOMPARE(s->rowCount(), 3);
        QVERIFY(done.wait(10000));
        // A single request shows that the second start did not queue up another recording either.
        QCOMPARE(env->backend.count("POST", u"/engagement/events"_s), 1);
        QVERIFY(!s->isBusy());
        QVERIFY(s->result());
    }

    void leavingMidImportShowsNothingLater() {
        env->backend.on(
            "POST", u"/engagement/events"_s,
            FakeReply::json(QJsonObject{{u"recorded"_s, 3}}).after(std::chrono::milliseconds(200)));
        env->nav->push(new QWidget);  // the first route is never popped
        // The pointer turns null when the screen is destroyed, which is how the test notices that
        // leaving really deleted it.
        QPointer<ImportEngagementScreen> s = openWith(csvOf(3));
        QVERIFY(s);
        s->importButton()->click();
        // Waits until the request has reached the backend, so the screen is left with an answer
        // pending and not before anything was sent.
        QTRY_COMPARE(env->backend.count("POST", u"/engagement/events"_s), 1);
        env->nav->pop();
        QTRY_VERIFY(!s);
        // A later recording with the same delay: once it is answered, so was the first.
        ImportEngagementScreen* again = openWith(csvOf(3));
        QVERIFY(again);
        QVERIFY(importAndWait(again));
        QVERIFY(again->result());
        // The late answer to the deleted screen must not have been logged as an error.
        const auto entries = ErrorLog::instance().entries();
        QVERIFY(entries.isEmpty());
    }
};

QTEST_MAIN(TstImportEngagement)
#include "tst_import_engagement.moc"
