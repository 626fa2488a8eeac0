#pragma once

#include "core/api/api_exception.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace kelvanto {

// The request went out and no answer came (none in time, or the connection closed first): the
// server may have done it or not. Status 0 and the same words as any other failure of its kind,
// so a read treats it as one; a write must not report it as failed.
class OutcomeUnknown : public ApiException {
public:
    using ApiException::ApiException;
};

// A change the server has not taken yet that waits on this computer, in an outbox, to be sent
// once the server answers (it was busy, or could not be reached). Kept and read again like an
// unanswered write; only the words differ: it was not done, and it goes later by itself.
class WaitsToBeSent : public OutcomeUnknown {
public:
    using OutcomeUnknown::OutcomeUnknown;
};

// A write whose answer never came may have been done: it is not reported as failed. The screen
// keeps what was typed, says it may have been sent, and before offering to send it again looks
// whether it arrived (a fresh read matched against what was sent).

// Whether `error` leaves a write's outcome unknown (an OutcomeUnknown).
bool isOutcomeUnknown(const std::exception_ptr& error);

// Whether `error` is a change waiting on this computer to be sent (a WaitsToBeSent).
bool waitsToBeSent(const std::exception_ptr& error);

// "No answer from the server in time: <what> may have been sent. What you typed is kept."
QString maybeSentText(const QString& what);

// "No answer from the server in time: <what> may have been <done>." and, where the screen keeps what
// was typed for another press, "What you typed is kept." An update or a delete sent twice does no
// harm, so pressing again simply sends it again. Screens meet a write's failure through the write
// runner (core/widgets/write_runner.h), which gives these words.
QString mayHaveBeenText(const QString& what, const QString& done, bool typedKept = false);

// "<What> has not been <done> yet: <reason>. It waits on this computer and is sent when the server
// answers."
QString waitsToBeSentText(const QString& what, const QString& done, const QString& reason);

// What a look for an unanswered write found.
enum class ArrivalCheck { arrived, missing, unknown };

// Looks with `find` (true when a fresh read shows the write) whether an unanswered write arrived;
// a look that fails leaves it unknown.
QCoro::Task<ArrivalCheck> lookWhetherArrived(std::function<QCoro::Task<bool>()> find);

// What came of sending a create-write once.
enum class CreateOutcome {
    made,          // the server answered: it is done
    arrivedEarlier,  // an earlier unanswered send of it arrived; it was not sent again
    maybeSent,     // no answer: it may have been done
    stillUnknown,  // an earlier send went unanswered and the look for it found no answer either
};

// Sends a create-write whose outcome a screen shows. When `lookFirst` (the same thing went out
// before without an answer) it looks with `find` first and sends only if it is not there. A
// failure known as such (refused, an error status) is thrown.
QCoro::Task<CreateOutcome> createUnlessArrived(bool lookFirst, std::function<QCoro::Task<bool>()> find,
                                               std::function<QCoro::Task<void>()> write);

// The one create a screen sent without an answer, remembered by what was typed, and the words for
// what came of a send. A screen or sheet holds one per kind of create it sends:
//
//     const bool look = m_unanswered.wentOut(key);
//     try { outcome = co_await createUnlessArrived(look, find, write); } catch (...) { …known failure… }
//     if (!self) co_return;
//     const QString said = m_unanswered.settle(key, outcome);   // empty when made
//     if (!m_unanswered.isDone(outcome)) { keep the sheet and what was typed; show `said` }
class UnansweredCreate {
public:
    // `what` as it reads inside a sentence: "the activity", "the stage".
    explicit UnansweredCreate(QString what);

    // Whether `key` (what was typed, as the screen names it) went out last without an answer.
    bool wentOut(const QString& key) const;
    // Records what came of sending `key`, and gives the words to show (empty when made): an
    // outcome left unknown keeps `key` for the look before the next send.
    QString settle(const QString& key, CreateOutcome outcome);
    // A failure known as such: nothing is waiting to be looked for.
    void forget();
    // Whether the write is done (made now or earlier): a sheet closes.
    static bool isDone(CreateOutcome outcome);

    const QString& what() const { return m_what; }
    // The key left waiting for a look (empty when none): where the typed words are the key (a
    // name), what a question asking for them again starts with.
    QString waiting() const { return m_key.value_or(QString()); }

private:
    QString m_what;
    std::optional<QString> m_key;
};

// "<What> did arrive: it was not sent again."
QString arrivedText(const QString& what);
// "Still no answer from the server, so whether <what> arrived is not known. What you typed is kept."
QString stillUnknownText(const QString& what);
// Joins the parts of what was typed into one key for UnansweredCreate, and parts them again.
QString typedKey(const QStringList& parts);
QStringList typedParts(const QString& key);

}  // namespace kelvanto
