// The activity counts reply: parsed, then scanned again for the order of "byType".
#include "features/company/data/activity_models.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray reply(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        (void)kelvanto::CompanyActivityCounts::fromReply(reply);
    } catch (const std::exception&) {
        // Refused replies are fine; only crashes and hangs are findings.
    }
    return 0;
}
