#pragma once

#include <QDate>
#include <QDateTime>
#include <QStringView>
#include <QTime>

#include <optional>
#include <utility>

// The forms this program writes its stamps and days in ("2025-01-02T10:00:00.000Z",
// "2025-08-31T00:00:00.000"), read by hand: the lenient reader's patterns are most of a long
// list's reading. Each gives none for any other text, or a day or time out of range, which is
// then the lenient reader's to read.
namespace kelvanto::written {

// The number the `count` ASCII digits at `at` spell; -1 when any is not one.
inline int digitsAt(QStringView s, qsizetype at, qsizetype count) {
    int n = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9') return -1;
        n = n * 10 + int(c - u'0');
    }
    return n;
}

// "yyyy-MM-ddTHH:mm:ss.zzz" punctuation, over the first `length` characters of a text that long.
inline bool writtenForm(QStringView s, qsizetype length) {
    if (s.size() != length) return false;
    for (const auto& [at, sign] :
         {std::pair{4, u'-'}, {7, u'-'}, {10, u'T'}, {13, u':'}, {16, u':'}, {19, u'.'}})
        if (at < length && s[at] != sign) return false;
    return true;
}

// The day of the first ten characters, "yyyy-MM-dd" with a four-digit year from 1000.
inline std::optional<QDate> writtenDay(QStringView s) {
    if (s.size() < 10 || s[4] != u'-' || s[7] != u'-') return std::nullopt;
    const int y = digitsAt(s, 0, 4), m = digitsAt(s, 5, 2), d = digitsAt(s, 8, 2);
    if (y < 1000 || m < 0 || d < 0) return std::nullopt;
    const QDate day(y, m, d);
    return day.isValid() ? std::optional(day) : std::nullopt;
}

// "yyyy-MM-ddTHH:mm:ss.zzzZ" as the UTC time the lenient reader gives for it.
inline std::optional<QDateTime> writtenStamp(QStringView s) {
    if (!writtenForm(s, 24) || s[23] != u'Z') return std::nullopt;
    const std::optional<QDate> day = writtenDay(s);
    const int h = digitsAt(s, 11, 2), mi = digitsAt(s, 14, 2), sec = digitsAt(s, 17, 2),
              ms = digitsAt(s, 20, 3);
    if (!day || h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 || sec > 59 || ms < 0) return std::nullopt;
    return QDateTime(*day, QTime(h, mi, sec, ms), Qt::UTC);
}

// "yyyy-MM-ddT00:00:00.000", a day written as its midnight with no zone.
inline std::optional<QDate> writtenMidnight(QStringView s) {
    if (!writtenForm(s, 23) || s.sliced(10) != QLatin1StringView("T00:00:00.000")) return std::nullopt;
    return writtenDay(s);
}

}  // namespace kelvanto::written
