/*
 * Turns the backend's JSON for VAT checks, company activities and activity counts into typed
 * records, and writes the first two back as JSON. Reading is lenient for text, where a missing
 * value stays empty or takes a default, and strict for numbers, where a wrong type throws. The
 * activity record also derives its title and whether it is overdue, and the counts can be put back
 * into the key order of the reply's text, which the parsed object loses.
 */
#include "features/company/data/activity_models.h"

#include "core/util/clock.h"
#include "core/util/json_key_order.h"
#include "core/util/json_read.h"
#include "core/util/qstr.h"
#include "features/company/data/record_reading.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace kelvanto {

namespace {
// A flag counts as set for the JSON value true alone: 1, "true", null and a missing key give
// false.
bool isTrue(const QJsonValue& v) {
    return v.isBool() && v.toBool();
}
}  // namespace

// These words must match the ones VatCheckResult::fromJson compares with, or a stored result would
// read back as an error.
QString vatOutcomeName(VatOutcome outcome) {
    switch (outcome) {
        case VatOutcome::approved:
            return S("approved");
        case VatOutcome::notFound:
            return S("notFound");
        case VatOutcome::invalidFormat:
            return S("invalidFormat");
        // Leaves the switch for the shared return, which also covers a value outside the
        // enumeration. With no default label, a compiler can warn when a new enumerator is not
        // handled.
        case VatOutcome::error:
            break;
    }
    return S("error");
}

VatCheckResult VatCheckResult::fromJson(const QJsonObject& o) {
    VatCheckResult r;
    // A missing, non-text or unknown outcome keeps the record's initial value, error, so an
    // unfamiliar word is never taken for an approval.
    const QJsonValue outcome = o.value(S("outcome"));
    if (outcome.isString()) {
        const QString w = outcome.toString();
        if (w == S("approved"))
            r.outcome = VatOutcome::approved;
        else if (w == S("notFound"))
            r.outcome = VatOutcome::notFound;
        else if (w == S("invalidFormat"))
            r.outcome = VatOutcome::invalidFormat;
    }
    r.name = json::optValueText(o.value(S("name")));
    r.address = json::optValueText(o.value(S("address")));
    r.consultationNumber = json::optValueText(o.value(S("consultationNumber")));
    r.processingDate = json::optValueText(o.value(S("processingDate")));
    r.statusText = json::optValueText(o.value(S("statusText")));
    r.errorMessage = json::optValueText(o.value(S("errorMessage")));
    return r;
}

QJsonObject VatCheckResult::toJson() const {
    QJsonObject o;
    o.insert(S("outcome"), vatOutcomeName(outcome));
    o.insert(S("name"), record::nullable(name));
    o.insert(S("address"), record::nullable(address));
    o.insert(S("consultationNumber"), record::nullable(consultationNumber));
    o.insert(S("processingDate"), record::nullable(processingDate));
    o.insert(S("statusText"), record::nullable(statusText));
    o.insert(S("errorMessage"), record::nullable(errorMessage));
    return o;
}

CompanyActivity CompanyActivity::fromJson(const QJsonObject& o) {
    CompanyActivity a;
    const auto id = record::strictInt(o.value(S("activityId")), S("activityId"));
    // The id is the one field without a fallback: setActivityDone addresses an activity by it, so
    // a record lacking it is refused instead of keeping the initial 0.
    if (!id) throw RecordTypeError("An activity has no \"activityId\".");
    a.activityId = *id;
    a.companyNumber = json::optValueText(o.value(S("companyNumber"))).value_or(QString());
    // The same default as the field's own, so displayTitle still has a word to show when the reply
    // names no type and there is no subject or body.
    a.activityType = json::optValueText(o.value(S("activityType"))).value_or(S("note"));
    a.subject = json::optValueText(o.value(S("subject")));
    a.body = json::optValueText(o.value(S("body")));
    a.link = json::optValueText(o.value(S("link")));
    a.activityAt = json::optValueText(o.value(S("activityAt")));
    a.done = isTrue(o.value(S("done")));
    a.dueAt = json::optValueText(o.value(S("dueAt")));
    a.doneAt = json::optValueText(o.value(S("doneAt")));
    // Stays empty when absent, which keeps an unknown duration apart from one of 0 minutes.
    a.durationMin = record::strictInt(o.value(S("durationMin")), S("durationMin"));
    a.actorName = json::optValueText(o.value(S("actorName")));
    a.assignedName = json::optValueText(o.value(S("assignedName")));
    a.dealId = record::strictInt(o.value(S("dealId")), S("dealId"));
    a.leadId = record::strictInt(o.value(S("leadId")), S("leadId"));
    a.contactEmail = json::optValueText(o.value(S("contactEmail")));
    a.contactName = json::optValueText(o.value(S("contactName")));
    a.source = json::optValueText(o.value(S("source")));
    a.imported = isTrue(o.value(S("imported")));
    return a;
}

QJsonObject CompanyActivity::toJson() const {
    QJsonObject o;
    o.insert(S("activityId"), activityId);
    o.insert(S("companyNumber"), companyNumber);
    o.insert(S("activityType"), activityType);
    o.insert(S("subject"), record::nullable(subject));
    o.insert(S("body"), record::nullable(body));
    o.insert(S("link"), record::nullable(link));
    o.insert(S("activityAt"), record::nullable(activityAt));
    o.insert(S("done"), done);
    o.insert(S("dueAt"), record::nullable(dueAt));
    o.insert(S("doneAt"), record::nullable(doneAt));
    o.insert(S("durationMin"), record::nullable(durationMin));
    o.insert(S("actorName"), record::nullable(actorName));
    o.insert(S("assignedName"), record::nullable(assignedName));
    o.insert(S("dealId"), record::nullable(dealId));
    o.insert(S("leadId"), record::nullable(leadId));
    o.insert(S("contactEmail"), record::nullable(contactEmail));
    o.insert(S("contactName"), record::nullable(contactName));
    o.insert(S("source"), record::nullable(source));
    o.insert(S("imported"), imported);
    return o;
}

// Falls back from subject to body to activity type, skipping a text of nothing but blanks.
QString CompanyActivity::displayTitle() const {
    const QString s = subject.value_or(QString()).trimmed();
    if (!s.isEmpty()) return s;
    QString b = body.value_or(QString()).trimmed();
    if (b.isEmpty()) return activityType;
    // Runs of blanks and line breaks become one space, so "Call\n\n back" gives "Call back". The
    // text is trimmed already, so no space is left at either end.
    static const QRegularExpression space(S("\\s+"));
    b.replace(space, S(" "));
    // Measured after the blanks are collapsed: a body of 130 characters gives its first 100 and an
    // ellipsis, 101 in all, while one of exactly 100 is shown whole.
    if (b.size() > 100) return b.left(100) + QChar(0x2026);
    return b;
}

std::optional<QDateTime> CompanyActivity::due() const {
    if (!dueAt) return std::nullopt;
    return json::parseDateTime(*dueAt);
}

bool CompanyActivity::overdue() const {
    // A finished activity is not overdue, however old its due time.
    if (done) return false;
    const auto d = due();
    // No due time means not overdue, and a due time equal to the current moment is not overdue
    // yet.
    return d && *d < Clock::now();
}

// A missing list gives an empty page, but one activity that cannot be read throws and fails the
// whole page. The total comes from the reply, not from the list's length, as the list may be a
// slice.
CompanyActivityPage CompanyActivityPage::fromJson(const QJsonObject& o) {
    CompanyActivityPage p;
    if (const auto list = record::optArray(o, S("activities")))
        for (const QJsonValue& v : *list)
            p.activities.append(CompanyActivity::fromJson(record::asObject(v, S("activities"))));
    p.total = record::strictInt(o.value(S("total")), S("total")).value_or(0);
    return p;
}

CompanyActivityCounts CompanyActivityCounts::fromJson(const QJsonObject& o) {
    CompanyActivityCounts c;
    if (const auto byType = record::optObject(o, S("byType"))) {
        // The key doubles as the field name handed to strictInt, since the types are data and not
        // a fixed set. A type without a number counts as 0.
        for (auto it = byType->begin(); it != byType->end(); ++it)
            c.byType.append({it.key(), record::strictInt(it.value(), it.key()).value_or(0)});
    }
    c.total = record::strictInt(o.value(S("total")), S("total")).value_or(0);
    c.open = record::strictInt(o.value(S("open")), S("open")).value_or(0);
    return c;
}

// Reads the reply twice: once as JSON for the values, once as text for the order of the types.
CompanyActivityCounts CompanyActivityCounts::fromReply(const QByteArray& reply) {
    QJsonValue value;  // an empty reply reads as null, as every other reply does
    if (!reply.trimmed().isEmpty()) {
        QJsonParseError error;
        const QJsonDocument d = QJsonDocument::fromJson(reply, &error);
        if (error.error != QJsonParseError::NoError)
            throw std::runtime_error("The server's reply could not be read.");
        if (d.isObject()) value = d.object();
        // An array is passed on so that asObject refuses it as a wrong type, not as unreadable
        // JSON.
        if (d.isArray()) value = d.array();
    }
    CompanyActivityCounts c = fromJson(record::asObject(value, S("reply")));
    const std::optional<QStringList> order = json::memberKeysInOrder(reply, S("byType"));
    // When the text yields no order, or a different number of keys than were parsed, the sorted
    // list stands, so no type is lost or repeated.
    if (!order || order->size() != c.byType.size()) return c;
    // For "byType" {"note": 3, "call": 2} the parsed list is call 2, note 3; looking the counts up
    // in text order gives note 3, call 2.
    QHash<QString, qint64> counts;
    for (const auto& [type, n] : c.byType) counts.insert(type, n);
    c.byType.clear();
    for (const QString& type : *order) c.byType.append({type, counts.value(type)});
    return c;
}

// The comparison is exact, including letter case, and a type the reply did not list counts as 0.
qint64 CompanyActivityCounts::count(const QString& type) const {
    for (const auto& [k, v] : byType)
        if (k == type) return v;
    return 0;
}

}  // namespace kelvanto
