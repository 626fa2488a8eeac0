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

    // Whether the user asked for test builds ("velmora_receive_test_builds" on this computer;
    // off when never set).
    bool receiveTestBuilds() const;
    // Stores the choice; emits receiveTestBuildsChanged when it differs from the stored one.
    void setReceiveTestBuilds(bool receive);

signals:
    void receiveTestBuildsChanged(bool receive);

private:
    UpdateService() = default;
    bool m_initialised = false;
};

}  // namespace velmora
