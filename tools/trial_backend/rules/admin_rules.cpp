/*
 * Answers the administration requests of the trial backend: accounts and their claims, the
 * held-company search, merges of suggested duplicates and runs that spend surplus credits.
 * installAdminRules() picks where the accounts live, then adds one rule that hands each request to
 * its handler by path. The handlers read their data from the store each time and write changes
 * back there, so a later request sees them; accounts kept in the emulator are read and written
 * over HTTP instead. A set of merged company numbers is shared between the merge, which fills it,
 * and the search, which leaves those companies out. Requests that no handler takes go on to the
 * other rules.
 */
#include "rules/admin_rules.h"

#include "core/nav/app_destination.h"
#include "trial_store.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <algorithm>

#include <memory>
#include <utility>

namespace kelvanto::trial {

namespace {

// These serve both as request paths and as the keys under which the store holds the seeded lists.
const QString kUsers = QStringLiteral("/admin/users");
const QString kAdmins = QStringLiteral("/admin/admins");
const QString kSuggestions = QStringLiteral("/companies/merge-suggestions");
const QString kHeld = QStringLiteral("/companies/held-search");

test::FakeReply failure(int status, const QString& message) {
    return test::FakeReply::json(QJsonObject{{QStringLiteral("message"), message}}, status);
}

// The items of a seeded list, whether the store keeps it as a collection or as a reply.
QList<QJsonObject> itemsOf(const TrialStore& store, const QString& path, const QString& key) {
    // A path that is not a collection is read as a seeded reply, with the list under the given
    // key. A missing reply or key gives an empty list, so callers need no check of their own.
    if (const auto items = store.collectionItems(path)) return *items;
    QList<QJsonObject> out;
    for (const QJsonValue& v :
         store.seeded("GET", path).value_or(QJsonValue()).toObject().value(key).toArray())
        out.append(v.toObject());
    return out;
}

// The counterpart of itemsOf(). When the store does not keep the path as a collection, the whole
// seeded reply is replaced by an object holding this one list.
void setItems(TrialStore& store, const QString& path, const QString& key, const QList<QJsonObject>& items) {
    if (store.setCollectionItems(path, items)) return;
    QJsonArray list;
    for (const QJsonObject& o : items) list.append(o);
    store.setSeeded("GET", path, QJsonObject{{key, list}});
}

// ---- Accounts ----

// The screens of the navigation section a role is named after ("marketing", "sales").
QJsonArray screensOfArea(const QString& role) {
    // Upper and lower case are treated alike, so "sales" matches a section titled "Sales". A role
    // that names no section gets an empty list.
    QJsonArray out;
    for (const NavSection& section : navSections())
        if (section.title.compare(role, Qt::CaseInsensitive) == 0)
            for (AppDestination d : section.destinations)
                if (d != AppDestination::settings) out.append(destinationName(d));
    return out;
}

// The claims an authorisation gives.
QJsonObject authorisedClaims(QJsonObject claims, const QString& role, const QJsonArray& screens) {
    // The claims come in as a copy and are added to, so claims not named here survive. The screens
    // asked for count for the "custom" role alone; the two area roles get their section's screens,
    // and any other role loses the list.
    claims.insert(QStringLiteral("status"), QStringLiteral("authorised"));
    claims.insert(QStringLiteral("role"), role);
    if (role == QLatin1String("custom"))
        claims.insert(QStringLiteral("screens"), screens);
    else if (role == QLatin1String("marketing") || role == QLatin1String("sales"))
        claims.insert(QStringLiteral("screens"), screensOfArea(role));
    else
        claims.remove(QStringLiteral("screens"));
    // The role and the admin flag are separate claims: the list of administrators goes by the
    // flag, so the role alone would not put the account there.
    if (role == QLatin1String("admin")) claims.insert(QStringLiteral("admin"), true);
    return claims;
}

// An account as the users screen reads it.
QJsonObject userRow(const QString& uid, const QString& email, const QJsonObject& claims) {
    // An account without a status claim is shown as pending, unless it has the admin flag, which
    // makes it authorised.
    const bool admin = claims.value(QStringLiteral("admin")).toBool();
    QString status = claims.value(QStringLiteral("status")).toString();
    if (status.isEmpty()) status = admin ? QStringLiteral("authorised") : QStringLiteral("pending");
    QJsonObject row{
        {QStringLiteral("uid"), uid}, {QStringLiteral("email"), email}, {QStringLiteral("status"), status}};
    // Without a role claim, an account with the admin flag is shown as "admin" and any other gets
    // a JSON null, so the key is present in every row.
    row.insert(QStringLiteral("role"),
               claims.value(QStringLiteral("role")).isString()
                   ? claims.value(QStringLiteral("role"))
                   : QJsonValue(admin ? QJsonValue(QStringLiteral("admin")) : QJsonValue()));
    row.insert(QStringLiteral("screens"), claims.value(QStringLiteral("screens")).toArray());
    return row;
}

// Where the accounts live: the Authentication emulator, or the seed's list in memory.
class Accounts {
public:
    // The handlers reach either source through this interface, so answerAccounts() is the same for
    // both.
    virtual ~Accounts() = default;
    // The claims are held as a parsed object, whichever way the source stores them.
    struct Account {
        QString uid;
        QString email;
        QJsonObject claims;
    };
    // No value means the source failed and the error text says why; an empty list is a valid
    // answer with no accounts in it.
    virtual std::optional<QList<Account>> all(QString* error) = 0;
    // The given claims replace the stored ones as a whole, so the caller passes the full set and
    // not just what changed.
    virtual bool setClaims(const Account& account, const QJsonObject& claims, QString* error) = 0;
};

// Holds no accounts itself: each call reads the list from the store again, so the store must
// outlive it. Neither call can fail, which is why the error text goes unused.
class SeededAccounts : public Accounts {
public:
    explicit SeededAccounts(TrialStore& store) : m_store(store) {}
    std::optional<QList<Account>> all(QString*) override {
        QList<Account> out;
        for (const QJsonObject& o : itemsOf(m_store, kUsers, QStringLiteral("users")))
            out.append({o.value(QStringLiteral("uid")).toString(),
                        o.value(QStringLiteral("email")).toString(),
                        o.value(QStringLiteral("claims")).toObject()});
        return out;
    }
    bool setClaims(const Account& account, const QJsonObject& claims, QString*) override {
        QList<QJsonObject> users = itemsOf(m_store, kUsers, QStringLiteral("users"));
        for (QJsonObject& o : users)
            if (o.value(QStringLiteral("uid")).toString() == account.uid) {
                // The row is built anew from the claims so that its status, role and screens agree
                // with them. userRow() leaves the claims themselves out, so they are put back for
                // all() to read next time.
                o = userRow(account.uid, account.email, claims);
                o.insert(QStringLiteral("claims"), claims);
            }
        setItems(m_store, kUsers, QStringLiteral("users"), users);
        return true;
    }

private:
    TrialStore& m_store;
};

// The emulator's own administrative endpoints, called with its "owner" token. The trial backend
// answers one request at a time, so it waits for each call (a few milliseconds on 127.0.0.1).
class EmulatorAccounts : public Accounts {
public:
    EmulatorAccounts(QString host, QString project, QList<QJsonObject> seedAccounts)
        : m_base(QStringLiteral("http://") + host +
                 QStringLiteral("/identitytoolkit.googleapis.com/v1/projects/") + project),
          m_seed(std::move(seedAccounts)) {}

    std::optional<QList<Account>> all(QString* error) override {
        // The flag is set before the seeding starts, so the seeding is tried once even when some
        // of its calls fail.
        if (!m_seeded) {
            m_seeded = true;
            seedAccounts();
        }
        const auto reply = call(QStringLiteral("/accounts:query"),
                                QJsonObject{{QStringLiteral("returnUserInfo"), true}}, error);
        if (!reply) return std::nullopt;
        QList<Account> out;
        for (const QJsonValue& v : reply->value(QStringLiteral("userInfo")).toArray()) {
            const QJsonObject u = v.toObject();
            // The emulator holds an account's claims as JSON text inside a string. An account
            // without any gives an empty object, which userRow() then shows as pending.
            out.append(
                {u.value(QStringLiteral("localId")).toString(), u.value(QStringLiteral("email")).toString(),
                 QJsonDocument::fromJson(u.value(QStringLiteral("customAttributes")).toString().toUtf8())
                     .object()});
        }
        return out;
    }

    bool setClaims(const Account& account, const QJsonObject& claims, QString* error) override {
        // The reverse of the reading in all(): the claims are written as compact JSON text into
        // one string field.
        const QJsonObject body{{QStringLiteral("localId"), account.uid},
                               {QStringLiteral("customAttributes"),
                                QString::fromUtf8(QJsonDocument(claims).toJson(QJsonDocument::Compact))}};
        return call(QStringLiteral("/accounts:update"), body, error).has_value();
    }

private:
    // The seed's accounts (a pending and a disabled one), made once the stack has cleared the
    // emulator: on the first administration request.
    void seedAccounts() {
        // Errors are dropped on purpose of going on: one account that cannot be made stops neither
        // the others nor the request that set off the seeding.
        QString ignored;
        for (const QJsonObject& o : m_seed) {
            const QJsonObject made =
                call(QStringLiteral("/accounts"),
                     QJsonObject{{QStringLiteral("email"), o.value(QStringLiteral("email"))},
                                 {QStringLiteral("password"), o.value(QStringLiteral("password"))}},
                     &ignored)
                    .value_or(QJsonObject());
            const QString uid = made.value(QStringLiteral("localId")).toString();
            // An account that could not be made has no id here, and its claims are skipped.
            // setClaims() uses nothing but the uid of the account it is given, so the other two
            // fields are left empty.
            if (!uid.isEmpty())
                setClaims({uid, QString(), {}}, o.value(QStringLiteral("claims")).toObject(), &ignored);
        }
    }

    // Posts one JSON body and waits in a local event loop until the reply has finished. It gives
    // the answer as an object, or no value with the error text set.
    std::optional<QJsonObject> call(const QString& path, const QJsonObject& body, QString* error) {
        QNetworkRequest request(QUrl(m_base + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer owner");
        // After ten seconds without progress the request is aborted, which also ends the reply, so
        // the wait below cannot go on for ever when the emulator is silent.
        request.setTransferTimeout(10'000);
        QNetworkReply* reply = m_nam.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
        QEventLoop wait;
        // The reply signals its end from the event loop, so connecting after the post but before
        // the wait does not miss it.
        QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
        wait.exec();
        // The bytes and the error are read out before the reply is handed over for deletion. An
        // HTTP status of 400 or more counts as an error here as well.
        const QByteArray bytes = reply->readAll();
        const bool ok = reply->error() == QNetworkReply::NoError;
        const QString problem = reply->errorString();
        reply->deleteLater();
        if (!ok) {
            *error = QStringLiteral("The Authentication emulator refused: ") + problem + QLatin1Char(' ') +
                     QString::fromUtf8(bytes.left(300));
            return std::nullopt;
        }
        // An answer that is not a JSON object comes back as an empty object, not as a failure, so
        // callers see missing fields.
        return QJsonDocument::fromJson(bytes).object();
    }

    QString m_base;
    QList<QJsonObject> m_seed;
    bool m_seeded = false;
    // A network manager may be used just on the thread it lives on, so the requests have to be
    // handled on the thread that installed the rules.
    QNetworkAccessManager m_nam;
};

// Returns a copy of the first account with this address, whatever its case.
std::optional<Accounts::Account> findByEmail(const QList<Accounts::Account>& all, const QString& email) {
    for (const Accounts::Account& a : all)
        if (a.email.compare(email, Qt::CaseInsensitive) == 0) return a;
    return std::nullopt;
}

// Lists the accounts first, for reads and changes alike, and answers 502 with the source's error
// text when that fails. A GET returns rows; any other method is taken as an action on the account
// whose email is in the body, with the action named by the end of the path.
test::FakeReply answerAccounts(Accounts& accounts, const test::FakeRequest& r) {
    QString error;
    const std::optional<QList<Accounts::Account>> all = accounts.all(&error);
    if (!all) return failure(502, error);
    if (r.method == "GET") {
        QJsonArray rows;
        for (const Accounts::Account& a : *all) {
            // The administrators' list holds just the uid and email of accounts with the admin
            // flag, while the users' list holds a full row for each account.
            if (r.decodedPath == kAdmins) {
                if (a.claims.value(QStringLiteral("admin")).toBool())
                    rows.append(
                        QJsonObject{{QStringLiteral("uid"), a.uid}, {QStringLiteral("email"), a.email}});
            } else {
                rows.append(userRow(a.uid, a.email, a.claims));
            }
        }
        return test::FakeReply::json(QJsonObject{
            {r.decodedPath == kAdmins ? QStringLiteral("admins") : QStringLiteral("users"), rows}});
    }
    const QJsonObject body = r.json().toObject();
    const QString email = body.value(QStringLiteral("email")).toString().trimmed();
    if (email.isEmpty()) return failure(400, QStringLiteral("An email address is needed."));
    const std::optional<Accounts::Account> account = findByEmail(*all, email);
    if (!account) return failure(404, QStringLiteral("No account uses ") + email + QLatin1Char('.'));
    // The actions change a copy of the present claims, since setClaims() replaces the whole set;
    // claims an action does not touch are thereby kept.
    QJsonObject claims = account->claims;
    // The last part of the path names the action: "/admin/users/authorise" gives "authorise".
    const QString action = r.decodedPath.section(QLatin1Char('/'), -1);
    if (r.decodedPath.startsWith(kUsers) && action == QLatin1String("authorise")) {
        claims = authorisedClaims(claims, body.value(QStringLiteral("role")).toString(),
                                  body.value(QStringLiteral("screens")).toArray());
    } else if (r.decodedPath.startsWith(kUsers) && action == QLatin1String("disable")) {
        // The role and screens stay in the claims, so the users screen still shows them for a
        // disabled account.
        claims.insert(QStringLiteral("status"), QStringLiteral("disabled"));
    } else if (action == QLatin1String("grant")) {
        claims.insert(QStringLiteral("admin"), true);
    } else if (action == QLatin1String("revoke")) {
        // The role goes with the flag when it is "admin", as userRow() would otherwise still show
        // it. An account that has no status claim then reads as pending again.
        claims.remove(QStringLiteral("admin"));
        if (claims.value(QStringLiteral("role")).toString() == QLatin1String("admin"))
            claims.remove(QStringLiteral("role"));
    } else {
        return failure(404, QStringLiteral("Not found"));
    }
    if (!accounts.setClaims(*account, claims, &error)) return failure(502, error);
    return test::FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
}

// ---- Duplicate companies ----

// A name as the held-company search compares it: lower case, words only, without the suffixes
// that tell nothing apart.
QString comparable(const QString& name) {
    // "The Acme Group (UK) Ltd" becomes "acme". The words are dropped wherever they stand, not
    // just at the end, and a name made up of nothing else becomes empty.
    static const QSet<QString> suffixes{
        QStringLiteral("limited"), QStringLiteral("ltd"),      QStringLiteral("plc"), QStringLiteral("llp"),
        QStringLiteral("group"),   QStringLiteral("holdings"), QStringLiteral("uk"),  QStringLiteral("the")};
    // Letters beyond a to z part words too: "Café One Ltd" becomes "caf one". Both the query and
    // the held names go through this, so they still match each other.
    static const QRegularExpression nonWord(QStringLiteral("[^a-z0-9]+"));
    QStringList kept;
    for (const QString& word : name.toLower().split(nonWord, Qt::SkipEmptyParts))
        if (!suffixes.contains(word)) kept.append(word);
    return kept.join(QLatin1Char(' '));
}

test::FakeReply heldSearch(const TrialStore& store, const QSet<QString>& merged, const test::FakeRequest& r) {
    // The query is matched two ways: as typed against the company numbers, and in its comparable
    // form against the names. Part of a number or name is enough, so "acme tool" finds "Acme Tools
    // Ltd".
    const QString q = r.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).trimmed();
    const QString wanted = comparable(q);
    QJsonArray found;
    for (const QJsonObject& c : itemsOf(store, kHeld, QStringLiteral("companies"))) {
        const QString number = c.value(QStringLiteral("companyNumber")).toString();
        if (merged.contains(number.toUpper())) continue;
        // The checks for empty text matter because every string contains the empty one. A query of
        // "Ltd" has an empty comparable form, and without the check it would match every name.
        const bool byNumber = !q.isEmpty() && number.contains(q, Qt::CaseInsensitive);
        const bool byName = !wanted.isEmpty() &&
                            comparable(c.value(QStringLiteral("companyName")).toString()).contains(wanted);
        if (byNumber || byName) found.append(c);
    }
    return test::FakeReply::json(QJsonObject{{QStringLiteral("companies"), found}});
}

// Unlike the search, this wants the whole number, in any case. An empty result tells
// mergeDuplicate() that no company is held under it.
QString heldName(const TrialStore& store, const QString& number) {
    for (const QJsonObject& c : itemsOf(store, kHeld, QStringLiteral("companies")))
        if (c.value(QStringLiteral("companyNumber")).toString().compare(number, Qt::CaseInsensitive) == 0)
            return c.value(QStringLiteral("companyName")).toString();
    return {};
}

// Merges of the seeded duplicates: the counts follow from the duplicate's contacts, and a real
// merge takes the duplicate out of the suggestions and the held-company search. Other merges are
// left to the company merge rules.
std::optional<test::FakeReply> mergeDuplicate(TrialStore& store, QSet<QString>& merged,
                                              const QJsonObject& body) {
    const QString loser = body.value(QStringLiteral("loser")).toString();
    const QString winner = body.value(QStringLiteral("winner")).toString();
    QList<QJsonObject> suggestions = itemsOf(store, kSuggestions, QStringLiteral("suggestions"));
    std::optional<QJsonObject> pair;
    // The duplicate is the suggestion's "from" side, and its number must match exactly, case
    // included.
    for (const QJsonObject& s : suggestions)
        if (s.value(QStringLiteral("fromNumber")).toString() == loser) pair = s;
    // This comes before the checks on the winner, so that a merge outside the suggestions reaches
    // the other rules without an error from here.
    if (!pair) return std::nullopt;
    if (winner.trimmed().compare(loser.trimmed(), Qt::CaseInsensitive) == 0)
        return failure(400, QStringLiteral("A company cannot be merged into itself."));
    QString winnerName = heldName(store, winner);
    if (winnerName.isEmpty())
        return failure(404, QStringLiteral("No company is held under ") + winner + QLatin1Char('.'));
    const qint64 contacts = pair->value(QStringLiteral("fromContacts")).toInteger();
    // The hash of the number gives 0 to 6 and stays the same while the backend runs, so a dry run
    // and the real merge after it report the same figures.
    const qint64 seed = qHash(loser) % 7;
    // With 4 contacts and a seed of 5 this gives 4 contacts, 24 e-mail events, 8 activities, 2
    // deals, 9 list members and 1 link. Without contacts every count is 0.
    const QJsonObject moved{{QStringLiteral("company_contact"), contacts},
                            {QStringLiteral("contact_email_event"), contacts * 6},
                            {QStringLiteral("company_activity"), contacts ? 3 + seed : 0},
                            {QStringLiteral("deal"), contacts ? seed % 3 : 0},
                            {QStringLiteral("contact_list_member"), contacts ? contacts + seed : 0},
                            {QStringLiteral("pipedrive_org_link"), contacts ? 1 : 0}};
    const QJsonObject dropped{
        {QStringLiteral("company_contact"), pair->value(QStringLiteral("sharedEmails")).toArray().size()},
        {QStringLiteral("company_sic"), seed % 2}};
    // A body without "dryRun" is taken as a dry run, so the suggestions and the search change just
    // when it is false.
    if (!body.value(QStringLiteral("dryRun")).toBool(true)) {
        suggestions.removeIf(
            [&](const QJsonObject& s) { return s.value(QStringLiteral("fromNumber")).toString() == loser; });
        setItems(store, kSuggestions, QStringLiteral("suggestions"), suggestions);
        // The number is stored in upper case because heldSearch() compares it that way. The set is
        // in memory, so the company is back in the search when the backend is started again.
        merged.insert(loser.toUpper());
    }
    return test::FakeReply::json(
        QJsonObject{{QStringLiteral("loser"), loser},
                    {QStringLiteral("winner"), winner},
                    {QStringLiteral("loserName"), pair->value(QStringLiteral("fromName"))},
                    {QStringLiteral("winnerName"), winnerName},
                    {QStringLiteral("moved"), moved},
                    {QStringLiteral("droppedDuplicates"), dropped}});
}

// The seeded run's breakdown of where credits went, scaled to the credits a run spent: every look-up
// costs one credit, so the breakdown adds up to what was spent, and the e-mails found keep the
// seeded share of it.
QJsonObject spentCounts(const QJsonObject& seeded, qint64 spent) {
    // The order matters: parts that lost equally much in the rounding are given the left-over
    // credits in this order.
    static const QStringList parts{QStringLiteral("leadPeople"), QStringLiteral("dealPeople"),
                                   QStringLiteral("companiesSearched"), QStringLiteral("companiesRechecked")};
    qint64 seededTotal = 0;
    for (const QString& p : parts) seededTotal += seeded.value(p).toInteger();
    QJsonObject out = seeded;
    // Without seeded credits there are no shares to scale, and the division below would be by
    // zero; the counts go back as they came.
    if (seededTotal <= 0) return out;
    // Largest remainders: each part's share rounded down, the credits left over given to the parts
    // that lost most in the rounding.
    QList<std::pair<double, QString>> remainders;
    qint64 given = 0;
    for (const QString& p : parts) {
        // Seeded parts of 5, 3, 2 and 0 with 7 credits spent give shares of 3.5, 2.1, 1.4 and 0.
        // Rounded down they are 3, 2, 1 and 0, which makes 6 and leaves one credit over.
        const double share = double(seeded.value(p).toInteger()) * double(spent) / double(seededTotal);
        const qint64 whole = qint64(share);
        out.insert(p, whole);
        given += whole;
        remainders.append({share - double(whole), p});
    }
    // The largest remainder comes first, and the stable sort keeps equal ones in the order of the
    // parts.
    std::stable_sort(remainders.begin(), remainders.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // In the example the one credit left goes to the first part, which lost 0.5, and the result of
    // 4, 2, 1 and 0 adds up to 7.
    for (qsizetype i = 0; given < spent && i < remainders.size(); ++i, ++given)
        out.insert(remainders.at(i).second, out.value(remainders.at(i).second).toInteger() + 1);
    // The integer division rounds down: 6 e-mails seeded for 10 credits become 4 for 7. The count
    // is capped at the credits spent.
    const qint64 found = seeded.value(QStringLiteral("emailsFound")).toInteger() * spent / seededTotal;
    out.insert(QStringLiteral("emailsFound"), std::min(found, spent));
    return out;
}

// A surplus run spends up to its cap (40 when none is given) of the credits left, and the usage
// read afterwards shows what it spent.
test::FakeReply spendSurplus(TrialStore& store, const QJsonObject& body) {
    // The usage is the running state and is written back below. The seeded result is a pattern
    // that is filled in for this answer and not stored, so each run scales the original counts.
    QJsonObject usage =
        store.seeded("GET", QStringLiteral("/hunter/usage")).value_or(QJsonValue()).toObject();
    QJsonObject result =
        store.seeded("POST", QStringLiteral("/hunter/spend-surplus")).value_or(QJsonValue()).toObject();
    const qint64 remaining = usage.value(QStringLiteral("remaining")).toInteger();
    const qint64 cap = body.contains(QStringLiteral("maxCredits"))
                           ? body.value(QStringLiteral("maxCredits")).toInteger()
                           : 40;
    // With 100 credits left and no cap given the run spends 40; with 25 left it spends 25.
    const qint64 spent = std::min(remaining, cap);
    // What is added to the used credits is taken from the remaining ones, so their sum stays the
    // same from run to run.
    usage.insert(QStringLiteral("used"), usage.value(QStringLiteral("used")).toInteger() + spent);
    usage.insert(QStringLiteral("remaining"), remaining - spent);
    // Storing the usage makes the next reading show this run, and makes the next run start from
    // what is left.
    store.setSeeded("GET", QStringLiteral("/hunter/usage"), usage);
    result.insert(QStringLiteral("creditsSpent"), spent);
    result.insert(QStringLiteral("counts"),
                  spentCounts(result.value(QStringLiteral("counts")).toObject(), spent));
    result.insert(QStringLiteral("creditsRemaining"), remaining - spent);
    result.insert(QStringLiteral("resetDate"), usage.value(QStringLiteral("resetDate")));
    return test::FakeReply::json(result);
}

}  // namespace

// Chooses the emulator when its host is set in the environment and the seed's own list otherwise.
// The choice is made once, at install, and holds for as long as the rule does.
void installAdminRules(TrialStore& store) {
    // The rule keeps this pointer, so it must not be called after the store has gone.
    TrialStore* s = &store;
    std::shared_ptr<Accounts> accounts;
    const QString host = qEnvironmentVariable("FIREBASE_AUTH_EMULATOR_HOST");
    if (host.isEmpty()) {
        accounts = std::make_shared<SeededAccounts>(store);
    } else {
        // The accounts the emulator gains: those of the seed with a password.
        QList<QJsonObject> seedAccounts;
        // An account without a password stays out, since the emulator is given an email and a
        // password for each account it creates.
        for (const QJsonObject& o : itemsOf(store, kUsers, QStringLiteral("users")))
            if (o.contains(QStringLiteral("password"))) seedAccounts.append(o);
        const QString project =
            qEnvironmentVariable("KELVANTO_TRIAL_PROJECT", QStringLiteral("demo-kelvanto"));
        accounts = std::make_shared<EmulatorAccounts>(host, project, seedAccounts);
    }
    // The set is shared through a pointer so that it outlives this function and any copies of the
    // rule work on the same one. The accounts are held likewise.
    auto merged = std::make_shared<QSet<QString>>();
    store.addRule([s, accounts, merged](const test::FakeRequest& r) -> std::optional<test::FakeReply> {
        const QString& path = r.decodedPath;
        // The slash is part of the prefix, so a path that merely begins with the same letters,
        // such as "/admin/users-old", is not taken.
        if (path == kUsers || path == kAdmins || path.startsWith(kUsers + QLatin1Char('/')) ||
            path.startsWith(kAdmins + QLatin1Char('/')))
            return answerAccounts(*accounts, r);
        if (r.method == "GET" && path == kHeld) return heldSearch(*s, *merged, r);
        // This may itself give no value, in which case the merge is passed on like a request that
        // matched nothing here.
        if (r.method == "POST" && path == QStringLiteral("/companies/merge"))
            return mergeDuplicate(*s, *merged, r.json().toObject());
        if (r.method == "POST" && path == QStringLiteral("/hunter/spend-surplus"))
            return spendSurplus(*s, r.json().toObject());
        return std::nullopt;
    });
}

}  // namespace kelvanto::trial
