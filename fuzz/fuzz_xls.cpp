// Feeds one input to the xls reader as a workbook's bytes and reads every sheet: any outcome but
// a SpreadsheetError (a crash, a sanitizer report, a hang, runaway memory) is a finding.
#include "platform/spreadsheet/xls_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        kelvanto::XlsReader reader(bytes);
        for (int i = 0; i < reader.sheetNames().size(); ++i) (void)reader.readSheet(i);
    } catch (const kelvanto::SpreadsheetError&) {
        // A clean refusal is the expected answer to most inputs.
    }
    return 0;
}
