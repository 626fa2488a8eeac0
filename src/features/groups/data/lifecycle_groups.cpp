#include "features/groups/data/lifecycle_groups.h"

#include "core/diagnostics/error_text.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"

#include <QPointer>

namespace kelvanto {

const QStringList& lifecycleGroupNames() {
    static const QStringList names{QStringLiteral("Deals"), QStringLiteral("Customers"),
                                   QStringLiteral("Lost")};
    return names;
}

namespace {

QString normalised(const QString& name) {
    return name.trimmed().toLower();
}

std::optional<Group> firstNamed(const QList<Group>& groups, const QString& name) {
    const QString wanted = normalised(name);
    for (const Group& g : groups)
        if (normalised(g.name) == wanted) return g;
    return std::nullopt;
}

}  // namespace

QCoro::Task<bool> moveCompanyToLifecycleGroup(QPointer<OracleMirroredGroupRepository> groups,
                                              QString companyNumber, QString target,
                                              std::function<void(const QString&)> onError) {
    if (companyNumber.isEmpty() || !groups) co_return false;
    QString failure;
    try {
        co_await groups->whenReady();
        if (!groups) co_return false;
        const QList<Group> list = groups->currentGroups();
        for (const QString& name : lifecycleGroupNames()) {
            if (normalised(name) == normalised(target)) continue;
            const std::optional<Group> g = firstNamed(list, name);
            if (g && g->companyNumbers.contains(companyNumber)) {
                co_await groups->removeCompany(g->id, companyNumber);
                if (!groups) co_return false;
            }
        }
        QString targetId;
        if (const std::optional<Group> existing = firstNamed(list, target)) {
            targetId = existing->id;
        } else {
            const Group created = co_await groups->createGroup(target);
            if (!groups) co_return false;
            targetId = created.id;
        }
        // Also when already a member: the union makes no duplicate, and the backend hears of it.
        co_await groups->addCompany(targetId, companyNumber);
        co_return true;
    } catch (const std::exception&) {
        failure = kelvanto::errorText(std::current_exception());
    }
    if (onError) onError(failure);
    co_return false;
}

}  // namespace kelvanto
