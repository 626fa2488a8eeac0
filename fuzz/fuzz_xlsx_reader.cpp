// The xlsx reader: whole packages, and sheet parts put into a package.
#include "spreadsheet_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kelvanto::fuzz::readXlsx(data, size);
    return 0;
}
