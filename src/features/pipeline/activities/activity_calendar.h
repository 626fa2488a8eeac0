#pragma once

#include "features/pipeline/data/pipeline_models.h"

#include <QDate>
#include <QHash>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace kelvanto {

// The month grid of the Calendar tab: Monday first, a dot under every day that has activities, the
// selected day filled and today outlined. A click on a day selects it.
class ActivityMonthGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCellHeight = 40;

    explicit ActivityMonthGrid(QWidget* parent = nullptr);
    void setMonth(const QDate& firstOfMonth, const QDate& selected, const QDate& today,
                  const QHash<QDate, int>& counts);
    int rowCount() const;
    // The day a grid cell stands for (invalid for an empty cell).
    QDate dayAt(int row, int column) const;
    QRect cellRect(int row, int column) const;
    // The cell of a day of the month shown (empty when it is not in the month).
    QRect cellRectOf(const QDate& day) const;
    bool hasDot(const QDate& day) const { return m_counts.value(day) > 0; }
    QSize sizeHint() const override;

signals:
    void daySelected(const QDate& day);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QDate m_month, m_selected, m_today;
    QHash<QDate, int> m_counts;
};

// The Calendar tab: month arrows and title, the weekday row, the grid, then the selected day's
// activities (earliest first), each with a "Mark done" circle, or "Nothing on 5 March".
class ActivityCalendarView : public QWidget {
    Q_OBJECT
public:
    // `today` gives the current local day (the clock in tests).
    explicit ActivityCalendarView(std::function<QDate()> today, QWidget* parent = nullptr);

    // Shows these activities; the month and the selected day stay.
    void setActivities(const QList<AgendaActivity>& rows);
    // Back to the current month with today selected.
    void resetToToday();
    void shiftMonth(int delta);
    void selectDay(const QDate& day);

    QDate month() const { return m_month; }
    QDate selectedDay() const { return m_selected; }
    QString monthTitle() const;
    ActivityMonthGrid* grid() const { return m_grid; }
    // The selected day's activities, earliest first.
    QList<AgendaActivity> dayList() const;
    // The day tiles on show (for clicks in tests).
    QList<QWidget*> dayTiles() const;
    // The activities by local day of their due time (activities without a readable one on none).
    static QHash<QDate, QList<AgendaActivity>> byDay(const QList<AgendaActivity>& rows);

signals:
    void openRequested(const AgendaActivity& row);
    void completeRequested(const AgendaActivity& row);

private:
    void render();
    QWidget* makeDayTile(const AgendaActivity& row);

    std::function<QDate()> m_today;
    QDate m_month;
    QDate m_selected;
    QHash<QDate, QList<AgendaActivity>> m_byDay;
    QLabel* m_title;
    ActivityMonthGrid* m_grid;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
};

}  // namespace kelvanto
