/*
 * Looks up descriptions in one table shared by the whole program. ensureLoaded has to run before
 * describe, which finds nothing until a load has taken place; labelled then falls back to the bare
 * code. loadFromJson replaces the whole table, whichever source the text comes from.
 */
#include "core/sic_codes.h"

#include "core/util/json_read.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace kelvanto {

namespace {
struct Table {
    bool loaded = false;
    QHash<QString, QString> codes;
};
Table& table() {
    static Table t;
    return t;
}
}  // namespace

void SicCodes::loadFromJson(const QByteArray& json) {
    Table& t = table();
    t.codes.clear();
    // Set before parsing, so a missing or malformed asset counts as loaded with an empty table and
    // ensureLoaded does not read it again.
    t.loaded = true;
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject()) return;
    const QJsonObject obj = doc.object();
    t.codes.reserve(obj.size());
    for (auto it = obj.begin(); it != obj.end(); ++it) t.codes.insert(it.key(), json::valueText(it.value()));
}

void SicCodes::ensureLoaded() {
    if (table().loaded) return;
    QFile f(QStringLiteral(":/assets/sic_codes.json"));
    loadFromJson(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
}

bool SicCodes::isLoaded() { return table().loaded; }

void SicCodes::resetForTests() { table() = Table{}; }

std::optional<QString> SicCodes::describe(const QString& code) {
    const Table& t = table();
    if (!t.loaded) return std::nullopt;
    const QString trimmed = code.trimmed();
    // The exact code goes first, so an entry written with its zeros wins over the looser forms
    // below.
    if (auto it = t.codes.constFind(trimmed); it != t.codes.constEnd()) return *it;
    static const QRegularExpression leadingZeros(QStringLiteral("^0+"));
    // "01110" is tried as "1110" here, for a table key without the zero.
    const QString stripped = QString(trimmed).remove(leadingZeros);
    if (auto it = t.codes.constFind(stripped); it != t.codes.constEnd()) return *it;
    // The opposite case: "1110" is tried as "01110", for a code that lost its leading zero.
    if (trimmed.size() == 4) {
        if (auto it = t.codes.constFind(QLatin1Char('0') + trimmed); it != t.codes.constEnd()) return *it;
    }
    return std::nullopt;
}

QString SicCodes::labelled(const QString& code) {
    const auto d = describe(code);
    return d ? code + QStringLiteral(" — ") + *d : code;
}

}  // namespace kelvanto
