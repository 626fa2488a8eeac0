/*
 * Maps each lead operation to one HTTP request and names the reader that turns the reply into a
 * model. Reads go through fetchAndRead with a read kind and no ticket, while changes pass the
 * caller's WriteTicket to fetchAndRead when the reply carries a result, or to sendOnly when it
 * does not. The methods are not coroutines themselves: each builds its request in full during the
 * call and returns the helper's task, so arguments and this object are finished with by then. No
 * lead data is cached here, so a caller that wants fresh state after a change has to read it
 * again.
 */
#include "features/leads/data/leads_repository.h"

#include "core/api/strict_requests.h"
#include "core/util/strict_json.h"

#include <QJsonArray>
#include <QJsonObject>

#include <type_traits>

namespace kelvanto {

namespace {

using namespace Qt::StringLiterals;
using strict::NonList;

using strict::fetchAndRead;
using strict::putIf;
using strict::sendOnly;

// The tail brings its own slash: lead 7 with "/move" gives "/leads/7/move", and without a tail
// "/leads/7".
QString leadPath(qint64 leadId, const QString& tail = QString()) {
    return u"/leads/"_s + QString::number(leadId) + tail;
}

// Shared by snooze and archive. Without a reason the body is an empty object, not one with a null
// reason.
QJsonObject reasonBody(const std::optional<QString>& reason) {
    QJsonObject body;
    putIf(body, u"reason"_s, reason);
    return body;
}

// A reply without a lead id is a normal outcome here, so it reads as none; processSignal depends
// on that for dismissals.
std::optional<qint64> optLeadIdOf(const QJsonObject& o) {
    return strict::optInt(o, u"leadId"_s);
}
// Reads the reply of both the real tidy-up and its dry run, so the two must keep one shape. The
// dryRun flag is taken from the reply, not from what was asked.
LeadTidyUpResult tidyUpOf(const QJsonObject& o) {
    LeadTidyUpResult r;
    r.deleted = strict::integer(o, u"deleted"_s, 0);
    r.created = strict::integer(o, u"created"_s, 0);
    r.keptWorked = strict::integer(o, u"keptWorked"_s, 0);
    r.dryRun = strict::flag(o, u"dryRun"_s);
    r.samples = strict::texts(o, u"samples"_s, NonList::emptyIfAbsent);
    return r;
}

}  // namespace

// Each operation copies the client pointer and builds its path and body before its first
// suspension, and touches nothing of `this` after it.

// ---- Board and single leads ----

QCoro::Task<LeadBoard> LeadsRepository::board() {
    return fetchAndRead(m_api, strict::Read::get, u"/leads/board"_s, {}, {}, &LeadBoard::fromJson);
}

QCoro::Task<Lead> LeadsRepository::leadDetail(qint64 leadId) {
    // The reader gets the reply object itself, so the lead's keys are expected at the top level
    // and not under a "lead" member.
    return fetchAndRead(m_api, strict::Read::get, leadPath(leadId), {}, {}, &Lead::fromJson);
}

QCoro::Task<qint64> LeadsRepository::createLead(WriteTicket ticket, QString title, QString source,
                                                std::optional<qint64> stageId,
                                                std::optional<QString> contactName,
                                                std::optional<QString> contactEmail,
                                                std::optional<QString> organisation) {
    // Title and source are in every request; the rest are left out when not given, so a lead
    // created without a stage names none.
    QJsonObject body{{u"title"_s, title}};
    putIf(body, u"stageId"_s, stageId);
    putIf(body, u"contactName"_s, contactName);
    putIf(body, u"contactEmail"_s, contactEmail);
    putIf(body, u"organisation"_s, organisation);
    body.insert(u"source"_s, source);
    // Only the id is read from the reply; the caller must fetch the lead to see the other values
    // it was stored with.
    return fetchAndRead(ticket, m_api, "POST", u"/leads"_s, {}, body, strict::idAt(u"leadId"_s));
}

QCoro::Task<void> LeadsRepository::updateLead(WriteTicket ticket, qint64 leadId, QString companyNumber,
                                              QString companyName) {
    // Only the company match is sent, so no other field of the lead can be edited through this
    // call. Lead::isMatched treats an empty number as not matched.
    return sendOnly(ticket, m_api, "PUT", leadPath(leadId),
                    QJsonObject{{u"companyNumber"_s, companyNumber}, {u"companyName"_s, companyName}});
}

QCoro::Task<void> LeadsRepository::deleteLead(WriteTicket ticket, qint64 leadId) {
    return sendOnly(ticket, m_api, "DELETE", leadPath(leadId), {});
}

// ---- Life cycle ----

QCoro::Task<void> LeadsRepository::moveLead(WriteTicket ticket, qint64 leadId, qint64 stageId) {
    // Sends the stage but no position within it. Lead::copyWith makes the same change on a lead
    // already held by the client.
    return sendOnly(ticket, m_api, "POST", leadPath(leadId, u"/move"_s),
                    QJsonObject{{u"stageId"_s, QJsonValue(stageId)}});
}

QCoro::Task<void> LeadsRepository::clearLeadAttention(WriteTicket ticket, qint64 leadId) {
    // Nothing comes back, so a lead already held keeps its old attention flag and reason until it
    // is read again.
    return sendOnly(ticket, m_api, "POST", leadPath(leadId, u"/clear-attention"_s));
}

QCoro::Task<void> LeadsRepository::snoozeLead(WriteTicket ticket, qint64 leadId,
                                              std::optional<QString> reason) {
    return sendOnly(ticket, m_api, "POST", leadPath(leadId, u"/snooze"_s), reasonBody(reason));
}

QCoro::Task<void> LeadsRepository::unsnoozeLead(WriteTicket ticket, qint64 leadId) {
    return sendOnly(ticket, m_api, "POST", leadPath(leadId, u"/unsnooze"_s));
}

QCoro::Task<void> LeadsRepository::archiveLead(WriteTicket ticket, qint64 leadId,
                                               std::optional<QString> reason) {
    return sendOnly(ticket, m_api, "POST", leadPath(leadId, u"/archive"_s), reasonBody(reason));
}

QCoro::Task<qint64> LeadsRepository::promoteLead(WriteTicket ticket, qint64 leadId) {
    // The id comes from "dealId", since the result is a deal and not the lead in the path. The
    // request has no parameters and sends an empty object.
    return fetchAndRead(ticket, m_api, "POST", leadPath(leadId, u"/promote"_s), {}, QJsonObject(),
                        strict::idAt(u"dealId"_s));
}

// Uses the same path and body keys as mergeLead, but with dryRun fixed to true, which is what
// allows it to go without a ticket. Were that value to vary, a merge could run as a read.
QCoro::Task<MergePreview> LeadsRepository::previewMergeLead(qint64 leadId, QString targetType, qint64 targetId) {
    // The dry run changes nothing: a read.
    const QJsonObject body{
        {u"targetType"_s, targetType}, {u"targetId"_s, QJsonValue(targetId)}, {u"dryRun"_s, true}};
    return fetchAndRead(m_api, strict::Read::postToRead, leadPath(leadId, u"/merge"_s), {}, body,
                        &MergePreview::fromJson);
}

QCoro::Task<LeadTidyUpResult> LeadsRepository::checkMailshotLeads() {
    // The dry run changes nothing: a read.
    return fetchAndRead(m_api, strict::Read::postToRead, u"/leads/reconcile-mailshot"_s, {},
                        QJsonObject{{u"dryRun"_s, true}}, &tidyUpOf);
}

QCoro::Task<MergePreview> LeadsRepository::mergeLead(WriteTicket ticket, qint64 leadId, QString targetType,
                                                     qint64 targetId, bool dryRun) {
    // Here the caller chooses dryRun, and a ticket is needed either way. Screens that only want
    // the preview can use previewMergeLead instead.
    const QJsonObject body{
        {u"targetType"_s, targetType}, {u"targetId"_s, QJsonValue(targetId)}, {u"dryRun"_s, dryRun}};
    return fetchAndRead(ticket, m_api, "POST", leadPath(leadId, u"/merge"_s), {}, body,
                        &MergePreview::fromJson);
}

// ---- Timeline ----

QCoro::Task<QList<LeadActivity>> LeadsRepository::activities(qint64 leadId) {
    // A missing or odd "activities" member gives an empty timeline rather than an error; the
    // entries of a real list are still read strictly.
    return fetchAndRead(m_api, strict::Read::get, leadPath(leadId, u"/activities"_s), {}, {},
                        strict::listAt(u"activities"_s, NonList::empty, &LeadActivity::fromJson));
}

QCoro::Task<qint64> LeadsRepository::addActivity(WriteTicket ticket, qint64 leadId, QString type,
                                                 std::optional<QString> subject,
                                                 std::optional<QString> body) {
    // Named request because body is already the activity's text parameter.
    QJsonObject request{{u"type"_s, type}};
    putIf(request, u"subject"_s, subject);
    putIf(request, u"body"_s, body);
    return fetchAndRead(ticket, m_api, "POST", leadPath(leadId, u"/activities"_s), {}, request,
                        strict::idAt(u"activityId"_s));
}

QCoro::Task<void> LeadsRepository::deleteActivity(WriteTicket ticket, qint64 activityId) {
    // An activity is addressed by its own id, not under its lead: activity 42 is
    // "/leads/activities/42".
    return sendOnly(ticket, m_api, "DELETE", u"/leads/activities/"_s + QString::number(activityId), {});
}

// ---- Stages ----

QCoro::Task<QList<LeadStage>> LeadsRepository::stages(bool includeInactive) {
    ApiQuery query;
    // The parameter is sent only when true; otherwise the query stays empty and no "false" goes
    // out.
    if (includeInactive) query.append({u"includeInactive"_s, u"true"_s});
    return fetchAndRead(m_api, strict::Read::get, u"/leads/stages"_s, query, {},
                        strict::listAt(u"stages"_s, NonList::empty, &LeadStage::fromJson));
}

QCoro::Task<qint64> LeadsRepository::createStage(WriteTicket ticket, QString name) {
    return fetchAndRead(ticket, m_api, "POST", u"/leads/stages"_s, {}, QJsonObject{{u"name"_s, name}},
                        strict::idAt(u"stageId"_s));
}

QCoro::Task<void> LeadsRepository::updateStage(WriteTicket ticket, qint64 stageId,
                                               std::optional<QString> name, std::optional<bool> active) {
    // A name or active flag left out is not mentioned in the body, so renaming a stage says
    // nothing about whether it is active. An active value of false is a given value, distinct from
    // none.
    QJsonObject body;
    putIf(body, u"name"_s, name);
    putIf(body, u"active"_s, active);
    return sendOnly(ticket, m_api, "PUT", u"/leads/stages/"_s + QString::number(stageId), body);
}

QCoro::Task<void> LeadsRepository::deleteStage(WriteTicket ticket, qint64 stageId) {
    return sendOnly(ticket, m_api, "DELETE", u"/leads/stages/"_s + QString::number(stageId), {});
}

QCoro::Task<void> LeadsRepository::reorderStages(WriteTicket ticket, QList<qint64> order) {
    QJsonArray ids;
    // The position in the array is the message: a list of 3, 1, 2 is sent as "order": [3, 1, 2],
    // with no separate sort numbers.
    for (qint64 n : order) ids.append(QJsonValue(n));
    return sendOnly(ticket, m_api, "PUT", u"/leads/stages/reorder"_s, QJsonObject{{u"order"_s, ids}});
}

// ---- League, parked leads, signals and the tidy-up ----

QCoro::Task<QList<LeagueEntry>> LeadsRepository::league() {
    // The limit is fixed at 200 and the caller cannot page past it. The rows arrive under "leads",
    // not "league", and each is read as a lead plus its counters.
    return fetchAndRead(m_api, strict::Read::get, u"/leads/league"_s, ApiQuery{{u"limit"_s, u"200"_s}}, {},
                        strict::listAt(u"leads"_s, NonList::empty, &LeagueEntry::fromJson));
}

QCoro::Task<QList<Lead>> LeadsRepository::parkedLeads() {
    // Parked leads are strict: absent or null is empty, any other value that is not a list fails.
    return fetchAndRead(m_api, strict::Read::get, u"/leads/parked"_s, {}, {},
                        strict::listAt(u"leads"_s, NonList::emptyIfAbsent, &Lead::fromJson));
}

QCoro::Task<QList<LeadSignal>> LeadsRepository::leadSignals() {
    // Asks only for signals whose status is "new", so this is not a way to list those already
    // dealt with.
    return fetchAndRead(m_api, strict::Read::get, u"/leads/signals"_s, ApiQuery{{u"status"_s, u"new"_s}}, {},
                        strict::listAt(u"signals"_s, NonList::empty, &LeadSignal::fromJson));
}

QCoro::Task<qint64> LeadsRepository::signalCount() {
    // Fetches just the number, sparing callers the full list. Unlike leadSignals, it sends no
    // status of its own.
    return fetchAndRead(m_api, strict::Read::get, u"/leads/signals/count"_s, {}, {},
                        strict::countAt(u"count"_s));
}

QCoro::Task<std::optional<qint64>> LeadsRepository::processSignal(WriteTicket ticket, qint64 signalId,
                                                                  QString action,
                                                                  std::optional<QString> companyNumber) {
    // The company number is sent only when given, whatever the action is.
    QJsonObject body{{u"action"_s, action}};
    putIf(body, u"companyNumber"_s, companyNumber);
    // The optional reader matters here: creating a lead returns its id, while a dismissal has none
    // to return and must not count as a malformed reply.
    return fetchAndRead(ticket, m_api, "POST",
                        u"/leads/signals/"_s + QString::number(signalId) + u"/process"_s, {}, body,
                        &optLeadIdOf);
}

QCoro::Task<LeadTidyUpResult> LeadsRepository::reconcileMailshotLeads(WriteTicket ticket, bool dryRun) {
    // The declaration defaults dryRun to false, so a call that leaves it out performs the real
    // tidy-up.
    return fetchAndRead(ticket, m_api, "POST", u"/leads/reconcile-mailshot"_s, {},
                        QJsonObject{{u"dryRun"_s, dryRun}}, &tidyUpOf);
}

}  // namespace kelvanto
