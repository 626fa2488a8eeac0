#include "velmora_update_checker/update_service.h"

namespace velmora {

UpdateService& UpdateService::instance() {
    static UpdateService s;
    return s;
}

QCoro::Task<void> UpdateService::init() {
    if (m_initialised) co_return;
    m_initialised = true;
    // The release manifest check arrives with self-update; nothing to check yet.
    co_return;
}

}  // namespace velmora
