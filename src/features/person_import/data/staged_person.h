#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The staging list's records as they travel between the backend and the person-import screens.
// Every reader is strict (core/util/strict_json.h): camelCase keys only; a count of another JSON
// type, a list element that is not an object or a missing id fails the whole reading with
// strict::ReplyFormatError; flags are true only for JSON true.
namespace kelvanto {

// Where a staged person stands; the order is the wire order of the backend.
enum class PersonImportStatus { staged, processed, skipped, failed, excluded, notfound, suppressed };

namespace person_import_status {
// Exact comparison (case counts); anything unknown, empty or missing reads `staged`.
PersonImportStatus fromWire(const std::optional<QString>& wire);
QString wireName(PersonImportStatus status);
}  // namespace person_import_status

// The trimmed name unless it is blank or exactly "(unknown)"; else "No. " and the trimmed number;
// none when the number is blank too.
std::optional<QString> personCompanyDisplay(const std::optional<QString>& name,
                                            const std::optional<QString>& number);

struct StagedPerson {
    qint64 id = 0;
    QString emailKey;  // the backend's de-duplication key
    std::optional<QString> organisation;
    std::optional<QString> fullName;
    std::optional<QString> position;
    std::optional<QString> phoneWork;
    std::optional<QString> phoneMobile;
    std::optional<QString> phoneOther;
    std::optional<QString> emailWork;
    std::optional<QString> emailOther;
    PersonImportStatus status = PersonImportStatus::staged;
    std::optional<QString> companyNumber;
    std::optional<QString> companyName;
    std::optional<QString> companyStatus;
    std::optional<qint64> listId;
    std::optional<QString> listName;
    bool bounced = false;
    std::optional<QString> bounceType;
    std::optional<QString> premapCompany;  // proposed or linked company number
    std::optional<QString> premapName;
    std::optional<QString> premapKind;  // "committed" or "suggested"
    std::optional<QString> sourceFileName;
    std::optional<QString> uploadedAt;
    std::optional<QString> processedAt;
    std::optional<QString> updatedAt;

    static StagedPerson fromJson(const QJsonObject& o);

    QString email() const;
    QString emailDomain() const;  // lower-cased part after the first "@"; "" without one
    QString displayName() const;
    std::optional<QString> companyDisplay() const;
    std::optional<QString> premapDisplay() const;
    bool isPremapped() const { return premapCompany && !premapCompany->isEmpty(); }
    bool isAutoLinked() const { return premapKind == QStringLiteral("committed"); }
    bool isSuggested() const { return premapKind == QStringLiteral("suggested"); }

    bool operator==(const StagedPerson&) const = default;
};

struct PersonImportCounts {
    qint64 staged = 0;
    qint64 processed = 0;
    qint64 skipped = 0;
    qint64 failed = 0;
    qint64 excluded = 0;
    qint64 notfound = 0;
    qint64 suppressed = 0;

    static PersonImportCounts fromJson(const QJsonObject& o);
    qint64 sum() const { return staged + processed + skipped + failed + excluded + notfound + suppressed; }
    qint64 of(PersonImportStatus status) const;
    bool operator==(const PersonImportCounts&) const = default;
};

struct PersonImportListing {
    QList<StagedPerson> rows;
    PersonImportCounts counts;

    static PersonImportListing fromJson(const QJsonObject& o);
    // The listing's other members read from `o`, with its rows read already.
    static PersonImportListing withRows(const QJsonObject& o, QList<StagedPerson> rows);
};

// Makes equal texts of the rows one shared text: the company, list, status, source, auto-map and
// time fields that many people hold alike, and a work or other e-mail equal to the row's key.
// Values stay as they were; at a hundred thousand people read from one reply, the copies would
// otherwise each take memory of their own.
void shareRepeatedTexts(QList<StagedPerson>& rows);

// One person read from an uploaded sheet; absent fields are left out of the JSON, never null.
struct PersonImportRow {
    std::optional<QString> organisation;
    std::optional<QString> fullName;
    std::optional<QString> position;
    std::optional<QString> phoneWork;
    std::optional<QString> phoneMobile;
    std::optional<QString> phoneOther;
    std::optional<QString> emailWork;
    std::optional<QString> emailOther;

    QJsonObject toJson() const;
    bool operator==(const PersonImportRow&) const = default;
};

struct PersonUploadResult {
    qint64 inserted = 0;
    qint64 updated = 0;
    qint64 skippedNoEmail = 0;
    qint64 total = 0;

    static PersonUploadResult fromJson(const QJsonObject& o);
    bool operator==(const PersonUploadResult&) const = default;
};

struct PersonProcessResult {
    qint64 processed = 0;
    qint64 matched = 0;
    qint64 unmatched = 0;
    qint64 failed = 0;
    std::optional<QString> error;  // a problem with the batch as a whole

    static PersonProcessResult fromJson(const QJsonObject& o);
};

struct QuickImportResult {
    qint64 processed = 0;
    qint64 matched = 0;
    qint64 failed = 0;

    static QuickImportResult fromJson(const QJsonObject& o);
};

struct QuickMatchRow {
    qint64 id = 0;
    QString email;
    std::optional<QString> fullName;
    QString companyNumber;
    std::optional<QString> companyName;
    QString matchedBy = QStringLiteral("domain");

    static QuickMatchRow fromJson(const QJsonObject& o);
    QString displayName() const;
    QString companyDisplay() const;
};

struct DomainMatch {
    QString domain;
    QString companyNumber;
    std::optional<QString> companyName;
    qint64 contactCount = 0;
    bool watched = false;

    static DomainMatch fromJson(const QJsonObject& o);
    QString companyDisplay() const;
};

struct DomainUnmatched {
    QString domain;
    QString searchTerm;
    qint64 contactCount = 0;

    static DomainUnmatched fromJson(const QJsonObject& o);
};

struct BatchAggregate {
    QList<DomainMatch> matched;
    QList<DomainUnmatched> unmatched;
    qint64 totalContacts = 0;
    qint64 skippedDomains = 0;

    static BatchAggregate fromJson(const QJsonObject& o);
};

struct ChCandidate {
    QString companyNumber;
    QString title;  // the registered name
    std::optional<QString> companyStatus;
    std::optional<QString> addressSnippet;

    static ChCandidate fromJson(const QJsonObject& o);
};

}  // namespace kelvanto
