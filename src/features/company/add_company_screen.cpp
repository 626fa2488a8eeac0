#include "features/company/add_company_screen.h"

#include "core/nav/navigator.h"
#include "core/widgets/empty_state.h"

#include <QPointer>

namespace kelvanto {

QCoro::Task<bool> openAddCompanyScreen(QWidget* from, AddCompanyDependencies dependencies) {
    Q_UNUSED(dependencies);
    Navigator* nav = from ? Navigator::of(from) : nullptr;
    if (!nav) co_return false;
    // The register search is not in this build yet: the page says so.
    auto* page = new EmptyState(QStringLiteral("search"), QStringLiteral("Add a company"),
                                QStringLiteral("Searching the register is not available in this build yet."));
    co_await nav->pushAndWait(page);
    co_return false;
}

}  // namespace kelvanto
