/*
 * Connects the openers that screens call by function to the actual company, contact and list
 * segment pages, so the callers need not know those pages. The installed lambdas hold a guarded
 * pointer to the container and check it on each call. A separate function opens one company page
 * at start-up, waiting for the sign-in gate to reach home if it has not done so yet.
 */
#include "app/page_openers.h"

#include "app/app_dependencies.h"
#include "app/auth_gate.h"
#include "app/kelvanto_app.h"
#include "core/nav/navigator.h"
#include "core/nav/screen_openers.h"
#include "core/diagnostics/spawn.h"
#include "features/company/company_detail_screen.h"
#include "features/contacts/open_contact.h"
#include "features/company/data/backend_company_repository.h"
#include "core/settings/app_settings_service.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/person_import/data/person_import_repository.h"
#include "features/segments/list_segments_screen.h"
#include "features/documents/data/local_document_repository.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"

#include <QPointer>

namespace kelvanto {

CompanyPageDependencies companyPageDependencies(AppDependencies& d) {
    return CompanyPageDependencies{&d.companyRepository(), &d.watchlistRepository(), &d.groupRepository(),
                                   &d.documentRepository(), &d.contactListsRepository(),
                                   &d.personImportRepository(), &d.appSettings()};
}

void installPageOpeners(AppDependencies* dependencies) {
    // Runs before the null check, so a call without a container replaces the repository with null
    // as well.
    CompanySheetDependencies::install(
        CompanySheetDependencies{dependencies ? &dependencies->companyRepository() : nullptr});
    if (!dependencies) {
        setCompanyOpener({});
        setContactOpener({});
        setListSegmentsOpener({});
        return;
    }
    const QPointer<AppDependencies> deps(dependencies);
    setCompanyOpener([deps](QWidget* from, const CompanyOpenRequest& request) {
        Navigator* nav = from ? Navigator::of(from) : nullptr;
        // Checked before the page is created: with no navigator there would be nothing to take
        // ownership of it.
        if (!nav || !deps) return;
        auto* page = new CompanyDetailScreen(companyPageDependencies(*deps), request.companyNumber,
                                             request.scrollToHistory);
        if (request.replaceCurrent)
            nav->replace(page);
        else
            nav->push(page);
    });
    setContactOpener([deps](QWidget* from, const QString& email, const QString& tab) {
        // Unlike the company opener, this one goes on without a container and passes the
        // dependencies as default-built.
        ContactPageDependencies page;
        if (deps) {
            page.api = &deps->apiClient();
            page.settings = &deps->appSettings();
        }
        spawn(openContact(from, page, email, contactTabFromName(tab)), QStringLiteral("Contact page"));
    });
    setListSegmentsOpener([deps](QWidget* from, qint64 listId, const QString& listName) {
        if (deps) pushListSegments(from, ContactList::withId(listId, listName), deps->apiClient());
    });
}

void openCompanyAfterSignIn(KelvantoApp& window, const QString& companyNumber) {
    const QString number = companyNumber.trimmed();
    // Blank input, such as "  " or a missing --company option, ends here.
    if (number.isEmpty()) return;
    // The gate has to be the navigator's bottom route; with anything else there, nothing is
    // opened.
    auto* gate = qobject_cast<AuthGate*>(window.navigator().widget(0));
    if (!gate) return;
    // The gate serves as the starting widget, so the page lands in the navigator that holds the
    // gate.
    const auto open = [gate, number] { openCompany(gate, number); };
    if (gate->face() == AuthGate::Face::home) {
        open();
        return;
    }
    // Once: the first time the signed-in user reaches a destination. The connection goes at once,
    // so a second arrival in the same turn of the event loop opens nothing more.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection =
        QObject::connect(gate, &AuthGate::faceChanged, gate, [connection, open](AuthGate::Face face) {
            // With faces going waiting, signIn, home, the first two return here and the third
            // opens the page. The connection sits in a shared holder because the lambda is made
            // before connect() returns it. The gate is also the context object, so its destruction
            // ends the wait.
            if (face != AuthGate::Face::home) return;
            QObject::disconnect(*connection);
            open();
        });
}

}  // namespace kelvanto
