// Feeds one input to the xls reader as a workbook's bytes and reads every sheet: any outcome but
// a SpreadsheetError (a crash, a sanitizer report, a hang, runaway memory) is a finding.
#include "platform/spreadsheet/xls_reader.h"

#include <glib.h>

#include <cstddef>
#include <cstdint>

// libgsf loses a few bytes of a compound-file directory it rejects as damaged: its leak, not ours.
// (The fuzzer records two frames of a leak, so only GLib's allocator is there to name.)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgsf-1.so\nleak:libglib-2.0.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // libgsf warns on stderr about every damaged container; at this pace that is only noise.
    g_log_set_default_handler([](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    return 0;
}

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
