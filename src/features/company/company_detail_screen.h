#pragma once

#include "core/help/help_content.h"
#include "features/company/company_page_controller.h"
#include "features/company/widgets/company_page_operations.h"

#include <QPointer>
#include <QScrollArea>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace velmora {
class ElidedLabel;
}

namespace kelvanto {

class AccountsSummaryCard;
class CompanyDealsCard;
class CompanyTimelineCard;
class ContactsCard;
class NotesCard;
class ValidatedCard;
class WebSocialsCard;
class OfficersList;
class ProfileCard;
class StateView;
class TopBar;

// The dossier of one company: its register profile, judgement, figures, people, contacts, deals,
// history, web presence and filings in one scrolling column, with the company's website, its
// documents, help and company actions in the top bar. A full page pushed above the current screen;
// it loads once it has been drawn, and again on "Refresh" and "Retry".
class CompanyDetailScreen : public QWidget, public CompanyPageOperations {
    Q_OBJECT
public:
    CompanyDetailScreen(CompanyPageDependencies dependencies, QString companyNumber,
                        bool scrollToHistory = false, QWidget* parent = nullptr);

    static HelpContent helpContent();

    CompanyPageController* controller() const { return m_controller; }
    const QString& companyNumber() const { return m_controller->companyNumber(); }
    StateView* stateView() const { return m_view; }
    TopBar* topBar() const { return m_topBar; }
    QString titleText() const;
    // The title's second line: the website link, or "Fetch domain" (each null or hidden when not shown).
    QPushButton* websiteLink() const { return m_websiteLink; }
    QPushButton* fetchDomainButton() const { return m_fetchDomain; }
    // "Changes waiting to be sent", shown while a change of the watched record has not reached
    // the backend.
    QLabel* waitingNote() const { return m_waitingNote; }
    QToolButton* documentsButton() const { return m_documents; }
    QToolButton* refreshButton() const { return m_refresh; }
    QToolButton* moreButton() const { return m_more; }
    QMenu* moreMenu() const { return m_menu; }
    // The card column's scroll area, null while it is not shown.
    QScrollArea* cardScroll() const { return m_scroll; }
    QWidget* card(const QString& objectName) const;
    bool hasScrolledToHistory() const { return m_scrolledToHistory; }

    // Starts a load now ("Refresh" and "Retry").
    void reload();
    // The company actions of the "More" menu, by their value: "group", "map", "edit", "unwatch".
    void runMenuAction(const QString& value);

    // CompanyPageOperations
    QCoro::Task<void> saveWatched(WatchedCompany updated) override;
    QCoro::Task<WriteOutcome> saveNote(WatchedCompany updated) override;
    QCoro::Task<std::optional<CompanyContacts>> findContacts(std::optional<QString> domain) override;
    QCoro::Task<std::optional<CompanyContacts>> addManualEmail(QString email, std::optional<QString> name,
                                                               std::optional<QString> position) override;
    QCoro::Task<std::optional<CompanyContacts>> deleteContact(QString email) override;
    QCoro::Task<std::optional<CompanyContacts>> clearContacts(bool keepManual) override;
    void openDocuments() override;
    QCoro::Task<void> toggleValidatedDetail(bool validated) override;
    QCoro::Task<LinkPreview> linkPreview(QString url) override;

signals:
    // A load ended and the page shows its outcome.
    void loadFinished();
    // A menu action, the documents or "Fetch domain" ended, whatever came of it.
    void actionFinished();
    void scrolledToHistory();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildTopBar();
    void render();
    QWidget* buildColumn();
    void refreshTitle();
    void refreshWatchEntry();
    void applyWatched();
    void applyContacts();
    void applySummary();
    void applyListsByEmail();
    void maybeScrollToHistory();
    void scrollToCard(QWidget* card);

    QCoro::Task<void> runFetchDomain();
    QCoro::Task<void> runDocuments();
    QCoro::Task<void> runAssignGroups();
    // Reads the watch list again so the local copy holds what a sheet just changed on the backend.
    QCoro::Task<void> rereadWatchlist();
    QCoro::Task<void> runMapCompany();
    QCoro::Task<void> runEditCompany();
    QCoro::Task<void> runStopWatching();
    QCoro::Task<void> runStartWatching();

    CompanyPageController* m_controller;
    bool m_scrollToHistory;
    bool m_scrolledToHistory = false;
    bool m_started = false;

    TopBar* m_topBar = nullptr;
    velmora::ElidedLabel* m_title = nullptr;
    QPushButton* m_websiteLink = nullptr;
    QPushButton* m_fetchDomain = nullptr;
    QLabel* m_waitingNote = nullptr;
    QToolButton* m_refresh = nullptr;
    QToolButton* m_documents = nullptr;
    QToolButton* m_more = nullptr;
    QAction* m_watchEntry = nullptr;
    QMenu* m_menu = nullptr;
    StateView* m_view = nullptr;

    // The card column of the latest load (gone with it when another face replaces it).
    QPointer<QScrollArea> m_scroll;
    QPointer<QVBoxLayout> m_column;
    QPointer<ProfileCard> m_profileCard;
    QPointer<ValidatedCard> m_validatedCard;
    QPointer<NotesCard> m_notesCard;
    QPointer<AccountsSummaryCard> m_accountsCard;
    QPointer<OfficersList> m_officers;
    QPointer<ContactsCard> m_contactsCard;
    QPointer<CompanyDealsCard> m_deals;
    QPointer<CompanyTimelineCard> m_historyCard;
    QPointer<WebSocialsCard> m_webCard;
    std::optional<QString> m_shownTechnology;
};

}  // namespace kelvanto
