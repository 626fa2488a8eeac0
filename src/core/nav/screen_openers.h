#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace kelvanto {

// Screens that any other screen may open (a company from a lead, a contact from a company…) without
// the features knowing one another: the application installs each opener at start-up. Without an
// installed opener the call does nothing.

struct CompanyOpenRequest {
    QString companyNumber;
    // Scroll down to the company's history once the page has loaded.
    bool scrollToHistory = false;
    // Put the page in place of the current route instead of above it.
    bool replaceCurrent = false;
};
using CompanyOpener = std::function<void(QWidget* from, const CompanyOpenRequest& request)>;
void setCompanyOpener(CompanyOpener opener);
// Pushes the company page for `companyNumber` above the screen of `from`.
void openCompany(QWidget* from, const QString& companyNumber, bool scrollToHistory = false);
void openCompany(QWidget* from, const CompanyOpenRequest& request);

// The person page of an e-mail address, on its default tab unless `tab` names another.
using ContactOpener = std::function<void(QWidget* from, const QString& email, const QString& tab)>;
void setContactOpener(ContactOpener opener);
void openContact(QWidget* from, const QString& email, const QString& tab = {});

// The segments of one contact list, by its id and name. Without an installed opener a plain page
// titled "Segments" is pushed, so the way in works before segments are in the build.
using ListSegmentsOpener = std::function<void(QWidget* from, qint64 listId, const QString& listName)>;
void setListSegmentsOpener(ListSegmentsOpener opener);
void openListSegments(QWidget* from, qint64 listId, const QString& listName);

}  // namespace kelvanto
