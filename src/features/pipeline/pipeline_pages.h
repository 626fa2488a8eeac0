#pragma once

#include "features/pipeline/create_deal_sheet.h"
#include "features/pipeline/data/pipeline_models.h"
#include "features/pipeline/deal_detail_screen.h"
#include "features/pipeline/stage_admin_screen.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QToolButton;

namespace kelvanto {

class TopBar;

// A page pushed above the board with a back button, a title and a body. The pages below stand in
// for screens that are not in this build yet, under the names the board opens them by; each says
// so instead of showing nothing.
class PipelinePage : public QWidget {
    Q_OBJECT
public:
    PipelinePage(const QString& title, const QString& icon, const QString& message,
                 QWidget* parent = nullptr);
    TopBar* topBar() const { return m_topBar; }
    QToolButton* backButton() const { return m_back; }

private:
    TopBar* m_topBar;
    QToolButton* m_back;
};

// Importing deals and leads from another CRM's export.
class ImportDealsScreen : public PipelinePage {
    Q_OBJECT
public:
    explicit ImportDealsScreen(QWidget* parent = nullptr);
};

// Imported contacts known only by name, waiting for an address.
class LeadContactsScreen : public PipelinePage {
    Q_OBJECT
public:
    explicit LeadContactsScreen(QWidget* parent = nullptr);
};

// The new-deal sheet over `context`'s window; true once a deal was created.
QCoro::Task<bool> showCreateDealSheet(QWidget* context, CreateDealDependencies dependencies,
                                      QList<PipelineStage> stages,
                                      std::optional<QString> initialCompanyNumber = std::nullopt,
                                      std::optional<QString> initialCompanyName = std::nullopt);

}  // namespace kelvanto
