#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

// E-mail contacts known for a company. Readers throw RecordTypeError when "contacts" or
// "sources" is not a list, or a count or confidence is not a number.
namespace kelvanto {

// A web page on which an address was seen.
struct ContactSource {
    std::optional<QString> domain;
    std::optional<QString> uri;
    std::optional<QString> extractedOn;
    std::optional<QString> lastSeenOn;
    std::optional<bool> stillOnPage;

    static ContactSource fromJson(const QJsonObject& o);
    QJsonObject toJson() const;  // the local (snake_case) form
    QVariantMap toMap() const;
    bool operator==(const ContactSource&) const = default;
};

struct CompanyContact {
    QString email;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> position;
    std::optional<QString> department;
    std::optional<QString> seniority;
    std::optional<qint64> confidence;  // 0–100
    std::optional<QString> type;
    std::optional<QString> verificationStatus;
    std::optional<QString> linkedin;
    std::optional<QString> twitter;
    std::optional<QString> phoneNumber;
    QList<ContactSource> sources;
    bool isManual = false;  // added by a user, kept through every later lookup

    static CompanyContact fromJson(const QJsonObject& o);
    QJsonObject toJson() const;  // the local (snake_case) form
    QVariantMap toMap() const;
    // The backend's (camelCase) form, every key present, sources in their local form.
    QJsonObject toBackendJson() const;

    QString fullName() const;
    std::optional<QString> linkedinUrl() const;
    std::optional<QString> twitterUrl() const;
    // The address trimmed and lower-cased: two contacts with one key are one person.
    QString key() const { return email.trimmed().toLower(); }
    bool operator==(const CompanyContact&) const = default;
};

struct CompanyContacts {
    std::optional<QString> domain;
    std::optional<QString> organisation;
    QList<CompanyContact> contacts;
    qint64 creditsUsed = 0;
    std::optional<qint64> creditsRemaining;
    std::optional<QString> resetDate;
    std::optional<QDateTime> fetchedAt;

    // A missing "fetched_at" stamps the record with the time of reading.
    static CompanyContacts fromJson(const QJsonObject& o);
    static CompanyContacts fromMap(const QVariantMap& m);
    QJsonObject toJson() const;  // the local (snake_case) form
    QVariantMap toMap() const;

    QList<CompanyContact> manualContacts() const;
    bool operator==(const CompanyContacts&) const = default;
};

// An address given by hand that cannot be an e-mail address; refused before anything is saved.
class InvalidEmailAddress : public std::invalid_argument {
public:
    InvalidEmailAddress();  // "That doesn’t look like an email address."
};

// Something, "@", something, ".", something, with no blank and no second "@" (the address trimmed).
bool looksLikeEmailAddress(const QString& address);

// The finder credits of all users this month.
struct HunterUsage {
    qint64 used = 0;
    std::optional<qint64> cap;
    qint64 remaining = 0;
    std::optional<QString> resetDate;

    static HunterUsage fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
    bool operator==(const HunterUsage&) const = default;
};

// The outcome of spending surplus finder credits.
struct SurplusResult {
    bool ran = false;
    QString reason;
    qint64 creditsSpent = 0;
    qint64 creditsRemaining = 0;
    std::optional<QString> resetDate;
    qint64 leadPeople = 0;
    qint64 dealPeople = 0;
    qint64 companiesSearched = 0;
    qint64 companiesRechecked = 0;
    qint64 emailsFound = 0;

    static SurplusResult fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
    bool operator==(const SurplusResult&) const = default;
};

}  // namespace kelvanto
