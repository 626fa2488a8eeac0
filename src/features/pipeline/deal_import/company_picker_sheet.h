#pragma once

#include "features/contacts_lists/data/contact_list.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

class QLineEdit;
class QListWidget;

namespace velmora {
class BottomSheet;
}

namespace kelvanto {

// The companies a search offers: all of them for an empty search, else those whose display name or
// number holds the search text (trimmed, any case), in the order given; at most the first 40.
QList<CompanyWithContacts> companiesForSearch(const QList<CompanyWithContacts>& companies,
                                              const QString& search);

// The sheet a held deal row is mapped from: its title, a search field and the matching companies.
// Choosing one closes the sheet with it.
class CompanyPickerContent : public QWidget {
    Q_OBJECT
public:
    CompanyPickerContent(QList<CompanyWithContacts> companies, const QString& title,
                         QWidget* parent = nullptr);
    QLineEdit* searchField() const { return m_search; }
    QListWidget* list() const { return m_list; }
    const std::optional<CompanyWithContacts>& chosen() const { return m_chosen; }

signals:
    void companyChosen();

private:
    void refill();

    QList<CompanyWithContacts> m_companies;
    QList<CompanyWithContacts> m_shown;
    QLineEdit* m_search;
    QListWidget* m_list;
    std::optional<CompanyWithContacts> m_chosen;
};

// Shows the picker over `context`'s window (object name "companyPickerSheet") and gives the company
// chosen, or none when the sheet was closed without one.
QCoro::Task<std::optional<CompanyWithContacts>> pickCompany(QWidget* context,
                                                            QList<CompanyWithContacts> companies,
                                                            QString title);

}  // namespace kelvanto
