#include "platform/spreadsheet/xlsx_cell_texts.h"

#include "platform/spreadsheet/held_rows.h"
#include "platform/spreadsheet/xlsx_values.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <utility>

namespace kelvanto::xlsx {

// The making of a cell's text runs for every cell: it stays in this file, beside its one caller.

using cell_text::NumberKind;

void CellTexts::makeTexts(BatchHandoff<Batch>& raw, BatchHandoff<TextBatch>& texts,
                          const qint64& declaredSize) {
    TextBatch* out = nullptr;
    try {
        for (bool first = true;; first = false) {
            Batch* in = raw.pop();
            if (first) m_textCache.prepare(declaredSize);
            out = texts.spare();
            const std::string_view bytes = in->bytes;
            for (const RawCell& cell : in->cells) {
                QString text = cellText(cell, bytes.substr(cell.offset, cell.size));
                if (text.isEmpty()) continue;
                // Texts from the shared table or the cache are held once, however many cells show them.
                const qint64 cost = text.isDetached() ? HeldRows::textBytes(text.size()) : 0;
                out->cells.push_back({cell.row, cell.column, std::move(text), cost});
            }
            const bool last = in->last;
            out->last = last;
            out->error = in->error;
            raw.recycle(in);
            texts.push(std::exchange(out, nullptr));
            if (last) return;
        }
    } catch (const HandoffStopped&) {
        raw.stop();
        return;
    } catch (...) {
        raw.stop();
        const std::exception_ptr error = std::current_exception();
        try {
            if (!out) out = texts.spare();
        } catch (const HandoffStopped&) {
            return;
        }
        out->last = true;
        out->error = error;
        texts.push(out);
    }
}

// The text of a cell read by the scanner.
QString CellTexts::cellText(const RawCell& cell, std::string_view value) {
    const int style = cell.style;
    const int column = cell.column;
    const NumberKind kind = style >= 0 && style < styleKinds.size() ? styleKinds[style] : NumberKind::plain;
    // Cache keys: text 1; numbers 2 to 5 and ISO dates 6 to 9, by the kind of their format.
    const char numberKey = char(2 + int(kind));
    const char dateKey = char(6 + int(kind));
    switch (cell.type) {
        case CellType::number:
            if (value.empty()) return QString();
            return m_textCache.get(column, numberKey, value, [&] { return numberText(value, kind); });
        case CellType::shared: {
            int index = 0;
            return xlsx_values::parseInt(value, index) && index >= 0 && index < sharedStrings.size()
                       ? sharedStrings[index]
                       : QString();
        }
        case CellType::inlineText:
            if (!cell.hasInline) return xlsx_values::cellTextFromUtf8(value);
            return m_textCache.get(column, 1, value, [&] { return xlsx_values::itemText(value); });
        case CellType::formulaText:
            return m_textCache.get(column, 1, value, [&] { return xlsx_values::itemText(value); });
        case CellType::boolean: {
            static const QString yes = QStringLiteral("TRUE");
            static const QString no = QStringLiteral("FALSE");
            return value == "1" ? yes : value == "0" ? no : xlsx_values::cellTextFromUtf8(value);
        }
        case CellType::isoDate:
            if (value.empty()) return QString();
            return m_textCache.get(column, dateKey, value,
                                   [&] { return isoDateText(xlsx_values::cellTextFromUtf8(value), kind); });
        case CellType::other:
            break;
    }
    return xlsx_values::cellTextFromUtf8(value);
}

// The text of a number cell: a plain whole number as written, any other number as a plain
// decimal, or as a date or time when its format is one; text that is no number as written.
QString CellTexts::numberText(std::string_view v, NumberKind kind) const {
    if (kind == NumberKind::plain && (xlsx_values::isPlainInteger(v) || xlsx_values::isPlainDecimal(v)))
        return QString::fromLatin1(v.data(), qsizetype(v.size()));
    double d = 0;
    if (!xlsx_values::parseSimpleDouble(v, d)) {
        const QString text = xlsx_values::cellTextFromUtf8(v);
        bool ok = false;
        d = text.toDouble(&ok);
        if (!ok) return text;
    }
    if (kind != NumberKind::plain) {
        const QString date = xlsx_values::dateText(d, kind, from1904);
        if (!date.isEmpty()) return date;
    }
    return cell_text::plainNumber(d);
}

// An ISO date cell (t="d"), shown the way its format asks.
QString CellTexts::isoDateText(const QString& v, NumberKind kind) {
    QDateTime dt = QDateTime::fromString(v, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = QDateTime(QDate::fromString(v, Qt::ISODate), QTime(0, 0));
    if (!dt.isValid()) return v;
    const QString date = dt.date().toString(Qt::ISODate);
    const QString time = dt.time().toString(Qt::ISODate);
    switch (kind) {
        case NumberKind::date:
            return date;
        case NumberKind::time:
            return time;
        case NumberKind::dateTime:
            return date + QLatin1Char(' ') + time;
        case NumberKind::plain:
            break;
    }
    return dt.time() == QTime(0, 0) ? date : date + QLatin1Char(' ') + time;
}

}  // namespace kelvanto::xlsx
