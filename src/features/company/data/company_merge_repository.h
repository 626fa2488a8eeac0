#pragma once

#include "core/api/api_client.h"
#include "core/api/write_ticket.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace kelvanto {

// Record kinds with their counts, in the order the backend gave them.
using MergeCounts = QList<std::pair<QString, qint64>>;

// One pair of held company records the backend thinks are the same company.
struct MergeSuggestion {
    QString fromNumber;
    QString fromName;
    qint64 fromContacts = 0;
    QString toNumber;
    QString toName;
    qint64 toContacts = 0;
    qint64 score = 0;
    QString confidence = QStringLiteral("low");
    QStringList reasons;
    QStringList sharedEmails;
    QStringList sharedDomains;

    static MergeSuggestion fromJson(const QJsonObject& o);
};

// What a merge moved from the loser to the winner and what it dropped because the winner already
// held it; a dry run reports the same without changing anything.
struct CompanyMergeResult {
    QString loser;
    QString winner;
    QString loserName;
    QString winnerName;
    MergeCounts moved;
    MergeCounts droppedDuplicates;

    // Reads the counts in the order of `o`'s own keys; QJsonObject sorts them, so a reply's order
    // survives only through fromReply().
    static CompanyMergeResult fromJson(const QJsonObject& o);
    // The reply text itself: the same reading, with both count maps in the reply's order.
    static CompanyMergeResult fromReply(const QByteArray& reply);

    qint64 totalMoved() const;
    qint64 totalDropped() const;
    // The kinds that moved at least one record, most first; ties keep the reply's order.
    MergeCounts movedHighlights() const;
};

// A merge's record kind as a reader calls it, in the plural ("company_contact" → "contacts"); a
// kind this program does not know reads as its words ("new_kind" → "new kind").
QString mergeKindLabel(const QString& kind);
// The kind with its count: "1 contact", "3 history entries".
QString mergeKindCount(const QString& kind, qint64 n);

// A company record held in the system (registered or unverified).
struct HeldCompany {
    QString companyNumber;
    QString companyName;
    std::optional<QString> companyStatus;
    qint64 contactCount = 0;

    static HeldCompany fromJson(const QJsonObject& o);
    bool isDissolved() const;
};

// The backend's company merges: folding one held record (the loser) into another (the winner),
// its suggested duplicate pairs and a search of the held records. Holds nothing but the client;
// merges cannot be undone, so callers show a dry run's counts and merge only once confirmed.
class CompanyMergeRepository {
public:
    explicit CompanyMergeRepository(ApiClient& api) : m_api(api) {}

    QCoro::Task<QList<MergeSuggestion>> suggestions();
    QCoro::Task<CompanyMergeResult> merge(WriteTicket ticket, QString loser, QString winner, bool dryRun);
    // The dry run of merge: what it would move, changing nothing.
    QCoro::Task<CompanyMergeResult> previewMerge(QString loser, QString winner);
    QCoro::Task<QList<HeldCompany>> searchHeld(QString query);

    static constexpr std::chrono::seconds kSuggestionsTimeout{90};

private:
    ApiClient& m_api;
};

}  // namespace kelvanto
