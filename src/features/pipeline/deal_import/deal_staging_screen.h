#pragma once

#include "core/help/help_content.h"
#include "features/contacts_lists/data/contact_list.h"
#include "features/pipeline/data/pipeline_results.h"
#include "features/pipeline/pipeline_queue_services.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <exception>

class QListView;
class QToolButton;

namespace kelvanto {

class StateView;
class StagingRowDelegate;
class StagingRowsModel;
class TopBar;

// "Deals to review": the rows of deal imports whose company the backend could not match, each
// finished by mapping it to a company (which creates the deal) or discarded. A page of its own.
class DealStagingScreen : public QWidget {
    Q_OBJECT
public:
    explicit DealStagingScreen(PipelineQueueServices services = PipelineQueueServices::installed(),
                               QWidget* parent = nullptr);

    static HelpContent helpContent();

    bool isLoading() const { return m_loading; }
    const QList<DealImportStagingRow>& rows() const { return m_rows; }
    const QList<CompanyWithContacts>& companies() const { return m_companies; }
    StateView* stateView() const { return m_view; }
    QListView* list() const { return m_list; }
    StagingRowsModel* model() const { return m_model; }
    QToolButton* refreshButton() const { return m_refresh; }
    TopBar* topBar() const { return m_topBar; }

    void reload();
    void match(const DealImportStagingRow& row);
    void discard(const DealImportStagingRow& row);

signals:
    void loadFinished();
    void actionFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> load();
    QCoro::Task<void> runMatch(DealImportStagingRow row);
    QCoro::Task<void> runDiscard(DealImportStagingRow row);
    void render();

    PipelineQueueServices m_services;
    bool m_loading = true;
    bool m_started = false;
    int m_generation = 0;
    std::exception_ptr m_error;
    QList<DealImportStagingRow> m_rows;
    QList<CompanyWithContacts> m_companies;
    TopBar* m_topBar;
    QToolButton* m_refresh;
    StateView* m_view;
    QListView* m_list;
    StagingRowsModel* m_model;
    StagingRowDelegate* m_delegate;
};

}  // namespace kelvanto
