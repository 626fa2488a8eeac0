// What compiles: a change sent as the runner's send, with the ticket the runner hands it, and a
// POST that only reads, which needs none.
#include "core/api/api_client.h"
#include "core/widgets/write_runner.h"
#include "features/contacts_lists/data/contact_lists_repository.h"

namespace kelvanto {

QCoro::Task<WriteOutcome> renameThroughTheRunner(QObject* owner, ContactListsRepository* lists) {
    WriteSteps steps;
    steps.send = [lists](WriteTicket ticket) { return lists->rename(ticket, 1, QStringLiteral("Leads")); };
    return runWrite(owner, SayText(), std::move(steps));
}

QCoro::Task<QJsonValue> aReadSentAsPost(ApiClient& api) {
    return api.postToRead(QStringLiteral("/segments/preview"));
}

}  // namespace kelvanto
