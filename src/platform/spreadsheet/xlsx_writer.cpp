#include "platform/spreadsheet/xlsx_writer.h"

#include "platform/spreadsheet/cell_text.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace kelvanto {

namespace {

constexpr int kMaxCellText = 32767;
constexpr int kWidthSampleRows = 1000;

SpreadsheetError writeError(lxw_error error) {
    return SpreadsheetError(QStringLiteral("Could not write the workbook: ") +
                            QString::fromUtf8(lxw_strerror(error)));
}

// What a cell can hold: at most 32,767 characters, a literal "_xHHHH_" protected.
QByteArray cellBytes(const QString& text) {
    qsizetype keep = std::min<qsizetype>(text.size(), kMaxCellText);
    for (;;) {
        if (keep < text.size() && keep > 0 && text[keep - 1].isHighSurrogate()) --keep;
        const QString out = cell_text::protectLiteralEscapes(keep < text.size() ? text.left(keep) : text);
        if (out.size() <= kMaxCellText) return out.toUtf8();
        keep -= out.size() - kMaxCellText;
    }
}

// Sheet names as spreadsheet programs accept them: 1 to 31 characters, none of []:*?/\, not
// starting or ending with an apostrophe, and no two alike regardless of letter case.
QStringList sheetNames(const QList<XlsxSheet>& sheets) {
    static const QRegularExpression invalid(QStringLiteral("[\\[\\]:*?/\\\\]"));
    QStringList names;
    QSet<QString> taken;
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        QString base = sheets[i].name;
        base.replace(invalid, QStringLiteral("_"));
        while (base.startsWith(QLatin1Char('\''))) base.remove(0, 1);
        while (base.endsWith(QLatin1Char('\''))) base.chop(1);
        base = base.left(31).trimmed();
        if (base.isEmpty()) base = QStringLiteral("Sheet%1").arg(i + 1);
        QString name = base;
        for (int n = 2; taken.contains(name.toLower()); ++n) {
            const QString suffix = QStringLiteral(" (%1)").arg(n);
            name = base.left(31 - suffix.size()) + suffix;
        }
        taken.insert(name.toLower());
        names.append(name);
    }
    return names;
}

double fittedWidth(const XlsxSheet& sheet, qsizetype column) {
    qsizetype longest = 0;
    auto measure = [&](const QString& text) {
        for (const auto line : QStringView(text).split(u'\n')) longest = std::max(longest, line.size());
    };
    if (column < sheet.header.size()) measure(sheet.header[column]);
    const qsizetype sample = std::min<qsizetype>(sheet.rows.size(), kWidthSampleRows);
    for (qsizetype r = 0; r < sample; ++r)
        if (column < sheet.rows[r].size()) measure(sheet.rows[r][column]);
    return std::clamp(double(longest) + 2.0, 8.0, 60.0);
}

// A plain decimal a number cell keeps exactly: no sign but "-", no exponent, no leading zeros
// (an identifier such as "00123" stays text), at most 15 digits (what a double holds).
std::optional<double> plainNumber(const QString& text) {
    static const QRegularExpression plain(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?$"));
    if (!plain.match(text).hasMatch()) return std::nullopt;
    qsizetype digits = 0;
    for (const QChar ch : text)
        if (ch.isDigit()) ++digits;
    if (digits > 15) return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

// A "yyyy-MM-dd" date a spreadsheet program counts: from 1900-03-01 (before it, serial numbers
// are off by the 1900 leap day that never was) to 9999-12-31.
std::optional<QDate> serialDate(const QString& text) {
    if (text.size() != 10) return std::nullopt;
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid() || date < QDate(1900, 3, 1) || date > QDate(9999, 12, 31)) return std::nullopt;
    return date;
}

struct CellFormats {
    lxw_format* header = nullptr;
    lxw_format* date = nullptr;
};

void writeCell(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const QString& text, XlsxColumnKind kind,
               const CellFormats& formats) {
    lxw_error e = LXW_NO_ERROR;
    if (kind == XlsxColumnKind::number) {
        if (const std::optional<double> n = plainNumber(text)) {
            e = worksheet_write_number(ws, row, col, *n, nullptr);
            if (e != LXW_NO_ERROR) throw writeError(e);
            return;
        }
    } else if (kind == XlsxColumnKind::date) {
        if (const std::optional<QDate> d = serialDate(text)) {
            lxw_datetime when{d->year(), d->month(), d->day(), 0, 0, 0.0};
            e = worksheet_write_datetime(ws, row, col, &when, formats.date);
            if (e != LXW_NO_ERROR) throw writeError(e);
            return;
        }
    }
    e = worksheet_write_string(ws, row, col, cellBytes(text).constData(), nullptr);
    if (e != LXW_NO_ERROR) throw writeError(e);
}

void writeHeader(lxw_worksheet* ws, const QStringList& cells, lxw_format* format) {
    if (cells.size() > LXW_COL_MAX) throw writeError(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
    for (qsizetype c = 0; c < cells.size(); ++c) {
        const lxw_error e =
            worksheet_write_string(ws, 0, lxw_col_t(c), cellBytes(cells[c]).constData(), format);
        if (e != LXW_NO_ERROR) throw writeError(e);
    }
}

void writeRow(lxw_worksheet* ws, lxw_row_t row, const QStringList& cells, const QList<XlsxColumnKind>& kinds,
              const CellFormats& formats) {
    if (cells.size() > LXW_COL_MAX) throw writeError(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
    for (qsizetype c = 0; c < cells.size(); ++c) {
        if (cells[c].isEmpty()) continue;
        writeCell(ws, row, lxw_col_t(c), cells[c], kinds.value(c, XlsxColumnKind::text), formats);
    }
}

}  // namespace

QByteArray writeXlsx(const QList<XlsxSheet>& sheetsIn) {
    const QList<XlsxSheet> sheets = sheetsIn.isEmpty() ? QList<XlsxSheet>{XlsxSheet{}} : sheetsIn;

    QTemporaryDir folder;  // private (0700), removed with everything in it on return
    if (!folder.isValid())
        throw SpreadsheetError(QStringLiteral("Could not write the workbook: ") + folder.errorString());
    const QString path = folder.filePath(QStringLiteral("workbook.xlsx"));
    QByteArray tmpdir = QFile::encodeName(folder.path());

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;  // rows go to disk as they are written
    options.tmpdir = tmpdir.data();
    options.use_zip64 = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!wb) throw SpreadsheetError(QStringLiteral("Could not write the workbook."));

    try {
        CellFormats formats;
        formats.header = workbook_add_format(wb);
        format_set_bold(formats.header);
        format_set_bg_color(formats.header, 0xDCE6F1);
        format_set_bottom(formats.header, LXW_BORDER_THIN);
        formats.date = workbook_add_format(wb);
        format_set_num_format(formats.date, "yyyy-mm-dd");

        const QStringList names = sheetNames(sheets);
        for (qsizetype s = 0; s < sheets.size(); ++s) {
            const XlsxSheet& sheet = sheets[s];
            lxw_worksheet* ws = workbook_add_worksheet(wb, names[s].toUtf8().constData());
            if (!ws) throw SpreadsheetError(QStringLiteral("Could not write the workbook."));

            qsizetype columns = sheet.header.size();
            for (const QStringList& r : sheet.rows) columns = std::max(columns, r.size());
            columns = std::min<qsizetype>(columns, LXW_COL_MAX);
            for (qsizetype c = 0; c < columns; ++c) {
                const double width = c < sheet.columnWidths.size() && sheet.columnWidths[c] > 0
                                         ? sheet.columnWidths[c]
                                         : fittedWidth(sheet, c);
                worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), width, nullptr);
            }

            lxw_row_t row = 0;
            if (!sheet.header.isEmpty()) {
                worksheet_freeze_panes(ws, 1, 0);
                writeHeader(ws, sheet.header, formats.header);
                ++row;
            }
            if (qint64(sheet.rows.size()) + row > qint64(LXW_ROW_MAX))
                throw SpreadsheetError(
                    QStringLiteral("Could not write the workbook: more rows than a sheet holds."));
            for (const QStringList& r : sheet.rows) writeRow(ws, row++, r, sheet.columnKinds, formats);
        }
    } catch (...) {
        workbook_close(wb);
        throw;
    }
    const lxw_error closed = workbook_close(wb);
    if (closed != LXW_NO_ERROR) throw writeError(closed);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SpreadsheetError(QStringLiteral("Could not write the workbook: ") + file.errorString());
    return file.readAll();
}

}  // namespace kelvanto
