#include "features/engagement/data/engagement_models.h"

#include "core/util/json_text.h"
#include "features/engagement/data/engagement_read.h"

#include <QJsonArray>

#include <algorithm>
#include <limits>

namespace kelvanto {

using namespace Qt::StringLiterals;
namespace rd = engagement_read;

bool EngagementEvent::likelyBot() const {
    if (isUnique && !*isUnique) return true;
    const QString agent = userAgent.value_or(QString()).toLower();
    for (const char16_t* marker : {u"googleimageproxy", u"python-requests", u"bot", u"curl"})
        if (agent.contains(QStringView(marker))) return true;
    return false;
}

EngagementEvent EngagementEvent::fromJson(const QJsonObject& o) {
    EngagementEvent e;
    e.eventType = rd::string(o, u"eventType"_s);
    e.eventAt = rd::optString(o, u"eventAt"_s);
    e.url = rd::optString(o, u"url"_s);
    e.reason = rd::optString(o, u"reason"_s);
    e.campaign = rd::optString(o, u"campaign"_s);
    const QJsonValue unique = o.value(u"isUnique"_s);
    if (unique.isBool()) e.isUnique = unique.toBool();
    e.userAgent = rd::optString(o, u"userAgent"_s);
    return e;
}

bool ContactEngagement::hasAny() const {
    return openCount > 0 || clickCount > 0 || bounced || !events.isEmpty() || engagementScore.has_value();
}

ContactEngagement ContactEngagement::fromJson(const QJsonObject& o) {
    ContactEngagement c;
    c.openCount = rd::count(o, u"openCount"_s);
    c.clickCount = rd::count(o, u"clickCount"_s);
    c.bounced = o.value(u"bounced"_s) == QJsonValue(true);
    c.bounceType = rd::optString(o, u"bounceType"_s);
    c.engagementScore = rd::optCount(o, u"engagementScore"_s);
    c.leadScore = rd::optCount(o, u"leadScore"_s);
    c.lastEngagedAt = rd::optString(o, u"lastEngagedAt"_s);
    const QJsonValue events = o.value(u"events"_s);
    if (!events.isUndefined() && !events.isNull()) {
        if (!events.isArray()) throw strict::ReplyFormatError(u"events"_s, u"is not a list"_s);
        c.events = rd::readList(events.toArray(), u"events"_s, &EngagementEvent::fromJson);
    }
    return c;
}

QJsonObject EmailEvent::toJson() const {
    QJsonObject o{{u"email"_s, email}, {u"event"_s, event}};
    const auto put = [&o](const QString& key, const std::optional<QString>& value) {
        if (value) o.insert(key, *value);
    };
    put(u"url"_s, url);
    put(u"reason"_s, reason);
    put(u"campaign"_s, campaign);
    put(u"subject"_s, subject);
    put(u"eventAt"_s, eventAt);
    if (isUnique) o.insert(u"isUnique"_s, *isUnique);
    put(u"userAgent"_s, userAgent);
    put(u"messageId"_s, messageId);
    put(u"seq"_s, seq);
    return o;
}

namespace {

// A JSON string as QJsonDocument writes it. Printable ASCII is written here; any other text
// (control characters, non-ASCII, lone surrogates) goes through Qt's own writer, so the bytes
// never differ from it.
QByteArray& appendJsonString(QByteArray& out, const QString& text) {
    const bool plain = std::all_of(text.cbegin(), text.cend(),
                                   [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x80; });
    if (!plain) return out.append(json::qtStringText(text));
    const qsizetype used = out.size();
    out.resize(used + 2 + 2 * text.size());
    const char* end = json::writePlainString(out.data() + used, text);
    out.truncate(end - out.constData());
    return out;
}

// One object's members, in the order they are given.
class ObjectWriter {
public:
    explicit ObjectWriter(QByteArray& out) : m_out(out) { m_out.append('{'); }
    ~ObjectWriter() { m_out.append('}'); }
    void put(QByteArrayView key, const QString& value) { appendJsonString(member(key), value); }
    void put(QByteArrayView key, const std::optional<QString>& value) {
        if (value) put(key, *value);
    }
    void put(QByteArrayView key, const std::optional<bool>& value) {
        if (value) member(key).append(*value ? "true" : "false");
    }

private:
    QByteArray& member(QByteArrayView key) {
        if (!std::exchange(m_first, false)) m_out.append(',');
        return m_out.append('"').append(key).append("\":");
    }
    QByteArray& m_out;
    bool m_first = true;
};

}  // namespace

QByteArray eventsBodyJson(const QList<EmailEvent>& events, qsizetype from, qsizetype to) {
    QByteArray out;
    out.reserve((to - from) * 320 + 16);
    out.append("{\"events\":[");
    for (qsizetype i = from; i < to; ++i) {
        const EmailEvent& e = events.at(i);
        if (i > from) out.append(',');
        // QJsonObject writes its keys sorted.
        ObjectWriter o(out);
        o.put("campaign", e.campaign);
        o.put("email", e.email);
        o.put("event", e.event);
        o.put("eventAt", e.eventAt);
        o.put("isUnique", e.isUnique);
        o.put("messageId", e.messageId);
        o.put("reason", e.reason);
        o.put("seq", e.seq);
        o.put("subject", e.subject);
        o.put("url", e.url);
        o.put("userAgent", e.userAgent);
    }
    out.append("]}");
    return out;
}

RecordEventsResult RecordEventsResult::fromJson(const QJsonObject& o) {
    RecordEventsResult r;
    r.recorded = rd::count(o, u"recorded"_s);
    r.skipped = rd::count(o, u"skipped"_s);
    r.matched = rd::count(o, u"matched"_s);
    r.unmatched = rd::count(o, u"unmatched"_s);
    r.opens = rd::count(o, u"opens"_s);
    r.clicks = rd::count(o, u"clicks"_s);
    r.bounces = rd::count(o, u"bounces"_s);
    r.suppressed = rd::count(o, u"suppressed"_s);
    r.internalSkipped = rd::count(o, u"internalSkipped"_s);
    return r;
}

namespace {
// Counters come from outside: a sum past the 64-bit range stops at its end rather than wrapping.
void addCounter(qint64& into, qint64 more) {
    if (__builtin_add_overflow(into, more, &into))
        into = more > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}
}  // namespace

RecordEventsResult& RecordEventsResult::operator+=(const RecordEventsResult& b) {
    addCounter(recorded, b.recorded);
    addCounter(skipped, b.skipped);
    addCounter(matched, b.matched);
    addCounter(unmatched, b.unmatched);
    addCounter(opens, b.opens);
    addCounter(clicks, b.clicks);
    addCounter(bounces, b.bounces);
    addCounter(suppressed, b.suppressed);
    addCounter(internalSkipped, b.internalSkipped);
    return *this;
}

CampaignTruth CampaignTruth::fromJson(const QJsonObject& o) {
    CampaignTruth t;
    t.humanOpens = rd::count(o, u"humanOpens"_s);
    t.machineOpens = rd::count(o, u"machineOpens"_s);
    t.humanClicks = rd::count(o, u"humanClicks"_s);
    t.machineClicks = rd::count(o, u"machineClicks"_s);
    t.sweptContacts = rd::count(o, u"sweptContacts"_s);
    rd::optCount(o, u"recipients"_s);
    return t;
}

}  // namespace kelvanto
