#pragma once

#include <QByteArray>
#include <QString>

namespace kelvanto {

// Proof Key for Code Exchange (RFC 7636): a random verifier kept by the program and its S256
// challenge sent with the authorization request, so a stolen code is useless to anyone else.
struct Pkce {
    QString verifier;   // 43 characters of [A-Za-z0-9-._~]
    QString challenge;  // base64url(SHA-256(verifier)), unpadded
    static constexpr const char* method = "S256";

    static Pkce generate();
    static QString challengeFor(const QString& verifier);
};

// `bytes` random bytes from the system generator, base64url without padding.
QString randomUrlSafeText(int bytes);

}  // namespace kelvanto
