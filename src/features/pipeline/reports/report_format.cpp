#include "features/pipeline/reports/report_format.h"

#include <QStringList>
#include "core/util/plural.h"

#include <algorithm>
#include <cmath>

namespace kelvanto::report {

using namespace Qt::StringLiterals;

namespace {
const QStringList kMonths{u"Jan"_s, u"Feb"_s, u"Mar"_s, u"Apr"_s, u"May"_s, u"Jun"_s,
                          u"Jul"_s, u"Aug"_s, u"Sep"_s, u"Oct"_s, u"Nov"_s, u"Dec"_s};

std::optional<QDateTime> parseTime(const QString& text) {
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid()) return std::nullopt;
    return t;
}
}  // namespace

QString money(double value) {
    // llround takes halves away from zero: 999.5 is £1,000 and -1234.5 is -£1,235.
    const long long whole = std::llround(value);
    const QString digits = QString::number(whole < 0 ? -whole : whole);
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += u',';
        grouped += digits[i];
    }
    return (whole < 0 ? u"-£"_s : u"£"_s) + grouped;
}

QString month(const QString& text) {
    const QStringList parts = text.split(u'-');
    if (parts.size() != 2) return text;
    bool ok = false;
    const int m = parts[1].toInt(&ok);
    if (!ok || m < 1 || m > 12) return text;
    return kMonths[m - 1] + u' ' + parts[0];
}

QString stamp(const QString& text) {
    const std::optional<QDateTime> t = parseTime(text);
    if (!t) return text;
    const QDateTime local = t->toLocalTime();
    return QString::number(local.date().day()) + u' ' + kMonths[local.date().month() - 1] + u' ' +
           local.time().toString(u"HH:mm"_s);
}

QString age(const std::optional<QString>& time, const QDateTime& now) {
    if (!time) return u"—"_s;
    const std::optional<QDateTime> t = parseTime(*time);
    if (!t) return u"—"_s;
    // Whole calendar days, so a change of the clocks in between takes no day away.
    const QDateTime from = t->toLocalTime();
    const QDateTime to = now.toLocalTime();
    qint64 days = from.date().daysTo(to.date());
    if (days > 0 && from.time() > to.time()) --days;
    if (days < 1) return u"today"_s;
    if (days < 60) return countOf(days, u"day", u"days");
    return QString::number(std::llround(double(days) / 30.0)) + u" months"_s;
}

QString winRate(qint64 won, qint64 lost) {
    if (won + lost <= 0) return u"—"_s;
    return QString::number(std::llround(double(won) / double(won + lost) * 100.0)) + u"%"_s;
}

double barFill(double value, double scale) {
    return std::clamp(value / std::max(scale, 1.0), 0.02, 1.0);
}

}  // namespace kelvanto::report
