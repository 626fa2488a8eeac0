#pragma once

#include "platform/app_activity/app_activity.h"

namespace kelvanto::test {

// The program's window activity as the test sets it.
class FakeAppActivity : public AppActivity {
    Q_OBJECT
public:
    using AppActivity::AppActivity;
    bool isActive() const override { return m_active; }
    void setActive(bool active) {
        if (active == m_active) return;
        m_active = active;
        emit activeChanged(active);
    }

private:
    bool m_active = true;
};

}  // namespace kelvanto::test
