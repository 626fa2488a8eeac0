#pragma once

#include "core/help/help_content.h"
#include "features/import/import_screen_controller.h"

#include <QWidget>

#include <functional>

class QPushButton;

namespace kelvanto {

class AuthService;
class ContactListsRepository;
class EngagementRepository;
class PersonImportRepository;

// What the Global Contact List and the engagement import use when the hub opens them.
struct ImportsHubContactServices {
    QPointer<PersonImportRepository> people;
    QPointer<ContactListsRepository> contactLists;
    QPointer<EngagementRepository> engagement;
};

// One card of the hub: its texts, its icon and what it opens.
struct ImportsHubCard {
    QString section;
    QString title;
    QString subtitle;
    QString icon;
    // Builds the screen the card opens (pushed above the hub).
    std::function<QWidget*()> open;
    // Shown only to users who may see this destination ("" for everyone who sees the hub).
    QString requiredScreen;
};

// The "Imports" destination: every importer and review area of the program, grouped by topic,
// each behind a card that opens it above the hub. Holds no data and makes no backend call.
class ImportsHubScreen : public QWidget {
    Q_OBJECT
public:
    ImportsHubScreen(AuthService& auth, ImportScreenServices importServices,
                     ImportsHubContactServices contactServices = {}, QWidget* parent = nullptr);

    static const HelpContent& helpContent();
    // The six cards in order, for these services. With `auth` the company, people and engagement
    // importers open inside the navigation shell.
    static QList<ImportsHubCard> cards(ImportScreenServices importServices,
                                       ImportsHubContactServices contactServices = {},
                                       AuthService* auth = nullptr);
    // The card buttons shown, in order (hidden ones left out).
    QList<QPushButton*> visibleCards() const;

private:
    void applyRights(const std::function<bool(const QString&)>& canSee);

    QList<std::pair<ImportsHubCard, QPushButton*>> m_cards;
};

}  // namespace kelvanto
