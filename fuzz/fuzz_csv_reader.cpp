// The CSV reader, and the writer reading back what it wrote.
#include "spreadsheet_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!kelvanto::fuzz::readCsvRoundTrip(data, size)) std::abort();
    return 0;
}
