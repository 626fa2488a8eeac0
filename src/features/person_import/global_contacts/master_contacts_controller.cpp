/*
 * Holds the state behind the Global Contact List and carries out its reads, filtering, selection,
 * upload, sync and bulk writes. A listing is fetched, prepared on a worker and swapped in with its
 * keys and groups; later filter changes go through regroup() and end in showLetter(). Row and bulk
 * writes change the shown rows first and keep the earlier ones in a ShownBefore for putting back.
 * m_loadGeneration, m_listingVersion and m_regroupWanted tell current results from outdated ones.
 * Groups index into the listing's rows, so rows, keys and groups must be replaced together.
 */
#include "features/person_import/global_contacts/master_contacts_controller.h"

#include "core/api/api_exception.h"
#include "core/diagnostics/error_text.h"
#include "core/diagnostics/failure_detail.h"
#include "core/diagnostics/spawn.h"
#include "core/format.h"
#include "core/util/plural.h"
#include "core/util/spreadsheet.h"
#include "core/util/strict_json.h"
#include "core/util/worker_thread.h"
#include "core/widgets/reread_when_back.h"
#include "core/widgets/write_sends.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/person_import/data/people_sheet.h"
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
    // Positions in listing.rows, not ids, so they hold only for this very listing.
    QList<int> filtered;
    QList<staged::Group> groups;
    QSet<QString> letters;
    // Counted over all rows, whatever the filter lets through.
    qint64 suggested = 0;
    qint64 autoLinked = 0;
};

// Runs on a worker and therefore works only on what it is handed, without reading the controller.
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
    // Moved last, since the keys, the filtering and the grouping above still read listing.rows and
    // filter.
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
    // The closure is mutable so that it can empty what it owns. Rows still shared with another
    // copy, such as a running regroup, are only freed when that copy goes too.
    QThreadPool::globalInstance()->start([listing = std::move(listing), keys = std::move(keys)]() mutable {
        listing.reset();
        keys = staged::RowKeys();
#if defined(__GLIBC__)
        // A glibc call, and only useful after the two resets above, when the memory of the old
        // listing is free to be returned.
        malloc_trim(0);
#endif
    });
}

// Decides whether groups made during a load still fit. A criterion added to the filter has to be
// compared here too, or a change to it during a load would go unnoticed.
bool sameFilter(const staged::Filter& a, const staged::Filter& b) {
    return a.status == b.status && a.premap == b.premap && a.search == b.search;
}

// Returns a reference so that callers can move a person from one count to another with -- and ++.
// The staged case breaks out to the final return, which also takes in a value outside the
// enumeration.
qint64& countFor(PersonImportCounts& counts, PersonImportStatus status) {
    switch (status) {
        case PersonImportStatus::processed:
            return counts.processed;
        case PersonImportStatus::skipped:
            return counts.skipped;
        case PersonImportStatus::failed:
            return counts.failed;
        case PersonImportStatus::excluded:
            return counts.excluded;
        case PersonImportStatus::notfound:
            return counts.notfound;
        case PersonImportStatus::suppressed:
            return counts.suppressed;
        case PersonImportStatus::staged:
            break;
    }
    return counts.staged;
}

QString noService() {
    return personImportUnavailable();
}

// The parameters are taken by value because the coroutine outlives the call that starts it;
// references could dangle while the request is out.
QCoro::Task<void> suppressAddress(WriteTicket ticket, QPointer<PersonImportRepository> repo, QString address,
                                  QString note) {
    if (!repo) throw ApiException(0, noService());
    QJsonObject body{{u"email"_s, address}};
    // The key is left out altogether when there is no note.
    if (!note.isEmpty()) body.insert(u"note"_s, note);
    const QString path = u"/person-import/suppress"_s;
    co_await repo->api().write(ticket, "POST", path, body);
}

// "3 rows without an e-mail address were skipped."; empty for none.
QString withoutAddressText(int rows) {
    if (rows <= 0) return {};
    return rows == 1 ? u"1 row without an e-mail address was skipped."_s
                     : formatCount(double(rows)) + u" rows without an e-mail address were skipped."_s;
}

}  // namespace

QString printedError(const std::exception_ptr& error) {
    return failureDetail(error) + u'.';
}

QString personImportUnavailable() {
    return u"The person import service is not available."_s;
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

// Starts three independent tasks, none waiting for another. If the quiet sync changes something it
// loads again, and the generation check in loadListing() lets the newer load win over the first.
void MasterContactsController::start() {
    spawn(load(), kSource);
    spawn(resumePremapIfRunning(), kSource);
    spawn(reconcile(true), kSource);
}

// ---- Listing ----

QCoro::Task<void> MasterContactsController::load(bool resetFilters) {
    (void)co_await loadListing(resetFilters, false);
}

// Fetches, prepares and shows the listing. Returns true when the server answered, even if a newer
// load made this answer outdated, and false on failure or when the controller is gone. A quiet
// read touches neither the loading state nor the error at its start, and does not show its own
// failure.
QCoro::Task<bool> MasterContactsController::loadListing(bool resetFilters, bool quiet) {
    QPointer<MasterContactsController> self(this);
    if (!quiet) {
        m_loading = true;
        m_error = nullptr;
    }
    // Search, status and letter are cleared; the auto-map filter is kept.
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
        // Cleared a second time, because the user may have typed or chosen something while the
        // request was out.
        if (resetFilters) {
            m_filter.search.clear();
            m_filter.status.reset();
        }
        // The listing is moved and the filter copied into the closure, so the worker shares no
        // member with the window's thread.
        auto work = [listing = std::move(listing), filter = m_filter]() mutable {
            return prepared(std::move(listing), std::move(filter));
        };
        PreparedListing ready = co_await runOnWorkerThread(std::move(work));
        if (!self) co_return false;
        if (generation != m_loadGeneration) co_return true;
        // The list being replaced can hold a hundred thousand people: freed on a worker too.
        releaseReplaced(std::exchange(m_listing, std::move(ready.listing)),
                        std::exchange(m_rowKeys, std::move(ready.keys)));
        // From here on a ShownBefore taken from the old listing no longer matches, and
        // takeBackShown() leaves the new rows alone.
        ++m_listingVersion;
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
        // A failure of a load already superseded says nothing about the newer one, so it neither
        // sets the error nor ends the loading state.
        if (!self || generation != m_loadGeneration) co_return false;
        // A quiet read that failed leaves the listing shown as it is.
        if (quiet) co_return false;
        m_error = std::current_exception();
        m_loading = false;
    }
    // Reached only when a normal load failed. The earlier listing, if there is one, stays on
    // screen, and regroup() sends the changed() that makes the error visible.
    regroup();
    co_return false;
}

// The read that follows a write whose result is uncertain. Returns true only when everything asked
// for was answered: the job's status first, if that is unknown, then the listing. A failed status
// read returns before the listing is tried and leaves m_premapUnknown set, so the next call asks
// again.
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
            // A timer still running is left alone, because startPolling() would set the failure
            // and stall counts back to zero.
            if (!m_pollTimer.isActive()) startPolling();
        } else {
            m_pollTimer.stop();
            // Drops a status read still out, which could otherwise report the end of a run already
            // settled here.
            ++m_pollRun;
            m_premapBusy = false;
            // An ended job stays shown if it had work or was cancelled. With total 50 it is kept;
            // with total 0 and not cancelled there is nothing to show.
            if (job->total != 0 || job->cancelled)
                m_job = job;
            else
                m_job.reset();
        }
        emit changed();
    }
    const bool answered = co_await loadListing(false, true);
    co_return self&& answered;
}

// Wraps say() so that a write can still hold the function after the controller is destroyed; the
// text is then dropped.
SayText MasterContactsController::sayer() {
    QPointer<MasterContactsController> self(this);
    return [self](const QString& text) {
        if (self) self->say(text);
    };
}

// Common route for single writes: adds the quiet reread when the caller gave none, and says
// messages through this controller.
QCoro::Task<WriteOutcome> MasterContactsController::write(WriteSteps steps) {
    if (!steps.reread) {
        QPointer<MasterContactsController> self(this);
        steps.reread = [self]() -> QCoro::Task<bool> {
            // This closure is no coroutine itself but hands back a task. The inner lambda captures
            // nothing, so its coroutine does not depend on a closure that may be gone by the time
            // it is awaited.
            if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
            return self->rereadQuietly();
        };
    }
    SayText say = sayer();
    co_return co_await runWrite(this, std::move(say), std::move(steps));
}

QSet<qint64> MasterContactsController::idsAtDomain(const QString& domain) const {
    QSet<qint64> ids;
    // An empty domain matches nobody, otherwise all people without one would be treated as a
    // single company.
    if (!m_listing || domain.isEmpty()) return ids;
    for (const StagedPerson& p : std::as_const(m_listing->rows))
        if (p.emailDomain() == domain) ids.insert(p.id);
    return ids;
}

// Applies a change to the shown rows ahead of the server and returns the rows as they were. The
// counts follow a changed status, but the row keys are not rebuilt, so the change must leave alone
// whatever they are worked out from. With no listing or no ids the result is empty, and taking it
// back does nothing.
MasterContactsController::ShownBefore MasterContactsController::changeShown(
    const QSet<qint64>& ids, const std::function<void(StagedPerson&)>& change) {
    ShownBefore before;
    before.listing = m_listingVersion;
    if (!m_listing || ids.isEmpty()) return before;
    // The loop writes, so a list shared with a worker is copied first and the worker keeps reading
    // the rows it was given.
    for (StagedPerson& p : m_listing->rows) {
        if (!ids.contains(p.id)) continue;
        before.rows.insert(p.id, p);
        const PersonImportStatus was = p.status;
        change(p);
        if (p.status != was) {
            // Excluding one staged person, with 10 staged and 2 excluded, gives 9 and 3.
            --countFor(m_listing->counts, was);
            ++countFor(m_listing->counts, p.status);
        }
    }
    shownRowsChanged(false);
    return before;
}

// Takes rows out of the shown listing ahead of the server. Unlike changeShown() it keeps the whole
// listing as well, since the removed rows alone would not tell where they belong.
MasterContactsController::ShownBefore MasterContactsController::removeShown(const QSet<qint64>& ids) {
    ShownBefore before;
    before.listing = m_listingVersion;
    if (!m_listing || ids.isEmpty()) return before;
    // Cheap at first: the rows are shared until the first write access below gives m_listing its
    // own copy.
    before.whole = m_listing;
    QList<StagedPerson>& rows = m_listing->rows;
    // Runs from the end because a removal shifts only the rows behind it. Taking out position 1 of
    // three moves the last row to 1, and that row has already been looked at.
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        if (!ids.contains(rows[i].id)) continue;
        before.rows.insert(rows[i].id, rows[i]);
        --countFor(m_listing->counts, rows[i].status);
        rows.removeAt(i);
    }
    shownRowsChanged(true);
    return before;
}

// Puts back rows changed by changeShown() or removed by removeShown(). An empty set of ids means
// all of them, so a caller with nothing to restore must not call this with an empty set.
void MasterContactsController::takeBackShown(const ShownBefore& before, const QSet<qint64>& ids) {
    // A read since shows what the server holds: nothing of the change is left to take back.
    if (!m_listing || before.listing != m_listingVersion || before.rows.isEmpty()) return;
    const auto back = [&ids](qint64 id) { return ids.isEmpty() || ids.contains(id); };
    if (before.whole) {
        // Rows taken out come back in their places; those the server may have taken stay out.
        PersonImportListing listing = *before.whole;
        QSet<qint64> stayOut;
        for (auto it = before.rows.cbegin(); it != before.rows.cend(); ++it)
            if (!back(it.key())) stayOut.insert(it.key());
        listing.rows.removeIf([&stayOut](const StagedPerson& p) { return stayOut.contains(p.id); });
        // The saved counts include everyone, so those staying out are taken off again. If five
        // were removed and two go back, the counts drop by three.
        for (qint64 id : std::as_const(stayOut)) --countFor(listing.counts, before.rows.value(id).status);
        m_listing = std::move(listing);
        shownRowsChanged(true);
        return;
    }
    for (StagedPerson& p : m_listing->rows) {
        const auto it = before.rows.constFind(p.id);
        if (it == before.rows.cend() || !back(p.id)) continue;
        // Must come before the row is overwritten, while p.status still tells which count the
        // person is in now.
        if (p.status != it->status) {
            --countFor(m_listing->counts, p.status);
            ++countFor(m_listing->counts, it->status);
        }
        p = *it;
    }
    shownRowsChanged(false);
}

// Brings everything derived from the rows up to date after a change made here. rowsTakenOut is
// also passed as true when removed rows come back, because the keys must be rebuilt whenever the
// list of rows itself differs.
void MasterContactsController::shownRowsChanged(bool rowsTakenOut) {
    if (!m_listing) return;
    if (rowsTakenOut) m_rowKeys = staged::rowKeys(m_listing->rows);
    m_suggested = 0;
    m_autoLinked = 0;
    for (const StagedPerson& p : std::as_const(m_listing->rows)) {
        if (p.isSuggested()) ++m_suggested;
        if (p.isAutoLinked()) ++m_autoLinked;
    }
    regroup();
}

// Sorts out a bulk write that did not complete. The outcome names writes by index, and items holds
// the people each one covered. With items {7}, {8}, {9}, where the first was saved, the second is
// uncertain and the third was not sent, 9 is put back and stays selected while 7 and 8 leave the
// selection.
void MasterContactsController::settleBulk(const BulkWriteOutcome& outcome, const QList<QSet<qint64>>& items,
                                          const ShownBefore& before) {
    QSet<qint64> notSent;
    for (int i : outcome.notSent) notSent.unite(items.value(i));
    QSet<qint64> gone;
    for (int i : outcome.saved) gone.unite(items.value(i));
    for (int i : outcome.maybeSaved) gone.unite(items.value(i));
    // What may have been done stays as shown; what was not sent goes back, and stays selected.
    if (!notSent.isEmpty()) takeBackShown(before, notSent);
    for (qint64 id : std::as_const(gone)) setSelected(id, false);
}

void MasterContactsController::regroup() {
    // Raised before anything else, also on the direct path, so that a worker still grouping finds
    // its result outdated.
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

// Groups on a worker until a result matches the newest request. Only one of these runs at a time,
// guarded by m_regroupRunning, which is set before the first suspension.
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
        // If the worker began at request 7 and two more keys made it 9, its result is thrown away
        // and a single further pass serves request 9.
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
        // Without a listing no group may remain, since its indexes would point at nothing.
        m_filtered.clear();
        m_allGroups.clear();
        m_letters.clear();
    }
    showLetter();
}

// Last step for both new groups and a new letter: derives the groups to show from all groups. The
// version goes up each time, even when the same groups result.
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

// Status and auto-map filters exclude each other here, so choosing one clears the other. No status
// given removes both.
void MasterContactsController::chooseStatus(std::optional<PersonImportStatus> status) {
    m_filter.status = status;
    m_filter.premap.reset();
    regroup();
}

// Choosing the value already active switches it off again.
void MasterContactsController::chooseAutoMap(PremapFilter value) {
    if (m_filter.premap == value)
        m_filter.premap.reset();
    else
        m_filter.premap = value;
    m_filter.status.reset();
    regroup();
}

// Unlike chooseAutoMap() this does not toggle, so asking for the same review twice keeps it open.
void MasterContactsController::reviewAutoMap(PremapFilter value) {
    m_filter.premap = value;
    m_filter.status.reset();
    regroup();
}

void MasterContactsController::chooseLetter(const std::optional<QString>& letter) {
    // Choosing the current letter again, or passing none, shows the groups of all letters.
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
    // Cleared in both directions, so a selection never carries over into the next use of the mode.
    m_selected.clear();
    m_selectedSet.clear();
    emit changed();
}

// The list keeps the order in which people were chosen and the set answers lookups quickly; both
// must change together. A call that changes nothing sends no signal.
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

// The group must come from the listing now shown, as its rows are used as indexes without a check.
// People already in the wanted state are skipped, and one changed() covers the whole group.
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

// Adds to the selection rather than replacing it, so people chosen under another letter or filter
// stay selected.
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
    // m_uploading is tested after the picker closes, because another upload may have started while
    // it was open. No file picked ends here without a message.
    if (!self || !picked || m_uploading) co_return;
    // A sheet of tens of thousands of rows takes a while to read: on a worker, with the upload
    // shown busy, so the window keeps answering.
    const QString name = picked->name;
    const QByteArray bytes = picked->bytes;
    m_uploading = true;
    m_uploadProgress = u"Reading “"_s + name + u"”…"_s;
    emit changed();
    std::variant<QList<PersonImportRow>, PeopleFileProblem> read = PeopleFileProblem{};
    int withoutAddress = 0;
    try {
        // The closure owns copies of the name and bytes, and returns the dropped count with the
        // result instead of writing to a local of this coroutine.
        auto reading = runOnWorkerThread([name, bytes] {
            int dropped = 0;
            auto people = readPeopleFile(name, bytes, &dropped);
            return std::pair(std::move(people), dropped);
        });
        auto [people, dropped] = co_await std::move(reading);
        read = std::move(people);
        withoutAddress = dropped;
    } catch (...) {
        read = PeopleFileProblem{u"Upload failed: "_s + printedError(std::current_exception())};
    }
    if (!self) co_return;
    // Lowered between reading and sending; uploadPeople() raises it again in its show step. A file
    // that couldn't be read thus leaves the controller idle.
    m_uploading = false;
    m_uploadProgress.reset();
    emit changed();
    if (const auto* problem = std::get_if<PeopleFileProblem>(&read)) {
        say(problem->message);
        co_return;
    }
    co_await uploadPeople(std::get<QList<PersonImportRow>>(std::move(read)), name, withoutAddress);
}

// Sends people already read from a sheet. withoutAddress counts rows dropped while reading and
// only adds a sentence to the final message; rows the server skipped are reported separately from
// its reply.
QCoro::Task<void> MasterContactsController::uploadPeople(QList<PersonImportRow> people, QString fileName,
                                                         int withoutAddress) {
    QPointer<MasterContactsController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    auto result = std::make_shared<std::optional<PersonUploadResult>>();
    const QString skipped = withoutAddressText(withoutAddress);
    WriteSteps steps;
    steps.show = [this] {
        m_uploading = true;
        m_uploadProgress.reset();
        m_uploadCounts.reset();
        emit changed();
    };
    steps.send = [self, repo, people, fileName, result](WriteTicket ticket) {
        if (!repo) throw ApiException(0, noService());
        auto onProgress = [self](qint64 sentRows, qint64 total) {
            // The last report, such as 5000 of 5000, is ignored, so the progress never reads as
            // complete before the server has replied.
            if (!self || sentRows >= total) return;
            self->m_uploadProgress =
                u"Uploading %1 / %2…"_s.arg(formatCount(double(sentRows)), formatCount(double(total)));
            self->m_uploadCounts = std::pair(sentRows, total);
            emit self->changed();
        };
        return sentInto(repo->uploadStaged(ticket, people, onProgress, fileName), result);
    };
    steps.onDone = [this, result, fileName, skipped] {
        const PersonUploadResult& r = **result;
        QString text =
            u"Uploaded “"_s + fileName +
            u"”: %1 new, %2 updated"_s.arg(formatCount(double(r.inserted)), formatCount(double(r.updated)));
        if (r.skippedNoEmail >= 1)
            text += u", %1 skipped (no email)"_s.arg(formatCount(double(r.skippedNoEmail)));
        text += u"."_s;
        if (!skipped.isEmpty()) text += u" "_s + skipped;
        say(text);
        // onDone is a plain function and cannot await, so the reload runs on its own and the
        // upload does not stay busy for it.
        spawn(load(), kSource);
    };
    steps.words.couldnt = u"Upload failed"_s;
    steps.words.what = u"the upload of “"_s + fileName + u"”"_s;
    steps.words.done = u"saved"_s;
    co_await write(std::move(steps));
    if (!self) co_return;
    // Done for all outcomes, since show raised the busy state and there is no takeBack to lower
    // it.
    m_uploading = false;
    m_uploadProgress.reset();
    m_uploadCounts.reset();
    emit changed();
}

// Runs the server's sync, at most one at a time through m_syncing. It calls runWrite() directly
// instead of write(), because the quiet form has to pass an empty say function, and so it sets its
// own reread.
QCoro::Task<void> MasterContactsController::reconcile(bool silent) {
    if (m_syncing) co_return;
    QPointer<MasterContactsController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    auto result = std::make_shared<std::optional<ReconcileResult>>();
    WriteSteps steps;
    steps.show = [this] {
        m_syncing = true;
        emit changed();
    };
    steps.send = [repo, result](WriteTicket ticket) {
        if (!repo) throw ApiException(0, noService());
        return sentInto(repo->reconcile(ticket), result);
    };
    steps.reread = [self]() -> QCoro::Task<bool> {
        if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
        return self->rereadQuietly();
    };
    steps.words.couldnt = u"Sync failed"_s;
    steps.words.what = u"the sync"_s;
    steps.words.done = u"done"_s;
    // The quiet sync on opening says nothing either way; one that may have changed something is
    // read again all the same.
    SayText saidHere = silent ? SayText() : sayer();
    const WriteOutcome outcome = co_await runWrite(this, std::move(saidHere), std::move(steps));
    if (!self) co_return;
    if (outcome == WriteOutcome::done) {
        const ReconcileResult r = **result;
        const bool changedSomething = r.backfilled >= 1 || r.repaired >= 1;
        if (changedSomething) co_await load();
        if (!self) co_return;
        // A silent sync speaks only when something changed. Without changes, one that is not
        // silent says the list is already in sync; 3 backfilled and 1 repaired gives "Synced: 3
        // contacts added from companies, 1 repaired."
        if (!silent || changedSomething) {
            if (changedSomething) {
                QString text = u"Synced: "_s + countOf(r.backfilled, u"contact", u"contacts") +
                               u" added from companies"_s;
                if (r.repaired >= 1) text += u", %1 repaired"_s.arg(formatCount(double(r.repaired)));
                say(text + u"."_s);
            } else {
                say(u"Already in sync — nothing to update."_s);
            }
        }
    }
    m_syncing = false;
    emit changed();
}

// ---- Row and bulk actions ----

QCoro::Task<void> MasterContactsController::restoreOne(StagedPerson person) {
    QPointer<MasterContactsController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    auto before = std::make_shared<ShownBefore>();
    const QSet<qint64> ids{person.id};
    WriteSteps steps;
    // The row shows as staged at once and moves between the counts; a refusal puts the saved row
    // back.
    steps.show = [this, before, ids] {
        *before = changeShown(ids, [](StagedPerson& p) { p.status = PersonImportStatus::staged; });
    };
    steps.send = [repo, id = person.id](WriteTicket ticket) {
        if (!repo) throw ApiException(0, noService());
        return repo->setStatus(ticket, {id}, PersonImportStatus::staged);
    };
    steps.takeBack = [this, before] { takeBackShown(*before); };
    steps.words.couldnt = u"Couldn’t restore"_s;
    steps.words.what = person.displayName();
    steps.words.done = u"restored to staged"_s;
    steps.words.doneText = person.displayName() + u" restored to staged."_s;
    const WriteOutcome outcome = co_await write(std::move(steps));
    if (self && outcome == WriteOutcome::done) co_await load();
}

QCoro::Task<void> MasterContactsController::setSelectedStatus(PersonImportStatus status) {
    // A copy, because the selection can change while the writes run and the indexes in the outcome
    // refer to this order.
    const QList<qint64> ids = m_selected;
    if (ids.isEmpty()) co_return;
    QPointer<MasterContactsController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    const ShownBefore before =
        changeShown(QSet<qint64>(ids.cbegin(), ids.cend()), [status](StagedPerson& p) { p.status = status; });
    QList<QSet<qint64>> items;
    // One item per person in the order of ids, so that index i means the same person in send and
    // in settleBulk().
    for (qint64 id : ids) items.append(QSet<qint64>{id});
    // One person at a time: a write left unanswered stops the rest, which stay selected.
    BulkWriteSteps steps;
    steps.count = int(ids.size());
    steps.send = [repo, ids, status](int i, WriteTicket ticket) -> QCoro::Task<void> {
        if (!repo) throw ApiException(0, noService());
        return repo->setStatus(ticket, {ids.at(i)}, status);
    };
    steps.reread = [self]() -> QCoro::Task<bool> {
        if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
        return self->rereadQuietly();
    };
    steps.one = u"person"_s;
    steps.many = u"people"_s;
    // Any status other than excluded is worded as a restore, so callers should pass only excluded
    // or staged.
    const QString done =
        status == PersonImportStatus::excluded ? u"marked “do not process”"_s : u"restored to staged"_s;
    steps.done = done;
    // Said here once it is over, so that a bulk write all done keeps its own words.
    auto said = std::make_shared<QString>();
    SayText keep = [said](const QString& text) { *said = text; };
    const BulkWriteOutcome outcome = co_await runBulkWrite(this, std::move(keep), std::move(steps));
    if (!self) co_return;
    if (outcome.allDone()) {
        say(formatCount(double(ids.size())) + u" "_s + done + u"."_s);
        endSelection();
        // The filters are cleared with the reload, as the people just changed might no longer pass
        // the status filter in force.
        co_await load(true);
        co_return;
    }
    say(*said);
    settleBulk(outcome, items, before);
}

QCoro::Task<void> MasterContactsController::suppressSelected() {
    if (m_selected.isEmpty() || !m_listing) co_return;
    QStringList addresses;
    QList<QSet<qint64>> items;
    // Maps an address to its place in addresses and items, so each address is sent once however
    // many rows share it. Rows 1 and 4 with one address and row 2 with another make two requests,
    // with items {1, 4} and {2}.
    QHash<QString, int> itemOf;
    for (const StagedPerson& p : std::as_const(m_listing->rows)) {
        // Selected people without an address are left out of the writes and keep the status they
        // show.
        if (!m_selectedSet.contains(p.id) || p.emailKey.trimmed().isEmpty()) continue;
        const auto it = itemOf.constFind(p.emailKey);
        if (it != itemOf.cend()) {
            items[*it].insert(p.id);
            continue;
        }
        itemOf.insert(p.emailKey, int(addresses.size()));
        addresses.append(p.emailKey);
        items.append(QSet<qint64>{p.id});
    }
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
    // No reason object means the question was dismissed. An empty reason goes ahead, and the
    // request then carries no note.
    if (!self || !reason) co_return;
    const QString note = reason->trimmed();
    QSet<qint64> shown;
    for (const QSet<qint64>& item : std::as_const(items)) shown.unite(item);
    // Changed only after the answer. The people are found by id, so a listing reloaded while the
    // question was open does no harm.
    const ShownBefore before =
        changeShown(shown, [](StagedPerson& p) { p.status = PersonImportStatus::suppressed; });
    BulkWriteSteps steps;
    steps.count = int(addresses.size());
    steps.send = [repo, addresses, note](int i, WriteTicket ticket) {
        return suppressAddress(ticket, repo, addresses.at(i), note);
    };
    steps.reread = [self]() -> QCoro::Task<bool> {
        if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
        return self->rereadQuietly();
    };
    steps.one = u"address"_s;
    steps.many = u"addresses"_s;
    steps.done = u"suppressed"_s;
    // Said here once it is over, so that a bulk write all done keeps its own words.
    auto said = std::make_shared<QString>();
    SayText keep = [said](const QString& text) { *said = text; };
    const BulkWriteOutcome outcome = co_await runBulkWrite(this, std::move(keep), std::move(steps));
    if (!self) co_return;
    if (outcome.allDone()) {
        say(countOf(addresses.size(), u"address", u"addresses") +
            u" suppressed — they will not be emailed again."_s);
        endSelection();
        co_await load(true);
        co_return;
    }
    say(*said);
    settleBulk(outcome, items, before);
}

QCoro::Task<void> MasterContactsController::deleteSelected() {
    const QList<qint64> ids = m_selected;
    // Without a way to ask for confirmation nothing is deleted.
    if (ids.isEmpty() || !m_askDelete) co_return;
    QPointer<MasterContactsController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    const bool yes = co_await m_askDelete(int(ids.size()));
    if (!self || !yes) co_return;
    // The rows leave the list before the first request. The saved listing lets settleBulk() return
    // those not sent to their old places.
    const ShownBefore before = removeShown(QSet<qint64>(ids.cbegin(), ids.cend()));
    QList<QSet<qint64>> items;
    for (qint64 id : ids) items.append(QSet<qint64>{id});
    BulkWriteSteps steps;
    steps.count = int(ids.size());
    steps.send = [repo, ids](int i, WriteTicket ticket) -> QCoro::Task<void> {
        if (!repo) throw ApiException(0, noService());
        return repo->deleteRows(ticket, {ids.at(i)});
    };
    steps.reread = [self]() -> QCoro::Task<bool> {
        if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
        return self->rereadQuietly();
    };
    steps.one = u"record"_s;
    steps.many = u"records"_s;
    steps.done = u"deleted"_s;
    // Said here once it is over, so that a bulk write all done keeps its own words.
    auto said = std::make_shared<QString>();
    SayText keep = [said](const QString& text) { *said = text; };
    const BulkWriteOutcome outcome = co_await runBulkWrite(this, std::move(keep), std::move(steps));
    if (!self) co_return;
    if (outcome.allDone()) {
        say(u"Deleted "_s + countOf(ids.size(), u"record", u"records") + u"."_s);
        endSelection();
        co_await load(true);
        co_return;
    }
    say(*said);
    settleBulk(outcome, items, before);
}

void MasterContactsController::batchProcessed() {
    endSelection();
    spawn(load(), kSource);
}

// ---- Quick import ----

QCoro::Task<void> MasterContactsController::quickImport() {
    QPointer<MasterContactsController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    // Stays up through the preview, the choice of a list and the import, so each path that still
    // has a controller must reach the end, where it is lowered.
    m_quickBusy = true;
    emit changed();
    // Before the import itself, only reads: the count matched and the list to file them in.
    std::optional<qint64> matched;
    try {
        if (!repo) throw ApiException(0, noService());
        matched = co_await repo->quickImportPreview();
    } catch (...) {
        if (self) say(u"Quick import failed: "_s + plainFailureReason(std::current_exception()) + u"."_s);
    }
    if (!self) co_return;
    // Stays empty when the preview failed, when nothing matched, when no picker is set or when the
    // picker returns no choice; in all these cases no import is sent.
    std::optional<QuickImportListChoice> choice;
    if (matched && *matched == 0)
        say(u"No staged contacts match a company yet. Use Process to resolve domains via Companies House first."_s);
    else if (matched && m_pickList)
        choice = co_await m_pickList(*matched);
    if (!self) co_return;
    if (choice) {
        auto result = std::make_shared<std::optional<QuickImportResult>>();
        WriteSteps steps;
        // There is no show or takeBack step: nothing on screen changes ahead of the reply.
        steps.send = [repo, listId = choice->id, result](WriteTicket ticket) {
            if (!repo) throw ApiException(0, noService());
            return sentInto(repo->quickImport(ticket, listId), result);
        };
        steps.onDone = [this, result, name = choice->name] {
            const QuickImportResult& r = **result;
            QString text = u"Quick import: %1 processed, %2 attached to a company"_s.arg(
                formatCount(double(r.processed)), formatCount(double(r.matched)));
            // The list's name is optional and is only mentioned when the choice carries one.
            if (name) text += u" → "_s + *name;
            if (r.failed >= 1) text += u", %1 failed"_s.arg(formatCount(double(r.failed)));
            say(text + u"."_s);
        };
        steps.words.couldnt = u"Quick import failed"_s;
        steps.words.what = u"the quick import"_s;
        steps.words.done = u"done"_s;
        const WriteOutcome outcome = co_await write(std::move(steps));
        if (!self) co_return;
        if (outcome == WriteOutcome::done) co_await load(true);
        if (!self) co_return;
    }
    m_quickBusy = false;
    emit changed();
}

}  // namespace kelvanto

#include "moc_master_contacts_controller.cpp"
