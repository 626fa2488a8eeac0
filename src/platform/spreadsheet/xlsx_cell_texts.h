#pragma once

// The second stage of XlsxReader: the cells' texts made from their values as scanned, by the
// workbook's cell styles, shared strings and date system, on a thread of its own.

#include "platform/async/batch_handoff.h"
#include "platform/spreadsheet/cell_text.h"
#include "platform/spreadsheet/text_cache.h"
#include "platform/spreadsheet/xlsx_sheet_scanner.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <string_view>
#include <vector>

namespace kelvanto::xlsx {

// A cell's text and where it goes, handed from the thread making texts to the caller's.
struct PlacedText {
    int row;
    int column;
    QString text;
    qint64 bytes;  // what the text adds to the rows' memory: none when it is shared
};
struct TextBatch {
    std::vector<PlacedText> cells;
    bool last = false;
    std::exception_ptr error;

    void reset() {
        cells.clear();
        last = false;
        error = nullptr;
    }
};

// Makes the texts of a sheet's cells. The workbook's styles, shared strings and date system are
// filled in before the first sheet is read.
class CellTexts {
public:
    QList<cell_text::NumberKind> styleKinds;  // by cell style index
    QStringList sharedStrings;
    bool from1904 = false;

    // Turns the scanned cells from `raw` into texts for `texts`, batch by batch; passes on how
    // the scan ended.
    void makeTexts(BatchHandoff<Batch>& raw, BatchHandoff<TextBatch>& texts, const qint64& declaredSize);

private:
    QString cellText(const RawCell& cell, std::string_view value);
    QString numberText(std::string_view v, cell_text::NumberKind kind) const;
    static QString isoDateText(const QString& v, cell_text::NumberKind kind);

    TextCache m_textCache;
};

}  // namespace kelvanto::xlsx
