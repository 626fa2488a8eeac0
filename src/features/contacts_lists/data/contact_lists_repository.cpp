#include "features/contacts_lists/data/contact_lists_repository.h"

#include "core/api/api_path.h"

#include <QJsonArray>

namespace kelvanto {

QCoro::Task<QMap<QString, QStringList>> ContactListsRepository::listsForCompany(QString companyNumber) {
    const QString path =
        apiPath({QStringLiteral("contact-lists"), QStringLiteral("for-company"), companyNumber});
    co_return co_await m_api.get(path, &ContactListsRepository::readListsByEmail);
}

QMap<QString, QStringList> ContactListsRepository::readListsByEmail(const QJsonValue& reply) {
    QMap<QString, QStringList> out;
    const QJsonObject lists = reply.toObject().value(QStringLiteral("lists")).toObject();
    for (auto it = lists.begin(); it != lists.end(); ++it) {
        QStringList names;
        for (const QJsonValue& v : it.value().toArray())
            if (v.isString()) names.append(v.toString());
        out.insert(it.key().toLower(), names);
    }
    return out;
}

}  // namespace kelvanto
