/*
 * Supplies canned replies and the routes that serve them, so each test starts from the same
 * companies, contacts and lists. The replies are fixed: a change sent to the backend is accepted
 * with an empty object but does not alter what a later GET returns.
 */
#pragma once

// The backend of the Company Contacts tests: two companies with five contacts between them and
// three lists, on the fake backend.

#include "fake_backend.h"
#include "strict_repository_test.h"

#include <QJsonArray>
#include <QJsonObject>

namespace kelvanto::test {

// Several entries are edge cases: an address containing the key separator "|", membership of list
// 9, which the lists reply does not have, and a company without contacts.
inline QJsonObject companyContactsReply() {
    return json(R"({"companies": [
        {"companyNumber": "SC100", "companyName": "Acme Ltd", "companyStatus": "active", "contacts": [
            {"email": "ann@acme.co", "firstName": "Ann", "position": "Director", "validated": true, "listIds": [1]},
            {"email": "bob@acme.co", "firstName": "Bob", "position": "Plumber", "targetProspect": true},
            {"email": "cy|x@acme.co", "firstName": "Cy"}]},
        {"companyNumber": "SC200", "companyName": "Bolt plc", "companyStatus": "dissolved", "contacts": [
            {"email": "dee@bolt.co", "firstName": "Dee", "listIds": [2, 9]},
            {"email": "eve@bolt.co", "firstName": "Eve"}]},
        {"companyNumber": "SC300", "companyName": "Crane", "contacts": []}]})")
        .toObject();
}

inline QJsonObject contactListsReply() {
    return json(R"({"lists": [{"listId": 1, "name": "Spring mailshot", "count": 1},
                              {"listId": 2, "name": "Directors", "count": 2},
                              {"listId": 3, "name": "Trade show", "count": 0}]})")
        .toObject();
}

// Call it after clearing old routes; tests then replace single routes to produce refusals or
// delays.
inline void serveCompanyContacts(FakeBackend& backend) {
    backend.onJson("GET", QStringLiteral("/contact-lists/company-contacts"), companyContactsReply());
    backend.onJson("GET", QStringLiteral("/contact-lists"), contactListsReply());
    backend.onJson("PUT", QStringLiteral("/contact-lists/flags/set"), QJsonObject{});
    backend.onJson("POST", QStringLiteral("/contact-lists/*/members"), QJsonObject{});
    backend.onJson("DELETE", QStringLiteral("/contact-lists/*/members"), QJsonObject{});
}

}  // namespace kelvanto::test
