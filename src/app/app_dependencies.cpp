/*
 * Takes over a set of services built elsewhere, fixes the order in which they are destroyed and
 * offers one container to the whole process. The constructor checks the required pointers and
 * turns the services into QObject children; the destructor deletes those children from last to
 * first. g_current links the first container built to the static of().
 */
#include "app/app_dependencies.h"

#include "core/api/api_client.h"
#include "core/health/backend_health_service.h"
#include "core/health/mailbox_health_service.h"
#include "core/health/new_leads_service.h"
#include "core/settings/app_settings_service.h"
#include "features/company/data/backend_company_repository.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/documents/data/local_document_repository.h"
#include "features/engagement/data/engagement_repository.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/import/data/backend_oracle_import_repository.h"
#include "features/import/data/import_service.h"
#include "features/person_import/data/person_import_repository.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"

#include <QWidget>

#include <stdexcept>

namespace kelvanto {

namespace {
AppDependencies* g_current = nullptr;
}

AppDependencies::AppDependencies(Members members, QObject* parent) : QObject(parent), m(members) {
    // The order here becomes the order of the children, and its reverse the order of deletion, so
    // a service belongs after those it uses.
    const QList<QObject*> owned = {m.apiClient,          m.backendHealth,      m.mailboxHealth,
                                   m.newLeads,           m.watchlistRepository, m.companyRepository,
                                   m.documentRepository, m.importRepository,   m.groupRepository,
                                   m.contactListsRepository, m.personImportRepository, m.engagementRepository,
                                   m.appSettings};
    // A separate pass before any setParent(): if it throws, no service has been adopted yet, so
    // none is deleted with the half-built container.
    for (QObject* o : owned) {
        if (!o) throw std::logic_error("AppDependencies: a member is missing");
    }
    for (QObject* o : owned) o->setParent(this);
    // Made last, so it goes first: it uses the store and the company data service.
    if (m.importService) m.importService->setParent(this);
    if (!g_current) g_current = this;
}

AppDependencies::~AppDependencies() {
    // Destroyed in reverse order, so the ApiClient outlives everything that uses it.
    const QList<QObject*> kids = children();
    for (auto it = kids.crbegin(); it != kids.crend(); ++it) delete *it;
    if (g_current == this) g_current = nullptr;
}

AppDependencies& AppDependencies::of(const QWidget*) {
    if (!g_current) qFatal("AppDependencies::of() called before start-up built the container");
    return *g_current;
}

}  // namespace kelvanto

#include "moc_app_dependencies.cpp"
