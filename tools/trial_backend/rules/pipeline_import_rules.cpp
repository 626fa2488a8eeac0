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
    QList<QJsonObject> staged;        // held deal rows
    QList<QJsonObject> leadContacts;  // each may carry "finder": how the e-mail finder answers for it
    QSet<QString> imported;           // the mapped cells of rows already imported
    QHash<qint64, QJsonObject> heldCells;  // every mapped cell of a held row, by field key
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

// The team member an owner cell names (by name or address), else whoever is signed in.
QString ownerFor(const QString& text) {
    const QString t = text.simplified();
    if (!t.isEmpty())
        for (const QJsonObject& m : pipelineTeam())
            for (const QString& key : {u"displayName"_s, u"email"_s, u"uid"_s})
                if (m.value(key).toString().simplified().compare(t, Qt::CaseInsensitive) == 0)
                    return m.value(u"uid"_s).toString();
    return PipelineTrialState::kSignedInOwner;
}

// A status cell as a deal's outcome; none when it names none.
QString statusFromCell(const QString& text) {
    const QString t = text.trimmed().toLower();
    for (const QString& status : {u"open"_s, u"won"_s, u"lost"_s})
        if (t == status) return status;
    return {};
}

// The first active stage of an outcome.
qint64 closedStage(const QString& status) {
    for (const QJsonObject& st : pipelineTrialState().stages)
        if (st.value(u"active"_s).toBool(true) &&
            st.value(status == u"won"_s ? u"isWon"_s : u"isLost"_s).toBool())
            return st.value(u"stageId"_s).toInteger();
    return 0;
}

// Every mapped cell of a deal row, by field key, as the import read it.
QJsonObject dealCells(const QJsonObject& row, const QJsonObject& mapping) {
    QJsonObject cells;
    for (const QString& key : mapping.keys())
        if (const QString text = cell(row, mapping, key); !text.isEmpty()) cells.insert(key, text);
    return cells;
}

// A deal the import made from a row's mapped cells, last in its stage. The status cell, when it
// names an outcome, is the deal's (a won or lost deal without a stage goes to that outcome's
// stage); otherwise the stage decides. The owner cell names a team member.
qint64 addDeal(const QString& number, const QString& companyName, const QJsonObject& cells, int* stagesCreated) {
    PipelineTrialState& p = pipelineTrialState();
    const QString stageName = cells.value(u"stage"_s).toString();
    QString status = statusFromCell(cells.value(u"status"_s).toString());
    qint64 stageId = 0;
    if (stageName.isEmpty() && (status == u"won"_s || status == u"lost"_s)) stageId = closedStage(status);
    if (!stageId) stageId = stageFor(stageName, stagesCreated);
    qint64 last = 0;
    for (const QJsonObject& d : p.deals)
        if (d.value(u"stageId"_s).toInteger() == stageId)
            last = std::max(last, d.value(u"sortOrder"_s).toInteger());
    const QJsonObject* stage = p.stage(stageId);
    if (status.isEmpty())
        status = stage && stage->value(u"isWon"_s).toBool()    ? u"won"_s
                 : stage && stage->value(u"isLost"_s).toBool() ? u"lost"_s
                                                               : u"open"_s;
    const qint64 id = nextDealId();
    const QString title = cells.value(u"title"_s).toString();
    QJsonObject deal{{u"dealId"_s, id},
                     {u"companyNumber"_s, number},
                     {u"companyName"_s, companyName},
                     {u"title"_s, title.isEmpty() ? u"(untitled)"_s : title},
                     {u"stageId"_s, stageId},
                     {u"sortOrder"_s, last + 10},
                     {u"ownerUid"_s, ownerFor(cells.value(u"owner"_s).toString())},
                     {u"status"_s, status},
                     {u"createdAt"_s, nowIso()},
                     {u"updatedAt"_s, nowIso()}};
    if (status != QLatin1String("open")) deal.insert(u"closedAt"_s, nowIso());
    const QJsonValue value = numberOrNull(cells.value(u"value"_s).toString());
    if (value.isDouble()) deal.insert(u"value"_s, value);
    const QString expectedClose = closeDateOf(cells.value(u"expectedClose"_s).toString());
    if (!expectedClose.isEmpty()) deal.insert(u"expectedClose"_s, expectedClose);
    const QString email = cells.value(u"primaryEmail"_s).toString();
    if (email.contains(u'@')) deal.insert(u"primaryEmail"_s, email);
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
    for (const QJsonValue& v : rows) {
        const QJsonObject row = v.toObject();
        const QString title = cell(row, mapping, u"title"_s);
        const QString company = cell(row, mapping, u"company"_s);
        const QString key = rowKey(u"deal"_s, row, mapping);
        if (s.imported.contains(key)) {
            ++skipped;
            continue;
        }
        s.imported.insert(key);
        const QJsonObject cells = dealCells(row, mapping);
        if (const auto hit = matchCompany(store, company)) {
            ++matched;
            ++imported;
            addDeal(hit->first, hit->second, cells, &stagesCreated);
        } else {
            ++staged;
            if (!company.isEmpty() && !unmatched.contains(company)) unmatched.append(company);
            // The queue shows the row's title, organisation, value and stage; every other mapped
            // cell waits here for the deal the row becomes.
            const QString stageName = cells.value(u"stage"_s).toString();
            QJsonObject held{{u"stgId"_s, ++s.nextId}};
            held.insert(u"title"_s, title.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(title));
            held.insert(u"organisation"_s, company.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(company));
            held.insert(u"value"_s, numberOrNull(cells.value(u"value"_s).toString()));
            held.insert(u"stageName"_s, stageName.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(stageName));
            s.heldCells.insert(s.nextId, cells);
            s.staged.append(held);
        }
    }
    return FakeReply::json(QJsonObject{{u"total"_s, rows.size()},
                                       {u"imported"_s, imported},
                                       {u"skipped"_s, skipped},
                                       {u"matched"_s, matched},
                                       {u"staged"_s, staged},
                                       {u"stagesCreated"_s, stagesCreated},
                                       {u"unmatchedCompanies"_s, QJsonArray::fromStringList(unmatched)}});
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
        const QJsonValue value = numberOrNull(cell(row, mapping, u"value"_s));
        if (value.isDouble()) lead.insert(u"value"_s, value);
        for (const QString& field : {u"expectedClose"_s, u"sourceRef"_s, u"orgType"_s})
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
                                       {u"unmatchedCompanies"_s, QJsonArray::fromStringList(unmatched)}});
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
