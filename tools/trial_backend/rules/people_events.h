#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelvanto::trial {

class TrialStore;

// The backend's one store of e-mail events, and every figure of a person or a campaign worked out
// from it when a screen asks: nothing is kept beside the events.
//
// A person's events are held on the engagement record of their address ("GET /engagement/contact"
// → "byEmail" → address → "events", each {"eventType", "eventAt", "campaign", "url", "isUnique",
// "userAgent", "subject", "reason"}); the events of an address nobody holds count for their
// campaign and for no person. An open or click a machine made (not unique, or a scanner's or a
// script's user agent) counts for nobody: it is only ever a machine figure.
//
// The scores follow the rules the lead-score explainer states. Engagement (0–100): +6 an open and
// +20 a click by hand, a soft bounce −25, each halving every 30 days from the moment the scores
// were last worked out (the stack's start, or the last recomputation). The lead score adds the fit
// of the person under a company: +15 a senior role, +20 a target prospect, +15 a validated
// contact, +10 the company on the watch list; at most 100. A hard bounce caps both at 10.

// Adds events sent in the program's upload form ("email", "event", "eventAt", "campaign", "url",
// "isUnique", "userAgent", "subject", "reason") to the store: on the address's own record when the
// address is someone the trial holds, else as events of nobody.
void holdEvents(TrialStore& store, const QList<QJsonObject>& uploaded);

// The scores are worked out again from now on: their fading counts from this moment. Answers how
// many people the store holds figures for.
qint64 recomputeScores(TrialStore& store);

// One address's figures, under `companyNumber` when given (else the company that holds the
// address first): "openCount", "clickCount", "lastEngagedAt", "bounced", "bounceType",
// "unsubscribed", "engagementScore", "leadScore" and the "events", oldest first; empty for an
// address with no events.
QJsonObject engagementOf(const TrialStore& store, const QString& email, const QString& companyNumber = {});

// Top Contacts: everyone the trial holds with e-mail events, by lead score; or, for one campaign,
// whoever opened or clicked it by hand, by the engagement that campaign brought (its
// "engagementScore", with that campaign's opens and clicks).
QJsonArray topContacts(const TrialStore& store, const QString& campaign);

// A campaign's verified figures, where the store holds any event of it: "opens" and "clicks" (the
// people who opened and clicked by hand) and "machine" (the opens machines made).
std::optional<QJsonObject> verifiedFigures(const TrialStore& store, const QString& campaign);
// The same against automation: "recipients" (people delivered to), "humanOpens", "humanClicks",
// "machineOpens", "machineClicks" and "sweptContacts" (people with any open or click a machine
// made).
QJsonObject campaignTruth(const TrialStore& store, const QString& campaign);
// Its links: "url", "totalClicks" and "uniqueClicks" by hand, "rawClicks" and "rawUnique" of all.
QJsonArray campaignLinks(const TrialStore& store, const QString& campaign);
// Its opens and clicks by hand, added up by the day they fell on: "bucket", "opens", "clicks".
QJsonArray campaignTimeline(const TrialStore& store, const QString& campaign);
// The people behind one figure ("delivered", "open", "click", "bounce", "unsubscribe") of a
// campaign, or of all e-mail of the last `days` days: each row counts that person's events of it
// ("eventCount", "opens", "clicks", "bounces", "delivereds", "firstAt", "lastAt"), a machine's
// opens and clicks never among them.
QJsonArray campaignRecipients(const TrialStore& store, const std::optional<QString>& campaign, int days,
                              const QString& figure);

// True when the address is someone the trial holds: an engagement record, a person the engagement
// store names or a contact of a company.
bool isKnownContact(const TrialStore& store, const QString& email);
// Every address isKnownContact holds, lower-case, sorted.
QStringList knownContactAddresses(const TrialStore& store);
// Who a held address is, as the rankings and recipient lists name them: "contactName",
// "companyNumber", "companyName", "position" where known.
QJsonObject heldPerson(const TrialStore& store, const QString& email);

// True for an open or click a machine made (not unique, or a scanner's or a script's user agent).
bool automatedEvent(const QJsonObject& event);

}  // namespace kelvanto::trial
