#pragma once

// JSON fixtures written as text in tests. A fixture that does not parse, or is not of the shape
// asked for, stops the run at once: a test must never pass on an empty object it did not mean.

#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace kelvanto::test {

inline QJsonDocument jsonDocument(QByteArrayView text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture %s: %s", text.toByteArray().constData(), qPrintable(error.errorString()));
    return doc;
}

// An object or an array, as the text holds.
inline QJsonValue json(QByteArrayView text) {
    const QJsonDocument doc = jsonDocument(text);
    return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
}

inline QJsonObject jsonObject(QByteArrayView text) {
    const QJsonDocument doc = jsonDocument(text);
    if (!doc.isObject()) qFatal("fixture is not an object: %s", text.toByteArray().constData());
    return doc.object();
}

inline QJsonArray jsonArray(QByteArrayView text) {
    const QJsonDocument doc = jsonDocument(text);
    if (!doc.isArray()) qFatal("fixture is not an array: %s", text.toByteArray().constData());
    return doc.array();
}

}  // namespace kelvanto::test
