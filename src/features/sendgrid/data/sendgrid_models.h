#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

// Campaign models of the engagement store that sit beside the SendGrid relay's models: the
// engagement repository returns them, the campaign and e-mail statistics screens show them.
// Readers fail with strict::ReplyFormatError for a value of the wrong JSON type; missing keys and
// nulls read as absent, 0 or the empty text.
namespace kelvanto {

// One contact in a ranking by engagement.
struct TopContact {
    QString email;
    std::optional<QString> contactName;  // held only when not blank
    std::optional<QString> companyNumber;
    std::optional<QString> companyName;
    std::optional<QString> position;
    std::optional<qint64> leadScore;
    std::optional<qint64> engagementScore;
    qint64 openCount = 0;
    qint64 clickCount = 0;

    // The trimmed name, else the address before its "@", else the whole address.
    QString displayName() const;
    static TopContact fromJson(const QJsonObject& o);
    bool operator==(const TopContact&) const = default;
};

// One recipient behind a campaign figure.
struct CampaignRecipient {
    QString email;
    std::optional<QString> contactName;
    std::optional<QString> companyNumber;
    std::optional<QString> companyName;
    std::optional<qint64> leadScore;
    qint64 eventCount = 0;
    qint64 opens = 0;
    qint64 clicks = 0;
    qint64 bounces = 0;
    std::optional<QString> lastAt;

    QString displayName() const;
    static CampaignRecipient fromJson(const QJsonObject& o);
    bool operator==(const CampaignRecipient&) const = default;
};

// One clicked link of a campaign: verified clicks, unique clicks and all clicks (scanners included).
struct CampaignLink {
    QString url;
    qint64 totalClicks = 0;
    qint64 uniqueClicks = 0;
    qint64 rawClicks = 0;

    static CampaignLink fromJson(const QJsonObject& o);
    bool operator==(const CampaignLink&) const = default;
};

// One time bucket of a campaign's activity.
struct EngagementPoint {
    QString bucket;
    qint64 opens = 0;
    qint64 clicks = 0;

    static EngagementPoint fromJson(const QJsonObject& o);
    bool operator==(const EngagementPoint&) const = default;
};

}  // namespace kelvanto

Q_DECLARE_METATYPE(kelvanto::TopContact)
