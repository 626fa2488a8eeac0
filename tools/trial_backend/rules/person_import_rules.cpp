#include "rules/person_import_rules.h"

#include "trial_store.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

namespace kelvanto::trial {

namespace {

using namespace Qt::StringLiterals;
using test::FakeReply;
using test::FakeRequest;

struct Company {
    QString number;
    QString name;
};

struct PersonImportTrial {
    QList<QJsonObject> rows;
    QHash<QString, Company> companies;  // by domain: the register's answer for each seeded domain
    QHash<QString, Company> accepted;   // domains linked to a company
    QSet<QString> notFound;
    qint64 nextId = 1;
    // The auto-map job.
    QJsonObject job{{u"running"_s, false}, {u"total"_s, 0}, {u"done"_s, 0}};
    QStringList queue;     // domains the running job still has to map
    QSet<QString> mapped;  // domains a job went through, found or not: a re-run maps only new ones
};

PersonImportTrial& state() {
    static PersonImportTrial s;
    return s;
}

QString emailOf(const QJsonObject& r) {
    for (const QString& key : {u"emailWork"_s, u"emailOther"_s}) {
        const QString v = r.value(key).toString().trimmed();
        if (!v.isEmpty()) return v;
    }
    return r.value(u"emailKey"_s).toString();
}

QString domainOf(const QJsonObject& r) {
    const QString e = emailOf(r);
    const qsizetype at = e.indexOf(u'@');
    return at < 0 ? QString() : e.mid(at + 1).toLower();
}

QJsonObject listing(const PersonImportTrial& s) {
    QJsonObject counts;
    for (const QString& k : {u"staged"_s, u"processed"_s, u"skipped"_s, u"failed"_s, u"excluded"_s,
                             u"notfound"_s, u"suppressed"_s})
        counts.insert(k, 0);
    QJsonArray rows;
    for (const QJsonObject& r : s.rows) {
        rows.append(r);
        const QString status = r.value(u"status"_s).toString(u"staged"_s);
        counts.insert(status, counts.value(status).toInt() + 1);
    }
    return QJsonObject{{u"rows"_s, rows}, {u"counts"_s, counts}};
}

QSet<qint64> idSet(const QJsonObject& body) {
    QSet<qint64> ids;
    for (const QJsonValue& v : body.value(u"ids"_s).toArray()) ids.insert(qint64(v.toDouble()));
    return ids;
}

QString searchTermOf(const QString& domain) {
    return domain.section(u'.', 0, 0);
}

bool nonUk(const QString& domain) {
    return domain.endsWith(u".de"_s) || domain.endsWith(u".fr"_s);
}

std::optional<Company> companyFor(const PersonImportTrial& s, const QString& domain) {
    if (s.accepted.contains(domain)) return s.accepted.value(domain);
    for (const QJsonObject& r : s.rows)
        if (domainOf(r) == domain && r.value(u"premapKind"_s).toString() == u"committed"_s)
            return Company{r.value(u"premapCompany"_s).toString(), r.value(u"premapName"_s).toString()};
    return std::nullopt;
}

// Processes the rows with these ids: matched ones become contacts on their company.
QJsonObject process(PersonImportTrial& s, const QSet<qint64>& ids, const std::optional<QString>& listName) {
    int processed = 0, matched = 0, unmatched = 0;
    for (QJsonObject& r : s.rows) {
        if (!ids.contains(qint64(r.value(u"id"_s).toDouble()))) continue;
        const QString status = r.value(u"status"_s).toString(u"staged"_s);
        if (status == u"processed"_s || status == u"excluded"_s || status == u"suppressed"_s) continue;
        const QString domain = domainOf(r);
        if (s.notFound.contains(domain) || nonUk(domain)) {
            r.insert(u"status"_s, u"skipped"_s);
            ++unmatched;
            continue;
        }
        const std::optional<Company> c = companyFor(s, domain);
        ++processed;
        r.insert(u"status"_s, u"processed"_s);
        r.insert(u"processedAt"_s, u"2025-03-08T10:00:00Z"_s);
        if (listName) r.insert(u"listName"_s, *listName);
        if (c) {
            ++matched;
            r.insert(u"companyNumber"_s, c->number);
            r.insert(u"companyName"_s, c->name);
        } else {
            ++unmatched;
        }
    }
    return QJsonObject{
        {u"processed"_s, processed}, {u"matched"_s, matched}, {u"unmatched"_s, unmatched}, {u"failed"_s, 0}};
}

std::optional<QString> listNameOf(TrialStore& store, const QJsonValue& listId) {
    if (!listId.isDouble()) return std::nullopt;
    for (const QJsonObject& l : store.collectionItems(u"/contact-lists"_s).value_or(QList<QJsonObject>()))
        if (qint64(l.value(u"listId"_s).toDouble()) == qint64(listId.toDouble()))
            return l.value(u"name"_s).toString();
    return std::nullopt;
}

// People whose domain already belongs to a held company, waiting to be imported.
QList<qint64> quickMatches(const PersonImportTrial& s) {
    QList<qint64> ids;
    for (const QJsonObject& r : s.rows)
        if (r.value(u"status"_s).toString(u"staged"_s) == u"staged"_s && !s.notFound.contains(domainOf(r)) &&
            !nonUk(domainOf(r)) && companyFor(s, domainOf(r)))
            ids.append(qint64(r.value(u"id"_s).toDouble()));
    return ids;
}

// One step of the auto-map job: up to three domains mapped.
void advance(PersonImportTrial& s) {
    if (!s.job.value(u"running"_s).toBool()) return;
    for (int step = 0; step < 3 && !s.queue.isEmpty(); ++step) {
        const QString domain = s.queue.takeFirst();
        s.mapped.insert(domain);
        const int done = s.job.value(u"done"_s).toInt() + 1;
        s.job.insert(u"done"_s, done);
        const std::optional<Company> c =
            s.companies.contains(domain) ? std::optional(s.companies.value(domain)) : std::nullopt;
        QString kind;
        if (!c || done % 5 == 0) {
            s.job.insert(u"unresolved"_s, s.job.value(u"unresolved"_s).toInt() + 1);
            continue;
        }
        kind = done % 3 == 0 ? u"suggested"_s : u"committed"_s;
        s.job.insert(kind, s.job.value(kind).toInt() + 1);
        for (QJsonObject& r : s.rows) {
            if (domainOf(r) != domain || r.value(u"status"_s).toString(u"staged"_s) != u"staged"_s) continue;
            r.insert(u"premapCompany"_s, c->number);
            r.insert(u"premapName"_s, c->name);
            r.insert(u"premapKind"_s, kind);
        }
    }
    if (s.queue.isEmpty()) s.job.insert(u"running"_s, false);
}

FakeReply ok(const QJsonObject& body = {}) {
    return FakeReply::json(body);
}

}  // namespace

void installPersonImportRules(TrialStore& store) {
    PersonImportTrial& seed = state();
    seed = PersonImportTrial{};
    const QJsonObject seeded = store.seeded("GET", u"/person-import"_s).value_or(QJsonValue()).toObject();
    for (const QJsonValue& v : seeded.value(u"rows"_s).toArray()) {
        seed.rows.append(v.toObject());
        seed.nextId = std::max(seed.nextId, qint64(v.toObject().value(u"id"_s).toDouble()) + 1);
    }
    for (const QJsonValue& v : seeded.value(u"companies"_s).toArray()) {
        const QJsonObject c = v.toObject();
        seed.companies.insert(c.value(u"domain"_s).toString(),
                              Company{c.value(u"number"_s).toString(), c.value(u"name"_s).toString()});
    }

    store.addRule([&store](const FakeRequest& r) -> std::optional<FakeReply> {
        if (!r.path.startsWith(u"/person-import"_s)) return std::nullopt;
        PersonImportTrial& s = state();
        const QString path = r.path;
        const QJsonObject body = r.json().toObject();
        if (r.method == "GET" && path == u"/person-import"_s) return ok(listing(s));

        if (r.method == "POST" && path == u"/person-import/upload"_s) {
            int inserted = 0, updated = 0, skipped = 0;
            const QJsonArray rows = body.value(u"rows"_s).toArray();
            for (const QJsonValue& v : rows) {
                QJsonObject in = v.toObject();
                const QString key = emailOf(in).toLower();
                if (key.isEmpty() || !key.contains(u'@')) {
                    ++skipped;
                    continue;
                }
                auto it = std::find_if(s.rows.begin(), s.rows.end(), [&](const QJsonObject& o) {
                    return o.value(u"emailKey"_s).toString() == key;
                });
                in.insert(u"sourceFileName"_s, body.value(u"sourceFileName"_s));
                in.insert(u"uploadedAt"_s, u"2025-03-08T09:00:00Z"_s);
                if (it != s.rows.end()) {
                    for (auto f = in.begin(); f != in.end(); ++f) it->insert(f.key(), f.value());
                    ++updated;
                } else {
                    in.insert(u"id"_s, s.nextId++);
                    in.insert(u"emailKey"_s, key);
                    in.insert(u"status"_s, u"staged"_s);
                    s.rows.append(in);
                    ++inserted;
                }
            }
            return ok({{u"inserted"_s, inserted},
                       {u"updated"_s, updated},
                       {u"skippedNoEmail"_s, skipped},
                       {u"total"_s, int(rows.size())}});
        }
        if (r.method == "POST" && path == u"/person-import/reconcile"_s)
            return ok({{u"backfilled"_s, 0}, {u"repaired"_s, 0}});

        if (r.method == "POST" && path == u"/person-import/premap"_s) {
            QSet<QString> seen;
            s.queue.clear();
            for (const QJsonObject& row : s.rows) {
                const QString d = domainOf(row);
                if (d.isEmpty() || seen.contains(d) ||
                    row.value(u"status"_s).toString(u"staged"_s) != u"staged"_s ||
                    !row.value(u"premapKind"_s).toString().isEmpty() || s.accepted.contains(d) ||
                    s.mapped.contains(d))
                    continue;
                seen.insert(d);
                s.queue.append(d);
            }
            s.job = QJsonObject{{u"running"_s, !s.queue.isEmpty()},
                                {u"total"_s, int(s.queue.size())},
                                {u"done"_s, 0},
                                {u"committed"_s, 0},
                                {u"suggested"_s, 0},
                                {u"unresolved"_s, 0}};
            return ok(s.job);
        }
        if (r.method == "GET" && path == u"/person-import/premap/status"_s) {
            advance(s);
            return ok(s.job);
        }
        if (r.method == "POST" && path == u"/person-import/premap/cancel"_s) {
            s.queue.clear();
            s.job.insert(u"running"_s, false);
            s.job.insert(u"cancelled"_s, true);
            return ok(s.job);
        }
        if (r.method == "POST" && path == u"/person-import/premap/clear"_s) {
            const QString domain = body.value(u"domain"_s).toString();
            int cleared = 0;
            for (QJsonObject& row : s.rows) {
                if (domainOf(row) != domain || !row.contains(u"premapKind"_s)) continue;
                for (const QString& k : {u"premapCompany"_s, u"premapName"_s, u"premapKind"_s}) row.remove(k);
                ++cleared;
            }
            return ok({{u"cleared"_s, cleared}});
        }

        if (r.method == "POST" && path == u"/person-import/aggregate"_s) {
            const QSet<qint64> ids = idSet(body);
            QStringList order;
            QHash<QString, int> counts;
            int total = 0;
            for (const QJsonObject& row : s.rows) {
                if (!ids.contains(qint64(row.value(u"id"_s).toDouble()))) continue;
                ++total;
                const QString d = domainOf(row);
                if (d.isEmpty()) continue;
                if (!counts.contains(d)) order.append(d);
                ++counts[d];
            }
            QJsonArray matched, unmatched;
            int skipped = 0;
            for (const QString& d : order) {
                if (nonUk(d)) {
                    ++skipped;
                    continue;
                }
                if (const std::optional<Company> c = companyFor(s, d))
                    matched.append(QJsonObject{{u"domain"_s, d},
                                               {u"companyNumber"_s, c->number},
                                               {u"companyName"_s, c->name},
                                               {u"contactCount"_s, counts.value(d)},
                                               {u"watched"_s, s.accepted.contains(d)}});
                else
                    unmatched.append(QJsonObject{{u"domain"_s, d},
                                                 {u"searchTerm"_s, searchTermOf(d)},
                                                 {u"contactCount"_s, counts.value(d)}});
            }
            return ok({{u"matched"_s, matched},
                       {u"unmatched"_s, unmatched},
                       {u"totalContacts"_s, total},
                       {u"skippedDomains"_s, skipped}});
        }
        if (r.method == "POST" && path == u"/person-import/auto-resolve"_s) {
            QJsonArray resolved, hints, unresolved;
            int i = 0;
            for (const QJsonValue& v : body.value(u"domains"_s).toArray()) {
                const QString d = v.toString();
                if (s.companies.contains(d) && i++ % 2 == 0) {
                    const Company c = s.companies.value(d);
                    s.accepted.insert(d, c);
                    s.notFound.remove(d);
                    resolved.append(QJsonObject{{u"domain"_s, d},
                                                {u"companyNumber"_s, c.number},
                                                {u"companyName"_s, c.name},
                                                {u"watchAdded"_s, true}});
                } else {
                    hints.append(QJsonObject{{u"domain"_s, d},
                                             {u"searchHint"_s, QString(searchTermOf(d) + u" ltd"_s)}});
                    unresolved.append(d);
                }
            }
            return ok({{u"resolved"_s, resolved}, {u"hints"_s, hints}, {u"unresolved"_s, unresolved}});
        }
        if (r.method == "GET" && path == u"/person-import/ch-search"_s) {
            const QString q = r.queryValue(u"q"_s).trimmed().toLower();
            QJsonArray candidates;
            for (auto it = s.companies.cbegin(); it != s.companies.cend() && candidates.size() < 5; ++it) {
                if (!q.isEmpty() && !it->name.toLower().contains(q) && !it.key().contains(q)) continue;
                candidates.append(QJsonObject{{u"companyNumber"_s, it->number},
                                              {u"title"_s, it->name},
                                              {u"companyStatus"_s, u"active"_s},
                                              {u"addressSnippet"_s, u"1 High Street, Leeds, LS1 1AA"_s}});
            }
            return ok({{u"candidates"_s, candidates}});
        }
        if (r.method == "POST" && path == u"/person-import/accept-domain"_s) {
            const QString d = body.value(u"domain"_s).toString();
            const bool already = s.accepted.contains(d);
            s.accepted.insert(
                d, Company{body.value(u"companyNumber"_s).toString(),
                           body.value(u"companyName"_s).toString(body.value(u"companyNumber"_s).toString())});
            s.notFound.remove(d);
            for (QJsonObject& row : s.rows)
                if (domainOf(row) == d && row.contains(u"premapKind"_s))
                    row.insert(u"premapKind"_s, u"committed"_s);
            return ok({{u"watchAdded"_s, !already}, {u"websiteStored"_s, true}, {u"watched"_s, true}});
        }
        if (r.method == "POST" && path == u"/person-import/unaccept-domain"_s) {
            s.accepted.remove(body.value(u"domain"_s).toString());
            return ok(
                {{u"watchRemoved"_s, body.value(u"removeWatch"_s).toBool()}, {u"websiteCleared"_s, true}});
        }
        if (r.method == "POST" &&
            (path == u"/person-import/mark-notfound"_s || path == u"/person-import/unmark-notfound"_s)) {
            const bool mark = path.endsWith(u"/mark-notfound"_s);
            for (const QJsonValue& v : body.value(u"domains"_s).toArray()) {
                if (mark) {
                    s.notFound.insert(v.toString());
                    s.accepted.remove(v.toString());
                } else {
                    s.notFound.remove(v.toString());
                }
            }
            return ok();
        }
        if (r.method == "POST" && path == u"/person-import/process"_s)
            return ok(process(s, idSet(body), listNameOf(store, body.value(u"listId"_s))));

        if (r.method == "GET" && path == u"/person-import/quick-import/preview"_s)
            return ok({{u"matched"_s, int(quickMatches(s).size())}});
        if (r.method == "POST" && path == u"/person-import/quick-import"_s) {
            const QList<qint64> ids = quickMatches(s);
            QJsonObject result =
                process(s, QSet<qint64>(ids.begin(), ids.end()), listNameOf(store, body.value(u"listId"_s)));
            result.insert(u"matchedRows"_s, int(ids.size()));
            return ok(result);
        }
        if (r.method == "GET" && path == u"/person-import/quick-import-all/mapping"_s) {
            QHash<QString, Company> byName;
            for (const Company& c : s.companies) byName.insert(c.name.toLower(), c);
            QJsonArray report;
            for (const QJsonObject& row : s.rows) {
                if (row.value(u"status"_s).toString(u"staged"_s) != u"staged"_s) continue;
                std::optional<Company> c = companyFor(s, domainOf(row));
                QString by = u"domain"_s;
                if (!c && byName.contains(row.value(u"organisation"_s).toString().toLower())) {
                    c = byName.value(row.value(u"organisation"_s).toString().toLower());
                    by = u"name"_s;
                }
                if (!c) continue;
                report.append(QJsonObject{{u"id"_s, row.value(u"id"_s)},
                                          {u"email"_s, emailOf(row)},
                                          {u"fullName"_s, row.value(u"fullName"_s)},
                                          {u"companyNumber"_s, c->number},
                                          {u"companyName"_s, c->name},
                                          {u"matchedBy"_s, by}});
            }
            return ok({{u"report"_s, report}});
        }
        if (r.method == "POST" && path == u"/person-import/quick-import-all"_s)
            return ok(process(s, idSet(body), u"All Contacts"_s));

        if (r.method == "POST" && path == u"/person-import/set-status"_s) {
            const QSet<qint64> ids = idSet(body);
            for (QJsonObject& row : s.rows)
                if (ids.contains(qint64(row.value(u"id"_s).toDouble()))) {
                    row.insert(u"status"_s, body.value(u"status"_s));
                    row.insert(u"updatedAt"_s, u"2025-03-08T11:30:00Z"_s);
                }
            return ok();
        }
        if (r.method == "POST" && path == u"/person-import/delete"_s) {
            const QSet<qint64> ids = idSet(body);
            s.rows.removeIf(
                [&](const QJsonObject& row) { return ids.contains(qint64(row.value(u"id"_s).toDouble())); });
            return ok();
        }
        if (r.method == "POST" && path == u"/person-import/suppress"_s) {
            const QString email = body.value(u"email"_s).toString();
            for (QJsonObject& row : s.rows)
                if (row.value(u"emailKey"_s).toString().compare(email, Qt::CaseInsensitive) == 0) {
                    row.insert(u"status"_s, u"suppressed"_s);
                    // A blocked person is out of company matching: no suggestion or link is left to
                    // accept, reject or undo on their row.
                    for (const QString& k : {u"premapCompany"_s, u"premapName"_s, u"premapKind"_s})
                        row.remove(k);
                }
            return ok();
        }
        return std::nullopt;  // check-domain and the rest: the seeded replies
    });
}

}  // namespace kelvanto::trial
