#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The leads as the client holds them: leads, stages, the board, timeline entries, signals, league
// rows and merge previews, plus the pure rules that turn a lead into display text and filter and
// sort one board column. Every model is read from a reply object with the strict reader
// (core/util/strict_json.h) and throws its ReplyFormatError on a wrong shape.
namespace kelvanto {

struct Lead {
    qint64 leadId = 0;
    qint64 stageId = 0;
    QString title;
    std::optional<QString> contactName;
    std::optional<QString> contactEmail;
    std::optional<QString> contactPhone;
    std::optional<QString> organisation;   // as the contact gave it
    std::optional<QString> companyNumber;  // of the matched company; absent or empty: not matched
    std::optional<QString> companyName;
    std::optional<QString> source;     // "mailshot-…", "enquiry", "import", "manual" or a chosen one
    std::optional<QString> sourceRef;  // mailshot leads: the campaign last engaged with
    std::optional<QString> ownerUid;
    QString status = QStringLiteral("open");  // "open", "snoozed", "promoted", "archived", "merged"
    std::optional<qint64> dealId;
    qint64 sortOrder = 0;              // place within the stage
    std::optional<QString> createdAt;  // ISO-8601
    std::optional<QString> updatedAt;  // ISO-8601
    qint64 interactionCount = 0;
    qint64 campaignCount = 0;
    std::optional<QString> archivedReason;
    std::optional<qint64> mergedIntoId;
    bool attention = false;
    std::optional<QString> attentionReason;
    std::optional<qint64> score;  // 0–100; absent when no engagement is held

    static Lead fromJson(const QJsonObject& json);

    // The same lead in another stage.
    Lead copyWith(qint64 newStageId) const;

    bool isMatched() const;
    // Case-sensitive and untrimmed on purpose: only sources the backend wrote itself count.
    bool isMailshotLead() const;
    std::optional<QString> lastCampaign() const;
    // Contact name, then the company (register name, else as given), joined by " · ".
    QString subtitle() const;

    bool operator==(const Lead&) const = default;
};

struct LeadStage {
    qint64 stageId = 0;
    QString name;
    bool active = true;

    static LeadStage fromJson(const QJsonObject& json);
    bool operator==(const LeadStage&) const = default;
};

struct LeadBoard {
    QList<LeadStage> stages;  // in board order
    QList<Lead> leads;

    // "stages" and "leads" of a board reply; a member that is not a list reads as empty.
    static LeadBoard fromJson(const QJsonObject& json);

    // The leads of one stage, by their place in it.
    QList<Lead> leadsFor(qint64 stageId) const;
    bool operator==(const LeadBoard&) const = default;
};

// One entry of a lead's timeline.
struct LeadActivity {
    qint64 activityId = 0;
    QString type = QStringLiteral("note");
    std::optional<QString> subject;
    std::optional<QString> body;
    std::optional<QString> activityAt;  // when it happened, as the backend wrote it

    static LeadActivity fromJson(const QJsonObject& json);
    bool operator==(const LeadActivity&) const = default;
};

// An address not yet held as a lead that opened or clicked a mailshot.
struct LeadSignal {
    qint64 signalId = 0;
    QString email;
    std::optional<QString> emailDomain;
    qint64 openCount = 0;
    qint64 clickCount = 0;
    std::optional<QString> lastCampaign;
    std::optional<QString> companyNumber;
    std::optional<QString> companyName;

    static LeadSignal fromJson(const QJsonObject& json);
    bool hasCompany() const;
    bool operator==(const LeadSignal&) const = default;
};

// One row of the league. "score" feeds both the lead (absent stays absent) and the row (absent: 0).
struct LeagueEntry {
    Lead lead;
    qint64 score = 0;
    qint64 openCount = 0;
    qint64 clickCount = 0;

    static LeagueEntry fromJson(const QJsonObject& json);
    bool operator==(const LeagueEntry&) const = default;
};

// What merging a lead moved or would move.
struct MergePreview {
    qint64 activitiesMoved = 0;
    qint64 companyActivitiesMoved = 0;
    QStringList fieldsFilled;  // backend field keys

    static MergePreview fromJson(const QJsonObject& json);
    // The filled fields in words; unknown keys pass through.
    QStringList filledLabels() const;
    bool operator==(const MergePreview&) const = default;
};

enum class LeadOriginFilter { all, mailshot, enquiry, imported, manual };

QList<LeadOriginFilter> allLeadOriginFilters();
QString label(LeadOriginFilter filter);
bool matches(LeadOriginFilter filter, const Lead& lead);

enum class LeadSort { stageOrder, newestFirst, oldestFirst, recentlyUpdated, mostEngaged, nameAZ };

// In the order the sort menu lists them.
QList<LeadSort> allLeadSorts();
QString label(LeadSort sort);

// Where the lead came from, for cards, search and the lead page.
QString leadOrigin(const Lead& lead);
// A short line of repeat engagement for the card; may be empty.
QString leadEngagementSummary(const Lead& lead);
// The leads kept by the origin filter, the search and the unmatched-only flag, sorted; a new list.
QList<Lead> applyLeadViewOptions(const QList<Lead>& leads, LeadOriginFilter origin, const QString& search,
                                 LeadSort sort, bool unmatchedOnly);

}  // namespace kelvanto
