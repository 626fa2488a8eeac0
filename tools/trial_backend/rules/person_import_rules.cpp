/*
 * Answers the /person-import requests of the trial store from one in-memory staging list of
 * people, each row a JSON object. installPersonImportRules fills that state from the seed and adds
 * one rule, which picks the branch by method and path. Uploads add or merge rows, the auto-map job
 * and the domain requests tie e-mail domains to companies, and processing turns linked rows into
 * contacts, watched companies and list members through the TrialStore helpers. Processing,
 * previews and reports all find a domain's company through companyFor. Rows are looked up by their
 * position, so a removal has to be followed by reindex.
 */
#include "rules/person_import_rules.h"

#include "rules/contact_lists_rules.h"
#include "rules/held_contacts.h"
#include "rules/watchlist_rules.h"
#include "trial_store.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <functional>

namespace kelvanto::trial {

namespace {

using namespace Qt::StringLiterals;
using test::FakeReply;
using test::FakeRequest;

struct Company {
    QString number;
    QString name;
};

// A staged row's JSON text and the row it was written from.
struct RowText {
    QJsonObject row;
    QByteArray json;
};

// All state of the import. The list rows is the master: texts runs parallel to it by index, and
// rowOf holds positions in it. Adding at the end through appendRow keeps rowOf right, while
// removing a row shifts the later positions. Domain keys are compared as lower case text, the form
// domainOf returns.
struct PersonImportTrial {
    QList<QJsonObject> rows;
    QList<RowText> texts;               // the staging list's last read, row by row
    QHash<QString, qsizetype> rowOf;    // by e-mail key: an upload finds a person already staged at once
    QHash<QString, Company> companies;  // by domain: the register's answer for each seeded domain
    QHash<QString, Company> accepted;   // domains linked to a company
    // Domains marked as having no company. companyFor asks this set first, so a domain in it stays
    // unmatched even while rows still carry a committed link.
    QSet<QString> notFound;
    // The id the next new row takes. It is kept above the ids read from the seed and is not
    // lowered by a delete, so a removed row's id does not come back.
    qint64 nextId = 1;
    // The auto-map job.
    QJsonObject job{{u"running"_s, false}, {u"total"_s, 0}, {u"done"_s, 0}};
    QStringList queue;     // domains the running job still has to map
    QSet<QString> mapped;  // domains a job went through, found or not: a re-run maps only new ones
};

// The one instance shared by the rule and by suppressAddress and stagedPerson. Installing assigns
// a fresh value into this same object, so references to it stay valid.
PersonImportTrial& state() {
    static PersonImportTrial s;
    return s;
}

// The first row of each e-mail key, after rows were removed or the seed read.
void reindex(PersonImportTrial& s) {
    s.rowOf.clear();
    s.rowOf.reserve(s.rows.size());
    for (qsizetype i = 0; i < s.rows.size(); ++i) {
        // Where two rows share a key, the earlier one owns it: keys a, b, a give a at 0 and b at
        // 1. The row at 2 stays in the list but is not reachable by key.
        const QString key = s.rows[i].value(u"emailKey"_s).toString().toLower();
        if (!s.rowOf.contains(key)) s.rowOf.insert(key, i);
    }
}

void appendRow(PersonImportTrial& s, const QJsonObject& row) {
    const QString key = row.value(u"emailKey"_s).toString().toLower();
    // The size before the append is the index the new row is about to get, so this has to come
    // before the append. A key already held keeps pointing at its first row.
    if (!s.rowOf.contains(key)) s.rowOf.insert(key, s.rows.size());
    s.rows.append(row);
}

// The work address wins, then the other one, and the key is the last resort. The case is left as
// typed, so callers that compare or index the result lower it themselves.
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

// The whole staging list, written row by row from each row's JSON text, kept from the last read:
// writing a hundred thousand rows again on every read was most of its time, and the store answers
// nothing else meanwhile. A row's text is kept with the row it was written from; a row changed
// since is no longer that same shared object (writing to it detached it), so it is written again.
void writeText(PersonImportTrial& s, qsizetype i) {
    RowText& t = s.texts[i];
    // The comparison also covers a delete: rows that moved to another index no longer equal the
    // row kept there and are written again. The test for empty text is needed because a new entry
    // starts with an empty object, which would equal an empty staged row and leave a gap in the
    // JSON array.
    if (t.row == s.rows[i] && !t.json.isEmpty()) return;
    t.row = s.rows[i];
    t.json = QJsonDocument(t.row).toJson(QJsonDocument::Compact);
}

void writeTexts(PersonImportTrial& s, const QList<qsizetype>& rows) {
    // Brings the texts to the length of the rows before they are indexed; new entries start
    // without text, and surplus ones left by a delete are dropped.
    s.texts.resize(s.rows.size());
    for (const qsizetype i : rows) writeText(s, i);
}

// Builds the reply as bytes by joining the kept row texts, so that an unchanged row is not turned
// into JSON again. The counts are gathered in the same pass.
FakeReply listing(PersonImportTrial& s) {
    static const QStringList kStatuses{u"staged"_s,   u"processed"_s, u"skipped"_s,   u"failed"_s,
                                       u"excluded"_s, u"notfound"_s,  u"suppressed"_s};
    QHash<QString, int> tally;
    // Starting every known status at zero makes the reply list all seven, even those no row has.
    for (const QString& k : kStatuses) tally.insert(k, 0);
    // The join below runs over texts, not rows, so entries left from removed rows must go first or
    // they would be sent as well.
    s.texts.resize(s.rows.size());
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < s.rows.size(); ++i) {
        writeText(s, i);
        // One more byte per row for the comma between rows.
        bytes += s.texts[i].json.size() + 1;
        // A row without a status counts as staged, the same default used throughout. A status
        // outside the known seven gets a count of its own, as the lookup creates the entry.
        ++tally[s.rows[i].value(u"status"_s).toString(u"staged"_s)];
    }
    QJsonObject counts;
    for (auto it = tally.cbegin(); it != tally.cend(); ++it) counts.insert(it.key(), *it);
    const QByteArray countsJson = QJsonDocument(counts).toJson(QJsonDocument::Compact);
    QByteArray out;
    // The 32 spare bytes cover the 21 of the fixed pieces around the rows and counts, so the
    // buffer is big enough from the start and does not have to grow.
    out.reserve(bytes + countsJson.size() + 32);
    out.append("{\"rows\":[");
    for (qsizetype i = 0; i < s.texts.size(); ++i) {
        if (i > 0) out.append(',');
        out.append(s.texts[i].json);
    }
    out.append("],\"counts\":");
    out.append(countsJson);
    out.append('}');
    return FakeReply::text(out, 200, "application/json");
}

// JSON numbers are doubles, exact for whole numbers up to 2^53. A body without ids gives an empty
// set, which selects no row rather than all of them.
QSet<qint64> idSet(const QJsonObject& body) {
    QSet<qint64> ids;
    for (const QJsonValue& v : body.value(u"ids"_s).toArray()) ids.insert(qint64(v.toDouble()));
    return ids;
}

// The first label of the domain: acme.co.uk gives acme.
QString searchTermOf(const QString& domain) {
    return domain.section(u'.', 0, 0);
}

// Just these two endings count as outside the UK; a .com domain passes as possibly British. The
// test is case sensitive, so it expects a lower case domain.
bool nonUk(const QString& domain) {
    return domain.endsWith(u".de"_s) || domain.endsWith(u".fr"_s);
}

// The companies the staged people's domains are linked to, read once per request: a domain's first
// committed match. Asking the rows again for every person made a preview of tens of thousands of
// people take minutes.
struct Matching {
    // The trial is held by reference, so notFound and accepted are read live, while committed is
    // fixed when this object is built. It must not outlive the request's state, and has to be
    // built again once premap fields have changed.
    const PersonImportTrial& s;
    QHash<QString, Company> committed;

    // Reads rows of all statuses, so a person already processed still lends their committed
    // company to newcomers on the same domain. Suggested matches are passed over, because nobody
    // has accepted them yet.
    explicit Matching(const PersonImportTrial& trial) : s(trial) {
        for (const QJsonObject& r : s.rows)
            if (r.value(u"premapKind"_s).toString() == u"committed"_s && !committed.contains(domainOf(r)))
                committed.insert(domainOf(r), Company{r.value(u"premapCompany"_s).toString(),
                                                      r.value(u"premapName"_s).toString()});
    }
};

// The order decides the answer: a not-found mark refuses the domain, then an accepted company
// wins, then a committed row. Marking a domain not found leaves its rows' committed links in
// place, so without the first test they would go on matching.
std::optional<Company> companyFor(const Matching& m, const QString& domain) {
    if (m.s.notFound.contains(domain)) return std::nullopt;
    if (m.s.accepted.contains(domain)) return m.s.accepted.value(domain);
    if (const auto it = m.committed.constFind(domain); it != m.committed.cend()) return *it;
    return std::nullopt;
}

QString nowIso() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

// The person of a row as a contact: first and last name from the full name, and the position.
QJsonObject personOf(const QJsonObject& r) {
    // Extra spaces are folded and the first word is taken as first name, the rest as last name:
    // "Ann  van Dyke" gives Ann and van Dyke. A single word gives a first name alone, and an empty
    // name gives neither field.
    const QStringList words = r.value(u"fullName"_s).toString().simplified().split(u' ', Qt::SkipEmptyParts);
    QJsonObject p;
    if (!words.isEmpty()) p.insert(u"firstName"_s, words.first());
    if (words.size() > 1) p.insert(u"lastName"_s, words.mid(1).join(u' '));
    if (r.value(u"position"_s).isString()) p.insert(u"position"_s, r.value(u"position"_s));
    return p;
}

// Processes the rows with these ids: a matched person becomes a contact of the company, which is
// watched, and joins the list when one is given.
using Resolver = std::function<std::optional<Company>(const Matching&, const QJsonObject&)>;

// The default resolver. On top of companyFor it refuses non-UK domains, so a .de person is not
// matched here even when the domain has been accepted; mappedCompany has no such test.
std::optional<Company> byDomain(const Matching& m, const QJsonObject& row) {
    const QString domain = domainOf(row);
    if (m.s.notFound.contains(domain) || nonUk(domain)) return std::nullopt;
    return companyFor(m, domain);
}

// Each selected row ends in one of three ways: skipped when it has no company and its domain is
// marked not found or is non-UK, processed with a company, or processed without one. With one
// linked person, one on an unknown .com and one on a .de, the result is processed 2, matched 1,
// unmatched 2. So matched and unmatched add up to the rows taken, and processed overlaps both.
QJsonObject process(TrialStore& store, PersonImportTrial& s, const QSet<qint64>& ids,
                    std::optional<qint64> listId, const std::optional<QString>& listName,
                    const Resolver& resolve = byDomain) {
    int processed = 0, matched = 0, unmatched = 0;
    // Built once before the loop. That is sound because the loop writes status, list and company
    // fields but none of the premap fields the links are read from.
    const Matching matching(s);
    const QString at = nowIso();
    for (QJsonObject& r : s.rows) {
        if (!ids.contains(qint64(r.value(u"id"_s).toDouble()))) continue;
        const QString status = r.value(u"status"_s).toString(u"staged"_s);
        // These three statuses are final here. Skipped, failed and notfound rows go on, so a
        // person skipped earlier can be processed once their domain is linked.
        if (status == u"processed"_s || status == u"excluded"_s || status == u"suppressed"_s) continue;
        const std::optional<Company> c = resolve(matching, r);
        if (!c && (s.notFound.contains(domainOf(r)) || nonUk(domainOf(r)))) {
            r.insert(u"status"_s, u"skipped"_s);
            ++unmatched;
            continue;
        }
        ++processed;
        r.insert(u"status"_s, u"processed"_s);
        r.insert(u"processedAt"_s, at);
        r.insert(u"updatedAt"_s, at);
        // The list is noted on the row even when no company was found, although the membership
        // itself is set further down for matched people alone.
        if (listName) r.insert(u"listName"_s, *listName);
        if (listId) r.insert(u"listId"_s, *listId);
        if (c) {
            ++matched;
            r.insert(u"companyNumber"_s, c->number);
            r.insert(u"companyName"_s, c->name);
            ensureRegisterRecord(store, c->number, c->name);
            holdContact(store, c->number, emailOf(r), personOf(r), false);
            watchCompany(store, c->number, {});
            // Membership is recorded under the company number as well as the address, so a person
            // without a company cannot be added.
            if (listId) setListMembership(store, *listId, c->number, emailOf(r), true);
        } else {
            ++unmatched;
        }
    }
    return QJsonObject{
        {u"processed"_s, processed}, {u"matched"_s, matched}, {u"unmatched"_s, unmatched}, {u"failed"_s, 0}};
}

// No value unless listId is a number; process then sets no membership and writes no list id on the
// rows.
std::optional<qint64> listIdOf(const QJsonObject& body) {
    const QJsonValue id = body.value(u"listId"_s);
    return id.isDouble() ? std::optional<qint64>(qint64(id.toDouble())) : std::nullopt;
}

// Looks the list up by id in the held collection. An unknown id gives no name, and the rows then
// carry the id alone.
std::optional<QString> listNameOf(TrialStore& store, const QJsonValue& listId) {
    if (!listId.isDouble()) return std::nullopt;
    for (const QJsonObject& l : store.collectionItems(u"/contact-lists"_s).value_or(QList<QJsonObject>()))
        if (qint64(l.value(u"listId"_s).toDouble()) == qint64(listId.toDouble()))
            return l.value(u"name"_s).toString();
    return std::nullopt;
}

// The company a quick import of everyone files a row under: its domain's, else the one whose
// name is the row's organisation.
std::optional<Company> mappedCompany(const Matching& m, const QJsonObject& row) {
    // The domain is tried first, and the name is a fallback that also reaches people whose domain
    // is marked not found or is non-UK. Names must be equal apart from case and outer spaces:
    // "acme ltd" finds "Acme Ltd". Companies sit in a hash, so which of two with the same name is
    // returned is not fixed.
    if (const std::optional<Company> c = companyFor(m, domainOf(row))) return c;
    const QString organisation = row.value(u"organisation"_s).toString().trimmed();
    for (const Company& c : m.s.companies)
        if (!organisation.isEmpty() && c.name.compare(organisation, Qt::CaseInsensitive) == 0) return c;
    return std::nullopt;
}

// People whose domain already belongs to a held company, waiting to be imported.
QList<qint64> quickMatches(const PersonImportTrial& s) {
    // Applies the same domain tests as byDomain, so each id returned is one process will match.
    // Both the preview and the import call this, which keeps the number shown and the rows
    // imported in step. Rows skipped earlier are left out, though process itself would accept
    // them.
    const Matching matching(s);
    QList<qint64> ids;
    for (const QJsonObject& r : s.rows) {
        if (r.value(u"status"_s).toString(u"staged"_s) != u"staged"_s) continue;
        const QString domain = domainOf(r);
        if (!s.notFound.contains(domain) && !nonUk(domain) && companyFor(matching, domain))
            ids.append(qint64(r.value(u"id"_s).toDouble()));
    }
    return ids;
}

// One step of the auto-map job: up to three domains mapped.
void advance(PersonImportTrial& s) {
    // There is no timer: the job moves on when the status is asked for. Seven queued domains take
    // three calls, and the third already reports the job as stopped.
    if (!s.job.value(u"running"_s).toBool()) return;
    for (int step = 0; step < 3 && !s.queue.isEmpty(); ++step) {
        const QString domain = s.queue.takeFirst();
        // Noted before the outcome is known, so a domain that ends unresolved is not queued again
        // by a later run either.
        s.mapped.insert(domain);
        const int done = s.job.value(u"done"_s).toInt() + 1;
        s.job.insert(u"done"_s, done);
        const std::optional<Company> c =
            s.companies.contains(domain) ? std::optional(s.companies.value(domain)) : std::nullopt;
        QString kind;
        // The outcome follows the running count, which gives a trial all three kinds. With a known
        // company each time, domains 1 to 6 come out committed, committed, suggested, committed,
        // unresolved, suggested. This test comes first, so the 15th is unresolved although 15 also
        // divides by three.
        if (!c || done % 5 == 0) {
            s.job.insert(u"unresolved"_s, s.job.value(u"unresolved"_s).toInt() + 1);
            continue;
        }
        kind = done % 3 == 0 ? u"suggested"_s : u"committed"_s;
        // The kind is also the name of the job's counter, so the two strings must stay the same as
        // the fields set when the job starts. Each domain adds to one counter, so committed,
        // suggested and unresolved sum to done.
        s.job.insert(kind, s.job.value(kind).toInt() + 1);
        for (QJsonObject& r : s.rows) {
            // People no longer staged get no link, even when they share the domain.
            if (domainOf(r) != domain || r.value(u"status"_s).toString(u"staged"_s) != u"staged"_s) continue;
            r.insert(u"premapCompany"_s, c->number);
            r.insert(u"premapName"_s, c->name);
            r.insert(u"premapKind"_s, kind);
        }
    }
    if (s.queue.isEmpty()) s.job.insert(u"running"_s, false);
}

bool isWatched(const TrialStore& store, const QString& number) {
    for (const QJsonObject& c : store.collectionItems(u"/watchlist"_s).value_or(QList<QJsonObject>()))
        if (c.value(u"company_number"_s).toString() == number) return true;
    return false;
}

// Empty both for a company that is not watched and for a watched one without a website;
// accept-domain treats the two alike.
QString websiteOf(const TrialStore& store, const QString& number) {
    for (const QJsonObject& c : store.collectionItems(u"/watchlist"_s).value_or(QList<QJsonObject>()))
        if (c.value(u"company_number"_s).toString() == number) return c.value(u"website"_s).toString();
    return {};
}

void unwatch(TrialStore& store, const QString& number) {
    // Works on a copy of the collection, so the shortened list has to be stored back to take
    // effect.
    QList<QJsonObject> items = store.collectionItems(u"/watchlist"_s).value_or(QList<QJsonObject>());
    items.removeIf([&](const QJsonObject& c) { return c.value(u"company_number"_s).toString() == number; });
    store.setCollectionItems(u"/watchlist"_s, items);
}

FakeReply ok(const QJsonObject& body = {}) {
    return FakeReply::json(body);
}

}  // namespace

// Called from outside the import's own requests. An address already staged has its row marked, and
// an unknown one gets a new row that is suppressed from the start, so a later upload of that
// address finds it by key instead of staging a second person. An empty address is ignored.
void suppressAddress(const QString& email, const QString& reason) {
    PersonImportTrial& s = state();
    const QString key = email.trimmed().toLower();
    if (key.isEmpty()) return;
    if (const auto at = s.rowOf.constFind(key); at != s.rowOf.cend()) {
        QJsonObject& row = s.rows[*at];
        // A repeated call changes nothing, so the first reason and time are kept.
        if (row.value(u"status"_s).toString() == u"suppressed"_s) return;
        row.insert(u"status"_s, u"suppressed"_s);
        row.insert(u"suppressReason"_s, reason);
        row.insert(u"suppressedAt"_s, nowIso());
        row.insert(u"updatedAt"_s, nowIso());
        // Matching reads links from the rows, so if this was the domain's one committed row, its
        // colleagues lose the match too unless the domain was accepted.
        for (const QString& k : {u"premapCompany"_s, u"premapName"_s, u"premapKind"_s}) row.remove(k);
        return;
    }
    appendRow(s, QJsonObject{{u"id"_s, s.nextId++},
                             {u"emailKey"_s, key},
                             {u"emailWork"_s, key},
                             {u"status"_s, u"suppressed"_s},
                             {u"suppressReason"_s, reason},
                             {u"suppressedAt"_s, nowIso()},
                             {u"sourceFileName"_s, u"E-mail engagement"_s},
                             {u"uploadedAt"_s, nowIso()},
                             {u"updatedAt"_s, nowIso()}});
}

// Finds the row by trimmed, lower case address and gives a copy of selected fields, with the row's
// id renamed to personImportId. Fields that are missing or not text are left out, so callers must
// not count on any but the id key. No value means nobody is staged under the address.
std::optional<QJsonObject> stagedPerson(const QString& email) {
    const PersonImportTrial& s = state();
    if (const auto at = s.rowOf.constFind(email.trimmed().toLower()); at != s.rowOf.cend()) {
        const QJsonObject& r = s.rows[*at];
        QJsonObject staged{{u"personImportId"_s, r.value(u"id"_s)}};
        for (const QString& key :
             {u"fullName"_s, u"organisation"_s, u"position"_s, u"phoneWork"_s, u"phoneMobile"_s,
              u"phoneOther"_s, u"status"_s, u"suppressReason"_s, u"suppressedAt"_s, u"suppressNote"_s,
              u"companyNumber"_s, u"sourceFileName"_s, u"uploadedAt"_s})
            if (r.value(key).isString()) staged.insert(key, r.value(key));
        return staged;
    }
    return std::nullopt;
}

void installPersonImportRules(TrialStore& store) {
    PersonImportTrial& seed = state();
    // Starts from nothing, so installing again drops uploads, links and a running job and returns
    // to the seed.
    seed = PersonImportTrial{};
    const QJsonObject seeded = store.seeded("GET", u"/person-import"_s).value_or(QJsonValue()).toObject();
    for (const QJsonValue& v : seeded.value(u"rows"_s).toArray()) {
        seed.rows.append(v.toObject());
        // Keeps nextId one above the highest id seen: ids 4 and 9 leave it at 10.
        seed.nextId = std::max(seed.nextId, qint64(v.toObject().value(u"id"_s).toDouble()) + 1);
    }
    // Rows were appended directly above, without touching rowOf. The index has to be ready before
    // the next loop, where stagedPerson uses it to tell who is already listed.
    reindex(seed);
    // A person whose page names their Global Contact List row is listed there too.
    const QJsonObject people =
        store.seeded("GET", u"/contacts/person/by-address"_s).value_or(QJsonValue()).toObject();
    for (auto it = people.begin(); it != people.end(); ++it) {
        const QJsonObject staged = it.value().toObject().value(u"staged"_s).toObject();
        if (staged.isEmpty() || stagedPerson(it.key())) continue;
        QJsonObject row{{u"id"_s, staged.value(u"personImportId"_s)},
                        {u"emailKey"_s, it.key()},
                        {u"emailWork"_s, it.key()}};
        for (auto f = staged.begin(); f != staged.end(); ++f)
            if (f.key() != QLatin1String("personImportId") && f.value().isString())
                row.insert(f.key(), f.value());
        // A person already held as a contact was processed.
        static const QStringList statuses{u"staged"_s,   u"processed"_s, u"skipped"_s,   u"failed"_s,
                                          u"excluded"_s, u"notfound"_s,  u"suppressed"_s};
        // A status that is missing or outside the seven is replaced, so that the listing's counts
        // keep to the known names.
        if (!statuses.contains(row.value(u"status"_s).toString())) row.insert(u"status"_s, u"processed"_s);
        appendRow(seed, row);
        seed.nextId = std::max(seed.nextId, row.value(u"id"_s).toInteger() + 1);
    }
    for (const QJsonValue& v : seeded.value(u"companies"_s).toArray()) {
        const QJsonObject c = v.toObject();
        // The domain is stored as the seed spells it, while domains taken from rows are lower
        // case, so a seeded domain has to be lower case to be found.
        seed.companies.insert(c.value(u"domain"_s).toString(),
                              Company{c.value(u"number"_s).toString(), c.value(u"name"_s).toString()});
    }

    // Captures the store by reference, so the store must outlive the rule. Paths outside the
    // import give no reply here, which leaves them to be answered elsewhere. The state is fetched
    // on each call rather than captured.
    store.addRule([&store](const FakeRequest& r) -> std::optional<FakeReply> {
        if (!r.path.startsWith(u"/person-import"_s)) return std::nullopt;
        PersonImportTrial& s = state();
        const QString path = r.path;
        const QJsonObject body = r.json().toObject();
        if (r.method == "GET" && path == u"/person-import"_s) return listing(s);

        if (r.method == "POST" && path == u"/person-import/upload"_s) {
            int inserted = 0, updated = 0, skipped = 0;
            QList<qsizetype> written;
            const QJsonArray rows = body.value(u"rows"_s).toArray();
            // When the request names no file this is undefined, and inserting an undefined value
            // into a QJsonObject removes the key. A person already staged then keeps the file name
            // they had.
            const QJsonValue fileName = body.value(u"sourceFileName"_s);
            const QString at = nowIso();
            for (const QJsonValue& v : rows) {
                QJsonObject in = v.toObject();
                const QString key = emailOf(in).toLower();
                if (key.isEmpty() || !key.contains(u'@')) {
                    ++skipped;
                    continue;
                }
                in.insert(u"sourceFileName"_s, fileName);
                in.insert(u"uploadedAt"_s, at);
                if (const auto held = s.rowOf.constFind(key); held != s.rowOf.cend()) {
                    QJsonObject& row = s.rows[*held];
                    written.append(*held);
                    // Merges field by field: what the upload sends replaces the old value and the
                    // rest stays, including the id and status when the upload does not carry them.
                    for (auto f = in.begin(); f != in.end(); ++f) row.insert(f.key(), f.value());
                    ++updated;
                } else {
                    // Set after the uploaded fields, so that an id, key or status sent along
                    // cannot stand in a new row.
                    in.insert(u"id"_s, s.nextId++);
                    in.insert(u"emailKey"_s, key);
                    in.insert(u"status"_s, u"staged"_s);
                    // The position is taken before appendRow makes the list longer.
                    written.append(s.rows.size());
                    appendRow(s, in);
                    ++inserted;
                }
            }
            // Each uploaded row's text is written now, a chunk at a time, not all at the first read.
            writeTexts(s, written);
            return ok({{u"inserted"_s, inserted},
                       {u"updated"_s, updated},
                       {u"skippedNoEmail"_s, skipped},
                       {u"total"_s, int(rows.size())}});
        }
        if (r.method == "POST" && path == u"/person-import/reconcile"_s)
            return ok({{u"backfilled"_s, 0}, {u"repaired"_s, 0}});

        if (r.method == "POST" && path == u"/person-import/premap"_s) {
            QSet<QString> seen;
            // A new run replaces what was left of an earlier one instead of adding to it.
            s.queue.clear();
            for (const QJsonObject& row : s.rows) {
                const QString d = domainOf(row);
                // Queues each domain once, and leaves out rows that already have a suggestion or
                // link, domains that were accepted and those a job has been through.
                if (d.isEmpty() || seen.contains(d) ||
                    row.value(u"status"_s).toString(u"staged"_s) != u"staged"_s ||
                    !row.value(u"premapKind"_s).toString().isEmpty() || s.accepted.contains(d) ||
                    s.mapped.contains(d))
                    continue;
                seen.insert(d);
                s.queue.append(d);
            }
            // With nothing to map the job is reported as not running straight away, so no status
            // call is needed to end it.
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
            // Links made so far stay on the rows. The domains dropped here were not yet noted as
            // mapped, so a later run queues them again.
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
                // Takes the suggestion off all of the domain's people, whatever their status. The
                // domain remains noted as mapped, so the next auto-map run does not suggest a
                // company for it again.
                for (const QString& k : {u"premapCompany"_s, u"premapName"_s, u"premapKind"_s}) row.remove(k);
                ++cleared;
            }
            return ok({{u"cleared"_s, cleared}});
        }

        if (r.method == "POST" && path == u"/person-import/aggregate"_s) {
            const QSet<qint64> ids = idSet(body);
            // Keeps the domains in the order they first appear, which the hash of counts would
            // lose.
            QStringList order;
            QHash<QString, int> counts;
            int total = 0;
            for (const QJsonObject& row : s.rows) {
                if (!ids.contains(qint64(row.value(u"id"_s).toDouble()))) continue;
                // People without a domain are counted here but in no group, so the total can
                // exceed the sum of the contact counts.
                ++total;
                const QString d = domainOf(row);
                if (d.isEmpty()) continue;
                if (!counts.contains(d)) order.append(d);
                ++counts[d];
            }
            QJsonArray matched, unmatched;
            int skipped = 0;
            const Matching matching(s);
            for (const QString& d : order) {
                if (nonUk(d)) {
                    // Counts domains, not people: five contacts at one .fr domain add one.
                    ++skipped;
                    continue;
                }
                if (const std::optional<Company> c = companyFor(matching, d))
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
                // The counter moves on for known domains alone, since the right side is not
                // evaluated for the others. Every second known domain is left open: for known a,
                // unknown b, known c and known d, a and d are resolved while b and c get hints.
                if (s.companies.contains(d) && i++ % 2 == 0) {
                    const Company c = s.companies.value(d);
                    s.accepted.insert(d, c);
                    s.notFound.remove(d);
                    ensureRegisterRecord(store, c.number, c.name);
                    watchCompany(store, c.number, {});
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
            // Stops at five candidates. They come in hash order, so which five a broad search
            // shows is not fixed.
            for (auto it = s.companies.cbegin(); it != s.companies.cend() && candidates.size() < 5; ++it) {
                // An empty query matches everything; otherwise the text may occur in the company's
                // name or in its domain.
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
            // Read before the insert below, after which the answer would always be yes.
            const bool already = s.accepted.contains(d);
            // Without a company name the number stands in for it. Accepting again replaces the
            // earlier choice.
            s.accepted.insert(
                d, Company{body.value(u"companyNumber"_s).toString(),
                           body.value(u"companyName"_s).toString(body.value(u"companyNumber"_s).toString())});
            // Otherwise companyFor would go on refusing the domain in spite of the accepted
            // company.
            s.notFound.remove(d);
            // The domain's people are linked to the company chosen.
            for (QJsonObject& row : s.rows)
                if (domainOf(row) == d && row.contains(u"premapKind"_s)) {
                    // Rewrites rows that already had a suggestion or link, which may have named
                    // another company. Rows without one need no change, since companyFor finds the
                    // accepted company by domain.
                    row.insert(u"premapKind"_s, u"committed"_s);
                    row.insert(u"premapCompany"_s, s.accepted.value(d).number);
                    row.insert(u"premapName"_s, s.accepted.value(d).name);
                }
            // The company is watched, with the domain as its website unless it has one.
            const QString number = body.value(u"companyNumber"_s).toString();
            ensureRegisterRecord(store, number, body.value(u"companyName"_s).toString());
            // Has to be asked before watchCompany runs, because the reply tells whether the
            // company was new to the watchlist.
            const bool watchedBefore = isWatched(store, number);
            if (body.value(u"addToWatch"_s).toBool(true)) {
                QJsonObject changes;
                if (websiteOf(store, number).isEmpty())
                    changes.insert(u"website"_s, QString(u"https://"_s + d));
                watchCompany(store, number, changes);
            }
            return ok({{u"watchAdded"_s, !already && !watchedBefore},
                       {u"websiteStored"_s, true},
                       {u"watched"_s, true}});
        }
        if (r.method == "POST" && path == u"/person-import/unaccept-domain"_s) {
            const QString d = body.value(u"domain"_s).toString();
            // The rows are cleared below only where they name the company given in the request, so
            // a link to a different company survives.
            s.accepted.remove(d);
            // The domain's people are no longer linked to the company.
            for (QJsonObject& row : s.rows)
                if (domainOf(row) == d &&
                    row.value(u"premapCompany"_s).toString() == body.value(u"companyNumber"_s).toString())
                    for (const QString& k : {u"premapCompany"_s, u"premapName"_s, u"premapKind"_s})
                        row.remove(k);
            if (body.value(u"removeWatch"_s).toBool())
                unwatch(store, body.value(u"companyNumber"_s).toString());
            return ok(
                {{u"watchRemoved"_s, body.value(u"removeWatch"_s).toBool()}, {u"websiteCleared"_s, true}});
        }
        if (r.method == "POST" &&
            (path == u"/person-import/mark-notfound"_s || path == u"/person-import/unmark-notfound"_s)) {
            // The slash matters: both paths end in mark-notfound, but in the other one it is
            // preceded by "un" rather than a slash.
            const bool mark = path.endsWith(u"/mark-notfound"_s);
            for (const QJsonValue& v : body.value(u"domains"_s).toArray()) {
                if (mark) {
                    s.notFound.insert(v.toString());
                    // Unmarking does not bring the accepted company back, though committed links
                    // still on the rows count again.
                    s.accepted.remove(v.toString());
                } else {
                    s.notFound.remove(v.toString());
                }
            }
            return ok();
        }
        if (r.method == "POST" && path == u"/person-import/process"_s)
            return ok(
                process(store, s, idSet(body), listIdOf(body), listNameOf(store, body.value(u"listId"_s))));

        if (r.method == "GET" && path == u"/person-import/quick-import/preview"_s)
            return ok({{u"matched"_s, int(quickMatches(s).size())}});
        if (r.method == "POST" && path == u"/person-import/quick-import"_s) {
            const QList<qint64> ids = quickMatches(s);
            // The ids were collected beforehand because processing changes the statuses they are
            // chosen by.
            QJsonObject result = process(store, s, QSet<qint64>(ids.begin(), ids.end()), listIdOf(body),
                                         listNameOf(store, body.value(u"listId"_s)));
            result.insert(u"matchedRows"_s, int(ids.size()));
            return ok(result);
        }
        if (r.method == "GET" && path == u"/person-import/quick-import-all/mapping"_s) {
            QJsonArray report;
            const Matching matching(s);
            for (const QJsonObject& row : s.rows) {
                if (row.value(u"status"_s).toString(u"staged"_s) != u"staged"_s) continue;
                const std::optional<Company> c = mappedCompany(matching, row);
                // Asks the domain alone once more: if that finds a company, it is the one
                // mappedCompany returned, otherwise the name made the match.
                const QString by = companyFor(matching, domainOf(row)) ? u"domain"_s : u"name"_s;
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
            return ok(process(store, s, idSet(body), std::nullopt, u"All Contacts"_s, mappedCompany));

        if (r.method == "POST" && path == u"/person-import/set-status"_s) {
            const QSet<qint64> ids = idSet(body);
            for (QJsonObject& row : s.rows)
                if (ids.contains(qint64(row.value(u"id"_s).toDouble()))) {
                    // The value is stored as sent. Without one in the body the key is removed, and
                    // the row reads as staged again through the default.
                    row.insert(u"status"_s, body.value(u"status"_s));
                    row.insert(u"updatedAt"_s, nowIso());
                }
            return ok();
        }
        if (r.method == "POST" && path == u"/person-import/delete"_s) {
            const QSet<qint64> ids = idSet(body);
            s.rows.removeIf(
                [&](const QJsonObject& row) { return ids.contains(qint64(row.value(u"id"_s).toDouble())); });
            // The rows after a removed one have moved up, so the old positions would point at the
            // wrong people. A second row with a removed row's key now becomes the one found by it.
            reindex(s);
            return ok();
        }
        if (r.method == "POST" && path == u"/person-import/check-domain"_s) {
            // The company a domain belongs to: linked here, held as a contact's, or the register's.
            const QString d = body.value(u"domain"_s).toString().trimmed().toLower();
            // The temporary Matching lives until the condition has been evaluated, which is enough
            // because companyFor returns the company by value.
            if (const std::optional<Company> c = companyFor(Matching(s), d))
                return ok(
                    {{u"companyNumber"_s, c->number}, {u"companyName"_s, c->name}, {u"confident"_s, true}});
            const QString held = companyOfDomain(store, u"x@"_s + d);
            if (!held.isEmpty())
                return ok({{u"companyNumber"_s, held},
                           {u"companyName"_s, registerProfile(store, held).value(u"company_name"_s)},
                           {u"source"_s, u"website"_s},
                           {u"confident"_s, true}});
            // A seeded company that nobody has linked yet is offered as a guess, hence not
            // confident. It comes last so that links and held contacts go first.
            if (s.companies.contains(d))
                return ok({{u"companyNumber"_s, s.companies.value(d).number},
                           {u"companyName"_s, s.companies.value(d).name},
                           {u"confident"_s, false}});
            return ok({{u"companyNumber"_s, QJsonValue()}});
        }
        if (r.method == "POST" && path == u"/person-import/suppress"_s) {
            const QString email = body.value(u"email"_s).toString();
            // Walks all rows instead of using rowOf, so duplicates of the address are marked too.
            // Unlike suppressAddress it adds no row for an unknown address, and a repeat sets the
            // reason and time anew.
            for (QJsonObject& row : s.rows)
                if (row.value(u"emailKey"_s).toString().compare(email, Qt::CaseInsensitive) == 0) {
                    row.insert(u"status"_s, u"suppressed"_s);
                    row.insert(u"suppressReason"_s, u"manual"_s);
                    row.insert(u"suppressedAt"_s, nowIso());
                    row.insert(u"updatedAt"_s, nowIso());
                    // A block without a note also drops the note of an earlier one, so the row
                    // does not show an outdated remark.
                    if (body.value(u"note"_s).isString())
                        row.insert(u"suppressNote"_s, body.value(u"note"_s));
                    else
                        row.remove(u"suppressNote"_s);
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
