#include "velmora_update_checker/update_service.h"

#include "platform/preferences/preferences.h"

namespace velmora {

namespace {
const QString kReceiveTestBuildsKey = QStringLiteral("velmora_receive_test_builds");
}  // namespace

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

bool UpdateService::receiveTestBuilds() const {
    // Read from the store each time, so a test that points the store elsewhere sees its own value.
    return kelvanto::Preferences::boolean(kReceiveTestBuildsKey, false);
}

void UpdateService::setReceiveTestBuilds(bool receive) {
    if (receive == receiveTestBuilds()) return;
    kelvanto::Preferences::setBool(kReceiveTestBuildsKey, receive);
    emit receiveTestBuildsChanged(receive);
}

}  // namespace velmora

#include "moc_update_service.cpp"
