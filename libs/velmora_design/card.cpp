/*
 * Maps a card kind to the velmoraCard property, which style sheet rules can match, and lays a
 * padded column inside the frame.
 */
#include "velmora_design/card.h"

#include "velmora_design/velmora_colors.h"

#include <QVBoxLayout>

namespace velmora {

Card::Card(QWidget* parent, CardKind kind) : QFrame(parent) {
    switch (kind) {
        case CardKind::elevated:
            setProperty("velmoraCard", true);
            break;
        case CardKind::outlined:
            setProperty("velmoraCard", QLatin1String("outlined"));
            break;
        case CardKind::tonal:
            setProperty("velmoraCard", QLatin1String("tonal"));
            break;
    }
    setAttribute(Qt::WA_StyledBackground);
    m_body = new QVBoxLayout(this);
    m_body->setContentsMargins(16, 16, 16, 16);
    m_body->setSpacing(8);
}

// The selector spells velmora::Card with dashes, as Qt style sheets require for namespaces. An
// invalid colour sets an empty sheet, which drops the earlier rule.
void Card::setCardColor(const QColor& color) {
    // An own style rule for this card only; border and radius stay the theme's.
    setStyleSheet(color.isValid() ? QStringLiteral("velmora--Card { background: %1; }").arg(cssColor(color))
                                  : QString());
}

}  // namespace velmora

#include "moc_card.cpp"
