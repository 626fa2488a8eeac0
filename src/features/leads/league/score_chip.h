#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace kelvanto {

// A 0–100 engagement score as a rounded chip whose colour deepens with the score.
class ScoreChip : public QWidget {
    Q_OBJECT
public:
    ScoreChip(qint64 score, bool compact, QWidget* parent = nullptr);

    qint64 score() const { return m_score; }
    bool isCompact() const { return m_compact; }
    QSize sizeHint() const override;

    // From the highest surface container colour at 0 (or below) to the primary container colour at
    // 100 (or above), in a straight blend.
    // (The high-contrast theme keeps the container colour at every score.)
    static QColor background(qint64 score);
    // The score's colour on that chip.
    static QColor foreground();
    // The chip's size for a score, and the chip drawn into `rect` (the board's and the league's
    // delegates paint it without a widget).
    static QSize sizeFor(qint64 score, bool compact, const QFont& base);
    static void paint(QPainter& painter, const QRectF& rect, qint64 score, bool compact, const QFont& base);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    qint64 m_score;
    bool m_compact;
};

}  // namespace kelvanto
