/*
 * Holds the hits of a search in a flat list model, paints each one as a card and shows them in a
 * list view exactly as tall as its rows. New hits go through the view into the model, and the view
 * then resizes itself, because its height follows from the row count. Sizing and painting use the
 * same font helpers and paddings, so the two have to change together or the text no longer fits
 * its card. A click leaves the view as the key of the hit, read back from the model.
 */
#include "features/contacts_lists/lists/search_hits_model.h"

#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_themes.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace kelvanto {

namespace {

using namespace Qt::StringLiterals;
using velmora::ColorRole;
using velmora::VelmoraThemes;

constexpr int kPadX = 12;
constexpr int kPadY = 8;
constexpr int kLeadSize = 36;  // the person's badge; the company icon is centred in the same room
constexpr int kIconSize = 24;
constexpr int kLineGap = 2;

// Sets an absolute pixel size, so the size of `base` is dropped and the rest of the font is kept.
QFont titleFontOf(const QFont& base) {
    QFont f = base;
    f.setPixelSize(14);
    return f;
}

QFont subtitleFontOf(const QFont& base) {
    QFont f = base;
    f.setPixelSize(12);
    return f;
}

// `text` broken into at most `maxLines` lines of `width`, the last one elided.
QStringList wrapped(const QString& text, const QFont& font, int width, int maxLines) {
    QStringList lines;
    const QFontMetrics fm(font);
    // An empty text also takes this way out, so the result has at least one line, even if that
    // line is empty.
    if (maxLines <= 1 || fm.horizontalAdvance(text) <= width) {
        lines.append(fm.elidedText(text, Qt::ElideRight, width));
        return lines;
    }
    QTextLayout layout(text, font);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    layout.beginLayout();
    int start = 0;
    // Breaks off at most maxLines - 1 lines: with 2 allowed, one line is laid out here and all the
    // text after it goes into the elided last line.
    while (lines.size() < maxLines - 1) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        // Counts the untrimmed length, so a space cut off at the break does not shift where the
        // remaining text begins.
        start = line.textStart() + line.textLength();
    }
    layout.endLayout();
    if (start < text.size()) lines.append(fm.elidedText(text.mid(start).trimmed(), Qt::ElideRight, width));
    return lines;
}

}  // namespace

// ---- Model ----

SearchHitsModel::SearchHitsModel(QObject* parent) : QAbstractListModel(parent) {}

void SearchHitsModel::setHits(QList<SearchHit> hits) {
    beginResetModel();
    m_hits = std::move(hits);
    endResetModel();
}

int SearchHitsModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is itself a row, and the rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_hits.size());
}

QVariant SearchHitsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_hits.size()) return {};
    const SearchHit& h = m_hits[index.row()];
    switch (role) {
        case TitleRole:
            return h.title;
        case SubtitleRole:
            return h.subtitle;
        case KeyRole:
            return h.key;
        case BadgeRole:
            return h.badge;
        case TintRole:
            // A QVariant holding an invalid QColor would still be valid itself, and paint() picks
            // the card's fill by asking the variant.
            return h.tint.isValid() ? QVariant(h.tint) : QVariant();
        default:
            return {};
    }
}

// ---- Delegate ----

SearchHitDelegate::SearchHitDelegate(int subtitleLines, QObject* parent)
    : QStyledItemDelegate(parent), m_subtitleLines(std::max(1, subtitleLines)) {}

int SearchHitDelegate::rowHeight(const QFont& font) const {
    const int text = QFontMetrics(titleFontOf(font)).height() + kLineGap +
                     QFontMetrics(subtitleFontOf(font)).lineSpacing() * m_subtitleLines;
    return std::max(kLeadSize, text) + 2 * kPadY + kGap;
}

QSize SearchHitDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), rowHeight(option.font));
}

void SearchHitDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const velmora::VelmoraTheme& theme = VelmoraThemes::current();
    const velmora::VelmoraColorScheme& s = theme.scheme;
    const QRect card = option.rect.adjusted(0, 0, 0, -kGap);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    QPainterPath path;
    // The half pixel inwards puts the middle of a 1 px border on pixel centres, which keeps its
    // straight edges sharp under antialiasing.
    path.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), theme.cardRadius, theme.cardRadius);
    const QVariant tint = index.data(SearchHitsModel::TintRole);
    if (tint.isValid()) {
        // The plain surface goes down first, so a translucent tint blends with it and not with
        // whatever lies behind the card.
        p->fillPath(path, s.surfaceContainerLow);
        p->fillPath(path, tint.value<QColor>());
    } else {
        p->fillPath(path, s.surface);
    }
    if (option.state & QStyle::State_MouseOver) {
        QColor hover = s.onSurface;
        hover.setAlphaF(0.04);
        p->fillPath(path, hover);
    }
    p->setPen(
        QPen(theme.cardBorder.isValid() && theme.cardBorderWidth > 1 ? theme.cardBorder : s.outlineVariant,
             theme.cardBorderWidth));
    p->drawPath(path);

    const QRect lead(card.left() + kPadX, card.center().y() - kLeadSize / 2, kLeadSize, kLeadSize);
    const QString badge = index.data(SearchHitsModel::BadgeRole).toString();
    if (badge.isEmpty()) {
        const QRect icon(lead.center().x() - kIconSize / 2, lead.center().y() - kIconSize / 2, kIconSize,
                         kIconSize);
        velmora::icon(u"business"_s, ColorRole::primary).paint(p, icon);
    } else {
        p->setPen(Qt::NoPen);
        p->setBrush(s.secondaryContainer);
        p->drawEllipse(lead);
        QFont letter = titleFontOf(option.font);
        letter.setWeight(QFont::DemiBold);
        p->setFont(letter);
        p->setPen(s.onSecondaryContainer);
        p->drawText(lead, Qt::AlignCenter, badge);
    }

    // QRect::right() is the last column inside the rectangle, hence the + 1: for a card at x = 0
    // the badge covers 12 to 47 and the text starts at 60.
    const int left = lead.right() + 1 + 12;
    const int width = std::max(0, card.right() - kPadX - left);
    const QFont titleFont = titleFontOf(option.font);
    const QFont subFont = subtitleFontOf(option.font);
    const QFontMetrics tfm(titleFont);
    const QFontMetrics sfm(subFont);
    const QStringList sub =
        wrapped(index.data(SearchHitsModel::SubtitleRole).toString(), subFont, width, m_subtitleLines);
    const int textHeight = tfm.height() + kLineGap + sfm.lineSpacing() * int(sub.size());
    // Centres the lines that are really there; a subtitle shorter than the reserved lines would
    // otherwise leave the text sitting high in the card.
    int y = card.top() + (card.height() - textHeight) / 2;
    p->setFont(titleFont);
    p->setPen(s.onSurface);
    p->drawText(QRect(left, y, width, tfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                tfm.elidedText(index.data(SearchHitsModel::TitleRole).toString(), Qt::ElideRight, width));
    y += tfm.height() + kLineGap;
    p->setFont(subFont);
    p->setPen(s.onSurfaceVariant);
    for (const QString& line : sub) {
        p->drawText(QRect(left, y, width, sfm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += sfm.lineSpacing();
    }
    p->restore();
}

// ---- View ----

SearchHitsView::SearchHitsView(int subtitleLines, QWidget* parent)
    : QListView(parent),
      m_model(new SearchHitsModel(this)),
      m_delegate(new SearchHitDelegate(subtitleLines, this)) {
    setModel(m_model);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    // Lets the view take one row's size for all of them, which holds because rowHeight() does not
    // look at the index.
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setProperty("velmoraTransparent", true);
    viewport()->setProperty("velmoraTransparent", true);
    viewport()->setCursor(Qt::PointingHandCursor);  // every card opens its company or person
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        emit hitClicked(index.data(SearchHitsModel::KeyRole).toString());
    });
    fitHeight();
}

void SearchHitsView::setHits(QList<SearchHit> hits) {
    // The model has to be filled first, since fitHeight() counts its rows.
    m_model->setHits(std::move(hits));
    fitHeight();
}

QRect SearchHitsView::cardRect(int row) const {
    return visualRect(m_model->index(row)).adjusted(0, 0, 0, -SearchHitDelegate::kGap);
}

// Without rows the height is 0, so an empty view takes up no vertical space.
void SearchHitsView::fitHeight() {
    setFixedHeight(m_delegate->rowHeight(font()) * m_model->rowCount());
}

}  // namespace kelvanto

#include "moc_search_hits_model.cpp"
