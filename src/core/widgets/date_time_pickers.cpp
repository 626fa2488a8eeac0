/*
 * Asks for a day or a time in a dialog and gives the answer through a coroutine. Both pick
 * functions note the request, take a queued answer if there is one, and otherwise open a dialog
 * and wait for it. The dialogs store their answer before they accept, so a dialog closed in
 * another way gives none. The last request of each kind is kept in file-wide variables, which a
 * later request overwrites.
 */
#include "core/widgets/date_time_pickers.h"

#include "velmora_design/dialog_wait.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/scaled_font.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace kelvanto {

namespace {

DatePickRequest g_lastDateRequest;
QTime g_lastTimeInitial;

// 14:35:50 becomes 14:35:00. An invalid time stays invalid, as its hour and minute are both -1.
QTime minutesOnly(QTime t) {
    return QTime(t.hour(), t.minute());
}

// The row has no parent until the dialog adds it to its column. Cancel is connected here, but OK
// is handed back unconnected, because each dialog must store its own answer before it accepts.
QHBoxLayout* buttonRow(QDialog* dialog, QPushButton** ok) {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch();
    auto* cancel = velmora::makeButton(QStringLiteral("Cancel"), velmora::ButtonKind::text, {}, dialog);
    cancel->setObjectName(QStringLiteral("pickerCancel"));
    *ok = velmora::makeButton(QStringLiteral("OK"), velmora::ButtonKind::filled, {}, dialog);
    (*ok)->setObjectName(QStringLiteral("pickerOk"));
    // Buttons in a dialog are auto-default from the start, so an Enter that nothing else handles
    // could press Cancel. The time dialog makes OK the default again afterwards.
    for (QPushButton* b : {cancel, *ok}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    row->addWidget(cancel);
    row->addWidget(*ok);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}

}  // namespace

// With a range of 10 to 20 March, an initial 25 March gives 20 March and 5 March gives 10 March.
// An invalid first or last leaves that end open.
QDate datePickStart(const DatePickRequest& request) {
    QDate day = request.initial.isValid() ? request.initial : QDate::currentDate();
    if (request.first.isValid() && day < request.first) day = request.first;
    if (request.last.isValid() && day > request.last) day = request.last;
    return day;
}

DatePickerDialog::DatePickerDialog(const DatePickRequest& request, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("datePickerDialog"));
    setWindowTitle(request.title);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 20, 20, 16);
    col->setSpacing(8);
    col->addWidget(velmora::makeLabel(request.title, velmora::TextStyle::titleMedium, "onSurface", this));
    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("datePickerCalendar"));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(false);
    // An invalid bound is not passed on, so the calendar keeps its own limit at that end.
    if (request.first.isValid()) m_calendar->setMinimumDate(request.first);
    if (request.last.isValid()) m_calendar->setMaximumDate(request.last);
    m_calendar->setSelectedDate(datePickStart(request));
    // The month and year on the navigation bar in the theme's own colours: the toolkit's default
    // draws them grey on the highlight colour, hard to read in every theme.
    const velmora::VelmoraColorScheme& scheme = velmora::VelmoraThemes::current().scheme;
    m_calendar->setStyleSheet(
        QStringLiteral("#qt_calendar_navigationbar { background: %1; }"
                       "#qt_calendar_navigationbar QToolButton { color: %2; background: transparent;"
                       " font-weight: 600; padding: 2px 6px; }"
                       "#qt_calendar_navigationbar QToolButton:hover { background: %3; border-radius: 4px; }")
            .arg(velmora::cssColor(scheme.primaryContainer), velmora::cssColor(scheme.onPrimaryContainer),
                 velmora::cssColor(scheme.onPrimaryContainer, 0.08)));
    col->addWidget(m_calendar);
    col->addSpacing(4);
    col->addLayout(buttonRow(this, &m_ok));
    connect(m_ok, &QPushButton::clicked, this, &DatePickerDialog::pick);
    // A double click or Enter on a day picks it, as in other calendars.
    connect(m_calendar, &QCalendarWidget::activated, this, [this](QDate) { pick(); });
    m_calendar->setFocus();
}

// Reached from the OK button and from the calendar's activated signal. Without a valid selection
// the dialog stays open and no answer is stored.
void DatePickerDialog::pick() {
    const QDate day = m_calendar->selectedDate();
    if (!day.isValid()) return;
    // Assigned as an optional: assigning the bare date makes GCC 12 warn of a dangling pointer.
    m_answer = std::optional<QDate>(day);
    accept();
}

TimePickerDialog::TimePickerDialog(QTime initial, const QString& title, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("timePickerDialog"));
    setWindowTitle(title);
    setMinimumWidth(280);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 20, 20, 16);
    col->setSpacing(8);
    col->addWidget(velmora::makeLabel(title, velmora::TextStyle::titleMedium, "onSurface", this));
    m_time = new QTimeEdit(this);
    m_time->setObjectName(QStringLiteral("timePickerField"));
    m_time->setDisplayFormat(QStringLiteral("HH:mm"));
    // An invalid initial time opens the field on 09:00.
    m_time->setTime(minutesOnly(initial.isValid() ? initial : QTime(9, 0)));
    m_time->setMinimumHeight(40);
    m_time->setFont(velmora::scaledFont(m_time->font(), 1.6));
    col->addWidget(m_time);
    col->addSpacing(8);
    QPushButton* ok = nullptr;
    col->addLayout(buttonRow(this, &ok));
    // The spin box passes Enter on to the dialog, which presses its default button.
    ok->setDefault(true);
    // The answer is stored first, since accept() ends the wait in pickTime, which then reads it.
    connect(ok, &QPushButton::clicked, this, [this] {
        m_answer = minutesOnly(m_time->time());
        accept();
    });
    m_time->setFocus();
    // Typing and the arrow keys start on the hour, not on the minutes.
    m_time->setCurrentSection(QDateTimeEdit::HourSection);
}

QCoro::Task<std::optional<QDate>> pickDate(QWidget* parent, DatePickRequest request) {
    // Noted before the hook is tried, so a request answered without a dialog is recorded as well.
    g_lastDateRequest = request;
    velmora::DialogAnswers::noteAsked(request.title);
    if (std::optional<QVariant> queued = velmora::DialogAnswers::takeNextAnswer()) {
        // The type is checked before converting, because QVariant would also turn a string such as
        // "2024-03-10" into a date; here that string cancels.
        if (queued->typeId() != QMetaType::QDate) co_return std::nullopt;
        const QDate day = queued->toDate();
        if (!day.isValid() || (request.first.isValid() && day < request.first) ||
            (request.last.isValid() && day > request.last))
            co_return std::nullopt;
        co_return day;
    }
    // The parent owns the dialog and may be destroyed during the wait, taking the dialog with it.
    // The QPointer is then null, and the result is no answer instead of a read from a deleted
    // object.
    QPointer<DatePickerDialog> dialog = new DatePickerDialog(request, parent);
    dialog->open();
    co_await velmora::dialogResult(dialog.data());
    std::optional<QDate> answer = dialog ? dialog->answer() : std::nullopt;
    // The answer has been copied out by now; the deletion itself waits for the event loop, so
    // signal handlers of the dialog that are still running can finish.
    if (dialog) dialog->deleteLater();
    co_return answer;
}

QCoro::Task<std::optional<QTime>> pickTime(QWidget* parent, QTime initial, QString title) {
    g_lastTimeInitial = initial;
    velmora::DialogAnswers::noteAsked(title);
    if (std::optional<QVariant> queued = velmora::DialogAnswers::takeNextAnswer()) {
        // Checked by type like the date, so a string holding a time cancels too. A queued 14:35:50
        // is answered as 14:35:00, the same precision the dialog gives.
        if (queued->typeId() != QMetaType::QTime || !queued->toTime().isValid()) co_return std::nullopt;
        co_return minutesOnly(queued->toTime());
    }
    QPointer<TimePickerDialog> dialog = new TimePickerDialog(initial, title, parent);
    dialog->open();
    co_await velmora::dialogResult(dialog.data());
    std::optional<QTime> answer = dialog ? dialog->answer() : std::nullopt;
    if (dialog) dialog->deleteLater();
    co_return answer;
}

DatePickRequest lastDatePickRequest() {
    return g_lastDateRequest;
}
QTime lastTimePickInitial() {
    return g_lastTimeInitial;
}

}  // namespace kelvanto

#include "moc_date_time_pickers.cpp"
