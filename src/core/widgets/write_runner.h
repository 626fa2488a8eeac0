#pragma once

#include "core/api/write_ticket.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>

namespace kelvanto {

// What came of a write a screen sent.
enum class WriteOutcome {
    done,        // the server answered yes
    refused,     // the server answered no, or the write never left: nothing was done
    unanswered,  // no answer came: the server may have done it
};

// How a write is worded. A refusal says "<couldnt>: <the reason in plain words>."; a write left
// unanswered says "No answer from the server in time: <what> may have been <done>.".
struct WriteWords {
    QString couldnt;         // "Couldn’t rename the list"
    QString what;            // "the list"
    QString done;            // "renamed"
    bool typedKept = false;  // adds "What you typed is kept." (a sheet that stays open with it)
    QString doneText{};      // said when the server answered yes; nothing when empty
    // A refusal's reason where the screen words some itself (a metered service's limits), as it
    // reads after "<couldnt>: "; empty or none: plainFailureReason.
    std::function<QString(const std::exception_ptr&)> reason{};
};

// One write as a screen hands it over. Only `send` is required.
struct WriteSteps {
    // What the screen shows at once, before the write goes (a chip set, a row marked).
    std::function<void()> show;
    // The write itself, with the ticket the backend client asks of a change.
    std::function<QCoro::Task<void>(WriteTicket)> send;
    // Refused: takes back what `show` did.
    std::function<void()> takeBack;
    // Reads what the server holds and shows it: true when the server answered. Run once the
    // server answers again after the write went unanswered.
    std::function<QCoro::Task<bool>()> reread;
    // Done: what follows a write the server took (close a sheet, read again).
    std::function<void()> onDone;
    WriteWords words;
};

// Where a write's words are said: a controller's message signal, or a widget's snack bar.
using SayText = std::function<void(const QString&)>;

// The one path of every write a screen makes, as a mutation runs in a query library: it shows
// the change, sends the write and meets each of its three outcomes.
// - done: `onDone`, and `doneText` said;
// - refused: "Couldn’t …: <plain reason>." said and the change taken back;
// - no answer: "… may have been …" said, what is shown kept, and `reread` run once the server
//   answers again; the message goes once that read has shown the truth.
// `owner` bounds the write: nothing of the screen's is touched once it is gone. The runner is the
// only giver of the WriteTicket a change needs, so no screen can send one any other way; that no
// screen catches a write's failure itself, scripts/check-write-failures.py keeps so.
QCoro::Task<WriteOutcome> runWrite(QObject* owner, SayText say, WriteSteps steps);

// A snack bar on `widget`'s window as the place the words are said.
SayText sayOn(const QObject* widget);

// A bulk write: one item at a time, in order.
struct BulkWriteSteps {
    int count = 0;
    // Sends item `index`, with the ticket the backend client asks of a change.
    std::function<QCoro::Task<void>(int index, WriteTicket)> send;
    // Reads the truth again once the server answers after an item went unanswered.
    std::function<QCoro::Task<bool>()> reread;
    // Nouns for the count: "contact", "contacts".
    QString one;
    QString many;
    // "saved", "added to the list": what each item's write does.
    QString done;
};

// What came of a bulk write: which items the server took, which it may have taken (the one left
// unanswered) and which never went (after it stopped).
struct BulkWriteOutcome {
    QList<int> saved;
    QList<int> maybeSaved;
    QList<int> notSent;   // refused, or never sent after the one that stopped it
    bool refused = false;  // an item was refused
    bool unanswered = false;
    bool allDone() const { return !refused && !unanswered; }
};

// Sends `steps.count` items one by one; stops at the first item refused or left unanswered and
// says how many were saved, how many may have been and how many were not sent ("Saved 2 contacts;
// 1 may have been saved (no answer from the server in time); 2 were not sent."). A bulk write
// left unanswered reads again once the server answers; the screen keeps the ones not sent selected.
QCoro::Task<BulkWriteOutcome> runBulkWrite(QObject* owner, SayText say, BulkWriteSteps steps);

// A failure in plain words for a person: "the server refused the connection", the server's own
// reason for a refusal, never an exception's name.
QString plainFailureReason(const std::exception_ptr& thrown);

// The text runWrite says for a refusal of a write worded `words`.
QString refusedText(const WriteWords& words, const std::exception_ptr& thrown);

}  // namespace kelvanto
