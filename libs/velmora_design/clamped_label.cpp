/*
 * Breaks a text into a limited number of lines for the current width and hands them to QLabel
 * already joined by newlines. The full text is kept apart from the shown one, so a new width or
 * font wraps from the original again. Size hints are measured on the full text too, not on what is
 * displayed.
 */
#include "velmora_design/clamped_label.h"

#include "velmora_design/list_row_paint.h"
#include "velmora_design/velmora_kit.h"

#include <QEvent>

namespace velmora {

ClampedLabel::ClampedLabel(const QString& text, int maxLines, QWidget* parent)
    : QLabel(parent), m_full(text), m_maxLines(qMax(1, maxLines)) {
    setTextFormat(Qt::PlainText);
    // The lines are broken here, not by the label: it draws them as given.
    setWordWrap(false);
    // Ignored lets a layout make the label narrower than its text; the height then follows from
    // the width given.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    refresh();
}

void ClampedLabel::setFullText(const QString& text) {
    m_full = text;
    // The new text may need another height even if the label ends up showing the same lines.
    updateGeometry();
    refresh();
}

int ClampedLabel::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    const int lines =
        qMax(1, wrappedLineCount(m_full, font(), qMax(1, width - m.left() - m.right()), m_maxLines));
    // An empty text still takes one line: with a line spacing of 18 and no margins, three lines
    // give 54 and none gives 18.
    return lines * fontMetrics().lineSpacing() + m.top() + m.bottom();
}

QSize ClampedLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + 8, fontMetrics().lineSpacing()};
}

QSize ClampedLabel::sizeHint() const {
    const int width = fontMetrics().horizontalAdvance(m_full) + 2;
    return {width, heightForWidth(width)};
}

void ClampedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refresh();
}

void ClampedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
        refresh();
    }
}

void ClampedLabel::refresh() {
    const int width = contentsRect().width();
    // Without a width yet, the text stays whole as a single entry; the next resize wraps it.
    const QStringList lines =
        width > 0 ? wrappedLines(m_full, font(), width, m_maxLines) : QStringList{m_full};
    m_shownLines = int(lines.size());
    const QString shown = lines.join(QLatin1Char('\n'));
    // Setting an unchanged text again would only ask for needless layout work.
    if (shown != text()) QLabel::setText(shown);
    // Cut when the last line shown is not the text's own end (a text may end in "…" itself).
    const bool cut = lines.isEmpty() ? !m_full.isEmpty() : !m_full.trimmed().endsWith(lines.last().trimmed());
    setToolTip(cut ? plainToolTip(m_full) : QString());
}

}  // namespace velmora

#include "moc_clamped_label.cpp"
