#include "platform/token_store/file_token_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace kelvanto {

FileTokenStore::FileTokenStore(QString path) : m_path(std::move(path)) {}

QString FileTokenStore::defaultPath(const QString& name) {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/session/") +
           name;
}

std::optional<QString> FileTokenStore::read() const {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QString secret = QString::fromUtf8(file.readAll());
    if (secret.isEmpty()) return std::nullopt;
    return secret;
}

bool FileTokenStore::write(const QString& secret) const {
    const QFileInfo info(m_path);
    QDir dir = info.dir();
    if (!dir.exists() && !dir.mkpath(QStringLiteral("."))) return false;
    QFile::setPermissions(dir.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Written beside the target with owner-only rights from the start, then moved over it, so the
    // secret is never readable by others, not even for a moment.
    const QString temp = m_path + QStringLiteral(".new");
    QFile::remove(temp);
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        return false;
    const QByteArray bytes = secret.toUtf8();
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written) {
        QFile::remove(temp);
        return false;
    }
    QFile::remove(m_path);
    if (!QFile::rename(temp, m_path)) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

void FileTokenStore::remove() const {
    QFile::remove(m_path);
}

QCoro::Task<std::optional<QString>> FileTokenStore::load() {
    co_return read();
}

QCoro::Task<bool> FileTokenStore::save(QString secret) {
    co_return write(secret);
}

QCoro::Task<void> FileTokenStore::clear() {
    remove();
    co_return;
}

}  // namespace kelvanto
