/*
 * Answers the GET requests of the campaign screens. Account, status, overall and single-send
 * figures come straight from the seeded replies, while the verified, link, timeline and recipient
 * figures are worked out from the events in the store at each request. The campaign matrix joins
 * the two, matching a campaign to its events by name.
 */
#include "rules/sendgrid_rules.h"

#include "rules/people_events.h"
#include "trial_store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace kelvanto::trial {

namespace {

using namespace Qt::StringLiterals;
using test::FakeReply;
using test::FakeRequest;

// A path with no seeded reply gives an empty object, so the callers still answer with valid JSON.
QJsonObject sgSeeded(const TrialStore& store, const QString& path) {
    if (auto reply = store.seeded("GET", path)) return reply->toObject();
    return {};
}

// The campaign matrix: SendGrid's campaigns with the backend's verified counts of each send the
// store holds events of; a send nobody holds events of has none.
QJsonObject campaignMatrix(const TrialStore& store) {
    QJsonObject matrix = sgSeeded(store, u"/sendgrid/campaign-matrix"_s);
    QJsonArray campaigns = matrix.value(u"campaigns"_s).toArray();
    for (qsizetype i = 0; i < campaigns.size(); ++i) {
        QJsonObject c = campaigns[i].toObject();
        // A campaign without a send time is not looked up at all, even if events are held under
        // its name.
        const std::optional<QJsonObject> verified =
            c.value(u"sendAt"_s).toString().isEmpty() ? std::nullopt
                                                      : verifiedFigures(store, c.value(u"name"_s).toString());
        // A "verified" entry already in the seeded campaign is replaced or removed, so the reply
        // shows only counts worked out from events.
        if (verified)
            c.insert(u"verified"_s, *verified);
        else
            c.remove(u"verified"_s);
        // The object was taken out of the array as a copy, so it has to be put back for the change
        // to reach the reply.
        campaigns[i] = c;
    }
    matrix.insert(u"campaigns"_s, campaigns);
    return matrix;
}

}  // namespace

void installSendgridRules(TrialStore& store) {
    TrialStore* st = &store;
    store.addRule([st](const FakeRequest& r) -> std::optional<FakeReply> {
        if (r.method != "GET") return std::nullopt;
        const QString path = r.decodedPath;
        if (path == u"/sendgrid/campaign-matrix"_s) return FakeReply::json(campaignMatrix(*st));
        if (path == u"/sendgrid/singlesends"_s || path == u"/sendgrid/stats"_s ||
            path == u"/sendgrid/account"_s || path == u"/sendgrid/status"_s)
            return FakeReply::json(sgSeeded(*st, path));
        static const QRegularExpression statsPath(u"^/sendgrid/singlesends/([^/]+)/stats$"_s);
        // The undecoded path is matched and the id decoded afterwards, so an id sent as "a%2Fb"
        // stays one path part and becomes "a/b".
        if (const auto m = statsPath.match(r.path); m.hasMatch()) {
            const QString id = QUrl::fromPercentEncoding(m.captured(1).toUtf8());
            const QJsonObject byId =
                sgSeeded(*st, u"/sendgrid/singlesends/*/stats"_s).value(u"byId"_s).toObject();
            if (!byId.contains(id))
                return FakeReply::json(QJsonObject{{u"message"_s, u"Single send not found"_s}}, 404);
            return FakeReply::json(byId.value(id));
        }
        const QString campaign = r.queryValue(u"campaign"_s);
        if (path == u"/engagement/campaign/truth"_s) return FakeReply::json(campaignTruth(*st, campaign));
        if (path == u"/engagement/campaign/links"_s) return FakeReply::json(campaignLinks(*st, campaign));
        if (path == u"/engagement/campaign/timeline"_s)
            return FakeReply::json(campaignTimeline(*st, campaign));
        // The presence of the campaign key decides, not its text: an empty "campaign=" still asks
        // for one campaign, with an empty name.
        if (path == u"/engagement/campaign/recipients"_s) {
            // One campaign's, or all e-mail's of the last days asked (a week when not said).
            const std::optional<QString> which =
                r.query.hasQueryItem(u"campaign"_s) ? std::optional<QString>(campaign) : std::nullopt;
            // Text that is not a whole number falls back to 7 days, while an explicit 0 is passed
            // on as 0.
            bool given = false;
            const int days = r.queryValue(u"days"_s).toInt(&given);
            return FakeReply::json(campaignRecipients(*st, which, given ? days : 7, r.queryValue(u"type"_s)));
        }
        return std::nullopt;
    });
}

}  // namespace kelvanto::trial
