#include "platform/spreadsheet/xlsx_reader.h"

#include "platform/async/batch_handoff.h"
#include "platform/spreadsheet/held_rows.h"
#include "platform/spreadsheet/xlsx_cell_texts.h"
#include "platform/spreadsheet/xlsx_package.h"
#include "platform/spreadsheet/xlsx_shared_strings.h"
#include "platform/spreadsheet/xlsx_sheet_scanner.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <thread>
#include <utility>

namespace kelvanto {

struct XlsxReader::Impl {
    xlsx::Package package;
    xlsx::WorkbookParts parts;
    bool auxiliaryLoaded = false;
    qint64 sharedStringBytes = 0;  // what the shared strings hold, as HeldRows counts it
    xlsx::CellTexts cellTexts;

    Impl(QByteArray bytes, const SpreadsheetLimits& limits)
        : package(std::move(bytes), limits), parts(xlsx::readWorkbookParts(package)) {
        cellTexts.from1904 = parts.from1904;
    }

    void loadAuxiliaryParts() {
        if (auxiliaryLoaded) return;
        auxiliaryLoaded = true;
        if (!parts.stylesPath.isEmpty() && package.hasPart(parts.stylesPath))
            xlsx::readCellStyles(package, parts.stylesPath, cellTexts.styleKinds);
        if (!parts.sharedStringsPath.isEmpty() && package.hasPart(parts.sharedStringsPath))
            xlsx::readSharedStrings(package, parts.sharedStringsPath, cellTexts.sharedStrings,
                                    sharedStringBytes);
    }

    // Puts a cell's text in its place (the last one read wins). Rows come in order almost
    // always, so a row is made once, with room for the widest row seen so far.
    static void placeCell(SheetRows& rows, int row, int column, int width, QString text) {
        if (row >= rows.size()) {
            if (rows.capacity() <= row) rows.reserve(std::max<qsizetype>(row + 1, 2 * rows.capacity()));
            rows.resize(row + 1);
        }
        QStringList& cells = rows[row];
        if (column >= cells.size()) {
            if (cells.capacity() <= column) cells.reserve(std::max<qsizetype>(width, 2 * cells.capacity()));
            cells.resize(column + 1);
        }
        cells[column] = std::move(text);
    }

    SheetRows readSheet(int index) {
        if (index < 0 || index >= parts.sheets.size()) return {};
        const QString path = parts.sheets[index].path;
        if (path.isEmpty()) return {};
        loadAuxiliaryParts();

        // Three threads in a row: one inflates and scans the part, one makes the cells' texts,
        // and this one puts them in their rows. On a big sheet each takes about a third of the
        // work (making strings and rows is mostly the allocator touching new memory).
        BatchHandoff<xlsx::Batch> raw;
        BatchHandoff<xlsx::TextBatch> texts;
        qint64 declaredSize = 0;
        std::atomic<qint64> scanned = 0;
        struct Stages {
            BatchHandoff<xlsx::Batch>& raw;
            BatchHandoff<xlsx::TextBatch>& texts;
            std::thread scanner;
            std::thread maker;
            ~Stages() {
                texts.stop();  // they stop too when this thread gave up first
                raw.stop();
                if (maker.joinable()) maker.join();
                if (scanner.joinable()) scanner.join();
            }
        } stages{raw, texts, {}, {}};
        stages.scanner = std::thread([&] { xlsx::scanSheet(package, path, raw, declaredSize, scanned); });
        stages.maker = std::thread([&] { cellTexts.makeTexts(raw, texts, declaredSize); });

        // Rows as read, each holding cells up to its last value; padded once the sheet is read.
        SheetRows rows;
        // The grid the rows will be padded to: up to the last row and the widest column holding
        // a value. Its memory is checked as it grows, against the bound and against the bytes
        // read for it, so a sheet that would pad out past them stops at the first cell that makes it so.
        HeldRows held(package.limits());
        held.addBytes(sharedStringBytes);
        const qint64 readBefore = package.expandedBytes();
        int height = 0;
        int width = 0;
        for (;;) {
            xlsx::TextBatch* batch = texts.pop();
            for (xlsx::PlacedText& cell : batch->cells) {
                height = std::max(height, cell.row + 1);
                width = std::max(width, cell.column + 1);
                held.setGrid(height, width);
                held.addBytes(cell.bytes);
                const qint64 read = readBefore + scanned.load(std::memory_order_relaxed);
                if (const std::optional<QString> past = held.pastLimit(read)) throw xlsx::tooLarge(*past);
                placeCell(rows, cell.row, cell.column, width, std::move(cell.text));
            }
            if (batch->last) {
                if (batch->error) std::rethrow_exception(batch->error);
                break;
            }
            texts.recycle(batch);
        }

        // Rows without a value share one blank row.
        const QStringList blank(width);
        for (QStringList& r : rows) {
            if (r.isEmpty())
                r = blank;
            else if (r.size() < width)
                r.resize(width);
        }
        return rows;
    }
};

XlsxReader::XlsxReader(QByteArray bytes, SpreadsheetLimits limits) {
    if (bytes.size() > limits.maxInputBytes)
        throw xlsx::tooLarge(QStringLiteral("more than %1 MB").arg(limits.maxInputBytes >> 20));
    d = std::make_unique<Impl>(std::move(bytes), limits);
}

XlsxReader::~XlsxReader() = default;

QStringList XlsxReader::sheetNames() const {
    QStringList names;
    for (const auto& s : d->parts.sheets) names.append(s.name);
    return names;
}

SheetRows XlsxReader::readSheet(int index) {
    return d->readSheet(index);
}

}  // namespace kelvanto
