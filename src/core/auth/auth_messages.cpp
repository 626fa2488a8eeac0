/*
 * Maps a sign-in service error to the sentence a screen shows. The sign-in and password-change
 * functions compare the error's code with a list of known ones and otherwise fall back to the
 * error's own message, or to a stock sentence when that is empty, with the code in brackets. The
 * reset function looks at the message alone. Nothing is kept between calls, so their order does
 * not matter.
 */
#include "core/auth/auth_messages.h"

namespace kelvanto {

namespace {
// Keeps the code visible where the sentence alone would not tell one cause from another.
QString withCode(const QString& text, const QString& code) {
    return text + QStringLiteral(" (") + code + QLatin1Char(')');
}
}  // namespace

QString signInErrorText(const FirebaseAuthException& error) {
    const QString& code = error.code();
    if (code == QLatin1String("configuration-not-found") || code == QLatin1String("operation-not-allowed"))
        return withCode(
            QStringLiteral("Email/password sign-in is not enabled for this app yet. Please contact support."),
            code);
    if (code == QLatin1String("email-already-in-use"))
        return QStringLiteral("That email already has an account — try signing in instead.");
    if (code == QLatin1String("invalid-credential") || code == QLatin1String("invalid-login-credentials") ||
        code == QLatin1String("wrong-password") || code == QLatin1String("user-not-found"))
        return QStringLiteral("Incorrect email or password.");
    if (code == QLatin1String("invalid-email"))
        return QStringLiteral("That email address doesn’t look valid.");
    if (code == QLatin1String("user-disabled"))
        return QStringLiteral("This account has been disabled. Please contact support.");
    if (code == QLatin1String("too-many-requests"))
        return QStringLiteral("Too many attempts. Please wait a moment and try again.");
    if (code == QLatin1String("weak-password"))
        return QStringLiteral("Please choose a stronger password (at least 6 characters).");
    if (code == QLatin1String("network-request-failed"))
        return QStringLiteral("No network connection. Check your internet and try again.");
    // A build without Firebase options: its own plain explanation, not a network or code message.
    if (code == authcode::notConfigured) return error.message();
    if (code == QLatin1String("internal-error") || code == QLatin1String("unknown-error"))
        return withCode(
            QStringLiteral("Sign-in failed — please check your email and password and try again. If it "
                           "keeps happening, contact support."),
            code);
    // Codes without a sentence of their own end here. An empty message with the code "abc" gives
    // "Authentication failed. (abc)".
    return withCode(error.message().isEmpty() ? QStringLiteral("Authentication failed.") : error.message(),
                    code);
}

QString changePasswordErrorText(const FirebaseAuthException& error) {
    const QString& code = error.code();
    // A code missing from this shorter list, such as "network-request-failed", gets the error's
    // own message and code at the end, although signInErrorText has a sentence for it.
    if (code == QLatin1String("wrong-password") || code == QLatin1String("invalid-credential") ||
        code == QLatin1String("invalid-login-credentials"))
        return QStringLiteral("Your current password is incorrect.");
    if (code == QLatin1String("weak-password"))
        return QStringLiteral("Choose a stronger password (at least 6 characters).");
    if (code == QLatin1String("requires-recent-login"))
        return QStringLiteral("Please sign out and back in, then try again.");
    if (code == QLatin1String("too-many-requests"))
        return QStringLiteral("Too many attempts. Please wait a moment and try again.");
    return withCode(
        error.message().isEmpty() ? QStringLiteral("Could not change password.") : error.message(), code);
}

QString passwordResetErrorText(const FirebaseAuthException& error) {
    // The code is left out here, even when the stock sentence stands in for an empty message.
    return error.message().isEmpty() ? QStringLiteral("Could not send reset email.") : error.message();
}

}  // namespace kelvanto
