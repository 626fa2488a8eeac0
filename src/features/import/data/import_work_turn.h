#pragma once

#include "features/import/data/import_service.h"
#include "features/import/data/import_wait_list.h"

#include <QPointer>

namespace kelvanto {

// The one turn of import work in the program: a run or a pass of any service holds it.
struct ImportWorkTurn {
    static ImportWorkTurn& instance();  // the same one for every service
    bool busy = false;
    QPointer<ImportService> holder;
    ImportWaitList waiting;  // woken whenever the turn comes free
};

}  // namespace kelvanto
