#pragma once

#include "platform/spreadsheet/workbook_reader.h"

#include <memory>

namespace kelvanto {

// A workbook of the older binary kind (.xls), read with FreeXL. FreeXL reads only from a file,
// so the bytes go to a private temporary file for as long as the reader lives.
class XlsReader final : public WorkbookReader {
public:
    // Throws SpreadsheetError when the bytes are no readable xls workbook.
    explicit XlsReader(const QByteArray& bytes, SpreadsheetLimits limits = {});
    ~XlsReader() override;

    QStringList sheetNames() const override;
    SheetRows readSheet(int index) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace kelvanto
