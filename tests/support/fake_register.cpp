/*
 * Plays a company register, a contact finder and an import store over a set of companies held as
 * JSON objects. answer() sends a request by its path to registerCall(), finderCall() or
 * importsCall(); each gives no value for what it does not know, which install() turns into a 404.
 * The company list and the list of name words run in parallel, and the two lookup tables hold
 * indexes into both, so they must change together. Saved contacts, the import job and its rows
 * persist between requests. generate() builds a repeatable set of companies to fill the register
 * with.
 */
#include "fake_register.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

namespace kelvanto::test {

namespace {

QString S(const char* s) {
    return QString::fromLatin1(s);
}

QJsonObject failure(int status, const QString& message) {
    // The status here is only part of the body. The caller must also pass it to FakeReply::json(),
    // or the reply goes out as 200.
    return QJsonObject{{S("message"), message}, {S("status"), status}};
}

// The register's own keys, which a profile reply leaves out.
const char* const kOwnKeys[] = {"officers", "domain", "contacts"};

QString snippet(const QJsonObject& company) {
    const QJsonObject a = company.value(S("registered_office_address")).toObject();
    QStringList parts;
    // Empty parts are skipped, so an address without a region reads "4 Mill Lane, Skipton, BD23
    // 1AA" with no doubled comma.
    for (const char* k : {"address_line_1", "locality", "region", "postal_code"}) {
        const QString v = a.value(S(k)).toString();
        if (!v.isEmpty()) parts.append(v);
    }
    return parts.join(S(", "));
}

// A row is sent as {"sourceRow": n, "raw": {…}} and given back as its "raw" form.
QJsonObject storedRow(const QJsonObject& body) {
    const QJsonValue raw = body.value(S("raw"));
    // A body without a "raw" object is taken to be the row itself.
    return raw.isObject() ? raw.toObject() : body;
}

}  // namespace

FakeRegister::FakeRegister(QList<QJsonObject> companies) {
    for (const QJsonObject& c : companies) add(c);
}

void FakeRegister::add(const QJsonObject& company) {
    // Numbers are keyed in upper case, and company() does the same to its argument, so "sc600001"
    // finds "SC600001". Companies without a number share the empty key and replace one another.
    const QString number = company.value(S("company_number")).toString().toUpper();
    const QStringList nameWords = words(company.value(S("company_name")).toString());
    if (const auto it = m_byNumber.constFind(number); it != m_byNumber.cend()) {
        // A known number is overwritten in place. Its index stays the same, so the entries of
        // m_byNumber remain right.
        m_companies[*it] = company;
        m_words[*it] = nameWords;
        // The first company of each name answers for it: worked out afresh.
        m_byWords.clear();
        // Going up from index 0 and skipping names already present keeps the lowest index for
        // each. If companies 0 and 2 share a name and 0 is renamed, the old name now leads to 2.
        for (qsizetype i = 0; i < m_words.size(); ++i)
            if (!m_byWords.contains(m_words[i].join(u' '))) m_byWords.insert(m_words[i].join(u' '), i);
        return;
    }
    // The size before the append is the new company's index, so both tables must be filled before
    // the lists grow.
    m_byNumber.insert(number, m_companies.size());
    if (!m_byWords.contains(nameWords.join(u' '))) m_byWords.insert(nameWords.join(u' '), m_companies.size());
    m_companies.append(company);
    m_words.append(nameWords);
}

std::optional<QJsonObject> FakeRegister::company(const QString& number) const {
    const auto it = m_byNumber.constFind(number.toUpper());
    if (it == m_byNumber.cend()) return std::nullopt;
    return m_companies.at(*it);
}

QStringList FakeRegister::words(const QString& text) {
    // Anything but a-z and 0-9 separates words once the text is in lower case: "O'Neill & Sons
    // Ltd." gives o, neill, sons, ltd. Accented letters separate too, so "Café" gives "caf".
    static const QRegularExpression nonWord(S("[^a-z0-9]+"));
    return text.toLower().split(nonWord, Qt::SkipEmptyParts);
}

std::optional<QJsonObject> FakeRegister::byName(const QString& name) const {
    const QStringList wanted = words(name);
    // A name without words would otherwise look up the empty key and could find a company whose
    // own name has none. Beyond that the whole word sequence must agree: "Acre Wind Ltd" does not
    // find "ACRE WIND LIMITED".
    if (wanted.isEmpty()) return std::nullopt;
    const auto it = m_byWords.constFind(wanted.join(u' '));
    if (it == m_byWords.cend()) return std::nullopt;
    return m_companies.at(*it);
}

std::optional<FakeReply> FakeRegister::answer(const FakeRequest& r) {
    const QString& path = r.decodedPath;
    if (path.startsWith(S("/companies/"))) return registerCall(r);
    if (path.startsWith(S("/hunter/"))) return finderCall(r);
    // The exact path and the prefix with its slash are tested apart, so "/imports" is taken but
    // "/importsold" is not.
    if (path == S("/imports") || path.startsWith(S("/imports/"))) return importsCall(r);
    return std::nullopt;
}

std::optional<FakeReply> FakeRegister::registerCall(const FakeRequest& r) {
    // The decoded path is split and empty parts are dropped, so a trailing slash makes no
    // difference.
    const QStringList segments = r.decodedPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The contacts saved on a company (what a found contact list is kept as); not a register call.
    if (segments.size() == 3 && segments[2] == S("contacts") && company(segments[1])) {
        const QString number = segments[1].toUpper();
        // PUT replaces the whole list, and a body without a "contacts" array stores an empty one.
        // It then shares the reply below with GET, so the client gets back what was stored. None
        // of this counts as a register call or uses up a failure period.
        if (r.method == "PUT")
            m_savedContacts.insert(number, r.json().toObject().value(S("contacts")).toArray());
        else if (r.method != "GET")
            return std::nullopt;
        return FakeReply::json(
            QJsonObject{{S("company_number"), number}, {S("contacts"), m_savedContacts.value(number)}});
    }
    if (r.method != "GET") return std::nullopt;
    // Two segments can mean a search or a profile, so "search" is recognised first and never
    // looked up as a company number.
    const bool isSearch = segments.size() == 2 && segments[1] == S("search");
    const bool isOfficers = segments.size() == 3 && segments[2] == S("officers");
    if (!isSearch && segments.size() != 2 && !isOfficers) return std::nullopt;
    std::optional<QJsonObject> found;
    if (!isSearch) {
        found = company(segments[1]);
        // Leaving before the counter means that a request for an unknown company neither counts as
        // a register call nor uses up a failure period.
        if (!found) return std::nullopt;
    }

    ++m_registerCalls;
    if (!m_periods.isEmpty()) {
        // The first period answers until its calls run out, then the next takes over. With calls
        // at 2 and status 429, two requests get 429 and the third goes on. The status is copied
        // first because `p` refers into the list and is gone after removeFirst().
        Period& p = m_periods.first();
        const int status = p.status;
        if (--p.calls <= 0) m_periods.removeFirst();
        return FakeReply::json(
            failure(status, status == 429 ? S("Too many requests") : S("Service unavailable")), status);
    }

    if (isSearch) return search(r.queryValue(S("q")));
    // A company without officers gives an undefined value, which QJsonObject does not store, so
    // "items" is then missing from the reply.
    if (isOfficers) return FakeReply::json(QJsonObject{{S("items"), found->value(S("officers"))}});
    QJsonObject profile = *found;
    for (const char* k : kOwnKeys) profile.remove(S(k));
    return FakeReply::json(profile);
}

FakeReply FakeRegister::search(const QString& query) const {
    const QStringList wanted = words(query);
    struct Hit {
        int score;
        qsizetype index;
    };
    QList<Hit> hits;
    for (qsizetype i = 0; i < m_companies.size(); ++i) {
        const QJsonObject& c = m_companies[i];
        // An exact company number scores 1000, which puts it above ordinary word matches. The
        // `continue` keeps the company from being added a second time for its name.
        if (c.value(S("company_number")).toString().compare(query.trimmed(), Qt::CaseInsensitive) == 0) {
            hits.append({1000, i});
            continue;
        }
        const QStringList& have = m_words[i];
        int score = 0;
        // Each query word found as a whole word adds one point: "acre wind" scores 2 for "ACRE
        // WIND LTD" and 1 for "ACRE SOLAR PLC", while "acr" scores nothing.
        for (const QString& w : wanted)
            if (have.contains(w)) ++score;
        if (score > 0) hits.append({score, i});
    }
    // The stable sort leaves equal scores in the order of the company list, so results are
    // repeatable; the first 20 are sent.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.score > b.score; });
    QJsonArray items;
    for (const Hit& h : hits.mid(0, 20)) {
        const QJsonObject& c = m_companies[h.index];
        items.append(QJsonObject{{S("company_number"), c.value(S("company_number"))},
                                 {S("title"), c.value(S("company_name"))},
                                 {S("company_status"), c.value(S("company_status"))},
                                 {S("address_snippet"), snippet(c)},
                                 {S("date_of_creation"), c.value(S("date_of_creation"))}});
    }
    return FakeReply::json(QJsonObject{{S("items"), items}});
}

std::optional<FakeReply> FakeRegister::finderCall(const FakeRequest& r) {
    if (r.method != "GET") return std::nullopt;
    const std::optional<QJsonObject> c = byName(r.queryValue(S("company")));
    // No match on the name means no value, so the client gets a 404. A known company without a
    // domain gets a normal reply with an empty candidate list instead.
    if (!c) return std::nullopt;
    const QString name = c->value(S("company_name")).toString();
    const QString domain = c->value(S("domain")).toString();
    if (r.decodedPath == S("/hunter/domain")) {
        QJsonArray candidates;
        if (!domain.isEmpty())
            candidates.append(
                QJsonObject{{S("domain"), domain}, {S("confidence"), 90}, {S("organisation"), name}});
        return FakeReply::json(QJsonObject{{S("candidates"), candidates}});
    }
    if (r.decodedPath == S("/hunter/contacts")) {
        const QJsonArray contacts = c->value(S("contacts")).toArray();
        // A missing domain is sent as JSON null, not as an empty string. Credits are charged only
        // when there are contacts to give.
        return FakeReply::json(
            QJsonObject{{S("domain"), domain.isEmpty() ? QJsonValue() : QJsonValue(domain)},
                        {S("organisation"), name},
                        {S("contacts"), contacts},
                        {S("creditsUsed"), contacts.isEmpty() ? 0 : m_creditsPerLookup}});
    }
    return std::nullopt;
}

std::optional<FakeReply> FakeRegister::importsCall(const FakeRequest& r) {
    const QString& path = r.decodedPath;
    const QJsonObject ok{{S("ok"), true}};
    if (r.method == "POST" && path == S("/imports")) {
        const QJsonObject body = r.json().toObject();
        // There is one import at a time: a new one replaces the job and all its rows.
        m_job = body.value(S("job"));
        m_rows.clear();
        for (const QJsonValue& v : body.value(S("rows")).toArray()) {
            const QJsonObject row = storedRow(v.toObject());
            // Rows are keyed by their own "source_row". A row without it lands on 0, and of two
            // rows with the same number the later one stays.
            m_rows.insert(qint64(row.value(S("source_row")).toDouble()), row);
        }
        return FakeReply::json(ok, 201);
    }
    if (path == S("/imports/current")) {
        if (r.method == "DELETE") {
            // Null rather than undefined keeps the "job" key in later replies, where it reads as
            // null.
            m_job = QJsonValue::Null;
            m_rows.clear();
            return FakeReply::json(ok);
        }
        if (r.method == "GET") {
            QJsonArray rows;
            for (const QJsonObject& row : std::as_const(m_rows)) rows.append(row);
            return FakeReply::json(QJsonObject{{S("job"), m_job}, {S("rows"), rows}});
        }
    }
    if (r.method == "GET" && path == S("/imports/current/meta"))
        return FakeReply::json(QJsonObject{{S("job"), m_job}, {S("rowCount"), m_rows.size()}});
    if (r.method == "PUT" && path == S("/imports/current/job")) {
        m_job = r.json();
        return FakeReply::json(ok);
    }
    // Anchored at both ends and limited to digits, so "/imports/current/rows/12" gives 12 and
    // "/imports/current/rows/12/x" falls through to no value.
    static const QRegularExpression rowPath(S("^/imports/current/rows/(\\d+)$"));
    if (const QRegularExpressionMatch m = rowPath.match(path); m.hasMatch()) {
        const qint64 n = m.captured(1).toLongLong();
        if (r.method == "PUT") {
            // The number in the path is the key here, whatever "source_row" the body holds. A row
            // that does not exist yet is added.
            m_rows.insert(n, storedRow(r.json().toObject()));
            return FakeReply::json(ok);
        }
        if (r.method == "DELETE") {
            // Removing a row that is not there still answers ok, so a repeated DELETE succeeds.
            m_rows.remove(n);
            return FakeReply::json(ok);
        }
    }
    return std::nullopt;
}

void FakeRegister::install(FakeBackend& backend) {
    for (const QByteArray& method :
         {QByteArray("GET"), QByteArray("POST"), QByteArray("PUT"), QByteArray("DELETE")})
        for (const char* route : {"/companies/**", "/hunter/**", "/imports", "/imports/**"})
            backend.handle(method, S(route), [this](const FakeRequest& r) {
                return answer(r).value_or(FakeReply::json(failure(404, S("Not found")), 404));
            });
}

// ---- The generated register ----

QList<QJsonObject> FakeRegister::generate(int count, quint32 seed) {
    static const char* const first[] = {
        "Acre",      "Beacon",    "Bramble", "Calder",    "Copper", "Dale",    "Ember",
        "Fell",      "Granite",   "Harbour", "Heron",     "Iron",   "Juniper", "Kestrel",
        "Larch",     "Meadow",    "Moor",    "Northgate", "Oak",    "Pennant", "Quarry",
        "Riverside", "Saltmarsh", "Tarn",    "Upland",    "Vale",   "Willow",  "Yarrow"};
    static const char* const second[] = {"Wind",    "Solar",       "Hydro",      "Energy",
                                         "Power",   "Grid",        "Renewables", "Heat",
                                         "Storage", "Engineering", "Consulting", "Farms"};
    static const char* const forms[] = {"LIMITED", "LTD", "PLC", "LLP", ""};
    struct Place {
        const char* line;
        const char* town;
        const char* region;
        const char* postcode;
    };
    static const Place places[] = {
        {"4 Mill Lane", "Skipton", "North Yorkshire", "BD23 1AA"},
        {"12 Quayside", "Newcastle upon Tyne", "Tyne and Wear", "NE1 3DX"},
        {"Unit 7 Harbour Road", "Aberdeen", "Aberdeenshire", "AB11 5BN"},
        {"21 High Street", "Maidstone", "Kent", "ME14 1HJ"},
        {"3 Castle Street", "Cardiff", "South Glamorgan", "CF10 1BS"},
        {"88 Fore Street", "Truro", "Cornwall", "TR1 2QP"},
        {"10 King Street", "Manchester", "Greater Manchester", "M2 4LQ"},
        {"5 Fleet Street", "London", "Greater London", "EC4Y 1AA"},
    };
    static const char* const sics[] = {"35110", "35120", "35140", "71129",
                                       "70100", "42220", "43210", "74901"};
    static const char* const people[] = {"SMITH, Alice",  "JONES, Bryn",   "PATEL, Chandra", "O'NEILL, Dara",
                                         "MACLEOD, Euan", "WRIGHT, Fiona", "HUGHES, Gareth", "KHAN, Hana"};

    // All draws come from this one generator in a fixed order, so a seed gives the same list each
    // time, and a smaller count gives the start of a larger one. Adding, removing or moving a draw
    // changes the companies that follow.
    QRandomGenerator rng(seed);
    QList<QJsonObject> out;
    for (int i = 0; i < count; ++i) {
        // The i / 28 term shifts the second word each time the first words start over: i = 0 is
        // "Acre Wind" and i = 28 is "Acre Grid", since (1 + 28) % 12 is 5. All 28 × 12 = 336 pairs
        // come up before the first repeats at i = 336.
        const QString stem = S(first[i % std::size(first)]) + QLatin1Char(' ') +
                             S(second[(i / std::size(first) + i) % std::size(second)]);
        const QString form = S(forms[rng.bounded(int(std::size(forms)))]);
        const QString name = (form.isEmpty() ? stem : stem + QLatin1Char(' ') + form).toUpper();
        const Place& place = places[rng.bounded(int(std::size(places)))];
        const bool scottish = QByteArray(place.region) == "Aberdeenshire";
        // The number depends on i, not on a draw, so no two companies share one: i = 3 gives
        // "13000021", or "SC600003" when the place is in Aberdeenshire.
        const QString number =
            (scottish ? S("SC") + QString::number(600000 + i)
                      : QString::number(13000000 + i * 7).rightJustified(8, QLatin1Char('0')));
        const bool dissolved = i % 6 == 5;
        // The offset runs from 0 to 5999 days, so creation dates lie between 2005-01-01 and
        // 2021-06-05.
        const QDate created = QDate(2005, 1, 1).addDays(rng.bounded(6000));

        QJsonArray officers;
        const int directors = 1 + rng.bounded(3);
        // One to three directors are taken at offsets 0, 3 and 6 from i among eight people, so
        // nobody is listed twice. The secretary below uses offset 1 and is therefore never one of
        // the directors.
        for (int d = 0; d < directors; ++d)
            officers.append(QJsonObject{{S("name"), S(people[(i + d * 3) % std::size(people)])},
                                        {S("officer_role"), S("director")},
                                        {S("appointed_on"), created.toString(Qt::ISODate)}});
        if (i % 3 == 0)
            officers.append(QJsonObject{{S("name"), S(people[(i + 1) % std::size(people)])},
                                        {S("officer_role"), S("secretary")},
                                        {S("appointed_on"), created.toString(Qt::ISODate)}});

        QJsonArray sic;
        sic.append(S(sics[rng.bounded(int(std::size(sics)))]));
        // The second code follows from i alone: i = 1 takes index 4, "70100".
        if (i % 4 == 1) sic.append(S(sics[(i + 3) % std::size(sics)]));

        // A company whose name got no legal form is typed "ltd", like LIMITED and LTD.
        QJsonObject c{
            {S("company_number"), number},
            {S("company_name"), name},
            {S("company_status"), dissolved ? S("dissolved") : S("active")},
            {S("type"), form == S("PLC")   ? S("plc")
                        : form == S("LLP") ? S("llp")
                                           : S("ltd")},
            {S("date_of_creation"), created.toString(Qt::ISODate)},
            {S("registered_office_address"), QJsonObject{{S("address_line_1"), S(place.line)},
                                                         {S("locality"), S(place.town)},
                                                         {S("region"), S(place.region)},
                                                         {S("postal_code"), S(place.postcode)}}},
            {S("sic_codes"), sic},
            {S("officers"), officers},
        };
        if (dissolved) c.insert(S("date_of_cessation"), created.addYears(6).toString(Qt::ISODate));
        // This gives the finder three cases: i = 0 has a domain and contacts, i = 4 a domain only,
        // i = 1 neither. The domain comes from the name without its legal form, so "Acre Wind"
        // becomes "acrewind.example".
        if (i % 4 == 0) {
            const QString domain = words(stem).join(QString()) + S(".example");
            c.insert(S("domain"), domain);
            if (i % 8 == 0)
                c.insert(S("contacts"), QJsonArray{QJsonObject{{S("email"), QString(S("info@") + domain)},
                                                               {S("type"), S("generic")},
                                                               {S("confidence"), 80}},
                                                   QJsonObject{{S("email"), QString(S("ops@") + domain)},
                                                               {S("first_name"), S("Sam")},
                                                               {S("last_name"), S("Reed")},
                                                               {S("position"), S("Operations Director")},
                                                               {S("type"), S("personal")},
                                                               {S("confidence"), 92}}});
        }
        out.append(c);
    }
    return out;
}

}  // namespace kelvanto::test
