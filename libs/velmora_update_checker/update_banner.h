#pragma once

#include "velmora_update_checker/update_rules.h"

#include <QDialog>
#include <QFrame>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace velmora {

class IconLabel;

// A small white ring filled to the download's progress.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(QWidget* parent = nullptr);
    void setValue(double fraction);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_value = 0.0;
};

// "42%": the progress as a whole percentage.
QString progressPercent(double fraction);

// The strip that offers `status`: blue with "Update" while it offers the release, red with the
// error and "Retry" after a failed attempt, the progress while a download runs.
class BannerBar : public QFrame {
    Q_OBJECT
public:
    explicit BannerBar(UpdateStatus status, QWidget* parent = nullptr);

    QLabel* messageLabel() const { return m_message; }
    QPushButton* actionButton() const { return m_action; }
    QLabel* percentLabel() const { return m_percent; }
    bool showsError() const { return m_showsError; }

private:
    void rebuild();
    void showProgress();

    UpdateStatus m_status;
    IconLabel* m_icon;
    QLabel* m_message;
    QPushButton* m_action;
    QWidget* m_progress;
    ProgressRing* m_ring;
    QLabel* m_percent;
    bool m_showsError = false;
};

// The dialog that blocks an unsupported build until it is updated. Neither Escape nor a click
// outside closes it; any close but the program's own shutdown ends the program in order.
class ForcedUpdateDialog : public QDialog {
    Q_OBJECT
public:
    explicit ForcedUpdateDialog(QWidget* parent);

    QLabel* errorLabel() const { return m_error; }
    QPushButton* updateButton() const { return m_update; }
    QLabel* downloadingLabel() const { return m_downloading; }

    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh();

    QLabel* m_error;
    QPushButton* m_update;
    QLabel* m_downloading;
};

// Sits above every route: nothing while this build is current, the strip when a release is
// offered, and the forced dialog (no strip) when this build is no longer supported.
class UpdateBanner : public QWidget {
    Q_OBJECT
public:
    explicit UpdateBanner(QWidget* parent = nullptr);

    BannerBar* bar() const { return m_bar; }
    ForcedUpdateDialog* forcedDialog() const { return m_dialog; }
    // Builds the banner again from the service's values (as every change of them does).
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void maybeShowForcedDialog();
    // The service's setup notice, once, as a message on this window.
    void maybeShowSetupNotice();

    BannerBar* m_bar = nullptr;
    QPointer<ForcedUpdateDialog> m_dialog;
    bool m_dialogOpen = false;
};

// "TEST BUILD", shown while the running build is a test build.
class TestBuildBadge : public QWidget {
    Q_OBJECT
public:
    explicit TestBuildBadge(QWidget* parent = nullptr);
    QLabel* label() const { return m_label; }

private:
    QLabel* m_label;
};

}  // namespace velmora
