#pragma once

#include <QString>

#include <cstring>
#include <string_view>
#include <vector>

namespace kelvanto {

// Cells repeat down a column (a town, a status, a date, a small count). Equal short texts of
// such columns share one string instead of each cell allocating its own, which on a big sheet
// saves about half the memory (and the time spent filling it). A column whose texts turn out
// mostly unique (names, ids) stops using the cache.
class TextCache {
public:
    // Sized for a part of `partBytes` expanded bytes.
    void prepare(qint64 partBytes);

    // The text made by `make` from `bytes` read as `kind` (a cell type and number format);
    // the same text as before when this key was met lately.
    template <typename Make>
    QString get(int column, char kind, std::string_view bytes, Make&& make) {
        if (m_slots.empty() || bytes.size() > sizeof(Slot::bytes) || column >= kMaxColumns) return make();
        if (m_columns.size() <= std::size_t(column)) m_columns.resize(std::size_t(column) + 1);
        ColumnStats& stats = m_columns[std::size_t(column)];
        if (stats.lookups >= kTrialLookups && stats.hits * 8 < stats.lookups) return make();
        ++stats.lookups;
        const quint32 hash = hashOf(kind, bytes);
        Slot& slot = m_slots[hash & (m_slots.size() - 1)];
        if (slot.hash == hash && slot.kind == kind && slot.size == bytes.size() &&
            std::memcmp(slot.bytes, bytes.data(), bytes.size()) == 0) {
            ++stats.hits;
            return slot.text;
        }
        slot.hash = hash;
        slot.kind = kind;
        slot.size = quint8(bytes.size());
        std::memcpy(slot.bytes, bytes.data(), bytes.size());
        slot.text = make();
        return slot.text;
    }

private:
    static quint32 hashOf(char kind, std::string_view bytes) {
        quint32 hash = 2166136261u ^ quint8(kind);  // FNV-1a
        for (const char c : bytes) hash = (hash ^ quint8(c)) * 16777619u;
        return hash;
    }

    static constexpr std::size_t kMaxSlots = 32768;
    static constexpr int kMaxColumns = 1024;
    // Long enough to see a date or a count come round again.
    static constexpr quint32 kTrialLookups = 4096;
    struct Slot {
        quint32 hash = 0;
        char kind = 0;  // 0: an empty slot
        quint8 size = 0;
        char bytes[26] = {};
        QString text;
    };
    struct ColumnStats {
        quint32 lookups = 0;
        quint32 hits = 0;
    };
    std::vector<Slot> m_slots;
    std::vector<ColumnStats> m_columns;
};

}  // namespace kelvanto
