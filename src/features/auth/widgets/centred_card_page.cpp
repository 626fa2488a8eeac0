#include "features/auth/widgets/centred_card_page.h"

#include "velmora_design/card.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kelvanto {

CentredCardPage::CentredCardPage(int maxWidth, QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);

    auto* canvas = new QWidget(this);
    canvas->setProperty("velmoraTransparent", true);
    auto* column = new QVBoxLayout(canvas);
    column->setContentsMargins(24, 24, 24, 24);
    auto* row = new QHBoxLayout();

    m_card = new velmora::Card(canvas);
    m_card->setMaximumWidth(maxWidth);
    m_card->setMinimumWidth(qMin(maxWidth, 280));
    m_card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    m_card->body()->setContentsMargins(32, 32, 32, 28);
    m_card->body()->setSpacing(0);

    // The card grows up to its maximum width; what is left goes to the space on either side,
    // and the space above and below keeps it in the middle.
    row->addStretch(1);
    row->addWidget(m_card, 1000);
    row->addStretch(1);
    column->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    setWidget(canvas);
}

QVBoxLayout* CentredCardPage::body() const {
    return m_card->body();
}

}  // namespace kelvanto

#include "moc_centred_card_page.cpp"
