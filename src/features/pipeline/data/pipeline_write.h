#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>

#include <exception>
#include <functional>
#include <utility>

namespace kelvanto {

class ApiClient;
class PipelineRepository;

// One write a screen sends through PipelineRepository, as the write runner's `send` takes it.
using PipelineChange = std::function<QCoro::Task<void>(PipelineRepository&)>;

// Sends `change` through a repository on `api`. Without a client (the program is closing) nothing
// goes out: that is a refusal, never a write left unanswered.
QCoro::Task<void> sendPipelineChange(QPointer<ApiClient> api, PipelineChange change);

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

}  // namespace kelvanto
