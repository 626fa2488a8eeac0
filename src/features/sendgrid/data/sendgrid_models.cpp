#include "features/sendgrid/data/sendgrid_models.h"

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

}  // namespace kelvanto
