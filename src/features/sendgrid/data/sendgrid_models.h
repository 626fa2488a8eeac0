#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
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

// ---- The SendGrid relay's models ("/sendgrid"). ----

// SendGrid's counts by metric name ("requests", "delivered", "unique_opens"…), for one campaign
// or for all e-mail.
struct SendgridStats {
    QHash<QString, qint64> totals;

    qint64 get(const QString& metric) const { return totals.value(metric, 0); }
    // A metric's count as a percentage of "requests"; none while "requests" is 0.
    std::optional<double> rate(const QString& metric) const;
    std::optional<double> deliveredRate() const { return rate(QStringLiteral("delivered")); }
    std::optional<double> bounceRate() const { return rate(QStringLiteral("bounces")); }

    // Every value a number (cut to a whole number) or null (0); anything else fails the read.
    static SendgridStats fromTotals(const QJsonObject& totals);
    bool operator==(const SendgridStats&) const = default;
};

// One campaign of the campaign matrix: SendGrid's counts beside the verified (human) opens and
// clicks of our own event store, which are absent when the store holds nothing for it.
struct CampaignMatrixRow {
    QString id;
    QString name;
    QString status;
    std::optional<QString> sendAt;  // none: never sent
    QHash<QString, qint64> stats;
    std::optional<qint64> verifiedOpens;
    std::optional<qint64> verifiedClicks;

    qint64 stat(const QString& metric) const { return stats.value(metric, 0); }
    static CampaignMatrixRow fromJson(const QJsonObject& o);
    bool operator==(const CampaignMatrixRow&) const = default;
};

// One single send, as the e-mail statistics picker offers it.
struct SendgridCampaign {
    QString id;
    QString name;
    QString status;
    std::optional<QString> sendAt;

    static SendgridCampaign fromJson(const QJsonObject& o);
    bool operator==(const SendgridCampaign&) const = default;
};

// Whether the server's SendGrid key is set and working, and the account it belongs to.
struct SendgridStatus {
    bool configured = false;  // only JSON true counts
    bool ok = false;
    std::optional<QString> type;
    std::optional<double> reputation;
    std::optional<QString> email;
    std::optional<QString> error;

    static SendgridStatus fromJson(const QJsonObject& o);
};

// The account's sender reputation (0 to 100, decimals kept) and type.
struct SendgridAccount {
    std::optional<double> reputation;
    std::optional<QString> type;

    static SendgridAccount fromJson(const QJsonObject& o);
};

}  // namespace kelvanto

Q_DECLARE_METATYPE(kelvanto::TopContact)
Q_DECLARE_METATYPE(kelvanto::CampaignMatrixRow)
Q_DECLARE_METATYPE(kelvanto::CampaignRecipient)
