#pragma once

#include "features/contacts_lists/data/contact_list.h"

#include <QList>
#include <QString>

#include <optional>

namespace kelvanto {

// The condition on one contact flag.
enum class FlagFilter { any, yes, no };

// The condition on a company's register status.
enum class CompanyStatusFilter { any, active, notActive };

// Whether a status (none or empty while not fetched yet) passes: trimmed and lower-cased, "active"
// passes `active`, any other non-empty text passes `notActive`, and an empty one neither.
bool matches(CompanyStatusFilter filter, const std::optional<QString>& status);

// What Company Contacts shows of the loaded companies: a search over companies and people and the
// conditions of the chip panel. A plain value; the screen replaces it on every change.
struct CompanyContactsFilter {
    QString query;
    FlagFilter validated = FlagFilter::any;
    FlagFilter targetProspect = FlagFilter::any;
    CompanyStatusFilter status = CompanyStatusFilter::any;
    std::optional<qint64> listId;
    bool noList = false;

    struct Changes {
        std::optional<QString> query;
        std::optional<FlagFilter> validated;
        std::optional<FlagFilter> targetProspect;
        std::optional<CompanyStatusFilter> status;
        std::optional<qint64> listId;
        std::optional<bool> noList;
        bool clearListId = false;  // wins over `listId`
    };
    CompanyContactsFilter copyWith(const Changes& changes) const;
    // One change each, for callers that make one at a time.
    CompanyContactsFilter withQuery(const QString& q) const;
    CompanyContactsFilter withValidated(FlagFilter f) const;
    CompanyContactsFilter withTargetProspect(FlagFilter f) const;
    CompanyContactsFilter withStatus(CompanyStatusFilter s) const;
    // Sets the list and turns "in no list" off; none clears the list and leaves "in no list" as it is.
    CompanyContactsFilter withList(std::optional<qint64> id) const;
    // On clears the list; off leaves it.
    CompanyContactsFilter withNoList(bool on) const;

    // The chip conditions that hold (the query does not count).
    int activeCount() const;
    // A chip condition holds, or the query is not blank.
    bool isActive() const;
    // validated, targetProspect, noList or listId set.
    bool hasContactFilter() const;

    // The companies to show, in their order, each narrowed to the contacts it shows: a company that
    // matches the query shows all its people that pass the chips, else only the people who match.
    // A company without contacts stays only while no contact condition is set.
    QList<CompanyWithContacts> apply(const QList<CompanyWithContacts>& companies) const;

    bool operator==(const CompanyContactsFilter&) const = default;
};

// The next state of a chip when tapped: any → yes → no → any, and any → active → notActive → any.
FlagFilter nextFlagFilter(FlagFilter f);
CompanyStatusFilter nextStatusFilter(CompanyStatusFilter s);

}  // namespace kelvanto
