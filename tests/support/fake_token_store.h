#pragma once

#include "platform/token_store/token_store.h"

#include <QString>

#include <optional>

namespace kelvanto::test {

// TokenStore in memory: what was kept, how often, and whether saving should fail.
class FakeTokenStore : public TokenStore {
public:
    std::optional<QString> secret;
    int saves = 0;
    int clears = 0;
    bool failSaves = false;

    QCoro::Task<std::optional<QString>> load() override {
        const std::optional<QString> kept = secret;  // co_return of a member would move it out
        co_return kept;
    }
    QCoro::Task<bool> save(QString value) override {
        ++saves;
        if (failSaves) co_return false;
        secret = value;
        co_return true;
    }
    QCoro::Task<void> clear() override {
        ++clears;
        secret.reset();
        co_return;
    }
};

}  // namespace kelvanto::test
