#pragma once

#include "features/company/data/company_models.h"
#include "features/company/data/contact_models.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <mutex>
#include <optional>
#include <shared_mutex>

// The stored format of a company import: one job and one row per sheet row. The local map forms
// (snake_case) live in the box "import_results" and travel unchanged as a row's "raw" record.
namespace kelvanto {

// Where a row stands. The wire name of each value is its own name.
enum class ImportStatus { pending, needsReview, done, failed, retriable, skipped, duplicate };

QString importStatusWire(ImportStatus s);
// The value whose name equals `wire` exactly; anything else (other case too) is pending.
ImportStatus importStatusFromWire(const QString& wire);
// What a person reads for a status, as the results' chips name it: "Needs review", "Already added".
QString importStatusLabel(ImportStatus s);
// The status a stored name or a label stands for (an exported sheet carries labels); anything
// else is pending.
ImportStatus importStatusFromText(const QString& text);
// done, needsReview, failed, skipped and duplicate rows have an outcome; pending and retriable do not.
bool isProcessedStatus(ImportStatus s);
const QList<ImportStatus>& allImportStatuses();

// A text field of a copy: left out keeps the value, given (even as none) replaces it.
using ClearableText = std::optional<std::optional<QString>>;
// Given as none: `.error = clearText()` clears the error.
inline ClearableText clearText() {
    return ClearableText(std::in_place);
}

struct ImportedCompanyChanges;
class LocalMidnights;

// One sheet row of the import with what was found for it. Changed only through copyWith().
class ImportedCompany {
public:
    ImportedCompany() = default;
    ImportedCompany(qint64 sourceRow, QString sourceName, QString sourceTechnology, QString sourceRegion,
                    ImportStatus status);

    // The 23 local keys in their stored order.
    static const QStringList& mapKeys();
    // Every key present; absent values as null, dates as ISO-8601 text, status as its wire name.
    QVariantMap toMap() const;
    QJsonObject toJson() const;  // the same local form, as JSON
    // Lenient: missing or wrongly kinded values read as 0, empty, none or false.
    static ImportedCompany fromMap(const QVariantMap& map);
    static ImportedCompany fromJson(const QJsonObject& o);
    // The row read straight from its stored CBOR, equal to decoding it into a map and reading
    // that. None when the bytes hold anything the plain kinds do not cover (other key kinds,
    // tags, byte strings, numbers beyond 64 bits, damage, no map, an empty map): such a record
    // goes through the full decoder, which keeps its own handling of it.
    // Register days share the local midnights made so far in `midnights` when one is given.
    static std::optional<ImportedCompany> fromStoredCbor(const QByteArray& cbor,
                                                         LocalMidnights* midnights = nullptr);
    // The backend row body: {"sourceRow": n, "raw": the local form}.
    QJsonObject toBackendRow() const;

    // The source fields never change; error, hunterDomain and hunterError can be cleared.
    ImportedCompany copyWith(const ImportedCompanyChanges& changes) const;

    bool isProcessed() const { return isProcessedStatus(status); }
    // The contact with the highest confidence (none counts as 0), the earlier on a tie.
    std::optional<CompanyContact> topContact() const;
    QString hunterEmails() const;   // addresses in list order, "; " between
    QString directorNames() const;  // officers whose role contains "director", "; " between

    qint64 sourceRow = 0;
    QString sourceName;
    QString sourceTechnology;
    QString sourceRegion;
    ImportStatus status = ImportStatus::pending;
    std::optional<QString> companyNumber;
    std::optional<QString> companyName;
    std::optional<QString> companyStatus;
    std::optional<QDateTime> dateOfCreation;
    QStringList sicCodes;
    std::optional<QString> registeredOfficeAddress;
    std::optional<QDateTime> accountsNextDue;
    std::optional<QDateTime> accountsLastMadeUpTo;
    bool accountsOverdue = false;
    QList<Officer> officers;
    double matchConfidence = 0;  // 0 to 1
    std::optional<QString> error;
    std::optional<QDateTime> processedAt;
    std::optional<QString> hunterDomain;
    QList<CompanyContact> hunterContacts;
    qint64 hunterCreditsUsed = 0;
    std::optional<QString> hunterError;
    std::optional<QDateTime> hunterLookedUpAt;

    bool operator==(const ImportedCompany&) const = default;
};

// The local midnights of register days met in one read of the store. Making a local time asks
// the system zone each time, under a lock of Qt's own, which cost more than the rest of a row;
// one held per read, and no longer, still sees a change of zone between reads. One may serve
// the threads of a read at once.
class LocalMidnights {
public:
    QDateTime of(QDate day);

private:
    std::shared_mutex m_lock;
    QHash<qint64, QDateTime> m_days;
};

// Equal texts of many rows (statuses, technologies, regions, codes, officer roles) held once:
// a row read from the store otherwise has its own copy of each.
class ImportTextPool {
public:
    void share(ImportedCompany& row);

private:
    void share(QString& text);
    void share(std::optional<QString>& text);
    QSet<QString> m_texts;
};

// The fields a copy may change. A plain optional left empty keeps the field; a ClearableText
// left out keeps it, given as clearText() clears it.
struct ImportedCompanyChanges {
    std::optional<ImportStatus> status{};
    std::optional<QString> companyNumber{};
    std::optional<QString> companyName{};
    std::optional<QString> companyStatus{};
    std::optional<QDateTime> dateOfCreation{};
    std::optional<QStringList> sicCodes{};
    std::optional<QString> registeredOfficeAddress{};
    std::optional<QDateTime> accountsNextDue{};
    std::optional<QDateTime> accountsLastMadeUpTo{};
    std::optional<bool> accountsOverdue{};
    std::optional<QList<Officer>> officers{};
    std::optional<double> matchConfidence{};
    ClearableText error{};
    std::optional<QDateTime> processedAt{};
    ClearableText hunterDomain{};
    std::optional<QList<CompanyContact>> hunterContacts{};
    std::optional<qint64> hunterCreditsUsed{};
    ClearableText hunterError{};
    std::optional<QDateTime> hunterLookedUpAt{};
};

struct ImportJobChanges;

// The whole import: where its rows came from and how far the runner has got.
class ImportJob {
public:
    // The 8 local keys in their stored order.
    static const QStringList& mapKeys();
    QVariantMap toMap() const;
    QJsonObject toJson() const;  // the same local form, as JSON
    static ImportJob fromMap(const QVariantMap& map);
    static ImportJob fromJson(const QJsonObject& o);
    // The backend form: the same 8 fields under camelCase keys, dates as text or null.
    QJsonObject toBackendJson() const;

    // Only total, cursor, updatedAt and hunterCreditsUsed change.
    ImportJob copyWith(const ImportJobChanges& changes) const;

    // Still running while total is below 1 or the cursor has not reached the total.
    bool isUnfinished() const { return total < 1 || cursor < total; }

    QString sourceFileName;
    qint64 total = 0;
    qint64 cursor = 0;
    std::optional<QDateTime> startedAt;
    std::optional<QDateTime> updatedAt;
    bool hunterEnabled = false;
    qint64 hunterCreditBudget = 0;  // 0: no limit
    qint64 hunterCreditsUsed = 0;

    bool operator==(const ImportJob&) const = default;
};

struct ImportJobChanges {
    std::optional<qint64> total{};
    std::optional<qint64> cursor{};
    std::optional<QDateTime> updatedAt{};
    std::optional<qint64> hunterCreditsUsed{};
};

}  // namespace kelvanto
