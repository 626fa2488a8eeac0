/*
 * Turns a domain-check reply into a DomainCheck, with the company number alone deciding whether
 * there is a result.
 */
#include "features/person_import/data/domain_check.h"

#include "core/util/json_read.h"

namespace kelvanto {

std::optional<DomainCheck> DomainCheck::fromJson(const QJsonObject& o) {
    const std::optional<QString> number = json::optValueText(o.value(QStringLiteral("companyNumber")));
    if (!number || number->isEmpty()) return std::nullopt;
    DomainCheck check;
    check.companyNumber = *number;
    check.companyName = json::optValueText(o.value(QStringLiteral("companyName")));
    check.source = json::optValueText(o.value(QStringLiteral("source")));
    // Only a JSON true counts here: a missing value, the text "true" or the number 1 gives false.
    check.confident = o.value(QStringLiteral("confident")) == QJsonValue(true);
    return check;
}

}  // namespace kelvanto
