/*
 * Turns the JSON objects of engagement and SendGrid replies into plain value structs, and works
 * out the few figures derived from them. The contact, recipient, link and time bucket readers go
 * through the engagement_read helpers, the SendGrid ones mainly through the strict helpers. Both
 * SendgridStats and CampaignMatrixRow fill their metric hash through metricCounts, so a count
 * reads the same in either. The readers share no state and need no order of calls.
 */
#include "features/sendgrid/data/sendgrid_models.h"

#include "core/util/json_read.h"
#include "core/util/strict_json.h"
#include "features/engagement/data/engagement_read.h"

namespace kelvanto {

using namespace Qt::StringLiterals;
namespace rd = engagement_read;

QString TopContact::displayName() const {
    return rd::displayName(contactName, email);
}

TopContact TopContact::fromJson(const QJsonObject& o) {
    TopContact c;
    c.email = rd::string(o, u"email"_s);
    c.contactName = rd::contactName(o);
    c.companyNumber = rd::optString(o, u"companyNumber"_s);
    c.companyName = rd::optString(o, u"companyName"_s);
    c.position = rd::optString(o, u"position"_s);
    // The scores stay optional so that "no score" differs from a score of 0, while the open and
    // click counts below fall back to 0.
    c.leadScore = rd::optCount(o, u"leadScore"_s);
    c.engagementScore = rd::optCount(o, u"engagementScore"_s);
    c.openCount = rd::count(o, u"openCount"_s);
    c.clickCount = rd::count(o, u"clickCount"_s);
    return c;
}

QString CampaignRecipient::displayName() const {
    return rd::displayName(contactName, email);
}

CampaignRecipient CampaignRecipient::fromJson(const QJsonObject& o) {
    CampaignRecipient r;
    r.email = rd::string(o, u"email"_s);
    r.contactName = rd::contactName(o);
    r.companyNumber = rd::optString(o, u"companyNumber"_s);
    r.companyName = rd::optString(o, u"companyName"_s);
    r.leadScore = rd::optCount(o, u"leadScore"_s);
    r.eventCount = rd::count(o, u"eventCount"_s);
    r.opens = rd::count(o, u"opens"_s);
    r.clicks = rd::count(o, u"clicks"_s);
    r.bounces = rd::count(o, u"bounces"_s);
    r.lastAt = rd::optString(o, u"lastAt"_s);
    // Counts the model does not hold must still be numbers when present.
    rd::optCount(o, u"delivereds"_s);
    return r;
}

CampaignLink CampaignLink::fromJson(const QJsonObject& o) {
    CampaignLink l;
    l.url = rd::string(o, u"url"_s);
    l.totalClicks = rd::count(o, u"totalClicks"_s);
    l.uniqueClicks = rd::count(o, u"uniqueClicks"_s);
    l.rawClicks = rd::count(o, u"rawClicks"_s);
    // Called for its type check alone, like "delivereds" in CampaignRecipient: the result is
    // dropped, but a value of the wrong type still fails the read.
    rd::optCount(o, u"rawUnique"_s);
    return l;
}

EngagementPoint EngagementPoint::fromJson(const QJsonObject& o) {
    EngagementPoint p;
    p.bucket = rd::string(o, u"bucket"_s);
    p.opens = rd::count(o, u"opens"_s);
    p.clicks = rd::count(o, u"clicks"_s);
    return p;
}

namespace {

// Metric name → count: numbers cut to whole numbers, null read as 0, anything else fails.
QHash<QString, qint64> metricCounts(const QJsonObject& o) {
    QHash<QString, qint64> out;
    out.reserve(o.size());
    for (auto it = o.begin(); it != o.end(); ++it) {
        // Null is tested first and stored as 0, so {"requests": 120, "blocks": null} gives two
        // entries, 120 and 0. Lookups can't tell that 0 from a missing key, but operator== on the
        // hash can.
        out.insert(it.key(), it.value().isNull() ? 0 : strict::integer(o, it.key(), 0));
    }
    return out;
}

}  // namespace

std::optional<double> SendgridStats::rate(const QString& metric) const {
    const qint64 requests = get(u"requests"_s);
    // Guards the division. With 200 requests and 190 delivered the rate is 95.0; a metric missing
    // from the totals gives 0.0, not none.
    if (requests <= 0) return std::nullopt;
    return double(get(metric)) * 100.0 / double(requests);
}

SendgridStats SendgridStats::fromTotals(const QJsonObject& totals) {
    SendgridStats s;
    s.totals = metricCounts(totals);
    return s;
}

CampaignMatrixRow CampaignMatrixRow::fromJson(const QJsonObject& o) {
    CampaignMatrixRow r;
    const QJsonObject verified = strict::objectOrEmpty(o, u"verified"_s);
    r.id = strict::text(o, u"id"_s);
    r.name = strict::text(o, u"name"_s);
    r.status = strict::text(o, u"status"_s);
    // Kept as text, so a time that can't be parsed doesn't fail the row here; the workbook export
    // parses it later.
    r.sendAt = strict::optText(o, u"sendAt"_s);
    const QJsonObject stats = strict::objectOrEmpty(o, u"stats"_s);
    // metricCounts sees only the nested object, so the error is rethrown with the enclosing key
    // added.
    try {
        r.stats = metricCounts(stats);
    } catch (const strict::ReplyFormatError& e) {
        throw e.within(u"stats"_s);
    }
    try {
        // Absent must not become 0 here: the export writes 0 as a number but leaves a blank cell
        // for an absent figure.
        r.verifiedOpens = strict::optInt(verified, u"opens"_s);
        r.verifiedClicks = strict::optInt(verified, u"clicks"_s);
    } catch (const strict::ReplyFormatError& e) {
        throw e.within(u"verified"_s);
    }
    return r;
}

SendgridCampaign SendgridCampaign::fromJson(const QJsonObject& o) {
    SendgridCampaign c;
    c.id = strict::text(o, u"id"_s);
    c.name = strict::text(o, u"name"_s);
    c.status = strict::text(o, u"status"_s);
    c.sendAt = strict::optText(o, u"sendAt"_s);
    return c;
}

SendgridStatus SendgridStatus::fromJson(const QJsonObject& o) {
    SendgridStatus s;
    // Read without failing: a field of another type reads as none (a flag as false).
    s.configured = strict::flag(o, u"configured"_s);
    s.ok = strict::flag(o, u"ok"_s);
    s.type = json::stringOrNone(o.value(u"type"_s));
    s.reputation = json::numberOrNone(o.value(u"reputation"_s));
    s.email = json::stringOrNone(o.value(u"email"_s));
    s.error = json::stringOrNone(o.value(u"error"_s));
    return s;
}

// Stricter than SendgridStatus: a reputation or type of the wrong JSON type fails the read instead
// of reading as none.
SendgridAccount SendgridAccount::fromJson(const QJsonObject& o) {
    SendgridAccount a;
    a.reputation = strict::optNumber(o, u"reputation"_s);
    a.type = strict::optText(o, u"type"_s);
    return a;
}

}  // namespace kelvanto
