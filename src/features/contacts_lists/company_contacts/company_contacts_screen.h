#pragma once

#include "core/help/help_content.h"
#include "features/contacts_lists/company_contacts/company_contacts_controller.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>

#include "core/nav/app_scaffold.h"

class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QToolButton;

namespace velmora {
class Chip;
}

namespace kelvanto {

class AuthService;
class CompanyCardsModel;
class ContactGroupCard;
class ContactListsRepository;
class StateView;

// Company Contacts: every held company with its people, a search and chip filters over the loaded
// data, the people's shared flags and mail groups, and a selection mode for bulk changes. Closed
// company cards are painted rows; a card's people (and their engagement chips, one backend request
// each) are made only when the card is opened.
class CompanyContactsScreen : public AppScaffold {
    Q_OBJECT
public:
    CompanyContactsScreen(AuthService& auth, ContactListsRepository& repository, QWidget* parent = nullptr);

    static HelpContent helpContent();

    CompanyContactsController& controller() const { return *m_controller; }
    StateView* stateView() const { return m_view; }
    QToolButton* refreshButton() const { return m_refresh; }
    QToolButton* importButton() const { return m_import; }
    QToolButton* selectionToggle() const { return m_selectToggle; }
    QLineEdit* searchField() const { return m_search; }
    QAction* clearSearchAction() const { return m_clearSearch; }
    QToolButton* filterButton() const { return m_filterButton; }
    QLabel* filterBadge() const { return m_badge; }
    QWidget* chipPanel() const { return m_panel; }
    velmora::Chip* validatedFilterChip() const { return m_validatedChip; }
    velmora::Chip* targetFilterChip() const { return m_targetChip; }
    velmora::Chip* statusFilterChip() const { return m_statusChip; }
    velmora::Chip* noListFilterChip() const { return m_noListChip; }
    QList<velmora::Chip*> listFilterChips() const { return m_listChips; }
    QLabel* countLabel() const { return m_countLabel; }
    QWidget* countLine() const { return m_countLine; }
    QPushButton* clearAllButton() const { return m_clearAll; }
    QWidget* selectionBar() const { return m_selectionBar; }
    QLabel* selectionCountLabel() const { return m_selectionCount; }
    QPushButton* addToListButton() const { return m_addToList; }
    QToolButton* setFlagsButton() const { return m_setFlags; }
    QListView* listView() const { return m_list; }
    CompanyCardsModel* cardsModel() const { return m_model; }

    // Opens or closes a company's card (what a click on it does); the opened card, or null.
    void openCard(const QString& companyNumber);
    void closeCard(const QString& companyNumber);
    ContactGroupCard* openedCard(const QString& companyNumber) const;

    // Starts a load now ("Refresh", F5, "Retry").
    void reload();
    // Runs "Add to list" of the selection bar: the pick sheet, then the additions.
    QCoro::Task<void> addSelectionToList();
    // Asks for a new list's name from a contact's mail-group menu, then creates it and adds them.
    QCoro::Task<void> newListFor(QString companyNumber, QString email);

signals:
    // The screen has shown the controller's latest state.
    void rendered();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildContent();
    QWidget* buildCard(const CompanyWithContacts& company);
    void scheduleRender();
    void render();
    void renderContent();
    void renderChips();
    // The company rows and the cards opened over them.
    void renderCards(const QList<CompanyWithContacts>& shown);
    void setFilter(const CompanyContactsFilter& filter);
    int openHeight(const QString& companyNumber) const;
    QCoro::Task<std::optional<ContactList>> pickOrCreateList();
    QCoro::Task<void> openImport();

    CompanyContactsController* m_controller;
    QPointer<ContactListsRepository> m_repository;
    bool m_started = false;
    bool m_renderQueued = false;
    bool m_panelOpen = false;
    QStringList m_openCards;  // company numbers, in the order opened
    // An opened card and what it was built from. It is kept over its row (and moved to a new
    // holder when a model reset takes the old one) until one of these changes.
    struct OpenedCard {
        QPointer<ContactGroupCard> card;
        CompanyWithContacts company;
        bool selecting = false;
        QStringList selected;  // its people's selection keys that are selected
        int theme = 0;
        bool shows(const OpenedCard& other) const {
            return company == other.company && selecting == other.selecting && selected == other.selected &&
                   theme == other.theme;
        }
    };
    OpenedCard describe(const CompanyWithContacts& company) const;
    QHash<QString, OpenedCard> m_cards;
    int m_theme = 0;             // counts theme changes: a card built before one is built again
    QWidget* m_stash = nullptr;  // holds kept cards while a model reset replaces their rows
    QList<std::pair<qint64, QString>> m_shownLists;  // what the list chips were built from

    StateView* m_view;
    QToolButton* m_refresh;
    QToolButton* m_import;
    QToolButton* m_selectToggle;
    QWidget* m_content = nullptr;
    QLineEdit* m_search = nullptr;
    QAction* m_clearSearch = nullptr;
    QToolButton* m_filterButton = nullptr;
    QLabel* m_badge = nullptr;
    QWidget* m_panel = nullptr;
    velmora::Chip* m_validatedChip = nullptr;
    velmora::Chip* m_targetChip = nullptr;
    velmora::Chip* m_statusChip = nullptr;
    velmora::Chip* m_noListChip = nullptr;
    QList<velmora::Chip*> m_listChips;
    QWidget* m_countLine = nullptr;
    QLabel* m_countLabel = nullptr;
    QPushButton* m_clearAll = nullptr;
    QWidget* m_selectionBar = nullptr;
    QLabel* m_selectionCount = nullptr;
    QPushButton* m_addToList = nullptr;
    QToolButton* m_setFlags = nullptr;
    QListView* m_list = nullptr;
    CompanyCardsModel* m_model = nullptr;
};

}  // namespace kelvanto
