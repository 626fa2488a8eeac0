#pragma once

#include "features/pipeline/create_deal_sheet.h"
#include "features/pipeline/data/pipeline_models.h"
#include "features/pipeline/deal_detail_screen.h"
#include "features/pipeline/import_deals_screen.h"
#include "features/pipeline/lead_contacts_screen.h"
#include "features/pipeline/stage_admin_screen.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace kelvanto {

// The new-deal sheet over `context`'s window; true once a deal was created.
QCoro::Task<bool> showCreateDealSheet(QWidget* context, CreateDealDependencies dependencies,
                                      QList<PipelineStage> stages,
                                      std::optional<QString> initialCompanyNumber = std::nullopt,
                                      std::optional<QString> initialCompanyName = std::nullopt);

}  // namespace kelvanto
