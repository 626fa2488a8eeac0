#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

class QWidget;

namespace kelvanto {

class BackendCompanyRepository;

// What the sheets of unverified companies reach: the register search and profile, and through the
// same repository's client the merge and details requests. Start-up installs the application's;
// the overloads without it use the installed one.
struct CompanySheetDependencies {
    QPointer<BackendCompanyRepository> companies;

    static CompanySheetDependencies installed();
    static void install(CompanySheetDependencies dependencies);
};

// A number held without a register record: "XX" and eight digits, in either letter case.
bool isUnmappedCompany(const QString& companyNumber);

// Finds the registered company behind an unverified one and folds the unverified record into it.
// Gives the registered number once the merge has completed, or none when nothing was merged.
QCoro::Task<std::optional<QString>> showMapCompanySheet(QWidget* context, QString companyName,
                                                        QString companyNumber);
QCoro::Task<std::optional<QString>> showMapCompanySheet(QWidget* context, QString companyName,
                                                        QString companyNumber,
                                                        CompanySheetDependencies dependencies);

// Edits the details kept by hand for an unverified company. True once they were saved.
QCoro::Task<bool> showEditUnverifiedCompanySheet(QWidget* context, QString companyName,
                                                 QString companyNumber);
QCoro::Task<bool> showEditUnverifiedCompanySheet(QWidget* context, QString companyName, QString companyNumber,
                                                 CompanySheetDependencies dependencies);

}  // namespace kelvanto
