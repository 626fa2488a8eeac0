#pragma once

#include "velmora_design/velmora_colors.h"

#include <QTimer>
#include <QWidget>

class QLabel;

namespace velmora {

// A circular spinner in the primary colour; it runs only while visible.
class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    explicit BusyIndicator(QWidget* parent = nullptr, int diameter = 36);
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter;
    int m_angle = 0;
    QTimer m_timer;
};

// A thin progress bar: determinate between minimum and maximum, or running (indeterminate) when
// both are 0, like QProgressBar.
class LinearProgress : public QWidget {
    Q_OBJECT
public:
    explicit LinearProgress(QWidget* parent = nullptr);
    void setRange(int minimum, int maximum);
    void setValue(int value);
    int value() const { return m_value; }
    int maximum() const { return m_max; }
    bool isIndeterminate() const { return m_min == 0 && m_max == 0; }
    // The colour of the filled part: the primary colour unless set (the error colour for a run
    // that was interrupted).
    void setColorRole(ColorRole role);
    ColorRole colorRole() const { return m_role; }
    QSize sizeHint() const override { return {120, 4}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_min = 0, m_max = 100, m_value = 0;
    int m_phase = 0;
    ColorRole m_role = ColorRole::primary;
    QTimer m_timer;
};

// Covers a widget while a long action runs: the covered widget is dimmed and takes no input, and
// a card in the middle shows a spinner (or a progress bar once a count is known) and a text.
class BusyOverlay : public QWidget {
    Q_OBJECT
public:
    // Covers `target` (follows its size); hidden until start().
    explicit BusyOverlay(QWidget* target);
    void start(const QString& text);
    // Known progress: "3 of 20" style counts switch the spinner to a bar.
    void setProgress(int done, int total);
    void setText(const QString& text);
    void stop();
    bool isRunning() const { return isVisible(); }
    QString text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_target;
    BusyIndicator* m_spinner;
    LinearProgress* m_bar;
    QLabel* m_label;
};

}  // namespace velmora
