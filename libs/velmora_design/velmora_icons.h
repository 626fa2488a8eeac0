#pragma once

#include "velmora_design/velmora_colors.h"

#include <QIcon>
#include <QWidget>

#include <optional>

namespace velmora {

// Material icons by name ("wifi_off", "inbox", "help_outline"…), drawn from the icon font that
// ships inside this library, so they look the same on every computer.

// The family name of the bundled icon font (loaded on first use).
QString iconFontFamily();
// The glyph of an icon name, or 0 when the font has no such icon.
char32_t iconCodepoint(const QString& name);

// An icon drawn in the current theme's `role` colour; it follows theme switches on its own.
QIcon icon(const QString& name, ColorRole role = ColorRole::onSurfaceVariant);
// An icon drawn in one fixed colour.
QIcon icon(const QString& name, const QColor& color);

// A glyph shown at a fixed logical size in a theme colour (or a fixed colour).
class IconLabel : public QWidget {
    Q_OBJECT
public:
    explicit IconLabel(const QString& name, int size = 24, ColorRole role = ColorRole::onSurfaceVariant,
                       QWidget* parent = nullptr);

    QString iconName() const { return m_name; }
    void setIconName(const QString& name);
    int iconSize() const { return m_size; }
    void setIconSize(int size);
    ColorRole role() const { return m_role; }
    void setRole(ColorRole role);
    // A fixed colour overrides the role; an invalid colour goes back to the role.
    void setColor(const QColor& color);
    // The colour the glyph is drawn in right now.
    QColor effectiveColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_name;
    int m_size;
    ColorRole m_role;
    QColor m_fixed;
};

// Draws a glyph centred in `rect` (used by widgets that paint themselves).
void paintIcon(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color);

}  // namespace velmora
