#include "core/widgets/create_write.h"

#include <QString>

#include <utility>

namespace kelvanto {

namespace {

QCoro::Task<void> sendCreate(bool lookFirst, std::function<QCoro::Task<bool>()> find,
                             std::function<QCoro::Task<void>()> write,
                             std::shared_ptr<CreateOutcome> outcome) {
    const CreateOutcome made = co_await createUnlessArrived(lookFirst, std::move(find), std::move(write));
    *outcome = made;
    if (!UnansweredCreate::isDone(made))
        throw OutcomeUnknown(0, QStringLiteral("No answer from the server in time."));
}

}  // namespace

std::function<QCoro::Task<void>()> createThroughRunner(bool lookFirst,
                                                       std::function<QCoro::Task<bool>()> find,
                                                       std::function<QCoro::Task<void>()> write,
                                                       std::shared_ptr<CreateOutcome> outcome) {
    return [lookFirst, find = std::move(find), write = std::move(write), outcome = std::move(outcome)] {
        return sendCreate(lookFirst, find, write, outcome);
    };
}

}  // namespace kelvanto
