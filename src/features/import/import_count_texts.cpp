/*
 * Turns bare counts into finished sentences for the user, so callers pass numbers and do no
 * wording of their own. countOf() pairs a number with the right noun, and the functions here add
 * the words around it, including a verb where it has to agree as well. Nothing is kept between
 * calls: each result depends on the arguments alone.
 */
#include "features/import/import_count_texts.h"

#include "core/format.h"
#include "core/util/plural.h"

namespace kelvanto::import_texts {

using namespace Qt::StringLiterals;

QString number(qint64 n) {
    // The double holds whole numbers exactly up to 2^53, far beyond a row or credit count, so no
    // digit is lost.
    return formatCount(double(n));
}

QString rowCount(qint64 rows) {
    return countOf(rows, u"row", u"rows");
}

QString lookUpButton(qint64 rows) {
    return u"Look up "_s + countOf(rows, u"company", u"companies");
}

QString creditEstimate(qint64 credits) {
    return u"Estimate: up to "_s + countOf(credits, u"credit", u"credits") +
           u" (about 1 per matched company)."_s;
}

QString matchCountText(qint64 rows) {
    if (rows == 0) return u"No rows match"_s;
    // Noun and verb change in opposite directions: 1 gives "row matches", 2 gives "rows match".
    return countOf(rows, u"row", u"rows") + (rows == 1 ? u" matches"_s : u" match"_s);
}

QString startingTitle(qint64 rows, bool adding) {
    const QString companies = countOf(rows, u"company", u"companies");
    return adding ? u"Adding "_s + companies + u" to the import…"_s
                  : u"Starting the import of "_s + companies + u"…"_s;
}

QString capKept(qint64 cap, qint64 used) {
    // With cap 500 and used 120 this reads "500 credits (120 used so far)"; with cap 0 the used
    // figure is left out.
    const QString kept = cap > 0 ? countOf(cap, u"credit", u"credits") + u" ("_s + number(used) + u" used so far)"_s
                                 : u"no cap"_s;
    return u"Added to your current import, these companies keep its credit cap: "_s + kept +
           u". The cap above applies if you replace the import."_s;
}

QString creditsUsed(qint64 credits) {
    return countOf(credits, u"credit", u"credits") + u" used"_s;
}

QString restoreQuestion(qint64 companies, const QString& fileName) {
    return u"Loads "_s + countOf(companies, u"company", u"companies") + u" from \""_s + fileName +
           u"\" and REPLACES any current import. No Companies House lookups are made — the "
           u"already-captured data is used as-is, then synced to your account."_s;
}

QString restored(qint64 companies) {
    return u"Restored "_s + countOf(companies, u"company", u"companies") + u" from the export."_s;
}

QString rematched(qint64 rows) {
    // The whole tail is chosen by the count, since its verb changes too.
    return u"Re-matched — "_s + countOf(rows, u"row", u"rows") +
           pluralWord(rows, u" no longer needs review.", u" no longer need review.");
}

QString retried(qint64 rows) {
    return u"Retried — "_s + countOf(rows, u"row", u"rows") + u" now matched."_s;
}

QString domainsFound(qint64 domains) {
    return u"Domain lookup finished — found "_s + countOf(domains, u"domain", u"domains") + u"."_s;
}

QString uploaded(qint64 rows) {
    return u"Uploaded "_s + countOf(rows, u"row", u"rows") + u" to the server."_s;
}

}  // namespace kelvanto::import_texts
