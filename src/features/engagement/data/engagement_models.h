#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// The models of the engagement store. Readers fail with strict::ReplyFormatError for a value of
// the wrong JSON type (a count that is not a finite 64-bit number included); missing keys and
// nulls never fail.
namespace kelvanto {

// One recorded event of a contact.
struct EngagementEvent {
    QString eventType;  // "open", "click", "bounce", "dropped", "delivered", "processed" or other
    std::optional<QString> eventAt;
    std::optional<QString> url;
    std::optional<QString> reason;
    std::optional<QString> campaign;
    std::optional<bool> isUnique;  // only a JSON boolean; anything else is absent
    std::optional<QString> userAgent;

    // A non-unique event, or one whose agent names an image proxy, a script or a bot.
    bool likelyBot() const;
    static EngagementEvent fromJson(const QJsonObject& o);
    bool operator==(const EngagementEvent&) const = default;
};

// One contact's engagement as held under one company.
struct ContactEngagement {
    qint64 openCount = 0;
    qint64 clickCount = 0;
    bool bounced = false;
    std::optional<QString> bounceType;
    std::optional<qint64> engagementScore;
    std::optional<qint64> leadScore;
    std::optional<QString> lastEngagedAt;
    QList<EngagementEvent> events;

    // Anything recorded beyond a lead score.
    bool hasAny() const;
    static ContactEngagement fromJson(const QJsonObject& o);
    bool operator==(const ContactEngagement&) const = default;
};

// One event to record. Absent fields are left out of the JSON form.
struct EmailEvent {
    QString email;
    QString event;
    std::optional<QString> url;
    std::optional<QString> reason;
    std::optional<QString> campaign;
    std::optional<QString> subject;
    std::optional<QString> eventAt;
    std::optional<bool> isUnique;
    std::optional<QString> userAgent;
    std::optional<QString> messageId;
    std::optional<QString> seq;  // tells apart two events that would otherwise look alike

    QJsonObject toJson() const;
    bool operator==(const EmailEvent&) const = default;
};

// The body that records `events[from, to)`: {"events": [...]} as compact JSON text, byte for byte
// what QJsonDocument writes for those events' toJson() (keys sorted, Qt's escapes), written
// directly because building the JSON objects first costs more than the rest of a batch.
QByteArray eventsBodyJson(const QList<EmailEvent>& events, qsizetype from, qsizetype to);

// The counters of one recording.
struct RecordEventsResult {
    qint64 recorded = 0;
    qint64 skipped = 0;  // already held: a re-upload is not counted twice
    qint64 matched = 0;
    qint64 unmatched = 0;
    qint64 opens = 0;
    qint64 clicks = 0;
    qint64 bounces = 0;
    qint64 suppressed = 0;
    qint64 internalSkipped = 0;

    static RecordEventsResult fromJson(const QJsonObject& o);
    RecordEventsResult& operator+=(const RecordEventsResult& other);
    bool operator==(const RecordEventsResult&) const = default;
};

// Verified against automated engagement of one campaign.
struct CampaignTruth {
    qint64 humanOpens = 0;
    qint64 machineOpens = 0;
    qint64 humanClicks = 0;
    qint64 machineClicks = 0;
    qint64 sweptContacts = 0;

    static CampaignTruth fromJson(const QJsonObject& o);
    bool operator==(const CampaignTruth&) const = default;
};

}  // namespace kelvanto

Q_DECLARE_METATYPE(kelvanto::EngagementEvent)
