/*
 * Reads one company's history into a model in pages, along with its counts, and sends done ticks
 * to the backend. Each coroutine keeps a guarded pointer to the controller and checks it after a
 * wait before touching members. Every load raises m_generation, and an answer that finds another
 * number than the one it started with is dropped, so the latest load wins. m_ticks does the same
 * for ticks shown while a quiet read is under way. State is set first and announced with changed
 * afterwards, since listeners read it back.
 */
#include "features/company/widgets/company_timeline_controller.h"

#include "core/diagnostics/spawn.h"
#include "core/util/worker_thread.h"
#include "core/widgets/reread_when_back.h"
#include "core/widgets/write_runner.h"
#include "features/company/data/backend_company_repository.h"

#include <algorithm>
#include <stdexcept>

namespace kelvanto {

namespace {

const QString kTimelineSource = QStringLiteral("Company history");

// Throwing puts a closed repository on the same path as a failed request: load() keeps it as the
// error, fetchMore() swallows it, and markDone() passes it to its caller.
void requireRepository(const QPointer<BackendCompanyRepository>& repository) {
    if (!repository) throw std::runtime_error("The company data service has closed.");
}

// The looks of a page's entries, worked out on a worker thread.
QCoro::Task<QList<TimelineEntryLook>> lookAt(QList<CompanyActivity> activities) {
    // The work owns the list, so the worker thread reads nothing that belongs to the controller.
    auto work = [activities = std::move(activities)] { return timelineEntryLooks(activities); };
    co_return co_await runOnWorkerThread(std::move(work));
}

}  // namespace

CompanyTimelineController::CompanyTimelineController(QPointer<BackendCompanyRepository> repository,
                                                     QString companyNumber, QObject* parent)
    : QObject(parent), m_repository(std::move(repository)), m_companyNumber(std::move(companyNumber)) {}

// 60 in total with 25 rows gives 35. The clamp covers a total that has dropped below the rows on
// show, such as 24 against 25.
qint64 CompanyTimelineController::remaining() const {
    return std::max<qint64>(0, m_total - m_model.rowCount());
}

// Types without entries get no chip. The stable sort keeps equal counts in the order of byType: b
// 3, c 5, d 3, e 0 becomes c, b, d.
QList<std::pair<QString, qint64>> CompanyTimelineController::typeChips() const {
    QList<std::pair<QString, qint64>> chips;
    for (const auto& entry : m_counts.byType)
        if (entry.second > 0) chips.append(entry);
    std::stable_sort(chips.begin(), chips.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return chips;
}

// May be called while a load is running; the newer one makes the older one's answer void.
void CompanyTimelineController::reload() {
    spawn(load(), kTimelineSource);
}

// During a load the row count belongs to entries about to be replaced, so it can't serve as an
// offset; during another page it would ask for the same rows twice.
void CompanyTimelineController::loadMore() {
    if (m_loading || m_loadingMore || m_model.rowCount() >= m_total) return;
    spawn(fetchMore(), kTimelineSource);
}

// removeOne() returns false when the type was not in the filter, and only then is it added.
// Several types can be chosen together.
void CompanyTimelineController::toggleType(const QString& type) {
    if (!m_typeFilter.removeOne(type)) m_typeFilter.append(type);
    reload();
}

void CompanyTimelineController::setOpenOnly(bool openOnly) {
    m_openOnly = openOnly;
    reload();
}

// Both filters are reset before the one reload, so a half-cleared state is never asked for.
void CompanyTimelineController::clearFilters() {
    m_typeFilter.clear();
    m_openOnly = false;
    reload();
}

void CompanyTimelineController::toggleDone(qint64 activityId) {
    const int row = m_model.rowOf(activityId);
    if (row < 0) return;
    spawn(sendDone(activityId, !m_model.at(row).done), kTimelineSource);
}

// Used both to show a tick and to take it back. An entry already in the wanted state returns
// before m_ticks rises, so the counter marks only real changes.
void CompanyTimelineController::showDone(qint64 activityId, bool done) {
    const int row = m_model.rowOf(activityId);
    if (row < 0) return;
    CompanyActivity entry = m_model.at(row);
    if (entry.done == done) return;
    entry.done = done;
    m_model.replaceAt(row, entry);
    ++m_ticks;
    emit changed();
}

// If load 4 is waiting when a filter click starts load 5, load 4 finds the number 5 and leaves
// without touching m_loading, which by then is load 5's.
QCoro::Task<void> CompanyTimelineController::load() {
    QPointer<CompanyTimelineController> self(this);
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    m_loadingMore = false;  // a page still on its way belongs to the older load and is dropped
    emit changed();

    std::optional<CompanyActivityPage> page;
    std::optional<CompanyActivityCounts> counts;
    std::exception_ptr failure;
    try {
        requireRepository(m_repository);
        // Both requests leave at once; both are awaited, so neither outlives this load unawaited.
        QCoro::Task<CompanyActivityPage> pageTask =
            m_repository->activities(m_companyNumber, kPageSize, 0, m_typeFilter, m_openOnly);
        QCoro::Task<CompanyActivityCounts> countsTask = m_repository->activityCounts(m_companyNumber);
        try {
            page = co_await std::move(pageTask);
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            counts = co_await std::move(countsTask);
        } catch (...) {
            // When both requests fail, the page's error is the one kept.
            if (!failure) failure = std::current_exception();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (generation != m_generation) {
        emit answerDropped();
        co_return;
    }

    QList<TimelineEntryLook> looks;
    if (!failure) {
        // A page of long HTML e-mails takes a good part of a second to turn into titles.
        looks = co_await lookAt(page->activities);
        if (!self) co_return;
        // Preparing the looks was another wait, so a newer load may have started meanwhile.
        if (generation != m_generation) {
            emit answerDropped();
            co_return;
        }
    }
    if (failure) {
        // The model, total and counts stay as they were, so earlier entries remain available under
        // the failure note.
        m_error = failure;
    } else {
        m_model.setEntries(page->activities, std::move(looks));
        m_total = page->total;
        m_counts = *counts;
    }
    m_loading = false;
    emit changed();
    emit loadFinished();
}

// Takes the current generation without raising it, as a further page belongs to the load on show.
// The row count is the offset: with 25 rows it asks from 25 on. A dropped answer leaves
// m_loadingMore alone, because load() has reset it and a newer page may have set it again.
QCoro::Task<void> CompanyTimelineController::fetchMore() {
    QPointer<CompanyTimelineController> self(this);
    const quint64 generation = m_generation;
    m_loadingMore = true;
    emit changed();

    std::optional<CompanyActivityPage> page;
    try {
        requireRepository(m_repository);
        page = co_await m_repository->activities(m_companyNumber, kPageSize, m_model.rowCount(), m_typeFilter,
                                                 m_openOnly);
    } catch (...) {
        // A failed page gives the button back without a message.
    }
    if (!self) co_return;
    if (generation != m_generation) {
        emit answerDropped();
        co_return;
    }
    QList<TimelineEntryLook> looks;
    if (page) {
        looks = co_await lookAt(page->activities);
        if (!self) co_return;
        if (generation != m_generation) {
            emit answerDropped();
            co_return;
        }
    }
    if (page) {
        m_model.append(page->activities, looks);
        // The total may have changed since the last page, so the newest one counts.
        m_total = page->total;
    }
    m_loadingMore = false;
    emit changed();
    emit moreFinished();
}

namespace {

// A function of its own, not a coroutine lambda: its parameters are copied into the coroutine and
// outlive the closure that started it.
QCoro::Task<void> markDone(WriteTicket ticket, QPointer<BackendCompanyRepository> repository,
                           qint64 activityId, bool done) {
    requireRepository(repository);
    co_await repository->setActivityDone(ticket, activityId, done);
}

}  // namespace

// Sets up the steps of the write and leaves running them to runWrite(). The send step captures the
// repository, not the controller.
QCoro::Task<void> CompanyTimelineController::sendDone(qint64 activityId, bool done) {
    const QPointer<BackendCompanyRepository> repository = m_repository;
    WriteSteps steps;
    steps.show = [this, activityId, done] { showDone(activityId, done); };
    steps.send = [repository, activityId, done](WriteTicket ticket) {
        return markDone(ticket, repository, activityId, done);
    };
    // Refused: the tick goes back at once, and a read brings what the server holds.
    steps.takeBack = [this, activityId, done] {
        showDone(activityId, !done);
        reload();
    };
    // Unanswered, it may have been saved: the tick stays until a read once the server answers
    // shows what it holds.
    steps.reread = [this] { return rereadQuietly(); };
    steps.words.couldnt =
        done ? QStringLiteral("Couldn’t mark this entry done") : QStringLiteral("Couldn’t reopen this entry");
    steps.words.what = QStringLiteral("the entry");
    steps.words.done = done ? QStringLiteral("marked done") : QStringLiteral("reopened");
    // The text may come after the controller has gone, so it is sent only while this pointer
    // holds.
    const QPointer<CompanyTimelineController> self(this);
    const SayText say = [self](const QString& text) {
        if (self) emit self->doneFailed(text);
    };
    (void)co_await runWrite(this, say, std::move(steps));
}

// Returns true when no further try is needed, false to be tried again. It neither raises the
// generation nor sets loading or an error, so a failed try changes nothing on screen. With 75 rows
// shown it asks for 75 in one page, with none for a normal page.
QCoro::Task<bool> CompanyTimelineController::rereadQuietly() {
    QPointer<CompanyTimelineController> self(this);
    const quint64 generation = m_generation;
    const quint64 ticks = m_ticks;
    const QPointer<BackendCompanyRepository> repository = m_repository;
    if (!repository) co_return false;
    // As many entries as are shown, so a read does not fold away the pages loaded since.
    const int size = std::max(kPageSize, m_model.rowCount());
    QCoro::Task<CompanyActivityPage> pageTask =
        repository->activities(m_companyNumber, size, 0, m_typeFilter, m_openOnly);
    QCoro::Task<CompanyActivityCounts> countsTask = repository->activityCounts(m_companyNumber);
    std::optional<CompanyActivityPage> page;
    std::optional<CompanyActivityCounts> counts;
    try {
        page = co_await std::move(pageTask);
    } catch (...) {
    }
    try {
        counts = co_await std::move(countsTask);
    } catch (...) {
    }
    if (!self || !page || !counts) co_return false;  // what is shown stays; the next try follows
    // A load since has its own say; a tick since was not in this answer yet.
    if (generation != m_generation) co_return true;
    if (ticks != m_ticks) co_return false;
    QList<TimelineEntryLook> looks = co_await lookAt(page->activities);
    if (!self) co_return false;
    if (generation != m_generation) co_return true;
    // Checked again after the looks: a tick made during that wait would be overwritten by entries
    // read before it.
    if (ticks != m_ticks) co_return false;
    m_model.setEntries(page->activities, std::move(looks));
    m_total = page->total;
    m_counts = *counts;
    // A full answer has just replaced the entries, so an earlier load's error no longer applies.
    m_error = nullptr;
    emit changed();
    co_return true;
}

}  // namespace kelvanto

#include "moc_company_timeline_controller.cpp"
