#include "rules/pipeline_import_rules.h"

#include "rules/held_contacts.h"
#include "rules/leads_rules.h"
#include "rules/pipeline_rules.h"
#include "trial_store.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <optional>

namespace kelvanto::trial {

namespace {

using test::FakeReply;
using test::FakeRequest;
using namespace Qt::StringLiterals;

FakeReply failure(int status, const QString& message) {
    return FakeReply::json(QJsonObject{{u"message"_s, message}}, status);
}

struct ImportState {
    QList<QJsonObject> mappings;
    QList<QJsonObject> staged;             // held deal rows
    QList<QJsonObject> leadContacts;       // each may carry "finder": how the e-mail finder answers for it
    QSet<QString> imported;                // the mapped cells of rows already imported or held
    QHash<qint64, QJsonObject> heldCells;  // every mapped cell of a held row, by field key
    QHash<QString, qint64> heldKeys;       // the mapped cells of a row still held → its held row
    qint64 nextId = 9000;
};

ImportState& state() {
    static ImportState s;
    return s;
}

QJsonArray arrayOf(const QList<QJsonObject>& items) {
    QJsonArray out;
    for (const QJsonObject& o : items) out.append(o);
    return out;
}

// A row's cell for a mapped field, trimmed; empty when unmapped or missing.
QString cell(const QJsonObject& row, const QJsonObject& mapping, const QString& key) {
    const QString column = mapping.value(key).toString();
    return column.isEmpty() ? QString() : row.value(column).toString().trimmed();
}

// The known company whose name equals `name` in any case: number and name.
std::optional<std::pair<QString, QString>> matchCompany(TrialStore& store, const QString& name) {
    if (name.isEmpty()) return std::nullopt;
    const QList<QJsonObject> companies =
        store.collectionItems(u"/contact-lists/company-contacts"_s).value_or(QList<QJsonObject>());
    for (const QJsonObject& c : companies) {
        const QString known = c.value(u"companyName"_s).toString().trimmed();
        if (!known.isEmpty() && known.compare(name, Qt::CaseInsensitive) == 0)
            return std::make_pair(c.value(u"companyNumber"_s).toString(), known);
    }
    for (const QJsonObject& d : pipelineTrialState().deals) {
        const QString known = d.value(u"companyName"_s).toString().trimmed();
        if (!known.isEmpty() && known.compare(name, Qt::CaseInsensitive) == 0)
            return std::make_pair(d.value(u"companyNumber"_s).toString(), known);
    }
    return std::nullopt;
}

qint64 nextDealId() {
    qint64 top = 0;
    for (const QJsonObject& d : pipelineTrialState().deals) top = std::max(top, d.value(u"dealId"_s).toInteger());
    return top + 1;
}

// The stage a row names (made when missing, counted in `created`), else the first open stage. A
// stage made here is an open one: it goes before the won and lost stages, which keep the end.
qint64 stageFor(const QString& name, int* created) {
    PipelineTrialState& p = pipelineTrialState();
    qint64 firstOpen = 0;
    qint64 top = 0;
    for (const QJsonObject& s : p.stages) {
        const qint64 id = s.value(u"stageId"_s).toInteger();
        top = std::max(top, id);
        if (!name.isEmpty() && s.value(u"name"_s).toString().compare(name, Qt::CaseInsensitive) == 0)
            return id;
    }
    QList<QJsonObject*> ordered;
    for (QJsonObject& s : p.stages) ordered.append(&s);
    std::stable_sort(ordered.begin(), ordered.end(), [](const QJsonObject* a, const QJsonObject* b) {
        return a->value(u"sortOrder"_s).toInteger() < b->value(u"sortOrder"_s).toInteger();
    });
    for (const QJsonObject* s : ordered)
        if (!firstOpen && !s->value(u"isWon"_s).toBool() && !s->value(u"isLost"_s).toBool() &&
            s->value(u"active"_s).toBool(true))
            firstOpen = s->value(u"stageId"_s).toInteger();
    if (name.isEmpty()) return firstOpen;
    // Orders go up in tens, with the gap for the new stage left before the first closed stage
    // (at the end when there is none).
    qint64 order = 10;
    std::optional<qint64> gap;
    for (QJsonObject* s : ordered) {
        if (!gap && (s->value(u"isWon"_s).toBool() || s->value(u"isLost"_s).toBool())) {
            gap = order;
            order += 10;
        }
        s->insert(u"sortOrder"_s, order);
        order += 10;
    }
    const qint64 newOrder = gap.value_or(order);
    p.stages.append(QJsonObject{{u"stageId"_s, top + 1},
                                {u"name"_s, name},
                                {u"sortOrder"_s, newOrder},
                                {u"isWon"_s, false},
                                {u"isLost"_s, false},
                                {u"active"_s, true}});
    ++*created;
    return top + 1;
}

QString nowIso() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

QJsonValue numberOrNull(const QString& text) {
    bool ok = false;
    const double v = QString(text).remove(u',').remove(u'£').toDouble(&ok);
    return ok ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
}

// A date cell as the deal's expected close: ISO or day-first British dates; none when unreadable.
QString closeDateOf(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return {};
    QDate date = QDate::fromString(t.left(10), Qt::ISODate);
    for (const QString& format : {u"d/M/yyyy"_s, u"d.M.yyyy"_s, u"d MMM yyyy"_s, u"d MMMM yyyy"_s})
        if (!date.isValid()) date = QLocale::c().toDate(t, format);
    return date.isValid() ? QDateTime(date, QTime(0, 0), QTimeZone::utc()).toString(Qt::ISODateWithMs) : QString();
}

// The team member an owner cell names (by name or address); none when it names nobody on the team.
std::optional<QString> teamMember(const QString& text) {
    const QString t = text.simplified();
    if (!t.isEmpty())
        for (const QJsonObject& m : pipelineTeam())
            for (const QString& key : {u"displayName"_s, u"email"_s, u"uid"_s})
                if (m.value(key).toString().simplified().compare(t, Qt::CaseInsensitive) == 0)
                    return m.value(u"uid"_s).toString();
    return std::nullopt;
}

// A status cell as a deal's outcome; none when it names none.
QString statusFromCell(const QString& text) {
    const QString t = text.trimmed().toLower();
    for (const QString& status : {u"open"_s, u"won"_s, u"lost"_s})
        if (t == status) return status;
    return {};
}

QString outcomeOf(const QJsonObject& stage) {
    if (stage.value(u"isWon"_s).toBool()) return u"won"_s;
    if (stage.value(u"isLost"_s).toBool()) return u"lost"_s;
    return u"open"_s;
}

// The board's stages in their order.
QList<const QJsonObject*> orderedStages() {
    QList<const QJsonObject*> out;
    for (const QJsonObject& st : pipelineTrialState().stages) out.append(&st);
    std::stable_sort(out.begin(), out.end(), [](const QJsonObject* a, const QJsonObject* b) {
        return a->value(u"sortOrder"_s).toInteger() < b->value(u"sortOrder"_s).toInteger();
    });
    return out;
}

// The first shown stage of an outcome ("open", "won" or "lost"), else none.
const QJsonObject* firstStageOf(const QString& outcome) {
    for (const QJsonObject* st : orderedStages())
        if (st->value(u"active"_s).toBool(true) && outcomeOf(*st) == outcome) return st;
    return nullptr;
}

const QJsonObject* stageNamed(const QString& name) {
    if (name.isEmpty()) return nullptr;
    for (const QJsonObject& st : pipelineTrialState().stages)
        if (st.value(u"name"_s).toString().compare(name, Qt::CaseInsensitive) == 0) return &st;
    return nullptr;
}

// What an import could not use as the file gave it, each kind of cell and value once, with how
// many rows it concerned; said in the import's result.
class NotUsed {
public:
    void note(const QString& text, const QString& what = u"row"_s) {
        for (Entry& e : m_entries)
            if (e.text == text) {
                ++e.rows;
                return;
            }
        m_entries.append(Entry{text, what, 1});
    }
    QJsonArray said() const {
        QJsonArray out;
        for (const Entry& e : m_entries)
            out.append(QString(e.text).replace(
                u"%n"_s, u"%1 %2%3"_s.arg(e.rows).arg(e.what, e.rows == 1 ? QString() : u"s"_s)));
        return out;
    }

private:
    struct Entry {
        QString text;  // "%n" stands for the count of rows (or deals)
        QString what;
        int rows = 0;
    };
    QList<Entry> m_entries;
};

// How a deal row's cells are read: its status and stage agree (a Won or Lost row goes into its
// outcome's stage, an Open one into an open stage; a status cell naming none leaves it to the
// stage), a stage the board lacks is made as an open stage, an owner nobody on the team is stays
// with whoever imports it, and every cell that could not be used is noted.
struct DealRow {
    QString status;
    qint64 stageId = 0;  // an existing stage; 0: `newStage` is made
    QString newStage;    // a stage name the board lacks
    QString ownerUid;
    QJsonValue value;       // a number or null
    QString expectedClose;  // ISO, or empty
    QString primaryEmail;
};

// `madeNow`: the stages this import made (in lower case), which a later row finds on the board but
// the file's board lacked all the same.
DealRow readDealRow(const QJsonObject& cells, NotUsed* notUsed, const QSet<QString>& madeNow = {}) {
    DealRow row;
    const QString stageName = cells.value(u"stage"_s).toString();
    const QString statusCell = cells.value(u"status"_s).toString();
    QString status = statusFromCell(statusCell);
    if (!statusCell.isEmpty() && status.isEmpty() && notUsed)
        notUsed->note(
            u"Status “%1” is not Open, Won or Lost, so the stage decides for %n."_s.arg(statusCell));
    const QString statusWord = status == u"won"_s ? u"Won"_s : status == u"lost"_s ? u"Lost"_s : u"Open"_s;
    const QJsonObject* named = stageNamed(stageName);
    // A Won or Lost row without a stage of its outcome goes to that outcome's first stage; a stage
    // the board lacks is made for the others.
    const QJsonObject* outcomeStage = status.isEmpty() ? nullptr : firstStageOf(status);
    const QJsonObject* stage = named;
    if (outcomeStage && (named ? outcomeOf(*named) != status : !stageName.isEmpty() && status != u"open"_s)) {
        stage = outcomeStage;
        if (notUsed)
            notUsed->note(!named ? u"Stage “%1” is not on the board: %n marked %2 placed in “%3”."_s.arg(
                                       stageName, statusWord, stage->value(u"name"_s).toString())
                          : status == u"open"_s
                              ? u"%n marked Open: placed in “%1”, since “%2” is a closed stage."_s.arg(
                                    stage->value(u"name"_s).toString(), named->value(u"name"_s).toString())
                              : u"%n marked %1: placed in “%2”, since “%3” is not a %4 stage."_s.arg(
                                    statusWord, stage->value(u"name"_s).toString(),
                                    named->value(u"name"_s).toString(), status));
    } else if (!named && !stageName.isEmpty()) {
        row.newStage = stageName;
        if (notUsed)
            notUsed->note(u"Stage “%1” was not on the board: added as a new stage for %n."_s.arg(stageName));
    } else if (named && madeNow.contains(stageName.toLower()) && notUsed) {
        notUsed->note(u"Stage “%1” was not on the board: added as a new stage for %n."_s.arg(stageName));
    }
    if (!stage && row.newStage.isEmpty()) stage = outcomeStage ? outcomeStage : firstStageOf(u"open"_s);
    row.stageId = stage ? stage->value(u"stageId"_s).toInteger() : 0;
    // The status and the stage agree: a stage of another outcome (none of the row's being shown)
    // decides.
    row.status = !row.newStage.isEmpty() ? u"open"_s : stage ? outcomeOf(*stage) : u"open"_s;
    if (!status.isEmpty() && status != row.status && notUsed)
        notUsed->note(u"%n marked %1: there is no %2 stage, so the stage decides."_s.arg(statusWord, status));

    const QString owner = cells.value(u"owner"_s).toString();
    row.ownerUid = teamMember(owner).value_or(PipelineTrialState::kSignedInOwner);
    if (!owner.isEmpty() && !teamMember(owner) && notUsed)
        notUsed->note(u"Owner “%1” is not on the team: you own %n instead."_s.arg(owner), u"deal"_s);

    const QString valueCell = cells.value(u"value"_s).toString();
    row.value = numberOrNull(valueCell);
    if (!valueCell.isEmpty() && !row.value.isDouble() && notUsed)
        notUsed->note(u"Value “%1” is not a number: left empty for %n."_s.arg(valueCell));
    const QString closeCell = cells.value(u"expectedClose"_s).toString();
    row.expectedClose = closeDateOf(closeCell);
    if (!closeCell.isEmpty() && row.expectedClose.isEmpty() && notUsed)
        notUsed->note(u"Expected close “%1” is not a date: left empty for %n."_s.arg(closeCell));
    const QString email = cells.value(u"primaryEmail"_s).toString();
    if (email.contains(u'@'))
        row.primaryEmail = email;
    else if (!email.isEmpty() && notUsed)
        notUsed->note(u"Primary contact email “%1” is not an address: left empty for %n."_s.arg(email));
    return row;
}

// Every mapped cell of a deal row, by field key, as the import read it.
QJsonObject dealCells(const QJsonObject& row, const QJsonObject& mapping) {
    QJsonObject cells;
    for (const QString& key : mapping.keys())
        if (const QString text = cell(row, mapping, key); !text.isEmpty()) cells.insert(key, text);
    return cells;
}

// A deal the import made from a row's mapped cells (read as readDealRow reads them), last in its
// stage.
qint64 addDeal(const QString& number, const QString& companyName, const QJsonObject& cells,
               int* stagesCreated) {
    PipelineTrialState& p = pipelineTrialState();
    const DealRow row = readDealRow(cells, nullptr);
    const qint64 stageId = row.newStage.isEmpty() ? row.stageId : stageFor(row.newStage, stagesCreated);
    qint64 last = 0;
    for (const QJsonObject& d : p.deals)
        if (d.value(u"stageId"_s).toInteger() == stageId)
            last = std::max(last, d.value(u"sortOrder"_s).toInteger());
    const qint64 id = nextDealId();
    const QString title = cells.value(u"title"_s).toString();
    QJsonObject deal{{u"dealId"_s, id},
                     {u"companyNumber"_s, number},
                     {u"companyName"_s, companyName},
                     {u"title"_s, title.isEmpty() ? u"(untitled)"_s : title},
                     {u"stageId"_s, stageId},
                     {u"sortOrder"_s, last + 10},
                     {u"ownerUid"_s, row.ownerUid},
                     {u"status"_s, row.status},
                     {u"createdAt"_s, nowIso()},
                     {u"updatedAt"_s, nowIso()}};
    if (row.status != QLatin1String("open")) deal.insert(u"closedAt"_s, nowIso());
    if (row.value.isDouble()) deal.insert(u"value"_s, row.value);
    if (!row.expectedClose.isEmpty()) deal.insert(u"expectedClose"_s, row.expectedClose);
    if (!row.primaryEmail.isEmpty()) deal.insert(u"primaryEmail"_s, row.primaryEmail);
    p.deals.append(deal);
    return id;
}

// What an import compares to tell a row already imported: every mapped cell of the row, so two
// deals of one company with one title but other values are two deals.
QString rowKey(const QString& kind, const QJsonObject& row, const QJsonObject& mapping) {
    QStringList parts{kind};
    QStringList keys = mapping.keys();
    keys.sort();
    for (const QString& key : keys) parts.append(key + u'=' + cell(row, mapping, key).toLower());
    return parts.join(QChar(0x1f));
}


FakeReply importDeals(TrialStore& store, const QJsonObject& body) {
    ImportState& s = state();
    const QJsonObject mapping = body.value(u"mapping"_s).toObject();
    const QJsonArray rows = body.value(u"rows"_s).toArray();
    int imported = 0, skipped = 0, matched = 0, staged = 0, stagesCreated = 0;
    QStringList unmatched;
    NotUsed notUsed;
    QSet<QString> madeNow;
    for (const QJsonValue& v : rows) {
        const QJsonObject row = v.toObject();
        const QString title = cell(row, mapping, u"title"_s);
        const QString company = cell(row, mapping, u"company"_s);
        const QString key = rowKey(u"deal"_s, row, mapping);
        const bool stillHeld = s.heldKeys.contains(key);
        if (s.imported.contains(key) && !stillHeld) {
            ++skipped;
            continue;
        }
        const QJsonObject cells = dealCells(row, mapping);
        const DealRow read = readDealRow(cells, &notUsed, madeNow);
        if (stillHeld) {
            // Held before and not yet placed: it is held, not a deal already present.
            ++staged;
            if (!company.isEmpty() && !unmatched.contains(company)) unmatched.append(company);
            continue;
        }
        s.imported.insert(key);
        if (const auto hit = matchCompany(store, company)) {
            ++matched;
            ++imported;
            addDeal(hit->first, hit->second, cells, &stagesCreated);
            if (!read.newStage.isEmpty()) madeNow.insert(read.newStage.toLower());
        } else {
            ++staged;
            if (!company.isEmpty() && !unmatched.contains(company)) unmatched.append(company);
            // The queue shows the row's title, organisation, value and the stage it goes to; every
            // other mapped cell waits here for the deal the row becomes.
            const QJsonObject* stage = pipelineTrialState().stage(read.stageId);
            const QString stageName =
                read.newStage.isEmpty() && stage ? stage->value(u"name"_s).toString() : read.newStage;
            QJsonObject held{{u"stgId"_s, ++s.nextId}};
            held.insert(u"title"_s, title.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(title));
            held.insert(u"organisation"_s,
                        company.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(company));
            held.insert(u"value"_s, read.value);
            const bool placedByDefault = !cells.contains(u"stage"_s) && !cells.contains(u"status"_s);
            held.insert(u"stageName"_s, placedByDefault || stageName.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                                               : QJsonValue(stageName));
            s.heldCells.insert(s.nextId, cells);
            s.heldKeys.insert(key, s.nextId);
            s.staged.append(held);
        }
    }
    return FakeReply::json(QJsonObject{{u"total"_s, rows.size()},
                                       {u"imported"_s, imported},
                                       {u"skipped"_s, skipped},
                                       {u"matched"_s, matched},
                                       {u"staged"_s, staged},
                                       {u"stagesCreated"_s, stagesCreated},
                                       {u"unmatchedCompanies"_s, QJsonArray::fromStringList(unmatched)},
                                       {u"notUsed"_s, notUsed.said()}});
}

// One lead contact stands for a person at an organisation, however many leads name them: the
// e-mail look-up is paid once per person.
QString personKey(const QString& person, const QString& organisation) {
    return person.simplified().toCaseFolded() + QChar(0x1f) + organisation.simplified().toCaseFolded();
}

FakeReply importLeads(TrialStore& store, const QJsonObject& body) {
    ImportState& s = state();
    const QJsonObject mapping = body.value(u"mapping"_s).toObject();
    int leads = 0, skippedLeads = 0, contacts = 0, matched = 0;
    QStringList unmatched;
    NotUsed notUsed;
    QSet<QString> held;
    for (const QJsonObject& c : s.leadContacts)
        held.insert(personKey(c.value(u"fullName"_s).toString(), c.value(u"organisation"_s).toString()));
    for (const QJsonValue& v : body.value(u"rows"_s).toArray()) {
        const QJsonObject row = v.toObject();
        const QString title = cell(row, mapping, u"title"_s);
        const QString company = cell(row, mapping, u"company"_s);
        const QString key = rowKey(u"lead"_s, row, mapping);
        if (s.imported.contains(key)) {
            ++skippedLeads;
            continue;
        }
        s.imported.insert(key);
        ++leads;
        const auto hit = matchCompany(store, company);
        if (hit)
            ++matched;
        else if (!company.isEmpty() && !unmatched.contains(company))
            unmatched.append(company);
        const QString person = cell(row, mapping, u"contactName"_s);
        // The lead is on the board whether or not its company was matched.
        QJsonObject lead{{u"title"_s, title.isEmpty() ? (person.isEmpty() ? company : person) : title}};
        if (!company.isEmpty()) lead.insert(u"organisation"_s, company);
        if (hit) {
            lead.insert(u"companyNumber"_s, hit->first);
            lead.insert(u"companyName"_s, hit->second);
        }
        if (!person.isEmpty()) lead.insert(u"contactName"_s, person);
        const QString valueCell = cell(row, mapping, u"value"_s);
        const QJsonValue value = numberOrNull(valueCell);
        if (value.isDouble())
            lead.insert(u"value"_s, value);
        else if (!valueCell.isEmpty())
            notUsed.note(u"Value “%1” is not a number: left empty for %n."_s.arg(valueCell));
        // Read as a deal's is, so the deal the lead becomes keeps it.
        const QString closeCell = cell(row, mapping, u"expectedClose"_s);
        const QString expectedClose = closeDateOf(closeCell);
        if (!expectedClose.isEmpty())
            lead.insert(u"expectedClose"_s, expectedClose);
        else if (!closeCell.isEmpty())
            notUsed.note(u"Expected close “%1” is not a date: left empty for %n."_s.arg(closeCell));
        for (const QString& field : {u"sourceRef"_s, u"orgType"_s})
            if (!cell(row, mapping, field).isEmpty()) lead.insert(field, cell(row, mapping, field));
        addImportedLead(lead);
        if (person.isEmpty()) continue;
        const QString who = personKey(person, company);
        if (held.contains(who)) continue;
        held.insert(who);
        ++contacts;
        QJsonObject c{{u"leadContactId"_s, ++s.nextId}, {u"fullName"_s, person}, {u"organisation"_s, company},
                      {u"status"_s, hit ? u"matched"_s : u"staged"_s}, {u"finder"_s, u"save"_s}};
        const QString orgType = cell(row, mapping, u"orgType"_s);
        if (!orgType.isEmpty()) c.insert(u"orgType"_s, orgType);
        if (hit) {
            c.insert(u"companyNumber"_s, hit->first);
            c.insert(u"companyName"_s, hit->second);
        }
        s.leadContacts.append(c);
    }
    return FakeReply::json(QJsonObject{{u"leadsImported"_s, leads},
                                       {u"leadsSkipped"_s, skippedLeads},
                                       {u"contactsStaged"_s, contacts},
                                       {u"matched"_s, matched},
                                       {u"unmatchedCompanies"_s, QJsonArray::fromStringList(unmatched)},
                                       {u"notUsed"_s, notUsed.said()}});
}

QJsonObject* leadContact(qint64 id) {
    for (QJsonObject& c : state().leadContacts)
        if (c.value(u"leadContactId"_s).toInteger() == id) return &c;
    return nullptr;
}

// The finder's answer for a contact, by the way its seed row says it answers.
FakeReply findEmail(QJsonObject& c) {
    const QString how = c.value(u"finder"_s).toString(u"save"_s);
    const QString domain = c.value(u"domain"_s).toString(u"example.co.uk"_s);
    if (how == u"credits"_s) return failure(402, u"Hunter credits exhausted"_s);
    if (how == u"nodomain"_s)
        return FakeReply::json(QJsonObject{{u"saved"_s, false}, {u"creditsUsed"_s, 0}, {u"creditsRemaining"_s, 24}});
    if (how == u"candidates"_s)
        return FakeReply::json(QJsonObject{
            {u"saved"_s, false},
            {u"domain"_s, domain},
            {u"creditsUsed"_s, 1},
            {u"creditsRemaining"_s, 23},
            {u"others"_s, QJsonArray{QJsonObject{{u"email"_s, QString(u"j.morrison@"_s + domain)},
                                                 {u"name"_s, u"Jo Morrison"_s},
                                                 {u"position"_s, u"Operations Director"_s}},
                                     QJsonObject{{u"email"_s, QString(u"office@"_s + domain)}}}}});
    const QStringList names = c.value(u"fullName"_s).toString().toLower().split(u' ', Qt::SkipEmptyParts);
    const QString email = names.join(u'.') + u'@' + domain;
    c.insert(u"email"_s, email);
    return FakeReply::json(QJsonObject{{u"email"_s, email},
                                       {u"saved"_s, true},
                                       {u"domain"_s, domain},
                                       {u"creditsUsed"_s, 1},
                                       {u"creditsRemaining"_s, 22}});
}

}  // namespace

std::optional<QString> leadContactEmail(const QString& person, const QString& organisation) {
    const QString who = personKey(person, organisation);
    for (const QJsonObject& c : state().leadContacts)
        if (personKey(c.value(u"fullName"_s).toString(), c.value(u"organisation"_s).toString()) == who &&
            c.value(u"email"_s).toString().contains(u'@'))
            return c.value(u"email"_s).toString();
    return std::nullopt;
}

void installPipelineImportRules(TrialStore& store) {
    ImportState& s = state();
    s = ImportState();
    s.mappings = store.collectionItems(u"/deals/mappings"_s).value_or(QList<QJsonObject>());
    // A seeded held row's other mapped cells ("cells") stay here, off the queue's listing.
    for (QJsonObject row : store.collectionItems(u"/deals/import-staging"_s).value_or(QList<QJsonObject>())) {
        const QJsonObject cells = row.take(u"cells"_s).toObject();
        if (!cells.isEmpty()) s.heldCells.insert(row.value(u"stgId"_s).toInteger(), cells);
        s.staged.append(row);
    }
    s.leadContacts = store.collectionItems(u"/deals/lead-contacts"_s).value_or(QList<QJsonObject>());

    static const QRegularExpression stagingPath(u"^/deals/import-staging/(\\d+)/(match|discard)$"_s);
    static const QRegularExpression contactPath(u"^/deals/lead-contacts/(\\d+)(/email|/find-email|/promote)?$"_s);
    store.addRule([&store](const FakeRequest& r) -> std::optional<FakeReply> {
        ImportState& st = state();
        const QString path = r.decodedPath;
        const QByteArray method = r.method;
        if (path == u"/deals/mappings"_s) {
            if (method == "GET") {
                const QString kind = r.queryValue(u"kind"_s);
                QList<QJsonObject> list;
                for (const QJsonObject& m : st.mappings)
                    if (m.value(u"kind"_s).toString() == kind) list.append(m);
                return FakeReply::json(QJsonObject{{u"mappings"_s, arrayOf(list)}});
            }
            QJsonObject m = r.json().toObject();
            m.insert(u"mappingId"_s, ++st.nextId);
            st.mappings.append(m);
            return FakeReply::json(QJsonObject{{u"mappingId"_s, m.value(u"mappingId"_s)}});
        }
        if (method == "POST" && path == u"/deals/import"_s) return importDeals(store, r.json().toObject());
        if (method == "POST" && path == u"/leads/import"_s) return importLeads(store, r.json().toObject());
        if (method == "GET" && path == u"/deals/import-staging"_s)
            return FakeReply::json(QJsonObject{{u"rows"_s, arrayOf(st.staged)}});
        if (const QRegularExpressionMatch m = stagingPath.match(path); m.hasMatch() && method == "POST") {
            const qint64 id = m.captured(1).toLongLong();
            auto it = std::find_if(st.staged.begin(), st.staged.end(),
                                   [id](const QJsonObject& o) { return o.value(u"stgId"_s).toInteger() == id; });
            if (it == st.staged.end()) return failure(404, u"No such held row"_s);
            const QJsonObject row = *it;
            st.staged.erase(it);
            st.heldKeys.removeIf([id](const auto& held) { return held.value() == id; });
            if (m.captured(2) == u"discard"_s) {
                st.heldCells.remove(id);
                return FakeReply::json(QJsonObject{{u"ok"_s, true}});
            }
            const QString number = r.json().toObject().value(u"companyNumber"_s).toString();
            QString name = number;
            const QList<QJsonObject> companies =
                store.collectionItems(u"/contact-lists/company-contacts"_s).value_or(QList<QJsonObject>());
            for (const QJsonObject& c : companies)
                if (c.value(u"companyNumber"_s).toString() == number) name = c.value(u"companyName"_s).toString();
            // The row becomes what a matched row would have: every mapped cell it was held with (a
            // seeded row has only what the queue shows).
            QJsonObject cells = st.heldCells.take(id);
            if (cells.isEmpty()) {
                if (!row.value(u"title"_s).toString().isEmpty()) cells.insert(u"title"_s, row.value(u"title"_s));
                if (row.value(u"value"_s).isDouble())
                    cells.insert(u"value"_s, QString::number(row.value(u"value"_s).toDouble(), 'f', 2));
                if (!row.value(u"stageName"_s).toString().isEmpty())
                    cells.insert(u"stage"_s, row.value(u"stageName"_s));
            }
            int created = 0;
            const qint64 dealId = addDeal(number, name, cells, &created);
            return FakeReply::json(QJsonObject{{u"dealId"_s, dealId}});
        }
        if (method == "GET" && path == u"/deals/lead-contacts"_s)
            return FakeReply::json(QJsonObject{{u"leadContacts"_s, arrayOf(st.leadContacts)}});
        if (const QRegularExpressionMatch m = contactPath.match(path); m.hasMatch()) {
            const qint64 id = m.captured(1).toLongLong();
            QJsonObject* c = leadContact(id);
            if (!c) return failure(404, u"No such lead contact"_s);
            const QString action = m.captured(2);
            if (method == "DELETE" && action.isEmpty()) {
                st.leadContacts.removeIf(
                    [id](const QJsonObject& o) { return o.value(u"leadContactId"_s).toInteger() == id; });
                return FakeReply::json(QJsonObject{{u"ok"_s, true}});
            }
            if (method == "PUT" && action == u"/email"_s) {
                c->insert(u"email"_s, r.json().toObject().value(u"email"_s));
                return FakeReply::json(QJsonObject{{u"ok"_s, true}});
            }
            if (method == "POST" && action == u"/find-email"_s) return findEmail(*c);
            if (method == "POST" && action == u"/promote"_s) {
                if (c->value(u"companyNumber"_s).toString().isEmpty() || c->value(u"email"_s).toString().isEmpty())
                    return failure(400, u"Exception: A contact needs a company and an email to be promoted"_s);
                c->insert(u"status"_s, u"promoted"_s);
                // A promoted contact is held by the company like any other.
                const QStringList names = c->value(u"fullName"_s).toString().simplified().split(u' ');
                QJsonObject person{{u"firstName"_s, names.value(0)}};
                if (names.size() > 1) person.insert(u"lastName"_s, names.mid(1).join(u' '));
                holdContact(store, c->value(u"companyNumber"_s).toString(), c->value(u"email"_s).toString(),
                            person);
                return FakeReply::json(QJsonObject{{u"ok"_s, true}});
            }
            return std::nullopt;
        }
        return std::nullopt;
    });
}

}  // namespace kelvanto::trial
