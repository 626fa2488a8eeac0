/*
 * Reads the lead qualification rule and the backend's answers about it out of JSON, writes the
 * rule back, and sends the requests that carry them. Each request goes through
 * strict::fetchAndRead with a reader for its reply, so callers work with typed values and not with
 * JSON. Saving and applying need a WriteTicket, while get, preview and previewApply go as reads
 * without one. Applying sends no rule, only the dry-run flag, so an edited rule must be saved
 * before apply can act on it.
 */
#include "features/admin/data/qualification_repository.h"

#include "core/api/strict_requests.h"
#include "core/util/strict_json.h"

namespace kelvanto {

namespace {
const QString kPath = QStringLiteral("/leads/qualification");
}

// The fallbacks repeat the member initialisers in the header and must change together with them:
// an empty object reads as strangerMinOpens 3 and match "any", the same as a default-made rule.
QualificationRule QualificationRule::fromJson(const QJsonObject& json) {
    QualificationRule r;
    r.minHumanClicks = strict::integer(json, QStringLiteral("minHumanClicks"), 1);
    r.minHumanOpens = strict::integer(json, QStringLiteral("minHumanOpens"), 1);
    r.minCampaigns = strict::integer(json, QStringLiteral("minCampaigns"), 0);
    r.minRawScore = strict::integer(json, QStringLiteral("minRawScore"), 0);
    r.match = strict::text(json, QStringLiteral("match"), QStringLiteral("any"));
    // There is no fallback number here: an absent value stays absent and toJson() writes it as
    // null again, so a rule that is loaded and saved keeps its window.
    r.windowDays = strict::optInt(json, QStringLiteral("windowDays"));
    r.strangerMode = strict::text(json, QStringLiteral("strangerMode"), QStringLiteral("holding-area"));
    r.strangerMinClicks = strict::integer(json, QStringLiteral("strangerMinClicks"), 1);
    r.strangerMinOpens = strict::integer(json, QStringLiteral("strangerMinOpens"), 3);
    return r;
}

QJsonObject QualificationRule::toJson() const {
    return {
        {QStringLiteral("minHumanClicks"), minHumanClicks},
        {QStringLiteral("minHumanOpens"), minHumanOpens},
        {QStringLiteral("minCampaigns"), minCampaigns},
        {QStringLiteral("minRawScore"), minRawScore},
        {QStringLiteral("match"), match},
        {QStringLiteral("windowDays"), windowDays ? QJsonValue(*windowDays) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("strangerMode"), strangerMode},
        {QStringLiteral("strangerMinClicks"), strangerMinClicks},
        {QStringLiteral("strangerMinOpens"), strangerMinOpens}};
}

QualificationPreview QualificationPreview::fromJson(const QJsonObject& json) {
    QualificationPreview p;
    p.qualifyingContacts = strict::integer(json, QStringLiteral("qualifyingContacts"));
    p.totalContacts = strict::integer(json, QStringLiteral("totalContacts"));
    p.openMailshotLeads = strict::integer(json, QStringLiteral("openMailshotLeads"));
    p.wouldFail = strict::integer(json, QStringLiteral("wouldFail"));
    p.wouldBeCreated = strict::integer(json, QStringLiteral("wouldBeCreated"));
    p.unclassified = strict::integer(json, QStringLiteral("unclassified"));
    p.description = strict::text(json, QStringLiteral("description"));
    return p;
}

QualificationRuleInfo QualificationRuleInfo::fromJson(const QJsonObject& json) {
    const QJsonValue rule = json.value(QStringLiteral("rule"));
    // toObject() on anything but an object gives an empty one, which would read as a rule made
    // wholly of defaults, so the type is checked first.
    if (!rule.isObject())
        throw strict::ReplyFormatError(QStringLiteral("rule"), QStringLiteral("is not an object"));
    QualificationRuleInfo info;
    info.description = strict::text(json, QStringLiteral("description"));
    info.rule = strict::nested(QStringLiteral("rule"), rule.toObject(), &QualificationRule::fromJson);
    info.updatedAt = strict::optText(json, QStringLiteral("updatedAt"));
    info.updatedBy = strict::optText(json, QStringLiteral("updatedBy"));
    return info;
}

QualificationApplyResult QualificationApplyResult::fromJson(const QJsonObject& json) {
    QualificationApplyResult r;
    r.demoted = strict::integer(json, QStringLiteral("demoted"));
    r.archived = strict::integer(json, QStringLiteral("archived"));
    r.heldBack = strict::integer(json, QStringLiteral("heldBack"));
    r.created = strict::integer(json, QStringLiteral("created"));
    r.unclassified = strict::integer(json, QStringLiteral("unclassified"));
    // Taken from the reply and not from the request, so the result says what the backend reports
    // it did.
    r.dryRun = strict::flag(json, QStringLiteral("dryRun"));
    r.samples = strict::texts(json, QStringLiteral("samples"), strict::NonList::empty);
    return r;
}

QCoro::Task<QualificationRuleInfo> QualificationRepository::get() {
    return strict::fetchAndRead(m_api, strict::Read::get, kPath, {}, QJsonValue(),
                                &QualificationRuleInfo::fromJson);
}

// Returns the rule found in the reply, not the argument, so the caller goes on with what the
// backend holds after the save.
QCoro::Task<QualificationRule> QualificationRepository::save(WriteTicket ticket, QualificationRule rule) {
    return strict::fetchAndRead(ticket, m_api, "PUT", kPath, {}, rule.toJson(), [](const QJsonObject& o) {
        const QJsonValue stored = o.value(QStringLiteral("rule"));
        // As in QualificationRuleInfo::fromJson, a reply without a rule must fail here instead of
        // passing for the default rule.
        if (!stored.isObject())
            throw strict::ReplyFormatError(QStringLiteral("rule"), QStringLiteral("is not an object"));
        return strict::nested(QStringLiteral("rule"), stored.toObject(), &QualificationRule::fromJson);
    });
}

// A POST because the unsaved rule travels in the body; it is still marked as a read and takes no
// ticket.
QCoro::Task<QualificationPreview> QualificationRepository::preview(QualificationRule rule) {
    return strict::fetchAndRead(m_api, strict::Read::postToRead, kPath + QStringLiteral("/preview"), {},
                                rule.toJson(), &QualificationPreview::fromJson);
}

// The ticket is needed even when dryRun is true; previewApply() gives a dry run without one.
QCoro::Task<QualificationApplyResult> QualificationRepository::apply(WriteTicket ticket, bool dryRun) {
    const QJsonObject body{{QStringLiteral("dryRun"), dryRun}};
    return strict::fetchAndRead(ticket, m_api, "POST", kPath + QStringLiteral("/apply"), {}, body,
                                &QualificationApplyResult::fromJson);
}

QCoro::Task<QualificationApplyResult> QualificationRepository::previewApply() {
    // Must stay true: the path is the one apply() uses, and false would ask for a real change in a
    // request sent as a read.
    const QJsonObject body{{QStringLiteral("dryRun"), true}};
    return strict::fetchAndRead(m_api, strict::Read::postToRead, kPath + QStringLiteral("/apply"), {}, body,
                                &QualificationApplyResult::fromJson);
}

}  // namespace kelvanto
