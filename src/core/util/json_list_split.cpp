#include "core/util/json_list_split.h"

namespace kelvanto {

namespace {

class Scanner {
public:
    explicit Scanner(const QByteArray& text) : m_p(text.constData()), m_end(text.constData() + text.size()) {}

    qsizetype at(const QByteArray& text) const { return m_p - text.constData(); }
    bool atEnd() const { return m_p == m_end; }
    char peek() const { return m_p < m_end ? *m_p : '\0'; }
    void skipSpace() {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r')) ++m_p;
    }
    bool take(char c) {
        if (m_p == m_end || *m_p != c) return false;
        ++m_p;
        return true;
    }

    // A string at the cursor; `escaped` tells whether it held a backslash.
    bool string(const char** begin, const char** end, bool* escaped) {
        if (!take('"')) return false;
        *begin = m_p;
        *escaped = false;
        while (m_p < m_end) {
            const char c = *m_p++;
            if (c == '"') {
                *end = m_p - 1;
                return true;
            }
            if (c == '\\') {
                *escaped = true;
                if (m_p == m_end) return false;
                ++m_p;
            }
        }
        return false;
    }

    // Steps over one value, nested lists and objects included. Scalars are only delimited: the
    // parser that reads them later checks them.
    bool value() {
        skipSpace();
        if (m_p == m_end) return false;
        if (*m_p == '"') {
            const char* b = nullptr;
            const char* e = nullptr;
            bool escaped = false;
            return string(&b, &e, &escaped);
        }
        if (*m_p != '{' && *m_p != '[') {
            const char* start = m_p;
            while (m_p < m_end && *m_p != ',' && *m_p != '}' && *m_p != ']' && *m_p != ' ' && *m_p != '\t' &&
                   *m_p != '\n' && *m_p != '\r' && *m_p != '"' && *m_p != '{' && *m_p != '[' && *m_p != ':')
                ++m_p;
            return m_p != start;
        }
        // A list or an object: its depth counted, strings stepped over whole. Which bracket closes
        // which is left to the parser: every byte stepped over here is parsed afterwards, as an
        // element or as the rest, and a mismatch there sends the reply to the whole reading.
        int depth = 0;
        while (m_p < m_end) {
            const char c = *m_p;
            if (c == '"') {
                const char* b = nullptr;
                const char* e = nullptr;
                bool escaped = false;
                if (!string(&b, &e, &escaped)) return false;
                continue;
            }
            ++m_p;
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0) return true;
            }
        }
        return false;
    }

private:
    const char* m_p;
    const char* m_end;
};

}  // namespace

std::optional<JsonListSplit> splitJsonList(const QByteArray& reply, QLatin1StringView key) {
    Scanner s(reply);
    s.skipSpace();
    if (!s.take('{')) return std::nullopt;
    qsizetype listBegin = -1;  // the member's '[' and the end of its ']'
    qsizetype listEnd = -1;
    JsonListSplit out;
    s.skipSpace();
    if (!s.take('}')) {
        for (;;) {
            s.skipSpace();
            const char* nameBegin = nullptr;
            const char* nameEnd = nullptr;
            bool escaped = false;
            if (!s.string(&nameBegin, &nameEnd, &escaped)) return std::nullopt;
            // A name spelt with escapes might still be the key: leave such replies to the parser.
            if (escaped) return std::nullopt;
            const bool isKey = QLatin1StringView(nameBegin, nameEnd) == key;
            s.skipSpace();
            if (!s.take(':')) return std::nullopt;
            s.skipSpace();
            if (isKey) {
                if (listBegin >= 0 || s.peek() != '[') return std::nullopt;
                listBegin = s.at(reply);
                s.take('[');
                s.skipSpace();
                if (!s.take(']')) {
                    for (;;) {
                        s.skipSpace();
                        const qsizetype begin = s.at(reply);
                        if (!s.value()) return std::nullopt;
                        out.elements.emplace_back(begin, s.at(reply));
                        s.skipSpace();
                        if (s.take(']')) break;
                        if (!s.take(',')) return std::nullopt;
                    }
                }
                listEnd = s.at(reply);
            } else if (!s.value()) {
                return std::nullopt;
            }
            s.skipSpace();
            if (s.take('}')) break;
            if (!s.take(',')) return std::nullopt;
        }
    }
    s.skipSpace();
    if (!s.atEnd() || listBegin < 0) return std::nullopt;
    out.rest.reserve(reply.size() - (listEnd - listBegin) + 2);
    out.rest.append(reply.constData(), listBegin);
    out.rest.append("[]", 2);
    out.rest.append(reply.constData() + listEnd, reply.size() - listEnd);
    return out;
}

}  // namespace kelvanto
