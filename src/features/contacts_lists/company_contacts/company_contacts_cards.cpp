// Company Contacts' company cards: the painted rows, the cards opened over them (kept while what
// they show is unchanged), and the clicks on a row.
#include "core/company_status_info.h"
#include "core/diagnostics/spawn.h"
#include "core/nav/screen_openers.h"
#include "core/widgets/contact_group_card.h"
#include "features/contacts_lists/company_contacts/company_contacts_screen.h"
#include "features/contacts_lists/company_contacts/held_contact_row.h"
#include "features/contacts_lists/widgets/company_cards_model.h"
#include "features/contacts_lists/widgets/opened_group_card.h"
#include "velmora_design/fixed_colors.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QHBoxLayout>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>

namespace kelvanto {

namespace {

using namespace Qt::StringLiterals;
using velmora::ColorRole;
using velmora::VelmoraThemes;

const QString kCardsSource = u"Company Contacts"_s;

// One selection key for each contact, in the order of the company's rows. The controller counts
// these keys to tell none, some and all apart.
QStringList keysOf(const CompanyWithContacts& company) {
    QStringList keys;
    keys.reserve(company.contacts.size());
    for (const CompanyContactRow& r : company.contacts)
        keys.append(CompanyContactsController::keyOf(company.companyNumber, r.email));
    return keys;
}

}  // namespace

void CompanyContactsScreen::renderCards(const QList<CompanyWithContacts>& shown) {
    // The rows, then the opened cards over theirs. A card is built again only when what it shows
    // changed: the same companies keep their rows and the cards over them, and after a model reset
    // (which deletes every row widget) a kept card moves to a new holder with its state.
    CompanyCardsModel::SelectionOf selection;
    // Outside selection mode the function stays empty, so the model gets no selection state to ask
    // for.
    if (m_controller->isSelecting())
        selection = [this](const CompanyWithContacts& company) {
            return m_controller->selectionState(keysOf(company));
        };
    // Moving a card to another parent takes the keyboard focus from it, so the focused widget
    // inside a card is remembered here and given focus again after the cards are placed. It is
    // held weakly because its card may not be kept.
    QPointer<QWidget> focused;
    if (!m_model->updateCompanies(shown, selection)) {
        QWidget* focus = window()->focusWidget();
        for (const OpenedCard& o : std::as_const(m_cards)) {
            if (!o.card) continue;
            if (focus && o.card->isAncestorOf(focus)) focused = focus;
            // Moved out of its row before setCompanies resets the model; left there, the card
            // would be deleted along with the row's widget.
            o.card->setParent(m_stash);
        }
        m_model->setCompanies(shown, selection);
    }
    // From here `before` holds the cards not yet dealt with. Each one kept or replaced is taken
    // out, so what remains after the loop has to be closed.
    QHash<QString, OpenedCard> before = std::exchange(m_cards, {});
    for (const QString& number : std::as_const(m_openCards)) {
        const int row = m_model->rowOf(number);
        // The number stays in m_openCards, so the card opens again once a changed filter shows its
        // company.
        if (row < 0) continue;
        const CompanyWithContacts& company = m_model->companies()[row];
        const QModelIndex index = m_model->index(row);
        const auto kept = before.find(number);
        if (kept != before.end() && kept->card && kept->shows(describe(company))) {
            // Only a stashed card needs a new holder. One that stayed over its row is already in
            // place, and is just entered in m_cards again.
            if (kept->card->parentWidget() == m_stash)
                m_list->setIndexWidget(index, placeOpenedCard(kept->card, u"openedCompanyCard"_s));
            m_cards.insert(number, *kept);
            before.erase(kept);
            continue;
        }
        // Over its row the old card's holder is deleted by the view when the new one replaces it.
        if (kept != before.end()) {
            // A stashed card has no row widget around it for the view to delete, so it is deleted
            // here.
            if (kept->card && kept->card->parentWidget() == m_stash) kept->card->deleteLater();
            before.erase(kept);
        }
        m_list->setIndexWidget(index, buildCard(company));
    }
    // Cards closed since, or whose company is no longer shown.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!it->card) continue;
        // A card still over its row goes by clearing the row's widget, which makes the view delete
        // the holder. Stashed cards, and those without a row, are deleted directly.
        const int row = m_model->rowOf(it.key());
        if (row >= 0 && it->card->parentWidget() != m_stash)
            m_list->setIndexWidget(m_model->index(row), nullptr);
        else
            it->card->deleteLater();
    }
    if (focused) focused->setFocus();
    // Opened and closed cards differ in height, so the list must measure its rows again; with none
    // open and none just closed this is skipped.
    if (!m_openCards.isEmpty() || !before.isEmpty()) m_list->doItemsLayout();
}

// Records what a card built now would show: the company, the selection mode, the selected keys and
// the theme. renderCards holds it against the kept card, so anything new that buildCard draws from
// must be recorded here too. `card` is left unset for buildCard to fill in.
CompanyContactsScreen::OpenedCard CompanyContactsScreen::describe(const CompanyWithContacts& company) const {
    OpenedCard o;
    o.company = company;
    o.selecting = m_controller->isSelecting();
    if (o.selecting)
        for (const QString& key : keysOf(company))
            if (m_controller->isSelected(key)) o.selected.append(key);
    o.theme = m_theme;
    return o;
}

// Builds the card with its contact rows and the button for opening the company, enters it in
// m_cards and returns the holder, not the card. The callbacks capture the number by value, because
// `company` refers into the model's list, which a later render may replace.
QWidget* CompanyContactsScreen::buildCard(const CompanyWithContacts& company) {
    const QString number = company.companyNumber;
    QList<QWidget*> rows;
    for (const CompanyContactRow& r : company.contacts)
        rows.append(new HeldContactRow(*m_controller, number, r, [this, number, email = r.email] {
            spawn(newListFor(number, email), kCardsSource);
        }));
    auto* open = velmora::makeButton(u"Open company"_s, velmora::ButtonKind::text, u"open_in_new"_s);
    open->setObjectName(u"openCompany"_s);
    connect(open, &QPushButton::clicked, this, [this, number] { openCompany(this, number); });
    auto* openRow = new QWidget;
    auto* openLayout = new QHBoxLayout(openRow);
    openLayout->setContentsMargins(0, 0, 0, 0);
    openLayout->addWidget(open);
    openLayout->addStretch(1);
    rows.append(openRow);

    ContactGroupCard::Options o;
    o.title = company.displayName();
    o.subtitle = CompanyCardsModel::subtitleOf(company);
    o.count = int(company.contacts.size());
    o.initiallyExpanded = true;
    o.collapseAbove = 0;
    o.onTap = [this, number] { closeCard(number); };
    const std::optional<QColor> tint =
        CompanyStatusInfo::of(company.companyStatus).tint(VelmoraThemes::color(ColorRole::error));
    if (tint) {
        // The tint over the card's own colour, as the closed card paints it.
        o.color =
            velmora::blendOver(*tint, tint->alphaF(), VelmoraThemes::color(ColorRole::surfaceContainerLow));
    }
    if (m_controller->isSelecting()) {
        const QStringList keys = keysOf(company);
        o.selected = m_controller->selectionState(keys);
        // The new state passed in is ignored: toggleAll works it out from the keys, so a partly
        // selected card becomes fully selected.
        o.onSelected = [this, keys](bool) { m_controller->toggleAll(keys); };
    }
    auto* card = new ContactGroupCard(o, rows);
    QWidget* holder =
        holdOpenedCard(card, u"openedCompanyCard"_s, this, [this, number] { closeCard(number); });
    // Described with the state the card was built from, so the next render can tell whether it
    // still holds.
    OpenedCard opened = describe(company);
    opened.card = card;
    m_cards.insert(number, opened);
    return holder;
}

// A company without an opened card passes a null card on, as value() then gives a default entry.
int CompanyContactsScreen::openHeight(const QString& companyNumber) const {
    return openedCardHeight(m_cards.value(companyNumber).card.data(), m_list);
}

void CompanyContactsScreen::openCard(const QString& companyNumber) {
    // A number may stand in the list only once: closeCard removes a single entry, so a double
    // would keep the card open.
    if (m_openCards.contains(companyNumber)) return;
    m_openCards.append(companyNumber);
    render();
}

// The click that leads here can come from the card itself, and a render deletes that card. The
// render is therefore asked for through scheduleRender, while openCard, called from the painted
// row, renders directly.
void CompanyContactsScreen::closeCard(const QString& companyNumber) {
    if (!m_openCards.removeOne(companyNumber)) return;
    scheduleRender();
}

// Null when the company has no opened card, or when its card has been deleted since.
ContactGroupCard* CompanyContactsScreen::openedCard(const QString& companyNumber) const {
    return m_cards.value(companyNumber).card.data();
}

// Closed cards are painted and have no child widgets to click, so a left release on the viewport
// is matched to a part of the row here. Handled releases return true and go no further; other
// buttons, empty space and Part::none go on to the base class.
bool CompanyContactsScreen::eventFilter(QObject* watched, QEvent* event) {
    if (m_list && watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint pos = e->position().toPoint();
        const QModelIndex index = m_list->indexAt(pos);
        if (e->button() == Qt::LeftButton && index.isValid()) {
            QStyleOptionViewItem option;
            option.rect = m_list->visualRect(index);
            // Taken as a copy before acting, since openCard renders and may reset the model, after
            // which the index no longer counts.
            const QString number = index.data(CompanyCardsModel::CompanyNumberRole).toString();
            switch (HeldCompanyCardDelegate::partAt(option, index, pos)) {
                case HeldCompanyCardDelegate::Part::selectBox:
                    if (m_model->rowOf(number) >= 0)
                        m_controller->toggleAll(keysOf(m_model->companies()[index.row()]));
                    return true;
                case HeldCompanyCardDelegate::Part::openCompany:
                    openCompany(this, number);
                    return true;
                case HeldCompanyCardDelegate::Part::title:
                case HeldCompanyCardDelegate::Part::card:
                    openCard(number);
                    return true;
                case HeldCompanyCardDelegate::Part::none:
                    break;
            }
        }
    }
    return AppScaffold::eventFilter(watched, event);
}

}  // namespace kelvanto
