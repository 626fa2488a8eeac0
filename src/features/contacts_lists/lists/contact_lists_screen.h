#pragma once

#include "core/api/outcome_unknown.h"
#include "core/help/help_content.h"
#include "core/nav/app_scaffold.h"
#include "features/contacts_lists/data/contact_list.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <exception>
#include <optional>

class QAction;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace kelvanto {

class AppSettingsService;
class AuthService;
class ContactListsRepository;
class SearchHitsView;
struct SearchHit;
class StateView;

// Contact Lists: every contact list with its member count; creating, renaming and deleting lists;
// the way into a list's page and into an import; and one search over the lists, the held companies
// and their people. The companies overview is fetched once, at the first search that is not blank.
class ContactListsScreen : public AppScaffold {
    Q_OBJECT
public:
    ContactListsScreen(AuthService& auth, ContactListsRepository& repository,
                       QPointer<AppSettingsService> settings = {}, QWidget* parent = nullptr);

    static HelpContent helpContent();
    // At most this many company and contact rows are shown; the headers count every hit.
    static constexpr int kMaxCompanyRows = 50;
    static constexpr int kMaxContactRows = 100;

    QLineEdit* searchField() const { return m_search; }
    QAction* clearSearchAction() const { return m_clear; }
    QToolButton* newListButton() const { return m_newList; }
    QToolButton* refreshButton() const { return m_refresh; }
    StateView* stateView() const { return m_view; }
    // The search results, or null while the lists body shows.
    QWidget* results() const { return m_results; }
    // The results' company and contact cards, or null when the search shows none of that kind.
    SearchHitsView* companyHits() const { return m_companyHits; }
    SearchHitsView* contactHits() const { return m_contactHits; }
    bool isLoading() const { return m_loading; }
    const std::optional<QList<ContactList>>& lists() const { return m_lists; }

    void reload();
    QCoro::Task<void> createList();
    QCoro::Task<void> renameList(ContactList list);
    QCoro::Task<void> deleteList(ContactList list);
    QCoro::Task<void> openList(ContactList list);
    QCoro::Task<void> importToList(ContactList list);

signals:
    // A load of the lists ended (stored or failed).
    void loadFinished();
    // A fetch of the companies overview ended.
    void overviewFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> load();
    // Reads the lists again and shows them; true when the server answered.
    QCoro::Task<bool> rereadQuietly();
    // Shows `name` on the list `listId` (a rename on its way, or taken back).
    void showListName(qint64 listId, const QString& name);
    QCoro::Task<void> fetchOverview();
    void ensureCompaniesLoaded();
    QCoro::Task<std::optional<QString>> promptName(QString title, QString initial);
    void setQuery(const QString& text);
    void renderLists();
    void renderBody();
    QWidget* buildListsBody(const QList<ContactList>& lists);
    QWidget* buildResults();
    QWidget* tile(const ContactList& list);
    void indexOverview();
    static SearchHit companyHit(const CompanyWithContacts& company);
    static SearchHit contactHit(const CompanyContactRow& contact, const CompanyWithContacts& company);

    QPointer<ContactListsRepository> m_repo;
    UnansweredCreate m_unansweredList{QStringLiteral("the list")};
    QPointer<AppSettingsService> m_settings;
    bool m_started = false;
    bool m_loading = true;
    std::exception_ptr m_error;
    std::optional<QList<ContactList>> m_lists;
    int m_generation = 0;
    QString m_query;
    std::optional<QList<CompanyWithContacts>> m_overview;
    bool m_overviewLoading = false;
    std::exception_ptr m_overviewError;
    // What the search matches in the overview, lower-cased once when the overview arrives rather
    // than at every keystroke.
    struct SearchKey {
        QString name;
        QString second;  // a company's number; a person's address
        QString third;   // a person's position
        int company = 0;
        int contact = -1;
    };
    QList<SearchKey> m_companyKeys;
    QList<SearchKey> m_contactKeys;

    QLineEdit* m_search;
    QAction* m_clear;
    QToolButton* m_newList;
    QToolButton* m_refresh;
    QStackedWidget* m_stack;
    StateView* m_view;
    QScrollArea* m_resultsArea;
    QWidget* m_results = nullptr;
    SearchHitsView* m_companyHits = nullptr;
    SearchHitsView* m_contactHits = nullptr;
};

}  // namespace kelvanto
