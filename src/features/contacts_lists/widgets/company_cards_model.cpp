/*
 * Keeps a list of companies as model rows and paints each closed one as a card, with a tick box
 * while a selection callback is set. The model stores no selection state: it asks the callback
 * whenever the view reads the role, so whoever changes the selection has to call
 * selectionChanged() for the boxes to be repainted. The delegate gets all it draws through the
 * model's roles and asks a second callback for the height of an opened card. Painting and hit
 * testing work out the same geometry separately, partly through shared helpers, so a change to the
 * card's layout has to reach both.
 */
#include "features/contacts_lists/widgets/company_cards_model.h"

#include "core/company_status_info.h"
#include "velmora_design/scaled_font.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_themes.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace kelvanto {

namespace {

using namespace Qt::StringLiterals;
using velmora::ColorRole;
using velmora::VelmoraThemes;

constexpr int kMarginX = 12;
constexpr int kMarginY = 4;
constexpr int kBoxSize = 18;

// Neighbouring cards end up 8 px apart, 4 px from each row, and a closed row of 68 px holds a card
// of 60 px.
QRect cardRectOf(const QRect& row) {
    return row.adjusted(kMarginX, kMarginY, -kMarginX, -kMarginY);
}

QRect boxRectOf(const QRect& card) {
    return QRect(card.left() + 12, card.top() + 22, kBoxSize, kBoxSize);
}

// Measured from the card's bottom edge. In an empty card's 96 px row the card spans y = 4 to 91
// and the link 57 to 84, below the title and subtitle.
QRect openCompanyRectOf(const QRect& card) {
    return QRect(card.left() + 12, card.bottom() - 34, 150, 28);
}

}  // namespace

// ---- Model ----

CompanyCardsModel::CompanyCardsModel(QObject* parent) : QAbstractListModel(parent) {}

// The reset invalidates the indexes a view or caller holds; updateCompanies() is the way to keep
// them.
void CompanyCardsModel::setCompanies(QList<CompanyWithContacts> companies, SelectionOf selection) {
    beginResetModel();
    m_companies = std::move(companies);
    m_selection = std::move(selection);
    endResetModel();
}

bool CompanyCardsModel::updateCompanies(QList<CompanyWithContacts> companies, SelectionOf selection) {
    // Both checks finish before anything is moved into the model, so a false result leaves the
    // rows and the selection callback as they were.
    if (companies.size() != m_companies.size()) return false;
    for (qsizetype i = 0; i < companies.size(); ++i)
        if (companies[i].companyNumber != m_companies[i].companyNumber) return false;
    m_companies = std::move(companies);
    m_selection = std::move(selection);
    // Naming no roles marks all of them as changed. An empty list has no first or last index to
    // report, yet it still counts as updated.
    if (!m_companies.isEmpty()) emit dataChanged(index(0), index(int(m_companies.size()) - 1));
    return true;
}

void CompanyCardsModel::selectionChanged() {
    // Only the selection role is named, as the companies themselves are unchanged.
    if (!m_companies.isEmpty())
        emit dataChanged(index(0), index(int(m_companies.size()) - 1), {SelectionRole});
}

// Searches from the top and returns -1 when no row has the number.
int CompanyCardsModel::rowOf(const QString& companyNumber) const {
    for (qsizetype i = 0; i < m_companies.size(); ++i)
        if (m_companies[i].companyNumber == companyNumber) return int(i);
    return -1;
}

QString CompanyCardsModel::subtitleOf(const CompanyWithContacts& company) {
    QString s = u"No. "_s + company.companyNumber;
    const CompanyStatusInfo info = CompanyStatusInfo::of(company.companyStatus);
    // The label is optional, so it is tested before it is read; a flagged status without a label
    // leaves just the number.
    if (info.flagged() && info.label() && !info.label()->isEmpty()) s += u" · "_s + *info.label();
    return s;
}

int CompanyCardsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_companies.size());
}

QVariant CompanyCardsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_companies.size()) return {};
    const CompanyWithContacts& c = m_companies[index.row()];
    switch (role) {
        case TitleRole:
            return c.displayName();
        case SubtitleRole:
            return subtitleOf(c);
        case CountRole:
            return int(c.contacts.size());
        case TintRole: {
            // The error colour is looked up at each call, so the next repaint after a theme change
            // uses the new one.
            const std::optional<QColor> tint =
                CompanyStatusInfo::of(c.companyStatus).tint(VelmoraThemes::color(ColorRole::error));
            return tint ? QVariant(*tint) : QVariant();
        }
        case SelectionRole: {
            // Without a callback the variant is invalid, which the delegate takes to mean that
            // there is no tick box and the title moves left.
            if (!m_selection) return {};
            const std::optional<bool> s = m_selection(c);
            // An empty optional stands for a partly selected company and gives 1, true gives 2 and
            // false gives 0.
            return !s ? 1 : (*s ? 2 : 0);
        }
        case CompanyNumberRole:
            return c.companyNumber;
        default:
            return {};
    }
}

// ---- Delegate ----

HeldCompanyCardDelegate::HeldCompanyCardDelegate(OpenHeight openHeight, QObject* parent)
    : QStyledItemDelegate(parent), m_openHeight(std::move(openHeight)) {}

// Tests the parts from the most specific to the card as a whole, so the order matters: the tick
// box lies inside the card and would otherwise be reported as `card`. The geometry is that of a
// closed card, so the result means nothing for a row covered by an opened one.
HeldCompanyCardDelegate::Part HeldCompanyCardDelegate::partAt(const QStyleOptionViewItem& option,
                                                              const QModelIndex& index, const QPoint& pos) {
    const QRect card = cardRectOf(option.rect);
    if (!card.contains(pos)) return Part::none;
    if (index.data(CompanyCardsModel::SelectionRole).isValid() &&
        boxRectOf(card).adjusted(-6, -6, 6, 6).contains(pos))
        return Part::selectBox;
    // A card without contacts has nothing to unfold, so apart from the tick box only its link
    // responds.
    if (index.data(CompanyCardsModel::CountRole).toInt() == 0)
        return openCompanyRectOf(card).contains(pos) ? Part::openCompany : Part::none;
    // The title as painted: after the tick box when there is one, as wide as its text.
    QFont titleFont = option.font;
    titleFont.setWeight(QFont::DemiBold);
    const QFontMetrics tfm(titleFont);
    const int left = index.data(CompanyCardsModel::SelectionRole).isValid() ? boxRectOf(card).right() + 12
                                                                            : card.left() + 9;
    // Limits the clickable title to its text, so the empty space beside a short name still counts
    // as `card`. The 90 px keep clear of the chevron and count chip, which with their gaps take 12
    // + 20 + 8 + 24 + 10 = 74 px when the chip is at its narrowest.
    const int width = std::min(tfm.horizontalAdvance(index.data(CompanyCardsModel::TitleRole).toString()),
                               std::max(0, card.right() - 90 - left));
    if (QRect(left, card.top() + 12, width, tfm.height()).contains(pos)) return Part::title;
    return Part::card;
}

QSize HeldCompanyCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The callback may be empty, and calling an empty std::function throws, hence the test first.
    const int open = m_openHeight ? m_openHeight(index) : 0;
    if (open > 0) return QSize(option.rect.width(), open);
    return QSize(option.rect.width(),
                 index.data(CompanyCardsModel::CountRole).toInt() == 0 ? kEmptyCardHeight : kCardHeight);
}

void HeldCompanyCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    if (m_openHeight && m_openHeight(index) > 0) return;  // the opened card's widget covers the row
    const velmora::VelmoraTheme& theme = VelmoraThemes::current();
    const velmora::VelmoraColorScheme& s = theme.scheme;
    const QRect card = cardRectOf(option.rect);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    QPainterPath path;
    path.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), theme.cardRadius, theme.cardRadius);
    p->fillPath(path, s.surfaceContainerLow);
    const QVariant tint = index.data(CompanyCardsModel::TintRole);
    if (tint.isValid()) p->fillPath(path, tint.value<QColor>());
    if (option.state & QStyle::State_MouseOver) {
        QColor hover = s.onSurface;
        hover.setAlphaF(0.04);
        p->fillPath(path, hover);
    }
    p->setPen(QPen(theme.cardBorder.isValid() ? theme.cardBorder : s.outlineVariant, theme.cardBorderWidth));
    p->drawPath(path);

    int left = card.left() + 9;  // where an opened card puts its title
    const QVariant selection = index.data(CompanyCardsModel::SelectionRole);
    if (selection.isValid()) {
        QStyleOptionButton box;
        box.rect = boxRectOf(card);
        box.state = QStyle::State_Enabled;
        const int state = selection.toInt();
        // The style draws State_NoChange as the partly ticked box.
        box.state |=
            state == 2 ? QStyle::State_On : (state == 1 ? QStyle::State_NoChange : QStyle::State_Off);
        const QWidget* w = option.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, w);
        left = box.rect.right() + 12;
    }

    const int count = index.data(CompanyCardsModel::CountRole).toInt();
    // The count chip and, for a card with contacts, the chevron that opens it.
    const QFont chipFont = velmora::scaledFont(option.font, 0.85);
    const QString countText = QString::number(count);
    const QFontMetrics cfm(chipFont);
    // Leaves 7 px on each side of the number but never goes below 24 px: a 10 px number gets 24
    // px, a 24 px number 38 px.
    const int chipW = std::max(24, cfm.horizontalAdvance(countText) + 14);
    int right = card.right() - 12;
    // Without a chevron the chip moves to the right edge of the card.
    if (count > 0) {
        const QRect chevron(right - 20, card.top() + 21, 20, 20);
        velmora::icon(u"expand_more"_s, ColorRole::onSurfaceVariant).paint(p, chevron);
        right = chevron.left() - 8;
    }
    const QRect chip(right - chipW, card.top() + 20, chipW, 22);
    QPainterPath chipPath;
    chipPath.addRoundedRect(QRectF(chip), 11, 11);
    p->fillPath(chipPath, s.secondaryContainer);
    p->setFont(chipFont);
    p->setPen(s.onSecondaryContainer);
    p->drawText(chip, Qt::AlignCenter, countText);
    right = chip.left() - 10;

    // Title and subtitle, each on one line.
    QFont titleFont = option.font;
    titleFont.setWeight(QFont::DemiBold);
    const QFontMetrics tfm(titleFont);
    // In a row 400 px wide the card spans x = 12 to 387. With a chevron and a 24 px chip `right`
    // ends at 313, so the text gets 313 - 21 = 292 px, or 313 - 53 = 260 px beside a tick box.
    const int textW = std::max(0, right - left);
    p->setFont(titleFont);
    p->setPen(s.onSurface);
    const QRect titleRect(left, card.top() + 12, textW, tfm.height());
    p->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                tfm.elidedText(index.data(CompanyCardsModel::TitleRole).toString(), Qt::ElideRight, textW));
    const QFont subFont = velmora::scaledFont(option.font, 0.9);
    const QFontMetrics sfm(subFont);
    p->setFont(subFont);
    p->setPen(s.onSurfaceVariant);
    const QRect subRect(left, titleRect.bottom() + 3, textW, sfm.height());
    p->drawText(
        subRect, Qt::AlignLeft | Qt::AlignVCenter,
        sfm.elidedText(index.data(CompanyCardsModel::SubtitleRole).toString(), Qt::ElideRight, textW));

    if (count == 0) {
        // The same rectangle partAt() tests, so the painted link and its clickable area coincide.
        const QRect link = openCompanyRectOf(card);
        velmora::icon(u"open_in_new"_s, ColorRole::primary)
            .paint(p, QRect(link.left(), link.top() + 5, 18, 18));
        QFont linkFont = option.font;
        linkFont.setWeight(QFont::Medium);
        p->setFont(linkFont);
        p->setPen(s.primary);
        p->drawText(link.adjusted(24, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, u"Open company"_s);
    }
    p->restore();
}

}  // namespace kelvanto

#include "moc_company_cards_model.cpp"
