#include "platform/spreadsheet/xlsx_values.h"

#include <QDate>

#include <cmath>

namespace kelvanto::xlsx_values {

using cell_text::NumberKind;

QString dateText(double serial, NumberKind kind, bool from1904) {
    if (kind == NumberKind::plain || !std::isfinite(serial) || serial < 0 || serial > 2958466) return {};
    qint64 days = qint64(std::floor(serial));
    qint64 seconds = std::llround((serial - double(days)) * 86400.0);
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    const QDate date = from1904    ? QDate(1904, 1, 1).addDays(days)
                       : days > 60 ? QDate(1899, 12, 30).addDays(days)
                                   : QDate(1899, 12, 31).addDays(days);  // the 1900 leap-day slip
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    if (year < 0 || year > 9999) return cell_text::serialDateText(serial, kind, from1904);
    char16_t out[19];
    qsizetype n = 0;
    const auto put = [&](int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10) out[n + i] = char16_t(u'0' + value % 10);
        n += digits;
    };
    if (kind != NumberKind::time) {
        put(year, 4);
        out[n++] = u'-';
        put(month, 2);
        out[n++] = u'-';
        put(day, 2);
        if (kind == NumberKind::date) return QString(reinterpret_cast<const QChar*>(out), n);
        out[n++] = u' ';
    }
    put(int(seconds / 3600), 2);
    out[n++] = u':';
    put(int(seconds / 60 % 60), 2);
    out[n++] = u':';
    put(int(seconds % 60), 2);
    return QString(reinterpret_cast<const QChar*>(out), n);
}

QString cellTextFromUtf8(std::string_view v) {
    QString text = QString::fromUtf8(v.data(), qsizetype(v.size()));
    // QString::fromUtf8 drops a byte-order mark it starts with.
    if (v.substr(0, 3) == "\xEF\xBB\xBF") text.prepend(QChar(0xFEFF));
    return text;
}

QString itemText(std::string_view v) {
    QString text = cellTextFromUtf8(v);
    return v.find("_x") == std::string_view::npos ? text : cell_text::unescapeXmlCharacters(text);
}

}  // namespace kelvanto::xlsx_values
