#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <array>
#include <optional>
#include <stdexcept>

namespace kelvanto {

// How far a company's validated tick can be trusted (ordered: the badge colour follows it).
enum class ValidationTrust { valid, needsCheck, none };
// "ValidationTrust.valid"
QString validationTrustText(ValidationTrust t);

// A field of a copy that may be left out (keep), or given with a value or with none (clear).
template <typename T>
using Clearable = std::optional<std::optional<T>>;
// Given with no value: `.website = cleared` clears the field.
inline constexpr struct Cleared {
    template <typename T>
    operator Clearable<T>() const {  // NOLINT(google-explicit-constructor)
        return Clearable<T>(std::in_place);
    }
} cleared{};

// A record that cannot be read at all (no company number, a field of the wrong kind).
class UnreadableRecord : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct WatchedCompanyChanges;

// The name a company is shown and kept under, given the name held and the register's: the
// register decides the name, but a held name that differs from it only in letter case is kept
// (the register writes capitals; the team's "Harbour Lane Ltd" reads better and must not flip
// to capitals when a refresh lands). An empty register name keeps the held one.
QString companyNameToShow(const QString& held, const QString& registerName);

// One company on the shared watch list, keyed by its company number. Immutable: changes are
// made through copyWith().
class WatchedCompany {
public:
    WatchedCompany() = default;
    // The minimal record the places that add a company build; the register refresh fills the rest.
    WatchedCompany(QString companyNumber, QString companyName, QDateTime addedAt,
                   std::optional<QString> status = std::nullopt);

    // The snake_case map held in the box "watchlist" and sent by GET "/watchlist".
    // Throws UnreadableRecord when "company_number" is missing or a field has an impossible kind.
    static WatchedCompany fromMap(const QVariantMap& map);
    // The same record read straight from the CBOR bytes a box stores for such a map, without
    // building the map: what fromMap() gives for the decoded bytes, or the same UnreadableRecord.
    // None when the bytes are no map of plain text keys or are damaged; those are left to the
    // full decoder, which says what is wrong with them.
    static std::optional<WatchedCompany> fromStoredCbor(const QByteArray& cbor);
    QVariantMap toMap() const;
    // The camelCase write body: exactly 19 keys, never the tick, SIC codes or unverified details.
    QJsonObject toBody() const;
    // The write body of a record put back whole (the undo of a removal): the write body and what it
    // leaves out, the tick with its time and author, the validation source, the SIC codes and the
    // unverified details, so nothing the removal took is lost.
    QJsonObject toRestoringBody() const;

    WatchedCompany copyWith(const WatchedCompanyChanges& changes) const;
    ValidationTrust validationTrust() const;

    QString companyNumber;
    QString companyName;
    std::optional<QString> status;
    // Calendar dates of the register: the same day in every time zone.
    std::optional<QDate> accountsNextDue;
    std::optional<QDate> accountsLastMadeUpTo;
    bool accountsOverdue = false;
    QDateTime addedAt;
    std::optional<QDateTime> lastRefreshed;
    std::optional<QString> website;
    std::optional<int> websiteConfidence;
    bool websiteVerified = false;
    std::optional<QString> linkedinUrl;
    std::optional<QString> twitterUrl;
    std::optional<QString> facebookUrl;
    std::optional<QString> instagramUrl;
    std::optional<QString> youtubeUrl;
    std::optional<QString> whatsapp;
    std::optional<QString> notes;
    std::optional<QString> technology;
    QStringList sicCodes;
    bool validated = false;
    std::optional<QDateTime> validatedAt;
    std::optional<QString> validatedBy;
    std::optional<QString> validationSource;
    std::optional<QString> jurisdiction;
    std::optional<QString> registryRef;

    friend bool operator==(const WatchedCompany&, const WatchedCompany&) = default;

private:
    static WatchedCompany fromFields(const std::array<QVariant, 26>& fields);
};

// The fields a copy may change. A plain optional left empty keeps the field (these cannot be
// cleared); a Clearable left out keeps it, given as `cleared` clears it.
struct WatchedCompanyChanges {
    std::optional<QString> companyName;
    std::optional<QString> status;
    std::optional<QDate> accountsNextDue;
    std::optional<QDate> accountsLastMadeUpTo;
    std::optional<bool> accountsOverdue;
    std::optional<QDateTime> lastRefreshed;
    Clearable<QString> website;
    Clearable<int> websiteConfidence;
    std::optional<bool> websiteVerified;
    Clearable<QString> linkedinUrl;
    Clearable<QString> twitterUrl;
    Clearable<QString> facebookUrl;
    Clearable<QString> instagramUrl;
    Clearable<QString> youtubeUrl;
    Clearable<QString> whatsapp;
    Clearable<QString> notes;
    std::optional<bool> validated;
    Clearable<QDateTime> validatedAt;
    Clearable<QString> validatedBy;
};

}  // namespace kelvanto
