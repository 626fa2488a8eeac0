#pragma once

#include "platform/token_store/token_store.h"

namespace kelvanto {

// The secret in a file readable by the user alone (0600, in a 0700 folder): the fallback where
// no keychain service runs.
class FileTokenStore : public TokenStore {
public:
    explicit FileTokenStore(QString path);

    // "<app data>/session/<name>".
    static QString defaultPath(const QString& name);
    const QString& path() const { return m_path; }

    QCoro::Task<std::optional<QString>> load() override;
    QCoro::Task<bool> save(QString secret) override;
    QCoro::Task<void> clear() override;

    // The same, without waiting (the file system answers at once).
    std::optional<QString> read() const;
    bool write(const QString& secret) const;
    void remove() const;

private:
    QString m_path;
};

}  // namespace kelvanto
