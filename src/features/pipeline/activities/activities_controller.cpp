/*
 * Keeps the agenda, filters and completion state behind the activities screen, and tells the
 * screen of changes by signals alone. A load raises a generation number and carries it along, so
 * that only the newest load may fill the list. Filter changes work on the rows already held,
 * without asking the server. A completion changes the held row first, then either keeps it and
 * reloads, or puts it back, depending on how the write runner ends. Coroutines guard themselves
 * with a QPointer, since the controller can be destroyed while they wait.
 */
#include "features/pipeline/activities/activities_controller.h"

#include "core/api/api_client.h"
#include "core/diagnostics/spawn.h"
#include "core/util/clock.h"
#include "core/widgets/write_runner.h"
#include "features/pipeline/activities/overdue_activity_badge.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "features/pipeline/data/pipeline_write.h"

#include <stdexcept>

namespace kelvanto {

namespace {

const QString kSource = QStringLiteral("Activities");

// Thrown inside the load's own try block, so a lost connection reaches the screen as an ordinary
// load error.
std::runtime_error closedConnection() {
    return std::runtime_error("The connection to the server has closed.");
}

}  // namespace

ActivitiesController::ActivitiesController(QPointer<ApiClient> api, QObject* parent)
    : QObject(parent), m_api(std::move(api)) {}

// Computed afresh at each call, because the result depends on the current time as well as on the
// filters.
QList<AgendaActivity> ActivitiesController::filtered() const {
    return filterAgenda(m_activities, m_typeFilter, m_period, Clock::now());
}

void ActivitiesController::reload() {
    m_loading = true;
    m_error = nullptr;
    emit stateChanged();
    // Raising the generation here outdates any load still under way. If load 4 is waiting when
    // this starts load 5, the answer to 4 is dropped and the loading state lasts until 5 answers.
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
    // A failed load replaces only the error; the rows of the last good load stay.
    if (!error) m_activities = rows;
    m_error = error;
    m_loading = false;
    emit stateChanged();
    emit loadFinished();
}

// Reloads even when the value is unchanged, unlike the filter setters, because the scope is part
// of the question put to the server.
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
        // An empty optional means "could not be fetched", which the caller tells apart from a
        // fetched list with no entries.
        outcomes.reset();  // completing must work while the outcome list is down
    }
    co_return outcomes;
}

QCoro::Task<bool> ActivitiesController::markDone(qint64 activityId, std::optional<qint64> outcomeId,
                                                 std::optional<QString> note) {
    QPointer<ActivitiesController> self(this);
    // Whether it counted among the overdue ones: the rail's count goes down with it at once.
    bool overdue = false;
    // Decided once, before anything changes, so that showing and taking back move the count by the
    // same amount even if the due time passes in between. An id that is not loaded counts as not
    // overdue.
    for (const AgendaActivity& row : std::as_const(m_activities))
        if (row.activity.activityId == activityId) overdue = isPastDue(row, Clock::now());
    const PipelineChange change = [activityId, outcomeId, note](PipelineRepository& repo,
                                                                WriteTicket ticket) {
        return repo.setActivityDone(ticket, activityId, outcomeId, note);
    };
    WriteSteps steps;
    steps.show = [this, activityId, overdue] {
        setDone(activityId, true);
        if (overdue) OverdueActivityBadge::adjustShown(-1);
    };
    steps.send = [api = m_api, change](WriteTicket ticket) {
        return sendPipelineChange(ticket, api, change);
    };
    // The exact reverse of the show step: a count of 3 that went to 2 returns to 3.
    steps.takeBack = [this, activityId, overdue] {
        setDone(activityId, false);
        if (overdue) OverdueActivityBadge::adjustShown(1);
    };
    // Left unanswered it stays done; the agenda and the rail's count are read again once the
    // server answers.
    steps.reread = [this] { return rereadQuietly(); };
    steps.onDone = [this, activityId] {
        emit completed(activityId);
        reload();
    };
    steps.words = WriteWords{QStringLiteral("Couldn’t mark the activity done"),
                             QStringLiteral("the activity"), QStringLiteral("marked done")};
    const SayText say = [self](const QString& text) {
        if (self) emit self->message(text);
    };
    const WriteOutcome outcome = co_await runWrite(this, say, std::move(steps));
    co_return outcome == WriteOutcome::done;
}

void ActivitiesController::setDone(qint64 activityId, bool done) {
    for (AgendaActivity& row : m_activities)
        if (row.activity.activityId == activityId) row.activity.done = done;
    emit stateChanged();
}

QCoro::Task<bool> ActivitiesController::rereadQuietly() {
    QPointer<ActivitiesController> self(this);
    // Remembered without being raised: this quiet read yields to a newer load but never outdates
    // one itself.
    const int generation = m_generation;
    QPointer<ApiClient> api = m_api;
    if (!api) co_return false;
    QList<AgendaActivity> rows;
    try {
        PipelineRepository repo(*api);
        rows = co_await repo.agenda(m_everyone);
    } catch (...) {
        co_return false;  // the agenda as shown stays; the next try follows
    }
    if (!self) co_return false;
    // The rail's count is asked again with it (a failure there keeps the count shown).
    OverdueActivityBadge::refreshShown();
    // A load since has its own say.
    if (generation != m_generation) co_return true;
    m_activities = rows;
    m_error = nullptr;
    m_loading = false;
    emit stateChanged();
    co_return true;
}

}  // namespace kelvanto

#include "moc_activities_controller.cpp"
