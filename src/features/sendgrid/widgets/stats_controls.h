#pragma once

#include <QFrame>
#include <QWidget>

class QPushButton;

namespace kelvanto {

// The two-segment count/percentage choice: "№" (counts) and "%" (percentages); exactly one is
// always chosen.
class CountPercentToggle : public QWidget {
    Q_OBJECT
public:
    explicit CountPercentToggle(bool percent, QWidget* parent = nullptr);
    bool percent() const { return m_percent; }
    void setPercent(bool percent);
    QPushButton* countButton() const { return m_count; }
    QPushButton* percentButton() const { return m_pct; }

signals:
    void percentChanged(bool percent);

private:
    void sync();
    bool m_percent;
    QPushButton* m_count;
    QPushButton* m_pct;
};

// A row that answers a left click with clicked() (and shows a pointing hand) while tappable.
class TapRow : public QFrame {
    Q_OBJECT
public:
    explicit TapRow(QWidget* parent = nullptr);
    void setTappable(bool on);
    bool isTappable() const { return m_tappable; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_tappable = false;
};

}  // namespace kelvanto
