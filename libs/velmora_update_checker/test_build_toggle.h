#pragma once

#include "velmora_design/toggle_switch.h"

#include <QWidget>

class QLabel;

namespace velmora {

// The version line at the end of the settings screen, "Version 1.4.0 (Build 13)". Tapping it
// `tapsToUnlock` times reveals the switch "Receive test builds", bound to the update service's
// test-build choice; with test builds already on, the switch shows at once.
class TestBuildToggle : public QWidget {
    Q_OBJECT
public:
    explicit TestBuildToggle(int tapsToUnlock, QWidget* parent = nullptr);

    // "Version " + version + " (Build " + n + ")"; "Version" when the version is unknown.
    static QString versionLine(const QString& version, const QString& buildNumber);

    int tapsToUnlock() const { return m_tapsToUnlock; }
    int taps() const { return m_taps; }
    bool isUnlocked() const { return m_unlocked; }
    QLabel* versionLabel() const { return m_version; }
    ToggleSwitch* toggle() const { return m_switch; }

    // One tap on the version line (what a click on it does).
    void tap();

signals:
    void unlocked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadVersion();
    void hint(const QString& text);
    void scrollIntoView();

    int m_tapsToUnlock;
    int m_taps = 0;
    bool m_unlocked;
    QLabel* m_version;
    QWidget* m_switchRow;
    ToggleSwitch* m_switch;
};

}  // namespace velmora
