#include "platform/google_sign_in/pkce.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace kelvanto {

QString randomUrlSafeText(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i) raw[i] = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString Pkce::challengeFor(const QString& verifier) {
    const QByteArray hash = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(hash.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

Pkce Pkce::generate() {
    Pkce p;
    p.verifier = randomUrlSafeText(32);
    p.challenge = challengeFor(p.verifier);
    return p;
}

}  // namespace kelvanto
