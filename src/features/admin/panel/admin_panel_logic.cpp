/*
 * Holds the Admin Panel's section table and turns counts, replies and statuses into the lines of
 * text it shows, without touching widgets or storage. The open state is derived from the table:
 * allClosed lists its keys, restoreExpanded lays saved entries over such a list, and
 * persistedExpanded turns the list back into strings for saving. The summary functions take an
 * optional status and fall back to a standing description while there is none.
 */
#include "features/admin/panel/admin_panel_logic.h"

#include "core/util/json_read.h"
#include "core/util/plural.h"
#include "features/sendgrid/data/sendgrid_repository.h"

namespace kelvanto {

// Built on the first call and kept until the program ends, so the reference stays valid.
// AdminScreen looks sections up by these keys as literals, and they are written to the saved
// state: change a key here and it must change there, and its saved state is lost.
const QList<AdminGroup>& adminGroups() {
    static const QList<AdminGroup> groups{
        {QStringLiteral("users"), QStringLiteral("Users & access"), QStringLiteral("people_outline")},
        {QStringLiteral("data"), QStringLiteral("Data & imports"), QStringLiteral("storage")},
        {QStringLiteral("email"), QStringLiteral("Email & campaigns"), QStringLiteral("mail_outline")},
        {QStringLiteral("automation"), QStringLiteral("Sales automation"), QStringLiteral("bolt")},
        {QStringLiteral("diagnostics"), QStringLiteral("Diagnostics & developer"), QStringLiteral("build")}};
    return groups;
}

AdminExpanded allClosed() {
    AdminExpanded out;
    for (const AdminGroup& g : adminGroups()) out.append({g.key, false});
    return out;
}

AdminExpanded restoreExpanded(const QStringList& saved, AdminExpanded expanded) {
    for (const QString& entry : saved) {
        // Splitting at the last "=" lets a key contain one itself: "a=b=1" gives the key "a=b" and
        // the value "1".
        const qsizetype eq = entry.lastIndexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        const QString key = entry.left(eq);
        // Flags are overwritten but no section is added, so an entry for a section that no longer
        // exists drops out at the next save.
        for (auto& [k, open] : expanded)
            if (k == key) open = entry.mid(eq + 1) == QLatin1String("1");
    }
    return expanded;
}

// Closed sections are written too: users open and data closed gives "users=1", "data=0".
QStringList persistedExpanded(const AdminExpanded& expanded) {
    QStringList out;
    for (const auto& [key, open] : expanded)
        out.append(key + (open ? QStringLiteral("=1") : QStringLiteral("=0")));
    return out;
}

QString verbosityLabel(ErrorVerbosity v) {
    switch (v) {
        case ErrorVerbosity::silent:
            return QStringLiteral("Silent");
        case ErrorVerbosity::verbose:
            return QStringLiteral("Verbose");
        case ErrorVerbosity::normal:
            break;
    }
    return QStringLiteral("Normal");
}

QString healthText(const std::optional<QVariantMap>& reply) {
    if (!reply) return QStringLiteral("Unreachable");
    // A missing key and a null value both end as an empty name, so an empty reply still reads "OK
    // — reachable".
    const QVariant service = reply->value(QStringLiteral("service"));
    const QString name = service.isValid() && !service.isNull() ? service.toString() : QString();
    return QStringLiteral("OK — ") + (name.isEmpty() ? QStringLiteral("reachable") : name);
}

QString sendgridText(const SendgridStatus& s) {
    if (!s.configured) return QStringLiteral("Not configured — set SENDGRID_API_KEY on the server");
    if (!s.ok)
        return QStringLiteral("Key set but check failed: ") +
               s.error.value_or(QStringLiteral("unknown error"));
    // emailSummary recognises success by this first word, so the two must be reworded together.
    QString text = QStringLiteral("Connected");
    if (s.email) text += QStringLiteral(" as ") + *s.email;
    if (s.type) text += QStringLiteral(" · ") + *s.type;
    if (s.reputation) text += QStringLiteral(" · reputation ") + json::numberText(*s.reputation);
    return text;
}

// The three counts are separate: 40, 2 and 3 give "Refreshed 40 companies, 2 failed; 3 from cached
// data (server unreachable)".
QString refreshAllText(int done, int failed, int cached) {
    QString text = QStringLiteral("Refreshed ") + countOf(done, u"company", u"companies");
    if (failed >= 1) text += QStringLiteral(", %1 failed").arg(failed);
    if (cached >= 1) text += QStringLiteral("; %1 from cached data (server unreachable)").arg(cached);
    return text;
}

QString emailSummary(const std::optional<QString>& status) {
    if (!status) return QStringLiteral("Enquiry mailbox, SendGrid, unsubscribes");
    if (status->startsWith(QLatin1String("Connected"))) return QStringLiteral("SendGrid connected");
    // Must match, character for character, the text AdminScreen::checkSendgrid sets while it
    // waits.
    if (*status == QStringLiteral("Checking…")) return QStringLiteral("Checking SendGrid…");
    return QStringLiteral("SendGrid: ") + *status;
}

QString diagnosticsSummary(int errorCount, const std::optional<QString>& healthStatus) {
    QStringList parts;
    if (errorCount >= 1) parts.append(countOf(errorCount, u"error", u"errors") + QStringLiteral(" recorded"));
    if (healthStatus) parts.append(QStringLiteral("Backend ") + *healthStatus);
    if (parts.isEmpty()) return QStringLiteral("Health checks, error log, beta features");
    return parts.join(QStringLiteral(" · "));
}

QString dataSummary(const std::optional<QString>& refreshStatus) {
    return refreshStatus.value_or(QStringLiteral("Import, refresh, merge duplicates, groups"));
}

QString errorLogSubtitle(int errorCount, ErrorVerbosity verbosity) {
    if (errorCount < 1) return QStringLiteral("No errors recorded · set UI verbosity");
    return QString::number(errorCount) + QStringLiteral(" recorded · showing ") + verbosityLabel(verbosity);
}

QString betaSubtitle(bool on) {
    return on ? QStringLiteral("On for this device — new lead and deal actions are visible")
              : QStringLiteral("Off — new lead and deal actions are hidden");
}

}  // namespace kelvanto
