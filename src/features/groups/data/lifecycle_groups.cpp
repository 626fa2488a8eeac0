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
        // The groups as this computer knows them (the last ones read, with the changes still
        // waiting) serve while the store has not read them: out of reach, the filing waits in
        // the store's outbox like every other group change. Only with nothing known does it wait
        // for the first reads, so as not to make a second "Deals"; if they cannot come, it goes on.
        groups->watchGroups();
        if (!groups->store().isReady() && groups->currentGroups().isEmpty()) {
            try {
                co_await groups->whenReady();
            } catch (const firestore::FirestoreException& e) {
                if (!firestore::Outbox::isTransient(e)) throw;
            }
            if (!groups) co_return false;
        }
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
