/*
 * Builds a placeholder card in one pass in the constructor: a scroll area holds a page, and the
 * page holds the card between stretches that centre it both ways. The icon and title are there in
 * every case, while the message, the points and the button are left out together with the spacing
 * above them, so a short card shows no gaps. Nothing is rebuilt later; other content needs a new
 * widget.
 */
#include "core/widgets/empty_state.h"

#include "velmora_design/card.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

EmptyState::EmptyState(const QString& icon, const QString& title, const QString& message,
                       const QStringList& bullets, const std::optional<QString>& actionLabel,
                       std::function<void()> onAction, QWidget* parent)
    : QWidget(parent), m_title(title) {
    setObjectName(QStringLiteral("emptyState"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // The page fills the viewport, which gives its stretches room to centre the card; when the
    // card needs more height than that, the page scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    // Without a parent for now: the scroll area takes ownership in setWidget at the end.
    auto* page = new QWidget();
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(32, 32, 32, 32);
    pageLayout->addStretch();

    auto* card = new Card(page);
    card->setMaximumWidth(420);
    // Maximum keeps the card from growing past the height it needs, and height-for-width lets the
    // layout ask for that height again when a narrower card wraps its text onto more lines.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    policy.setHeightForWidth(true);
    card->setSizePolicy(policy);
    QVBoxLayout* col = card->body();
    col->setContentsMargins(28, 28, 28, 28);
    col->setSpacing(0);

    col->addWidget(new IconLabel(icon, 64, ColorRole::primary, card), 0, Qt::AlignHCenter);
    col->addSpacing(20);
    auto* titleLabel = makeLabel(title, TextStyle::titleLarge, "onSurface", card);
    titleLabel->setObjectName(QStringLiteral("emptyStateTitle"));
    titleLabel->setAlignment(Qt::AlignHCenter);
    titleLabel->setWordWrap(true);
    col->addWidget(titleLabel);

    if (!message.isEmpty()) {
        col->addSpacing(10);
        auto* messageLabel = makeLabel(message, TextStyle::bodyMedium, "onSurfaceVariant", card);
        messageLabel->setObjectName(QStringLiteral("emptyStateMessage"));
        messageLabel->setAlignment(Qt::AlignHCenter);
        messageLabel->setWordWrap(true);
        col->addWidget(messageLabel);
    }

    if (!bullets.isEmpty()) {
        col->addSpacing(16);
        for (const QString& bullet : bullets) {
            auto* row = new QHBoxLayout();
            row->setSpacing(8);
            // Aligned to the top, so the tick stays beside the first line when the point wraps.
            row->addWidget(
                new IconLabel(QStringLiteral("check_circle_outline"), 16, ColorRole::primary, card), 0,
                Qt::AlignTop);
            auto* text = makeLabel(bullet, TextStyle::bodySmall, "onSurface", card);
            text->setWordWrap(true);
            row->addWidget(text, 1);
            col->addLayout(row);
            col->addSpacing(6);
        }
    }

    // An empty std::function throws when called, so a label without a handler makes no button and
    // m_action stays null.
    if (onAction && actionLabel) {
        col->addSpacing(20);
        m_action = makeButton(*actionLabel, ButtonKind::filled, QStringLiteral("add"), card);
        m_action->setObjectName(QStringLiteral("emptyStateAction"));
        connect(m_action, &QPushButton::clicked, this, [onAction] { onAction(); });
        col->addWidget(m_action, 0, Qt::AlignHCenter);
    }

    // Centred by stretches, not by alignment: an aligned item gets its one-line height, so a title
    // that wraps to a second line would be cut off.
    auto* centre = new QHBoxLayout();
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addStretch(1);
    centre->addWidget(card, 0);
    centre->addStretch(1);
    pageLayout->addLayout(centre);
    pageLayout->addStretch();
    scroll->setWidget(page);
}

// Empty message, points, label and handler leave just the icon and the title on the card.
EmptyState* EmptyState::makeDefault(QWidget* parent) {
    return new EmptyState(QStringLiteral("inbox"), QStringLiteral("Nothing here yet"), {}, {}, std::nullopt,
                          {}, parent);
}

}  // namespace kelvanto

#include "moc_empty_state.cpp"
