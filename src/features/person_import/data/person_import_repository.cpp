#include "features/person_import/data/person_import_repository.h"

#include "core/api/api_path.h"

namespace kelvanto {

QCoro::Task<std::optional<DomainCheck>> PersonImportRepository::checkDomain(QString domain) {
    const QString path = apiPath({QStringLiteral("person-import"), QStringLiteral("check-domain")});
    QJsonObject body;
    body.insert(QStringLiteral("domain"), domain);
    const QJsonValue reply = co_await m_api.post(path, body);
    co_return DomainCheck::fromJson(reply.toObject());
}

}  // namespace kelvanto

#include "moc_person_import_repository.cpp"
