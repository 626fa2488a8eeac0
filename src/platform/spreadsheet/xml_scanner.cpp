#include "platform/spreadsheet/xml_scanner.h"

#include "platform/spreadsheet/xml_chars.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace kelvanto {

namespace {

constexpr qsizetype kChunkBytes = 256 * 1024;

enum class DecodeMode { text, attribute, cdata };

}  // namespace

XmlScanner::XmlScanner(Source source) : m_source(std::move(source)) {
    m_buffer.resize(std::size_t(kChunkBytes));
}

std::optional<std::string_view> XmlScanner::attribute(std::string_view qualifiedName) const {
    for (const Attribute& a : m_attributes)
        if (a.name == qualifiedName) return std::string_view(m_values).substr(a.offset, a.size);
    return std::nullopt;
}

void XmlScanner::appendElementText(std::string& out) {
    const int outside = depth() - 1;
    for (;;) {
        switch (next()) {
            case Token::text:
                out.append(m_text);
                break;
            case Token::endElement:
                if (depth() == outside) return;
                break;
            case Token::endDocument:
                throw XmlScanError();
            case Token::startElement:
                break;
        }
    }
}

void XmlScanner::skipElement() {
    const int outside = depth() - 1;
    for (;;) {
        const Token t = next();
        if (t == Token::endElement && depth() == outside) return;
        if (t == Token::endDocument) throw XmlScanError();
    }
}

// Moves what is left to the front, grows the buffer when a token fills it, and reads more.
bool XmlScanner::fill() {
    if (m_eof) return false;
    if (m_pos > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_pos, std::size_t(m_end - m_pos));
        m_end -= m_pos;
        m_checked -= m_pos;
        m_pos = 0;
    }
    if (m_end == qsizetype(m_buffer.size())) {
        if (m_end >= kMaxTokenBytes) throw XmlScanError();
        m_buffer.resize(std::min<std::size_t>(m_buffer.size() * 2, std::size_t(kMaxTokenBytes)));
    }
    qsizetype got = 0;
    readMore(m_buffer.data() + m_end, qsizetype(m_buffer.size()) - m_end, got);
    if (got <= 0) {
        m_eof = true;
        if (m_validating && m_checked != m_end) throw XmlScanError();  // ends inside a character
        return false;
    }
    m_end += got;
    if (m_validating)
        m_checked =
            xml_chars::checkUtf8(m_buffer.data() + m_checked, m_buffer.data() + m_end) - m_buffer.data();
    return true;
}

// Bytes are checked as UTF-8 from the start, except that an XML declaration naming Latin-1 is
// read first: what follows it is then made UTF-8 before the check.
void XmlScanner::startValidating() {
    while (m_end - m_pos < 5 && fill()) {
    }
    if (std::string_view(m_buffer.data() + m_pos, std::size_t(m_end - m_pos)).substr(0, 5) == "<?xml")
        processingInstruction();
    m_validating = true;
    m_checked = xml_chars::checkUtf8(m_buffer.data() + m_pos, m_buffer.data() + m_end) - m_buffer.data();
    if (m_eof && m_checked != m_end) throw XmlScanError();
}

void XmlScanner::readMore(char* into, qsizetype max, qsizetype& got) {
    if (!m_started) {
        m_started = true;
        got = 0;
        for (qsizetype n = 1; got < 4 && n > 0; got += n) n = m_source(into + got, max - got);
        const auto* b = reinterpret_cast<const unsigned char*>(into);
        if (got >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {  // a UTF-8 byte-order mark
            got -= 3;
            std::memmove(into, into + 3, std::size_t(got));
            return;
        }
        std::optional<QStringDecoder::Encoding> encoding;
        if (got >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) ||
                         (got >= 4 && b[0] == '<' && b[1] == 0 && b[2] == '?' && b[3] == 0)))
            encoding = QStringDecoder::Utf16LE;
        else if (got >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) ||
                              (got >= 4 && b[0] == 0 && b[1] == '<' && b[2] == 0 && b[3] == '?')))
            encoding = QStringDecoder::Utf16BE;
        if (!encoding) return;
        m_utf16 = true;
        m_decoder.emplace(*encoding);
        decodeMore(into, got);
    } else if (!m_decoder) {
        got = m_source(into, max);
        return;
    }
    // UTF-16 or Latin-1 is made UTF-8 in a buffer of its own and handed out as far as there is
    // room: UTF-8 can be twice as long, and the room left is at times a single byte.
    while (m_decodedAt == m_decoded.size()) {
        m_raw.resize(std::size_t(kChunkBytes));
        const qsizetype n = m_source(m_raw.data(), qsizetype(m_raw.size()));
        if (n <= 0) {
            if (m_decoder->hasError() || !m_highSurrogate.isNull()) throw XmlScanError();
            got = 0;
            return;
        }
        decodeMore(m_raw.data(), n);
    }
    got = std::min(max, qsizetype(m_decoded.size() - m_decodedAt));
    std::memcpy(into, m_decoded.data() + m_decodedAt, std::size_t(got));
    m_decodedAt += std::size_t(got);
}

// Replaces what was handed out with the UTF-8 of the next undecoded bytes. A character they end
// in the middle of waits for the rest, a surrogate pair included.
void XmlScanner::decodeMore(const char* raw, qsizetype size) {
    QString text = (*m_decoder)(QByteArrayView(raw, size));
    if (m_decoder->hasError()) throw XmlScanError();
    if (!m_highSurrogate.isNull()) text.prepend(std::exchange(m_highSurrogate, QChar()));
    if (!text.isEmpty() && text.back().isHighSurrogate()) {
        m_highSurrogate = text.back();
        text.chop(1);
    }
    m_decoded = text.toStdString();
    m_decodedAt = 0;
}

// Where `what` starts, from `from` bytes past the current position; -1 when the part ends first.
qsizetype XmlScanner::find(std::string_view what, qsizetype from) {
    for (;;) {
        const std::string_view have(m_buffer.data() + m_pos, std::size_t(m_end - m_pos));
        const auto at = have.find(what, std::size_t(from));
        if (at != std::string_view::npos) return qsizetype(at);
        from = std::max<qsizetype>(from, qsizetype(have.size()) - qsizetype(what.size()) + 1);
        if (!fill()) return -1;
    }
}

XmlScanner::Token XmlScanner::next() {
    if (m_pendingEnd) {
        m_pendingEnd = false;
        closeElement();
        return Token::endElement;
    }
    if (!m_validating) startValidating();
    for (;;) {
        if (m_pos == m_end && !fill()) {
            if (!m_rootSeen || !m_open.empty()) throw XmlScanError();
            return Token::endDocument;
        }
        const char first = m_buffer[std::size_t(m_pos)];
        if (first != '<') {
            if (m_open.empty()) {  // outside the root only white space may stand
                if (!xml_chars::isSpace(first)) throw XmlScanError();
                ++m_pos;
                m_anyToken = true;
                continue;
            }
            parseText();
            return Token::text;
        }
        while (m_end - m_pos < 2)
            if (!fill()) throw XmlScanError();
        const char second = m_buffer[std::size_t(m_pos + 1)];
        // A tag cut off by the end of what was read is read on to its ">" and then parsed once
        // more, rather than parsed again after every read.
        if (second == '/') {
            if (!parseEndTag(m_end)) {
                const qsizetype close = find(">", 2);
                if (close < 0 || !parseEndTag(m_pos + close + 1)) throw XmlScanError();
            }
            return Token::endElement;
        }
        if (second == '?') {
            processingInstruction();
            continue;
        }
        if (second == '!') {
            if (markup()) return Token::text;
            continue;
        }
        if (!parseStartTag(m_end)) {
            const qsizetype close = startTagEnd();
            if (!parseStartTag(m_pos + close + 1)) throw XmlScanError();
        }
        return Token::startElement;
    }
}

void XmlScanner::closeElement() {
    m_endName.swap(m_open.back());
    m_open.pop_back();
    const int open = int(m_open.size());
    while (!m_declared.empty() && m_declared.back().depth > open) {
        const auto scope = m_prefixesInScope.find(m_declared.back().prefix);
        if (--scope->second == 0) m_prefixesInScope.erase(scope);
        m_declared.pop_back();
    }
    m_name = xml_chars::localPart(m_endName);
}

// Where the ">" of the start tag at the current position is (outside quoted values), reading
// as far as it takes. Each byte is looked at once, however the tag arrives.
qsizetype XmlScanner::startTagEnd() {
    qsizetype at = 1;
    char quote = 0;
    for (;;) {
        const char* const tag = m_buffer.data() + m_pos;
        for (const qsizetype have = m_end - m_pos; at < have; ++at) {
            const char c = tag[at];
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return at;
            }
        }
        if (!fill()) throw XmlScanError();
    }
}

// Takes the start tag at the current position; false when it runs on past `limit` (the end of
// what has been read) and nothing wrong was seen before it.
bool XmlScanner::parseStartTag(qsizetype limit) {
    const char* const base = m_buffer.data();
    const char* const end = base + limit;
    const char* p = base + m_pos + 1;
    const char* const nameBegin = p;
    while (p < end && xml_chars::isNameByte(*p)) ++p;
    if (p == end) return false;
    const std::string_view qualified(nameBegin, std::size_t(p - nameBegin));
    if (!xml_chars::isValidName(qualified)) throw XmlScanError();

    m_attributes.clear();
    m_values.clear();
    bool selfClosing = false;
    for (;;) {
        const char* const gap = p;
        while (p < end && xml_chars::isSpace(*p)) ++p;
        if (p == end) return false;
        if (*p == '>') {
            ++p;
            break;
        }
        if (*p == '/') {
            if (p + 1 == end) return false;
            if (p[1] != '>') throw XmlScanError();
            p += 2;
            selfClosing = true;
            break;
        }
        if (p == gap) throw XmlScanError();  // attributes stand apart
        const char* const attributeBegin = p;
        while (p < end && xml_chars::isNameByte(*p)) ++p;
        if (p == end) return false;
        const std::string_view attributeName(attributeBegin, std::size_t(p - attributeBegin));
        if (!xml_chars::isValidName(attributeName)) throw XmlScanError();
        while (p < end && xml_chars::isSpace(*p)) ++p;
        if (p == end) return false;
        if (*p++ != '=') throw XmlScanError();
        while (p < end && xml_chars::isSpace(*p)) ++p;
        if (p == end) return false;
        const char quote = *p++;
        if (quote != '"' && quote != '\'') throw XmlScanError();
        const auto* close = static_cast<const char*>(std::memchr(p, quote, std::size_t(end - p)));
        if (!close) return false;
        if (m_attributes.size() == std::size_t(kMaxAttributes)) throw XmlScanError();
        const std::size_t offset = m_values.size();
        decode(m_values, p, close, int(DecodeMode::attribute));
        m_attributes.push_back({attributeName, offset, m_values.size() - offset});
        p = close + 1;
    }

    // The whole tag is here: take it.
    checkUniqueAttributes();
    if (m_open.empty() && m_rootSeen) throw XmlScanError();  // a second root
    m_rootSeen = true;
    m_anyToken = true;
    m_pos = p - base;
    m_open.emplace_back(qualified);
    const int depthNow = int(m_open.size());
    for (const Attribute& a : m_attributes) {
        if (a.name.substr(0, 6) != "xmlns:") continue;
        const std::string_view prefix = a.name.substr(6);
        if (a.size == 0 || prefix == "xmlns") throw XmlScanError();
        m_declared.push_back({depthNow, std::string(prefix)});
        ++m_prefixesInScope[m_declared.back().prefix];
    }
    checkPrefix(qualified, false);
    for (const Attribute& a : m_attributes) checkPrefix(a.name, true);
    m_name = xml_chars::localPart(qualified);
    m_pendingEnd = selfClosing;
    return true;
}

void XmlScanner::checkUniqueAttributes() const {
    const std::size_t count = m_attributes.size();
    if (count <= 8) {
        for (std::size_t i = 1; i < count; ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (m_attributes[i].name == m_attributes[j].name) throw XmlScanError();
        return;
    }
    // Sorted, a repeated name sits next to itself.
    std::array<std::string_view, std::size_t(kMaxAttributes)> names;
    for (std::size_t i = 0; i < count; ++i) names[i] = m_attributes[i].name;
    std::sort(names.begin(), names.begin() + std::ptrdiff_t(count));
    if (std::adjacent_find(names.begin(), names.begin() + std::ptrdiff_t(count)) !=
        names.begin() + std::ptrdiff_t(count))
        throw XmlScanError();
}

// Takes the end tag at the current position; false when it runs on past `limit`.
bool XmlScanner::parseEndTag(qsizetype limit) {
    const char* const base = m_buffer.data();
    const char* const end = base + limit;
    const char* p = base + m_pos + 2;
    const char* const nameBegin = p;
    while (p < end && xml_chars::isNameByte(*p)) ++p;
    if (p == end) return false;
    const std::string_view qualified(nameBegin, std::size_t(p - nameBegin));
    while (p < end && xml_chars::isSpace(*p)) ++p;
    if (p == end) return false;
    if (*p != '>' || m_open.empty() || m_open.back() != qualified) throw XmlScanError();
    m_pos = p + 1 - base;
    closeElement();
    return true;
}

void XmlScanner::parseText() {
    qsizetype scanned = 0;
    qsizetype length;
    for (;;) {
        const char* from = m_buffer.data() + m_pos + scanned;
        const auto* lt =
            static_cast<const char*>(std::memchr(from, '<', std::size_t(m_end - m_pos - scanned)));
        if (lt) {
            length = lt - (m_buffer.data() + m_pos);
            break;
        }
        scanned = m_end - m_pos;
        if (!fill()) throw XmlScanError();  // the root never closes
    }
    const char* const begin = m_buffer.data() + m_pos;
    const char* const end = begin + length;
    m_pos += length;
    m_anyToken = true;
    for (const char* p = begin; p < end; ++p) {
        if (xml_chars::kSpecialBytes[static_cast<unsigned char>(*p)]) {
            m_textBuffer.clear();
            decode(m_textBuffer, begin, end, int(DecodeMode::text));
            m_text = m_textBuffer;
            return;
        }
    }
    m_text = std::string_view(begin, std::size_t(length));
}

void XmlScanner::processingInstruction() {
    const qsizetype close = find("?>", 2);
    if (close < 0) throw XmlScanError();
    const std::string_view body(m_buffer.data() + m_pos + 2, std::size_t(close - 2));
    std::size_t targetEnd = 0;
    while (targetEnd < body.size() && !xml_chars::isSpace(body[targetEnd])) ++targetEnd;
    const std::string_view target = body.substr(0, targetEnd);
    if (!xml_chars::isValidName(target)) throw XmlScanError();
    if (xml_chars::equalsIgnoringCase(target, "xml")) {
        // The declaration, only as the very first thing; nothing else may use the name.
        if (m_anyToken || target != "xml") throw XmlScanError();
        xmlDeclaration(body.substr(targetEnd));
    }
    m_pos += close + 2;
    m_anyToken = true;
    if (m_latin1 && !m_decoder) {
        // What follows the declaration, already read, becomes UTF-8 like everything read later.
        m_decoder.emplace(QStringDecoder::Latin1);
        const QByteArray rest =
            QString((*m_decoder)(QByteArrayView(m_buffer.data() + m_pos, m_end - m_pos))).toUtf8();
        m_buffer.assign(rest.begin(), rest.end());
        m_buffer.resize(std::max<std::size_t>(m_buffer.size() * 2, std::size_t(kChunkBytes)));
        m_pos = 0;
        m_end = rest.size();
        m_checked = m_end;
    }
}

void XmlScanner::xmlDeclaration(std::string_view body) {
    // version="1.0", then optionally encoding="…" and standalone="yes|no", in that order.
    std::size_t i = 0;
    const auto pseudoAttribute = [&](std::string_view name) -> std::optional<std::string_view> {
        std::size_t at = i;
        if (at == body.size() || !xml_chars::isSpace(body[at])) return std::nullopt;
        while (at < body.size() && xml_chars::isSpace(body[at])) ++at;
        if (body.substr(at, name.size()) != name) return std::nullopt;
        at += name.size();
        while (at < body.size() && xml_chars::isSpace(body[at])) ++at;
        if (at == body.size() || body[at] != '=') throw XmlScanError();
        ++at;
        while (at < body.size() && xml_chars::isSpace(body[at])) ++at;
        if (at == body.size() || (body[at] != '"' && body[at] != '\'')) throw XmlScanError();
        const auto close = body.find(body[at], at + 1);
        if (close == std::string_view::npos) throw XmlScanError();
        i = close + 1;
        return body.substr(at + 1, close - at - 1);
    };
    if (pseudoAttribute("version") != std::optional<std::string_view>("1.0")) throw XmlScanError();
    const auto encoding = pseudoAttribute("encoding");
    const auto standalone = pseudoAttribute("standalone");
    if (standalone && *standalone != "yes" && *standalone != "no") throw XmlScanError();
    while (i < body.size() && xml_chars::isSpace(body[i])) ++i;
    if (i != body.size()) throw XmlScanError();
    if (encoding) acceptEncoding(*encoding);
}

void XmlScanner::acceptEncoding(std::string_view encoding) {
    if (xml_chars::equalsIgnoringCase(encoding, "us-ascii")) return;  // a part of UTF-8
    const auto named =
        QStringDecoder::encodingForName(QByteArray(encoding.data(), qsizetype(encoding.size())));
    if (!named) throw XmlScanError();
    switch (*named) {
        case QStringDecoder::Utf8:
            if (m_utf16) throw XmlScanError();
            return;
        case QStringDecoder::Utf16:
        case QStringDecoder::Utf16LE:
        case QStringDecoder::Utf16BE:
            if (!m_utf16) throw XmlScanError();
            return;
        case QStringDecoder::Latin1:
            if (m_utf16) throw XmlScanError();
            m_latin1 = true;  // the caller turns the rest of the buffer into UTF-8
            return;
        default:
            throw XmlScanError();
    }
}

// "<!": a comment (skipped) or a CDATA section (true: a text token). A document type
// declaration is refused: it could declare entities, and no workbook part has one.
bool XmlScanner::markup() {
    while (m_end - m_pos < 9)
        if (!fill()) break;
    const std::string_view start(m_buffer.data() + m_pos, std::size_t(std::min<qsizetype>(m_end - m_pos, 9)));
    if (start.substr(0, 4) == "<!--") {
        const qsizetype close = find("-->", 4);
        if (close < 0) throw XmlScanError();
        m_pos += close + 3;
        m_anyToken = true;
        return false;
    }
    if (start == "<![CDATA[" && !m_open.empty()) {
        const qsizetype close = find("]]>", 9);
        if (close < 0) throw XmlScanError();
        const char* const begin = m_buffer.data() + m_pos + 9;
        m_textBuffer.clear();
        decode(m_textBuffer, begin, m_buffer.data() + m_pos + close, int(DecodeMode::cdata));
        m_text = m_textBuffer;
        m_pos += close + 3;
        return true;
    }
    throw XmlScanError();
}

void XmlScanner::checkPrefix(std::string_view qualified, bool isAttribute) const {
    const auto colon = qualified.find(':');
    if (colon == std::string_view::npos) return;
    const std::string_view prefix = qualified.substr(0, colon);
    if (prefix == "xml" || (isAttribute && prefix == "xmlns")) return;
    if (!m_prefixesInScope.contains(prefix)) throw XmlScanError();
}

// Appends character data as XML reads it: references replaced, line ends made "\n", and in an
// attribute value white space made blanks.
void XmlScanner::decode(std::string& out, const char* begin, const char* end, int modeValue) const {
    const auto mode = DecodeMode(modeValue);
    const char* run = begin;
    for (const char* p = begin; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (!xml_chars::kSpecialBytes[c] &&
            !(mode == DecodeMode::attribute && (c == '\n' || c == '\t' || c == '<')))
            continue;
        out.append(run, std::size_t(p - run));
        run = p + 1;
        if (c == '\r') {
            if (p + 1 < end && p[1] == '\n') ++p, ++run;
            out += mode == DecodeMode::attribute ? ' ' : '\n';
        } else if (c == '\n' || c == '\t') {
            out += ' ';  // attribute values only
        } else if (c == ']') {
            if (mode == DecodeMode::text && end - p >= 3 && p[1] == ']' && p[2] == '>') throw XmlScanError();
            out += ']';
        } else if (c == '&' && mode != DecodeMode::cdata) {
            const auto* semi = static_cast<const char*>(std::memchr(p + 1, ';', std::size_t(end - p - 1)));
            if (!semi) throw XmlScanError();
            xml_chars::appendUtf8(
                out, xml_chars::referencedCharacter(std::string_view(p + 1, std::size_t(semi - p - 1))));
            p = semi;
            run = p + 1;
        } else if (c == '&') {
            out += '&';
        } else {
            throw XmlScanError();  // a control character, or "<" in an attribute value
        }
    }
    out.append(run, std::size_t(end - run));
}

}  // namespace kelvanto
