/*
 * Shows campaigns against their figures as a heat-coloured table. The model turns each metric into
 * a count or a percentage and rates it against the largest value of its column; the delegate
 * paints that rating as a translucent fill, and the header gives spare width to the campaign
 * column. Model column 0 is the campaign, and the figures follow in the order of
 * campaignStatsColumns(), shifted by one. The cached column maxima depend on the rows and the
 * percent mode, so a change of either must recompute them before views read the heat.
 */
#include "features/sendgrid/widgets/campaign_stats_table.h"

#include "features/sendgrid/data/stats_text.h"
#include "velmora_design/list_row_paint.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace kelvanto {

using namespace Qt::StringLiterals;
using velmora::ColorRole;
using velmora::VelmoraThemes;

namespace {

// Model column 1 is figure 0. Column 0 would give index -1, so callers must deal with the campaign
// column first.
const CampaignStatsColumn& figureColumn(int modelColumn) {
    return campaignStatsColumns().at(modelColumn - 1);
}

}  // namespace

// Gives the number that the heat is based on. In percent mode 30 out of 120 becomes 25.0, while a
// column without a denominator keeps its plain count. A missing metric, or a denominator that is
// missing or not positive, gives no value, which avoids a division by zero and leaves the cell
// without heat.
std::optional<double> CampaignStatsModel::cellValue(const CampaignMatrixRow& row,
                                                    const CampaignStatsColumn& column, bool percent) {
    const std::optional<qint64> m = campaignMetric(row, column.key);
    if (!m) return std::nullopt;
    if (!percent || !column.hasDenom()) return double(*m);
    const qint64 d = campaignMetric(row, column.denom).value_or(0);
    if (d <= 0) return std::nullopt;
    return double(*m) * 100.0 / double(d);
}

QString CampaignStatsModel::cellText(const CampaignMatrixRow& row, const CampaignStatsColumn& column,
                                     bool percent) {
    const std::optional<qint64> m = campaignMetric(row, column.key);
    // A dash marks a metric that is absent, as distinct from a real 0, which is printed as a
    // number or percentage.
    if (!m) return u"—"_s;
    if (percent && column.hasDenom())
        return stats_text::percentOf(*m, campaignMetric(row, column.denom).value_or(0));
    return QString::number(*m);
}

QList<double> CampaignStatsModel::columnMaxima(const QList<CampaignMatrixRow>& rows, bool percent) {
    QList<double> out;
    for (const CampaignStatsColumn& c : campaignStatsColumns()) {
        double m = 0;
        for (const CampaignMatrixRow& r : rows)
            if (const std::optional<double> v = cellValue(r, c, percent)) m = std::max(m, *v);
        // A column with nothing above zero gets 1.0, so that heatOpacity() never divides by zero.
        // Values of 5, none and 20 give 20.
        out << (m > 0 ? m : 1.0);
    }
    return out;
}

// Maps a value to an opacity from just above 0.08 up to 0.46, so even a small positive figure gets
// a visible tint. With a maximum of 20, a value of 10 gives 0.08 + 0.38 * 0.5 = 0.27. Zero, a
// missing value or heat switched off gives none.
std::optional<double> CampaignStatsModel::heatOpacity(std::optional<double> value, double max, bool heat) {
    if (!heat || !value || *value <= 0) return std::nullopt;
    const double t = std::clamp(*value / max, 0.0, 1.0);
    return 0.08 + 0.38 * t;
}

QStringList CampaignStatsModel::headings() {
    QStringList out{u"CAMPAIGN"_s};
    for (const CampaignStatsColumn& c : campaignStatsColumns()) out << c.label.toUpper();
    return out;
}

void CampaignStatsModel::setRows(QList<CampaignMatrixRow> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    // Must follow the new rows and precede the end of the reset, after which views ask for heat
    // again.
    recomputeMaxima();
    endResetModel();
}

// Switching between counts and percentages changes the scale, so the maxima are recomputed before
// the views are told. The campaign column does not depend on the mode, so the change starts at
// column 1; with no rows there are no valid indexes to report.
void CampaignStatsModel::setPercent(bool percent) {
    if (m_percent == percent) return;
    m_percent = percent;
    recomputeMaxima();
    if (!m_rows.isEmpty()) emit dataChanged(index(0, 1), index(rowCount() - 1, columnCount() - 1));
}

// Only the fill appears or goes. The maxima do not depend on this flag and are kept.
void CampaignStatsModel::setHeat(bool heat) {
    if (m_heat == heat) return;
    m_heat = heat;
    if (!m_rows.isEmpty()) emit dataChanged(index(0, 1), index(rowCount() - 1, columnCount() - 1));
}

void CampaignStatsModel::recomputeMaxima() {
    m_maxima = columnMaxima(m_rows, m_percent);
}

int CampaignStatsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CampaignStatsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(campaignStatsColumns().size()) + 1;
}

QVariant CampaignStatsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const CampaignMatrixRow& row = m_rows.at(index.row());
    if (index.column() == 0) {
        switch (role) {
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole:
                return row.name;
            case ShortDateRole:
                return stats_text::shortDate(row.sendAt);
            case RowRole:
                return QVariant::fromValue(row);
            default:
                return {};
        }
    }
    const CampaignStatsColumn& column = figureColumn(index.column());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return cellText(row, column, m_percent);
        case HeatRole: {
            // The maxima hold figure columns only, hence the column less one. An invalid variant
            // tells the delegate to leave the row background uncovered.
            const std::optional<double> o = heatOpacity(cellValue(row, column, m_percent),
                                                        m_maxima.value(index.column() - 1, 1.0), m_heat);
            return o ? QVariant(*o) : QVariant();
        }
        case BadRole:
            return column.isBad();
        case RowRole:
            return QVariant::fromValue(row);
        default:
            return {};
    }
}

QVariant CampaignStatsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // value() gives an empty string for a section out of range, where at() would assert.
    return headings().value(section);
}

void CampaignStatsDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const QRect r = option.rect;
    const auto& scheme = VelmoraThemes::current().scheme;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    velmora::paintListRowBackground(p, option, index.row(), 0.25);
    const QColor muted = scheme.onSurfaceVariant;
    if (index.column() == 0) {
        // The 26 px on the right keep the text clear of the 16 px chevron, which starts 22 px from
        // the edge.
        const QRect text = r.adjusted(12, 6, -26, -6);
        QFont name = option.font;
        name.setPixelSize(13);
        name.setWeight(QFont::DemiBold);
        const QFontMetrics nm(name);
        QFont small = option.font;
        small.setPixelSize(11);
        const QFontMetrics sm(small);
        // The name on at most two lines, the second cut with an ellipsis.
        const QString full = index.data(Qt::DisplayRole).toString();
        QStringList lines;
        QString rest = full;
        // The first pass takes the whole name if it fits, or else a first line, and the second
        // elides whatever is left. If only "Spring sale fo" of "Spring sale for members" fits, the
        // lines are "Spring sale" and "for members".
        for (int i = 0; i < 2 && !rest.isEmpty(); ++i) {
            if (i == 1 || nm.horizontalAdvance(rest) <= text.width()) {
                lines << nm.elidedText(rest, Qt::ElideRight, text.width());
                break;
            }
            // Shortens the line one UTF-16 unit at a time until it fits. At least one unit is
            // kept, so a very narrow column cannot produce an empty line.
            int cut = int(rest.size());
            while (cut > 1 && nm.horizontalAdvance(rest.left(cut)) > text.width()) --cut;
            const qsizetype space = rest.left(cut).lastIndexOf(QLatin1Char(' '));
            // Breaks at the last space that fits. A single long word has none and is cut where the
            // width ends.
            if (space > 0) cut = int(space);
            lines << rest.left(cut);
            rest = rest.mid(cut).trimmed();
        }
        // The name lines, a 2 px gap and the date are centred as one block, so a one-line name
        // sits lower than a two-line one.
        const int block = nm.height() * int(lines.size()) + sm.height() + 2;
        int y = r.top() + (r.height() - block) / 2;
        p->setFont(name);
        p->setPen(scheme.onSurface);
        for (const QString& line : lines) {
            p->drawText(QRect(text.left(), y, text.width(), nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        line);
            y += nm.height();
        }
        p->setFont(small);
        p->setPen(muted);
        p->drawText(QRect(text.left(), y + 2, text.width(), sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    sm.elidedText(index.data(CampaignStatsModel::ShortDateRole).toString(), Qt::ElideRight,
                                  text.width()));
        velmora::icon(u"chevron_right"_s, muted).paint(p, QRect(r.right() - 22, r.center().y() - 8, 16, 16));
    } else {
        const QVariant heat = index.data(CampaignStatsModel::HeatRole);
        if (heat.isValid()) {
            // In a column marked bad a high figure is unwelcome, so it is tinted in the error
            // colour instead of the success colour.
            QColor fill = index.data(CampaignStatsModel::BadRole).toBool() ? scheme.error : scheme.success;
            fill.setAlphaF(float(heat.toDouble()));
            p->fillRect(r, fill);
        }
        QColor border = VelmoraThemes::current().divider;
        border.setAlphaF(0.4f);
        velmora::paintHairline(*p, QLineF(r.left() + 0.25, r.top(), r.left() + 0.25, r.bottom() + 1), 0.5,
                               border);
        QFont f = option.font;
        f.setPixelSize(12);
        f.setWeight(QFont::DemiBold);
        p->setFont(f);
        p->setPen(scheme.onSurface);
        p->drawText(r, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
    }
    p->restore();
}

QSize CampaignStatsDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    return {index.column() == 0 ? CampaignStatsModel::kCampaignWidth : CampaignStatsModel::kFigureWidth,
            kRowHeight};
}

CampaignStatsHeader::CampaignStatsHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setObjectName(u"campaignStatsHeader"_s);
    // Fixed stops the user from dragging sections but still allows resizeSection(), on which
    // fitWidth() depends.
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsClickable(false);
    setHighlightSections(false);
    // Columns can arrive without the header being resized, for instance when a model is set, so
    // the fit also runs when their number changes.
    connect(this, &QHeaderView::sectionCountChanged, this, &CampaignStatsHeader::fitWidth);
}

void CampaignStatsHeader::resizeEvent(QResizeEvent* event) {
    QHeaderView::resizeEvent(event);
    fitWidth();
}

// Gives the campaign column what the visible figure columns leave over. In a viewport of 1000 px
// with 600 px of figures it gets 400, but never less than kCampaignWidth, in which case the
// sections together are wider than the viewport.
void CampaignStatsHeader::fitWidth() {
    if (count() == 0) return;
    int figures = 0;
    for (int i = 1; i < count(); ++i)
        if (!isSectionHidden(i)) figures += sectionSize(i);
    const int campaign = std::max(CampaignStatsModel::kCampaignWidth, viewport()->width() - figures);
    // Resizing only on a real difference avoids needless section signals and repaints.
    if (sectionSize(0) != campaign) resizeSection(0, campaign);
}

QSize CampaignStatsHeader::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    s.setHeight(36);
    return s;
}

// Draws the section entirely by itself without the base class, so no style frame or sort arrow
// appears. A header can exist before it has a model, and the text is then empty.
void CampaignStatsHeader::paintSection(QPainter* p, const QRect& rect, int logicalIndex) const {
    const auto& theme = VelmoraThemes::current();
    p->save();
    QColor band = theme.scheme.surfaceContainerHigh;
    p->fillRect(rect, band);
    QFont f = font();
    f.setPixelSize(11);
    f.setBold(true);
    p->setFont(f);
    p->setPen(theme.scheme.onSurfaceVariant);
    const QString text = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    const QFontMetrics fm(f);
    p->drawText(rect.adjusted(4, 0, -4, 0), Qt::AlignCenter,
                fm.elidedText(text, Qt::ElideRight, rect.width() - 8));
    p->setPen(QPen(theme.divider, 1));
    p->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    p->restore();
}

}  // namespace kelvanto

#include "moc_campaign_stats_table.cpp"
