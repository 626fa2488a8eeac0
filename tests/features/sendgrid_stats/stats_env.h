#pragma once

#include "await_task.h"
#include "features/engagement/engagement_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kelvanto::test {

// The engagement screens' window (navigator, snack bars, the fake backend, the contacts opened),
// a little wider by default for the statistics tables.
class StatsEnv : public EngagementEnv {
public:
    bool start(QSize size = {1100, 800}) { return EngagementEnv::start(size); }
};

// A label below `root` by object name, or null.
template <typename W = QWidget>
W* named(const QObject* root, const QString& name) {
    return root ? root->findChild<W*>(name) : nullptr;
}

}  // namespace kelvanto::test
