/*
 * Completes without suspending, so a caller awaiting it goes straight on, as if no activity had
 * been saved.
 */
#include "features/pipeline/schedule_activity_sheet.h"

namespace kelvanto {

QCoro::Task<bool> showScheduleActivitySheet(QWidget* context, QString name,
                                            std::optional<QString> companyNumber, QString email) {
    Q_UNUSED(context);
    Q_UNUSED(name);
    Q_UNUSED(companyNumber);
    Q_UNUSED(email);
    co_return false;
}

}  // namespace kelvanto
