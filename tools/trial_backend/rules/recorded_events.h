#pragma once

#include <QJsonObject>
#include <QList>
#include <QStringList>

namespace kelvanto::trial {

class TrialStore;

// Folds newly recorded e-mail events (in the program's upload form: "email", "event", "campaign",
// "eventAt", "url", "isUnique", "userAgent", "reason"…) into every figure the backend's own event
// store feeds, as a real backend counts them:
// - each person's engagement (opens, clicks, bounce and unsubscribe flags, last engagement and the
//   event timeline), and so Top Contacts, the engagement chip, the contact page and segments;
// - for the event's campaign, the verified figures of the campaign matrix, the verified-against-
//   automation truth, the clicked links, the daily timeline, the recipients behind each figure
//   and the campaign's own ranking.
// Opens and clicks that look automated (not unique, or a scanner's or a script's user agent) count
// only as machine figures, as the screens' "verified" wording promises. SendGrid's own counts
// (requests, delivered, raw opens…) are SendGrid's and stay as relayed.
void foldRecordedEvents(TrialStore& store, const QList<QJsonObject>& events);

// True when the address is someone the trial holds: an engagement record, a ranked contact or a
// contact of a company.
bool isKnownContact(const TrialStore& store, const QString& email);

// Every address isKnownContact holds, lower-case, sorted.
QStringList knownContactAddresses(const TrialStore& store);

// Who a held address is, as the rankings and recipient lists name them: "contactName",
// "companyNumber", "companyName", "position" where known; empty for an address held by its
// engagement alone.
QJsonObject heldPerson(const TrialStore& store, const QString& email);

// True for an open or click a machine made (not unique, or a scanner's or a script's user agent).
bool automatedEvent(const QJsonObject& event);

}  // namespace kelvanto::trial
