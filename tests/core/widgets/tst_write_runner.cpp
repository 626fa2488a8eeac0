// The one path of a screen's writes: shown at once; refused, said in plain words and taken back;
// left unanswered, kept, said so, read again once the server answers and the words taken away
// once that read has shown the truth. A bulk write stops at the first item that did not go and
// counts what went, what may have gone and what did not.
#include "await_task.h"

#include "core/api/outcome_unknown.h"
#include "core/widgets/reread_when_back.h"
#include "core/widgets/write_runner.h"
#include "velmora_design/snack_bar.h"

#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QStackedWidget>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace std::chrono_literals;

namespace {

// The data rows carry these values as plain int columns, and each test casts them back before
// handing them to answering().
enum class Answer { yes, no, refusedConnection, none };

// Because this is a coroutine, a throw is stored in the returned task and comes out where that
// task is awaited, not where answering() is called. The runner therefore meets the exception as it
// would from a real request.
QCoro::Task<void> answering(Answer answer) {
    switch (answer) {
        case Answer::yes: co_return;
        case Answer::no: throw ApiException(409, QStringLiteral("That name is already taken."));
        case Answer::refusedConnection: throw ApiException(0, QStringLiteral("The server refused the connection."));
        // Carries status 0 just as the refused connection above does, so the status cannot tell
        // the two apart. The rows below expect refused for one and unanswered for the other.
        case Answer::none: throw OutcomeUnknown(0, QStringLiteral("The request timed out."));
    }
}

}  // namespace

class TstWriteRunner : public QObject {
    Q_OBJECT

private slots:
    // With both delays at zero, the read that follows an unanswered write comes within the time a
    // QTRY macro keeps polling. Qt Test runs init() and cleanup() around each data row, not just
    // once per test.
    void init() { RereadWhenBack::setDelays(0ms, 0ms); }
    // The delays are set through the class and not through an object, so the one-hour delays of
    // one row must not outlive it.
    void cleanup() { RereadWhenBack::resetDelaysForTests(); }

    void eachOutcomeIsMetOnePath_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("shown");   // what was shown at once is still shown
        QTest::addColumn<int>("rereads");  // reads of the truth once the server answers
        QTest::newRow("done: kept, its words said") << int(Answer::yes) << int(WriteOutcome::done)
                                                    << QStringLiteral("Renamed.") << true << 0;
        // The sentence is the first of the WriteWords, a colon, then the exception's text with its
        // first letter lowered: "That name is already taken." becomes "that name is already
        // taken."
        QTest::newRow("refused: the server's reason in plain words, taken back")
            << int(Answer::no) << int(WriteOutcome::refused)
            << QStringLiteral("Couldn’t rename the list: that name is already taken.") << false << 0;
        QTest::newRow("connection refused: plain words, never the exception's name, taken back")
            << int(Answer::refusedConnection) << int(WriteOutcome::refused)
            << QStringLiteral("Couldn’t rename the list: the server refused the connection.") << false << 0;
        // Here the other two words are used: "the list" and "renamed" give "the list may have been
        // renamed". The exception's own text, "The request timed out.", is not shown.
        QTest::newRow("no answer: may have been, kept and read again")
            << int(Answer::none) << int(WriteOutcome::unanswered)
            << QStringLiteral("No answer from the server in time: the list may have been renamed.") << true << 1;
    }
    void eachOutcomeIsMetOnePath() {
        QFETCH(int, answer);
        QFETCH(int, outcome);
        QFETCH(QString, said);
        QFETCH(bool, shown);
        QFETCH(int, rereads);
        QWidget window;
        velmora::SnackBarHost* host = velmora::SnackBarHost::install(&window);
        window.resize(600, 400);
        window.show();
        QStringList says;
        // Starts false, so the rows that expect true also prove that show ran and that takeBack
        // did not run after it.
        bool onScreen = false;
        int reads = 0;
        WriteSteps steps;
        steps.show = [&] { onScreen = true; };
        // Captures the answer by value and is not itself a coroutine: it only passes on the task
        // that answering() made, which has its own copy of the argument.
        steps.send = [answer](WriteTicket) { return answering(Answer(answer)); };
        steps.takeBack = [&] { onScreen = false; };
        // This lambda is itself a coroutine, so its captures live in the closure and not in the
        // coroutine's frame. The closure and the counter it refers to must both exist whenever the
        // runner calls it. The true it returns is what lets the snack bar empty further down.
        steps.reread = [&reads]() -> QCoro::Task<bool> {
            ++reads;
            co_return true;
        };
        steps.words = WriteWords{QStringLiteral("Couldn’t rename the list"), QStringLiteral("the list"),
                                 QStringLiteral("renamed"), false, QStringLiteral("Renamed.")};
        const SayText snack = sayOn(&window);
        // The wrapper records each text before passing it to the real snack bar. Comparing the
        // record with a list of one then checks the words and also that they were said exactly
        // once, which the bar alone could not show.
        const WriteOutcome got = awaitTask(runWrite(&window, [&](const QString& t) {
            says.append(t);
            snack(t);
        }, steps));
        QCOMPARE(int(got), outcome);
        QCOMPARE(says, QStringList{said});
        QCOMPARE(onScreen, shown);
        QCOMPARE(host->currentText(), said);
        // The write can finish before its read has run, so the count is polled and not compared at
        // once.
        QTRY_COMPARE(reads, rereads);
        if (rereads > 0) {
            // The read showed the truth: the words that said it may have been done go.
            QTRY_VERIFY(host->currentText().isEmpty());
        }
    }

    // Both writes have the same owner, and the second may begin while the read of the first is
    // still due. Separate counters show that neither read replaces the other and that a shared
    // owner does not make one read stand for both. The empty SayText means no words are said here.
    void twoUnansweredWritesOfOneScreenEachReadWhatTheyChanged() {
        QObject owner;
        int lists = 0;
        int counts = 0;
        WriteSteps rename;
        rename.send = [](WriteTicket) { return answering(Answer::none); };
        rename.reread = [&lists]() -> QCoro::Task<bool> {
            ++lists;
            co_return true;
        };
        WriteSteps accept;
        accept.send = [](WriteTicket) { return answering(Answer::none); };
        accept.reread = [&counts]() -> QCoro::Task<bool> {
            ++counts;
            co_return true;
        };
        awaitTask(runWrite(&owner, {}, rename));
        awaitTask(runWrite(&owner, {}, accept));
        QTRY_COMPARE(lists, 1);
        QTRY_COMPARE(counts, 1);
    }

    // Left unanswered while the person has gone on to another page: the words wait for them on the
    // write's own page, and are never said if a read has shown the truth meanwhile.
    void unansweredWordsWaitForTheirPage_data() {
        QTest::addColumn<bool>("serverBack");
        QTest::newRow("still silent: said on return") << false;
        QTest::newRow("read again meanwhile: nothing to say") << true;
    }
    void unansweredWordsWaitForTheirPage() {
        QFETCH(bool, serverBack);
        // An hour is far longer than the test runs, so no read can come and take away the reason
        // for the words.
        if (!serverBack) RereadWhenBack::setDelays(1h, 1h);
        QWidget window;
        velmora::SnackBarHost* host = velmora::SnackBarHost::install(&window);
        auto* pages = new QStackedWidget(&window);
        auto* own = new QWidget(pages);
        auto* other = new QWidget(pages);
        // A QStackedWidget makes the first page added its current one, so the write starts on a
        // page that is on show.
        pages->addWidget(own);
        pages->addWidget(other);
        window.resize(600, 400);
        window.show();
        int reads = 0;
        WriteSteps steps;
        // The pause keeps the write in flight while the test changes page. An answer that came at
        // once would be dealt with while the write's own page was still showing.
        steps.send = [](WriteTicket) -> QCoro::Task<void> {
            co_await QCoro::sleepFor(20ms);
            throw OutcomeUnknown(0, QStringLiteral("The request timed out."));
        };
        steps.reread = [&reads]() -> QCoro::Task<bool> {
            ++reads;
            co_return true;
        };
        steps.words = WriteWords{QStringLiteral("Couldn’t rename the list"), QStringLiteral("the list"),
                                 QStringLiteral("renamed")};
        // A QCoro task starts running when it is called, so the write is already under way when
        // the page changes on the next line. The task is kept and awaited only after that, and
        // moved in because it cannot be copied.
        QCoro::Task<WriteOutcome> task = runWrite(own, sayOn(own), steps);
        pages->setCurrentWidget(other);
        QCOMPARE(int(awaitTask(std::move(task))), int(WriteOutcome::unanswered));
        QCOMPARE(host->currentText(), QString());
        if (serverBack) QTRY_COMPARE(reads, 1);
        pages->setCurrentWidget(own);
        const QString said = QStringLiteral("No answer from the server in time: the list may have been renamed.");
        if (serverBack) {
            // An empty text is already true before anything happens, so polling for it would pass
            // at once. Running the pending events first gives words that were wrongly kept the
            // chance to appear.
            QCoreApplication::processEvents();
            QCOMPARE(host->currentText(), QString());
        } else {
            QTRY_COMPARE(host->currentText(), said);
        }
    }

    void aGoneOwnerIsLeftAlone() {
        auto owner = std::make_unique<QObject>();
        bool takenBack = false;
        WriteSteps steps;
        // The pause lets the owner be destroyed while the request is still out, so the failure
        // arrives with nobody left to show it to.
        steps.send = [](WriteTicket) -> QCoro::Task<void> {
            co_await QCoro::sleepFor(1ms);
            throw ApiException(500, QStringLiteral("Server error"));
        };
        steps.takeBack = [&] { takenBack = true; };
        QCoro::Task<WriteOutcome> task = runWrite(owner.get(), {}, steps);
        owner.reset();
        // The caller still gets the true outcome after the owner has gone; only the step that
        // would touch the owner's state is skipped.
        QCOMPARE(int(awaitTask(std::move(task))), int(WriteOutcome::refused));
        QVERIFY(!takenBack);
    }

    void aBulkWriteStopsAtTheFirstThatDidNotGoAndCounts_data() {
        QTest::addColumn<int>("stopAt");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("said");
        QTest::addColumn<int>("saved");
        QTest::addColumn<int>("maybe");
        QTest::addColumn<int>("notSent");
        // No index equals -1, so each of the five items is answered with yes.
        QTest::newRow("all go") << -1 << int(Answer::yes) << QStringLiteral("5 contacts saved.") << 5 << 0 << 0;
        // Items 0 and 1 are saved, item 2 is the one in doubt, and items 3 and 4 are never sent: 2
        // + 1 + 2 makes the five.
        QTest::newRow("the third unanswered: the last two never sent")
            << 2 << int(Answer::none)
            << QStringLiteral("No answer from the server in time: 2 contacts saved, 1 may have been saved, 2 not sent.")
            << 2 << 1 << 2;
        QTest::newRow("the first unanswered") << 0 << int(Answer::none)
                                              << QStringLiteral("No answer from the server in time: 0 contacts "
                                                                "saved, 1 may have been saved, 4 not sent.")
                                              << 0 << 1 << 4;
        // A refused item is known not to have been saved, so it is counted with those never sent:
        // item 3 was refused and item 4 not tried, which gives 2 not saved although four sends
        // were made.
        QTest::newRow("the fourth refused")
            << 3 << int(Answer::refusedConnection)
            << QStringLiteral("Couldn’t finish: the server refused the connection. 3 contacts saved, 2 not saved.") << 3
            << 0 << 2;
    }
    void aBulkWriteStopsAtTheFirstThatDidNotGoAndCounts() {
        QFETCH(int, stopAt);
        QFETCH(int, answer);
        QFETCH(QString, said);
        QFETCH(int, saved);
        QFETCH(int, maybe);
        QFETCH(int, notSent);
        QObject owner;
        QStringList says;
        QList<int> sent;
        BulkWriteSteps steps;
        steps.count = 5;
        // The index is noted before the answer is known, so the item that stops the run is in the
        // list too. That is why the last check expects stopAt + 1 sends.
        steps.send = [&sent, stopAt, answer](int i, WriteTicket) {
            sent.append(i);
            return answering(i == stopAt ? Answer(answer) : Answer::yes);
        };
        steps.one = QStringLiteral("contact");
        steps.many = QStringLiteral("contacts");
        steps.done = QStringLiteral("saved");
        const BulkWriteOutcome got =
            awaitTask(runBulkWrite(&owner, [&says](const QString& t) { says.append(t); }, steps));
        // One summary is said for the whole run, not a line for each item.
        QCOMPARE(says, QStringList{said});
        QCOMPARE(got.saved.size(), saved);
        QCOMPARE(got.maybeSaved.size(), maybe);
        QCOMPARE(got.notSent.size(), notSent);
        // Nothing after the one that stopped it was sent.
        QCOMPARE(sent.size(), stopAt < 0 ? 5 : stopAt + 1);
    }
};

QTEST_MAIN(TstWriteRunner)
#include "tst_write_runner.moc"
