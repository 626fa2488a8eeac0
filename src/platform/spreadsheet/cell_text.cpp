#include "platform/spreadsheet/cell_text.h"

#include <QDate>
#include <QTime>

#include <charconv>
#include <cmath>

namespace kelvanto::cell_text {

QString plainNumber(double value) {
    if (!std::isfinite(value)) return {};
    if (value == std::floor(value) && std::fabs(value) < 1e15) return QString::number(qint64(value));

    // Fifteen significant digits, locale-free; then spell out any exponent.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    const QLatin1String text(buf, int(res.ptr - buf));
    const int e = text.indexOf(QLatin1Char('e'));
    if (e < 0) return QString(text);

    const bool negative = text.startsWith(QLatin1Char('-'));
    QString digits;
    for (char c : text.left(e))
        if (c >= '0' && c <= '9') digits.append(QLatin1Char(c));
    const int exponent = text.mid(e + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0'))) digits.chop(1);
    const int point = 1 + exponent;  // the mantissa has one digit before its point
    QString out;
    if (point <= 0)
        out = QStringLiteral("0.") + QString(-point, QLatin1Char('0')) + digits;
    else if (point >= digits.size())
        out = digits + QString(point - digits.size(), QLatin1Char('0'));
    else
        out = digits.left(point) + QLatin1Char('.') + digits.mid(point);
    return negative ? QLatin1Char('-') + out : out;
}

QString serialDateText(double serial, NumberKind kind, bool from1904) {
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466) return {};
    qint64 days = qint64(std::floor(serial));
    qint64 seconds = std::llround((serial - double(days)) * 86400.0);
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    QDate date;
    if (from1904)
        date = QDate(1904, 1, 1).addDays(days);
    else if (days > 60)
        date = QDate(1899, 12, 30).addDays(days);
    else  // before the leap day the 1900 calendar wrongly counts
        date = QDate(1899, 12, 31).addDays(days);
    const QString time = QTime(0, 0).addSecs(int(seconds)).toString(Qt::ISODate);
    switch (kind) {
        case NumberKind::date:
            return date.toString(Qt::ISODate);
        case NumberKind::time:
            return time;
        case NumberKind::dateTime:
            return date.toString(Qt::ISODate) + QLatin1Char(' ') + time;
        case NumberKind::plain:
            break;
    }
    return {};
}

NumberKind kindOfFormatCode(QStringView code) {
    if (code.startsWith(u"General", Qt::CaseInsensitive)) return NumberKind::plain;
    bool date = false, time = false, monthOrMinute = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const char16_t c = code[i].unicode();
        switch (c) {
            case u';':
                i = code.size();
                break;  // only the first (positive) section
            case u'"': {
                const qsizetype end = code.indexOf(u'"', i + 1);
                i = end < 0 ? code.size() : end;
                break;
            }
            case u'\\':
            case u'_':
            case u'*':
                ++i;
                break;
            case u'[': {
                const qsizetype end = code.indexOf(u']', i + 1);
                const QString inside = code.mid(i + 1, end < 0 ? -1 : end - i - 1).toString().toLower();
                if (!inside.isEmpty() &&
                    (inside.front() == u'h' || inside.front() == u'm' || inside.front() == u's') &&
                    inside.count(inside.front()) == inside.size())
                    time = true;  // elapsed [h], [mm], [ss]
                i = end < 0 ? code.size() : end;
                break;
            }
            case u'A':
            case u'a':
                if (code.mid(i, 5).compare(u"AM/PM", Qt::CaseInsensitive) == 0) {
                    time = true;
                    i += 4;
                } else if (code.mid(i, 3).compare(u"A/P", Qt::CaseInsensitive) == 0) {
                    time = true;
                    i += 2;
                }
                break;
            case u'd':
            case u'D':
            case u'y':
            case u'Y':
                date = true;
                break;
            case u'h':
            case u'H':
            case u's':
            case u'S':
                time = true;
                break;
            case u'm':
            case u'M':
                monthOrMinute = true;
                break;
            default:
                break;
        }
    }
    if (date && time) return NumberKind::dateTime;
    if (date) return NumberKind::date;
    if (time) return NumberKind::time;
    if (monthOrMinute) return NumberKind::date;  // "mmm-yy" style: a month
    return NumberKind::plain;
}

NumberKind kindOfBuiltInFormat(int id) {
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) || (id >= 50 && id <= 58))
        return NumberKind::date;
    if ((id >= 18 && id <= 21) || id == 32 || id == 33 || (id >= 45 && id <= 47)) return NumberKind::time;
    if (id == 22) return NumberKind::dateTime;
    return NumberKind::plain;
}

int columnFromLetters(QStringView letters, int maxColumns) {
    if (letters.isEmpty() || letters.size() > 3) return -1;
    int n = 0;
    for (QChar ch : letters) {
        const char16_t c = ch.unicode();
        if (c >= u'A' && c <= u'Z')
            n = n * 26 + (c - u'A' + 1);
        else if (c >= u'a' && c <= u'z')
            n = n * 26 + (c - u'a' + 1);
        else
            return -1;
    }
    return n <= maxColumns ? n - 1 : -1;
}

namespace {

int hexValue(QChar ch) {
    const char16_t c = ch.unicode();
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

// The code of an "_xHHHH_" run starting at `i`, or -1.
int escapeAt(const QString& text, qsizetype i) {
    if (i + 7 > text.size() || text[i] != u'_' || text[i + 1] != u'x' || text[i + 6] != u'_') return -1;
    int code = 0;
    for (qsizetype k = i + 2; k < i + 6; ++k) {
        const int h = hexValue(text[k]);
        if (h < 0) return -1;
        code = code * 16 + h;
    }
    return code;
}

}  // namespace

QString unescapeXmlCharacters(const QString& text) {
    if (!text.contains(QLatin1String("_x"))) return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int code = escapeAt(text, i);
        if (code >= 0) {
            out.append(QChar(char16_t(code)));
            i += 6;
        } else {
            out.append(text[i]);
        }
    }
    return out;
}

QString protectLiteralEscapes(const QString& text) {
    if (!text.contains(QLatin1String("_x"))) return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (escapeAt(text, i) >= 0)
            out.append(QLatin1String("_x005F_"));
        else
            out.append(QChar(c));
    }
    return out;
}

}  // namespace kelvanto::cell_text
