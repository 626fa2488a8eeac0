#pragma once

#include "core/api/outcome_unknown.h"
#include "features/pipeline/data/pipeline_models.h"
#include "velmora_design/bottom_sheet.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>

#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;

namespace kelvanto {

class ApiClient;

// "Schedule something": a call, meeting or task with one person and no deal, due tomorrow at 09:00
// unless changed. "Schedule" saves it and closes the sheet with Accepted; a refusal keeps the sheet
// open with what was entered.
class ScheduleActivitySheet : public velmora::BottomSheet {
    Q_OBJECT
public:
    static constexpr int kSubjectLimit = 300;

    ScheduleActivitySheet(QWidget* context, QPointer<ApiClient> api, QString name,
                          std::optional<QString> companyNumber, QString email);

    ActivityType type() const { return m_type; }
    void setType(ActivityType type);
    QDateTime due() const { return m_due; }
    bool isSaving() const { return m_saving; }
    QLineEdit* subjectField() const { return m_subject; }
    QLabel* dueLabel() const { return m_dueLabel; }
    QAbstractButton* typeButton(ActivityType type) const;
    QPushButton* changeButton() const { return m_change; }
    QPushButton* scheduleButton() const { return m_schedule; }
    QPushButton* cancelButton() const { return m_cancel; }

    // The subject hint of a type.
    static QString hintFor(ActivityType type);

signals:
    // A save ended without closing the sheet.
    void saveFailed();

private:
    QCoro::Task<void> pickDue();
    QCoro::Task<void> save();
    void setSaving(bool saving);
    void showDue();

    QPointer<ApiClient> m_api;
    QString m_email;
    std::optional<QString> m_companyNumber;
    ActivityType m_type = ActivityType::call;
    QDateTime m_due;
    bool m_saving = false;
    UnansweredCreate m_unanswered{QStringLiteral("the activity")};
    QLineEdit* m_subject;
    QLabel* m_counter;
    QLabel* m_dueLabel;
    QPushButton* m_change;
    QPushButton* m_cancel;
    QPushButton* m_schedule;
    QStackedLayout* m_scheduleStack;
    QList<std::pair<ActivityType, QAbstractButton*>> m_typeButtons;
};

// The backend client the sheet saves through when opened without one (the application installs it
// at start-up).
void installScheduleActivitySheet(QPointer<ApiClient> api);

// Schedules a call, meeting or task with one person, from `context`; completes with true only once
// an activity was saved.
QCoro::Task<bool> showScheduleActivitySheet(QWidget* context, QString name,
                                            std::optional<QString> companyNumber, QString email);
// The same through a given backend client.
QCoro::Task<bool> showScheduleActivitySheetUsing(QWidget* context, QPointer<ApiClient> api, QString name,
                                                 std::optional<QString> companyNumber, QString email);

}  // namespace kelvanto
