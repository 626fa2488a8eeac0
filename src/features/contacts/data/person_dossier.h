#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Everything the backend holds about one person, gathered by any of their addresses, as the contact
// page shows it. Read with the strict reader: one value of the wrong kind fails the whole dossier
// with a ReplyFormatError, so the page never shows half of one. Where the backend sends text, a
// value of another kind fails too, except for the few fields read as "any value's text".
namespace kelvanto {

// The tab the contact page opens on; the order is the tab bar's.
enum class ContactTab { overview, email, pipeline, lists, data };

// "overview", "email"… and back; an unknown name gives the overview.
QString contactTabName(ContactTab tab);
ContactTab contactTabFromName(const QString& name);

struct PersonTotals {
    qint64 opens = 0;
    qint64 clicks = 0;
    bool bounced = false;
    bool unsubscribed = false;
    qint64 openLeads = 0;
    qint64 openDeals = 0;

    static PersonTotals fromJson(const QJsonObject& json);
};

// The person as held under one company.
struct PersonCompanyContext {
    QString companyNumber;
    std::optional<QString> companyName;
    std::optional<QString> position;
    std::optional<QString> phoneNumber;
    std::optional<QString> linkedinUrl;
    std::optional<QString> twitterUrl;
    std::optional<qint64> confidence;  // per cent
    std::optional<QString> verificationStatus;
    bool isManual = false;
    bool validated = false;
    bool targetProspect = false;
    std::optional<qint64> leadScore;
    qint64 openCount = 0;
    qint64 clickCount = 0;

    static PersonCompanyContext fromJson(const QJsonObject& json);
};

// One e-mail event ("open", "click", "bounce"…).
struct PersonEvent {
    QString eventType;
    std::optional<QString> eventAt;
    std::optional<QString> url;
    std::optional<QString> reason;
    std::optional<QString> campaign;
    bool isMachine = false;  // looks automated (a security scanner), not a person

    static PersonEvent fromJson(const QJsonObject& json);
};

struct PersonLead {
    qint64 leadId = 0;
    std::optional<QString> title;
    std::optional<QString> status;
    std::optional<QString> stageName;
    std::optional<QString> companyName;
    bool attention = false;
    std::optional<QString> updatedAt;

    // Still being worked: open or snoozed.
    bool isLive() const;

    static PersonLead fromJson(const QJsonObject& json);
};

struct PersonDeal {
    qint64 dealId = 0;
    std::optional<QString> title;
    std::optional<QString> status;
    std::optional<QString> stageName;
    std::optional<QString> companyName;
    std::optional<double> dealValue;  // pounds, as sent

    bool isOpen() const;

    static PersonDeal fromJson(const QJsonObject& json);
};

// An earlier call, meeting or note brought in from the previous CRM.
struct PersonHistoryItem {
    std::optional<QString> activityType;
    std::optional<QString> subject;
    std::optional<QString> activityAt;

    static PersonHistoryItem fromJson(const QJsonObject& json);
};

struct PersonListMembership {
    qint64 listId = 0;
    std::optional<QString> name;
    std::optional<QString> addedAt;

    static PersonListMembership fromJson(const QJsonObject& json);
};

struct PersonUnsubGroup {
    qint64 groupId = 0;
    std::optional<QString> name;
    std::optional<QString> source;
    std::optional<QString> unsubbedAt;

    static PersonUnsubGroup fromJson(const QJsonObject& json);
};

// Engagement recorded against the bare address before it was held as a contact.
struct PersonSignal {
    qint64 openCount = 0;
    qint64 clickCount = 0;
    qint64 bounceCount = 0;
    std::optional<QString> lastCampaign;
    std::optional<QString> lastSeen;

    static PersonSignal fromJson(const QJsonObject& json);
};

// The address's row in the global contact list.
struct PersonStaged {
    std::optional<QString> fullName;
    std::optional<QString> organisation;
    std::optional<QString> position;
    std::optional<QString> phoneWork;
    std::optional<QString> phoneMobile;
    std::optional<QString> phoneOther;
    std::optional<QString> status;
    std::optional<QString> suppressReason;  // absent unless excluded from mailshots
    std::optional<QString> suppressedAt;
    std::optional<QString> suppressNote;
    std::optional<QString> sourceFileName;
    std::optional<QString> uploadedAt;

    static PersonStaged fromJson(const QJsonObject& json);
};

struct PersonDossier {
    QString email;  // the address the dossier was asked for
    std::optional<qint64> personId;
    QStringList emails;
    std::optional<QString> displayName;
    QList<PersonCompanyContext> companies;
    QList<PersonEvent> events;  // newest first, as sent
    QList<PersonLead> leads;
    QList<PersonDeal> deals;
    QList<PersonHistoryItem> history;
    QList<PersonListMembership> lists;
    QList<PersonUnsubGroup> unsubGroups;
    std::optional<PersonSignal> signal;
    std::optional<PersonStaged> staged;
    PersonTotals totals;

    // The display name trimmed, or the address when that leaves nothing.
    QString name() const;
    bool hasMultipleAddresses() const { return emails.size() > 1; }

    static PersonDossier fromJson(const QJsonObject& json);
};

}  // namespace kelvanto
