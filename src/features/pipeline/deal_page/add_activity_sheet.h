#pragma once

#include "core/api/outcome_unknown.h"
#include "features/pipeline/data/pipeline_models.h"
#include "features/pipeline/data/pipeline_results.h"
#include "velmora_design/bottom_sheet.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace velmora {
class DateRow;
}

namespace kelvanto {

class ApiClient;

// "5/3/2025 at 09:00": a due time as held, in local time.
QString formatDueTime(const QDateTime& local);
// A due time as sent: UTC with milliseconds and "Z".
QString dueTimeWire(const QDateTime& local);

// Logs a note, call, meeting, e-mail, task or document on a deal, and can schedule a call, meeting
// or task with a due time and an assignee. Nothing is required.
class AddActivitySheet : public velmora::BottomSheet {
    Q_OBJECT
public:
    AddActivitySheet(qint64 dealId, QPointer<ApiClient> api, QWidget* context);

    ActivityType type() const { return m_type; }
    bool scheduled() const { return m_schedule; }
    const std::optional<QDateTime>& due() const { return m_due; }
    const QList<TeamMember>& members() const { return m_members; }
    bool wasSaved() const { return m_saved; }

    void chooseType(ActivityType type);
    void setScheduled(bool on);
    void pickDue();
    void save();

    QLineEdit* subjectField() const { return m_subject; }
    QLabel* subjectLabel() const { return m_subjectLabel; }
    QPlainTextEdit* notesField() const { return m_notes; }
    QLineEdit* linkField() const { return m_link; }
    QCheckBox* scheduleSwitch() const { return m_scheduleSwitch; }
    QPushButton* dueButton() const { return m_dueButton; }
    QComboBox* assignee() const { return m_assign; }
    QPushButton* addButton() const { return m_add; }

signals:
    void membersLoaded();
    void saveFinished();
    void dueChosen();

protected:
    void firstShown() override;

private:
    QCoro::Task<void> loadMembers();
    QCoro::Task<void> runPickDue();
    QCoro::Task<void> runSave();
    bool canSchedule() const;
    void refresh();

    qint64 m_dealId;
    QPointer<ApiClient> m_api;
    ActivityType m_type = ActivityType::note;
    bool m_schedule = false;
    bool m_saving = false;
    UnansweredCreate m_unanswered{QStringLiteral("the activity")};
    bool m_saved = false;
    std::optional<QDateTime> m_due;
    QList<TeamMember> m_members;

    QList<QPushButton*> m_chips;
    QLabel* m_subjectLabel;
    QLineEdit* m_subject;
    QWidget* m_notesBox;
    QPlainTextEdit* m_notes;
    QWidget* m_linkBox;
    QLineEdit* m_link;
    QWidget* m_scheduleBox;
    QCheckBox* m_scheduleSwitch;
    QLabel* m_scheduleHint;
    QWidget* m_dueBox;
    velmora::DateRow* m_dueRow;
    QPushButton* m_dueButton;
    QComboBox* m_assign;
    QPushButton* m_add;
};

// Opens the sheet over `context`; true once an activity was saved.
QCoro::Task<bool> showAddActivitySheet(QWidget* context, qint64 dealId, QPointer<ApiClient> api);

}  // namespace kelvanto
