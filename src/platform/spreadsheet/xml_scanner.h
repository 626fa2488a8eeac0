#pragma once

#include <QStringDecoder>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanto {

// The document is not well-formed XML, or uses what no workbook part needs (a document type
// declaration, an encoding other than UTF-8, UTF-16 or Latin-1).
class XmlScanError : public std::exception {
public:
    const char* what() const noexcept override { return "malformed XML"; }
};

// A small pull scanner for the large parts of a workbook (worksheets, shared strings). It works
// on the UTF-8 bytes as they are inflated, in chunks, and hands out views into its buffer
// instead of building a string per token, which is what makes it several times faster than
// QXmlStreamReader on a big sheet.
//
// It checks well-formedness as far as a workbook needs: tags nest and match, attributes are
// quoted and unique, namespace prefixes are declared, character and the five predefined entity
// references are valid, and nothing but white space, comments and processing instructions sits
// outside the one root element. CDATA sections and comments are understood. Anything else
// throws XmlScanError. Element names are matched by their local name (the part after a
// prefix such as "x:"), attributes by their name as written.
//
// The work is linear in the input, however it is cut into chunks: a token cut off by the end of
// a chunk is read on to its end before it is parsed again, and no check grows with the square
// of anything (a tag may carry at most kMaxAttributes attributes).
class XmlScanner {
public:
    // Fills `into` with up to `max` more bytes; 0 at the end of the part. Throws to stop.
    using Source = std::function<qsizetype(char* into, qsizetype max)>;

    enum class Token { startElement, endElement, text, endDocument };

    explicit XmlScanner(Source source);

    Token next();

    // The local name of the element just started or ended. Valid until the next call.
    std::string_view name() const { return m_name; }
    // The decoded value of an attribute of the element just started, by its name as written.
    std::optional<std::string_view> attribute(std::string_view qualifiedName) const;
    // The decoded UTF-8 text of a text token (character data or a CDATA section).
    std::string_view text() const { return m_text; }
    // Elements open, the one just started included.
    int depth() const { return int(m_open.size()); }

    // After a start element: reads to its end, appending the text of it and of its children.
    void appendElementText(std::string& out);
    // After a start element: reads past its end.
    void skipElement();

    // One token (a tag, a text run) may not grow past this.
    static constexpr qsizetype kMaxTokenBytes = 64 * 1024 * 1024;
    // Nor may a tag carry more attributes than this (workbook tags carry a handful).
    static constexpr int kMaxAttributes = 256;

private:
    struct Attribute {
        std::string_view name;
        std::size_t offset;  // of its decoded value in m_values
        std::size_t size;
    };
    struct Declared {
        int depth;
        std::string prefix;
    };

    bool fill();
    void startValidating();
    void readMore(char* into, qsizetype max, qsizetype& got);
    void decodeMore(const char* raw, qsizetype size);
    qsizetype find(std::string_view what, qsizetype from);
    qsizetype startTagEnd();
    bool parseStartTag(qsizetype limit);
    void checkUniqueAttributes() const;
    bool parseEndTag(qsizetype limit);
    void parseText();
    void closeElement();
    void processingInstruction();
    bool markup();
    void xmlDeclaration(std::string_view body);
    void acceptEncoding(std::string_view encoding);
    void checkPrefix(std::string_view qualified, bool isAttribute) const;
    void decode(std::string& out, const char* begin, const char* end, int mode) const;

    Source m_source;
    std::vector<char> m_buffer;
    qsizetype m_pos = 0;
    qsizetype m_end = 0;
    qsizetype m_checked = 0;  // bytes found to be well-formed UTF-8
    bool m_eof = false;
    bool m_started = false;  // the encoding has been looked at
    bool m_validating = false;
    bool m_utf16 = false;
    bool m_latin1 = false;
    std::optional<QStringDecoder> m_decoder;
    std::vector<char> m_raw;  // undecoded UTF-16 or Latin-1 bytes
    std::string m_decoded;    // their UTF-8, handed out as the buffer has room
    std::size_t m_decodedAt = 0;
    QChar m_highSurrogate;  // the first half of a pair whose second half is still to come

    std::vector<std::string> m_open;  // qualified names of the open elements
    std::vector<Declared> m_declared;
    // How many open elements declare each prefix: a prefix is checked without walking every
    // declaration in scope.
    std::map<std::string, int, std::less<>> m_prefixesInScope;
    bool m_rootSeen = false;
    bool m_anyToken = false;
    bool m_pendingEnd = false;  // a self-closing element still owes its end token

    std::string_view m_name;
    std::string m_endName;
    std::vector<Attribute> m_attributes;
    std::string m_values;
    std::string_view m_text;
    std::string m_textBuffer;
};

}  // namespace kelvanto
