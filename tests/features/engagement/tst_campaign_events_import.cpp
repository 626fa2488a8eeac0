// Recording a SendGrid export against one campaign: finding the columns, folding the event words,
// the same events from CSV (LF or CRLF), xlsx and xls, and the flow's questions, progress, result
// and failures.
#include "engagement_env.h"

#include "await_task.h"
#include "fake_file_picker.h"
#include "features/engagement/campaign_events_import.h"
#include "features/engagement/data/engagement_repository.h"

#include <QFile>
#include <QPushButton>
#include <QSignalSpy>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

// A missing file stops the whole test program through qFatal. QVERIFY cannot be used here because
// it returns without a value, and this function has to return bytes.
QByteArray fixture(const QString& name) {
    QFile f(QStringLiteral(KELVANTO_ENGAGEMENT_FIXTURES "/") + name);
    if (!f.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

// Takes the same path as a picked file, name and bytes together, and blocks until the parsing task
// has finished.
QList<QStringList> rowsOf(const QString& name) {
    return awaitTask(readEventFileRows(name, fixture(name)));
}

// "email event seq" of each event.
QStringList brief(const QList<EmailEvent>& events) {
    QStringList out;
    // An event without a sequence id ends in a bare space, so it can never match an expected text
    // that ends in "import-N".
    for (const EmailEvent& e : events) out << e.email + u" "_s + e.event + u" "_s + e.seq.value_or(QString());
    return out;
}

}  // namespace

// Each test gets its own environment, repository and picker from init. The parsing tests call the
// free functions directly, while the flow tests queue a file and a dialog answer first and then
// start the flow.
class TstCampaignEventsImport : public QObject {
    Q_OBJECT

    std::unique_ptr<EngagementEnv> env;
    // Handed to the flow as a raw pointer, so it has to stay alive until the flow and its dialogs
    // are done.
    std::unique_ptr<EngagementRepository> repo;
    // Not owned here: cleanup leaves it alone, and init takes it anew from install().
    FakeFilePicker* picker = nullptr;

    // Must come before run(), since the flow takes whatever file the picker holds when it asks for
    // one.
    void pick(const QString& name) { picker->nextFile = PickedFile{name, QString(), fixture(name)}; }

    // The callers here leave sendAt out, so the flow tests run without a send time. The dated
    // wording of the question is checked by theQuestion instead.
    QCoro::Task<std::optional<RecordEventsResult>> run(std::optional<QString> sendAt = std::nullopt) {
        return importCampaignEventsFlow(env->window.get(), u"May News"_s, repo.get(), sendAt);
    }

    // Runs the flow to its end, closing the result dialog when it shows.
    std::optional<RecordEventsResult> runToEnd(QList<std::pair<QString, QString>>* shown = nullptr) {
        // Both locals are written by the coroutine below, which is why the loop waits on them
        // instead of blocking in awaitTask: the result dialog has to be clicked while the flow is
        // still suspended.
        bool finished = false;
        std::optional<RecordEventsResult> result;
        // The lambda takes its targets as parameters because parameters are copied into the
        // coroutine frame. Captures would live in the temporary lambda object, which is gone after
        // this statement while the coroutine is still suspended.
        [](QCoro::Task<std::optional<RecordEventsResult>> t, bool* done,
           std::optional<RecordEventsResult>* out) -> QCoro::Task<void> {
            *out = co_await std::move(t);
            *done = true;
        }(run(), &finished, &result);
        // Each pass closes a result dialog if one is up, then waits for the next change. The flow
        // finishes only after the dialog is dismissed, so a normal run needs a pass for the click
        // and then the wait that sees finished.
        while (!finished) {
            if (auto* d = EngagementEnv::openDialog<CampaignImportResultDialog>(env->window.get())) {
                // Copied before the click, because the click dismisses the dialog that holds the
                // rows.
                if (shown) *shown = d->rows();
                d->findChild<QPushButton*>(u"campaignImportDone"_s)->click();
            }
            // Wakes on the end of the flow or on a dialog, whichever comes first. If neither comes
            // within five seconds the loop gives up, so a stuck flow fails the caller's check
            // instead of hanging the run.
            if (!QTest::qWaitFor(
                    [&] {
                        return finished ||
                               EngagementEnv::openDialog<CampaignImportResultDialog>(env->window.get());
                    },
                    5000))
                break;
        }
        // Empty both when the flow returned nothing and when the wait ran out.
        return result;
    }

private slots:
    // A failed QVERIFY here makes QTest skip the test function, so the tests can use env without
    // checking it.
    void init() {
        env = std::make_unique<EngagementEnv>();
        QVERIFY(env->start());
        repo = std::make_unique<EngagementRepository>(*env->api);
        picker = FakeFilePicker::install();
        // The default reply. A test that needs another one registers the same route again before
        // it starts the flow.
        env->backend.onJson("POST", u"/engagement/events"_s,
                            QJsonObject{{u"recorded"_s, 4}, {u"matched"_s, 3}});
    }
    void cleanup() {
        // The window goes first, together with the dialogs parented to it, while the repository
        // they were working with still exists.
        env.reset();
        repo.reset();
    }

    // Four encodings of one export, all held to the single expected list in the test below.
    void everyFormatGivesTheSameEvents_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("CSV, LF") << u"events_lf.csv"_s;
        QTest::newRow("CSV, CRLF") << u"events_crlf.csv"_s;
        QTest::newRow("xlsx") << u"events.xlsx"_s;
        QTest::newRow("xls") << u"events.xls"_s;
    }
    void everyFormatGivesTheSameEvents() {
        QFETCH(QString, file);
        // The numbers count the rows of the file, not the events kept. The header is row 0, so Ann
        // is import-1; rows 4 and 5 yield nothing, and eve is still import-6. Numbering the kept
        // events instead would make her import-4 and tie the id to what was skipped.
        const CampaignEventsRead read =
            campaignEventsFromRows(rowsOf(file), u"May News"_s, u"2026-05-01T09:00:00Z"_s);
        // The header is skipped, the address keeps its case, a row without address or with an
        // empty event is skipped, and each event is numbered by its row.
        QCOMPARE(
            brief(read.events),
            (QStringList{u"Ann@Example.com click import-1"_s, u"bob@example.com open import-2"_s,
                         u"cy@example.com bounce import-3"_s, u"eve@example.com spam report import-6"_s}));
        QVERIFY(read.hasEventColumn);
        QCOMPARE(read.events[0].campaign, u"May News"_s);
        QCOMPARE(read.events[0].eventAt, u"2026-05-01T09:00:00Z"_s);
        QCOMPARE(read.events[0].toJson().keys().size(), 5);  // email, event, campaign, eventAt, seq
    }

    void columnsAreFoundOrGuessed_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<bool>("hasEventColumn");
        // Without a header, row 0 is data, so the numbering starts at import-0 here and at
        // import-1 in the case below.
        QTest::newRow("no header: guessed, the first row is an event")
            << u"clickers_no_header.csv"_s
            << QStringList{u"ann@example.com delivered import-0"_s, u"bob@example.com open import-1"_s}
            << true;
        QTest::newRow("no event column: every addressed row a click")
            << u"email_only.csv"_s
            << QStringList{u"ann@example.com click import-1"_s, u"bob@example.com click import-2"_s} << false;
        // The flag is false here too, so it does not tell an unusable file from one with addresses
        // alone; the empty event list does.
        QTest::newRow("a total column taken for the address: nothing")
            << u"totals.csv"_s << QStringList() << false;
    }
    void columnsAreFoundOrGuessed() {
        QFETCH(QString, file);
        QFETCH(QStringList, events);
        QFETCH(bool, hasEventColumn);
        const CampaignEventsRead read = campaignEventsFromRows(rowsOf(file), u"May"_s, std::nullopt);
        QCOMPARE(brief(read.events), events);
        QCOMPARE(read.hasEventColumn, hasEventColumn);
        // The guard keeps the totals case from indexing an empty list. With no send time given,
        // the event's time stays unset instead of being filled with some default.
        if (!events.isEmpty()) QCOMPARE(read.events[0].eventAt, std::nullopt);
    }

    // Three different failure words fold to "bounce", while "processed" and "spam report" come
    // through unchanged.
    void eventWordsFold_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("folded");
        QTest::newRow("Clicked") << u"Clicked"_s << u"click"_s;
        QTest::newRow("Opened") << u"Opened"_s << u"open"_s;
        QTest::newRow("Dropped") << u"Dropped"_s << u"bounce"_s;
        QTest::newRow("Blocked") << u"Blocked"_s << u"bounce"_s;
        QTest::newRow("Failed") << u"Failed"_s << u"bounce"_s;
        QTest::newRow("Delivered") << u"Delivered"_s << u"delivered"_s;
        QTest::newRow("processed") << u"processed"_s << u"processed"_s;
        QTest::newRow("spam report") << u"spam report"_s << u"spam report"_s;
    }
    void eventWordsFold() {
        QFETCH(QString, word);
        QFETCH(QString, folded);
        QCOMPARE(foldEventWord(word), folded);
    }

    void theQuestion_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("dated");
        QTest::addColumn<bool>("hasEventColumn");
        QTest::addColumn<QString>("text");
        // The send-time clause appears only when dated is set. A count of 1 changes "events" to
        // "event" but leaves "them" as it is, and a missing event column adds a last sentence.
        QTest::newRow("dated")
            << 3 << true << true
            << u"Import 3 events from “f.csv” and attribute them to “May”, dated to the campaign send "
               "time. Re-uploading the same file won’t double-count."_s;
        QTest::newRow("one event, no send time")
            << 1 << false << true
            << u"Import 1 event from “f.csv” and attribute them to “May”. Re-uploading the same file won’t double-count."_s;
        QTest::newRow("no event column")
            << 2 << false << false
            << u"Import 2 events from “f.csv” and attribute them to “May”. Re-uploading the same file won’t "
               u"double-count."
               " No event column was found, so every row will be recorded as a click."_s;
    }
    void theQuestion() {
        QFETCH(int, count);
        QFETCH(bool, dated);
        QFETCH(bool, hasEventColumn);
        QFETCH(QString, text);
        QCOMPARE(campaignImportQuestion(count, u"f.csv"_s, u"May"_s, dated, hasEventColumn), text);
    }

    void decliningSendsNothing() {
        pick(u"events_lf.csv"_s);
        // The answer is queued before the flow starts, because awaitTask does not return until the
        // flow has got past its question.
        velmora::DialogAnswers::setNextAnswer(false);
        QCOMPARE(awaitTask(run()), std::nullopt);
        // Proves that the question was reached. A flow that stopped earlier would also return
        // nothing and send nothing.
        QCOMPARE(velmora::DialogAnswers::lastTitle(), u"Import to this campaign?"_s);
        QCOMPARE(env->backend.count("POST", u"/engagement/events"_s), 0);
    }

    void nothingUsableSendsNothing_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("snack");
        QTest::newRow("no events") << u"totals.csv"_s
                                   << u"No events found — need at least an “event” and “email” column."_s;
    }
    void nothingUsableSendsNothing() {
        QFETCH(QString, file);
        QFETCH(QString, snack);
        pick(file);
        // No dialog answer is queued: with no events in the file, the flow is expected to end with
        // the snack bar message.
        QCOMPARE(awaitTask(run()), std::nullopt);
        QVERIFY(env->waitForSnack(snack));
        QCOMPARE(env->backend.count("POST", u"/engagement/events"_s), 0);
    }

    void aRecordingShowsItsResultAndReturnsIt() {
        pick(u"events_lf.csv"_s);
        velmora::DialogAnswers::setNextAnswer(true);
        // Replaces the reply from init with that of a repeated upload: nothing new, four already
        // held.
        env->backend.onJson(
            "POST", u"/engagement/events"_s,
            QJsonObject{{u"recorded"_s, 0}, {u"skipped"_s, 4}, {u"matched"_s, 3}, {u"opens"_s, 0}});
        QList<std::pair<QString, QString>> shown;
        const std::optional<RecordEventsResult> r = runToEnd(&shown);
        QVERIFY(r);
        QCOMPARE(r->recorded, 0);  // everything already held still returns a result
        QCOMPARE(r->skipped, 4);
        // Zero is treated differently per figure: "New events recorded" is listed even at 0,
        // whereas the opens figure, also 0 in the reply, gets no row.
        QCOMPARE(shown,
                 (QList<std::pair<QString, QString>>{{u"New events recorded"_s, u"0"_s},
                                                     {u"Already recorded (not counted twice)"_s, u"4"_s},
                                                     {u"Matched to contacts"_s, u"3"_s}}));
        // The four events of the file travel in the body of one request.
        QCOMPARE(env->backend.requestsTo("POST", u"/engagement/events"_s)
                     .first()
                     .json()[u"events"_s]
                     .toArray()
                     .size(),
                 4);
    }

    void aRefusedBatchClosesTheProgressAndReturnsNothing() {
        pick(u"events_lf.csv"_s);
        velmora::DialogAnswers::setNextAnswer(true);
        // The server's own message ends up inside the snack bar text: "full" becomes "Import
        // failed: full."
        env->backend.onJson("POST", u"/engagement/events"_s, QJsonObject{{u"message"_s, u"full"_s}}, 500);
        QCOMPARE(awaitTask(run()), std::nullopt);
        QVERIFY(env->waitForSnack(u"Import failed: full."_s));
        // Retried rather than checked once, since the dialog may still be on its way out when the
        // flow returns.
        QTRY_VERIFY(!EngagementEnv::openDialog<CampaignImportProgressDialog>(env->window.get()));
    }

    void escapeDoesNotCloseTheProgress() {
        pick(u"events_lf.csv"_s);
        velmora::DialogAnswers::setNextAnswer(true);
        // The delay keeps the request open for 300 ms, long enough to find the progress dialog and
        // press Escape before the reply closes it.
        env->backend.on(
            "POST", u"/engagement/events"_s,
            FakeReply::json(QJsonObject{{u"recorded"_s, 4}}).after(std::chrono::milliseconds(300)));
        bool finished = false;
        // Driven by hand, not with awaitTask, so that the test can act on the dialogs while the
        // flow is suspended.
        [](QCoro::Task<std::optional<RecordEventsResult>> t, bool* done) -> QCoro::Task<void> {
            co_await std::move(t);
            *done = true;
        }(run(), &finished);
        CampaignImportProgressDialog* progress =
            EngagementEnv::waitForDialog<CampaignImportProgressDialog>(env->window.get());
        QVERIFY(progress);
        // The reply is still pending, so none of the four events counts as recorded yet.
        QCOMPARE(progress->progressText(), u"Recorded 0 of 4 events"_s);
        QTest::keyClick(progress, Qt::Key_Escape);
        // keyClick delivers the key before it returns, so a dialog that Escape could close would
        // already be hidden here.
        QVERIFY(progress->isVisible());
        auto* result = EngagementEnv::waitForDialog<CampaignImportResultDialog>(env->window.get());
        QVERIFY(result);
        // The flow waits for this dialog, so it has to be dismissed before finished can turn true.
        result->findChild<QPushButton*>(u"campaignImportDone"_s)->click();
        // Also keeps the local flag alive until the coroutine has written to it.
        QTRY_VERIFY(finished);
    }
};

// Supplies a main() with a QApplication, which the widgets need. The moc output is included after
// it because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TstCampaignEventsImport)
#include "tst_campaign_events_import.moc"
