#include "core/api/outcome_unknown.h"

namespace kelvanto {

bool isOutcomeUnknown(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const OutcomeUnknown&) {
        return true;
    } catch (...) {
    }
    return false;
}

QString maybeSentText(const QString& what) {
    return QStringLiteral("No answer from the server in time: %1 may have been sent. What you typed is kept.")
        .arg(what);
}

QCoro::Task<ArrivalCheck> lookWhetherArrived(std::function<QCoro::Task<bool>()> find) {
    try {
        const bool found = co_await find();
        co_return found ? ArrivalCheck::arrived : ArrivalCheck::missing;
    } catch (...) {
        co_return ArrivalCheck::unknown;
    }
}

}  // namespace kelvanto
