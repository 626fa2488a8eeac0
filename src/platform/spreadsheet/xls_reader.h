#pragma once

#include "platform/spreadsheet/workbook_reader.h"

#include <memory>

namespace kelvanto {

// A workbook of the older binary kind (.xls, Excel 97 to 2003). libgsf opens
// the compound-file container; the cell records of the workbook stream are read here, so that
// formula cells give their saved results. The whole stream is checked while opening: a sheet
// reads only its own records.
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
