#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace kelvanto {

// The registered company a web domain resolves to.
struct DomainCheck {
    QString companyNumber;  // never empty
    std::optional<QString> companyName;
    std::optional<QString> source;  // "website": the domain was found on the company's own site
    bool confident = false;

    // None when the reply names no company ("companyNumber" missing or empty).
    static std::optional<DomainCheck> fromJson(const QJsonObject& o);
    bool operator==(const DomainCheck&) const = default;
};

}  // namespace kelvanto
