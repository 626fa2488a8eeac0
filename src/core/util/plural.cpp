#include "core/util/plural.h"

#include "core/format.h"

namespace kelvanto {

QString pluralWord(qint64 n, QStringView one, QStringView many) {
    return (n == 1 ? one : many).toString();
}

QString countOf(qint64 n, QStringView one, QStringView many) {
    return formatCount(double(n)) + QLatin1Char(' ') + pluralWord(n, one, many);
}

}  // namespace kelvanto
