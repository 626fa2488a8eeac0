#pragma once

#include "features/company/data/company_models.h"
#include "features/groups/data/group.h"
#include "features/import/data/import_records.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>

class QWidget;

namespace velmora {
class BottomSheet;
}

namespace kelvanto {

class OracleMirroredGroupRepository;

// The detail sheet of one row: the matched company, the sheet's text, SIC codes, officers and
// contacts. Gives the open sheet.
velmora::BottomSheet* showImportDetail(QWidget* context, const ImportedCompany& row);

// The company picker: the register's candidates for a row; the picked company number, or none.
QCoro::Task<std::optional<QString>> pickCompanyFor(QWidget* context, ImportedCompany row,
                                                    QList<CompanySearchResult> candidates);

// The group picker with "New group…"; the chosen or created group, or none.
QCoro::Task<std::optional<Group>> pickOrCreateGroup(QWidget* context, QPointer<OracleMirroredGroupRepository> groups);

}  // namespace kelvanto
