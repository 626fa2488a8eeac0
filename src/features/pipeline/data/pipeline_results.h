#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the pipeline service's sharing, import, review-queue, report, e-mail-lookup and merge
// operations return. Read with the strict reader; a wrong shape throws its ReplyFormatError.
namespace kelvanto {

// ---- Sharing ----

struct TeamMember {
    QString uid;
    std::optional<QString> displayName;
    std::optional<QString> email;

    static TeamMember fromJson(const QJsonObject& json);
    // The trimmed display name, else the trimmed address, else the uid.
    QString label() const;
    bool operator==(const TeamMember&) const = default;
};

struct DealGrant {
    QString uid;
    QString permission = QStringLiteral("view");  // "view", "edit" or "manage"
    std::optional<QString> name;

    static DealGrant fromJson(const QJsonObject& json);
    QString label() const;
    bool operator==(const DealGrant&) const = default;
};

struct DealAccess {
    std::optional<QString> ownerUid;
    QList<DealGrant> grants;

    static DealAccess fromJson(const QJsonObject& json);
    bool operator==(const DealAccess&) const = default;
};

// ---- Imports and review queues ----

struct DealImportResult {
    qint64 total = 0;
    qint64 imported = 0;
    qint64 skipped = 0;
    qint64 matched = 0;
    qint64 staged = 0;
    qint64 stagesCreated = 0;
    QStringList unmatchedCompanies;
    // What rows gave that the import could not use as given (an owner not on the team, a stage the
    // board lacks…), each said once with what was done instead.
    QStringList notUsed;

    static DealImportResult fromJson(const QJsonObject& json);
    bool operator==(const DealImportResult&) const = default;
};

struct LeadImportResult {
    qint64 leadsImported = 0;
    qint64 leadsSkipped = 0;
    qint64 contactsStaged = 0;
    qint64 matched = 0;
    QStringList unmatchedCompanies;
    QStringList notUsed;  // as for deals

    static LeadImportResult fromJson(const QJsonObject& json);
    bool operator==(const LeadImportResult&) const = default;
};

struct DealImportStagingRow {
    qint64 stgId = 0;
    std::optional<QString> title;
    std::optional<QString> organisation;
    std::optional<double> value;
    std::optional<QString> stageName;

    static DealImportStagingRow fromJson(const QJsonObject& json);
    bool operator==(const DealImportStagingRow&) const = default;
};

struct ImportMapping {
    qint64 mappingId = 0;
    QString name;
    QJsonObject mapping;  // field key → column heading, values as received

    static ImportMapping fromJson(const QJsonObject& json);
    bool operator==(const ImportMapping&) const = default;
};

struct LeadContact {
    qint64 leadContactId = 0;
    std::optional<QString> fullName;
    std::optional<QString> organisation;
    std::optional<QString> companyNumber;
    std::optional<QString> companyName;
    std::optional<QString> orgType;
    std::optional<QString> email;
    QString status = QStringLiteral("staged");

    static LeadContact fromJson(const QJsonObject& json);
    // The trimmed full name, or "(no name)".
    QString displayName() const;
    bool isPromoted() const;
    bool isMatched() const;
    bool operator==(const LeadContact&) const = default;
};

// ---- The report ----

struct ReportTotal {
    qint64 count = 0;
    double value = 0;

    static ReportTotal fromJson(const QJsonObject& json);
    bool operator==(const ReportTotal&) const = default;
};

struct ReportStage {
    QString name;
    bool isWon = false;
    bool isLost = false;
    qint64 dealCount = 0;
    double totalValue = 0;

    static ReportStage fromJson(const QJsonObject& json);
    bool operator==(const ReportStage&) const = default;
};

struct ReportForecast {
    std::optional<QString> month;
    qint64 dealCount = 0;
    double totalValue = 0;

    static ReportForecast fromJson(const QJsonObject& json);
    bool operator==(const ReportForecast&) const = default;
};

struct ReportOwner {
    std::optional<QString> ownerUid;
    std::optional<QString> ownerName;
    qint64 openCount = 0;
    double openValue = 0;
    double wonValue = 0;

    static ReportOwner fromJson(const QJsonObject& json);
    // The trimmed name, else "Unassigned" without an owner id, else "Unknown".
    QString displayName() const;
    bool operator==(const ReportOwner&) const = default;
};

struct ReportStaleDeal {
    QString title;
    std::optional<QString> companyName;
    std::optional<QString> updatedAt;
    std::optional<QString> ownerName;

    static ReportStaleDeal fromJson(const QJsonObject& json);
    bool operator==(const ReportStaleDeal&) const = default;
};

struct PipelineReport {
    std::optional<QString> generatedAt;
    QList<ReportStage> byStage;
    ReportTotal open;
    ReportTotal won;
    ReportTotal lost;
    QList<ReportForecast> forecast;
    QList<ReportOwner> byOwner;
    QList<ReportStaleDeal> stalest;

    static PipelineReport fromJson(const QJsonObject& json);
    // The value of the stages that are neither won nor lost.
    double openPipelineValue() const;
    bool operator==(const PipelineReport&) const = default;
};

// ---- E-mail lookup and merges ----

struct LeadEmailCandidate {
    QString email;
    std::optional<QString> name;
    std::optional<QString> position;

    static LeadEmailCandidate fromJson(const QJsonObject& json);
    bool operator==(const LeadEmailCandidate&) const = default;
};

struct LeadEmailLookupResult {
    std::optional<QString> email;
    bool saved = false;  // the backend stored the address on the lead contact
    std::optional<QString> domain;
    qint64 creditsUsed = 0;
    qint64 creditsRemaining = 0;
    QList<LeadEmailCandidate> others;

    static LeadEmailLookupResult fromJson(const QJsonObject& json);
    bool operator==(const LeadEmailLookupResult&) const = default;
};

struct DealMergePreview {
    qint64 activitiesMoved = 0;
    qint64 companyActivitiesMoved = 0;
    qint64 grantsMoved = 0;
    std::optional<double> valueMoved;

    static DealMergePreview fromJson(const QJsonObject& json);
    bool operator==(const DealMergePreview&) const = default;
};

}  // namespace kelvanto
