#pragma once

#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QFont>
#include <QLineF>
#include <QtGlobal>

class QListView;
class QPainter;
class QRect;
class QStyleOptionViewItem;

namespace velmora {

// A list view whose rows a delegate paints: smooth pixel scrolling, no horizontal bar, no selection
// or editing, no frame, hover tracked, and the surface below showing through.
void setUpPaintedList(QListView* view);

// The background of a painted list row: odd rows tinted with the container colour at
// stripeAlpha, and the faint hover wash over it.
void paintListRowBackground(QPainter* p, const QStyleOptionViewItem& option, int row, qreal stripeAlpha);

// A horizontal or vertical line `width` wide (thinner than a device pixel), in `color`: the one row
// or column of device pixels at the opacity a stroke of that width gives it, filled directly.
// Stroking such a line costs far more (half a millisecond for one across a wide window, whose
// spans Qt also hands to its thread pool). Any other line, or one a device pixel wide or more, is
// stroked as usual.
void paintHairline(QPainter& p, const QLineF& line, qreal width, const QColor& color);

// The font of a text style (size and weight as the theme's type scale gives them), on `base`.
QFont textStyleFont(const QFont& base, TextStyle style);

// Draws `text` in `rect` wrapped at word boundaries (anywhere in a long word) on at most `maxLines`
// lines of `font`'s height, the last line cut with "…" when the text goes on. The pen is the
// caller's. Returns the number of lines drawn.
int drawWrappedText(QPainter& p, const QRect& rect, const QString& text, const QFont& font, int maxLines);
// The lines drawWrappedText draws, as texts (for painters that keep them, such as QStaticText).
QStringList wrappedLines(const QString& text, const QFont& font, int width, int maxLines);
// How many lines (0 for an empty text, at most `maxLines`) drawWrappedText takes at `width`.
int wrappedLineCount(const QString& text, const QFont& font, int width, int maxLines);

// A push button drawn by a delegate, looking as the kit's button of the same kind.
struct PaintedButtonState {
    bool enabled = true;
    bool hovered = false;
    bool focused = false;  // a ring round it shows the keyboard's choice
};
QSize paintedButtonSize(const QString& text, const QString& iconName, ButtonKind kind, const QFont& base);
void paintButton(QPainter& p, const QRect& rect, const QString& text, const QString& iconName,
                 ButtonKind kind, const PaintedButtonState& state, const QFont& base);

}  // namespace velmora
