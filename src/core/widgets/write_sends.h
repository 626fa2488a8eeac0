#pragma once

#include "core/api/outcome_unknown.h"
#include "core/api/write_ticket.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Writes shaped for the write runner's `send` (write_runner.h), which awaits a task of nothing:
// a repository write that answers something is awaited through one of these. Coroutines taking
// their task by value, so a `send` lambda can start the write and hand it over without itself
// being a coroutine.
namespace kelvanto {

// The write alone: its answer is not needed, only whether it was taken.
template <typename T>
QCoro::Task<void> sentAlone(QCoro::Task<T> write) {
    (void)co_await std::move(write);
}

// The write, its answer kept in `into` for what follows once it was taken.
template <typename T>
QCoro::Task<void> sentInto(QCoro::Task<T> write, std::shared_ptr<std::optional<T>> into) {
    *into = co_await std::move(write);
}

// A create sent at most once (createUnlessArrived: after an unanswered send, looked for first),
// what came of it kept in `outcome`. One left unknown is thrown on as an OutcomeUnknown, so the
// runner keeps what was typed and says it may have been done; a refusal is thrown as it came.
inline QCoro::Task<void> createdOnce(WriteTicket ticket, bool lookFirst,
                                     std::function<QCoro::Task<bool>()> find,
                                     std::function<QCoro::Task<void>(WriteTicket)> write,
                                     std::shared_ptr<std::optional<CreateOutcome>> outcome) {
    // A named local, not a temporary of the co_await statement, which GCC 12 destroys twice.
    std::function<QCoro::Task<void>()> send = [write = std::move(write), ticket] { return write(ticket); };
    const CreateOutcome came = co_await createUnlessArrived(lookFirst, std::move(find), std::move(send));
    *outcome = came;
    if (!UnansweredCreate::isDone(came))
        throw OutcomeUnknown(0, QStringLiteral("No answer from the server in time."));
}

}  // namespace kelvanto
