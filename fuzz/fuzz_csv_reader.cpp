// The CSV reader, the writer reading back what it wrote, and the compact reader agreeing with it.
#include "spreadsheet_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!kelvanto::fuzz::readCsvRoundTrip(data, size)) std::abort();
    if (!kelvanto::fuzz::readCsvCompactAgrees(data, size)) std::abort();
    return 0;
}
