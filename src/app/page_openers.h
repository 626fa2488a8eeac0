#pragma once

#include "features/company/company_page_controller.h"

#include <QString>

class QWidget;

namespace kelvanto {

class AppDependencies;
class KelvantoApp;

// What the company page reaches, taken from the container.
CompanyPageDependencies companyPageDependencies(AppDependencies& dependencies);

// Makes openCompany() push (or put in place) a company page built on `dependencies`, and
// openContact() open the person page of an address. Null takes both openers away (at shut-down).
void installPageOpeners(AppDependencies* dependencies);

// Opens `companyNumber`'s page once the window shows its first destination (after sign-in).
void openCompanyAfterSignIn(KelvantoApp& window, const QString& companyNumber);

}  // namespace kelvanto
