#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace kelvanto {

// The wire words are the enumerators' names.
enum class VatOutcome { approved, notFound, invalidFormat, error };

struct VatCheckResult {
    VatOutcome outcome = VatOutcome::error;
    std::optional<QString> name;
    std::optional<QString> address;
    std::optional<QString> consultationNumber;
    std::optional<QString> processingDate;
    std::optional<QString> statusText;
    std::optional<QString> errorMessage;

    static VatCheckResult fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
    bool operator==(const VatCheckResult&) const = default;
};

QString vatOutcomeName(VatOutcome outcome);

// One entry of a company's history (calls, e-mails, notes, tasks, stage changes …).
struct CompanyActivity {
    qint64 activityId = 0;
    QString companyNumber;
    QString activityType = QStringLiteral("note");
    std::optional<QString> subject;
    std::optional<QString> body;
    std::optional<QString> link;
    std::optional<QString> activityAt;  // ISO-8601, held as sent
    bool done = false;
    std::optional<QString> dueAt;
    std::optional<QString> doneAt;
    std::optional<qint64> durationMin;
    std::optional<QString> actorName;
    std::optional<QString> assignedName;
    std::optional<qint64> dealId;
    std::optional<qint64> leadId;
    std::optional<QString> contactEmail;
    std::optional<QString> contactName;
    std::optional<QString> source;
    bool imported = false;

    // Throws RecordTypeError without a numeric "activityId" or with a number field holding text.
    static CompanyActivity fromJson(const QJsonObject& o);
    QJsonObject toJson() const;

    QString displayTitle() const;
    std::optional<QDateTime> due() const;
    bool overdue() const;  // against Clock::now()
    bool operator==(const CompanyActivity&) const = default;
};

struct CompanyActivityPage {
    QList<CompanyActivity> activities;
    qint64 total = 0;  // activities matching the request; this page holds a slice

    static CompanyActivityPage fromJson(const QJsonObject& o);
};

struct CompanyActivityCounts {
    QList<std::pair<QString, qint64>> byType;  // in the reply's order
    qint64 total = 0;
    qint64 open = 0;

    // From the parsed object, "byType" comes in QJsonObject's (sorted) key order.
    static CompanyActivityCounts fromJson(const QJsonObject& o);
    // From the reply's text, "byType" keeps the order the reply gives. Throws RecordTypeError for
    // a reply that is no object, std::runtime_error for one that is not JSON.
    static CompanyActivityCounts fromReply(const QByteArray& reply);
    qint64 count(const QString& type) const;
};

}  // namespace kelvanto
