#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kelvanto {

// Keeps the one secret that lets a user stay signed in across restarts. Implementations never
// write it to preferences or a log.
class TokenStore {
public:
    virtual ~TokenStore() = default;
    // The stored secret, or none.
    virtual QCoro::Task<std::optional<QString>> load() = 0;
    // Replaces the stored secret; false when it could not be kept.
    virtual QCoro::Task<bool> save(QString secret) = 0;
    virtual QCoro::Task<void> clear() = 0;
};

}  // namespace kelvanto
