// The streaming XML scanner of worksheet and shared-string parts.
#include "spreadsheet_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kelvanto::fuzz::scanXml(data, size);
    return 0;
}
