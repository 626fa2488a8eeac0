#pragma once

#include <QAbstractButton>
#include <QWidget>

class QLabel;

namespace velmora {

// An on/off switch: a rounded track with a round thumb, in the theme's primary colour when on.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {44, 28}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The version line at the end of the settings screen, "Version 1.2.0 (Build 45)". Tapping it
// `unlockTaps` times reveals the switch "Receive test builds", bound to the update service's
// test-build choice.
class TestBuildToggle : public QWidget {
    Q_OBJECT
public:
    explicit TestBuildToggle(int unlockTaps, QWidget* parent = nullptr);

    // "Version " + version + " (Build " + n + ")"; "Version …" while the version is unknown.
    static QString versionLine(const QString& version, const QString& buildNumber);

    int unlockTaps() const { return m_unlockTaps; }
    int taps() const { return m_taps; }
    bool isUnlocked() const { return m_taps >= m_unlockTaps; }
    QLabel* versionLabel() const { return m_version; }
    ToggleSwitch* toggle() const { return m_switch; }

    // One tap on the version line (what a click on it does).
    void tap();

signals:
    void unlocked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_unlockTaps;
    int m_taps = 0;
    QLabel* m_version;
    QWidget* m_switchRow;
    ToggleSwitch* m_switch;
};

}  // namespace velmora
