#include "core/util/strict_json.h"

#include "core/diagnostics/error_log.h"
#include "core/util/json_read.h"

#include <QJsonDocument>

#include <array>
#include <charconv>
#include <cmath>

namespace kelvanto::strict {

namespace {

QString messageFor(const QString& key, const QString& problem) {
    return QStringLiteral("Malformed reply: \"%1\" %2").arg(key, problem);
}

bool absent(const QJsonValue& v) {
    return v.isUndefined() || v.isNull();
}

qint64 wholeFrom(const QJsonValue& v, const QString& key) {
    const auto n = json::truncated<qint64>(v.toDouble());
    if (!n) throw ReplyFormatError(key, QStringLiteral("is out of range"));
    return *n;
}

}  // namespace

ReplyFormatError::ReplyFormatError(QString key, QString problem)
    : m_key(std::move(key)),
      m_problem(std::move(problem)),
      m_message(messageFor(m_key, m_problem)),
      m_what(m_message.toStdString()) {}

ReplyFormatError ReplyFormatError::within(const QString& outerKey) const {
    const bool indexed = m_key.startsWith(QLatin1Char('['));
    return ReplyFormatError(outerKey + (indexed ? QString() : QStringLiteral(".")) + m_key, m_problem);
}

QString numberText(double n) {
    if (!std::isfinite(n)) return {};
    if (n == 0) return QStringLiteral("0");  // also -0
    // Shortest text that reads back as the same double, written without an exponent.
    std::array<char, 400> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), n, std::chars_format::fixed);
    if (res.ec != std::errc()) return QString::number(n, 'f', 0);
    return QString::fromLatin1(buf.data(), res.ptr - buf.data());
}

QString textOf(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::String:
            return v.toString();
        case QJsonValue::Double:
            return numberText(v.toDouble());
        case QJsonValue::Bool:
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object:
            return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
        default:
            return {};
    }
}

std::optional<QString> optText(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (absent(v)) return std::nullopt;
    return textOf(v);
}

QString text(const QJsonObject& o, const QString& key, const QString& fallback) {
    return optText(o, key).value_or(fallback);
}

std::optional<QString> optString(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (absent(v)) return std::nullopt;
    if (!v.isString()) throw ReplyFormatError(key, QStringLiteral("is not text"));
    return v.toString();
}

QString string(const QJsonObject& o, const QString& key) {
    return optString(o, key).value_or(QString());
}

qint64 requiredInt(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (!v.isDouble()) throw ReplyFormatError(key, QStringLiteral("is missing or not a number"));
    return wholeFrom(v, key);
}

std::optional<qint64> optInt(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (absent(v)) return std::nullopt;
    if (!v.isDouble()) throw ReplyFormatError(key, QStringLiteral("is not a number"));
    return wholeFrom(v, key);
}

qint64 integer(const QJsonObject& o, const QString& key, qint64 fallback) {
    return optInt(o, key).value_or(fallback);
}

std::optional<double> optNumber(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (absent(v)) return std::nullopt;
    if (!v.isDouble()) throw ReplyFormatError(key, QStringLiteral("is not a number"));
    return v.toDouble();
}

double number(const QJsonObject& o, const QString& key, double fallback) {
    return optNumber(o, key).value_or(fallback);
}

bool flag(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    return v.isBool() && v.toBool();
}

bool flagDefaultTrue(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    return !(v.isBool() && !v.toBool());
}

std::optional<QJsonObject> optObject(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (absent(v)) return std::nullopt;
    if (!v.isObject()) throw ReplyFormatError(key, QStringLiteral("is not an object"));
    return v.toObject();
}

QJsonObject objectOrEmpty(const QJsonObject& o, const QString& key) {
    return optObject(o, key).value_or(QJsonObject());
}

QJsonObject objectOrNone(const QJsonObject& o, const QString& key) {
    return o.value(key).toObject();
}

QJsonArray array(const QJsonObject& o, const QString& key, NonList rule) {
    const QJsonValue v = o.value(key);
    if (v.isArray()) return v.toArray();
    if (rule == NonList::emptyIfAbsent && !absent(v))
        throw ReplyFormatError(key, QStringLiteral("is not a list"));
    return {};
}

QStringList texts(const QJsonObject& o, const QString& key, NonList rule) {
    QStringList out;
    for (const QJsonValue& v : array(o, key, rule)) out.append(textOf(v));
    return out;
}

QJsonObject replyObject(const QJsonValue& reply) {
    if (!reply.isObject())
        throw ReplyFormatError(QStringLiteral("(reply)"), QStringLiteral("is not an object"));
    return reply.toObject();
}

void logReadFailure(const ReplyFormatError& e, const QString& method, const QString& path) {
    ErrorLog::instance().log(e.message(), method + QLatin1Char(' ') + path, QStringLiteral("API"), 0);
}

}  // namespace kelvanto::strict
