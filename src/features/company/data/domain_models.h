#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace kelvanto {

// One candidate web domain of a company name.
struct DomainResult {
    QString domain;      // trimmed, letter case as sent
    int confidence = 0;  // 0–100
    std::optional<QString> organisation;

    QJsonObject toJson() const;
    bool operator==(const DomainResult&) const = default;
};

// What a web page says about itself.
struct LinkPreview {
    bool ok = false;
    QString url;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> image;  // an image address; load it through ImageLoader only
    std::optional<QString> siteName;
    std::optional<QString> favicon;  // an icon address; load it through ImageLoader only

    static LinkPreview fromJson(const QJsonObject& o);
    static LinkPreview fromMap(const QVariantMap& m);
    static LinkPreview failed(const QString& url);
    QJsonObject toJson() const;  // "ok", "url", "title", "description", "image", "siteName", "favicon"
    QVariantMap toMap() const;
    bool operator==(const LinkPreview&) const = default;
};

// Turning between bare hosts and website addresses.
namespace DomainUtils {

// "HTTPS://WWW.Example.co.uk/about" → "Example.co.uk"; none for blank text or "www." alone.
std::optional<QString> bareHost(const std::optional<QString>& value);
// A bare host gets "https://"; an address starting "http://" or "https://" stays; blank → none.
std::optional<QString> toWebsiteUrl(const std::optional<QString>& value);

// What a website lookup decided for a company (the watch list stores it as an unverified website).
struct WebsiteDecision {
    std::optional<QString> website;  // the address to show, or none
    std::optional<int> confidence;   // set when `website` is a new finding to store
    bool found() const { return confidence.has_value(); }
};

}  // namespace DomainUtils

}  // namespace kelvanto
