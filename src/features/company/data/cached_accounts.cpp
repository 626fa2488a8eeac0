/*
 * Combines a company's accounts figures from two caches: the readings taken from its documents and
 * the register figures inside its company entry. Readings are folded one at a time into a hash the
 * caller owns, and the finished result is then merged once with the register figures. The same
 * steps serve values read from the boxes and entries handed over in held form, which are decoded
 * here first. Damaged parts are skipped, so one bad entry does not cost the others.
 */
#include "features/company/data/cached_accounts.h"

#include "core/cache/hive_boxes.h"
#include "features/company/data/record_reading.h"

#include <QJsonObject>
#include <QJsonValue>

namespace kelvanto::cached_accounts {

namespace {

bool isMapValue(const QVariant& v) {
    return v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantHash;
}

// An entry as the box would give it: decoded from its stored bytes, invalid when damaged.
QVariant heldValue(const Box::Held& held) {
    // Without stored bytes the value itself is used. A failed decode gives an invalid value, which
    // the callers treat like a missing entry.
    if (held.stored.isEmpty()) return held.value;
    bool ok = false;
    QVariant value = decodeBoxValue(held.stored, &ok);
    return ok ? value : QVariant();
}

}  // namespace

void addReading(QHash<QString, AccountsSummary>& readings, const QVariant& stored,
                const QSet<QString>& numbers) {
    const QVariantMap entry = asStringKeyedMap(stored);
    const QString number = entry.value(QStringLiteral("companyNumber")).toString();
    // Checked before the summary is decoded, so entries of other companies cost little.
    if (!numbers.contains(number)) return;
    const QVariant summary =
        entry.contains(QStringLiteral("summary")) ? entry.value(QStringLiteral("summary")) : stored;
    if (!isMapValue(summary)) return;
    try {
        const AccountsSummary reading = AccountsSummary::fromMap(asStringKeyedMap(summary));
        const auto it = readings.find(number);
        // The first reading is merged into an empty summary instead of being inserted directly, so
        // it goes through the same merge as the later ones.
        if (it == readings.end())
            readings.insert(number, AccountsSummary().mergeWith(reading));
        else
            *it = it->mergeWith(reading);
    } catch (const RecordTypeError&) {
        // A damaged reading is skipped; the others still count.
    }
}

// Either side may be missing: the other is then returned unchanged, and with neither the result is
// empty. Register figures that are absent, not an object or damaged count as missing.
std::optional<AccountsSummary> joined(const QVariant& companyEntry,
                                      const std::optional<AccountsSummary>& readings) {
    std::optional<AccountsSummary> registered;
    if (companyEntry.isValid()) {
        const QVariant value = asStringKeyedMap(companyEntry).value(QStringLiteral("accounts"));
        if (value.isValid() && !value.isNull()) {
            const QJsonValue part = QJsonValue::fromVariant(value);
            if (part.isObject()) {
                try {
                    registered = AccountsSummary::fromJson(part.toObject());
                } catch (const RecordTypeError&) {
                }
            }
        }
    }
    if (!registered) return readings;
    if (!readings) return registered;
    return registered->mergeWith(*readings);
}

QHash<QString, AccountsSummary> joinedFromHeld(const QSet<QString>& numbers,
                                               const std::vector<Box::Held>& companies,
                                               const std::vector<Box::Held>& parsedReadings) {
    QHash<QString, AccountsSummary> readings;
    // All readings are folded in before any company is joined, because each company is merged with
    // its readings once, in the loop below.
    for (const Box::Held& held : parsedReadings) addReading(readings, heldValue(held), numbers);
    QHash<QString, AccountsSummary> out;
    for (const Box::Held& held : companies) {
        const QString number = held.key.toString();
        if (!numbers.contains(number)) continue;
        const auto reading = readings.constFind(number);
        std::optional<AccountsSummary> full =
            joined(heldValue(held),
                   reading == readings.constEnd() ? std::nullopt : std::optional<AccountsSummary>(*reading));
        // A company with neither register figures nor readings is left out instead of getting an
        // empty summary.
        if (full) out.insert(number, std::move(*full));
    }
    // Companies with readings but no entry of their own.
    for (auto it = readings.cbegin(); it != readings.cend(); ++it)
        if (!out.contains(it.key())) out.insert(it.key(), *it);
    return out;
}

}  // namespace kelvanto::cached_accounts
