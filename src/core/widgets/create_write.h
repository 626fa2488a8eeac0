#pragma once

#include "core/api/outcome_unknown.h"
#include "core/api/write_ticket.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace kelvanto {

// A create handed to the write runner as its `send`: it goes through createUnlessArrived, so a
// create whose earlier send went unanswered is looked for before it goes again. What came of it
// is kept in `outcome` for the screen (a create found to have arrived earlier says so); one whose
// outcome is not known is thrown as a write left unanswered, which the runner keeps and words.
std::function<QCoro::Task<void>(WriteTicket)> createThroughRunner(
    bool lookFirst, std::function<QCoro::Task<bool>()> find,
    std::function<QCoro::Task<void>(WriteTicket)> write, std::shared_ptr<CreateOutcome> outcome);

}  // namespace kelvanto
