#pragma once

#include "core/api/write_ticket.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>

namespace kelvanto {

class ApiClient;
class LeadsRepository;

// One write a screen sends through LeadsRepository, as the write runner's `send` takes it.
using LeadsChange = std::function<QCoro::Task<void>(LeadsRepository&, WriteTicket)>;

// Sends `change` through a repository on `api`. Without a client (the program is closing) nothing
// goes out: that is a refusal, never a write left unanswered.
QCoro::Task<void> sendLeadsChange(WriteTicket ticket, QPointer<ApiClient> api, LeadsChange change);

}  // namespace kelvanto
