#pragma once

#include "core/api/write_ticket.h"

namespace kelvanto {

// Tests send changes straight to a repository or the client, with no screen and no runner.
struct WriteTicketForTests {
    static WriteTicket handOut() { return {}; }
};

}  // namespace kelvanto

// Outside the namespace, for the tests that name everything of the program in full.
inline kelvanto::WriteTicket testTicket() {
    return kelvanto::WriteTicketForTests::handOut();
}
