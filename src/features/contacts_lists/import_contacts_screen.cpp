/*
 * Lays out a placeholder page: a top bar with a back button, and below it an empty-state message
 * that takes all the remaining height. The list id is kept and handed back by its getter, but no
 * list is read and no request is sent.
 */
#include "features/contacts_lists/import_contacts_screen.h"

#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/widgets/empty_state.h"
#include "velmora_design/velmora_kit.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

ImportContactsScreen::ImportContactsScreen(std::optional<qint64> listId, QWidget* parent)
    : QWidget(parent), m_listId(listId) {
    setObjectName(QStringLiteral("importContactsScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* bar = new TopBar(QStringLiteral("Import contacts"), this);
    auto* back = velmora::makeIconButton(QStringLiteral("arrow_back"), QStringLiteral("Back"), 24);
    back->setObjectName(QStringLiteral("backButton"));
    connect(back, &QToolButton::clicked, this, [this] {
        // Pops only while this page is the navigator's current one. A late or repeated click, once
        // another page is current, would otherwise pop that page instead.
        if (Navigator* nav = Navigator::of(this); nav && nav->current() == this) nav->pop();
    });
    bar->setLeading(back);
    col->addWidget(bar);
    col->addWidget(
        new EmptyState(QStringLiteral("upload_file"), QStringLiteral("Import contacts"),
                       QStringLiteral("Importing contacts from a spreadsheet is not in this build yet."), {},
                       std::nullopt, {}, this),
        1);
}

}  // namespace kelvanto

#include "moc_import_contacts_screen.cpp"
