#pragma once

#include <QString>

#include <exception>
#include <string>

namespace kelvanto {

// Every failure of the backend. statusCode is 0 when no reply came back, or when the reply
// could not be read or converted.
class ApiException : public std::exception {
public:
    ApiException(int statusCode, QString message)
        : m_statusCode(statusCode), m_message(std::move(message)), m_what(toString().toStdString()) {}

    int statusCode() const { return m_statusCode; }
    const QString& message() const { return m_message; }
    // "ApiException(404): Not found"
    QString toString() const { return QStringLiteral("ApiException(%1): %2").arg(m_statusCode).arg(m_message); }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    int m_statusCode;
    QString m_message;
    std::string m_what;
};

// A reply refused for its size while it arrived (status 0: nothing usable came back). Apart from
// the other failures with status 0 so that no caller takes it for an unreachable server and
// quietly serves an older copy instead of saying so.
class ReplyTooLarge : public ApiException {
public:
    using ApiException::ApiException;
};

}  // namespace kelvanto
