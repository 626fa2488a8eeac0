#pragma once

#include "core/help/help_content.h"
#include "core/nav/app_scaffold.h"
#include "features/pipeline/data/pipeline_results.h"
#include "features/pipeline/pipeline_queue_services.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>

#include <exception>
#include <functional>
#include <optional>

class QMenu;
class QToolButton;

namespace kelvanto {

class StateView;

// The "reports" destination: the pipeline report the backend computes on request — the headline
// tiles, the open pipeline by stage, the forecast by close month, the figures by owner and the
// deals longest without an update — for everyone or for one owner.
class ReportsScreen : public AppScaffold {
    Q_OBJECT
public:
    explicit ReportsScreen(AuthService& auth,
                           PipelineQueueServices services = PipelineQueueServices::installed(),
                           QWidget* parent = nullptr);

    static HelpContent helpContent();

    bool isLoading() const { return m_loading; }
    const std::optional<PipelineReport>& report() const { return m_report; }
    const std::optional<QString>& ownerFilter() const { return m_owner; }
    const QList<ReportOwner>& knownOwners() const { return m_owners; }
    StateView* stateView() const { return m_view; }
    QToolButton* refreshButton() const { return m_refresh; }
    // The owner filter button (hidden while fewer than two owners are known) and its menu.
    QToolButton* ownerButton() const { return m_ownerButton; }
    QMenu* ownerMenu() const { return m_ownerMenu; }
    // The clock the ages of stale deals are counted to (tests set their own).
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    void reload();
    // Limits the report to one owner (none: everyone) and loads it again.
    void setOwner(std::optional<QString> ownerUid);

signals:
    void loadFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> load();
    void render();
    void fillOwnerMenu();
    QWidget* buildReport(const PipelineReport& report);

    PipelineQueueServices m_services;
    bool m_loading = true;
    bool m_started = false;
    int m_generation = 0;
    std::exception_ptr m_error;
    std::optional<PipelineReport> m_report;
    std::optional<QString> m_owner;
    QList<ReportOwner> m_owners;
    std::function<QDateTime()> m_now;
    StateView* m_view;
    QToolButton* m_refresh;
    QToolButton* m_ownerButton;
    QMenu* m_ownerMenu;
};

}  // namespace kelvanto
