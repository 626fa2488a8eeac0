#pragma once

// The byte- and character-level rules of the XML scanner: names, white space, references and
// strict UTF-8. The per-byte tests are inline: they run for every byte of a sheet.

#include <array>
#include <string>
#include <string_view>

namespace kelvanto::xml_chars {

inline bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

inline bool isNameByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u == ':' || u == '-' || u == '.' || u >= 0x80;
}

// A name made of name bytes: not starting with a digit, "-" or ".", at most one ":" and not at
// either end.
bool isValidName(std::string_view name);

inline std::string_view localPart(std::string_view qualified) {
    const auto colon = qualified.find(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// Equal with ASCII letters compared without case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Bytes of character data that need more than copying: references, carriage returns, control
// characters (and "]" for a stray "]]>").
constexpr std::array<bool, 256> kSpecialBytes = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[std::size_t(c)] = c != '\n' && c != '\t';
    t['&'] = t[']'] = true;
    return t;
}();

inline bool isXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Appends the UTF-8 bytes of `c`.
void appendUtf8(std::string& out, char32_t c);

// The character a reference such as "amp", "#38" or "#x26" stands for; throws XmlScanError
// for any other name or a character XML does not allow.
char32_t referencedCharacter(std::string_view ref);

// Checks UTF-8 in [begin, end) as a strict decoder does (no overlong forms, surrogates or code
// points past U+10FFFF); gives where an incomplete sequence at the end starts, or `end`.
const char* checkUtf8(const char* begin, const char* end);

}  // namespace kelvanto::xml_chars
