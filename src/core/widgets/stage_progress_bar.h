#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace kelvanto {

struct StageStep {
    int id = 0;
    QString name;
    bool hidden = false;
};

class StageStepButton;

// The stages of a lead or deal as a row of steps: the stages up to the item's own are filled
// (reached), the item's own is outlined with a marker (current), and every other stage can be
// clicked to move the item there. With a `banner` (a closed item) the banner sits above the row and
// no stage is marked; the stages only offer a way to reopen it. Without `onSelect` the steps are
// disabled and drawn greyed, the reached and current ones still marked. Hidden stages are not shown.
class StageProgressBar : public QWidget {
    Q_OBJECT
public:
    StageProgressBar(const QList<StageStep>& steps, int currentId,
                     std::function<void(const StageStep&)> onSelect = {}, QWidget* banner = nullptr,
                     QWidget* parent = nullptr);

    // The visible steps in order, and what each shows.
    int visibleCount() const { return static_cast<int>(m_buttons.size()); }
    StageStepButton* stepButton(int visibleIndex) const { return m_buttons.value(visibleIndex); }
    bool isCurrent(int visibleIndex) const;
    bool isReached(int visibleIndex) const;
    bool isTappable(int visibleIndex) const;
    // The index among the visible steps of the item's stage, or none.
    std::optional<int> currentPosition() const { return m_position; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<StageStepButton*> m_buttons;
    std::optional<int> m_position;
};

// One step of the bar; paints itself in the theme's colours.
class StageStepButton : public QAbstractButton {
    Q_OBJECT
public:
    StageStepButton(const StageStep& step, bool current, bool reached, bool tappable,
                    QWidget* parent = nullptr);
    const StageStep& step() const { return m_step; }
    bool isCurrent() const { return m_current; }
    bool isReached() const { return m_reached; }
    bool isTappable() const { return m_tappable; }
    // The tooltip's words: "<name> — it is here" or "Move to <name>".
    QString toolTipText() const { return m_toolTipText; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QFont nameFont() const;
    StageStep m_step;
    bool m_current, m_reached, m_tappable;
    bool m_hover = false;
    QString m_toolTipText;
};

}  // namespace kelvanto
