#pragma once

#include "core/help/help_content.h"
#include "features/contacts_lists/data/contact_list.h"
#include "features/pipeline/data/pipeline_results.h"
#include "features/pipeline/pipeline_queue_services.h"
#include "features/pipeline/widgets/queue_page.h"

#include <QCoro/QCoroTask>

class QListView;

namespace kelvanto {

class StagingRowDelegate;
class StagingRowsModel;

// "Deals to review": the rows of deal imports whose company the backend could not match, each
// finished by mapping it to a company (which creates the deal) or discarded. A page of its own.
class DealStagingScreen : public QueuePage {
    Q_OBJECT
public:
    explicit DealStagingScreen(PipelineQueueServices services = PipelineQueueServices::installed(),
                               QWidget* parent = nullptr);

    static HelpContent helpContent();

    const QList<DealImportStagingRow>& rows() const { return m_rows; }
    const QList<CompanyWithContacts>& companies() const { return m_companies; }
    QListView* list() const { return m_list; }
    StagingRowsModel* model() const { return m_model; }

    void match(const DealImportStagingRow& row);
    void discard(const DealImportStagingRow& row);

protected:
    QCoro::Task<void> fetch(PipelineRepository repo, int generation) override;
    void render() override;

private:
    QCoro::Task<void> runMatch(DealImportStagingRow row);
    QCoro::Task<void> runDiscard(DealImportStagingRow row);

    QList<DealImportStagingRow> m_rows;
    QList<CompanyWithContacts> m_companies;
    QListView* m_list;
    StagingRowsModel* m_model;
    StagingRowDelegate* m_delegate;
};

}  // namespace kelvanto
