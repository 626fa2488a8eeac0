#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace kelvanto::trial {

class TrialStore;

// The people held as contacts of companies. The company page lists a company's contacts in the
// e-mail finder's form ("/companies/<n>/contacts"); Company Contacts lists every company with its
// contacts, their flags and list memberships ("/contact-lists/company-contacts"). Both are one
// set of people on a real backend, so every change here is made to both.

// The company page's contacts of a company (backend form), seeded or as last written.
QList<QJsonObject> companyPageContacts(const TrialStore& store, const QString& companyNumber);

// Replaces the company page's contacts and brings Company Contacts into step: a new address
// joins the company there (unflagged, on no list), a dropped one leaves it, and names and
// positions follow; flags and memberships of the others are kept.
void setCompanyPageContacts(TrialStore& store, const QString& companyNumber,
                            const QList<QJsonObject>& contacts);

// Holds a person as a contact of a company, in both places, unless the address is held there
// already. `person` may carry "firstName", "lastName" and "position". False when the company is
// unknown to the register, the watch list and Company Contacts alike.
bool holdContact(TrialStore& store, const QString& companyNumber, const QString& email,
                 const QJsonObject& person = {}, bool manual = true);

// Gives a company the trial has no register record of one made from its name (a company a match
// found elsewhere, such as the people import's), so its page opens. Nothing when it has one.
void ensureRegisterRecord(TrialStore& store, const QString& companyNumber, const QString& companyName);

// A merge of one company into another: the first company's contacts join the second's on both
// screens, keeping their flags and list memberships; an address the second holds already stays
// as the second holds it.
void moveHeldContacts(TrialStore& store, const QString& fromNumber, const QString& toNumber);

// The company whose held contacts share the address's domain, or empty.
QString companyOfDomain(const TrialStore& store, const QString& email);

// GET and PUT "/companies/<n>/contacts" for every company, the generated register's included, and
// the e-mail finder for the companies the trial holds.
void installHeldContactsRules(TrialStore& store);
// The e-mail finder's empty answer for a company neither the trial nor its register holds; added
// after every other rule.
void installFinderFallback(TrialStore& store);

}  // namespace kelvanto::trial
