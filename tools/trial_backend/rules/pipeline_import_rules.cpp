#include "rules/pipeline_import_rules.h"

#include "rules/held_contacts.h"
#include "rules/leads_rules.h"
#include "rules/pipeline_rules.h"
#include "trial_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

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

// A deal the import made, last in its stage; a deal put in a won or lost stage is closed.
void addDeal(const QString& number, const QString& companyName, const QString& title, const QJsonValue& value,
             qint64 stageId, const QString& expectedClose) {
    PipelineTrialState& p = pipelineTrialState();
    qint64 last = 0;
    for (const QJsonObject& d : p.deals)
        if (d.value(u"stageId"_s).toInteger() == stageId)
            last = std::max(last, d.value(u"sortOrder"_s).toInteger());
    const QJsonObject* stage = p.stage(stageId);
    const QString status = stage && stage->value(u"isWon"_s).toBool()    ? u"won"_s
                           : stage && stage->value(u"isLost"_s).toBool() ? u"lost"_s
                                                                         : u"open"_s;
    QJsonObject deal{{u"dealId"_s, nextDealId()},
                     {u"companyNumber"_s, number},
                     {u"companyName"_s, companyName},
                     {u"title"_s, title},
                     {u"stageId"_s, stageId},
                     {u"sortOrder"_s, last + 10},
                     {u"ownerUid"_s, PipelineTrialState::kSignedInOwner},
                     {u"status"_s, status},
                     {u"createdAt"_s, nowIso()},
                     {u"updatedAt"_s, nowIso()}};
    if (status != QLatin1String("open")) deal.insert(u"closedAt"_s, nowIso());
    if (!value.isNull() && !value.isUndefined()) deal.insert(u"value"_s, value);
    if (!expectedClose.isEmpty()) deal.insert(u"expectedClose"_s, expectedClose);
    p.deals.append(deal);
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

QJsonValue numberOrNull(const QString& text) {
    bool ok = false;
    const double v = QString(text).remove(u',').remove(u'£').toDouble(&ok);
    return ok ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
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
        const QJsonValue value = numberOrNull(cell(row, mapping, u"value"_s));
        const QString stageName = cell(row, mapping, u"stage"_s);
        if (const auto hit = matchCompany(store, company)) {
            ++matched;
            ++imported;
            addDeal(hit->first, hit->second, title, value, stageFor(stageName, &stagesCreated),
                    cell(row, mapping, u"expectedClose"_s));
        } else {
            ++staged;
            if (!company.isEmpty() && !unmatched.contains(company)) unmatched.append(company);
            QJsonObject held{{u"stgId"_s, ++s.nextId}};
            held.insert(u"title"_s, title.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(title));
            held.insert(u"organisation"_s, company.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(company));
            held.insert(u"value"_s, value);
            held.insert(u"stageName"_s, stageName.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(stageName));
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
    s.mappings = store.collectionItems(u"/deals/mappings"_s).value_or(QList<QJsonObject>());
    s.staged = store.collectionItems(u"/deals/import-staging"_s).value_or(QList<QJsonObject>());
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
            if (m.captured(2) == u"discard"_s) return FakeReply::json(QJsonObject{{u"ok"_s, true}});
            const QString number = r.json().toObject().value(u"companyNumber"_s).toString();
            QString name = number;
            const QList<QJsonObject> companies =
                store.collectionItems(u"/contact-lists/company-contacts"_s).value_or(QList<QJsonObject>());
            for (const QJsonObject& c : companies)
                if (c.value(u"companyNumber"_s).toString() == number) name = c.value(u"companyName"_s).toString();
            int created = 0;
            const qint64 dealId = nextDealId();
            addDeal(number, name, row.value(u"title"_s).toString(u"(untitled)"_s), row.value(u"value"_s),
                    stageFor(row.value(u"stageName"_s).toString(), &created), QString());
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
