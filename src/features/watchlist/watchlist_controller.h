#pragma once

#include "core/widgets/write_runner.h"
#include "features/company/data/company_models.h"
#include "features/company/data/contact_models.h"
#include "features/groups/data/group.h"
#include "features/groups/data/group_order.h"
#include "features/watchlist/data/watched_company.h"
#include "features/watchlist/watchlist_logic.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace kelvanto {

class ApiClient;
class BackendCompanyRepository;
class BackendOracleImportRepository;
class BackendOracleWatchlistRepository;
class OracleMirroredGroupRepository;

// What the watch list screen reaches. The group repository may be missing (then there are no tabs).
struct WatchlistServices {
    QPointer<BackendOracleWatchlistRepository> watchlist;
    QPointer<BackendCompanyRepository> companies;
    QPointer<BackendOracleImportRepository> imports;
    QPointer<OracleMirroredGroupRepository> groups;
    QPointer<ApiClient> api;  // for the one-off uploads of local data
    QString uid;              // the signed-in user
};

// Pauses of the paced work, in milliseconds (tests make them short).
struct WatchlistPacing {
    int refreshPause = 250;
    int contactPassPause = 40;
    int contactJobPause = 250;
    int accountsJobPause = 300;
    int pausedPoll = 200;
    int contactRetryWait = 3000;
    int accountsRetryWait = 5000;
    int watchAllPause = 60;
    int refreshBatch = 60;
    int contactPassBatch = 150;
    int searchKeysDelay = 50;  // after the first paint
    int heldCopyWait = 2000;   // a first load unanswered this long shows the copy held here
};

// One of the two long jobs over a group's members.
struct MemberJob {
    bool running = false;
    bool paused = false;
    bool stopRequested = false;
    QString groupName;
    int processed = 0;
    int total = 0;
    int found = 0;  // contacts found, or figures read
};

// The watch list screen's state and actions, without widgets: the list and its loads, the
// background passes, filters, groups and selection, card actions and the member jobs.
class WatchlistController : public QObject {
    Q_OBJECT
public:
    // Asks the user a yes/no question (the screen's confirmation dialog).
    using Confirmer = std::function<QCoro::Task<bool>(QString title, QString message)>;

    explicit WatchlistController(WatchlistServices services, WatchlistPacing pacing = {},
                                 QObject* parent = nullptr);
    ~WatchlistController() override;

    void setConfirmer(Confirmer confirmer) { m_confirmer = std::move(confirmer); }
    void setAdmin(bool admin);
    bool isAdmin() const { return m_admin; }
    const QString& uid() const { return m_services.uid; }
    const WatchlistServices& services() const { return m_services; }
    // The saved tab order and hidden tabs of this computer, and the group stream.
    void startGroups();

    // ---- Load and background passes ----
    QCoro::Task<void> load(bool silent = false);
    QCoro::Task<void> refreshFromBackend();
    QCoro::Task<void> refreshVisibleContacts();
    QCoro::Task<void> loadHunterUsage();
    void fetchProfile(const QString& companyNumber);

    const std::optional<QList<WatchedCompany>>& companies() const { return m_companies; }
    std::exception_ptr loadError() const { return m_error; }
    bool isLoading() const { return m_loading; }
    bool isRefreshing() const { return m_refreshing; }
    // The list shown is the copy held on this computer, the server not having answered (yet): the
    // screen says it waits, and reads again once the server answers.
    bool showsHeldCopy() const { return m_heldCopy; }
    const std::optional<HunterUsage>& hunterUsage() const { return m_usage; }
    // The credit usage is being read and none is known yet: the summary keeps the credit line's room.
    bool awaitsHunterUsage() const { return m_usageReads > 0 && !m_usage; }
    // A reload is working out the totals again (from figures that may have come meanwhile, from a
    // company page opened): the summary keeps the totals' room until they are known.
    bool awaitsFigures() const { return m_figuresPending; }
    // The totals are being worked out again after a change of figures or of a company, on a worker
    // (ten thousand companies' figures take longer than a frame); the last ones stay meanwhile.
    bool isSummarising() const { return m_summarising; }
    const QHash<QString, CompanyProfile>& profiles() const { return m_profiles; }
    bool isFetchingProfile(const QString& n) const { return m_fetching.contains(n); }
    std::optional<WatchedCompany> watched(const QString& number) const;
    // A change of this company has not reached the backend yet.
    bool isWaiting(const QString& number) const;

    // ---- Filters ----
    const watchlist::FilterState& filter() const { return m_filter; }
    void setSearch(const QString& text);
    // Choosing the current letter clears it.
    void chooseLetter(const std::optional<QString>& letter);
    // Choosing the focus already set goes back to all.
    void chooseFocus(WatchFocus focus);
    void setSort(WatchSort sort);
    void clearFilters();
    bool searching() const { return !m_filter.search.trimmed().isEmpty(); }
    QSet<QString> availableLetters() const;
    watchlist::PortfolioSummary summary() const;
    // Cached figures changed (a member job read some): the summary is made again.
    void figuresChanged();

    // ---- What the list shows ----
    // True when a group is selected and there is no search: the group view.
    bool showsGroupView() const;
    // Watch list view: indexes into companies(), filtered and sorted.
    const QList<int>& rowIndexes() const;
    // Group view: the selected group's rows.
    QList<watchlist::GroupRow> groupViewRows();
    // Numbers shown that can be selected, in display order.
    QStringList visibleNumbers();
    // Group names of `number` (only while searching).
    QStringList groupNamesOf(const QString& number) const;

    // ---- Groups ----
    const QList<Group>& groups() const { return m_groups; }
    void setGroups(const QList<Group>& groups);
    QList<Group> visibleGroups() const;
    QSet<QString> groupedNumbers() const { return m_grouped; }
    const std::optional<QString>& selectedGroupId() const { return m_selectedGroupId; }
    std::optional<Group> selectedGroup() const;
    void selectGroup(const std::optional<QString>& id);
    HiddenGroups& hiddenGroups() { return m_hidden; }
    GroupOrder& groupOrder() { return m_order; }
    bool mayEdit(const Group& group) const { return group.canEdit(m_services.uid, m_admin); }

    // Creates a private group; `select` makes it the selected tab.
    QCoro::Task<std::optional<Group>> createGroup(QString name, bool select = true);
    QCoro::Task<void> renameGroup(QString id, QString name);
    QCoro::Task<void> setShared(QString id, bool shared);
    QCoro::Task<void> deleteGroup(QString id);
    void hideGroup(const QString& id);
    void reorderGroups(int oldIndex, int newIndex);
    // Copies the selection into `target`, or moves it there out of `sourceId`.
    QCoro::Task<bool> copyOrMoveSelection(Group target, bool move, std::optional<QString> sourceId);
    QCoro::Task<void> watchAllInGroup(Group group);
    QCoro::Task<void> exportGroup(Group group);
    QCoro::Task<void> addSharedToWatch(QString number, CompanyProfile profile);

    // ---- Selection ----
    bool selectionMode() const { return m_selectionMode; }
    void toggleSelectionMode();
    const QStringList& selection() const { return m_selection; }
    bool isSelected(const QString& n) const { return m_selectionSet.contains(n); }
    void toggleSelect(const QString& number);
    void selectAll(const QStringList& numbers);
    void clearThese(const QStringList& numbers);

    // ---- Card actions ----
    QCoro::Task<void> unwatch(WatchedCompany company);
    QCoro::Task<void> undoUnwatch(WatchedCompany company);
    QCoro::Task<void> toggleValidated(WatchedCompany company, bool value);
    QCoro::Task<void> setVerifiedWebsite(WatchedCompany company, std::optional<QString> website,
                                         bool noDomain);
    QCoro::Task<void> fetchDomainFor(WatchedCompany company);
    std::optional<QString> domainFor(const WatchedCompany& company) const;

    // ---- Member jobs ----
    const MemberJob& contactJob() const { return m_contactJob; }
    const MemberJob& accountsJob() const { return m_accountsJob; }
    QCoro::Task<void> findContactsForGroup(Group group);
    QCoro::Task<void> readScannedAccountsForMembers(Group group);
    QCoro::Task<bool> readAccountsForCompany(QString companyNumber);
    void setContactJobPaused(bool paused);
    void stopContactJob();
    void setAccountsJobPaused(bool paused);
    void stopAccountsJob();

signals:
    // Anything shown changed.
    void changed();
    // A message for the snack bar.
    void message(const QString& text);
    // A company left the list; the screen offers "Undo".
    void unwatched(const kelvanto::WatchedCompany& company);
    // Watching all members: `done` of `total`; `done` -1 closes the progress.
    void watchAllProgress(int done, int total);
    void loadFinished();
    void refreshFinished();
    void contactPassFinished();
    void jobFinished();

private:
    // Edits made elsewhere (the company page, a sheet) show here at once, and so does what waits.
    void followRepository();
    void followEntries(const QStringList& numbers);
    QCoro::Task<void> pause(int ms);
    QCoro::Task<bool> confirm(QString title, QString text);
    void setCompanies(QList<WatchedCompany> list);
    // Load `generation`, the first, still has no answer: the copy held here shows meanwhile.
    void showHeldCopy(quint64 generation);
    // Takes a list prepared on a worker; what it replaces is freed there too.
    void adoptList(watchlist::PreparedList prepared, watchlist::PortfolioSummary summary);
    void replaceCompany(const WatchedCompany& company);
    void invalidateRows();
    void prepareSearchKeys() const;
    void say(const QString& text);
    // Where the write runner says its words: message().
    SayText sayer();
    // The same, keeping a refusal (words starting with `couldnt`) in the error log too.
    SayText sayerLogging(const QString& couldnt);
    static WriteWords groupWords(const QString& couldnt, const QString& what, const QString& done);
    // Once the server answers after a watch-list change went unanswered: sends what waits, and
    // reads the list again once these companies have gone (true).
    QCoro::Task<bool> rereadAfterWrite(QStringList numbers);
    // The groups as the store holds them, once it has read them.
    QCoro::Task<bool> rereadGroups();
    // Watches one member of a group (watchAllInGroup's item): its profile read first.
    static QCoro::Task<void> watchMember(QPointer<WatchlistController> self,
                                         QPointer<BackendOracleWatchlistRepository> repo,
                                         QPointer<BackendCompanyRepository> companies, QString number,
                                         std::shared_ptr<int> progress, int count);

    WatchlistServices m_services;
    WatchlistPacing m_pacing;
    Confirmer m_confirmer;
    bool m_admin = false;

    std::optional<QList<WatchedCompany>> m_companies;
    mutable QList<watchlist::SearchKeys> m_keys;
    mutable bool m_keysStripped = false;
    QHash<QString, int> m_index;
    std::exception_ptr m_error;
    bool m_loading = true;
    bool m_refreshing = false;
    bool m_heldCopy = false;
    quint64 m_generation = 0;
    std::optional<HunterUsage> m_usage;
    int m_usageReads = 0;
    bool m_figuresPending = false;
    quint64 m_summaryTurn = 0;  // the newest working-out of the totals; older ones are dropped
    bool m_summarising = false;
    bool m_summariseAgain = false;
    QHash<QString, CompanyProfile> m_profiles;
    QSet<QString> m_fetching;
    QSet<QString> m_failedProfiles;

    watchlist::FilterState m_filter;
    mutable std::optional<QList<int>> m_rows;
    // Made from the whole list; kept until the list or the cached figures change.
    mutable std::optional<watchlist::PortfolioSummary> m_summary;
    // The totals worked out again, on a worker; the last known stay meanwhile.
    void resummarise();
    QCoro::Task<void> summariseOnWorker(quint64 turn);
    QSet<QString> m_letters;

    QList<Group> m_groups;
    QSet<QString> m_grouped;
    std::optional<QString> m_selectedGroupId;
    HiddenGroups m_hidden;
    GroupOrder m_order;

    bool m_selectionMode = false;
    QStringList m_selection;
    QSet<QString> m_selectionSet;

    MemberJob m_contactJob;
    MemberJob m_accountsJob;
};

}  // namespace kelvanto

Q_DECLARE_METATYPE(kelvanto::WatchedCompany)
