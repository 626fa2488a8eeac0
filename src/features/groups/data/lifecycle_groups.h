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
// of the other two. Waits until the group store has loaded, so a store that has not read the
// groups yet never makes a second "Deals". True when filed; failures go to onError only. When
// the repository goes away meanwhile the move stops there and gives false.
QCoro::Task<bool> moveCompanyToLifecycleGroup(QPointer<OracleMirroredGroupRepository> groups,
                                              QString companyNumber, QString target,
                                              std::function<void(const QString&)> onError = {});

}  // namespace kelvanto
