#pragma once

#include "core/util/parallel_for.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLatin1StringView>
#include <QList>

#include <atomic>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace kelvanto {

// A reply object taken apart around one member that holds a long list, so the list's elements can
// be parsed on several threads: the reply with that member's list emptied ("[]"), and each element
// as a byte range of the reply.
struct JsonListSplit {
    QByteArray rest;
    std::vector<std::pair<qsizetype, qsizetype>> elements;  // [begin, end) in the reply
};

// Scans `reply` for a top-level object whose member `key` is a list. None when the reply is not an
// object, the member is absent, not a list, named twice or named with escapes, or the scan finds
// the text malformed: the caller then parses the reply whole, which reports what is wrong as it
// always has. The elements themselves are only delimited here, not checked.
std::optional<JsonListSplit> splitJsonList(const QByteArray& reply, QLatin1StringView key);

// Parses each element of `elements` (ranges of `reply`) as an object and reads it with `read`, on
// several threads at once, in order. None when any element is not an object or its reading throws:
// the caller reads the reply whole then, and reports the first fault as it always has.
template <typename F>
auto readJsonListElements(const QByteArray& reply,
                          const std::vector<std::pair<qsizetype, qsizetype>>& elements, F read)
    -> std::optional<QList<std::invoke_result_t<F, const QJsonObject&>>> {
    using Element = std::invoke_result_t<F, const QJsonObject&>;
    QList<Element> out(qsizetype(elements.size()));
    std::atomic<bool> faulty{false};
    Element* into = out.data();
    parallelFor(
        elements.size(),
        [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end && !faulty.load(std::memory_order_relaxed); ++i) {
                const auto [from, to] = elements[i];
                QJsonParseError error;
                const QJsonDocument doc = QJsonDocument::fromJson(
                    QByteArray::fromRawData(reply.constData() + from, to - from), &error);
                if (error.error != QJsonParseError::NoError || !doc.isObject()) {
                    faulty = true;
                    return;
                }
                try {
                    into[i] = read(doc.object());
                } catch (...) {
                    faulty = true;
                    return;
                }
            }
        },
        512);
    if (faulty) return std::nullopt;
    return out;
}

}  // namespace kelvanto
