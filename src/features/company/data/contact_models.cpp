/*
 * Turns JSON into contact, finder-credit and surplus-spending records and back. Reading goes top
 * down: CompanyContacts::fromJson passes each list entry to CompanyContact::fromJson, which passes
 * each source to ContactSource::fromJson, and writing mirrors that nesting. Where a key has both a
 * snake_case and a camelCase spelling, the reader looks for both, so one reader serves either
 * form. Lists and numbers go through record::optArray and record::strictInt, whose RecordTypeError
 * ends the whole read instead of yielding half a record. The map forms are converted from the JSON
 * forms, so the two cannot drift apart.
 */
#include "features/company/data/contact_models.h"

#include "core/util/clock.h"
#include "core/util/json_read.h"
#include "core/util/qstr.h"
#include "features/company/data/record_reading.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace kelvanto {

namespace {

using json::either;
using json::optValueText;

// Accepts a real JSON boolean only: a missing key, null, the text "true" or the number 1 gives
// none, without an error. A caller can therefore try a second spelling of the key afterwards.
std::optional<bool> boolUnder(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (!v.isBool()) return std::nullopt;
    return v.toBool();
}

}  // namespace

// ---- ContactSource ----

ContactSource ContactSource::fromJson(const QJsonObject& o) {
    ContactSource s;
    s.domain = optValueText(o.value(S("domain")));
    s.uri = optValueText(o.value(S("uri")));
    s.extractedOn = optValueText(either(o, S("extracted_on"), S("extractedOn")));
    s.lastSeenOn = optValueText(either(o, S("last_seen_on"), S("lastSeenOn")));
    s.stillOnPage = boolUnder(o, S("still_on_page"));
    // Tests whether a boolean was found, not whether it is true: still_on_page = false is an
    // answer, and stillOnPage is then not looked at.
    if (!s.stillOnPage) s.stillOnPage = boolUnder(o, S("stillOnPage"));
    return s;
}

QJsonObject ContactSource::toJson() const {
    QJsonObject o;
    // Absent values are written as null instead of being left out, so the stored form has the same
    // keys for every source.
    o.insert(S("domain"), record::nullable(domain));
    o.insert(S("uri"), record::nullable(uri));
    o.insert(S("extracted_on"), record::nullable(extractedOn));
    o.insert(S("last_seen_on"), record::nullable(lastSeenOn));
    o.insert(S("still_on_page"), record::nullable(stillOnPage));
    return o;
}

QVariantMap ContactSource::toMap() const {
    return toJson().toVariantMap();
}

// ---- CompanyContact ----

CompanyContact CompanyContact::fromJson(const QJsonObject& o) {
    CompanyContact c;
    // Without an address the contact is still read, with an empty e-mail; such contacts share one
    // empty key().
    c.email = optValueText(o.value(S("email"))).value_or(QString());
    c.firstName = optValueText(either(o, S("first_name"), S("firstName")));
    c.lastName = optValueText(either(o, S("last_name"), S("lastName")));
    c.position = optValueText(o.value(S("position")));
    c.department = optValueText(o.value(S("department")));
    c.seniority = optValueText(o.value(S("seniority")));
    // Throws for a confidence sent as text. A fraction is cut, so 92.7 becomes 92, and the range
    // is not enforced: 250 stays 250.
    c.confidence = record::strictInt(o.value(S("confidence")), S("confidence"));
    c.type = optValueText(o.value(S("type")));
    c.verificationStatus = optValueText(either(o, S("verification_status"), S("verificationStatus")));
    c.linkedin = optValueText(o.value(S("linkedin")));
    c.twitter = optValueText(o.value(S("twitter")));
    c.phoneNumber = optValueText(either(o, S("phone_number"), S("phoneNumber")));
    // A missing or null list leaves sources empty, and a value that is no list throws. Entries
    // that are not objects are skipped one by one, so a stray null does not cost the other
    // sources.
    if (const auto sources = record::optArray(o, S("sources")))
        for (const QJsonValue& v : *sources)
            if (v.isObject()) c.sources.append(ContactSource::fromJson(v.toObject()));
    // True under either spelling is enough: unlike stillOnPage, a false under is_manual does not
    // hide a true under isManual. manualContacts selects by this flag.
    c.isManual = boolUnder(o, S("is_manual")).value_or(false) || boolUnder(o, S("isManual")).value_or(false);
    return c;
}

QJsonObject CompanyContact::toJson() const {
    QJsonArray list;
    for (const ContactSource& s : sources) list.append(s.toJson());
    QJsonObject o;
    o.insert(S("email"), email);
    o.insert(S("first_name"), record::nullable(firstName));
    o.insert(S("last_name"), record::nullable(lastName));
    o.insert(S("position"), record::nullable(position));
    o.insert(S("department"), record::nullable(department));
    o.insert(S("seniority"), record::nullable(seniority));
    o.insert(S("confidence"), record::nullable(confidence));
    o.insert(S("type"), record::nullable(type));
    o.insert(S("verification_status"), record::nullable(verificationStatus));
    o.insert(S("linkedin"), record::nullable(linkedin));
    o.insert(S("twitter"), record::nullable(twitter));
    o.insert(S("phone_number"), record::nullable(phoneNumber));
    o.insert(S("sources"), list);
    o.insert(S("is_manual"), isManual);
    return o;
}

QVariantMap CompanyContact::toMap() const {
    return toJson().toVariantMap();
}

// Holds the same values as toJson; only the names of firstName, lastName, verificationStatus,
// phoneNumber and isManual differ. A new field has to go into both writers and into fromJson, or
// it is lost on one of the routes.
QJsonObject CompanyContact::toBackendJson() const {
    QJsonArray list;
    for (const ContactSource& s : sources) list.append(s.toJson());
    QJsonObject o;
    o.insert(S("email"), email);
    o.insert(S("firstName"), record::nullable(firstName));
    o.insert(S("lastName"), record::nullable(lastName));
    o.insert(S("position"), record::nullable(position));
    o.insert(S("department"), record::nullable(department));
    o.insert(S("seniority"), record::nullable(seniority));
    o.insert(S("confidence"), record::nullable(confidence));
    o.insert(S("type"), record::nullable(type));
    o.insert(S("verificationStatus"), record::nullable(verificationStatus));
    o.insert(S("linkedin"), record::nullable(linkedin));
    o.insert(S("twitter"), record::nullable(twitter));
    o.insert(S("phoneNumber"), record::nullable(phoneNumber));
    o.insert(S("isManual"), isManual);
    o.insert(S("sources"), list);
    return o;
}

InvalidEmailAddress::InvalidEmailAddress()
    : std::invalid_argument("That doesn\u2019t look like an email address.") {}

bool looksLikeEmailAddress(const QString& address) {
    static const QRegularExpression pattern(S(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"));
    return pattern.match(address.trimmed()).hasMatch();
}

// Missing and empty parts are dropped before joining, so a last name alone gets no leading space,
// and a contact without names gives an empty string.
QString CompanyContact::fullName() const {
    QStringList parts;
    if (firstName && !firstName->isEmpty()) parts.append(*firstName);
    if (lastName && !lastName->isEmpty()) parts.append(*lastName);
    return parts.join(QLatin1Char(' '));
}

std::optional<QString> CompanyContact::linkedinUrl() const {
    const QString v = linkedin.value_or(QString()).trimmed();
    if (v.isEmpty()) return std::nullopt;
    // Has to come before the host is added, or a full address would end up behind a second one.
    if (v.startsWith(S("http://")) || v.startsWith(S("https://"))) return v;
    // A bare handle is taken as a personal profile, while text with a slash is taken as a path
    // already: "jane" becomes "in/jane", and "company/acme" stays as it is.
    const QString path = (!v.startsWith(S("in/")) && !v.contains(QLatin1Char('/'))) ? S("in/") + v : v;
    return S("https://www.linkedin.com/") + path;
}

std::optional<QString> CompanyContact::twitterUrl() const {
    QString v = twitter.value_or(QString()).trimmed();
    if (v.isEmpty()) return std::nullopt;
    if (v.startsWith(S("http://")) || v.startsWith(S("https://"))) return v;
    // Removes the first "@" only, so "@jane" becomes "jane"; a handle without one is used
    // unchanged.
    const qsizetype at = v.indexOf(QLatin1Char('@'));
    if (at >= 0) v.remove(at, 1);
    return S("https://twitter.com/") + v;
}

// ---- CompanyContacts ----

CompanyContacts CompanyContacts::fromJson(const QJsonObject& o) {
    CompanyContacts r;
    r.domain = optValueText(o.value(S("domain")));
    // Both the British and the American spelling are read; toJson writes the British one.
    r.organisation = optValueText(either(o, S("organisation"), S("organization")));
    if (const auto list = record::optArray(o, S("contacts")))
        for (const QJsonValue& v : *list)
            if (v.isObject()) r.contacts.append(CompanyContact::fromJson(v.toObject()));
    // The camelCase key is used when it is present, otherwise the snake_case one. The raw value is
    // kept so that strictInt can still refuse a count sent as text; its error names creditsUsed
    // whichever key was read.
    const QJsonValue usedKey =
        json::present(o.value(S("creditsUsed"))) ? o.value(S("creditsUsed")) : o.value(S("credits_used"));
    // No count reads as 0, while creditsRemaining below stays none, so an unknown balance is not
    // mistaken for a spent one.
    r.creditsUsed = record::strictInt(usedKey, S("creditsUsed")).value_or(0);
    const QJsonValue remainingKey = json::present(o.value(S("creditsRemaining")))
                                        ? o.value(S("creditsRemaining"))
                                        : o.value(S("credits_remaining"));
    r.creditsRemaining = record::strictInt(remainingKey, S("creditsRemaining"));
    r.resetDate = optValueText(either(o, S("resetDate"), S("reset_date")));
    // A stamp that is present is parsed and not replaced by the clock, so a stored record keeps
    // its own age when it is read back.
    const QJsonValue fetched = o.value(S("fetched_at"));
    if (json::present(fetched))
        r.fetchedAt = json::optDateValue(fetched);
    else
        r.fetchedAt = Clock::now();
    return r;
}

CompanyContacts CompanyContacts::fromMap(const QVariantMap& m) {
    return fromJson(record::toJsonObject(m));
}

QJsonObject CompanyContacts::toJson() const {
    QJsonArray list;
    for (const CompanyContact& c : contacts) list.append(c.toJson());
    QJsonObject o;
    o.insert(S("domain"), record::nullable(domain));
    o.insert(S("organisation"), record::nullable(organisation));
    o.insert(S("contacts"), list);
    o.insert(S("credits_used"), creditsUsed);
    o.insert(S("credits_remaining"), record::nullable(creditsRemaining));
    o.insert(S("reset_date"), record::nullable(resetDate));
    // Both branches are QJsonValue so that the conditional has one type; without a stamp the key
    // is written as null.
    o.insert(S("fetched_at"), fetchedAt ? QJsonValue(json::isoText(*fetchedAt)) : QJsonValue());
    return o;
}

QVariantMap CompanyContacts::toMap() const {
    return toJson().toVariantMap();
}

// Returns copies in their stored order, so changing them leaves this record alone. The result is
// empty when no contact is manual.
QList<CompanyContact> CompanyContacts::manualContacts() const {
    QList<CompanyContact> out;
    for (const CompanyContact& c : contacts)
        if (c.isManual) out.append(c);
    return out;
}

// ---- HunterUsage ----

HunterUsage HunterUsage::fromJson(const QJsonObject& o) {
    HunterUsage u;
    u.used = record::strictInt(o.value(S("used")), S("used")).value_or(0);
    // Stays none when absent, unlike the two counts around it, which fall back to 0: an unknown
    // cap is not a cap of 0.
    u.cap = record::strictInt(o.value(S("cap")), S("cap"));
    u.remaining = record::strictInt(o.value(S("remaining")), S("remaining")).value_or(0);
    u.resetDate = optValueText(either(o, S("resetDate"), S("reset_date")));
    return u;
}

QJsonObject HunterUsage::toJson() const {
    QJsonObject o;
    o.insert(S("used"), used);
    o.insert(S("cap"), record::nullable(cap));
    o.insert(S("remaining"), remaining);
    // Written in camelCase, unlike CompanyContacts::toJson; fromJson accepts either spelling.
    o.insert(S("resetDate"), record::nullable(resetDate));
    return o;
}

// ---- SurplusResult ----

SurplusResult SurplusResult::fromJson(const QJsonObject& o) {
    SurplusResult r;
    const QJsonValue ran = o.value(S("ran"));
    // Anything but a real true counts as not run, so a reply without the flag is not taken for a
    // completed run.
    r.ran = ran.isBool() && ran.toBool();
    r.reason = optValueText(o.value(S("reason"))).value_or(QString());
    r.creditsSpent = record::strictInt(o.value(S("creditsSpent")), S("creditsSpent")).value_or(0);
    r.creditsRemaining = record::strictInt(o.value(S("creditsRemaining")), S("creditsRemaining")).value_or(0);
    r.resetDate = optValueText(o.value(S("resetDate")));
    const QJsonValue countsValue = o.value(S("counts"));
    // A missing counts value, or one that is no object, leaves the five counters at 0. A counter
    // of the wrong kind inside the object does throw, through strictInt.
    if (countsValue.isObject()) {
        const QJsonObject c = countsValue.toObject();
        // Passes the key on as well, so an error names the counter at fault. It holds c by
        // reference and is valid only inside this block.
        auto count = [&c](const char* key) { return record::strictInt(c.value(S(key)), S(key)).value_or(0); };
        r.leadPeople = count("leadPeople");
        r.dealPeople = count("dealPeople");
        r.companiesSearched = count("companiesSearched");
        r.companiesRechecked = count("companiesRechecked");
        r.emailsFound = count("emailsFound");
    }
    return r;
}

QJsonObject SurplusResult::toJson() const {
    QJsonObject o;
    o.insert(S("ran"), ran);
    o.insert(S("reason"), reason);
    o.insert(S("creditsSpent"), creditsSpent);
    o.insert(S("creditsRemaining"), creditsRemaining);
    o.insert(S("resetDate"), record::nullable(resetDate));
    // The counters are flat fields in the struct but are nested here, because fromJson looks for
    // them under counts.
    o.insert(S("counts"), QJsonObject{{S("leadPeople"), leadPeople},
                                      {S("dealPeople"), dealPeople},
                                      {S("companiesSearched"), companiesSearched},
                                      {S("companiesRechecked"), companiesRechecked},
                                      {S("emailsFound"), emailsFound}});
    return o;
}

}  // namespace kelvanto
