// Refused: a repository's change awaited by a screen itself.
#include "features/contacts_lists/data/contact_lists_repository.h"

namespace kelvanto {

QCoro::Task<void> renamePastTheRunner(ContactListsRepository& lists) {
    co_await lists.rename(1, QStringLiteral("Leads"));
}

}  // namespace kelvanto
