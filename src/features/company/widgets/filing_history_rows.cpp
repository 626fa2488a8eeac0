/*
 * Supplies the rows of the filing list: a model that turns filings into texts and flags, and a
 * delegate that paints them and answers the mouse. The model holds the filings along with the sets
 * of busy and downloaded document ids, and works out each row's flags from them on request. The
 * delegate reads those flags through the model's roles and sends a signal with the row number when
 * a button is clicked. Painting, clicks and tooltips take their places from the same rectangle
 * functions, so a moved button stays clickable where it is drawn.
 */
#include "features/company/widgets/filing_history_rows.h"

#include "core/format.h"
#include "core/register_texts.h"
#include "velmora_design/scaled_font.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace kelvanto {

using velmora::ColorRole;
using velmora::VelmoraThemes;

// Splits at hyphens and raises each first letter: "confirmation-statement" becomes "Confirmation
// Statement". Empty parts, as from a double hyphen, are skipped because they have no first
// character.
QString prettyFilingCategory(const QString& category) {
    QStringList words = category.split(QLatin1Char('-'));
    for (QString& word : words)
        if (!word.isEmpty()) word[0] = word[0].toUpper();
    return words.join(QLatin1Char(' '));
}

// The marks are left alone: they go by document id, so they fit the new rows too.
void FilingHistoryModel::setFilings(QList<FilingItem> filings) {
    beginResetModel();
    m_filings = std::move(filings);
    endResetModel();
}

void FilingHistoryModel::setMarks(QSet<QString> busy, QSet<QString> downloaded) {
    m_busy = std::move(busy);
    m_downloaded = std::move(downloaded);
    // An empty model has no first or last row to name, so nothing is sent.
    if (!m_filings.isEmpty()) emit dataChanged(index(0), index(rowCount() - 1), {BusyRole, DownloadedRole});
}

// Falls back from the description to the type and then to a fixed word, so a row is never left
// without a title.
QString FilingHistoryModel::title(const FilingItem& f) {
    if (!f.description.isEmpty()) return filingDescriptionLabel(f.description);
    if (f.type && !f.type->isEmpty()) return *f.type;
    return QStringLiteral("Filing");
}

// Either part may be missing, and the separator appears only between two. With neither, the text
// is empty and paint() centres the title alone.
QString FilingHistoryModel::subtitle(const FilingItem& f) {
    QStringList parts;
    if (f.date) parts.append(formatDate(*f.date));
    if (f.category && !f.category->isEmpty()) parts.append(prettyFilingCategory(*f.category));
    return parts.join(QStringLiteral(" · "));
}

int FilingHistoryModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a row has no children.
    return parent.isValid() ? 0 : int(m_filings.size());
}

QVariant FilingHistoryModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const FilingItem& f = m_filings[index.row()];
    // The id is read only when there is a document. The flags below test for one again, so an
    // empty id cannot match a mark.
    const QString id = f.hasDocument() ? *f.documentId : QString();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return title(f);
        case SubtitleRole:
            return subtitle(f);
        case DocumentIdRole:
            return id;
        case HasDocumentRole:
            return f.hasDocument();
        case BusyRole:
            return f.hasDocument() && m_busy.contains(id);
        case DownloadedRole:
            return f.hasDocument() && m_downloaded.contains(id);
        case AccountsRole:
            return f.category == QStringLiteral("accounts");
        default:
            return {};
    }
}

namespace {
constexpr int kIconButton = 36;
constexpr int kViewWidth = 60;
constexpr int kEdge = 8;

}  // namespace

QRect FilingRowDelegate::downloadButtonRect(const QRect& row) {
    // QRect::right() is the last pixel inside, hence the + 1. In a row 400 wide starting at 0, the
    // button covers 356 to 391 and leaves 8 pixels at the edge.
    return {row.right() - kEdge - kIconButton + 1, row.center().y() - kIconButton / 2, kIconButton,
            kIconButton};
}

QRect FilingRowDelegate::viewButtonRect(const QRect& row) {
    const QRect icon = downloadButtonRect(row);
    // In the same row this covers 292 to 351, 4 pixels before the download button.
    return {icon.left() - 4 - kViewWidth, row.center().y() - 16, kViewWidth, 32};
}

QRect FilingRowDelegate::ringRect(const QRect& row) {
    // Shares its centre with the download button it replaces: in the same row it covers 364 to
    // 383, around 374.
    return {row.right() - kEdge - 28 + 1, row.center().y() - 10, 20, 20};
}

QSize FilingRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // The list stretches rows to its own width, so just the height counts. It must stay equal to
    // the one fitRows() multiplies by.
    return {0, kRowHeight};
}

void FilingRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const velmora::VelmoraColorScheme& s = VelmoraThemes::current().scheme;
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    if (hovered) {
        QColor hover = s.onSurface;
        hover.setAlphaF(0.04);
        p->fillRect(r, hover);
    }

    // The icon.
    const bool accounts = index.data(FilingHistoryModel::AccountsRole).toBool();
    const QRectF iconRect(r.left() + 16, r.center().y() - 12, 24, 24);
    velmora::paintIcon(*p, iconRect,
                       accounts ? QStringLiteral("insert_chart") : QStringLiteral("description"),
                       accounts ? s.primary : s.onSurfaceVariant);

    // What sits at the end decides how much room the text has.
    const bool hasDocument = index.data(FilingHistoryModel::HasDocumentRole).toBool();
    const bool busy = index.data(FilingHistoryModel::BusyRole).toBool();
    int textRight = r.right() - 16;
    // In a row 400 wide starting at 0, text ends at 383 without a document, at 284 before the
    // buttons and at 356 before the ring.
    if (hasDocument) textRight = (busy ? ringRect(r).left() : viewButtonRect(r).left()) - 8;

    const int textLeft = int(iconRect.right()) + 16;
    // A very narrow card would otherwise give a negative width.
    const int textWidth = qMax(0, textRight - textLeft);
    const QFont titleFont = option.font;
    const QFont subFont = velmora::scaledFont(option.font, 0.86);
    const QFontMetrics tm(titleFont);
    const QFontMetrics sm(subFont);
    const QString subtitle = index.data(FilingHistoryModel::SubtitleRole).toString();
    // One or two lines are centred as a block, with 2 pixels between them.
    const int blockHeight = tm.height() + (subtitle.isEmpty() ? 0 : 2 + sm.height());
    const int top = r.top() + (r.height() - blockHeight) / 2;
    p->setFont(titleFont);
    p->setPen(s.onSurface);
    p->drawText(QRect(textLeft, top, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                tm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
    if (!subtitle.isEmpty()) {
        p->setFont(subFont);
        p->setPen(s.onSurfaceVariant);
        p->drawText(QRect(textLeft, top + tm.height() + 2, textWidth, sm.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, sm.elidedText(subtitle, Qt::ElideRight, textWidth));
    }

    if (hasDocument && busy) {
        // The inset keeps the 2.5 wide stroke inside the ring's rectangle.
        const QRectF ring = QRectF(ringRect(r)).adjusted(2, 2, -2, -2);
        p->setPen(QPen(s.primary, 2.5, Qt::SolidLine, Qt::RoundCap));
        p->setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree, anticlockwise, so the minus sign makes the
        // ring turn clockwise as the angle grows. The arc spans 270 degrees and leaves a quarter
        // open.
        p->drawArc(ring, -m_angle * 16, 270 * 16);
    } else if (hasDocument) {
        const QRect view = viewButtonRect(r);
        p->setFont(option.font);
        p->setPen(s.primary);
        p->drawText(view, Qt::AlignCenter, QStringLiteral("View"));
        const bool downloaded = index.data(FilingHistoryModel::DownloadedRole).toBool();
        // The glyph is 20 pixels wide, but the whole 36 pixel square takes clicks.
        const QRectF glyph = QRectF(downloadButtonRect(r)).adjusted(8, 8, -8, -8);
        velmora::paintIcon(*p, glyph,
                           downloaded ? QStringLiteral("check_circle") : QStringLiteral("download"),
                           downloaded ? s.success : s.onSurfaceVariant);
    }
    p->restore();
}

bool FilingRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    // A busy row shows no buttons, so a click there cannot ask for the same document twice.
    if (event->type() == QEvent::MouseButtonRelease && index.isValid() &&
        index.data(FilingHistoryModel::HasDocumentRole).toBool() &&
        !index.data(FilingHistoryModel::BusyRole).toBool()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        if (mouse->button() == Qt::LeftButton) {
            if (viewButtonRect(option.rect).contains(at)) {
                emit viewRequested(index.row());
                return true;
            }
            if (downloadButtonRect(option.rect).contains(at)) {
                emit downloadRequested(index.row());
                return true;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// Only the download button has a tooltip here; the rest of the row goes to the base class.
bool FilingRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip && index.isValid() &&
        index.data(FilingHistoryModel::HasDocumentRole).toBool() &&
        !index.data(FilingHistoryModel::BusyRole).toBool() &&
        downloadButtonRect(option.rect).contains(event->pos())) {
        const bool downloaded = index.data(FilingHistoryModel::DownloadedRole).toBool();
        QToolTip::showText(event->globalPos(), downloadToolTip(downloaded), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QString FilingRowDelegate::downloadToolTip(bool downloaded) {
    return downloaded ? QStringLiteral("Downloaded") : QStringLiteral("Download PDF");
}

}  // namespace kelvanto

#include "moc_filing_history_rows.cpp"
