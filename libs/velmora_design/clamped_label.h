#pragma once

#include <QLabel>

namespace velmora {

// A plain-text label that wraps its text at word boundaries on at most `maxLines` lines and cuts
// the last one with an ellipsis when the text goes on (the full text is then its tooltip).
class ClampedLabel : public QLabel {
    Q_OBJECT
public:
    ClampedLabel(const QString& text, int maxLines, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    QString fullText() const { return m_full; }
    // The lines shown at the label's width.
    int shownLines() const { return m_shownLines; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    QString m_full;
    int m_maxLines;
    int m_shownLines = 0;
};

}  // namespace velmora
