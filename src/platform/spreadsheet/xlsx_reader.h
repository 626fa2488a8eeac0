#pragma once

#include "platform/spreadsheet/workbook_reader.h"

#include <memory>

namespace kelvanto {

// An xlsx workbook, read straight from its zip package with libzip and QXmlStreamReader. Parts
// are streamed (never held expanded in memory), and the expanded bytes of everything read count
// against the limits, so a zip bomb stops early with a SpreadsheetError. A sheet is inflated and
// scanned on one helper thread and its texts made on another while the calling thread fills the
// rows; errors reach the caller in the order a single thread would meet them.
class XlsxReader final : public WorkbookReader {
public:
    // Throws SpreadsheetError when the bytes are no xlsx workbook.
    explicit XlsxReader(QByteArray bytes, SpreadsheetLimits limits = {});
    ~XlsxReader() override;

    QStringList sheetNames() const override;
    SheetRows readSheet(int index) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace kelvanto
