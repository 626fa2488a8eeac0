/*
 * Lists the keys of a nested object in text order by moving one cursor over the bytes.
 * memberKeysInOrder runs one members call inside another on the same scanner, so a callback must
 * consume exactly its member's value before the loop looks for a comma or closing brace. A failure
 * at any depth travels up as false and ends as none. Text after the top-level closing brace is not
 * looked at.
 */
#include "core/util/json_key_order.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace kelvanto::json {

namespace {

// Just enough of a JSON scanner to walk an object's members without building its values.
class KeyScanner {
public:
    explicit KeyScanner(const QByteArray& text) : m_s(text) {}

    bool take(char c) {
        skipBlanks();
        if (m_i >= m_s.size() || m_s[m_i] != c) return false;
        ++m_i;
        return true;
    }
    bool at(char c) {
        skipBlanks();
        return m_i < m_s.size() && m_s[m_i] == c;
    }

    std::optional<QString> string() {
        skipBlanks();
        if (m_i >= m_s.size() || m_s[m_i] != '"') return std::nullopt;
        const qsizetype start = m_i++;
        bool escaped = false;
        while (m_i < m_s.size()) {
            const char c = m_s[m_i++];
            if (c == '\\') {
                escaped = true;
                // Steps over the escaped character, so \" does not end the string. A backslash as
                // the last byte leaves the cursor one past the end, which is why the bounds tests
                // compare by order and not by equality.
                ++m_i;
            } else if (c == '"') {
                const QByteArray token = m_s.mid(start, m_i - start);
                if (!escaped) return QString::fromUtf8(token.mid(1, token.size() - 2));
                const QJsonDocument d = QJsonDocument::fromJson('[' + token + ']');
                if (!d.isArray() || !d.array().at(0).isString()) return std::nullopt;
                return d.array().at(0).toString();
            }
        }
        return std::nullopt;
    }

    bool skipValue() {
        skipBlanks();
        if (m_i >= m_s.size()) return false;
        const char first = m_s[m_i];
        if (first == '"') return string().has_value();
        if (first == '{' || first == '[') {
            // Both bracket kinds share one depth count, and strings are stepped over whole, so the
            // brace inside {"a":"}"} does not close the object.
            int depth = 0;
            while (m_i < m_s.size()) {
                const char c = m_s[m_i];
                if (c == '"') {
                    if (!string()) return false;
                    continue;
                }
                ++m_i;
                if (c == '{' || c == '[') ++depth;
                if ((c == '}' || c == ']') && --depth == 0) return true;
            }
            return false;
        }
        const qsizetype start = m_i;
        while (m_i < m_s.size() && !isBlank(m_s[m_i]) && m_s[m_i] != ',' && m_s[m_i] != '}' &&
               m_s[m_i] != ']')
            ++m_i;
        // False when nothing was consumed, as for the missing value in {"a":}.
        return m_i > start;
    }

    // The members of the object starting here; `onMember` reads or skips each value.
    template <typename F>
    bool members(F onMember) {
        if (!take('{')) return false;
        if (take('}')) return true;
        while (true) {
            const std::optional<QString> key = string();
            if (!key || !take(':') || !onMember(*key)) return false;
            // After a comma another key must follow, so {"a":1,} fails at the next string().
            if (take(',')) continue;
            return take('}');
        }
    }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    void skipBlanks() {
        while (m_i < m_s.size() && isBlank(m_s[m_i])) ++m_i;
    }

    // Held by reference: the text must outlive the scanner.
    const QByteArray& m_s;
    qsizetype m_i = 0;
};

}  // namespace

std::optional<QStringList> memberKeysInOrder(const QByteArray& text, const QString& member) {
    KeyScanner scanner(text);
    std::optional<QStringList> found;
    const bool read = scanner.members([&](const QString& key) {
        // at() leaves the brace in place for the inner members call to take. A namesake that holds
        // no object is skipped and does not clear keys found earlier.
        if (key != member || !scanner.at('{')) return scanner.skipValue();
        QStringList keys;
        QSet<QString> seen;
        const bool ok = scanner.members([&](const QString& inner) {
            if (!seen.contains(inner)) {
                seen.insert(inner);
                keys.append(inner);
            }
            return scanner.skipValue();
        });
        found = std::move(keys);
        return ok;
    });
    // Malformed text later in the object discards keys already found.
    if (!read) return std::nullopt;
    return found;
}

}  // namespace kelvanto::json
