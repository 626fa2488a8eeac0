#pragma once

#include "core/help/help_content.h"
#include "features/admin/panel/admin_panel_logic.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>

#include <optional>

class QStackedWidget;
class QToolButton;

namespace kelvanto {

class AdminEntry;
class AdminSection;
class AuthService;

// The Admin Panel: the administrators' door to every administration tool, pushed above the
// settings screen. Seventeen entries in five collapsible sections whose open state is kept on
// this computer; it runs the refresh of every watched company, the backend health check, the
// SendGrid check and the in-progress features switch itself and opens a screen for the rest.
class AdminScreen : public QWidget {
    Q_OBJECT
public:
    explicit AdminScreen(AuthService& auth, QWidget* parent = nullptr);

    static QString title() { return QStringLiteral("Admin Panel"); }
    static HelpContent helpContent();
    AuthService& auth() const { return m_auth; }
    QToolButton* backButton() const { return m_back; }

    bool isRestored() const { return m_restored; }
    AdminSection* section(const QString& key) const { return m_sections.value(key); }
    AdminEntry* entry(const QString& title) const { return m_entries.value(title); }
    std::optional<QString> refreshStatus() const { return m_refreshStatus; }
    std::optional<QString> healthStatus() const { return m_healthStatus; }
    std::optional<QString> sendgridStatus() const { return m_sendgridStatus; }
    bool isRefreshing() const { return m_refreshing; }

    // Recomputes every summary, subtitle and busy ring from the state.
    void redraw();

signals:
    void restored();
    void refreshAllFinished();
    void healthChecked();
    void sendgridChecked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void restore();
    void persist(const QString& key, bool open);
    AdminEntry* addEntry(AdminSection* section, const QString& icon, const QString& title,
                         const QString& subtitle, bool isSwitch = false);
    void open(QWidget* screen);
    QCoro::Task<void> openErrorLog();
    QCoro::Task<void> refreshAll();
    QCoro::Task<void> checkHealth();
    QCoro::Task<void> checkSendgrid();

    AuthService& m_auth;
    QToolButton* m_back;
    QStackedWidget* m_stack;
    QHash<QString, AdminSection*> m_sections;
    QHash<QString, AdminEntry*> m_entries;
    bool m_started = false;
    bool m_restored = false;
    AdminExpanded m_expanded = allClosed();
    bool m_refreshing = false;
    std::optional<QString> m_refreshStatus;
    std::optional<QString> m_healthStatus;
    std::optional<QString> m_sendgridStatus;
    bool m_sendgridChecking = false;
};

}  // namespace kelvanto
