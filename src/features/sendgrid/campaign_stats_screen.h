#pragma once

#include "core/help/help_content.h"
#include "features/sendgrid/data/sendgrid_models.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <exception>

class QCheckBox;
class QLabel;
class QTableView;
class QToolButton;

namespace kelvanto {

class ApiClient;
class AppScaffold;
class AuthService;
class CampaignStatsModel;
class CountPercentToggle;
class StateView;
class TopBar;

// Every SendGrid campaign as one row of ten figures, SendGrid's opens and clicks beside the
// verified ones, as counts or percentages, with a heat map per column and a workbook export. A
// row opens that campaign's Email Stats as a pushed page.
class CampaignStatsScreen : public QWidget {
    Q_OBJECT
public:
    CampaignStatsScreen(AuthService* auth, ApiClient& api, QWidget* parent = nullptr);

    static HelpContent helpContent();
    // "3 campaigns" (always the plural).
    static QString countText(qsizetype count);

    void load();
    // Writes the workbook and offers it through the "Save as…" dialog; returns at once when there
    // are no rows or an export runs.
    QCoro::Task<void> exportWorkbook();
    bool isLoading() const { return m_loading; }
    bool isExporting() const { return m_exporting; }
    CampaignStatsModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }
    StateView* stateView() const { return m_view; }
    QToolButton* exportButton() const { return m_export; }
    QToolButton* refreshButton() const { return m_refresh; }
    QCheckBox* heatSwitch() const { return m_heat; }
    CountPercentToggle* modeToggle() const { return m_mode; }
    QLabel* countLabel() const { return m_count; }
    AppScaffold* scaffold() const { return m_scaffold; }

signals:
    void loadFinished();
    void exportFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> fetch();
    void render();
    void openCampaign(const QString& id);

    QPointer<ApiClient> m_api;
    bool m_loading = true;
    bool m_exporting = false;
    bool m_started = false;
    int m_generation = 0;
    std::exception_ptr m_error;
    AppScaffold* m_scaffold = nullptr;
    TopBar* m_bar = nullptr;
    QToolButton* m_export = nullptr;
    QWidget* m_exportRing = nullptr;
    QToolButton* m_refresh = nullptr;
    StateView* m_view = nullptr;
    QWidget* m_body = nullptr;
    QLabel* m_count = nullptr;
    QCheckBox* m_heat = nullptr;
    CountPercentToggle* m_mode = nullptr;
    QTableView* m_table = nullptr;
    CampaignStatsModel* m_model = nullptr;
};

}  // namespace kelvanto
