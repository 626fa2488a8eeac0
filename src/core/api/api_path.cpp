/*
 * Joins percent-encoded segments into a request path, refusing those that would vanish or move the
 * path.
 */
#include "core/api/api_path.h"

#include "core/api/api_exception.h"

#include <QUrl>

namespace kelvanto {

QString encodeComponent(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

QString apiPath(std::initializer_list<QString> segments) {
    QString path;
    for (const QString& s : segments) {
        // Percent-encoding leaves dots as they are, so ".." would still climb one level.
        if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String(".."))
            throw ApiException(0, QStringLiteral("Invalid identifier in the request: \"%1\"").arg(s));
        path += QLatin1Char('/') + encodeComponent(s);
    }
    return path;
}

}  // namespace kelvanto
