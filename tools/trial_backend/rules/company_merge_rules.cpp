/*
 * Folds one company into another on POST /companies/merge, and puts one company on the watch list
 * when the rules are installed. merge checks the two numbers, then works out names and counts from
 * the store as it stands, and only after that, unless it is a dry run, moves the contacts, the
 * history and the watch-list entry. The counting has to come first because the moves empty the
 * places it reads. A dry run and a real merge build the same reply from those counts.
 */
#include "rules/company_merge_rules.h"

#include "rules/held_contacts.h"
#include "rules/watchlist_rules.h"
#include "trial_store.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>

namespace kelvanto::trial {

namespace {

// The unverified company of the seed (its profile is seeded; its watch-list entry comes from it).
const QString kUnverified = QStringLiteral("XX00004521");
const QString kWatchlist = QStringLiteral("/watchlist");

test::FakeReply failure(int status, const QString& message) {
    return test::FakeReply::json(QJsonObject{{QStringLiteral("message"), message}}, status);
}

// A number without a seeded profile gives an empty object, which callers take to mean that the
// company is unknown.
QJsonObject profileOf(const TrialStore& store, const QString& number) {
    return store.seeded("GET", QStringLiteral("/companies/") + number).value_or(QJsonValue()).toObject();
}

// The comparison ignores case, so "xx00004521" finds "XX00004521"; -1 means the company is not on
// the list.
int indexOfNumber(const QList<QJsonObject>& items, const QString& number) {
    for (int i = 0; i < items.size(); ++i)
        if (items[i]
                .value(QStringLiteral("company_number"))
                .toString()
                .compare(number, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QJsonObject watchEntry(const QString& number, const QString& name, const QJsonValue& status,
                       const QString& addedAt) {
    QJsonObject o;
    o.insert(QStringLiteral("company_number"), number);
    o.insert(QStringLiteral("company_name"), name);
    o.insert(QStringLiteral("status"), status);
    o.insert(QStringLiteral("added_at"), addedAt);
    // These keys are written as explicit nulls, so the entry has the fields even while nothing is
    // known for them.
    for (const char* key : {"accounts_next_due", "accounts_last_made_up_to", "last_refreshed", "website",
                            "notes", "technology", "validation_source", "jurisdiction", "registry_ref"})
        o.insert(QLatin1String(key), QJsonValue());
    o.insert(QStringLiteral("accounts_overdue"), false);
    o.insert(QStringLiteral("validated"), false);
    o.insert(QStringLiteral("sic_codes"), QJsonArray());
    return o;
}

// The seed's unverified company is on the shared watch list from the start.
void addUnverifiedWatchEntry(TrialStore& store) {
    QList<QJsonObject> items = store.collectionItems(kWatchlist).value_or(QList<QJsonObject>());
    const QJsonObject profile = profileOf(store, kUnverified);
    // Without a seeded profile there is no name to list, and an entry already there is kept, so a
    // second install adds no duplicate.
    if (profile.isEmpty() || indexOfNumber(items, kUnverified) >= 0) return;
    items.append(watchEntry(kUnverified, profile.value(QStringLiteral("company_name")).toString(),
                            QJsonValue(), QStringLiteral("2024-09-12T15:30:00Z")));
    store.setCollectionItems(kWatchlist, items);
}

// What the team wrote on a watched company's record, as against what the register says of it: a
// merge carries these across to the winner where the winner has none of its own.
const char* const kEditedKeys[] = {"website",       "website_confidence", "website_verified", "linkedin_url",
                                   "twitter_url",   "facebook_url",       "instagram_url",    "youtube_url",
                                   "whatsapp",      "technology"};

// A string of spaces and an empty array count as blank, but false and 0 do not: they are values
// somebody may have set.
bool blank(const QJsonValue& v) {
    return v.isNull() || v.isUndefined() || (v.isString() && v.toString().trimmed().isEmpty()) ||
           (v.isArray() && v.toArray().isEmpty());
}

// The winner's record with the loser's edits folded in; notes on both are kept, the winner's first.
QJsonObject withEditsOf(QJsonObject winner, const QJsonObject& loser) {
    // Decided before the loop, because the loop's first key is the website itself. Once that is
    // copied, the winner no longer looks blank, and a test made at the later keys would leave the
    // confidence and the verified flag behind.
    const bool websiteMoves = blank(winner.value(QStringLiteral("website"))) &&
                              !blank(loser.value(QStringLiteral("website")));
    for (const char* key : kEditedKeys) {
        const QLatin1String k(key);
        // How sure and whether checked go with the website they describe.
        if (k == QLatin1String("website_confidence") || k == QLatin1String("website_verified")) {
            if (websiteMoves && loser.contains(k)) winner.insert(k, loser.value(k));
            continue;
        }
        // The winner's own value wins: the loser's is copied only into a blank field.
        if (blank(winner.value(k)) && !blank(loser.value(k))) winner.insert(k, loser.value(k));
    }
    const QString loserNotes = loser.value(QStringLiteral("notes")).toString().trimmed();
    const QString winnerNotes = winner.value(QStringLiteral("notes")).toString().trimmed();
    // Notes the winner already contains are not added again. Winner "A" and loser "B" give "A", an
    // empty line and "B"; winner "A B" and loser "B" stay "A B".
    if (!loserNotes.isEmpty() && !winnerNotes.contains(loserNotes))
        winner.insert(QStringLiteral("notes"),
                      winnerNotes.isEmpty() ? loserNotes : winnerNotes + QStringLiteral("\n\n") + loserNotes);
    return winner;
}

QString historyPath(const QString& number) {
    return QStringLiteral("/companies/") + number + QStringLiteral("/activities");
}

// The loser's history entries become the winner's, newest first as every history is listed.
void moveHistory(TrialStore& store, const QString& loser, const QString& winner) {
    QList<QJsonObject> moving = store.collectionItems(historyPath(loser)).value_or(QList<QJsonObject>());
    if (moving.isEmpty()) return;
    // The entries name their company themselves, so the number is rewritten as well as the path
    // they are stored under.
    for (QJsonObject& a : moving) a.insert(QStringLiteral("companyNumber"), winner);
    QList<QJsonObject> all = store.collectionItems(historyPath(winner)).value_or(QList<QJsonObject>());
    all.append(moving);
    // The times are compared as text, which gives time order as long as they share one ISO format
    // and zone. An entry without activityAt compares as empty and goes last. Entries with equal
    // times keep the winner's before the loser's.
    std::stable_sort(all.begin(), all.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value(QStringLiteral("activityAt")).toString() > b.value(QStringLiteral("activityAt")).toString();
    });
    store.setCollectionItems(historyPath(loser), {});
    // When the winner's path does not take the items as a collection, the same list is seeded as
    // the answer to its GET, with the total beside it.
    if (!store.setCollectionItems(historyPath(winner), all)) {
        QJsonArray list;
        for (const QJsonObject& a : all) list.append(a);
        store.setSeeded("GET", historyPath(winner),
                        QJsonObject{{QStringLiteral("total"), list.size()}, {QStringLiteral("activities"), list}});
    }
}

// Folds the loser's contacts, history and watch-list entry (with what was written on it) into the
// winner; a dry run only counts them.
test::FakeReply merge(TrialStore& store, const QJsonObject& body) {
    const QString loser = body.value(QStringLiteral("loser")).toString();
    const QString winner = body.value(QStringLiteral("winner")).toString();
    // A real merge has to be asked for with dryRun set to false; when the key is missing or not a
    // boolean, the request only counts.
    const bool dryRun = body.value(QStringLiteral("dryRun")).toBool(true);
    if (loser.isEmpty() || winner.isEmpty())
        return failure(400, QStringLiteral("Both loser and winner are needed."));
    if (loser.compare(winner, Qt::CaseInsensitive) == 0)
        return failure(400, QStringLiteral("A company cannot be merged into itself."));
    // Only the winner must have a profile. The loser may be known from the watch list alone, or
    // not at all, in which case its counts come out as 0 and its name empty.
    const QJsonObject winnerProfile = profileOf(store, winner);
    if (winnerProfile.isEmpty())
        return failure(404, QStringLiteral("No company is held under ") + winner + QLatin1Char('.'));

    QList<QJsonObject> watchlist = store.collectionItems(kWatchlist).value_or(QList<QJsonObject>());
    const int loserEntry = indexOfNumber(watchlist, loser);
    const bool winnerWatched = indexOfNumber(watchlist, winner) >= 0;
    QString loserName = profileOf(store, loser).value(QStringLiteral("company_name")).toString();
    if (loserName.isEmpty() && loserEntry >= 0)
        loserName = watchlist[loserEntry].value(QStringLiteral("company_name")).toString();

    const QList<QJsonObject> loserContacts = companyPageContacts(store, loser);
    const QList<QJsonObject> winnerContacts = companyPageContacts(store, winner);
    QSet<QString> held;
    for (const QJsonObject& c : winnerContacts)
        held.insert(c.value(QStringLiteral("email")).toString().toLower());
    QList<QJsonObject> moving;
    for (const QJsonObject& c : loserContacts)
        if (!held.contains(c.value(QStringLiteral("email")).toString().toLower())) moving.append(c);

    // With 5 contacts on the loser, 2 of them also on the winner, 3 are moving and 2 are dropped.
    const qsizetype droppedContacts = loserContacts.size() - moving.size();
    // This counts the loser's own stored collection, the same one moveHistory moves; entries that
    // belong to its deals are not in it.
    const qsizetype history = store.collectionItems(historyPath(loser)).value_or(QList<QJsonObject>()).size();
    // A watched loser counts once, as moved when the winner is not watched and as dropped when it
    // is. An unwatched loser gives 0 in both.
    QJsonObject moved{{QStringLiteral("company_contact"), moving.size()},
                      {QStringLiteral("company_activity"), history},
                      {QStringLiteral("watchlist_entry"), loserEntry >= 0 && !winnerWatched ? 1 : 0}};
    QJsonObject dropped{{QStringLiteral("company_contact"), droppedContacts},
                        {QStringLiteral("watchlist_entry"), loserEntry >= 0 && winnerWatched ? 1 : 0}};

    if (!dryRun) {
        moveHeldContacts(store, loser, winner);
        moveHistory(store, loser, winner);
        if (loserEntry >= 0) {
            // The record is copied before removeAt, as its edits and its date are still needed
            // below.
            const QJsonObject loserRecord = watchlist[loserEntry];
            watchlist.removeAt(loserEntry);
            // The shortened list is stored before watchCompany runs on the store. Stored
            // afterwards, this earlier copy would overwrite what watchCompany had written for the
            // winner.
            store.setCollectionItems(kWatchlist, watchlist);
            // The winner is watched from when the loser was, with what was written on the loser.
            QJsonObject changes;
            // The date is passed on only for a winner not yet watched; one already on the list is
            // sent no addedAt.
            if (!winnerWatched) changes.insert(QStringLiteral("addedAt"), loserRecord.value(QStringLiteral("added_at")));
            const QJsonObject winnerRecord = watchCompany(store, winner, changes);
            const QJsonObject folded = withEditsOf(winnerRecord, loserRecord);
            // The second write is skipped when folding changed nothing.
            if (folded != winnerRecord) watchCompany(store, winner, folded);
        }
    }
    return test::FakeReply::json(QJsonObject{
        {QStringLiteral("loser"), loser},
        {QStringLiteral("winner"), winner},
        {QStringLiteral("loserName"), loserName},
        {QStringLiteral("winnerName"), winnerProfile.value(QStringLiteral("company_name")).toString()},
        {QStringLiteral("moved"), moved},
        {QStringLiteral("droppedDuplicates"), dropped},
    });
}

}  // namespace

void installCompanyMergeRules(TrialStore& store) {
    // This runs once at install, not per request, so the entry is there before the first answer.
    addUnverifiedWatchEntry(store);
    TrialStore* s = &store;
    store.addRule([s](const test::FakeRequest& r) -> std::optional<test::FakeReply> {
        if (r.method == "POST" && r.decodedPath == QStringLiteral("/companies/merge"))
            return merge(*s, r.json().toObject());
        return std::nullopt;
    });
}

}  // namespace kelvanto::trial
