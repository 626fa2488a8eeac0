#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The contact lists as the client holds them: lists and their members, the held companies with
// their contacts and shared flags, the unsubscribe groups and the results of an import. Every model
// is read from a reply object with the strict reader (core/util/strict_json.h) and throws its
// ReplyFormatError on a wrong shape.
namespace kelvanto {

struct ContactList {
    qint64 listId = 0;
    QString name;
    std::optional<QString> description;
    QString ownerUid;
    std::optional<QString> ownerEmail;
    qint64 count = 0;  // members
    bool system = false;
    std::optional<qint64> unsubGroupId;  // the bound unsubscribe group's groupId
    std::optional<QString> unsubGroupName;

    static ContactList fromJson(const QJsonObject& json);
    // A list known only by its id: a new one not yet seen in a reply, or an id no loaded list has.
    static ContactList withId(qint64 listId, const QString& name);

    bool operator==(const ContactList&) const = default;
};

// The joined first and last names that are not blank, trimmed; the address when that is empty.
QString contactDisplayName(const std::optional<QString>& firstName, const std::optional<QString>& lastName,
                           const QString& email);
// The company name, untrimmed, when it is not blank; otherwise "No. " and the number.
QString companyDisplayName(const std::optional<QString>& companyName, const QString& companyNumber);

struct ContactListMember {
    QString companyNumber;
    std::optional<QString> companyName;
    QString email;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> position;  // job title
    bool validated = false;
    bool targetProspect = false;

    static ContactListMember fromJson(const QJsonObject& json);
    QString displayName() const { return contactDisplayName(firstName, lastName, email); }
    QString companyDisplay() const { return companyDisplayName(companyName, companyNumber); }

    bool operator==(const ContactListMember&) const = default;
};

// One contact of a held company. The Company Contacts screen changes `validated`, `targetProspect`
// and `listIds` in place while the backend is asked, and puts them back when it refuses; `listIds`
// is then always replaced by a new list, never altered in place.
struct CompanyContactRow {
    QString email;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> position;  // job title
    bool validated = false;
    bool targetProspect = false;
    QList<qint64> listIds;  // the lists the contact is in, in reply order

    static CompanyContactRow fromJson(const QJsonObject& json);
    QString displayName() const { return contactDisplayName(firstName, lastName, email); }

    bool operator==(const CompanyContactRow&) const = default;
};

struct CompanyWithContacts {
    QString companyNumber;
    std::optional<QString> companyName;
    std::optional<QString> companyStatus;  // as the backend holds it; none or empty until fetched
    QList<CompanyContactRow> contacts;     // in reply order; may be empty

    static CompanyWithContacts fromJson(const QJsonObject& json);
    QString displayName() const { return companyDisplayName(companyName, companyNumber); }

    bool operator==(const CompanyWithContacts&) const = default;
};

// An unsubscribe group mirrored from the mailing service.
struct UnsubGroup {
    qint64 groupId = 0;
    std::optional<qint64> sendgridId;  // the group's id at the mailing service; carried, not shown
    QString name;
    std::optional<QString> description;
    bool active = true;  // false once the group has gone from the mailing service
    qint64 unsubCount = 0;
    qint64 listCount = 0;

    static UnsubGroup fromJson(const QJsonObject& json);
    bool operator==(const UnsubGroup&) const = default;
};

// One contact to import.
struct ImportContactEntry {
    QString email;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> position;
    std::optional<QString> organisation;

    // The request object: the address always, the other values only when present (an empty text
    // is still sent).
    QJsonObject toJson() const;
    bool operator==(const ImportContactEntry&) const = default;
};

struct ImportMatch {
    QString email;
    QString companyNumber;
    bool watched = false;

    static ImportMatch fromJson(const QJsonObject& json);
    bool operator==(const ImportMatch&) const = default;
};

struct ContactImportResult {
    QList<ImportMatch> matched;  // reply order
    QStringList unmatched;       // addresses no company was found for, reply order

    static ContactImportResult fromJson(const QJsonObject& json);
    bool operator==(const ContactImportResult&) const = default;
};

// People kept from every mailing only because they left one unsubscribe group.
struct WronglySuppressedReport {
    qint64 affected = 0;
    QStringList samples;  // some of their addresses

    static WronglySuppressedReport fromJson(const QJsonObject& json);
    bool operator==(const WronglySuppressedReport&) const = default;
};

struct UnsubGroupSync {
    qint64 updated = 0;      // groups read from the mailing service
    qint64 deactivated = 0;  // groups gone from it, kept here marked inactive

    static UnsubGroupSync fromJson(const QJsonObject& json);
    bool operator==(const UnsubGroupSync&) const = default;
};

}  // namespace kelvanto
