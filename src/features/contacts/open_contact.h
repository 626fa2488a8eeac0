#pragma once

#include "features/contacts/contact_detail_screen.h"

#include <QCoro/QCoroTask>

namespace kelvanto {

// The one way to open a person: trims the address; a blank one is answered with "No email address
// held for this person" for 4 seconds and opens nothing. Otherwise pushes the contact page above
// the screen of `from` and completes when that page is closed.
QCoro::Task<void> openContact(QWidget* from, ContactPageDependencies dependencies, QString email,
                              ContactTab tab = ContactTab::overview);

}  // namespace kelvanto
