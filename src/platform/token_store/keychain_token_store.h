#pragma once

#include "platform/token_store/file_token_store.h"
#include "platform/token_store/token_store.h"

#include <QString>

namespace kelvanto {

// The secret in the system keychain (Credential Manager, Keychain, Secret Service / KWallet)
// through QtKeychain. Where no keychain service runs (no D-Bus secret service, as on CI), it
// falls back to an owner-only file. A refusal by the user is respected: nothing is kept then.
class KeychainTokenStore : public TokenStore {
public:
    // `service` and `key` name the keychain entry; `fallbackPath` is the file used without one.
    KeychainTokenStore(QString service, QString key, QString fallbackPath);

    // The program's store of the Firebase session: service "Kelvanto", one entry per project.
    static std::shared_ptr<KeychainTokenStore> forFirebaseSession(const QString& projectId);

    QCoro::Task<std::optional<QString>> load() override;
    QCoro::Task<bool> save(QString secret) override;
    QCoro::Task<void> clear() override;

    const FileTokenStore& fallback() const { return m_fallback; }

private:
    QString m_service;
    QString m_key;
    FileTokenStore m_fallback;
};

}  // namespace kelvanto
