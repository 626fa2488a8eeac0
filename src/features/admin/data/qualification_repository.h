#pragma once

#include "core/api/api_client.h"
#include "core/api/write_ticket.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelvanto {

// The one rule, kept on the backend for everyone, that decides how much campaign engagement makes
// a contact a lead. Integers read a JSON number cut toward zero; a missing or null key gives the
// default; any other type fails the whole reading.
struct QualificationRule {
    qint64 minHumanClicks = 1;
    qint64 minHumanOpens = 1;
    qint64 minCampaigns = 0;
    qint64 minRawScore = 0;
    QString match = QStringLiteral("any");  // "any" or "all"
    std::optional<qint64> windowDays;       // never edited here; sent back as loaded
    QString strangerMode = QStringLiteral("holding-area");
    qint64 strangerMinClicks = 1;  // never edited here
    qint64 strangerMinOpens = 3;   // never edited here

    static QualificationRule fromJson(const QJsonObject& json);
    // All nine keys, always, "windowDays" as null when there is none.
    QJsonObject toJson() const;
    bool operator==(const QualificationRule&) const = default;
};

// What a rule would do, worked out by the backend for a rule that need not be saved.
struct QualificationPreview {
    qint64 qualifyingContacts = 0;
    qint64 totalContacts = 0;
    qint64 openMailshotLeads = 0;
    qint64 wouldFail = 0;
    qint64 wouldBeCreated = 0;
    qint64 unclassified = 0;
    QString description;

    static QualificationPreview fromJson(const QJsonObject& json);
    bool operator==(const QualificationPreview&) const = default;
};

// The stored rule with who changed it and when.
struct QualificationRuleInfo {
    QString description;
    QualificationRule rule;
    std::optional<QString> updatedAt;  // ISO-8601
    std::optional<QString> updatedBy;

    // A reply without a "rule" object fails.
    static QualificationRuleInfo fromJson(const QJsonObject& json);
};

// What applying the stored rule to the existing leads did, or would do in a dry run.
struct QualificationApplyResult {
    qint64 archived = 0;
    qint64 created = 0;
    qint64 demoted = 0;
    qint64 heldBack = 0;
    qint64 unclassified = 0;
    bool dryRun = false;
    QStringList samples;  // addresses of leads that would be removed

    static QualificationApplyResult fromJson(const QJsonObject& json);
};

// The client of the qualification endpoints. It holds only the client, so screens make one for
// each call; an operation may be awaited after this object has gone.
class QualificationRepository {
public:
    explicit QualificationRepository(ApiClient& api) : m_api(&api) {}

    QCoro::Task<QualificationRuleInfo> get();
    // The rule as stored.
    QCoro::Task<QualificationRule> save(WriteTicket ticket, QualificationRule rule);
    QCoro::Task<QualificationPreview> preview(QualificationRule rule);
    // Applies the stored rule, never the one being edited.
    QCoro::Task<QualificationApplyResult> apply(WriteTicket ticket, bool dryRun = false);
    // The dry run of apply: what it would change, changing nothing.
    QCoro::Task<QualificationApplyResult> previewApply();

private:
    QPointer<ApiClient> m_api;
};

}  // namespace kelvanto
