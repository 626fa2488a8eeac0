#pragma once

#include "core/util/calendar_date.h"
#include "core/util/json_read.h"
#include "core/util/written_dates.h"
#include "features/company/data/record_reading.h"
#include "features/import/data/import_records.h"

#include <QJsonArray>
#include <QJsonValue>

#include <array>
#include <optional>
#include <string_view>

// A row read field by field, then made from its fields: what the reader of the local map form
// and the hand-written reader of stored rows share. Inline, as they were beside both readers:
// the stored-row reader runs them for every row of an import.
namespace kelvanto::import_row_fields {

// ---- Lenient readers of the local form ----

inline QList<Officer> officersOf(const QJsonValue& v) {
    QList<Officer> out;
    if (!v.isArray()) return out;
    for (const QJsonValue& e : v.toArray())
        if (e.isObject()) out.append(Officer::fromJson(e.toObject()));
    return out;
}

// A contact whose fields have impossible kinds (a confidence in words) is left out rather than
// making the whole row unreadable.
inline QList<CompanyContact> contactsOf(const QJsonValue& v) {
    QList<CompanyContact> out;
    if (!v.isArray()) return out;
    for (const QJsonValue& e : v.toArray()) {
        if (!e.isObject()) continue;
        try {
            out.append(CompanyContact::fromJson(e.toObject()));
        } catch (const RecordTypeError&) {
        }
    }
    return out;
}

// The day of "yyyy-MM-dd", alone or followed by a zero time with no zone, as register dates are
// written here; none for any other text. Read by hand: the general parser made a local time
// first, asking the system zone once more per date.
inline std::optional<QDate> plainDayOf(QStringView s) {
    static constexpr QStringView kZeroTime = u"T00:00:00.000";
    if (s.size() != 10 && s.size() != 19 && s.size() != 23) return std::nullopt;
    if (s.size() > 10 && s.sliced(10) != kZeroTime.first(s.size() - 10)) return std::nullopt;
    return written::writtenDay(s);
}

// The calendar day the text names (in its own zone when it has one), as a local midnight. Where
// the clocks skip that midnight, a text with the time spelt out reads as none, a bare day still
// reads as its (skipped) midnight, as the general parser has them.
inline std::optional<QDateTime> registerDateOfText(const QString& s, LocalMidnights* midnights) {
    if (const std::optional<QDate> day = plainDayOf(s)) {
        QDateTime t = midnights ? midnights->of(*day) : QDateTime(*day, QTime(0, 0));
        if (!t.isValid() && s.size() > 10) return std::nullopt;
        return t;
    }
    const std::optional<QDateTime> t = json::parseDateTime(s);
    if (!t) return std::nullopt;
    return QDateTime(t->date(), QTime(0, 0));
}

inline std::optional<QDateTime> registerDateOf(const QJsonValue& v, LocalMidnights* midnights) {
    if (v.isString()) return registerDateOfText(v.toString(), midnights);
    const std::optional<QDateTime> t = json::optDateValue(v);
    if (!t) return std::nullopt;
    return QDateTime(t->date(), QTime(0, 0));
}

// ---- A row's fields as read ----

// The stored keys in mapKeys() order, each read into its own slot before the row is made.
enum RowField : int {
    kSourceRow,
    kSourceName,
    kSourceTechnology,
    kSourceRegion,
    kStatus,
    kCompanyNumber,
    kCompanyName,
    kCompanyStatus,
    kDateOfCreation,
    kSicCodes,
    kRegisteredOffice,
    kAccountsNextDue,
    kAccountsLastMadeUpTo,
    kAccountsOverdue,
    kOfficers,
    kMatchConfidence,
    kError,
    kProcessedAt,
    kHunterDomain,
    kHunterContacts,
    kHunterCreditsUsed,
    kHunterError,
    kHunterLookedUpAt,
    kRowFieldCount
};
// A field as read: a text kept as the QString it is (making a JSON value of each text cost more
// than the rest of a row), anything else as the JSON value the full decoder makes of it.
// Missing keys read as undefined, as QJsonObject::value() gives them.
struct FieldValue {
    QJsonValue json = QJsonValue(QJsonValue::Undefined);
    QString text;
    bool isText = false;

    void setText(QString t) {
        text = std::move(t);
        isText = true;
        json = QJsonValue(QJsonValue::Undefined);
    }
    void setJson(QJsonValue v) {
        json = std::move(v);
        text = QString();
        isText = false;
    }
    bool present() const { return isText || json::present(json); }
    QJsonValue toJson() const { return isText ? QJsonValue(text) : json; }
};

// The lenient readers of the JSON kit, with texts taken as they are.
inline std::optional<QString> optTextOf(const FieldValue& v) {
    if (v.isText) return v.text;
    return json::optValueText(v.json);
}
inline QString textOf(const FieldValue& v) {
    return v.isText ? v.text : json::textOf(v.json);
}
inline const FieldValue& either(const FieldValue& first, const FieldValue& second) {
    return first.present() ? first : second;
}

inline std::optional<QDateTime> registerDateOf(const FieldValue& v, LocalMidnights* midnights) {
    return v.isText ? registerDateOfText(v.text, midnights) : registerDateOf(v.json, midnights);
}

// A calendar day as json::optCalendarDateValue reads it; the plain forms by hand.
inline std::optional<QDate> calendarDayOf(const FieldValue& v) {
    if (!v.isText) return json::optCalendarDateValue(v.json);
    if (const std::optional<QDate> day = plainDayOf(v.text)) return day;
    return json::parseCalendarDate(v.text);
}

// A time stamp as json::optDateValue reads it, the form stamps are written in here by hand.
inline std::optional<QDateTime> stampOf(const FieldValue& v) {
    if (!v.isText) return json::optDateValue(v.json);
    if (std::optional<QDateTime> t = written::writtenStamp(v.text)) return t;
    return json::parseDateTime(v.text);
}

using RowFields = std::array<FieldValue, kRowFieldCount>;

// The stored keys as their UTF-8 bytes, in mapKeys() order.
inline constexpr std::array<std::string_view, kRowFieldCount> kRowKeys{
    "source_row",
    "source_name",
    "source_technology",
    "source_region",
    "status",
    "company_number",
    "company_name",
    "company_status",
    "date_of_creation",
    "sic_codes",
    "registered_office_address",
    "accounts_next_due",
    "accounts_last_made_up_to",
    "accounts_overdue",
    "officers",
    "match_confidence",
    "error",
    "processed_at",
    "hunter_domain",
    "hunter_contacts",
    "hunter_credits_used",
    "hunter_error",
    "hunter_looked_up_at",
};

// Lists read straight from stored bytes; none where the row holds something else there, which
// the JSON readers then read from its field.
struct DirectLists {
    std::optional<QStringList> sicCodes;
    std::optional<QList<Officer>> officers;
    std::optional<QList<CompanyContact>> contacts;
};

// The row made from its fields, as ImportedCompany::fromJson reads the local form.
inline ImportedCompany fromFields(const RowFields& f, const DirectLists& direct = {},
                                  LocalMidnights* midnights = nullptr) {
    ImportedCompany r;
    r.sourceRow = json::wholeNumber(f[kSourceRow].toJson());
    r.sourceName = textOf(f[kSourceName]);
    r.sourceTechnology = textOf(f[kSourceTechnology]);
    r.sourceRegion = textOf(f[kSourceRegion]);
    r.status = importStatusFromWire(textOf(f[kStatus]));
    r.companyNumber = optTextOf(f[kCompanyNumber]);
    r.companyName = optTextOf(f[kCompanyName]);
    r.companyStatus = optTextOf(f[kCompanyStatus]);
    r.dateOfCreation = registerDateOf(f[kDateOfCreation], midnights);
    r.sicCodes = direct.sicCodes ? *direct.sicCodes : json::textsOf(f[kSicCodes].toJson());
    r.registeredOfficeAddress = optTextOf(f[kRegisteredOffice]);
    r.accountsNextDue = registerDateOf(f[kAccountsNextDue], midnights);
    r.accountsLastMadeUpTo = registerDateOf(f[kAccountsLastMadeUpTo], midnights);
    r.accountsOverdue = !f[kAccountsOverdue].isText && f[kAccountsOverdue].json == QJsonValue(true);
    r.officers = direct.officers ? *direct.officers : officersOf(f[kOfficers].toJson());
    r.matchConfidence = json::fraction(f[kMatchConfidence].toJson());
    r.error = optTextOf(f[kError]);
    r.processedAt = stampOf(f[kProcessedAt]);
    r.hunterDomain = optTextOf(f[kHunterDomain]);
    r.hunterContacts = direct.contacts ? *direct.contacts : contactsOf(f[kHunterContacts].toJson());
    r.hunterCreditsUsed = json::wholeNumber(f[kHunterCreditsUsed].toJson());
    r.hunterError = optTextOf(f[kHunterError]);
    r.hunterLookedUpAt = stampOf(f[kHunterLookedUpAt]);
    return r;
}

}  // namespace kelvanto::import_row_fields
