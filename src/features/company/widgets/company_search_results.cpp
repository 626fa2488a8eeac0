/*
 * Holds company search rows and paints them, each with a chevron or a watch button at its right
 * end. mapSheetRow() and addCompanyRow() turn search results into rows, the model keeps them and
 * serves them by role, and the delegate reads those roles to size and paint them. The button is
 * painted rather than being a widget, so endRect() decides both where it is drawn and where a
 * click counts. The delegate only reports the click; the state of a row changes through setEnd()
 * or setRows().
 */
#include "features/company/widgets/company_search_results.h"

#include "core/format.h"
#include "velmora_design/scaled_font.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_themes.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kelvanto {

namespace {

// Row heights in pixels: title and subtitle make two lines, the optional second line under them
// the third.
constexpr int kTwoLineHeight = 60;
constexpr int kThreeLineHeight = 78;
constexpr int kEndButtonWidth = 96;
constexpr int kEndButtonHeight = 34;
constexpr int kChevronWidth = 24;

SearchRowEnd endOf(const QModelIndex& index) {
    return SearchRowEnd(index.data(SearchResultsModel::kEndRole).toInt());
}

}  // namespace

// ---- Model ----

int SearchResultsModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a row has no children of its own.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const {
    // Turns away invalid indexes, those of another model and those out of range, so that at()
    // below is given a row that exists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const SearchRow& row = m_rows.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return row.title;
        case Qt::ToolTipRole:
            return row.title.toHtmlEscaped();
        case Qt::AccessibleTextRole:
            // The waiting state is added in words because on screen only a painted clock tells it
            // apart.
            return QString(row.title + QStringLiteral(", ") + row.subtitle +
                           (row.end == SearchRowEnd::watchingWaiting
                                ? QStringLiteral(", watching, waiting to be sent")
                                : QString()));
        case kNumberRole:
            return row.companyNumber;
        case kSubtitleRole:
            return row.subtitle;
        case kSecondLineRole:
            return row.secondLine;
        case kEndRole:
            return int(row.end);
        default:
            return {};
    }
}

// The reset makes attached views drop their current row and selection, and indexes held from
// before become invalid. To change only the state of a company, setEnd() avoids this.
void SearchResultsModel::setRows(QList<SearchRow> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// Updates each row with this number, in case a company is listed twice, and skips rows already in
// that state so that no needless change is announced. An unknown number changes nothing.
void SearchResultsModel::setEnd(const QString& companyNumber, SearchRowEnd end) {
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].companyNumber != companyNumber || m_rows[i].end == end) continue;
        m_rows[i].end = end;
        const QModelIndex at = index(i);
        // Only the end role is announced: the row height depends on the second line, which stays
        // as it was.
        emit dataChanged(at, at, {kEndRole});
    }
}

// Gives the first row with this number, or -1 when there is none.
int SearchResultsModel::rowOf(const QString& companyNumber) const {
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].companyNumber == companyNumber) return i;
    return -1;
}

// ---- Delegate ----

QSize SearchResultDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    // The same test for an empty second line decides in paint() how many lines are drawn, so the
    // two have to stay in step.
    const bool threeLines = !index.data(SearchResultsModel::kSecondLineRole).toString().isEmpty();
    return {0, threeLines ? kThreeLineHeight : kTwoLineHeight};
}

// Places the box 16 pixels from the right edge and centred in height. For a row from x = 0 to 399
// a button starts at 399 - 16 - 96 + 1 = 288 and ends at 383; a chevron is a 24-pixel square
// starting at 360.
QRect SearchResultDelegate::endRect(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QRect r = option.rect;
    const int width = endOf(index) == SearchRowEnd::chevron ? kChevronWidth : kEndButtonWidth;
    const int height = endOf(index) == SearchRowEnd::chevron ? kChevronWidth : kEndButtonHeight;
    return QRect(r.right() - 16 - width + 1, r.center().y() - height / 2, width, height);
}

void SearchResultDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    using velmora::ColorRole;
    using velmora::VelmoraThemes;
    const QRect r = option.rect;
    const SearchRowEnd end = endOf(index);
    // The view uses the same painter for other rows, so pen, font and render hints are put back at
    // the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const bool enabled = option.state.testFlag(QStyle::State_Enabled);
    // Only chevron rows light up under the mouse; in the others the button is the part to click.
    if (enabled && option.state.testFlag(QStyle::State_MouseOver) && end == SearchRowEnd::chevron) {
        QColor hover = VelmoraThemes::color(ColorRole::onSurface);
        hover.setAlphaF(0.06);
        p->fillRect(r, hover);
    }
    if (option.state.testFlag(QStyle::State_HasFocus)) {
        QColor focus = VelmoraThemes::color(ColorRole::primary);
        focus.setAlphaF(0.10);
        p->fillRect(r, focus);
    }
    // The thin divider between rows.
    if (index.row() > 0)
        p->fillRect(QRect(r.left() + 16, r.top(), r.width() - 32, 1),
                    VelmoraThemes::color(ColorRole::outlineVariant));

    const QRect endBox = endRect(option, index);
    const bool watching = end == SearchRowEnd::watching || end == SearchRowEnd::watchingWaiting;
    const QString watchText = watching ? QStringLiteral("Watching") : QStringLiteral("Watch");
    if (end == SearchRowEnd::chevron) {
        velmora::paintIcon(*p, endBox, QStringLiteral("chevron_right"),
                           VelmoraThemes::color(ColorRole::onSurfaceVariant));
    } else {
        QPainterPath shape;
        // Moved in by half a pixel so that the one-pixel outline falls on whole pixels instead of
        // blurring over two. A radius of half the height gives fully round ends.
        shape.addRoundedRect(QRectF(endBox).adjusted(0.5, 0.5, -0.5, -0.5), endBox.height() / 2.0,
                             endBox.height() / 2.0);
        QColor fg;
        // A company not yet watched gets a filled button, and both watching states get an outline
        // only.
        if (end == SearchRowEnd::watch) {
            p->fillPath(shape, VelmoraThemes::color(ColorRole::secondaryContainer));
            fg = VelmoraThemes::color(ColorRole::onSecondaryContainer);
        } else {
            p->setPen(QPen(VelmoraThemes::color(ColorRole::outline), 1));
            p->drawPath(shape);
            fg = VelmoraThemes::color(ColorRole::onSurfaceVariant);
        }
        const QFont font = velmora::scaledFont(option.font, 0.93);
        const QFontMetrics fm(font);
        // "Watch" has no icon, so icon and gap count as 0 and the text alone is centred.
        const int iconSize = watching ? 16 : 0;
        const int gap = iconSize ? 4 : 0;
        const int contentWidth = iconSize + gap + fm.horizontalAdvance(watchText);
        int x = endBox.center().x() - contentWidth / 2 + 1;
        if (iconSize) {
            // A clock while the backend has not taken it yet.
            velmora::paintIcon(
                *p, QRectF(x, endBox.center().y() - iconSize / 2.0 + 1, iconSize, iconSize),
                end == SearchRowEnd::watchingWaiting ? QStringLiteral("schedule") : QStringLiteral("check"),
                fg);
            x += iconSize + gap;
        }
        p->setFont(font);
        p->setPen(fg);
        p->drawText(QRect(x, endBox.top(), endBox.right() - x, endBox.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, watchText);
    }

    const int textLeft = r.left() + 16;
    // The text stops 12 pixels before the end box: with a button starting at 288 it gets 288 - 12
    // - 16 = 260. In a very narrow row the width stays at 0 instead of going negative.
    const int textWidth = qMax(0, endBox.left() - 12 - textLeft);
    const QFont titleFont = velmora::scaledFont(option.font, 1.05);
    const QFont subFont = velmora::scaledFont(option.font, 0.86);
    const QFontMetrics tm(titleFont);
    const QFontMetrics sm(subFont);
    const QString second = index.data(SearchResultsModel::kSecondLineRole).toString();
    const int lines = second.isEmpty() ? 1 : 2;
    // Title and lines are centred as one block. With a title 20 high and lines of 16, one line
    // makes 20 + 18 = 38 and starts 11 pixels down in a row of 60; two lines make 56 and also
    // start at 11 in a row of 78.
    const int blockHeight = tm.height() + lines * (2 + sm.height());
    int y = r.top() + (r.height() - blockHeight) / 2;
    p->setFont(titleFont);
    p->setPen(VelmoraThemes::color(ColorRole::onSurface));
    p->drawText(QRect(textLeft, y, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                tm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
    y += tm.height() + 2;
    p->setFont(subFont);
    p->setPen(VelmoraThemes::color(ColorRole::onSurfaceVariant));
    p->drawText(
        QRect(textLeft, y, textWidth, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
        sm.elidedText(index.data(SearchResultsModel::kSubtitleRole).toString(), Qt::ElideRight, textWidth));
    if (!second.isEmpty()) {
        y += sm.height() + 2;
        p->drawText(QRect(textLeft, y, textWidth, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    sm.elidedText(second, Qt::ElideRight, textWidth));
    }
    p->restore();
}

bool SearchResultDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                       const QStyleOptionViewItem& option, const QModelIndex& index) {
    // The event type is tested before the cast below, which is valid for mouse events only. Rows
    // already watching and chevron rows go on to the base class.
    if (event->type() == QEvent::MouseButtonRelease && endOf(index) == SearchRowEnd::watch) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            endRect(option, index).contains(mouse->position().toPoint())) {
            emit watchClicked(index);
            // Marks the release as handled, so the base class does not see it.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// ---- Rows ----

SearchRow mapSheetRow(const CompanySearchResult& result) {
    // Joins number, status and address into the subtitle, such as "01234567 · active · 1 High
    // Street". The second line stays empty, which keeps these rows at the two-line height.
    QStringList parts{result.companyNumber};
    if (result.status) parts.append(*result.status);
    if (result.addressSnippet) parts.append(*result.addressSnippet);
    // A status or address can be present but empty; removing it avoids a separator with nothing
    // beside it.
    parts.removeAll(QString());
    return SearchRow{
        result.companyNumber, result.title, parts.join(QStringLiteral(" · ")), {}, SearchRowEnd::chevron};
}

SearchRow addCompanyRow(const CompanySearchResult& result, bool watched) {
    // Status and date are added only when known, so a result with neither reads just "No.
    // 01234567". The address goes to the second line instead, and a result without one gets the
    // lower row.
    QString subtitle = QStringLiteral("No. ") + result.companyNumber;
    if (result.status && !result.status->isEmpty()) subtitle += QStringLiteral(" · ") + *result.status;
    if (result.dateOfCreation) subtitle += QStringLiteral(" · Inc. ") + formatDate(*result.dateOfCreation);
    // The address on one line: line breaks inside a snippet would cut it short.
    return SearchRow{result.companyNumber, result.title, subtitle,
                     result.addressSnippet.value_or(QString()).simplified(),
                     watched ? SearchRowEnd::watching : SearchRowEnd::watch};
}

}  // namespace kelvanto

#include "moc_company_search_results.cpp"
