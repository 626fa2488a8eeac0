#include "platform/token_store/file_token_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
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
    // The folder is the user's alone, so nobody else can reach the file even before its own mode
    // is set below.
    QFile::setPermissions(dir.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Written to a file beside the target and renamed over it in one step: the old session stays
    // until the new one is complete, whatever happens in between.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (!file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        file.cancelWriting();
        return false;
    }
    const QByteArray bytes = secret.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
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
