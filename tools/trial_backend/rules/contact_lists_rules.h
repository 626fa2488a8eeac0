#pragma once

#include <QJsonObject>
#include <QList>
#include <QStringList>

namespace kelvanto::trial {

class TrialStore;

// Contact lists on the trial backend: a contact's shared flags and list memberships are written
// into the held company contacts, and every read made from them (a list's members and count, the
// company page's lists by address, a person's lists) shows them.
void installContactListsRules(TrialStore& store);

// Puts a held contact on a list or takes it off; false when there is no such list or contact.
bool setListMembership(TrialStore& store, qint64 listId, const QString& companyNumber, const QString& email,
                       bool member);

// The lists any of these addresses is on, system lists included, each once: {"listId", "name",
// "addedAt" when known}.
QList<QJsonObject> listsOfAddresses(const TrialStore& store, const QStringList& emails);

}  // namespace kelvanto::trial
