#pragma once

#include "platform/keep_awake/keep_awake.h"

#include <QStringList>

namespace kelvanto::test {

// Records every enable and disable, and whether the lock is held now.
class RecordingKeepAwake final : public KeepAwake {
public:
    void enable() override {
        calls.append(QStringLiteral("enable"));
        held = true;
    }
    void disable() override {
        calls.append(QStringLiteral("disable"));
        held = false;
    }

    QStringList calls;
    bool held = false;
};

}  // namespace kelvanto::test
