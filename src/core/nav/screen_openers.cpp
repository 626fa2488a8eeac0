#include "core/nav/screen_openers.h"

namespace kelvanto {

namespace {

CompanyOpener& companyOpener() {
    static CompanyOpener opener;
    return opener;
}

ContactOpener& contactOpener() {
    static ContactOpener opener;
    return opener;
}

}  // namespace

void setCompanyOpener(CompanyOpener opener) { companyOpener() = std::move(opener); }

void openCompany(QWidget* from, const QString& companyNumber, bool scrollToHistory) {
    openCompany(from, CompanyOpenRequest{companyNumber, scrollToHistory, false});
}

void openCompany(QWidget* from, const CompanyOpenRequest& request) {
    if (const auto& opener = companyOpener()) opener(from, request);
}

void setContactOpener(ContactOpener opener) { contactOpener() = std::move(opener); }

void openContact(QWidget* from, const QString& email, const QString& tab) {
    if (const auto& opener = contactOpener()) opener(from, email, tab);
}

}  // namespace kelvanto
