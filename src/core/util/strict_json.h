#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <concepts>
#include <exception>
#include <optional>
#include <string>
#include <utility>

// The strict reader of backend replies, for the areas whose replies must be read exactly: keys in
// camelCase only; any value where text is expected is read as its text form; numbers only from
// JSON numbers, cut toward zero; flags true only for JSON true. Anything else fails the whole
// reply with a ReplyFormatError naming the key, so one bad element never yields half a result.
namespace kelvanto::strict {

// A reply whose shape is wrong. Deliberately not an ApiException: the server answered, so the
// failure must not read as an unreachable server.
class ReplyFormatError : public std::exception {
public:
    ReplyFormatError(QString key, QString problem);

    // Where it went wrong, as a path from the reply's top: "deals[2].dealId".
    const QString& key() const { return m_key; }
    // "The reply's “deals[2].dealId” is missing or not a number."
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.c_str(); }

    // The same failure seen from an enclosing object or list: "deals[2]" + "dealId".
    ReplyFormatError within(const QString& outerKey) const;

private:
    QString m_key;
    QString m_problem;
    QString m_message;
    std::string m_what;
};

// Text form of any JSON value: strings as they are, numbers in their shortest plain decimal form
// (1500.5 → "1500.5", 1e21 → "1000000000000000000000", never an exponent), true/false, and
// compact JSON for lists and objects; the empty text for null and undefined.
QString textOf(const QJsonValue& v);
QString numberText(double n);

// ---- Field readers. "Absent" means missing or null. ----

// Absent → none; any other value → its text form.
std::optional<QString> optText(const QJsonObject& o, const QString& key);
// Absent → `fallback`.
QString text(const QJsonObject& o, const QString& key, const QString& fallback = QString());

// Text that must arrive as a JSON string: absent → none; a string as it is ("" stays ""); any other
// type fails.
std::optional<QString> optString(const QJsonObject& o, const QString& key);
// The same, absent → the empty text.
QString string(const QJsonObject& o, const QString& key);

// A JSON number cut toward zero; absent or any other type fails.
qint64 requiredInt(const QJsonObject& o, const QString& key);
// Absent → `fallback`; a number cut toward zero; any other type fails.
qint64 integer(const QJsonObject& o, const QString& key, qint64 fallback = 0);
// Absent → none; a number cut toward zero; any other type fails.
std::optional<qint64> optInt(const QJsonObject& o, const QString& key);
// Absent → none; a number held unchanged; any other type fails.
std::optional<double> optNumber(const QJsonObject& o, const QString& key);
double number(const QJsonObject& o, const QString& key, double fallback = 0);

// True only for JSON true.
bool flag(const QJsonObject& o, const QString& key);
// False only for JSON false.
bool flagDefaultTrue(const QJsonObject& o, const QString& key);

// Absent → none; an object → itself; any other type fails.
std::optional<QJsonObject> optObject(const QJsonObject& o, const QString& key);
// Absent → an empty object; an object → itself; any other type fails.
QJsonObject objectOrEmpty(const QJsonObject& o, const QString& key);
// An object → itself; anything else → an empty object.
QJsonObject objectOrNone(const QJsonObject& o, const QString& key);

// How a list member that is not a list reads.
enum class NonList {
    empty,         // any value that is not a list gives an empty list
    emptyIfAbsent  // absent gives an empty list; any other value that is not a list fails
};

// The raw list under `key`, by the rule above.
QJsonArray array(const QJsonObject& o, const QString& key, NonList rule);

// Every element must be an object, read by `read`; a failure inside an element names its index.
template <typename F>
requires std::invocable<F, const QJsonObject&>
auto objects(const QJsonObject& o, const QString& key, NonList rule, F read)
    -> QList<std::invoke_result_t<F, const QJsonObject&>> {
    QList<std::invoke_result_t<F, const QJsonObject&>> out;
    const QJsonArray items = array(o, key, rule);
    out.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString at = key + QLatin1Char('[') + QString::number(i) + QLatin1Char(']');
        if (!items[i].isObject()) throw ReplyFormatError(at, QStringLiteral("is not an object"));
        try {
            out.append(read(items[i].toObject()));
        } catch (const ReplyFormatError& e) {
            throw e.within(at);
        }
    }
    return out;
}

// The text form of every element (null elements read as the empty text).
QStringList texts(const QJsonObject& o, const QString& key, NonList rule);

// Reads a nested object with `read`, naming `key` in any failure.
template <typename F>
requires std::invocable<F, const QJsonObject&>
auto nested(const QString& key, const QJsonObject& inner, F read)
    -> std::invoke_result_t<F, const QJsonObject&> {
    try {
        return read(inner);
    } catch (const ReplyFormatError& e) {
        throw e.within(key);
    }
}

// Absent → none; an object → read by `read`, naming `key` in any failure; any other type fails.
template <typename F>
requires std::invocable<F, const QJsonObject&>
auto optNested(const QJsonObject& o, const QString& key, F read)
    -> std::optional<std::invoke_result_t<F, const QJsonObject&>> {
    const std::optional<QJsonObject> inner = optObject(o, key);
    if (!inner) return std::nullopt;
    return nested(key, *inner, read);
}

// ---- Whole replies ----

// The reply as an object; any other value fails.
QJsonObject replyObject(const QJsonValue& reply);

// Logs a reading failure of the reply to `method` `path` once to ErrorLog (source "API"; the
// method, path and the reader's message, never the reply).
void logReadFailure(const ReplyFormatError& e, const QString& method, const QString& path);

// Reads a reply with `read` after the call; a failure is logged once and rethrown to the caller.
template <typename F>
requires std::invocable<F, const QJsonObject&>
auto readReply(const QString& method, const QString& path, const QJsonValue& reply, F read)
    -> std::invoke_result_t<F, const QJsonObject&> {
    try {
        return read(replyObject(reply));
    } catch (const ReplyFormatError& e) {
        logReadFailure(e, method, path);
        throw;
    }
}

}  // namespace kelvanto::strict
