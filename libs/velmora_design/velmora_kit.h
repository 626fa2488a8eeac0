#pragma once

#include "velmora_design/velmora_themes.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace velmora {

// Small factories for the kit's basic pieces, so every screen builds them the same way.

enum class ButtonKind { outlined, filled, tonal, text, danger };

// A push button of `kind`, optionally with a leading icon (an icon name of velmora_icons.h).
QPushButton* makeButton(const QString& text, ButtonKind kind = ButtonKind::outlined,
                        const QString& iconName = {}, QWidget* parent = nullptr);
// A flat icon button with a tooltip; `iconSize` in logical pixels.
QToolButton* makeIconButton(const QString& iconName, const QString& toolTip, int iconSize = 20,
                            QWidget* parent = nullptr);
// Recolours the icons of kit buttons (made by makeButton or makeIconButton) in `widget` and below it
// for a top bar, whose colour is navy or black in some themes. Top bars call it for what they hold.
// A button toned "success" or "error" (setTone) keeps that tone, in the bar's shade of it.
void placeOnAppBar(QWidget* widget);
// A plain-text label in a text style and (optionally) a tone ("primary", "onSurfaceVariant"…).
// Outside text is safe here: the label never interprets rich text.
QLabel* makeLabel(const QString& text, TextStyle style = TextStyle::bodyMedium, const char* tone = nullptr,
                  QWidget* parent = nullptr);
// A tooltip that shows `text` exactly as written (outside text can never turn into markup).
QString plainToolTip(const QString& text);

// A horizontal divider line in the theme's divider colour.
QFrame* makeDivider(QWidget* parent = nullptr);

// A one-line plain-text label that cuts its text with an ellipsis when it has too little room
// (the full text is then its tooltip).
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    QString fullText() const { return m_full; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    QString m_full;
};

}  // namespace velmora
