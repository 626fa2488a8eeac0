#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

namespace velmora {

// The release check; set up once, then every 4 hours.
class UpdateService : public QObject {
    Q_OBJECT
public:
    static UpdateService& instance();
    QCoro::Task<void> init();

private:
    UpdateService() = default;
    bool m_initialised = false;
};

}  // namespace velmora
