#pragma once

#include "features/pipeline/activities/activity_rules.h"
#include "features/pipeline/data/pipeline_models.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <exception>
#include <optional>

namespace kelvanto {

class ApiClient;

// The activities screen's state without widgets: the loaded agenda, the "Mine"/"Team" choice, the
// type and period filters, and the loads and completions that change them. Filters only redraw;
// the agenda is asked again on a change of "Mine"/"Team", on "Refresh" and after each completion.
class ActivitiesController : public QObject {
    Q_OBJECT
public:
    explicit ActivitiesController(QPointer<ApiClient> api, QObject* parent = nullptr);

    bool isLoading() const { return m_loading; }
    std::exception_ptr error() const { return m_error; }
    // The agenda as the backend sent it (kept across a failed load).
    const QList<AgendaActivity>& activities() const { return m_activities; }
    bool everyone() const { return m_everyone; }
    std::optional<QString> typeFilter() const { return m_typeFilter; }
    ActivityPeriod period() const { return m_period; }

    // The loaded activities that pass the type filter and the period, in the order received.
    QList<AgendaActivity> filtered() const;
    // Loaded activities of a type, whatever the filters.
    int typeCount(ActivityType type) const { return countOfType(m_activities, type); }

    void reload();
    void setEveryone(bool everyone);
    void setPeriod(ActivityPeriod period);
    // A type's wire name, or none for every type.
    void setTypeFilter(std::optional<QString> wire);

    // The outcomes a user may pick for a type; none when they could not be fetched (completing
    // goes on without).
    QCoro::Task<std::optional<QList<ActivityOutcome>>> outcomesFor(ActivityType type);
    // Marks an activity done through the write runner: shown done at once (and off the rail's
    // overdue count), reloaded without waiting once done; refused, taken back; left unanswered,
    // kept done and read again, the count included, once the server answers. True once done.
    QCoro::Task<bool> markDone(qint64 activityId, std::optional<qint64> outcomeId,
                               std::optional<QString> note);

signals:
    void stateChanged();
    void filtersChanged();
    void loadFinished();
    void message(const QString& text);
    // An activity was marked done (the overdue count may have changed).
    void completed(qint64 activityId);

private:
    QCoro::Task<void> load(int generation, bool everyone);
    // Reads the agenda again, leaving it on show when no answer comes: true once answered.
    QCoro::Task<bool> rereadQuietly();
    void setDone(qint64 activityId, bool done);

    QPointer<ApiClient> m_api;
    bool m_loading = true;
    std::exception_ptr m_error;
    QList<AgendaActivity> m_activities;
    bool m_everyone = false;
    std::optional<QString> m_typeFilter;
    ActivityPeriod m_period = ActivityPeriod::toDo;
    int m_generation = 0;
};

}  // namespace kelvanto
