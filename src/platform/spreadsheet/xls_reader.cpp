#include "platform/spreadsheet/xls_reader.h"

#include "platform/spreadsheet/cell_text.h"

#include <QTemporaryFile>

#include <freexl.h>

namespace kelvanto {

namespace {

SpreadsheetError damaged() {
    return SpreadsheetError(QStringLiteral("The workbook is damaged or incomplete."));
}

}  // namespace

struct XlsReader::Impl {
    const void* handle = nullptr;
    SpreadsheetLimits limits;
    QStringList names;

    ~Impl() {
        if (handle) freexl_close(handle);
    }
};

XlsReader::XlsReader(const QByteArray& bytes, SpreadsheetLimits limits) : d(std::make_unique<Impl>()) {
    d->limits = limits;
    if (bytes.size() > limits.maxInputBytes)
        throw SpreadsheetError(QStringLiteral("The workbook is too large to read (more than %1 MB).")
                                   .arg(limits.maxInputBytes >> 20));

    // FreeXL reads all it needs while opening, so the file is gone again before we return.
    {
        QTemporaryFile file;  // private (0600) and unpredictably named
        if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
            throw SpreadsheetError(QStringLiteral("Could not read the workbook: ") + file.errorString());
        const int rc = freexl_open(QFile::encodeName(file.fileName()).constData(), &d->handle);
        if (rc != FREEXL_OK) {
            if (d->handle) freexl_close(d->handle);
            d->handle = nullptr;
            throw damaged();
        }
    }

    unsigned int info = 0;
    if (freexl_get_info(d->handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED)
        throw SpreadsheetError(QStringLiteral("The workbook is protected with a password."));
    unsigned int count = 0;
    if (freexl_get_info(d->handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) throw damaged();
    for (unsigned int i = 0; i < count && i < 0xFFFF; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(d->handle, (unsigned short)i, &name) != FREEXL_OK) throw damaged();
        d->names.append(QString::fromUtf8(name));
    }
}

XlsReader::~XlsReader() = default;

QStringList XlsReader::sheetNames() const {
    return d->names;
}

SheetRows XlsReader::readSheet(int index) {
    if (index < 0 || index >= d->names.size()) return {};
    if (freexl_select_active_worksheet(d->handle, (unsigned short)index) != FREEXL_OK) throw damaged();
    unsigned int rowCount = 0;
    unsigned short columnCount = 0;
    if (freexl_worksheet_dimensions(d->handle, &rowCount, &columnCount) != FREEXL_OK) throw damaged();

    SheetRows rows;
    qint64 cells = 0;
    for (unsigned int r = 0; r < rowCount; ++r) {
        for (unsigned short c = 0; c < columnCount; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(d->handle, r, c, &cell) != FREEXL_OK) throw damaged();
            QString text;
            switch (cell.type) {
                case FREEXL_CELL_INT:
                    text = QString::number(cell.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    text = cell_text::plainNumber(cell.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:  // already "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS", "HH:MM:SS"
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    if (cell.value.text_value) text = QString::fromUtf8(cell.value.text_value);
                    break;
                default:
                    break;
            }
            if (text.isEmpty()) continue;
            if (++cells > d->limits.maxCells)
                throw SpreadsheetError(
                    QStringLiteral("The workbook is too large to read (more than %1 cells).")
                        .arg(d->limits.maxCells));
            if (qsizetype(r) >= rows.size()) rows.resize(qsizetype(r) + 1);
            QStringList& row = rows[qsizetype(r)];
            row.resize(c);
            row.append(text);
        }
    }
    padSheetRows(rows, d->limits.maxCells);
    return rows;
}

}  // namespace kelvanto
