#include "features/person_import/global_contacts/master_contacts_controller.h"

#include "core/api/api_exception.h"
#include "core/api/write_failure.h"
#include "core/diagnostics/error_text.h"
#include "core/diagnostics/spawn.h"
#include "core/format.h"
#include "core/util/plural.h"
#include "core/util/spreadsheet.h"
#include "core/util/strict_json.h"
#include "core/util/worker_thread.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/person_import/data/people_sheet.h"
#include "core/widgets/reread_when_back.h"
#include "platform/file_picker/file_picker.h"

#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kelvanto {

using namespace Qt::StringLiterals;
using staged::PremapFilter;

namespace {

const QString kSource = u"Global Contact List"_s;

// A listing with what showing it needs, worked out on a worker: at a hundred thousand people the
// search keys and the groups hold a thread for longer than a frame.
struct PreparedListing {
    PersonImportListing listing;
    staged::RowKeys keys;
    staged::Filter filter;  // the groups' filter
    QList<int> filtered;
    QList<staged::Group> groups;
    QSet<QString> letters;
    qint64 suggested = 0;
    qint64 autoLinked = 0;
};

PreparedListing prepared(PersonImportListing listing, staged::Filter filter) {
    PreparedListing out;
    out.keys = staged::rowKeys(listing.rows);
    for (const StagedPerson& p : listing.rows) {
        if (p.isSuggested()) ++out.suggested;
        if (p.isAutoLinked()) ++out.autoLinked;
    }
    out.filtered = staged::filtered(out.keys, listing.rows, filter);
    out.groups = staged::groupedByDomain(out.keys, listing.rows, out.filtered);
    out.letters = staged::enabledLetters(out.groups);
    out.listing = std::move(listing);
    out.filter = std::move(filter);
    return out;
}

// The rows passing a filter and their groups, worked out on a worker for a large listing.
struct Regrouped {
    QList<int> filtered;
    QList<staged::Group> groups;
    QSet<QString> letters;
};

// Frees the listing replaced by a load, and its keys, on a thread of Qt's pool, then hands the
// memory freed meanwhile back to the system. A hundred thousand people are read on several threads
// at once, each into its own heap: what the reading and the list replaced leave free there stays
// with the process otherwise, several hundred megabytes of it after a few loads.
void releaseReplaced(std::optional<PersonImportListing> listing, staged::RowKeys keys) {
    QThreadPool::globalInstance()->start([listing = std::move(listing), keys = std::move(keys)]() mutable {
        listing.reset();
        keys = staged::RowKeys();
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    });
}

bool sameFilter(const staged::Filter& a, const staged::Filter& b) {
    return a.status == b.status && a.premap == b.premap && a.search == b.search;
}

}  // namespace

QString printedError(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return e.toString();
    } catch (const strict::ReplyFormatError& e) {
        return e.message();
    } catch (...) {
    }
    return errorText(error);
}

MasterContactsController::MasterContactsController(QPointer<PersonImportRepository> repository,
                                                   QPointer<ContactListsRepository> lists, QObject* parent)
    : QObject(parent), m_repo(std::move(repository)), m_lists(std::move(lists)) {
    connect(&m_pollTimer, &QTimer::timeout, this, &MasterContactsController::pollTick);
}

MasterContactsController::~MasterContactsController() = default;

void MasterContactsController::say(const QString& text) {
    emit message(text);
}

void MasterContactsController::start() {
    spawn(load(), kSource);
    spawn(resumePremapIfRunning(), kSource);
    spawn(reconcile(true), kSource);
}

// ---- Listing ----

QCoro::Task<void> MasterContactsController::load(bool resetFilters) {
    (void)co_await loadListing(resetFilters, false);
}

QCoro::Task<bool> MasterContactsController::loadListing(bool resetFilters, bool quiet) {
    QPointer<MasterContactsController> self(this);
    if (!quiet) {
        m_loading = true;
        m_error = nullptr;
    }
    if (resetFilters) {
        m_filter.search.clear();
        m_filter.status.reset();
        m_letter.reset();
    }
    // A quiet read takes no generation of its own: a load started since has the last word, and a
    // load under way is as fresh as it is.
    const quint64 generation = quiet ? m_loadGeneration : ++m_loadGeneration;
    if (!quiet) emit changed();
    QPointer<PersonImportRepository> repo = m_repo;
    try {
        if (!repo) throw ApiException(0, u"The person import service is not available."_s);
        PersonImportListing listing = co_await repo->listStaged();
        if (!self) co_return false;
        if (generation != m_loadGeneration) co_return true;
        if (resetFilters) {
            m_filter.search.clear();
            m_filter.status.reset();
        }
        auto work = [listing = std::move(listing), filter = m_filter]() mutable {
            return prepared(std::move(listing), std::move(filter));
        };
        PreparedListing ready = co_await runOnWorkerThread(std::move(work));
        if (!self) co_return false;
        if (generation != m_loadGeneration) co_return true;
        // The list being replaced can hold a hundred thousand people: freed on a worker too.
        releaseReplaced(std::exchange(m_listing, std::move(ready.listing)),
                        std::exchange(m_rowKeys, std::move(ready.keys)));
        ++m_regroupWanted;  // a regroup still running is of the listing replaced
        m_suggested = ready.suggested;
        m_autoLinked = ready.autoLinked;
        m_loading = false;
        // The groups shown always index the listing shown, even when the filter changed while the
        // worker grouped: the list stays on screen through a reload, so a search can be typed
        // meanwhile, and the old groups would point at the wrong people.
        const bool filterChanged = !sameFilter(ready.filter, m_filter);
        m_filtered = std::move(ready.filtered);
        m_allGroups = std::move(ready.groups);
        m_letters = std::move(ready.letters);
        m_error = nullptr;
        showLetter();
        if (filterChanged) regroup();
        co_return true;
    } catch (...) {
        if (!self || generation != m_loadGeneration) co_return false;
        // A quiet read that failed leaves the listing shown as it is.
        if (quiet) co_return false;
        m_error = std::current_exception();
        m_loading = false;
    }
    regroup();
    co_return false;
}

QCoro::Task<bool> MasterContactsController::rereadQuietly() {
    QPointer<MasterContactsController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    if (!repo) co_return false;
    if (m_premapUnknown) {
        std::optional<PremapJob> job;
        try {
            job = co_await repo->premapStatus();
        } catch (...) {
            co_return false;  // the auto-map shown stays; the next try follows
        }
        if (!self) co_return false;
        m_premapUnknown = false;
        m_stopping = false;
        m_interrupted = false;
        if (job->running) {
            m_job = job;
            m_premapBusy = true;
            if (!m_pollTimer.isActive()) startPolling();
        } else {
            m_pollTimer.stop();
            ++m_pollRun;
            m_premapBusy = false;
            if (job->total != 0 || job->cancelled)
                m_job = job;
            else
                m_job.reset();
        }
        emit changed();
    }
    const bool answered = co_await loadListing(false, true);
    co_return self && answered;
}

bool MasterContactsController::meet(const WriteFailure& failure) {
    say(failure.text());
    // Nothing is shown before the server answers, so a refusal has nothing to take back; one that
    // may have arrived is shown as the server holds it once it answers again.
    if (failure.mayHaveArrived()) RereadWhenBack::of(this, [this] { return rereadQuietly(); })->arm();
    return failure.mayHaveArrived();
}

void MasterContactsController::regroup() {
    ++m_regroupWanted;
    if (!m_listing || m_listing->rows.size() < m_regroupOnWorkerFrom) {
        regroupHere();
        return;
    }
    // The chips and the search box show the new filter at once; the rows follow from the worker.
    emit changed();
    // One worker at a time: the one running starts again with the newest filter when it ends, so
    // keys typed quickly cost one grouping rather than one each.
    if (!m_regroupRunning) spawn(regroupOnWorker(), kSource);
}

QCoro::Task<void> MasterContactsController::regroupOnWorker() {
    QPointer<MasterContactsController> self(this);
    m_regroupRunning = true;
    while (m_listing && m_listing->rows.size() >= m_regroupOnWorkerFrom) {
        const quint64 wanted = m_regroupWanted;
        // Shared copies: the worker reads the rows and keys as they are now, whatever replaces them.
        auto work = [rows = m_listing->rows, keys = m_rowKeys, filter = m_filter] {
            Regrouped out;
            out.filtered = staged::filtered(keys, rows, filter);
            out.groups = staged::groupedByDomain(keys, rows, out.filtered);
            out.letters = staged::enabledLetters(out.groups);
            return out;
        };
        Regrouped ready = co_await runOnWorkerThread(std::move(work));
        if (!self) co_return;
        if (wanted != m_regroupWanted) continue;  // the filter or the listing changed meanwhile
        m_regroupRunning = false;
        m_filtered = std::move(ready.filtered);
        m_allGroups = std::move(ready.groups);
        m_letters = std::move(ready.letters);
        showLetter();
        co_return;
    }
    // The listing went or shrank meanwhile: worked out here.
    m_regroupRunning = false;
    regroupHere();
}

void MasterContactsController::regroupHere() {
    if (m_listing) {
        m_filtered = staged::filtered(m_rowKeys, m_listing->rows, m_filter);
        m_allGroups = staged::groupedByDomain(m_rowKeys, m_listing->rows, m_filtered);
        m_letters = staged::enabledLetters(m_allGroups);
    } else {
        m_filtered.clear();
        m_allGroups.clear();
        m_letters.clear();
    }
    showLetter();
}

void MasterContactsController::showLetter() {
    m_groups = staged::underLetter(m_allGroups, m_letter);
    ++m_groupsVersion;
    emit changed();
}

void MasterContactsController::setSearch(const QString& text) {
    if (text == m_filter.search) return;
    m_filter.search = text;
    regroup();
}

void MasterContactsController::chooseStatus(std::optional<PersonImportStatus> status) {
    m_filter.status = status;
    m_filter.premap.reset();
    regroup();
}

void MasterContactsController::chooseAutoMap(PremapFilter value) {
    if (m_filter.premap == value)
        m_filter.premap.reset();
    else
        m_filter.premap = value;
    m_filter.status.reset();
    regroup();
}

void MasterContactsController::reviewAutoMap(PremapFilter value) {
    m_filter.premap = value;
    m_filter.status.reset();
    regroup();
}

void MasterContactsController::chooseLetter(const std::optional<QString>& letter) {
    m_letter = (letter && m_letter == letter) ? std::nullopt : letter;
    // The filtered rows and their groups stay as they are: only which groups show changes.
    showLetter();
}

QString MasterContactsController::emptyListText() const {
    if (m_letter) return u"No companies under “"_s + *m_letter + u"”."_s;
    return u"No rows match this filter."_s;
}

// ---- Selection ----

void MasterContactsController::toggleSelectionMode() {
    m_selectionMode = !m_selectionMode;
    m_selected.clear();
    m_selectedSet.clear();
    emit changed();
}

void MasterContactsController::setSelected(qint64 id, bool on) {
    if (on == m_selectedSet.contains(id)) return;
    if (on) {
        m_selected.append(id);
        m_selectedSet.insert(id);
    } else {
        m_selected.removeOne(id);
        m_selectedSet.remove(id);
    }
    emit changed();
}

void MasterContactsController::setGroupSelected(const staged::Group& group, bool on) {
    if (!m_listing) return;
    // Read through a const list: a worker may share it, and a write access would copy it whole.
    const QList<StagedPerson>& rows = std::as_const(m_listing->rows);
    for (int i : group.rows) {
        const qint64 id = rows[i].id;
        if (on && !m_selectedSet.contains(id)) {
            m_selected.append(id);
            m_selectedSet.insert(id);
        } else if (!on && m_selectedSet.remove(id)) {
            m_selected.removeOne(id);
        }
    }
    emit changed();
}

void MasterContactsController::selectShown() {
    if (!m_listing) return;
    // What the list shows: the filtered rows in the groups under the chosen letter.
    const QList<StagedPerson>& rows = std::as_const(m_listing->rows);
    for (const staged::Group& g : std::as_const(m_groups))
        for (int i : g.rows) {
            const qint64 id = rows[i].id;
            if (!m_selectedSet.contains(id)) {
                m_selected.append(id);
                m_selectedSet.insert(id);
            }
        }
    emit changed();
}

void MasterContactsController::endSelection() {
    m_selectionMode = false;
    m_selected.clear();
    m_selectedSet.clear();
    emit changed();
}

// ---- Upload and sync ----

QCoro::Task<void> MasterContactsController::upload() {
    QPointer<MasterContactsController> self(this);
    std::optional<PickedSpreadsheet> picked;
    try {
        const QString caption = u"Upload spreadsheet"_s;
        const QStringList filters{u"People sheets (*.csv *.xlsx *.xls)"_s};
        picked = co_await pickFileWithContents(caption, filters);
    } catch (...) {
        if (self) say(u"Upload failed: "_s + printedError(std::current_exception()));
        co_return;
    }
    if (!self || !picked || m_uploading) co_return;
    // A sheet of tens of thousands of rows takes a while to read: on a worker, with the upload
    // shown busy, so the window keeps answering.
    const QString name = picked->name;
    const QByteArray bytes = picked->bytes;
    m_uploading = true;
    m_uploadProgress = u"Reading “"_s + name + u"”…"_s;
    emit changed();
    std::variant<QList<PersonImportRow>, PeopleFileProblem> read = PeopleFileProblem{};
    try {
        auto reading = runOnWorkerThread([name, bytes] { return readPeopleFile(name, bytes); });
        read = co_await std::move(reading);
    } catch (...) {
        read = PeopleFileProblem{u"Upload failed: "_s + printedError(std::current_exception())};
    }
    if (!self) co_return;
    m_uploading = false;
    m_uploadProgress.reset();
    emit changed();
    if (const auto* problem = std::get_if<PeopleFileProblem>(&read)) {
        say(problem->message);
        co_return;
    }
    co_await uploadPeople(std::get<QList<PersonImportRow>>(std::move(read)), name);
}

QCoro::Task<void> MasterContactsController::uploadPeople(QList<PersonImportRow> people, QString fileName) {
    QPointer<MasterContactsController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    m_uploading = true;
    m_uploadProgress.reset();
    m_uploadCounts.reset();
    emit changed();
    try {
        if (!repo) throw ApiException(0, u"The person import service is not available."_s);
        auto onProgress = [self](qint64 sent, qint64 total) {
            if (!self || sent >= total) return;
            self->m_uploadProgress =
                u"Uploading %1 / %2…"_s.arg(formatCount(double(sent)), formatCount(double(total)));
            self->m_uploadCounts = std::pair(sent, total);
            emit self->changed();
        };
        const PersonUploadResult r = co_await repo->uploadStaged(people, onProgress, fileName);
        if (self) {
            QString text = u"Uploaded “"_s + fileName +
                           u"”: %1 new, %2 updated"_s.arg(formatCount(double(r.inserted)),
                                                          formatCount(double(r.updated)));
            if (r.skippedNoEmail >= 1)
                text += u", %1 skipped (no email)"_s.arg(formatCount(double(r.skippedNoEmail)));
            say(text + u"."_s);
            spawn(load(), kSource);
        }
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        const WriteFailure failure(thrown, u"Upload failed: "_s + printedError(thrown),
                                   u"the upload of “"_s + fileName + u"”"_s, u"saved"_s);
        if (self) meet(failure);
    }
    if (!self) co_return;
    m_uploading = false;
    m_uploadProgress.reset();
    m_uploadCounts.reset();
    emit changed();
}

QCoro::Task<void> MasterContactsController::reconcile(bool silent) {
    if (m_syncing) co_return;
    QPointer<MasterContactsController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    m_syncing = true;
    emit changed();
    try {
        if (!repo) throw ApiException(0, u"The person import service is not available."_s);
        const ReconcileResult r = co_await repo->reconcile();
        if (!self) co_return;
        const bool changedSomething = r.backfilled >= 1 || r.repaired >= 1;
        if (changedSomething) co_await load();
        if (self && (!silent || changedSomething)) {
            if (changedSomething) {
                QString text = u"Synced: "_s + countOf(r.backfilled, u"contact", u"contacts") +
                               u" added from companies"_s;
                if (r.repaired >= 1) text += u", %1 repaired"_s.arg(formatCount(double(r.repaired)));
                say(text + u"."_s);
            } else {
                say(u"Already in sync — nothing to update."_s);
            }
        }
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        const WriteFailure failure(thrown, u"Sync failed: "_s + printedError(thrown), u"the sync"_s, u"done"_s);
        if (self) {
            // The quiet sync on opening says nothing either way; one that may have changed
            // something is read again all the same.
            if (!silent)
                meet(failure);
            else if (failure.mayHaveArrived())
                RereadWhenBack::of(this, [this] { return rereadQuietly(); })->arm();
        }
    }
    if (!self) co_return;
    m_syncing = false;
    emit changed();
}

// ---- Row and bulk actions ----

QCoro::Task<void> MasterContactsController::restoreOne(StagedPerson person) {
    QPointer<MasterContactsController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    try {
        if (!repo) throw ApiException(0, u"The person import service is not available."_s);
        const QList<qint64> ids{person.id};
        co_await repo->setStatus(ids, PersonImportStatus::staged);
        if (!self) co_return;
        say(person.displayName() + u" restored to staged."_s);
        co_await load();
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        const WriteFailure failure(thrown, u"Couldn’t restore: "_s + printedError(thrown), person.displayName(),
                                   u"restored to staged"_s);
        if (self) meet(failure);
    }
}

QCoro::Task<void> MasterContactsController::setSelectedStatus(PersonImportStatus status) {
    const QList<qint64> ids = m_selected;
    if (ids.isEmpty()) co_return;
    QPointer<MasterContactsController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    try {
        if (!repo) throw ApiException(0, u"The person import service is not available."_s);
        co_await repo->setStatus(ids, status);
        if (!self) co_return;
        say(formatCount(double(ids.size())) + (status == PersonImportStatus::excluded
                                                   ? u" marked “do not process”."_s
                                                   : u" restored to staged."_s));
        endSelection();
        co_await load(true);
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        const WriteFailure failure(thrown, u"Couldn’t update: "_s + printedError(thrown), u"the change"_s,
                                   u"saved"_s);
        if (self) meet(failure);
    }
}

QCoro::Task<void> MasterContactsController::suppressSelected() {
    if (m_selected.isEmpty() || !m_listing) co_return;
    QStringList addresses;
    for (const StagedPerson& p : std::as_const(m_listing->rows))
        if (m_selectedSet.contains(p.id) && !p.emailKey.trimmed().isEmpty()) addresses.append(p.emailKey);
    if (addresses.isEmpty()) {
        say(u"No email addresses in the selection."_s);
        co_return;
    }
    QPointer<MasterContactsController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    const QString title =
        u"Never email "_s +
        (addresses.size() == 1 ? addresses.first() : countOf(addresses.size(), u"person", u"people")) +
        u"?"_s;
    if (!m_askSuppress) co_return;
    const std::optional<QString> reason = co_await m_askSuppress(title);
    if (!self || !reason) co_return;
    const QString note = reason->trimmed();
    int done = 0;
    std::exception_ptr failure;
    try {
        if (!repo) throw ApiException(0, u"The person import service is not available."_s);
        for (const QString& address : addresses) {
            QJsonObject body{{u"email"_s, address}};
            if (!note.isEmpty()) body.insert(u"note"_s, note);
            const QString path = u"/person-import/suppress"_s;
            co_await repo->api().write("POST", path, body);
            if (!self) co_return;
            ++done;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        const WriteFailure met(failure,
                               u"Suppressed %1 of %2; failed: "_s.arg(formatCount(double(done)),
                                                                      formatCount(double(addresses.size()))) +
                                   printedError(failure),
                               u"the suppression"_s, u"saved"_s);
        if (!meet(met)) co_await load();
        co_return;
    }
    say(countOf(addresses.size(), u"address", u"addresses") +
        u" suppressed — they will not be emailed again."_s);
    endSelection();
    co_await load(true);
}

QCoro::Task<void> MasterContactsController::deleteSelected() {
    const QList<qint64> ids = m_selected;
    if (ids.isEmpty() || !m_askDelete) co_return;
    QPointer<MasterContactsController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    const bool yes = co_await m_askDelete(int(ids.size()));
    if (!self || !yes) co_return;
    try {
        if (!repo) throw ApiException(0, u"The person import service is not available."_s);
        co_await repo->deleteRows(ids);
        if (!self) co_return;
        say(u"Deleted "_s + countOf(ids.size(), u"record", u"records") + u"."_s);
        endSelection();
        co_await load(true);
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        const WriteFailure failure(thrown, u"Couldn’t delete: "_s + printedError(thrown),
                                   countOf(ids.size(), u"record", u"records"), u"deleted"_s);
        if (self) meet(failure);
    }
}

void MasterContactsController::batchProcessed() {
    endSelection();
    spawn(load(), kSource);
}

// ---- Quick import ----

QCoro::Task<void> MasterContactsController::quickImport() {
    QPointer<MasterContactsController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    m_quickBusy = true;
    emit changed();
    bool sent = false;  // the import itself went out (before it, only reads)
    try {
        if (!repo) throw ApiException(0, u"The person import service is not available."_s);
        const qint64 matched = co_await repo->quickImportPreview();
        if (!self) co_return;
        if (matched == 0) {
            say(u"No staged contacts match a company yet. Use Process to resolve domains via Companies House first."_s);
        } else if (m_pickList) {
            const std::optional<QuickImportListChoice> choice = co_await m_pickList(matched);
            if (self && choice) {
                sent = true;
                const QuickImportResult r = co_await repo->quickImport(choice->id);
                if (!self) co_return;
                QString text = u"Quick import: %1 processed, %2 attached to a company"_s.arg(
                    formatCount(double(r.processed)), formatCount(double(r.matched)));
                if (choice->name) text += u" → "_s + *choice->name;
                if (r.failed >= 1) text += u", %1 failed"_s.arg(formatCount(double(r.failed)));
                say(text + u"."_s);
                co_await load(true);
            }
        }
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        const QString refusal = u"Quick import failed: "_s + printedError(thrown);
        const WriteFailure failure(thrown, refusal, u"the quick import"_s, u"done"_s);
        if (self) {
            if (sent)
                meet(failure);
            else
                say(refusal);  // the preview, a read, failed: nothing was sent
        }
    }
    if (!self) co_return;
    m_quickBusy = false;
    emit changed();
}

}  // namespace kelvanto

#include "moc_master_contacts_controller.cpp"
