/*
 * Coroutines that carry a screen's write to the server, and two tests that tell a failure the
 * server answered from one it did not. Both tests rest on one status number taken from the
 * exception, with 0 standing for no answer.
 */
#include "features/pipeline/data/pipeline_write.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "features/pipeline/data/pipeline_repository.h"

#include <stdexcept>

namespace kelvanto {

QCoro::Task<void> sendPipelineChange(WriteTicket ticket, QPointer<ApiClient> api, PipelineChange change) {
    if (!api || !change) throw std::runtime_error("No connection to the server");
    // The repository lives in this coroutine's frame, so the reference given to the change stays
    // valid until the awaited write ends.
    PipelineRepository repo(*api);
    co_await change(repo, ticket);
}

QCoro::Task<void> sendCreate(WriteTicket ticket, bool lookFirst, std::function<QCoro::Task<bool>()> find,
                             std::function<QCoro::Task<void>(WriteTicket)> write,
                             std::shared_ptr<std::optional<CreateOutcome>> outcome) {
    // A named local, not a temporary of the co_await statement, which GCC 12 destroys twice.
    std::function<QCoro::Task<void>()> send = [write = std::move(write), ticket] { return write(ticket); };
    const CreateOutcome got = co_await createUnlessArrived(lookFirst, std::move(find), std::move(send));
    *outcome = got;
    // The outcome is stored by now, so the caller can read it even when this throws.
    if (!UnansweredCreate::isDone(got))
        throw OutcomeUnknown(0, QStringLiteral("No answer from the server in time."));
}

namespace {

int answeredStatus(const std::exception_ptr& error) {
    try {
        // Rethrowing is how the type inside an exception_ptr is found; a null pointer skips it and
        // gives 0.
        if (error) std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return e.statusCode();
    } catch (...) {
    }
    return 0;
}

}  // namespace

bool serverAnswered(const std::exception_ptr& error) {
    return answeredStatus(error) > 0;
}

bool answeredNotFound(const std::exception_ptr& error) {
    return answeredStatus(error) == 404;
}

}  // namespace kelvanto
