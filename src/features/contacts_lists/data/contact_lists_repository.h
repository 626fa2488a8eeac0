#pragma once

#include "core/api/api_client.h"
#include "core/api/write_ticket.h"
#include "features/contacts_lists/data/contact_list.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <optional>

namespace kelvanto {

// The one client of the backend's contact lists: lists and members, the held companies with their
// contacts and shared flags, imports and the unsubscribe groups. Every operation is one request and
// builds its result fresh from the reply, and may be awaited after this object has gone (the client
// is taken before the first suspension). All it keeps is the copy of the lists a screen held last.
// Failures: the ApiClient's ApiException for a failed request or a reply that is not a JSON object;
// strict::ReplyFormatError (logged once with the method and path) for a reply of the wrong shape.
class ContactListsRepository : public QObject {
    Q_OBJECT
public:
    explicit ContactListsRepository(ApiClient& api, QObject* parent = nullptr);
    ApiClient& api() const { return *m_api; }

    // ---- Lists and members ----
    QCoro::Task<QList<ContactList>> all();
    // The lists as last read this session, kept for a screen opened afresh while the server is
    // silent: it shows them (saying it waits) until its own read answers.
    const std::optional<QList<ContactList>>& heldLists() const { return m_heldLists; }
    void holdLists(const QList<ContactList>& lists) { m_heldLists = lists; }
    // The new list's id. Callers trim the name.
    QCoro::Task<qint64> create(WriteTicket ticket, QString name);
    QCoro::Task<void> rename(WriteTicket ticket, qint64 listId, QString name);
    // Named so because "delete" is a C++ keyword.
    QCoro::Task<void> deleteList(WriteTicket ticket, qint64 listId);
    QCoro::Task<QList<ContactListMember>> members(qint64 listId);
    QCoro::Task<void> addMember(WriteTicket ticket, qint64 listId, QString companyNumber, QString email);
    QCoro::Task<void> removeMember(WriteTicket ticket, qint64 listId, QString companyNumber, QString email);
    QCoro::Task<void> bulkRemoveMembers(WriteTicket ticket, qint64 listId, QList<ContactListMember> members);
    // None unbinds the list (sent as null).
    QCoro::Task<void> setListUnsubGroup(WriteTicket ticket, qint64 listId, std::optional<qint64> groupId);

    // ---- Companies and flags ----
    // The lists holding each address of one company: lower-cased address → list names. When two
    // addresses differ only in letter case, the later one in the reply counts. An empty number is
    // refused before anything is sent.
    QCoro::Task<QMap<QString, QStringList>> listsForCompany(QString companyNumber);
    QCoro::Task<QList<CompanyWithContacts>> companiesWithContacts();
    // Sends only the flags given; the screens give exactly one.
    QCoro::Task<void> setFlags(WriteTicket ticket, QString companyNumber, QString email,
                               std::optional<bool> validated = std::nullopt,
                               std::optional<bool> targetProspect = std::nullopt);

    // ---- Import ----
    // How long an import may take to answer, in place of the client's usual receive time-out.
    static constexpr std::chrono::milliseconds kImportReceiveTimeout{10 * 60 * 1000};
    QCoro::Task<ContactImportResult> importContacts(WriteTicket ticket, QList<ImportContactEntry> entries,
                                                    bool addToWatch, bool chLookup,
                                                    std::optional<qint64> listId = std::nullopt);

    // ---- Unsubscribe groups ----
    QCoro::Task<QList<UnsubGroup>> unsubGroups();
    QCoro::Task<WronglySuppressedReport> wronglySuppressed();
    QCoro::Task<UnsubGroupSync> syncUnsubGroups(WriteTicket ticket);

    // The reader of a for-company reply's text (a parsed object would lose the order of its keys);
    // a text that is not a JSON object fails with the key "(reply)".
    static QMap<QString, QStringList> readListsByEmail(const QByteArray& reply);

private:
    QPointer<ApiClient> m_api;
    std::optional<QList<ContactList>> m_heldLists;
};

}  // namespace kelvanto
