#pragma once

#include <QFrame>

class QVBoxLayout;

namespace velmora {

enum class CardKind { elevated, outlined, tonal };

// A card: a rounded surface with its theme's border, holding a column of content with 16 of
// inner space. Add content to body().
class Card : public QFrame {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr, CardKind kind = CardKind::elevated);
    QVBoxLayout* body() const { return m_body; }
    // Replaces the theme's card colour with `color` (an invalid colour goes back to the theme's).
    void setCardColor(const QColor& color);

private:
    QVBoxLayout* m_body;
};

}  // namespace velmora
