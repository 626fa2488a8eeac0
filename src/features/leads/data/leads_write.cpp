/*
 * Runs one leads write: makes a repository on the client for this call alone and awaits the
 * caller's change with it.
 */
#include "features/leads/data/leads_write.h"

#include "core/api/api_client.h"
#include "features/leads/data/leads_repository.h"

#include <stdexcept>

namespace kelvanto {

QCoro::Task<void> sendLeadsChange(WriteTicket ticket, QPointer<ApiClient> api, LeadsChange change) {
    if (!api || !change) throw std::runtime_error("No connection to the server");
    // Lives in the coroutine frame, so the reference given to `change` stays valid until the await
    // ends.
    LeadsRepository repo(*api);
    co_await change(repo, ticket);
}

}  // namespace kelvanto
