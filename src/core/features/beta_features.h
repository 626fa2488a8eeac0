#pragma once

#include <QObject>

namespace kelvanto {

// One on/off flag that reveals features still in trial; stored as "beta_features_enabled".
class BetaFeatures : public QObject {
    Q_OBJECT
public:
    static BetaFeatures& instance();
    static void init();
    static void set(bool on);
    static bool on() { return instance().m_enabled; }
    static void resetForTests() { instance().m_enabled = false; }

signals:
    void enabledChanged(bool on);

private:
    BetaFeatures() = default;
    bool m_enabled = false;
};

}  // namespace kelvanto
