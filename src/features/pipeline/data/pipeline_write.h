#pragma once

#include "core/api/outcome_unknown.h"
#include "core/api/write_ticket.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kelvanto {

class ApiClient;
class PipelineRepository;

// One write a screen sends through PipelineRepository, as the write runner's `send` takes it.
using PipelineChange = std::function<QCoro::Task<void>(PipelineRepository&, WriteTicket)>;

// Sends `change` through a repository on `api`. Without a client (the program is closing) nothing
// goes out: that is a refusal, never a write left unanswered.
QCoro::Task<void> sendPipelineChange(WriteTicket ticket, QPointer<ApiClient> api, PipelineChange change);

// How the page behind a sheet reads itself again: true once the server answered. A sheet's write
// left unanswered is the page's: the page shows the truth once the server answers, whether or not
// the sheet is still open.
using PageReread = std::function<QCoro::Task<bool>()>;

// A create through createUnlessArrived as a write runner's `send`: `outcome` holds what came of it.
// One that may have been done (sent without an answer, or looked for without one) throws
// OutcomeUnknown, so the runner says it may have been and the sheet keeps what was typed; a refusal
// is thrown as it came.
QCoro::Task<void> sendCreate(WriteTicket ticket, bool lookFirst, std::function<QCoro::Task<bool>()> find,
                             std::function<QCoro::Task<void>(WriteTicket)> write,
                             std::shared_ptr<std::optional<CreateOutcome>> outcome);

// Whether a read that failed with `error` was answered by the server (an error status): it says
// what the server holds (a deal gone, say), where a read left unanswered says nothing.
bool serverAnswered(const std::exception_ptr& error);
// Whether `error` is the server's answer that what was read is not there (404).
bool answeredNotFound(const std::exception_ptr& error);

// A write whose answer (a new id, a preview) the screen does not need: it reads again instead.
template <typename T>
QCoro::Task<void> answerDropped(QCoro::Task<T> write) {
    (void)co_await std::move(write);
}

// A write whose answer the screen keeps for its words once done (a tidy-up's counts).
template <typename T>
QCoro::Task<void> answerKept(QCoro::Task<T> write, std::shared_ptr<T> into) {
    *into = co_await std::move(write);
}

}  // namespace kelvanto
