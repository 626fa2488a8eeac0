#include "features/pipeline/pipeline_queue_services.h"

#include "core/api/api_client.h"
#include "features/contacts_lists/data/contact_lists_repository.h"

namespace kelvanto {

namespace {
PipelineQueueServices& slot() {
    static PipelineQueueServices services;
    return services;
}
}  // namespace

PipelineQueueServices PipelineQueueServices::installed() {
    return slot();
}

void PipelineQueueServices::install(PipelineQueueServices services) {
    slot() = std::move(services);
}

}  // namespace kelvanto
