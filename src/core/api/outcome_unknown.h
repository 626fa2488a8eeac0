#pragma once

#include "core/api/api_exception.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>

namespace kelvanto {

// The request went out and no answer came (none in time, or the connection closed first): the
// server may have done it or not. Status 0 and the same words as any other failure of its kind,
// so a read treats it as one; a write must not report it as failed.
class OutcomeUnknown : public ApiException {
public:
    using ApiException::ApiException;
};

// A write whose answer never came may have been done: it is not reported as failed. The screen
// keeps what was typed, says it may have been sent, and before offering to send it again looks
// whether it arrived (a fresh read matched against what was sent).

// Whether `error` leaves a write's outcome unknown (an OutcomeUnknown).
bool isOutcomeUnknown(const std::exception_ptr& error);

// "No answer from the server in time: <what> may have been sent. What you typed is kept."
QString maybeSentText(const QString& what);

// What a look for an unanswered write found.
enum class ArrivalCheck { arrived, missing, unknown };

// Looks with `find` (true when a fresh read shows the write) whether an unanswered write arrived;
// a look that fails leaves it unknown.
QCoro::Task<ArrivalCheck> lookWhetherArrived(std::function<QCoro::Task<bool>()> find);

}  // namespace kelvanto
