#pragma once

#include "core/widgets/write_runner.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/person_import/data/person_import_repository.h"
#include "features/person_import/data/staged_grouping.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace kelvanto {

// Where a quick import files its people: no id and no name means no list.
struct QuickImportListChoice {
    std::optional<qint64> id;
    std::optional<QString> name;
};

// The Global Contact List's state and actions without widgets: the loaded listing and its loads,
// filters, letter and selection, the upload and sync, the auto-map job with its polling, the
// review actions, the bulk actions and the quick import. The screen shows it and forwards clicks.
class MasterContactsController : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollMs = 1500;
    static constexpr int kFailedPollsThatInterrupt = 4;
    static constexpr int kStalledTicksThatInterrupt = 24;

    // Dialog seams: the screen shows the real dialogs, tests answer them.
    // The reason dialog for suppressing: none when cancelled, else the trimmed reason (may be "").
    using SuppressAsk = std::function<QCoro::Task<std::optional<QString>>(QString title)>;
    using DeleteAsk = std::function<QCoro::Task<bool>(int count)>;
    // The list sheet of a quick import, given the number matched: none when dismissed.
    using ListPick = std::function<QCoro::Task<std::optional<QuickImportListChoice>>(qint64 matched)>;

    MasterContactsController(QPointer<PersonImportRepository> repository,
                             QPointer<ContactListsRepository> lists, QObject* parent = nullptr);
    ~MasterContactsController() override;

    void setPollInterval(int ms) { m_pollMs = ms; }
    void setSuppressAsk(SuppressAsk ask) { m_askSuppress = std::move(ask); }
    void setDeleteAsk(DeleteAsk ask) { m_askDelete = std::move(ask); }
    void setListPick(ListPick pick) { m_pickList = std::move(pick); }
    PersonImportRepository* repository() const { return m_repo; }
    ContactListsRepository* lists() const { return m_lists; }

    // After the first frame: the listing, the auto-map resume check and a silent sync.
    void start();

    // ---- Listing ----
    QCoro::Task<void> load(bool resetFilters = false);
    // True from a load's start until its listing is shown; the listing before it stays meanwhile.
    bool isLoading() const { return m_loading; }
    std::exception_ptr error() const { return m_error; }
    const std::optional<PersonImportListing>& listing() const { return m_listing; }
    bool hasRows() const { return m_listing && !m_listing->rows.isEmpty(); }

    // ---- Filters (each change regroups once) ----
    const staged::Filter& filter() const { return m_filter; }
    const std::optional<QString>& letter() const { return m_letter; }
    void setSearch(const QString& text);
    // A status chip: none for "All"; also clears the auto-map filter.
    void chooseStatus(std::optional<PersonImportStatus> status);
    // An auto-map chip: sets it, or clears it when chosen; the status filter is cleared.
    void chooseAutoMap(staged::PremapFilter value);
    // Choosing the chosen letter clears it.
    void chooseLetter(const std::optional<QString>& letter);
    qint64 suggestedCount() const { return m_suggested; }
    qint64 autoLinkedCount() const { return m_autoLinked; }
    const QList<int>& filteredRows() const { return m_filtered; }
    const QList<staged::Group>& groups() const { return m_groups; }
    // Grows whenever the groups are worked out again, so a view rebuilds its rows only then.
    quint64 groupsVersion() const { return m_groupsVersion; }
    const QSet<QString>& enabledLetters() const { return m_letters; }
    // A listing of at least this many people is filtered and grouped on a worker: at a hundred
    // thousand a keystroke would hold the window for a good part of a second. Smaller ones are
    // worked out at once. Tests lower it.
    static constexpr qsizetype kRegroupOnWorkerFrom = 5000;
    void setRegroupOnWorkerFrom(qsizetype rows) { m_regroupOnWorkerFrom = rows; }
    // Whether a filter's rows and groups are still being worked out on a worker; the groups shown
    // meanwhile are the previous filter's.
    bool isRegrouping() const { return m_regroupRunning; }
    // "No companies under “Q”." or "No rows match this filter."
    QString emptyListText() const;

    // ---- Selection ----
    bool selectionMode() const { return m_selectionMode; }
    void toggleSelectionMode();
    const QList<qint64>& selectedIds() const { return m_selected; }
    bool isSelected(qint64 id) const { return m_selectedSet.contains(id); }
    void setSelected(qint64 id, bool on);
    void setGroupSelected(const staged::Group& group, bool on);
    // Every row shown: the filtered rows of the groups under the chosen letter.
    void selectShown();

    // ---- Upload and sync ----
    // Picks a people file and reads it on a worker thread (busy, with "Reading “name”…" as the
    // progress text, meanwhile), then uploads what it holds.
    QCoro::Task<void> upload();
    // Uploads people already read from a file, of which `withoutAddress` rows were dropped for
    // want of an e-mail address (said with what came of the upload).
    QCoro::Task<void> uploadPeople(QList<PersonImportRow> people, QString fileName, int withoutAddress = 0);
    bool isUploading() const { return m_uploading; }
    const std::optional<QString>& uploadProgress() const { return m_uploadProgress; }
    // People sent and people in all while an upload runs, from the first answered request on
    // (with the progress text), for a bar that shows how far it has come.
    const std::optional<std::pair<qint64, qint64>>& uploadCounts() const { return m_uploadCounts; }
    QCoro::Task<void> reconcile(bool silent = false);
    bool isSyncing() const { return m_syncing; }

    // ---- Auto-map ----
    QCoro::Task<void> startPremap();
    QCoro::Task<void> resumePremapIfRunning();
    QCoro::Task<void> cancelPremap();
    void dismissPremap();
    // One tick of the poll timer (the timer calls it; tests may too).
    void pollTick();
    bool premapBusy() const { return m_premapBusy; }
    bool isStopping() const { return m_stopping; }
    bool isInterrupted() const { return m_interrupted; }
    bool isPolling() const { return m_pollTimer.isActive(); }
    const std::optional<PremapJob>& premapJob() const { return m_job; }
    bool premapActive() const { return m_job && m_job->running && !m_interrupted; }
    void reviewAutoMap(staged::PremapFilter value);

    QCoro::Task<void> acceptSuggestion(StagedPerson person);
    QCoro::Task<void> rejectSuggestion(StagedPerson person);
    QCoro::Task<void> undoAutoLink(StagedPerson person);
    bool rowActionBusy() const { return m_rowBusy; }

    // ---- Row and bulk actions ----
    QCoro::Task<void> restoreOne(StagedPerson person);
    QCoro::Task<void> setSelectedStatus(PersonImportStatus status);  // excluded or staged
    QCoro::Task<void> suppressSelected();
    QCoro::Task<void> deleteSelected();
    // After the batch wizard closed with true.
    void batchProcessed();

    // ---- Quick import ----
    QCoro::Task<void> quickImport();
    bool quickImportBusy() const { return m_quickBusy; }

signals:
    void changed();
    void message(const QString& text);
    // A status read of the poll was handled to its end (or dropped); tests wait on it.
    void pollHandled();

private:
    // Filters and groups the rows again, then shows the letter's groups: at once for a small
    // listing, else on a worker (only the newest filter's groups are shown).
    void regroup();
    void regroupHere();
    QCoro::Task<void> regroupOnWorker();
    void showLetter();
    void endSelection();
    void startPolling();
    void markInterrupted(const QString& text);
    QCoro::Task<void> poll();
    void say(const QString& text);
    // The listing read again; `quiet`: a failure leaves what is shown and gives false.
    QCoro::Task<bool> loadListing(bool resetFilters, bool quiet);
    // After a write left unanswered: what the server holds, read once it answers (the auto-map's
    // state too when a start or stop went unanswered); false when it did not answer.
    QCoro::Task<bool> rereadQuietly();
    // Where the write runner says what came of a write: this controller's message.
    SayText sayer();
    // A write of this screen through the runner: read again quietly once the server answers
    // after it went unanswered.
    QCoro::Task<WriteOutcome> write(WriteSteps steps);
    // The rows as the screen showed them before a change shown at once, for taking it back.
    struct ShownBefore {
        quint64 listing = 0;  // which listing they were changed in (m_listingVersion)
        QHash<qint64, StagedPerson> rows;
        std::optional<PersonImportListing> whole;  // the listing, when rows were taken out of it
    };
    // Shows `change` made to the rows of `ids` at once, the per-status counts kept in step.
    ShownBefore changeShown(const QSet<qint64>& ids, const std::function<void(StagedPerson&)>& change);
    // Shows the listing without the rows of `ids` (a delete).
    ShownBefore removeShown(const QSet<qint64>& ids);
    // Takes back what was shown of `ids` (all of `before` when empty); nothing when a read has
    // shown the server's listing since.
    void takeBackShown(const ShownBefore& before, const QSet<qint64>& ids = {});
    // The people at the e-mail domain of `person`.
    QSet<qint64> idsAtDomain(const QString& domain) const;
    // Works the counts and groups out again after the rows shown changed.
    void shownRowsChanged(bool rowsTakenOut);
    // Ends a bulk write: the items the server may have taken leave the selection, those not sent
    // stay selected and are shown as they were.
    void settleBulk(const BulkWriteOutcome& outcome, const QList<QSet<qint64>>& items,
                    const ShownBefore& before);

    QPointer<PersonImportRepository> m_repo;
    QPointer<ContactListsRepository> m_lists;
    SuppressAsk m_askSuppress;
    DeleteAsk m_askDelete;
    ListPick m_pickList;

    bool m_loading = true;
    std::exception_ptr m_error;
    std::optional<PersonImportListing> m_listing;
    quint64 m_loadGeneration = 0;
    quint64 m_listingVersion = 0;  // grows with each listing a read brings

    staged::Filter m_filter;
    std::optional<QString> m_letter;
    QList<int> m_filtered;
    QList<staged::Group> m_allGroups;  // every group of the filtered rows, whatever the letter
    QList<staged::Group> m_groups;
    staged::RowKeys m_rowKeys;
    quint64 m_groupsVersion = 0;
    qsizetype m_regroupOnWorkerFrom = kRegroupOnWorkerFrom;
    quint64 m_regroupWanted =
        0;  // grows with each filter or listing change; a result of an older one is dropped
    bool m_regroupRunning = false;
    QSet<QString> m_letters;
    qint64 m_suggested = 0;
    qint64 m_autoLinked = 0;

    bool m_selectionMode = false;
    QList<qint64> m_selected;
    QSet<qint64> m_selectedSet;

    bool m_uploading = false;
    std::optional<QString> m_uploadProgress;
    std::optional<std::pair<qint64, qint64>> m_uploadCounts;
    bool m_syncing = false;
    bool m_quickBusy = false;
    bool m_rowBusy = false;

    bool m_premapBusy = false;
    std::optional<PremapJob> m_job;
    QTimer m_pollTimer;
    int m_pollMs = kPollMs;
    quint64 m_pollRun = 0;  // a reply from an earlier run of the timer is ignored
    bool m_pollInFlight = false;
    bool m_stopping = false;
    bool m_interrupted = false;
    bool m_premapUnknown = false;  // a start or stop of the auto-map went unanswered
    int m_failedPolls = 0;
    int m_stalledTicks = 0;
    qint64 m_lastDone = -1;
};

// The failure in a person's words as a sentence's end: "the server answered 503."
QString printedError(const std::exception_ptr& error);

// "The person import service is not available.": the failure of a write sent while the program
// is closing.
QString personImportUnavailable();

}  // namespace kelvanto
