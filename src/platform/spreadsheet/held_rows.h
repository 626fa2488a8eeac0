#pragma once

#include "platform/spreadsheet/spreadsheet_error.h"

#include <QString>

#include <optional>

namespace kelvanto {

// The memory the rows of a sheet being read will take, counted as they grow, against the limits
// (SpreadsheetLimits::maxHeldBytes and the ratio to the file's bytes). A cell costs its place in
// a row, whether it holds a text or is padding, and a text costs its characters once, however
// many cells share it.
class HeldRows {
public:
    // What a string takes beyond its characters (header and allocation), and a cell's place.
    static constexpr qint64 kTextOverhead = 32;
    static constexpr qint64 kListPlace = sizeof(QString);

    explicit HeldRows(const SpreadsheetLimits& limits) : m_limits(limits) {}

    static qint64 textBytes(qsizetype length) { return 2 * qint64(length) + kTextOverhead; }
    // A text just made for the rows; one shared with other cells costs nothing more.
    void addText(const QString& text) {
        if (text.isDetached()) m_texts += textBytes(text.size());
    }
    void addBytes(qint64 bytes) { m_texts += bytes; }
    // Rows padded to one width: `rows` rows of `columns` places (and a row's own list each).
    void setGrid(qint64 rows, qint64 columns) { m_grid = rows * (columns + 1) * kListPlace; }
    qint64 bytes() const { return m_grid + m_texts; }

    // "1536 MB", "4 KB", "512 bytes": a bound as people read it.
    static QString sizeText(qint64 bytes) {
        if (bytes >= (1 << 20)) return QStringLiteral("%1 MB").arg(bytes >> 20);
        if (bytes >= (1 << 10)) return QStringLiteral("%1 KB").arg(bytes >> 10);
        return QStringLiteral("%1 bytes").arg(bytes);
    }

    // Why the rows cannot be held, or none: more than maxHeldBytes, or (when `dataBytes` is given:
    // the bytes the file gave for them so far, expanded) far more than the data they came from.
    std::optional<QString> pastLimit(std::optional<qint64> dataBytes = std::nullopt) const {
        const qint64 held = bytes();
        if (held > m_limits.maxHeldBytes)
            return QStringLiteral("its rows would take more than %1 of memory")
                .arg(sizeText(m_limits.maxHeldBytes));
        if (dataBytes && held > m_limits.heldFloorBytes && held / m_limits.maxHeldRatio > *dataBytes)
            return QStringLiteral("its few values are spread over far too many empty cells");
        return std::nullopt;
    }

private:
    SpreadsheetLimits m_limits;
    qint64 m_grid = 0;
    qint64 m_texts = 0;
};

}  // namespace kelvanto
