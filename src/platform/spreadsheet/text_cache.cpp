/*
 * Sizes the slot table to a power of two, because lookups mask the hash, and clears the column
 * statistics.
 */
#include "platform/spreadsheet/text_cache.h"

namespace kelvanto {

void TextCache::prepare(qint64 partBytes) {
    std::size_t size = 1024;
    while (size < kMaxSlots && qint64(size) * 512 < partBytes) size *= 2;
    m_slots.assign(size, Slot{});
    m_columns.clear();
}

}  // namespace kelvanto
