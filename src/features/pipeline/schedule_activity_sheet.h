#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace kelvanto {

// Schedules a call, meeting or task with one person, from `context`; completes with true once an
// activity was saved. Scheduling is not in this build yet: it shows nothing and answers false.
QCoro::Task<bool> showScheduleActivitySheet(QWidget* context, QString name,
                                            std::optional<QString> companyNumber, QString email);

}  // namespace kelvanto
