#pragma once

#include "core/diagnostics/error_log.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace kelvanto {

struct SendgridStatus;

// One collapsible section of the Admin Panel: its key in the saved state, heading and icon.
struct AdminGroup {
    QString key;
    QString title;
    QString icon;
};

// The five sections in display order.
const QList<AdminGroup>& adminGroups();

// Which sections are open, in section order.
using AdminExpanded = QList<std::pair<QString, bool>>;

inline const QString kAdminPanelExpandedKey = QStringLiteral("admin_panel_expanded_v1");

AdminExpanded allClosed();
// Applies saved "<key>=1"/"<key>=0" entries to `expanded`: entries without "=", beginning with
// "=" or naming no section are skipped; anything but "1" closes; a later entry wins.
AdminExpanded restoreExpanded(const QStringList& saved, AdminExpanded expanded = allClosed());
QStringList persistedExpanded(const AdminExpanded& expanded);

QString verbosityLabel(ErrorVerbosity v);

// "Unreachable" without a reply, else "OK — " and the reply's service (or "reachable").
QString healthText(const std::optional<QVariantMap>& reply);
QString sendgridText(const SendgridStatus& status);
// "Refreshed 40 companies, 2 failed", and how many were served only from cached data.
QString refreshAllText(int done, int failed, int cached = 0);

QString emailSummary(const std::optional<QString>& sendgridStatus);
QString diagnosticsSummary(int errorCount, const std::optional<QString>& healthStatus);
QString dataSummary(const std::optional<QString>& refreshStatus);
QString errorLogSubtitle(int errorCount, ErrorVerbosity verbosity);
QString betaSubtitle(bool on);

}  // namespace kelvanto
