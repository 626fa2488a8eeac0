#include "features/pipeline/activities/activities_controller.h"

#include "core/api/api_client.h"
#include "core/api/outcome_unknown.h"
#include "core/api/write_failure.h"
#include "core/diagnostics/failure_detail.h"
#include "core/diagnostics/spawn.h"
#include "core/util/clock.h"
#include "features/pipeline/data/pipeline_repository.h"

#include <stdexcept>

namespace kelvanto {

namespace {

const QString kSource = QStringLiteral("Activities");

std::runtime_error closedConnection() {
    return std::runtime_error("The connection to the server has closed.");
}

}  // namespace

ActivitiesController::ActivitiesController(QPointer<ApiClient> api, QObject* parent)
    : QObject(parent), m_api(std::move(api)) {}

QList<AgendaActivity> ActivitiesController::filtered() const {
    return filterAgenda(m_activities, m_typeFilter, m_period, Clock::now());
}

void ActivitiesController::reload() {
    m_loading = true;
    m_error = nullptr;
    emit stateChanged();
    spawn(load(++m_generation, m_everyone), kSource);
}

QCoro::Task<void> ActivitiesController::load(int generation, bool everyone) {
    QPointer<ActivitiesController> self(this);
    QPointer<ApiClient> api = m_api;
    QList<AgendaActivity> rows;
    std::exception_ptr error;
    try {
        if (!api) throw closedConnection();
        PipelineRepository repo(*api);
        rows = co_await repo.agenda(everyone);
    } catch (...) {
        error = std::current_exception();
    }
    // A closed screen or a newer load drops this answer.
    if (!self || generation != m_generation) co_return;
    if (!error) m_activities = rows;
    m_error = error;
    m_loading = false;
    emit stateChanged();
    emit loadFinished();
}

void ActivitiesController::setEveryone(bool everyone) {
    m_everyone = everyone;
    reload();
}

void ActivitiesController::setPeriod(ActivityPeriod period) {
    if (period == m_period) return;
    m_period = period;
    emit filtersChanged();
}

void ActivitiesController::setTypeFilter(std::optional<QString> wire) {
    if (wire == m_typeFilter) return;
    m_typeFilter = std::move(wire);
    emit filtersChanged();
}

QCoro::Task<std::optional<QList<ActivityOutcome>>> ActivitiesController::outcomesFor(ActivityType type) {
    QPointer<ApiClient> api = m_api;
    std::optional<QList<ActivityOutcome>> outcomes;
    try {
        if (!api) co_return outcomes;
        PipelineRepository repo(*api);
        outcomes = co_await repo.activityOutcomes(false, type);
    } catch (...) {
        outcomes.reset();  // completing must work while the outcome list is down
    }
    co_return outcomes;
}

QCoro::Task<bool> ActivitiesController::markDone(qint64 activityId, std::optional<qint64> outcomeId,
                                                 std::optional<QString> note) {
    QPointer<ActivitiesController> self(this);
    QPointer<ApiClient> api = m_api;
    std::exception_ptr error;
    try {
        if (!api) throw closedConnection();
        PipelineRepository repo(*api);
        co_await repo.setActivityDone(activityId, outcomeId, note);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return !error;
    if (error) {
        emit message(WriteFailure(error, QStringLiteral("Couldn’t update: ") + failureDetail(error),
                                       QStringLiteral("the activity"), QStringLiteral("marked done")).text());
        co_return false;
    }
    emit completed(activityId);
    reload();
    co_return true;
}

}  // namespace kelvanto

#include "moc_activities_controller.cpp"
