#pragma once

#include <QCoro/QCoroTask>

class QWidget;

namespace kelvanto {

class BackendCompanyRepository;
class BackendOracleWatchlistRepository;

// What the add-company screen searches and watches with.
struct AddCompanyDependencies {
    BackendCompanyRepository* companies = nullptr;
    BackendOracleWatchlistRepository* watchlist = nullptr;
};

// Pushes the add-company screen above `from`'s page and completes when it closes, with whether at
// least one company was watched during the visit (the caller then reloads its list).
QCoro::Task<bool> openAddCompanyScreen(QWidget* from, AddCompanyDependencies dependencies);

}  // namespace kelvanto
