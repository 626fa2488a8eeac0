#pragma once

#include "features/groups/data/group_workbook_export.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QStringList>

namespace kelvanto {

class BackendCompanyRepository;
class BackendOracleWatchlistRepository;

// The rows of a group's workbook from what this computer holds for each member (GroupExportRow::from):
// its watch list entry, the name of a profile the screen loaded (`profileNames`), its cached
// contacts and accounts. Read from the local boxes, which belong to this thread, a slice of
// members at a time with a turn of the event loop between, so that thousands of members never
// hold the window still; the accounts read from documents are gathered for every member in one walk.
QCoro::Task<QList<GroupExportRow>> gatherGroupExportRows(QStringList members,
                                                         QHash<QString, QString> profileNames,
                                                         QPointer<BackendOracleWatchlistRepository> watchlist,
                                                         QPointer<BackendCompanyRepository> companies);

}  // namespace kelvanto
