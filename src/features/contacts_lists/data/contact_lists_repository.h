#pragma once

#include "core/api/api_client.h"

#include <QMap>
#include <QObject>
#include <QStringList>

namespace kelvanto {

// Contact lists and unsubscribe groups (filled in with the contact lists).
class ContactListsRepository : public QObject {
    Q_OBJECT
public:
    explicit ContactListsRepository(ApiClient& api, QObject* parent = nullptr)
        : QObject(parent), m_api(api) {}
    ApiClient& api() const { return m_api; }

    // The contact lists holding each address of one company: lower-cased address → list names.
    // GET "/contact-lists/for-company/<number>", read from the reply's "lists" object.
    QCoro::Task<QMap<QString, QStringList>> listsForCompany(QString companyNumber);
    // The reader of that reply: a missing "lists" gives an empty map, a value that is not a list
    // gives no names.
    static QMap<QString, QStringList> readListsByEmail(const QJsonValue& reply);

private:
    ApiClient& m_api;
};

}  // namespace kelvanto
