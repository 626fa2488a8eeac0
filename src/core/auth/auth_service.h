#pragma once

#include "core/api/api_client.h"

#include <QObject>

namespace kelvanto {

// Sign-in state over Firebase Authentication. The sign-in itself arrives with the
// Firebase Authentication client; until then nobody is signed in.
class AuthService : public QObject {
    Q_OBJECT
public:
    explicit AuthService(QObject* parent = nullptr) : QObject(parent) {}

    // The ID token of the signed-in user for ApiClient's request hook, or none.
    TokenSource tokenSource();

signals:
    // Sign-in, sign-out and every ID-token refresh.
    void idTokenChanged();
};

}  // namespace kelvanto
