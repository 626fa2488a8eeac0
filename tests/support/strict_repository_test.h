#pragma once

// Shared pieces of the tests that check a strict repository against the fake backend: operations
// with their results dropped, JSON fixtures from text, and waiting for a reader's failure.

#include "await_task.h"
#include "core/api/api_client.h"
#include "core/util/strict_json.h"
#include "json_fixture.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace kelvanto::test {

template <typename T>
QCoro::Task<void> discard(QCoro::Task<T> task) {
    (void)co_await std::move(task);
}
inline QCoro::Task<void> discard(QCoro::Task<void> task) {
    return task;
}

// An operation on a fresh repository, its result dropped.
template <typename Repository>
using RepositoryOp = std::function<QCoro::Task<void>(Repository)>;
template <typename Repository, typename F>
RepositoryOp<Repository> repositoryOp(F call) {
    return [call](Repository repo) { return discard(call(repo)); };
}

inline const QJsonValue kNoBody(QJsonValue::Undefined);

// Awaits a task that must fail with the reader's error; gives that error.
inline strict::ReplyFormatError readFailure(QCoro::Task<void> task) {
    try {
        awaitTask(std::move(task));
    } catch (const strict::ReplyFormatError& e) {
        return e;
    } catch (const ApiException& e) {
        qFatal("a malformed reply read as a transport failure: %s", e.what());
    }
    qFatal("the malformed reply was accepted");
}
template <typename T>
strict::ReplyFormatError readFailure(QCoro::Task<T> task) {
    return readFailure(discard(std::move(task)));
}

}  // namespace kelvanto::test
