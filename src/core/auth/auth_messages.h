#pragma once

#include "platform/firebase_auth/firebase_auth_error.h"

#include <QString>

namespace kelvanto {

// The words the screens show for a sign-in service error, by its code.

// Sign-in, registration and Google sign-in on the sign-in screen:
// "Incorrect email or password." for a wrong password, an unknown user and invalid credentials alike.
QString signInErrorText(const FirebaseAuthException& error);

// The password dialog of the settings screen ("Your current password is incorrect.", …).
QString changePasswordErrorText(const FirebaseAuthException& error);

// The snack bar after a failed password-reset request: the error's own message, or
// "Could not send reset email." when it has none.
QString passwordResetErrorText(const FirebaseAuthException& error);

}  // namespace kelvanto
