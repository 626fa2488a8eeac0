/*
 * Wraps a create as the one-argument send that the write runner calls: it looks first if told to,
 * sends, stores the outcome and turns an outcome that is not done into an exception.
 */
#include "core/widgets/create_write.h"

#include <QString>

#include <utility>

namespace kelvanto {

namespace {

QCoro::Task<void> sendCreate(WriteTicket ticket, bool lookFirst, std::function<QCoro::Task<bool>()> find,
                             std::function<QCoro::Task<void>(WriteTicket)> write,
                             std::shared_ptr<CreateOutcome> outcome) {
    // A named local, not a temporary of the co_await statement, which GCC 12 destroys twice.
    std::function<QCoro::Task<void>()> send = [write = std::move(write), ticket] { return write(ticket); };
    // Stored before the throw below, so the caller can read it on that path too.
    const CreateOutcome made = co_await createUnlessArrived(lookFirst, std::move(find), std::move(send));
    *outcome = made;
    if (!UnansweredCreate::isDone(made))
        throw OutcomeUnknown(0, QStringLiteral("No answer from the server in time."));
}

}  // namespace

std::function<QCoro::Task<void>(WriteTicket)> createThroughRunner(
    bool lookFirst, std::function<QCoro::Task<bool>()> find,
    std::function<QCoro::Task<void>(WriteTicket)> write, std::shared_ptr<CreateOutcome> outcome) {
    // Copies go into sendCreate, whose coroutine keeps them past this call.
    return [lookFirst, find = std::move(find), write = std::move(write), outcome = std::move(outcome)](
               WriteTicket ticket) { return sendCreate(ticket, lookFirst, find, write, outcome); };
}

}  // namespace kelvanto
