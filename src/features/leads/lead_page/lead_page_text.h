#pragma once

#include "features/leads/data/lead_models.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The words and choices of the lead page that follow from its data alone, kept apart from the
// widgets so they read the same wherever a lead is shown.
namespace kelvanto {

class WatchedCompany;

// Open and snoozed leads are still being worked; every other status is closed.
bool isLiveLead(const Lead& lead);

// The contact's name, e-mail and phone, each only when not empty, in that order.
QStringList leadContactParts(const Lead& lead);

// "Acme Ltd", "No. 01234567", "Acme (not matched to a company)" or "No company matched".
QString leadCompanyText(const Lead& lead);
bool leadHasCompanyNumber(const Lead& lead);

// "3 recorded interactions across 2 campaigns", "1 recorded interaction", "across 2 campaigns";
// empty when nothing is counted.
QString leadEngagementLine(const Lead& lead);

// "Added 05/03/2019 · last updated …"; empty when neither date reads.
QString leadDatesLine(const Lead& lead);

// The banner above the stage bar of a lead that is not open.
struct LeadStatusBanner {
    QString icon;
    QString text;
    enum class Tone { success, muted, primary } tone = Tone::primary;
};
std::optional<LeadStatusBanner> leadStatusBanner(const Lead& lead);


// Timeline entries.
QString activityIconFor(const QString& type);
QString activityTitle(const LeadActivity& activity);
// The trimmed body; empty when there is none.
QString activityBodyText(const LeadActivity& activity);
// Past 140 characters or over more than one line: shown cut on the tile and readable in full.
bool isLongActivityBody(const LeadActivity& activity);
bool canDeleteActivity(const LeadActivity& activity);
// The kinds a new entry may have, in the order the sheet offers them.
const QStringList& newActivityKinds();

// The "More" menu of the page: the values it offers, in order ("snooze", "unsnooze", "merge",
// "delete"); empty when the menu has nothing to offer.
QStringList leadMenuValues(const Lead& lead, bool betaOn);

// The first paragraph of the delete dialog.
QString deleteLeadQuestion(const Lead& lead, int loadedEntries);

// The watch-list entry a promotion writes for the lead's company.
WatchedCompany watchedCompanyForPromotion(const Lead& lead, const QDateTime& now);

}  // namespace kelvanto
