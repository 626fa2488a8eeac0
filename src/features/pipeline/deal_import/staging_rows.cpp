/*
 * Holds the deal rows awaiting a decision and draws each with a "Map" and a discard button. The
 * model serves title, subtitle, id and mark through roles, and the delegate reads the title,
 * subtitle and mark back when painting and handling clicks. Painting, clicks and the tooltip share
 * the same two rectangle functions, so what is drawn and what reacts stay in step. The delegate
 * changes no data itself: it emits the row number and leaves the action to its listener.
 */
#include "features/pipeline/deal_import/staging_rows.h"

#include "core/format.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_themes.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>
#include <QLocale>
#include <QToolTip>

namespace kelvanto {

using namespace velmora;
using namespace Qt::StringLiterals;

namespace {
constexpr int kStagingRowsPad = 16;
constexpr int kIcon = 24;
const QString kMapLabel = u"Map"_s;

// Sizes are in pixels because the row has a fixed pixel height; the family and other traits come
// from the view's font.
QFont sizedFont(const QFont& base, int px, int weight) {
    QFont f = base;
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Up to `maxLines` lines of `text` wrapped to `width`, the last cut with an ellipsis.
QStringList wrapLines(const QString& text, const QFont& font, int width, int maxLines) {
    QStringList lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    const QFontMetrics fm(font);
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width has to be set before the line's start and length are read, as this is what
        // lays the line out.
        line.setLineWidth(width);
        // With maxLines 2, the first line is taken as wrapped and the second receives all the
        // remaining text, which elidedText() shortens if it does not fit.
        if (lines.size() == maxLines - 1) {
            lines.append(fm.elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        // Trimming drops the space left at the point where the line was broken.
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}
}  // namespace

QString stagingTitle(const DealImportStagingRow& row) {
    return row.title ? *row.title : u"(untitled)"_s;
}

QString stagingSubtitle(const DealImportStagingRow& row) {
    // A missing organisation shows as a dash, while a missing stage or value is left out. With no
    // organisation, stage "Lead" and value 1250.5 the result is "Org: — · Lead · £1250.5".
    QStringList parts{u"Org: "_s + (row.organisation ? *row.organisation : u"—"_s)};
    if (row.stageName && !row.stageName->isEmpty()) parts.append(*row.stageName);
    // The amount exactly as the import held it, pence included: the row is there to be checked
    // against the file it came from, so it is not rounded to whole pounds.
    if (row.value) parts.append(u"£"_s + QString::number(*row.value, 'f', QLocale::FloatingPointShortest));
    return parts.join(u" · "_s);
}

int StagingRowsModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a row has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant StagingRowsModel::data(const QModelIndex& index, int role) const {
    // Refuses an invalid or foreign index and one with a parent, which also keeps the access to
    // m_rows below within range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const DealImportStagingRow& row = m_rows[index.row()];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return stagingTitle(row);
        case SubtitleRole:
        case Qt::AccessibleDescriptionRole:
            return stagingSubtitle(row);
        case StgIdRole:
            return row.stgId;
        case MarkedRole:
            // Marks go by stgId and not by position, so they stay with their row when the order
            // changes.
            return m_marked.contains(row.stgId);
        default:
            return {};
    }
}

void StagingRowsModel::setRows(QList<DealImportStagingRow> rows) {
    beginResetModel();
    // m_marked is left alone: a row that is still present after the reset keeps its mark.
    m_rows = std::move(rows);
    endResetModel();
}

void StagingRowsModel::setMarked(QSet<qint64> marked) {
    if (marked == m_marked) return;
    m_marked = std::move(marked);
    // Reports the whole range, as marks may have been added and removed anywhere. Without rows
    // there is no valid index to report.
    if (!m_rows.isEmpty()) emit dataChanged(index(0), index(int(m_rows.size()) - 1), {MarkedRole});
}

QRect StagingRowDelegate::discardButtonRect(const QRect& row) {
    // For a row at the origin, 400 wide and 76 high, right() is 399 and the centre is at y 37, so
    // the button starts at 351, 19. The added 4 lets it reach slightly into the side padding.
    return {row.right() - kStagingRowsPad - 36 + 4, row.center().y() - 18, 36, 36};
}

QRect StagingRowDelegate::mapButtonRect(const QRect& row) {
    const QRect bin = discardButtonRect(row);
    // Placed from the bin, 4 pixels to its left. In the same 400-wide row it starts at 351 - 4 -
    // 64 = 283, and at y 21.
    return {bin.left() - 4 - 64, row.center().y() - 16, 64, 32};
}

QSize StagingRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kRowHeight};
}

void StagingRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    if (option.state & QStyle::State_MouseOver) {
        QColor hover = VelmoraThemes::color(ColorRole::onSurface);
        hover.setAlphaF(0.04f);
        painter->fillRect(r, hover);
    }
    paintIcon(*painter, QRectF(r.left() + kStagingRowsPad, r.center().y() - kIcon / 2.0, kIcon, kIcon),
              u"help_outline"_s, VelmoraThemes::color(ColorRole::tertiary));

    const QRect map = mapButtonRect(r);
    const QRect bin = discardButtonRect(r);
    const int left = r.left() + kStagingRowsPad + kIcon + 16;
    // The text ends 12 pixels before the Map button. In a 400-wide row it starts at 56 and is 283
    // - 12 - 56 = 215 wide; a very narrow row gives 0, not a negative width.
    const int width = std::max(0, map.left() - 12 - left);
    const QFont titleFont = sizedFont(option.font, 15, 500);
    const QFont subFont = sizedFont(option.font, 13, 400);
    const QFontMetrics tfm(titleFont);
    const QFontMetrics sfm(subFont);
    const QStringList sub =
        wrapLines(index.data(StagingRowsModel::SubtitleRole).toString(), subFont, std::max(1, width), 2);
    // The title and its subtitle lines are centred as one block. With heights 18 and 16 and two
    // subtitle lines it is 18 + 2 + 32 = 52 high, so it starts 26 above the centre.
    const int block = tfm.height() + 2 + int(sub.size()) * sfm.height();
    int y = r.center().y() - block / 2;
    painter->setFont(titleFont);
    painter->setPen(VelmoraThemes::color(ColorRole::onSurface));
    // One line: a title with line breaks in it would be drawn half-clipped in a one-line box.
    static const QRegularExpression lineBreaks(u"\\s*[\\r\\n]+\\s*"_s);
    QString title = index.data(Qt::DisplayRole).toString();
    // The expression runs just for titles that contain a break, and takes the surrounding spaces
    // with it, so words end up one space apart.
    if (title.contains(u'\n') || title.contains(u'\r')) title.replace(lineBreaks, u" "_s);
    painter->drawText(QRect(left, y, width, tfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      tfm.elidedText(title, Qt::ElideRight, width));
    y += tfm.height() + 2;
    painter->setFont(subFont);
    painter->setPen(VelmoraThemes::color(ColorRole::onSurfaceVariant));
    for (const QString& line : sub) {
        painter->drawText(QRect(left, y, width, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += sfm.height();
    }

    // A marked row's change is on its way or may have been done: its buttons show disabled.
    const bool marked = index.data(StagingRowsModel::MarkedRole).toBool();
    QColor fill = VelmoraThemes::color(marked ? ColorRole::onSurface : ColorRole::primary);
    QColor ink = VelmoraThemes::color(marked ? ColorRole::onSurface : ColorRole::onPrimary);
    if (marked) {
        fill.setAlphaF(0.12f);
        ink.setAlphaF(0.38f);
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    // A radius of half the height makes the ends full half circles.
    painter->drawRoundedRect(map, map.height() / 2.0, map.height() / 2.0);
    painter->setFont(sizedFont(option.font, 14, 500));
    painter->setPen(ink);
    painter->drawText(map, Qt::AlignCenter, kMapLabel);
    QColor binInk = VelmoraThemes::color(marked ? ColorRole::onSurface : ColorRole::onSurfaceVariant);
    if (marked) binInk.setAlphaF(0.38f);
    paintIcon(*painter, QRectF(bin.center().x() - 11, bin.center().y() - 11, 22, 22), u"delete_outline"_s,
              binInk);

    QColor divider = VelmoraThemes::color(ColorRole::outlineVariant);
    painter->setPen(QPen(divider, 1));
    // With antialiasing on, the half pixel puts the one-pixel line on the centre of the row's last
    // pixel line, so it does not blur over two.
    painter->drawLine(QPointF(r.left() + kStagingRowsPad, r.bottom() + 0.5),
                      QPointF(r.right() - kStagingRowsPad, r.bottom() + 0.5));
    painter->restore();
}

bool StagingRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
            // A marked row swallows a left release anywhere in it, so neither button reports a
            // click while a change is open.
            if (index.data(StagingRowsModel::MarkedRole).toBool()) return true;
            if (mapButtonRect(option.rect).contains(me->position().toPoint())) {
                emit mapClicked(index.row());
                return true;
            }
            if (discardButtonRect(option.rect).contains(me->position().toPoint())) {
                emit discardClicked(index.row());
                return true;
            }
        }
    }
    // Other events, including clicks outside the two buttons, get the standard handling.
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool StagingRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    // The bin has just an icon, so its meaning is given as a tooltip; elsewhere in the row the
    // standard tooltip applies.
    if (event->type() == QEvent::ToolTip && discardButtonRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), u"Discard"_s, view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

}  // namespace kelvanto

#include "moc_staging_rows.cpp"
