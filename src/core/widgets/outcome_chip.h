#pragma once

#include "velmora_design/velmora_colors.h"

#include <QWidget>

class QPainter;

#include <optional>

namespace kelvanto {

// The outcome of a lead or deal as a tinted chip: "Won", "Lost", "Merged", "Archived", "Snoozed",
// "Promoted" or "Open". Open outcomes show nothing unless `showOpen`; a closed outcome ("won" or
// "lost") may carry its detail (such as the close reason) after the chip.
class OutcomeChip : public QWidget {
    Q_OBJECT
public:
    OutcomeChip(const QString& status, const std::optional<QString>& detail = std::nullopt,
                bool compact = false, bool showOpen = false, QWidget* parent = nullptr);

    // The label of a status (exact, case-sensitive): "won" → "Won" … anything else → "Open".
    static QString labelFor(const QString& status);
    // The icon name of a status, or empty for none.
    static QString iconFor(const QString& status);
    static velmora::ColorRole colorRoleFor(const QString& status);
    // The chip without a widget, for delegates that paint it: its size for a status and detail, and
    // the chip drawn at the left of `rect`, centred in its height (the detail cut to the rest).
    static QSize paintedSize(const QString& status, const std::optional<QString>& detail, bool compact,
                             const QFont& base);
    static void paint(QPainter& painter, const QRect& rect, const QString& status,
                      const std::optional<QString>& detail, bool compact, const QFont& base);

    bool isClosed() const;
    // Whether anything is shown (false for an open outcome without showOpen).
    bool isShown() const { return m_shown; }
    // The label as drawn (capitals when compact).
    QString labelText() const;
    // The detail as shown, or empty when none is shown.
    QString shownDetail() const;
    QColor color() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_status;
    std::optional<QString> m_detail;
    bool m_compact;
    bool m_shown;
};

}  // namespace kelvanto
