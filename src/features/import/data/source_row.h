#pragma once

#include <QString>

namespace kelvanto {

// One row of the picked sheet, reduced to the chosen columns; each text trimmed, empty when its
// column is not chosen or the row is too short.
struct SourceRow {
    QString name;
    QString technology;
    QString region;

    bool operator==(const SourceRow&) const = default;
};

}  // namespace kelvanto
