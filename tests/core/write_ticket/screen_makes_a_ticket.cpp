// Refused: a screen making a ticket of its own to send a change past the runner.
#include "core/api/api_client.h"

namespace kelvanto {

QCoro::Task<void> sendPastTheRunner(ApiClient& api) {
    const WriteTicket mine;
    co_await api.write(mine, "POST", QStringLiteral("/contact-lists"));
}

}  // namespace kelvanto
