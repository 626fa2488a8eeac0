// Refused: a named way out taken by a class that is not that way out.
#include "core/api/api_client.h"

namespace kelvanto {

class ContactListsScreen {
public:
    QCoro::Task<void> send(ApiClient& api) {
        co_await api.write(WriteTicket::wayOut(WriteTicket::WayOut::importOutbox), "DELETE",
                           QStringLiteral("/contact-lists/1"));
    }
};

}  // namespace kelvanto
