#pragma once

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The public register records of a company. Readers take the register's snake_case keys and
// the backend's camelCase keys; a key that must hold an object or a list and holds something
// else throws RecordTypeError; unparsable dates and figures read as none. Every date here is a
// calendar date (core/util/calendar_date.h).
namespace kelvanto {

struct CompanyAccountsDates {
    std::optional<QDate> lastMadeUpTo;
    std::optional<QDate> nextDue;
    std::optional<QDate> nextMadeUpTo;
    bool overdue = false;

    // The register's flag, or the next due date has passed by `today`: the flag lags behind.
    bool overdueOn(const QDate& today) const { return overdue || (nextDue && today.isValid() && *nextDue < today); }

    static CompanyAccountsDates fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
    bool operator==(const CompanyAccountsDates&) const = default;
};

struct CompanyProfile {
    QString companyNumber;
    QString companyName;
    std::optional<QString> status;
    std::optional<QString> type;
    std::optional<QDate> dateOfCreation;
    std::optional<QDate> dateOfCessation;
    QStringList sicCodes;
    std::optional<QString> registeredOffice;  // one line; "" when the register sent an empty flat form
    CompanyAccountsDates accounts;

    static CompanyProfile fromJson(const QJsonObject& o);
    // The register's own form, which fromJson reads back to an equal profile.
    QJsonObject toJson() const;
    bool operator==(const CompanyProfile&) const = default;
};

struct Officer {
    QString name;
    std::optional<QString> role;
    std::optional<QDate> appointedOn;
    std::optional<QDate> resignedOn;
    std::optional<QString> nationality;
    std::optional<QString> occupation;

    static Officer fromJson(const QJsonObject& o);
    static Officer fromMap(const QVariantMap& m);
    QJsonObject toJson() const;  // the stored form, as JSON
    QVariantMap toMap()
        const;  // "name", "officer_role", "appointed_on", "resigned_on", "nationality", "occupation"
    bool operator==(const Officer&) const = default;
};

struct FilingItem {
    std::optional<QString> documentId;
    std::optional<QDate> date;
    std::optional<QString> category;
    std::optional<QString> type;
    QString description;

    static FilingItem fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
    bool hasDocument() const { return documentId && !documentId->isEmpty(); }
    bool operator==(const FilingItem&) const = default;
};

struct CompanySearchResult {
    QString companyNumber;
    QString title;
    std::optional<QString> status;
    std::optional<QString> addressSnippet;
    std::optional<QDate> dateOfCreation;

    static CompanySearchResult fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
    bool operator==(const CompanySearchResult&) const = default;
};

// The figures of one financial year.
struct AccountsPeriod {
    std::optional<QDate> madeUpTo;
    std::optional<double> turnover;
    std::optional<double> profitOrLoss;
    std::optional<double> netAssets;
    std::optional<double> cashAtBank;
    std::optional<double> shareholdersFunds;
    std::optional<qint64> averageEmployees;
    // "ixbrl", "pdf", "pdf-ocr", "mixed" or "pdf-pending"
    std::optional<QString> source;

    static AccountsPeriod fromJson(const QJsonObject& o);
    static AccountsPeriod fromMap(const QVariantMap& m);
    QJsonObject toJson() const;
    QVariantMap toMap() const;

    // Figures read from a PDF, wholly or in part.
    bool isEstimated() const;
    bool isOcrPending() const;
    // The receiver's values, with its blanks filled from `other`; a tagged ("ixbrl") year that
    // took at least one money figure becomes "mixed".
    AccountsPeriod fillNullsFrom(const AccountsPeriod& other) const;
    bool operator==(const AccountsPeriod&) const = default;
};

struct AccountsSummary {
    bool available = false;
    std::optional<QString> currency;
    QList<AccountsPeriod> periods;
    std::optional<QString> note;  // the backend's reason when no figures could be given; never stored

    static AccountsSummary fromJson(const QJsonObject& o);
    static AccountsSummary fromMap(const QVariantMap& m);
    QJsonObject toJson() const;  // the stored form: no note
    QVariantMap toMap() const;

    std::optional<AccountsPeriod> latest() const;
    // Year by year: the receiver's figures win, the other's fill its blanks; newest year first.
    AccountsSummary mergeWith(const AccountsSummary& other) const;
    bool operator==(const AccountsSummary&) const = default;
};

}  // namespace kelvanto
