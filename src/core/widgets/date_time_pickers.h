#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDialog>
#include <QString>
#include <QTime>

#include <optional>

class QCalendarWidget;
class QPushButton;
class QTimeEdit;

namespace kelvanto {

// What a date picker offers: the day it opens on and the first and last day that may be picked.
// An initial day outside the range opens on the nearest end of it; an invalid one on today (or
// the nearest end when today is outside).
struct DatePickRequest {
    QDate initial;
    QDate first;
    QDate last;
    QString title = QStringLiteral("Select date");
};

// The day a picker opens on for `request`: its initial day clamped into the range.
QDate datePickStart(const DatePickRequest& request);

// A month calendar with "Cancel" and "OK"; only days of the range can be chosen. A double click
// or Enter on a day picks it.
class DatePickerDialog : public QDialog {
    Q_OBJECT
public:
    DatePickerDialog(const DatePickRequest& request, QWidget* parent);
    QCalendarWidget* calendar() const { return m_calendar; }
    QPushButton* okButton() const { return m_ok; }
    // The picked day once confirmed; none when cancelled.
    std::optional<QDate> answer() const { return m_answer; }

private:
    void pick();

    QCalendarWidget* m_calendar;
    QPushButton* m_ok;
    std::optional<QDate> m_answer;
};

// An hour-and-minute field with "Cancel" and "OK".
class TimePickerDialog : public QDialog {
    Q_OBJECT
public:
    TimePickerDialog(QTime initial, const QString& title, QWidget* parent);
    QTimeEdit* timeField() const { return m_time; }
    std::optional<QTime> answer() const { return m_answer; }

private:
    QTimeEdit* m_time;
    std::optional<QTime> m_answer;
};

// Asks for a day and gives it, or none when cancelled. The next-answer hook
// (velmora::DialogAnswers) answers first: a QDate within the range is the picked day; any other
// value (a day outside the range included, which the dialog could not give) cancels.
QCoro::Task<std::optional<QDate>> pickDate(QWidget* parent, DatePickRequest request);

// Asks for a time of day (hours and minutes, seconds zero), or none when cancelled. The next-answer
// hook answers first: a QTime is the picked time (its seconds dropped); any other value cancels.
QCoro::Task<std::optional<QTime>> pickTime(QWidget* parent, QTime initial,
                                           QString title = QStringLiteral("Select time"));

// What the last picker asked for, shown or answered by the hook: lets tests check a picker's
// range and starting point.
DatePickRequest lastDatePickRequest();
QTime lastTimePickInitial();

}  // namespace kelvanto
