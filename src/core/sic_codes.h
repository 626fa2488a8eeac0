#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace kelvanto {

// SIC code → description, from the asset "assets/sic_codes.json"; tolerant of blanks and
// leading zeros.
class SicCodes {
public:
    static void ensureLoaded();
    static bool isLoaded();
    static std::optional<QString> describe(const QString& code);
    // "62012 — Business and domestic software development", or the code alone.
    static QString labelled(const QString& code);
    // Tests: load from other JSON text, or forget the table.
    static void loadFromJson(const QByteArray& json);
    static void resetForTests();
};

}  // namespace kelvanto
