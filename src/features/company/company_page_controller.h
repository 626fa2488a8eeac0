#pragma once

#include "core/widgets/write_runner.h"
#include "features/company/data/company_models.h"
#include "features/company/data/contact_models.h"
#include "features/company/data/domain_models.h"
#include "features/company/unverified_company.h"
#include "features/watchlist/data/watched_company.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <exception>
#include <chrono>
#include <optional>

namespace kelvanto {

class BackendCompanyRepository;
class BackendOracleWatchlistRepository;
class ContactListsRepository;
class LocalDocumentRepository;
class OracleMirroredGroupRepository;
class PersonImportRepository;
class AppSettingsService;

// What the company page reaches. Any of them may be gone (the page then does without it).
struct CompanyPageDependencies {
    QPointer<BackendCompanyRepository> companies;
    QPointer<BackendOracleWatchlistRepository> watchlist;
    QPointer<OracleMirroredGroupRepository> groups;
    QPointer<LocalDocumentRepository> documents;
    QPointer<ContactListsRepository> contactLists;
    // The website card's check of a domain against the register, and the team settings the
    // contacts card's mail drafts read; either may be missing (then those features stay quiet).
    QPointer<PersonImportRepository> personImport;
    QPointer<AppSettingsService> appSettings;
};

// The company page without its widgets: what it holds about one company, its load and the
// operations its cards call. Every change is announced by a signal; messages for the user go out
// through message(). Each step after a wait checks that the controller still exists, and a load
// applies only when it is the latest one started.
class CompanyPageController : public QObject {
    Q_OBJECT
public:
    CompanyPageController(CompanyPageDependencies dependencies, QString companyNumber,
                          QObject* parent = nullptr);

    const CompanyPageDependencies& dependencies() const { return m_deps; }
    const QString& companyNumber() const { return m_number; }
    bool isLoading() const { return m_loading; }
    // The page shows the copy this device last read: the server has not answered (yet).
    bool isShowingSavedCopy() const { return m_showingSaved; }
    // How long a load waits for the server before the saved copy shows (at once while the server
    // is known to be down).
    static void setSavedCopyDelay(std::chrono::milliseconds delay);
    std::exception_ptr error() const { return m_error; }
    const std::optional<CompanyProfile>& profile() const { return m_profile; }
    // The summary on show: the one held, or the empty summary.
    AccountsSummary summaryOrEmpty() const { return m_summary.value_or(AccountsSummary{}); }
    const std::optional<AccountsSummary>& summary() const { return m_summary; }
    QList<Officer> officersOrEmpty() const { return m_officers.value_or(QList<Officer>{}); }
    QList<FilingItem> filingsOrEmpty() const { return m_filings.value_or(QList<FilingItem>{}); }
    const std::optional<CompanyContacts>& contacts() const { return m_contacts; }
    QList<CompanyContact> contactListOrEmpty() const;
    const QMap<QString, QStringList>& listsByEmail() const { return m_listsByEmail; }
    const std::optional<WatchedCompany>& watched() const { return m_watched; }
    // A change of the watched record saved here has not reached the backend yet.
    bool isWaiting() const;
    bool isUnverified() const { return isUnmappedCompany(m_number); }

    // The profile's company name, else "Company " and the number.
    QString displayName() const;
    // The profile's company name, else `fallback` (used by messages and the sheets).
    QString nameOr(const QString& fallback) const;
    // The website domain for the title: the watched website's bare host, else the contacts
    // record's domain as stored; none when neither is known.
    std::optional<QString> websiteDomain() const;

    // Loads the profile, then the accounts summary, officers and filings together; then the
    // locally held contacts and watched record; then refreshes contacts and contact lists in the
    // background.
    QCoro::Task<void> load();

    // The operations the cards call back into. Each write goes through the write runner: shown at
    // once, taken back when refused, kept and read again once the server answers when unanswered.
    // The words of a saved watched record when a card gives none: "Couldn’t save: …".
    static WriteWords savedWords();
    QCoro::Task<WriteOutcome> saveWatched(WatchedCompany updated, WriteWords words = savedWords());
    QCoro::Task<void> fetchDomain();
    QCoro::Task<std::optional<CompanyContacts>> findContacts(std::optional<QString> domain);
    QCoro::Task<std::optional<CompanyContacts>> addManualEmail(QString email, std::optional<QString> name,
                                                               std::optional<QString> position);
    QCoro::Task<std::optional<CompanyContacts>> deleteContact(QString email);
    QCoro::Task<std::optional<CompanyContacts>> clearContacts(bool keepManual);
    QCoro::Task<void> toggleValidatedDetail(bool validated);
    QCoro::Task<LinkPreview> linkPreview(QString url);
    // Takes the company off the watch list: what came of it (a refusal's reason is said).
    QCoro::Task<WriteOutcome> stopWatching();
    // Whether the watch list's local mirror holds the company now (whatever the last load read).
    bool isOnWatchList() const;
    // Puts the company on the watch list and says so, then looks up its website without waiting;
    // a refusal is shown and changes nothing.
    QCoro::Task<void> startWatching();
    // Figures parsed from the documents join the summary held.
    void mergeParsedAccounts(const AccountsSummary& parsed);

    // One change of the contacts record: what each of its operations needs.
    struct ContactsChange {
        QString email;
        std::optional<QString> name;
        std::optional<QString> position;
        bool keepManual = false;
    };

signals:
    // A load started or ended (loading, error, profile and the register lists changed).
    void loadStateChanged();
    // A load ended, well or not.
    void loadFinished();
    void watchedChanged();
    void waitingChanged();
    void contactsChanged();
    void listsByEmailChanged();
    void summaryChanged();
    // A text for the user (a snack-bar message).
    void message(const QString& text);

private:
    QCoro::Task<void> refreshContactsInBackground(int generation);
    // Shows the saved copy when the load has not ended after the delay.
    void showSavedCopyIfSlow(int generation);
    void showSavedCopy(int generation);
    // Once the server answers again: the page read again, true when it answered.
    QCoro::Task<bool> rereadWhenBack();
    QCoro::Task<void> refreshListsInBackground(int generation);
    void setWatched(std::optional<WatchedCompany> watched);
    // The watched record as the watch list now holds it, when it changed there.
    void followWatchlist(const QStringList& numbers);
    void setContacts(std::optional<CompanyContacts> contacts);
    // Where the runner says its words: this controller's message().
    SayText sayer();
    // The watched record as the watch list's box holds it, shown.
    void showHeldWatched();
    // Once the server answers after a watch-list change went unanswered: true when it has gone.
    QCoro::Task<bool> rereadWatched();
    using WatchedSend = QCoro::Task<void> (*)(QPointer<BackendOracleWatchlistRepository>, WatchedCompany);
    // A change of the watched record for the runner: `shown` at once, sent by `send`.
    WriteSteps watchedSteps(WatchedCompany shown, WatchedSend send);
    // The box holds no list of the backend's yet (a first start): it is read once, and the
    // company's watch state shown from it.
    QCoro::Task<void> readWatchlistOnce(int generation);
    QCoro::Task<bool> rereadContacts();
    using ContactsStart = QCoro::Task<CompanyContacts> (*)(BackendCompanyRepository&, QString,
                                                           ContactsChange);
    QCoro::Task<std::optional<CompanyContacts>> runContactsWrite(ContactsStart start, ContactsChange change,
                                                                 WriteWords words);

    CompanyPageDependencies m_deps;
    QString m_number;
    int m_generation = 0;

    bool m_loading = true;
    bool m_showingSaved = false;
    std::exception_ptr m_error;
    std::optional<CompanyProfile> m_profile;
    std::optional<AccountsSummary> m_summary;
    std::optional<QList<Officer>> m_officers;
    std::optional<QList<FilingItem>> m_filings;
    std::optional<CompanyContacts> m_contacts;
    QMap<QString, QStringList> m_listsByEmail;
    std::optional<WatchedCompany> m_watched;
};

}  // namespace kelvanto
