#pragma once

// The small readers of an xlsx sheet's cell values, working on the bytes as written so a cell
// costs no temporary strings. The parsers run for every cell, so they are inline.

#include "platform/spreadsheet/cell_text.h"

#include <QString>

#include <charconv>
#include <string_view>

namespace kelvanto::xlsx_values {

// The bytes without the blanks around them.
inline std::string_view trimmed(std::string_view v) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!v.empty() && space(v.front())) v.remove_prefix(1);
    while (!v.empty() && space(v.back())) v.remove_suffix(1);
    return v;
}

// A whole number as QString::toInt reads it (blanks around it and a "+" allowed).
inline bool parseInt(std::string_view v, int& out) {
    v = trimmed(v);
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    if (v.empty()) return false;
    const auto res = std::from_chars(v.data(), v.data() + v.size(), out);
    return res.ec == std::errc() && res.ptr == v.data() + v.size();
}

// A whole number written plainly ("42", "-7"), short enough to be exact: kept as written.
inline bool isPlainInteger(std::string_view v) {
    if (v.empty() || v.size() > 15) return false;
    std::size_t i = v.front() == '-' ? 1 : 0;
    if (i == v.size() || (v[i] == '0' && v.size() > i + 1)) return false;
    for (; i < v.size(); ++i)
        if (v[i] < '0' || v[i] > '9') return false;
    return true;
}

// A decimal written plainly ("1234.25", "-0.005"), no longer than 15 significant digits and
// without a trailing zero: cell_text::plainNumber would give back the text as written.
inline bool isPlainDecimal(std::string_view v) {
    if (v.size() > 24) return false;
    const std::size_t start = !v.empty() && v.front() == '-' ? 1 : 0;
    const std::size_t point = v.find('.');
    if (point == std::string_view::npos || point == start || point + 1 == v.size() || v.back() == '0')
        return false;
    if (v[start] == '0' && point != start + 1) return false;  // "007.5"
    int significant = 0;
    for (std::size_t i = start; i < v.size(); ++i) {
        if (i == point) continue;
        if (v[i] < '0' || v[i] > '9') return false;
        if (significant > 0 || v[i] != '0') ++significant;
    }
    return significant <= 15;
}

// A number in the plain decimal or exponent form workbooks write ("-1.5E-3"). Anything else
// is left to QString::toDouble, whose leniency the reader has always had.
inline bool parseSimpleDouble(std::string_view v, double& out) {
    if (v.empty()) return false;
    for (const char c : v)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E' || c == '+'))
            return false;
    const auto res = std::from_chars(v.data(), v.data() + v.size(), out);
    return res.ec == std::errc() && res.ptr == v.data() + v.size();
}

// A cell reference "B12" as bytes: column 1, row 11 (row -1 when it has no digits).
inline bool parseCellReference(std::string_view ref, int maxColumns, int maxRows, int& column, int& row) {
    std::size_t split = 0;
    while (split < ref.size() &&
           ((ref[split] >= 'A' && ref[split] <= 'Z') || (ref[split] >= 'a' && ref[split] <= 'z')))
        ++split;
    if (split == 0 || split > 3) return false;  // as cell_text::columnFromLetters, without a QString
    int n = 0;
    for (std::size_t i = 0; i < split; ++i) n = n * 26 + ((ref[i] | 0x20) - 'a' + 1);
    if (n > maxColumns) return false;
    column = n - 1;
    row = -1;
    if (split == ref.size()) return true;
    int r = 0;
    if (!parseInt(ref.substr(split), r) || r < 1 || r > maxRows) return false;
    row = r - 1;
    return true;
}

// cell_text::serialDateText without its temporaries: a date cell costs one allocation, not five.
// Years past 9999 (which ISO dates cannot show) are left to it.
QString dateText(double serial, cell_text::NumberKind kind, bool from1904);

// UTF-8 bytes as text, a leading byte-order mark kept (in a cell, U+FEFF is text).
QString cellTextFromUtf8(std::string_view v);

// Text of a string item with the "_x000D_" escapes undone.
QString itemText(std::string_view v);

}  // namespace kelvanto::xlsx_values
