#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <string>

namespace kelvanto {

// A failure of Firebase Authentication, with the client SDKs' error code ("wrong-password",
// "network-request-failed", …) and a message. Messages never carry a password or token.
class FirebaseAuthException : public std::exception {
public:
    FirebaseAuthException(QString code, QString message)
        : m_code(std::move(code)), m_message(std::move(message)), m_what(toString().toStdString()) {}

    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    // "FirebaseAuthException(wrong-password): The password is incorrect."
    QString toString() const {
        return QStringLiteral("FirebaseAuthException(%1): %2").arg(m_code, m_message);
    }
    const char* what() const noexcept override { return m_what.c_str(); }

    // The code's standard message ("You are not signed in." for "no-current-user").
    static FirebaseAuthException withCode(const QString& code);
    // From a failed reply of the Identity Toolkit or Secure Token service: the REST error
    // ("EMAIL_NOT_FOUND", "WEAK_PASSWORD : Password should be …") turned into the SDK's code.
    // `httpStatus` 0 means no reply came back.
    static FirebaseAuthException fromReply(int httpStatus, const QByteArray& body);
    // The SDK code for a REST error name; "internal-error" for names we do not know.
    static QString codeForRestError(const QString& restError);

private:
    QString m_code;
    QString m_message;
    std::string m_what;
};

namespace authcode {
inline const QString noCurrentUser = QStringLiteral("no-current-user");
inline const QString networkRequestFailed = QStringLiteral("network-request-failed");
inline const QString userTokenExpired = QStringLiteral("user-token-expired");
inline const QString internalError = QStringLiteral("internal-error");
// Ours, not the SDKs': the build has no Firebase options (no API key), so nothing is sent.
inline const QString notConfigured = QStringLiteral("not-configured");
}  // namespace authcode

}  // namespace kelvanto
