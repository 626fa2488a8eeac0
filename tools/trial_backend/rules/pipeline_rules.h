#pragma once

#include "fake_backend.h"
#include "rules/caller.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelvanto::trial {

class TrialStore;

// The pipeline as the trial backend holds it while it runs: the stages and deals of the seeded
// "GET /deals/board" reply, changed by moves and reorders. Rules of other pipeline screens (the
// deal page…) read and change the same state through pipelineTrialState().
class PipelineTrialState {
public:
    // The seeded owner that stands for whoever is signed in.
    static inline const QString kSignedInOwner = QStringLiteral("trial-user");

    QList<QJsonObject> stages;
    QList<QJsonObject> deals;

    QJsonObject* deal(qint64 dealId);
    const QJsonObject* stage(qint64 stageId) const;
    // The board as the signed-in `uid` sees it: active stages in order, their deals with the
    // stage's name and marks, the stand-in owner replaced by `uid`.
    QJsonObject board(const QString& uid) const;
    QJsonObject dealFor(const QJsonObject& deal, const QString& uid) const;
    // Whether the caller may change the deal (a view-only grant may not).
    static bool mayEdit(const QJsonObject& deal);
};

// The state the pipeline rules keep (made when they are installed).
PipelineTrialState& pipelineTrialState();

// A deal made from a promoted lead: its title, company, contact (with the address Lead Contacts
// found for them when the lead has none), value and expected close, in the first open stage, owned
// by whoever promoted it; the lead's scheduled activities become the deal's. Answers the new
// deal's id.
qint64 dealFromLead(const QJsonObject& lead);

// The seeded timeline entries that are scheduled (they carry a due time), taken off the deals'
// timelines, each with its deal's owner as "ownerUid": the agenda holds every scheduled activity,
// and a deal's page, its card's next step and Activities all read them there.
QList<QJsonObject> takeScheduledTimelineEntries();

// Every timeline entry of the company's deals (merged ones aside), as the deal pages list them.
QList<QJsonObject> dealEntriesOfCompany(const QString& companyNumber);

// Ticks an entry of a deal's timeline (its own or the agenda's) done or open again; false when no
// deal's timeline holds it.
bool setDealActivityDone(qint64 activityId, bool done);

// The team's members as "/deals/users" lists them ({"uid", "displayName", …}).
const QList<QJsonObject>& pipelineTeam();

// The deals whose primary address, or one of whose contacts, is one of these addresses, as a
// person's page lists them: {"dealId", "title", "status", "stageName", "companyNumber",
// "companyName", "dealValue", "closedAt", "createdAt", "updatedAt"}.
QList<QJsonObject> dealsOfAddresses(const QStringList& emails);

// Moves, reorders and reads of the pipeline, and 403 for writes to a deal the user may only view.
void installPipelineRules(TrialStore& store);

}  // namespace kelvanto::trial
