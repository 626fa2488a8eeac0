#include "platform/spreadsheet/xml_chars.h"

#include "platform/spreadsheet/xml_scanner.h"

#include <QtGlobal>

#include <cstring>

namespace kelvanto::xml_chars {

// A name made of name bytes: not starting with a digit, "-" or ".", at most one ":" and not at
// either end.
bool isValidName(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name)
        if (!isNameByte(c)) return false;
    const char first = name.front();
    if ((first >= '0' && first <= '9') || first == '-' || first == '.') return false;
    const auto colon = name.find(':');
    if (colon == std::string_view::npos) return true;
    return colon > 0 && colon + 1 < name.size() && name.find(':', colon + 1) == std::string_view::npos;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The character a reference such as "amp", "#38" or "#x26" stands for.
char32_t referencedCharacter(std::string_view ref) {
    if (ref == "amp") return U'&';
    if (ref == "lt") return U'<';
    if (ref == "gt") return U'>';
    if (ref == "quot") return U'"';
    if (ref == "apos") return U'\'';
    if (ref.size() < 2 || ref[0] != '#') throw XmlScanError();  // no DTD declares any other entity
    const bool hex = ref[1] == 'x';
    const std::string_view digits = ref.substr(hex ? 2 : 1);
    if (digits.empty()) throw XmlScanError();
    char32_t value = 0;
    for (const char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            throw XmlScanError();
        value = value * (hex ? 16 : 10) + char32_t(d);
        if (value > 0x10FFFF) throw XmlScanError();
    }
    if (!isXmlChar(value)) throw XmlScanError();
    return value;
}

// Checks UTF-8 in [begin, end) as a strict decoder does (no overlong forms, surrogates or code
// points past U+10FFFF); gives where an incomplete sequence at the end starts, or `end`.
const char* checkUtf8(const char* begin, const char* end) {
    const auto* p = reinterpret_cast<const unsigned char*>(begin);
    const auto* const e = reinterpret_cast<const unsigned char*>(end);
    while (p < e) {
        if (e - p >= 8) {  // the common case: a run of ASCII
            quint64 word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length;
        unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            throw XmlScanError();
        }
        for (int k = 1; k < length; ++k) {
            if (p + k == e) return reinterpret_cast<const char*>(p);  // continues in the next chunk
            const unsigned char b = p[k];
            if (k == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) throw XmlScanError();
        }
        p += length;
    }
    return end;
}

}  // namespace kelvanto::xml_chars
