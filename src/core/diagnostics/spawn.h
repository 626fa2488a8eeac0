#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace kelvanto {

// Starts a task nobody awaits. Whatever it throws is logged to ErrorLog as unhandled under
// `source`, instead of vanishing. Every fire-and-forget task goes through here.
void spawn(QCoro::Task<void> task, QString source);

// The same for a task whose result nobody wants.
template <typename T>
void spawn(QCoro::Task<T> task, QString source) {
    spawn([](QCoro::Task<T> t) -> QCoro::Task<void> { co_await std::move(t); }(std::move(task)), std::move(source));
}

}  // namespace kelvanto
