/*
 * Fills a widget the caller supplies with a top bar, a back button and one centred text;
 * LeadDetailScreen passes itself as that widget.
 */
#include "features/leads/lead_detail_screen.h"

#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "velmora_design/velmora_kit.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

QWidget* makeNotYetPage(const QString& title, const QString& text, QWidget* page) {
    page->setAttribute(Qt::WA_StyledBackground, true);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    auto* bar = new TopBar(title, page);
    auto* back = velmora::makeIconButton(QStringLiteral("arrow_back"), QStringLiteral("Back"), 24);
    back->setObjectName(QStringLiteral("backButton"));
    QObject::connect(back, &QToolButton::clicked, page, [page] {
        // Pops only while this page is the current one, so a second click cannot take away the
        // page beneath it.
        if (Navigator* nav = Navigator::of(page); nav && nav->current() == page) nav->pop();
    });
    bar->setLeading(back);
    col->addWidget(bar);
    // Stretch 1 above and 2 below: with 300 pixels spare, 100 go above the text and 200 below.
    col->addStretch(1);
    auto* label = velmora::makeLabel(text, velmora::TextStyle::bodyMedium, "onSurfaceVariant", page);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    col->addWidget(label);
    col->addStretch(2);
    return page;
}

LeadDetailScreen::LeadDetailScreen(Lead lead, QWidget* parent) : QWidget(parent), m_lead(std::move(lead)) {
    setObjectName(QStringLiteral("leadDetailScreen"));
    // The title comes from m_lead, because `lead` was already moved from in the initialiser list.
    makeNotYetPage(m_lead.title, QStringLiteral("The lead page is not available in this build yet."), this);
}

}  // namespace kelvanto

#include "moc_lead_detail_screen.cpp"
