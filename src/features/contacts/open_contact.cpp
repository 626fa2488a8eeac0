/*
 * Opens a person's contact page from any widget that has a navigator, and stays suspended until
 * the push is over; a blank address ends early with a snack instead.
 */
#include "features/contacts/open_contact.h"

#include "core/nav/navigator.h"
#include "velmora_design/snack_bar.h"

#include <QPointer>

namespace kelvanto {

using namespace Qt::StringLiterals;

QCoro::Task<void> openContact(QWidget* from, ContactPageDependencies dependencies, QString email,
                              ContactTab tab) {
    const QString address = email.trimmed();
    if (address.isEmpty()) {
        velmora::showSnack(from, u"No email address held for this person"_s);
        co_return;
    }
    // Without a widget or a navigator there is nowhere to push, so the call ends silently.
    const QPointer<Navigator> nav = from ? Navigator::of(from) : nullptr;
    if (!nav) co_return;
    co_await nav->pushAndWait(new ContactDetailScreen(std::move(dependencies), address, tab));
}

}  // namespace kelvanto
