#pragma once

#include "features/contacts_lists/data/contact_list.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QToolButton;

namespace kelvanto {

class AppSettingsService;

// One member of a contact list in Name · Email · Role columns (three, four and three parts of the
// width, so the columns of every row line up). In select mode a tick box leads and the name is
// plain; otherwise the name opens the person and, where `onRemove` is given, a button at the end
// takes the member out of the list.
class ListMemberRow : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool selecting = false;
        bool selected = false;
        std::function<void(bool)> onSelected;
        std::function<void()> onOpen;
        std::function<void()> onRemove;         // none: no remove button
        QPointer<AppSettingsService> settings;  // none: no draft button
    };
    ListMemberRow(const ContactListMember& member, Options options, QWidget* parent = nullptr);

    const ContactListMember& member() const { return m_member; }
    QCheckBox* selectBox() const { return m_box; }
    QLabel* nameLabel() const { return m_name; }
    QToolButton* removeButton() const { return m_remove; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ContactListMember m_member;
    std::function<void()> m_onOpen;
    QCheckBox* m_box = nullptr;
    QLabel* m_name = nullptr;
    QToolButton* m_remove = nullptr;
};

}  // namespace kelvanto
