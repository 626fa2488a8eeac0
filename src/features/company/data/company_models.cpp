/*
 * Converts a company's register records between JSON and plain value structs, and combines
 * accounts figures from two sources. Reading accepts alternative spellings for many keys, while
 * writing uses one fixed set of snake_case keys that the readers also accept, so a stored record
 * can be loaded again. The variant-map forms go through the JSON ones, which keeps a single set of
 * reading rules. For accounts, mergeWith pairs up periods by their made-up date and leaves the
 * gaps within a year to fillNullsFrom.
 */
#include "features/company/data/company_models.h"

#include "core/util/calendar_date.h"
#include "core/util/json_read.h"
#include "core/util/qstr.h"
#include "features/company/data/record_reading.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <map>

namespace kelvanto {

namespace {

using json::either;
using json::optValueText;

// A missing date is written as an explicit JSON null, so the key is present in the stored form
// either way.
QJsonValue dateValue(const std::optional<QDate>& d) {
    return d ? QJsonValue(json::calendarDateText(*d)) : QJsonValue();
}

// The flat form wins whenever it is a string, even an empty one, so an address stored by
// CompanyProfile::toJson comes back unchanged. Otherwise the address parts are joined in postal
// order, and an address without usable parts reads as none.
std::optional<QString> readRegisteredOffice(const QJsonObject& o) {
    const QJsonValue flat = o.value(S("registered_office_address_flat"));
    if (flat.isString()) return flat.toString();
    const QJsonValue address = o.value(S("registered_office_address"));
    if (!address.isObject()) return std::nullopt;
    const QJsonObject a = address.toObject();
    QStringList parts;
    for (const char* key :
         {"address_line_1", "address_line_2", "locality", "region", "postal_code", "country"}) {
        const QJsonValue v = a.value(S(key));
        if (!json::present(v)) continue;
        const QString t = json::valueText(v);
        // Blank parts are dropped so that no stray commas appear: "1 High Street", " " and "Leeds"
        // give "1 High Street, Leeds". The trimming is for this test only; the part is added as it
        // came.
        if (t.trimmed().isEmpty()) continue;
        parts.append(t);
    }
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(S(", "));
}

}  // namespace

// ---- CompanyAccountsDates ----

CompanyAccountsDates CompanyAccountsDates::fromJson(const QJsonObject& o) {
    CompanyAccountsDates d;
    const auto last = record::optObject(o, S("last_accounts"));
    const auto next = record::optObject(o, S("next_accounts"));
    QJsonValue lastDate = last ? last->value(S("made_up_to")) : QJsonValue();
    // The nested date comes first and the flat key is the fallback. The flat key is the one toJson
    // writes, so stored records take this path.
    if (!json::present(lastDate)) lastDate = o.value(S("last_made_up_to"));
    QJsonValue nextDate = next ? next->value(S("period_end_on")) : QJsonValue();
    if (!json::present(nextDate)) nextDate = o.value(S("next_made_up_to"));
    d.lastMadeUpTo = json::optCalendarDateValue(lastDate);
    d.nextDue = json::optCalendarDateValue(o.value(S("next_due")));
    d.nextMadeUpTo = json::optCalendarDateValue(nextDate);
    const QJsonValue overdue = o.value(S("overdue"));
    // Only a JSON true sets the flag; text such as "true" or the number 1 leaves it false.
    d.overdue = overdue.isBool() && overdue.toBool();
    return d;
}

QJsonObject CompanyAccountsDates::toJson() const {
    QJsonObject o;
    o.insert(S("last_made_up_to"), dateValue(lastMadeUpTo));
    o.insert(S("next_due"), dateValue(nextDue));
    o.insert(S("next_made_up_to"), dateValue(nextMadeUpTo));
    o.insert(S("overdue"), overdue);
    return o;
}

// ---- CompanyProfile ----

CompanyProfile CompanyProfile::fromJson(const QJsonObject& o) {
    CompanyProfile p;
    p.companyNumber = optValueText(either(o, S("company_number"), S("companyNumber"))).value_or(QString());
    p.companyName = optValueText(either(o, S("company_name"), S("companyName"))).value_or(QString());
    p.status = optValueText(either(o, S("company_status"), S("status")));
    p.type = optValueText(o.value(S("type")));
    p.dateOfCreation = json::optCalendarDateValue(either(o, S("date_of_creation"), S("dateOfCreation")));
    p.dateOfCessation = json::optCalendarDateValue(either(o, S("date_of_cessation"), S("dateOfCessation")));
    const QJsonValue sic = either(o, S("sic_codes"), S("sicCodes"));
    // Anything but an array leaves the list empty and does not throw.
    if (sic.isArray())
        for (const QJsonValue& v : sic.toArray()) p.sicCodes.append(json::valueText(v));
    p.registeredOffice = readRegisteredOffice(o);
    // A profile without accounts is read from an empty object, which gives no dates and an overdue
    // flag of false.
    p.accounts = CompanyAccountsDates::fromJson(record::optObject(o, S("accounts")).value_or(QJsonObject()));
    return p;
}

QJsonObject CompanyProfile::toJson() const {
    QJsonObject o;
    o.insert(S("company_number"), companyNumber);
    o.insert(S("company_name"), companyName);
    o.insert(S("company_status"), record::nullable(status));
    o.insert(S("type"), record::nullable(type));
    o.insert(S("date_of_creation"), dateValue(dateOfCreation));
    o.insert(S("date_of_cessation"), dateValue(dateOfCessation));
    o.insert(S("sic_codes"), QJsonArray::fromStringList(sicCodes));
    // Left out when there is none, unlike the optional fields above, which are written as null. An
    // empty address is still written, so it stays distinct from a missing one.
    if (registeredOffice) o.insert(S("registered_office_address_flat"), *registeredOffice);
    o.insert(S("accounts"), accounts.toJson());
    return o;
}

// ---- Officer ----

Officer Officer::fromJson(const QJsonObject& o) {
    Officer f;
    f.name = optValueText(o.value(S("name"))).value_or(QString());
    f.role = optValueText(either(o, S("officer_role"), S("role")));
    f.appointedOn = json::optCalendarDateValue(either(o, S("appointed_on"), S("appointedOn")));
    f.resignedOn = json::optCalendarDateValue(either(o, S("resigned_on"), S("resignedOn")));
    f.nationality = optValueText(o.value(S("nationality")));
    f.occupation = optValueText(o.value(S("occupation")));
    return f;
}

// Going through JSON applies the same key spellings and date rules to a stored map as to a
// register reply.
Officer Officer::fromMap(const QVariantMap& m) {
    return fromJson(record::toJsonObject(m));
}

QJsonObject Officer::toJson() const {
    QJsonObject o;
    o.insert(S("name"), name);
    o.insert(S("officer_role"), record::nullable(role));
    o.insert(S("appointed_on"), dateValue(appointedOn));
    o.insert(S("resigned_on"), dateValue(resignedOn));
    o.insert(S("nationality"), record::nullable(nationality));
    o.insert(S("occupation"), record::nullable(occupation));
    return o;
}

QVariantMap Officer::toMap() const {
    return toJson().toVariantMap();
}

// ---- FilingItem ----

FilingItem FilingItem::fromJson(const QJsonObject& o) {
    FilingItem f;
    f.documentId = optValueText(either(o, S("document_id"), S("documentId")));
    // Without an id of its own, the filing takes the last piece of its metadata link: a link
    // ending in "/document/abc123/" gives "abc123", the empty piece after the final slash being
    // skipped. A link with no pieces leaves the id as none.
    if (!f.documentId) {
        const QJsonValue links = o.value(S("links"));
        if (links.isObject()) {
            const QJsonValue meta = links.toObject().value(S("document_metadata"));
            if (meta.isString()) {
                const QStringList pieces = meta.toString().split(QLatin1Char('/'), Qt::SkipEmptyParts);
                if (!pieces.isEmpty()) f.documentId = pieces.last();
            }
        }
    }
    f.date = json::optCalendarDateValue(o.value(S("date")));
    f.category = optValueText(o.value(S("category")));
    f.type = optValueText(o.value(S("type")));
    f.description = optValueText(o.value(S("description"))).value_or(QString());
    return f;
}

QJsonObject FilingItem::toJson() const {
    QJsonObject o;
    // Writes the id already worked out, not the link, so reading the record back does not depend
    // on `links`.
    o.insert(S("document_id"), record::nullable(documentId));
    o.insert(S("date"), dateValue(date));
    o.insert(S("category"), record::nullable(category));
    o.insert(S("type"), record::nullable(type));
    o.insert(S("description"), description);
    return o;
}

// ---- CompanySearchResult ----

CompanySearchResult CompanySearchResult::fromJson(const QJsonObject& o) {
    CompanySearchResult r;
    r.companyNumber = optValueText(either(o, S("company_number"), S("companyNumber"))).value_or(QString());
    // A record without a title can supply its company name instead; with neither, the title is an
    // empty string and not none.
    r.title = optValueText(either(o, S("title"), S("company_name"))).value_or(QString());
    r.status = optValueText(either(o, S("company_status"), S("status")));
    r.addressSnippet = optValueText(o.value(S("address_snippet")));
    r.dateOfCreation = json::optCalendarDateValue(o.value(S("date_of_creation")));
    return r;
}

QJsonObject CompanySearchResult::toJson() const {
    QJsonObject o;
    o.insert(S("company_number"), companyNumber);
    o.insert(S("title"), title);
    o.insert(S("company_status"), record::nullable(status));
    o.insert(S("address_snippet"), record::nullable(addressSnippet));
    o.insert(S("date_of_creation"), dateValue(dateOfCreation));
    return o;
}

// ---- AccountsPeriod ----

AccountsPeriod AccountsPeriod::fromJson(const QJsonObject& o) {
    AccountsPeriod p;
    p.madeUpTo = json::optCalendarDateValue(either(o, S("made_up_to"), S("madeUpTo")));
    p.turnover = json::figure(o.value(S("turnover")));
    p.profitOrLoss = json::figure(either(o, S("profit_or_loss"), S("profitOrLoss")));
    p.netAssets = json::figure(either(o, S("net_assets"), S("netAssets")));
    p.cashAtBank = json::figure(either(o, S("cash_at_bank"), S("cashAtBank")));
    p.shareholdersFunds = json::figure(either(o, S("shareholders_funds"), S("shareholdersFunds")));
    // The head count is read as a double like the money figures and then converted to a whole
    // number; an unreadable one stays none.
    if (const auto staff = json::figure(either(o, S("average_employees"), S("averageEmployees"))))
        p.averageEmployees = json::truncated<qint64>(*staff);
    p.source = optValueText(o.value(S("source")));
    return p;
}

AccountsPeriod AccountsPeriod::fromMap(const QVariantMap& m) {
    return fromJson(record::toJsonObject(m));
}

QJsonObject AccountsPeriod::toJson() const {
    QJsonObject o;
    o.insert(S("made_up_to"), dateValue(madeUpTo));
    o.insert(S("turnover"), record::nullable(turnover));
    o.insert(S("profit_or_loss"), record::nullable(profitOrLoss));
    o.insert(S("net_assets"), record::nullable(netAssets));
    o.insert(S("cash_at_bank"), record::nullable(cashAtBank));
    o.insert(S("shareholders_funds"), record::nullable(shareholdersFunds));
    o.insert(S("average_employees"), record::nullable(averageEmployees));
    o.insert(S("source"), record::nullable(source));
    return o;
}

QVariantMap AccountsPeriod::toMap() const {
    return toJson().toVariantMap();
}

// A missing source equals none of these strings and so is not an estimate. Neither is
// "pdf-pending", which isOcrPending reports separately.
bool AccountsPeriod::isEstimated() const {
    return source == S("pdf") || source == S("pdf-ocr") || source == S("mixed");
}

bool AccountsPeriod::isOcrPending() const {
    return source == S("pdf-pending");
}

// Works on a copy, so neither period changes. With turnover 100 and no net assets here, against
// turnover 120 and net assets 50 in `other`, the result has turnover 100 and net assets 50, and an
// "ixbrl" source becomes "mixed".
AccountsPeriod AccountsPeriod::fillNullsFrom(const AccountsPeriod& other) const {
    AccountsPeriod out = *this;
    bool filled = false;
    // Tests for a missing value and not for zero, so a reported 0 is kept. `filled` is captured by
    // reference and records whether any money figure was taken.
    auto fill = [&filled](std::optional<double>& mine, const std::optional<double>& theirs) {
        if (!mine && theirs) {
            mine = theirs;
            filled = true;
        }
    };
    if (!out.madeUpTo) out.madeUpTo = other.madeUpTo;
    fill(out.turnover, other.turnover);
    fill(out.profitOrLoss, other.profitOrLoss);
    fill(out.netAssets, other.netAssets);
    fill(out.cashAtBank, other.cashAtBank);
    fill(out.shareholdersFunds, other.shareholdersFunds);
    // The head count, like the date above, is copied without setting `filled`, so taking only
    // these does not turn an "ixbrl" year into "mixed".
    if (!out.averageEmployees) out.averageEmployees = other.averageEmployees;
    // Any other source stays as it was, a missing one included; the source of `other` is not
    // copied.
    if (filled && source == S("ixbrl")) out.source = S("mixed");
    return out;
}

// ---- AccountsSummary ----

AccountsSummary AccountsSummary::fromJson(const QJsonObject& o) {
    AccountsSummary s;
    const QJsonValue available = o.value(S("available"));
    s.available = available.isBool() && available.toBool();
    s.currency = optValueText(o.value(S("currency")));
    // Entries that are not objects are skipped, and the rest keep the order in which they were
    // given; no sorting happens here.
    if (const auto periods = record::optArray(o, S("periods")))
        for (const QJsonValue& v : *periods)
            if (v.isObject()) s.periods.append(AccountsPeriod::fromJson(v.toObject()));
    s.note = optValueText(o.value(S("note")));
    return s;
}

AccountsSummary AccountsSummary::fromMap(const QVariantMap& m) {
    return fromJson(record::toJsonObject(m));
}

// Because the note is not written, a summary that carries one does not compare equal after being
// stored and read back.
QJsonObject AccountsSummary::toJson() const {
    QJsonArray list;
    for (const AccountsPeriod& p : periods) list.append(p.toJson());
    QJsonObject o;
    o.insert(S("available"), available);
    o.insert(S("currency"), record::nullable(currency));
    o.insert(S("periods"), list);
    return o;
}

QVariantMap AccountsSummary::toMap() const {
    return toJson().toVariantMap();
}

std::optional<AccountsPeriod> AccountsSummary::latest() const {
    // Takes the first period without comparing dates, so it is the newest only in a list sorted
    // newest first, as mergeWith returns it.
    if (periods.isEmpty()) return std::nullopt;
    return periods.first();
}

// Folds both lists into one period per made-up date. With 2023 and 2021 here and 2023 and 2022 in
// `other`, the result is 2023, 2022, 2021, where 2023 keeps this summary's figures and takes only
// its blanks from `other`.
AccountsSummary AccountsSummary::mergeWith(const AccountsSummary& other) const {
    // Insertion-ordered map from the made-up date's ISO text to the period.
    QStringList order;
    // The hash has no order of its own, so `order` remembers when each date was first seen.
    QHash<QString, AccountsPeriod> byKey;
    auto take = [&](const AccountsPeriod& p) {
        // A period without a date has no key to pair it by and is left out of the result. The sort
        // below depends on this, as it dereferences each date.
        if (!p.madeUpTo) return;
        const QString key = json::calendarDateText(*p.madeUpTo);
        // A date repeated within one list is folded the same way: the earlier entry keeps its
        // figures and the later one fills its gaps.
        auto it = byKey.find(key);
        if (it != byKey.end()) {
            *it = it->fillNullsFrom(p);
        } else {
            order.append(key);
            byKey.insert(key, p);
        }
    };
    // This summary's periods must go in first, because whichever period arrives first for a date
    // wins; swapping the two loops would let `other` override it.
    for (const AccountsPeriod& p : periods) take(p);
    for (const AccountsPeriod& p : other.periods) take(p);

    AccountsSummary out;
    for (const QString& key : order) out.periods.append(byKey.value(key));
    std::stable_sort(
        out.periods.begin(), out.periods.end(),
        [](const AccountsPeriod& a, const AccountsPeriod& b) { return *a.madeUpTo > *b.madeUpTo; });
    // Either side's flag is enough even when no dated period remains, and a remaining period makes
    // the result available even if both flags were false.
    out.available = !out.periods.isEmpty() || available || other.available;
    out.currency = currency ? currency : other.currency;
    // A note on either side is dropped, so the merged summary gives no reason for missing figures.
    out.note = std::nullopt;
    return out;
}

}  // namespace kelvanto
