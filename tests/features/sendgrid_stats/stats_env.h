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

inline QJsonValue jsonText(const char* text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    if (error.error != QJsonParseError::NoError) qFatal("bad fixture %s", text);
    return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
}

// A label below `root` by object name, or null.
template <typename W = QWidget>
W* named(const QObject* root, const QString& name) {
    return root ? root->findChild<W*>(name) : nullptr;
}

}  // namespace kelvanto::test
