#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace kelvanto {

class OracleMirroredGroupRepository;

// "Deals", "Customers", "Lost", in this order.
const QStringList& lifecycleGroupNames();

// Files the company under the lifecycle group `target` (created when missing) and takes it out
// of the other two. Before the group store has read the groups it works from the groups held on
// this computer, and its changes wait in the store's outbox while the store is out of reach; with
// none held it first waits for the store's first reads, so as not to make a second "Deals". True
// when filed; failures go to onError only. When the repository goes away meanwhile the move stops
// there and gives false.
QCoro::Task<bool> moveCompanyToLifecycleGroup(QPointer<OracleMirroredGroupRepository> groups,
                                              QString companyNumber, QString target,
                                              std::function<void(const QString&)> onError = {});

}  // namespace kelvanto
