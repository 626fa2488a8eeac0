#pragma once

#include "features/pipeline/board/create_deal_sheet.h"
#include "features/pipeline/board/stage_admin_screen.h"
#include "features/pipeline/data/pipeline_models.h"
#include "features/pipeline/deal_import/import_deals_screen.h"
#include "features/pipeline/deal_import/lead_contacts_screen.h"
#include "features/pipeline/deal_page/deal_detail_screen.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace kelvanto {

// The new-deal sheet over `context`'s window; true once a deal was created.
QCoro::Task<bool> showCreateDealSheet(QWidget* context, CreateDealDependencies dependencies,
                                      QList<PipelineStage> stages,
                                      std::optional<QString> initialCompanyNumber = std::nullopt,
                                      std::optional<QString> initialCompanyName = std::nullopt);

}  // namespace kelvanto
