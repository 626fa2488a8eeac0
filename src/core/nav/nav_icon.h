#pragma once

#include "core/nav/app_destination.h"

#include <QWidget>

namespace kelvanto {

// Scales a font whether it is sized in points or in pixels (the themes use pixels).
void scaleFont(QFont& font, double factor);

// A destination's navigation icon; "activities" and "To Process" carry a count badge that asks
// its counter after the first frame (a failure leaves the plain icon).
class NavIcon : public QWidget {
    Q_OBJECT
public:
    NavIcon(AppDestination destination, int size, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    AppDestination destination() const { return m_destination; }
    int badgeCount() const { return m_count; }
    void setBadgeCount(int count);
    // What the badge reads: the count, or nothing without one.
    QString badgeText() const;
    // Whether the counter has answered this icon.
    bool hasBadgeAnswer() const { return m_answered; }
    // Asks the counter again (a failure keeps the count shown).
    void refreshBadge();
    // Takes the count of the icon this one replaces, without asking again.
    void adoptBadge(int count);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    AppDestination m_destination;
    int m_size;
    QColor m_color;
    int m_count = 0;
    bool m_asked = false;
    bool m_answered = false;
};

}  // namespace kelvanto
