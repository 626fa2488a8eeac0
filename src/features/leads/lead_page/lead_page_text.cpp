/*
 * Turns a lead or one of its timeline entries into the strings, icon names and choices that a page
 * can show. The functions work from their arguments alone, and missing optional texts are mostly
 * read as empty through valueOf. The lead's status decides the banner and the menu, while the
 * activity type decides the icon and whether an entry can be deleted.
 */
#include "features/leads/lead_page/lead_page_text.h"

#include "core/format.h"
#include "core/register_texts.h"
#include "core/util/plural.h"
#include "features/watchlist/data/watched_company.h"

using namespace Qt::StringLiterals;

namespace kelvanto {

namespace {

QString valueOf(const std::optional<QString>& v) {
    return v.value_or(QString());
}

}  // namespace

bool isLiveLead(const Lead& lead) {
    return lead.status == u"open"_s || lead.status == u"snoozed"_s;
}

QStringList leadContactParts(const Lead& lead) {
    QStringList parts;
    // The loop walks pointers to the optionals, so the first dereference gives the optional and
    // the second its text. The second is reached only for a non-empty text, which means the
    // optional is set.
    for (const auto* v : {&lead.contactName, &lead.contactEmail, &lead.contactPhone})
        if (!valueOf(*v).isEmpty()) parts << *(*v);
    return parts;
}

bool leadHasCompanyNumber(const Lead& lead) {
    return !valueOf(lead.companyNumber).isEmpty();
}

QString leadCompanyText(const Lead& lead) {
    if (leadHasCompanyNumber(lead)) {
        if (lead.companyName) return *lead.companyName;
        return u"No. "_s + *lead.companyNumber;
    }
    const QString org = valueOf(lead.organisation);
    if (!org.isEmpty()) return org + u" (not matched to a company)"_s;
    return u"No company matched"_s;
}

QString leadEngagementLine(const Lead& lead) {
    QStringList parts;
    const qint64 n = lead.interactionCount;
    const qint64 m = lead.campaignCount;
    if (n > 0) parts << countOf(n, u"recorded interaction", u"recorded interactions");
    if (m > 0) parts << u"across "_s + countOf(m, u"campaign", u"campaigns");
    return parts.join(u' ');
}

QString leadDatesLine(const Lead& lead) {
    QStringList parts;
    const QString added = formatIsoDate(valueOf(lead.createdAt));
    const QString updated = formatIsoDate(valueOf(lead.updatedAt));
    if (!added.isEmpty()) parts << u"Added "_s + added;
    if (!updated.isEmpty()) parts << u"last updated "_s + updated;
    return parts.join(u" · "_s);
}

std::optional<LeadStatusBanner> leadStatusBanner(const Lead& lead) {
    if (lead.status == u"open"_s) return std::nullopt;
    LeadStatusBanner b;
    if (lead.status == u"promoted"_s) {
        b = {u"trending_up"_s, u"Promoted to a deal"_s, LeadStatusBanner::Tone::success};
    } else if (lead.status == u"archived"_s) {
        b = {u"archive"_s, u"Archived"_s, LeadStatusBanner::Tone::muted};
    } else if (lead.status == u"merged"_s) {
        b = {u"merge"_s, u"Merged into another record"_s, LeadStatusBanner::Tone::muted};
    } else {
        // Any status not matched above ends here, not just "snoozed".
        b = {u"snooze"_s, u"Snoozed until they engage again"_s, LeadStatusBanner::Tone::primary};
    }
    // An archived lead with the reason "Duplicate" reads "Archived — Duplicate". A merged one with
    // "merged into lead 12" shows that reason alone, whatever its case.
    const QString reason = valueOf(lead.archivedReason);
    // A reason that says the same thing in full ("Merged into lead …") stands in for the text
    // rather than repeating it.
    if (lead.status == u"merged"_s && reason.startsWith(u"Merged into"_s, Qt::CaseInsensitive))
        b.text = reason;
    else if (!reason.isEmpty())
        b.text += u" — "_s + reason;
    return b;
}

QString activityIconFor(const QString& type) {
    if (type == u"call"_s) return u"phone"_s;
    if (type == u"meeting"_s) return u"event"_s;
    if (type == u"email"_s) return u"email"_s;
    if (type == u"task"_s) return u"check_circle"_s;
    if (type == u"stage_change"_s) return u"swap_horiz"_s;
    // "note" has no line of its own and takes this icon, as does any unknown type.
    return u"sticky_note_2"_s;
}

QString activityTitle(const LeadActivity& activity) {
    // Trimming comes before the test, so a subject of spaces alone counts as missing.
    const QString subject = valueOf(activity.subject).trimmed();
    // Without a subject the kind names the entry, in words ("stage_change" → "Stage change").
    return subject.isEmpty() ? spelledOutCode(activity.type) : subject;
}

QString activityBodyText(const LeadActivity& activity) {
    return valueOf(activity.body).trimmed();
}

bool isLongActivityBody(const LeadActivity& activity) {
    const QString body = activityBodyText(activity);
    // The length is taken after trimming: a single line of 140 characters is not long, one of 141
    // is, and a line break at the very end does not count.
    return body.size() > 140 || body.contains(u'\n');
}

bool canDeleteActivity(const LeadActivity& activity) {
    return activity.type != u"stage_change"_s;
}

// Built on the first call and shared afterwards, so the returned reference stays valid.
// "stage_change" is absent, so it is not offered as a kind for a new entry.
const QStringList& newActivityKinds() {
    static const QStringList kinds{u"note"_s, u"call"_s, u"meeting"_s, u"email"_s, u"task"_s};
    return kinds;
}

// With the beta on, an open lead gets snooze, merge and delete, and a merged one only delete. With
// it off, an open lead keeps just snooze. Promoted and archived leads get an empty list either
// way.
QStringList leadMenuValues(const Lead& lead, bool betaOn) {
    QStringList values;
    if (lead.status == u"open"_s) values << u"snooze"_s;
    if (lead.status == u"snoozed"_s) values << u"unsnooze"_s;
    if (betaOn) {
        if (isLiveLead(lead))
            values << u"merge"_s << u"delete"_s;
        else if (lead.status == u"merged"_s)
            values << u"delete"_s;
    }
    return values;
}

QString deleteLeadQuestion(const Lead& lead, int loadedEntries) {
    return u"“"_s + lead.title + u"” and its "_s +
           countOf(loadedEntries, u"timeline entry", u"timeline entries") +
           u" will be deleted. This cannot be undone."_s;
}

WatchedCompany watchedCompanyForPromotion(const Lead& lead, const QDateTime& now) {
    const QString number = valueOf(lead.companyNumber);
    QString name = valueOf(lead.companyName);
    // The name falls back step by step: number "01234567" with no company name but organisation
    // "Acme" is filed as "Acme", and without an organisation as "01234567".
    if (name.isEmpty()) name = valueOf(lead.organisation);
    if (name.isEmpty()) name = number;
    return WatchedCompany(number, name, now);
}

}  // namespace kelvanto
