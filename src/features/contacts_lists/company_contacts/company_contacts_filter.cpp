/*
 * Narrows the loaded companies to those a filter value lets through, and derives new filter values
 * from old ones. The copying methods leave the object they are called on untouched and return a
 * changed copy, so a filter can be compared with its predecessor. The apply method does the
 * narrowing: the company's status is checked first, then the query against company and people,
 * then the flag and list conditions against each contact. It keeps no state between calls and
 * leaves its input list as it was.
 */
#include "features/contacts_lists/company_contacts/company_contacts_filter.h"

namespace kelvanto {

namespace {

using namespace Qt::StringLiterals;

bool passes(FlagFilter f, bool flag) {
    switch (f) {
        case FlagFilter::any:
            return true;
        case FlagFilter::yes:
            return flag;
        case FlagFilter::no:
            return !flag;
    }
    // Reached only by a value outside the enumerators, which then filters nothing out.
    return true;
}

// Compared without letter case and without making lower-cased copies: this runs at every keystroke
// over every contact.
bool contains(const QString& haystack, const QString& needle) {
    return haystack.contains(needle, Qt::CaseInsensitive);
}

}  // namespace

bool matches(CompanyStatusFilter filter, const std::optional<QString>& status) {
    // A missing status becomes empty text, so one comparison covers both; " Active " becomes
    // "active".
    const QString s = status.value_or(QString()).trimmed().toLower();
    switch (filter) {
        case CompanyStatusFilter::any:
            return true;
        case CompanyStatusFilter::active:
            return s == u"active"_s;
        case CompanyStatusFilter::notActive:
            return !s.isEmpty() && s != u"active"_s;
    }
    return true;
}

FlagFilter nextFlagFilter(FlagFilter f) {
    switch (f) {
        case FlagFilter::any:
            return FlagFilter::yes;
        case FlagFilter::yes:
            return FlagFilter::no;
        case FlagFilter::no:
            return FlagFilter::any;
    }
    return FlagFilter::any;
}

CompanyStatusFilter nextStatusFilter(CompanyStatusFilter s) {
    switch (s) {
        case CompanyStatusFilter::any:
            return CompanyStatusFilter::active;
        case CompanyStatusFilter::active:
            return CompanyStatusFilter::notActive;
        case CompanyStatusFilter::notActive:
            return CompanyStatusFilter::any;
    }
    return CompanyStatusFilter::any;
}

CompanyContactsFilter CompanyContactsFilter::copyWith(const Changes& c) const {
    CompanyContactsFilter f = *this;
    if (c.query) f.query = *c.query;
    if (c.validated) f.validated = *c.validated;
    if (c.targetProspect) f.targetProspect = *c.targetProspect;
    if (c.status) f.status = *c.status;
    // An empty optional here means "no change", so it can't also ask for the list to be removed;
    // clearListId does that.
    if (c.listId) f.listId = c.listId;
    if (c.noList) f.noList = *c.noList;
    // Must come after the listId assignment, or a list given in the same changes would survive the
    // clearing.
    if (c.clearListId) f.listId.reset();
    return f;
}

CompanyContactsFilter CompanyContactsFilter::withQuery(const QString& q) const {
    CompanyContactsFilter f = *this;
    f.query = q;
    return f;
}

CompanyContactsFilter CompanyContactsFilter::withValidated(FlagFilter v) const {
    CompanyContactsFilter f = *this;
    f.validated = v;
    return f;
}

CompanyContactsFilter CompanyContactsFilter::withTargetProspect(FlagFilter v) const {
    CompanyContactsFilter f = *this;
    f.targetProspect = v;
    return f;
}

CompanyContactsFilter CompanyContactsFilter::withStatus(CompanyStatusFilter s) const {
    CompanyContactsFilter f = *this;
    f.status = s;
    return f;
}

CompanyContactsFilter CompanyContactsFilter::withList(std::optional<qint64> id) const {
    CompanyContactsFilter f = *this;
    f.listId = id;
    // A contact in no list can't also be in the chosen one, so leaving both conditions on would
    // let no contact pass.
    if (id) f.noList = false;
    return f;
}

CompanyContactsFilter CompanyContactsFilter::withNoList(bool on) const {
    CompanyContactsFilter f = *this;
    f.noList = on;
    if (on) f.listId.reset();
    return f;
}

int CompanyContactsFilter::activeCount() const {
    // Each condition adds 0 or 1: validated set to yes plus a chosen list gives 0 + 1 + 0 + 0 + 1
    // = 2.
    return int(noList) + int(validated != FlagFilter::any) + int(targetProspect != FlagFilter::any) +
           int(status != CompanyStatusFilter::any) + int(listId.has_value());
}

bool CompanyContactsFilter::isActive() const {
    // Trimmed as in apply, so a query of spaces alone neither counts as active nor narrows
    // anything.
    return activeCount() > 0 || !query.trimmed().isEmpty();
}

bool CompanyContactsFilter::hasContactFilter() const {
    // Status is left out because it judges the company; apply relies on this to decide about
    // companies without contacts.
    return validated != FlagFilter::any || targetProspect != FlagFilter::any || noList || listId.has_value();
}

QList<CompanyWithContacts> CompanyContactsFilter::apply(const QList<CompanyWithContacts>& companies) const {
    const QString q = query.trimmed();
    const bool contactFilter = hasContactFilter();
    auto passesFilters = [this](const CompanyContactRow& c) {
        if (!passes(validated, c.validated) || !passes(targetProspect, c.targetProspect)) return false;
        if (noList && !c.listIds.isEmpty()) return false;
        return !listId || c.listIds.contains(*listId);
    };
    QList<CompanyWithContacts> out;
    for (const CompanyWithContacts& company : companies) {
        if (!matches(status, company.companyStatus)) continue;
        const bool companyMatch =
            q.isEmpty() || contains(company.displayName(), q) || contains(company.companyNumber, q);
        QList<CompanyContactRow> shown;
        bool anyCandidate = false;
        bool allShown = true;
        for (const CompanyContactRow& c : company.contacts) {
            // A matching company makes all its people candidates. Otherwise q is not empty here,
            // so a missing position, read as empty text, can't match.
            const bool candidate = companyMatch || contains(c.email, q) ||
                                   contains(c.position.value_or(QString()), q) ||
                                   contains(c.displayName(), q);
            if (candidate && passesFilters(c)) {
                anyCandidate = true;
                shown.append(c);
            } else {
                // A contact that matches the query but fails the conditions still counts as a
                // candidate, though it isn't shown.
                anyCandidate = anyCandidate || candidate;
                allShown = false;
            }
        }
        if (!companyMatch && !anyCandidate) continue;
        // With no contact to show, a company stays only if it has none at all and no contact
        // condition is set. One whose people were all filtered out is dropped even when its own
        // name matches the query.
        if (shown.isEmpty() && (contactFilter || !company.contacts.isEmpty())) continue;
        // When every contact shows, the copy shares the company's own list.
        out.append(CompanyWithContacts{company.companyNumber, company.companyName, company.companyStatus,
                                       allShown ? company.contacts : shown});
    }
    return out;
}

}  // namespace kelvanto
