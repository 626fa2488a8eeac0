/*
 * Builds the display texts for dates, ages, money and counts. The date forms share one month table
 * and check validity before they index it. The ISO forms parse the text first, convert it to local
 * time and then use the same date forms. The amount forms work on the absolute value, round it,
 * and put the sign back at the end as parentheses.
 */
#include "core/format.h"

#include "core/util/clock.h"
#include "core/util/json_read.h"

#include <cmath>

namespace kelvanto {

namespace {

const QString kDash = QStringLiteral("—");

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kFullMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// Digits of a non-negative whole value, never in exponent form.
QString wholeDigits(double whole) {
    return QString::number(whole, 'f', 0);
}

// A comma goes in wherever a multiple of three digits is left: for "1234567" that is before index
// 1 (six left) and index 4 (three left), giving "1,234,567". Expects digits only, with no sign or
// decimal point.
QString groupThousands(const QString& digits) {
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += QLatin1Char(',');
        out += digits.at(i);
    }
    return out;
}

// `a / unit` written with `places` decimals, the last one rounded half up (a is not negative).
QString scaled(double a, double unit, int places) {
    const double factor = std::pow(10.0, places);
    // Counts in steps of the last decimal: 1,540,000 in millions with one place is 15.4 steps of
    // 100,000, rounded to 15 and written "1.5".
    const double n = std::round(a / (unit / factor));
    if (places == 0) return wholeDigits(n);
    // Padding to places + 1 digits leaves at least one before the point: 5 with one place becomes
    // "05", then "0.5".
    QString digits = wholeDigits(n).rightJustified(places + 1, QLatin1Char('0'));
    digits.insert(digits.size() - places, QLatin1Char('.'));
    return digits;
}

QString wrapNegative(const QString& text, bool negative) {
    return negative ? QLatin1Char('(') + text + QLatin1Char(')') : text;
}

}  // namespace

QString formatDate(const QDate& date) {
    // A valid date has a month from 1 to 12, which keeps the table index below in range.
    if (!date.isValid()) return kDash;
    return QStringLiteral("%1 %2 %3")
        .arg(date.day())
        .arg(QLatin1String(kMonths[date.month() - 1]))
        .arg(date.year());
}

QString shortMonthName(int month) {
    if (month < 1 || month > 12) return {};
    return QLatin1String(kMonths[month - 1]);
}

QString fullMonthName(int month) {
    if (month < 1 || month > 12) return {};
    return QLatin1String(kFullMonths[month - 1]);
}

QString formatDayMonth(const QDate& date) {
    if (!date.isValid()) return kDash;
    return QString::number(date.day()) + QLatin1Char(' ') + shortMonthName(date.month());
}

QString formatDayMonthTime(const QDateTime& value) {
    if (!value.isValid()) return kDash;
    return formatDayMonth(value.date()) + QLatin1Char(' ') + value.time().toString(QStringLiteral("HH:mm"));
}

QString formatDayMonthDotTime(const QDateTime& value) {
    if (!value.isValid()) return kDash;
    return formatDayMonth(value.date()) + QStringLiteral(" · ") +
           value.time().toString(QStringLiteral("HH:mm"));
}

QString formatDateTime(const QDateTime& value) {
    if (!value.isValid()) return kDash;
    return formatDate(value.date()) + QStringLiteral(" · ") + value.time().toString(QStringLiteral("HH:mm"));
}

QString formatDate(const std::optional<QDateTime>& value) {
    if (!value || !value->isValid()) return kDash;
    return formatDate(value->date());
}

QString formatIsoDate(const QString& iso) {
    if (iso.isEmpty()) return {};
    const auto t = json::parseDateTime(iso);
    if (!t) return {};
    return formatDate(t->toLocalTime());
}

QString formatIsoDateTime(const QString& iso) {
    // Gives the empty text for input that does not parse, so once this is non-empty the second
    // parse below can be dereferenced without a check.
    const QString day = formatIsoDate(iso);
    // "yyyy-MM-dd" alone carries no time of day.
    if (day.isEmpty() || iso.trimmed().size() <= 10) return day;
    return formatDateTime(json::parseDateTime(iso)->toLocalTime());
}

QString formatIsoRelative(const QString& iso) {
    if (iso.isEmpty()) return {};
    const auto t = json::parseDateTime(iso);
    if (!t) return {};
    const qint64 elapsedMs = t->msecsTo(Clock::now());
    // Whole spans of 24 hours, not calendar days: 23 hours ago is still "today", even if midnight
    // lies between. Five hours ahead also cuts to 0 and reads "today"; 24 hours ahead gives -1 and
    // the empty text.
    const qint64 days = elapsedMs / (24LL * 60 * 60 * 1000);  // cut toward zero
    if (days < 0) return {};
    if (days == 0) return QStringLiteral("today");
    if (days == 1) return QStringLiteral("yesterday");
    if (days <= 6) return QString::number(days) + QStringLiteral("d ago");
    // The divisions cut down too: 13 days give "1w ago", 30 days "4w ago", 31 days "1mo ago" and
    // 364 days "12mo ago".
    if (days <= 30) return QString::number(days / 7) + QStringLiteral("w ago");
    if (days <= 364) return QString::number(days / 30) + QStringLiteral("mo ago");
    return QString::number(days / 365) + QStringLiteral("y ago");
}

QString formatMoney(const std::optional<double>& value, const QString& currency) {
    // NaN is caught here because it would otherwise be written out as letters and grouped like
    // digits.
    if (!value || std::isnan(*value)) return kDash;
    const bool negative = *value < 0;
    const QString prefix =
        currency == QLatin1String("GBP") ? QStringLiteral("£") : currency + QLatin1Char(' ');
    // Rounding the absolute value makes halves move away from zero on both sides: -1234.5 becomes
    // 1,235 and is shown as "(£1,235)".
    const QString digits = groupThousands(wholeDigits(std::round(std::fabs(*value))));
    return wrapNegative(prefix + digits, negative);
}

QString formatCount(const std::optional<double>& value) {
    if (!value) return kDash;
    // Borrows the rounding, grouping and parentheses of formatMoney() in its default currency,
    // then takes out the pound sign: -3 goes from "(£3)" to "(3)".
    QString text = formatMoney(value);
    text.remove(QStringLiteral("£"));
    return text;
}

QString formatMoneyCompact(const std::optional<double>& value) {
    if (!value || std::isnan(*value)) return kDash;
    const bool negative = *value < 0;
    const double a = std::fabs(*value);
    QString body;
    // The unit is chosen from the unrounded amount, and one decimal is kept only below ten units:
    // 1,540,000 gives "£1.5m", 12,400,000 gives "£12m". Thousands never carry a decimal, so 1,500
    // gives "£2k".
    if (a >= 1e9)
        body = scaled(a, 1e9, a < 1e10 ? 1 : 0) + QStringLiteral("bn");
    else if (a >= 1e6)
        body = scaled(a, 1e6, a < 1e7 ? 1 : 0) + QStringLiteral("m");
    else if (a >= 1e3)
        body = scaled(a, 1e3, 0) + QStringLiteral("k");
    else
        body = wholeDigits(std::round(a));
    return wrapNegative(QStringLiteral("£") + body, negative);
}

}  // namespace kelvanto
