#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The deal pipeline as the client holds it: deals, stages, the board, activities, outcomes, the
// deal page's payload and the board's view rules. Every model is read from a reply object with
// the strict reader (core/util/strict_json.h) and throws its ReplyFormatError on a wrong shape.
namespace kelvanto {

// ---- Deals, stages and the board ----

struct Deal {
    qint64 dealId = 0;
    QString companyNumber;
    std::optional<QString> companyName;
    std::optional<QString> companyStatus;
    qint64 stageId = 0;
    QString title;
    std::optional<double> value;  // pounds
    std::optional<QString> primaryEmail;
    std::optional<QString> ownerUid;
    QString status = QStringLiteral("open");  // "open", "won", "lost" or "merged"
    std::optional<QString> expectedClose;     // ISO-8601, parsed where used
    qint64 sortOrder = 0;                     // manual order inside the stage, in steps of 10
    std::optional<QString> stageName;
    bool stageIsWon = false;
    bool stageIsLost = false;
    std::optional<QString> nextActivityAt;
    bool attention = false;
    std::optional<QString> attentionReason;
    std::optional<QString> myPermission;  // "view", "edit", "manage"; none means full rights
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;
    std::optional<QString> closedAt;
    std::optional<QString> closeReason;
    bool closeDateExact = false;
    std::optional<QString> pipedrivePipeline;  // source pipeline of an imported deal

    static Deal fromJson(const QJsonObject& json);

    // The value as formatMoney writes it ("£1,234,568", "(£5)"); none without a value.
    std::optional<QString> valueLabel() const;
    // The trimmed company name, else "No. " and the company number.
    QString companyDisplay() const;
    std::optional<QDateTime> nextActivityDate() const;
    bool hasNextActivity() const;
    bool canManage() const;
    bool canEdit() const;
    Deal copyWith(std::optional<qint64> newStageId, std::optional<qint64> newSortOrder = std::nullopt) const;

    bool operator==(const Deal&) const = default;
};

struct PipelineStage {
    qint64 stageId = 0;
    QString name;
    qint64 sortOrder = 0;
    bool isWon = false;
    bool isLost = false;
    bool active = true;

    static PipelineStage fromJson(const QJsonObject& json);
    bool operator==(const PipelineStage&) const = default;
};

struct BoardData {
    QList<PipelineStage> stages;  // column order
    QList<Deal> deals;

    // "stages" and "deals"; a member that is not a list reads as empty.
    static BoardData fromJson(const QJsonObject& json);
    // The stage's deals by ascending sortOrder (equal orders keep the board's order).
    QList<Deal> dealsFor(qint64 stageId) const;
    // The board with `order` as the stage's deals: each listed deal moves to the stage and takes
    // sortOrder position × 10 + 10; every other deal is unchanged.
    BoardData withStageOrder(qint64 stageId, const QList<qint64>& order) const;
    bool operator==(const BoardData&) const = default;
};

// ---- Activities ----

enum class ActivityType { note, call, meeting, email, task, document, stageChange };

QString wireName(ActivityType type);
QString label(ActivityType type);
// A material icon name for the type.
QString iconName(ActivityType type);
// The first type whose wire name equals `wire` exactly; anything else (none included) is a note.
ActivityType activityTypeFromWire(const std::optional<QString>& wire);
// Every type but stageChange, in declared order: what a user may add by hand.
QList<ActivityType> activityUserTypes();

enum class ActivityStatus { planned, overdue, done };
std::optional<ActivityStatus> activityStatusFromWire(const std::optional<QString>& wire);

struct DealActivity {
    qint64 activityId = 0;
    std::optional<qint64> dealId;
    ActivityType type = ActivityType::note;
    std::optional<QString> subject;
    std::optional<QString> body;
    std::optional<QString> link;
    std::optional<QString> activityAt;
    std::optional<QString> dueAt;
    std::optional<QString> assignedTo;
    std::optional<ActivityStatus> status;
    bool done = false;
    std::optional<QString> createdBy;

    static DealActivity fromJson(const QJsonObject& json);
    bool operator==(const DealActivity&) const = default;
};

struct AgendaActivity {
    DealActivity activity;
    QString dealTitle;
    std::optional<QString> companyName;
    std::optional<QString> dealStatus;
    std::optional<QString> companyNumber;
    std::optional<QString> contactEmail;
    std::optional<QString> outcomeName;
    std::optional<QString> outcomeNote;

    static AgendaActivity fromJson(const QJsonObject& json);
    bool dealClosed() const;
    // The deal title, else the company name, else the contact address, else "—".
    QString aboutLabel() const;
    bool operator==(const AgendaActivity&) const = default;
};

struct ActivityOutcome {
    qint64 outcomeId = 0;
    QString name;
    std::optional<QString> activityType;  // wire name of the type it belongs to
    bool active = true;

    static ActivityOutcome fromJson(const QJsonObject& json);
    bool operator==(const ActivityOutcome&) const = default;
};

// ---- The deal page ----

struct DealCompany {
    QString companyNumber;
    std::optional<QString> companyName;
    std::optional<QString> companyStatus;
    std::optional<QString> website;
    std::optional<QString> technology;
    std::optional<QString> jurisdiction;
    std::optional<QString> registryRef;
    bool unverifiedNumber = false;

    static DealCompany fromJson(const QJsonObject& json);
    QString displayName() const;
    bool operator==(const DealCompany&) const = default;
};

struct DealContact {
    std::optional<QString> email;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> position;
    std::optional<QString> phone;
    std::optional<QString> linkedinUrl;
    bool targetProspect = false;
    std::optional<qint64> leadScore;
    std::optional<qint64> engagementScore;
    bool bounced = false;
    bool unsubscribed = false;
    bool isPrimary = false;

    static DealContact fromJson(const QJsonObject& json);
    // First and last name, else the address, else "Unnamed contact".
    QString displayName() const;
    bool operator==(const DealContact&) const = default;
};

struct DealDetail {
    Deal deal;
    DealCompany company;
    QList<DealContact> contacts;
    qint64 companyActivities = 0;
    qint64 dealActivities = 0;
    qint64 openItems = 0;
    std::optional<QString> pipedrivePipeline;
    std::optional<QString> pipedriveOwner;
    std::optional<QString> pipedriveId;
    std::optional<QString> ownerName;
    std::optional<QString> orgType;
    std::optional<QString> source;
    std::optional<QString> stageName;

    static DealDetail fromJson(const QJsonObject& json);
    QList<DealContact> participants() const;
    std::optional<DealContact> primaryContact() const;
    // Has an import id, or a source beginning (case-sensitively) with "pipedrive".
    bool isImported() const;
    bool operator==(const DealDetail&) const = default;
};

// ---- The board's view rules ----

enum class DealSort {
    stageOrder,
    newestFirst,
    oldestFirst,
    recentlyUpdated,
    valueHighLow,
    closeSoonest,
    nameAZ
};
QString label(DealSort sort);
QList<DealSort> allDealSorts();

enum class DealStatusFilter { open, won, lost, all };
QString label(DealStatusFilter filter);
// The deal status the filter admits; none admits every status but "merged".
std::optional<QString> admittedStatus(DealStatusFilter filter);
bool matches(DealStatusFilter filter, const Deal& deal);
QList<DealStatusFilter> allDealStatusFilters();

struct DealViewOptions {
    bool attentionOnly = false;
    std::optional<QString> ownerUid;
    std::optional<QString> pipeline;  // kNoPipeline for deals raised here
    QString search;
    bool noNextStepOnly = false;
    DealSort sort = DealSort::stageOrder;
    DealStatusFilter status = DealStatusFilter::open;
};

// The pipeline choice that stands for deals without a source pipeline.
inline const QString kNoPipeline = QStringLiteral("(none)");

// What a search looks in: the title, company name and number, primary e-mail address and source
// pipeline, joined by spaces and lower-cased.
QString dealSearchText(const Deal& deal);

// The deals that pass every option, in the sort's order; the input is left as it is.
// `searchTexts`, when given, holds dealSearchText of each deal, in the same order (a board that
// filters the same deals at every keystroke works them out once).
QList<Deal> applyDealViewOptions(const QList<Deal>& deals, const DealViewOptions& options,
                                 const QStringList& searchTexts = {});

// "Won 3 Mar 2025 — Signed for two years", "Lost about 14 Nov 2023", "Won"; none for an open deal.
std::optional<QString> closedSummary(const Deal& deal);

// The distinct trimmed source pipelines in code-unit order, then "(none)" when some deal has
// none; empty when no deal has one.
QStringList pipelinesIn(const QList<Deal>& deals);

// ---- Dropping a deal into a column ----

// Where a dragged deal was let go: on a shown tile (its upper or lower half), or on the column
// outside every tile (tileId none).
struct DealDropPoint {
    std::optional<qint64> tileId;
    bool lowerHalf = false;
};

// The stage's new full order after the drop. The place is anchored to the tiles the column
// shows, so deals hidden by filters never shift it: directly after the last shown tile above the
// drop line; with none above, directly before the first shown tile below it; with no other tile
// shown, at the end (a deal from another stage) or where it already is (its own). Dropping on the
// deal's own tile changes nothing. `fullOrder` is the stage's deals by sortOrder; `shownIds` the
// tiles in the order shown.
QList<qint64> dealOrderAfterDrop(const QList<qint64>& fullOrder, const QList<qint64>& shownIds,
                                 qint64 draggedId, const DealDropPoint& point);
// The sortOrder a deal takes at its place in `order`: position × 10 + 10 (none when absent).
std::optional<qint64> sortOrderIn(const QList<qint64>& order, qint64 dealId);

}  // namespace kelvanto
