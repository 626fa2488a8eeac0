#pragma once

#include "core/api/outcome_unknown.h"
#include "core/widgets/write_runner.h"
#include "features/contacts_lists/company_contacts/company_contacts_filter.h"
#include "features/contacts_lists/data/contact_list.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <exception>
#include <optional>

namespace kelvanto {

class ContactListsRepository;

// A contact as the selection holds it.
struct ContactRef {
    QString companyNumber;
    QString email;
    bool operator==(const ContactRef&) const = default;
};

// The four bulk flag actions of the selection bar.
enum class BulkFlag { markValidated, clearValidated, markTarget, clearTarget };

// The state and actions of Company Contacts, without widgets: the loaded companies and lists, the
// filter, the selection, and the writes of flags and list memberships, each through the write
// runner. A single change shows at once and is put back when the backend refuses; one left
// unanswered stays as set (it may have been saved) and a read once the server answers shows what
// it holds. A bulk change is one run of one request a contact: it stops at the first contact not
// taken, says how many were saved, may have been and were not sent, and keeps those not saved
// selected; all saved, the selection ends and the screen loads again. Only the latest load is
// applied. Messages for the user come out of `message`; nothing comes out once the controller is
// gone.
class CompanyContactsController : public QObject {
    Q_OBJECT
public:
    explicit CompanyContactsController(ContactListsRepository& repository, QObject* parent = nullptr);

    bool isLoading() const { return m_loading; }
    std::exception_ptr error() const { return m_error; }
    // None until a load has succeeded.
    const std::optional<QList<CompanyWithContacts>>& companies() const { return m_companies; }
    const QList<ContactList>& lists() const { return m_lists; }
    // The name of a loaded list, or "List <id>" for an id no loaded list has.
    QString listName(qint64 listId) const;

    const CompanyContactsFilter& filter() const { return m_filter; }
    void setFilter(const CompanyContactsFilter& filter);
    // The filter applied to the loaded companies (empty while none are loaded), and its contacts.
    const QList<CompanyWithContacts>& filtered() const;
    int visibleContacts() const;

    bool isSelecting() const { return m_selecting; }
    // Flips selection mode and empties the selection, both ways.
    void toggleSelecting();
    // Keys in the order they were selected: the company number, "|", the address.
    const QStringList& selection() const { return m_selection; }
    bool isSelected(const QString& key) const { return m_selected.contains(key); }
    void setSelected(const QString& key, bool selected);
    // A card's box: all of `keys` selected → clears them all; otherwise selects them all.
    void toggleAll(const QStringList& keys);
    // None selected, some, all (nullopt for some); false for no keys.
    std::optional<bool> selectionState(const QStringList& keys) const;
    QList<ContactRef> selectedRefs() const;

    static QString keyOf(const QString& companyNumber, const QString& email);
    static ContactRef refOf(const QString& key);

    // Loads the companies and lists together; only the latest load is applied.
    QCoro::Task<void> load();
    // The single-contact writes.
    QCoro::Task<void> setValidated(QString companyNumber, QString email, bool value);
    QCoro::Task<void> setTargetProspect(QString companyNumber, QString email, bool value);
    QCoro::Task<void> toggleList(QString companyNumber, QString email, qint64 listId);
    // Creates a list named `name` (trimmed; blank sends nothing), adds the contact, reloads the lists.
    QCoro::Task<void> createListThenAdd(QString companyNumber, QString email, QString name);
    // Creates a list for the pick sheet; none for a blank name or a failure (then a message).
    // The name of a list whose create went unanswered (empty when none): the next "New list"
    // starts with it, and sending it again looks for it first.
    QString unansweredListName() const { return typedParts(m_unanswered.waiting()).value(0); }
    QCoro::Task<std::optional<ContactList>> createList(QString name);
    QCoro::Task<void> bulkSetFlags(BulkFlag flag);
    QCoro::Task<void> bulkAddToList(ContactList list);

signals:
    // Anything shown changed: redraw.
    void changed();
    void message(const QString& text);
    void loadFinished();
    void actionFinished();

private:
    CompanyContactRow* findRow(const QString& companyNumber, const QString& email);
    QCoro::Task<void> setFlag(QString companyNumber, QString email, bool validatedFlag, bool value);
    // Where the runner says its words: out of `message` while the controller lives.
    SayText sayHere();
    // After a bulk run every contact of which was saved: the selection ends and the screen loads.
    QCoro::Task<void> endBulk();
    // After a bulk run that stopped: the contacts in `keys` (the selection it ran over) that were
    // not saved stay selected.
    QCoro::Task<void> keepUnsentSelected(QStringList keys, BulkWriteOutcome outcome);
    // Reads the companies and lists and shows them; a read that fails leaves what is shown.
    QCoro::Task<bool> rereadQuietly();
    void touch();

    QPointer<ContactListsRepository> m_repo;
    UnansweredCreate m_unanswered{QStringLiteral("the list")};
    bool m_loading = true;
    std::exception_ptr m_error;
    std::optional<QList<CompanyWithContacts>> m_companies;
    QList<ContactList> m_lists;
    CompanyContactsFilter m_filter;
    bool m_selecting = false;
    QStringList m_selection;
    QSet<QString> m_selected;
    int m_generation = 0;
    int m_writes = 0;  // single-contact writes sent: a read begun before one is not its truth

    mutable bool m_filteredStale = true;
    mutable QList<CompanyWithContacts> m_filtered;
    mutable int m_visibleContacts = 0;
};

}  // namespace kelvanto
