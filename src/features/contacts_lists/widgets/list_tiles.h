#pragma once

#include "features/contacts_lists/data/contact_list.h"

#include <QColor>
#include <QLabel>

#include "velmora_design/card.h"

#include <functional>

class QToolButton;

namespace kelvanto {

// A card that runs its action when clicked anywhere that is not one of its own buttons.
class TapCard : public velmora::Card {
    Q_OBJECT
public:
    explicit TapCard(std::function<void()> onTap, QWidget* parent = nullptr,
                     velmora::CardKind kind = velmora::CardKind::outlined);
    void tap() {
        if (m_onTap) m_onTap();
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
};

// A round badge holding an icon, or one letter, in the given colours.
QLabel* makeRoundBadge(const QString& iconName, const QString& letter, const QColor& background,
                       const QColor& foreground, int size = 40, QWidget* parent = nullptr);

// What a list tile's ⋮ menu asks for.
enum class ListTileAction { import, rename, remove };

// One contact list as the Contact Lists screen shows it: its badge (a people group for a system
// list), name, description, member count and, for lists that are not system lists, the ⋮ menu.
class ContactListTile : public TapCard {
    Q_OBJECT
public:
    ContactListTile(const ContactList& list, std::function<void()> onOpen,
                    std::function<void(ListTileAction)> onAction, QWidget* parent = nullptr);
    const ContactList& list() const { return m_list; }
    // The ⋮ button, or null for a system list.
    QToolButton* menuButton() const { return m_menu; }

private:
    ContactList m_list;
    QToolButton* m_menu = nullptr;
};

}  // namespace kelvanto
