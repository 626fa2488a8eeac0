#pragma once

#include "features/contacts_lists/data/contact_list.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QToolButton;

namespace velmora {
class Chip;
}

namespace kelvanto {

class CompanyContactsController;

// One person under an opened company card: the selection box in selection mode, the name with copy
// and "Open contact", the two shared flags, the mail-group menu, the address with copy, the job
// title, the engagement chip and the person's lists. Rows are rebuilt after every change, so they
// hold nothing of their own.
class HeldContactRow : public QWidget {
    Q_OBJECT
public:
    // `onNewList` runs when "New list…" is chosen in the mail-group menu.
    HeldContactRow(CompanyContactsController& controller, const QString& companyNumber,
                   const CompanyContactRow& row, std::function<void()> onNewList, QWidget* parent = nullptr);

    const QString& email() const { return m_email; }
    QCheckBox* selectBox() const { return m_box; }
    velmora::Chip* validatedChip() const { return m_validated; }
    velmora::Chip* targetChip() const { return m_target; }
    QToolButton* mailGroupButton() const { return m_mailGroups; }
    QToolButton* openContactButton() const { return m_openContact; }

private:
    QPointer<CompanyContactsController> m_controller;
    QString m_companyNumber;
    QString m_email;
    QCheckBox* m_box = nullptr;
    velmora::Chip* m_validated = nullptr;
    velmora::Chip* m_target = nullptr;
    QToolButton* m_mailGroups = nullptr;
    QToolButton* m_openContact = nullptr;
};

}  // namespace kelvanto
