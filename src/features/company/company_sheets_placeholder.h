#pragma once

#include "features/company/data/company_models.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

class QWidget;

namespace kelvanto {

// A number held without a register record: "XX" and eight digits, in either letter case.
bool isUnmappedCompany(const QString& companyNumber);

// Finding the registered company behind an unverified one. Gives the registered number the record
// was merged into, or none when nothing was mapped. This build has no mapping yet: the sheet says
// so and nothing changes.
QCoro::Task<std::optional<QString>> showMapCompanySheet(QWidget* context, QString companyName,
                                                        QString companyNumber);

// Editing the details kept by hand for an unverified company. True when they were saved. This
// build has no editor yet: the sheet says so and nothing changes.
QCoro::Task<bool> showEditUnverifiedCompanySheet(QWidget* context, QString companyName,
                                                 QString companyNumber);

}  // namespace kelvanto
