#include "features/import/widgets/import_results_list.h"

#include "core/sic_codes.h"
#include "features/import/import_results_logic.h"
#include "features/import/import_screen_controller.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_themes.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kelvanto {

namespace {
#define S(x) QStringLiteral(x)
using velmora::ColorRole;

QColor role(ColorRole r) {
    return velmora::VelmoraThemes::color(r);
}

QFont fontOf(int pixelSize, int weight = QFont::Normal) {
    QFont f = QApplication::font();
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

QColor statusColor(ImportStatus s) {
    switch (s) {
    case ImportStatus::needsReview:
    case ImportStatus::retriable: {
        const velmora::VelmoraColorScheme& scheme = velmora::VelmoraThemes::current().scheme;
        return scheme.soft();
    }
    case ImportStatus::done: return role(ColorRole::success);
    case ImportStatus::failed: return role(ColorRole::error);
    case ImportStatus::duplicate: return role(ColorRole::secondary);
    case ImportStatus::pending:
    case ImportStatus::skipped: break;
    }
    QColor c = role(ColorRole::onSurface);
    c.setAlphaF(0.38);
    return c;
}

constexpr int kPad = 12;

// Draws `text` cut to `rect` with an ellipsis; plain text always.
void drawText(QPainter& p, const QRect& rect, const QString& text, const QFont& font, const QColor& color,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    p.setFont(font);
    p.setPen(color);
    const QString cut = QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width());
    p.drawText(rect, int(align), cut);
}

// A small rounded chip with an icon; gives its width.
int drawMiniChip(QPainter& p, int x, int y, const QString& icon, const QString& text, int maxWidth) {
    const QFont f = fontOf(11);
    const QFontMetrics fm(f);
    const int textWidth = std::min(fm.horizontalAdvance(text), std::max(0, maxWidth - 30));
    const QRect chip(x, y, textWidth + 30, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(role(ColorRole::surfaceContainerHigh));
    p.drawRoundedRect(chip, 10, 10);
    velmora::paintIcon(p, QRectF(chip.left() + 6, chip.top() + 3, 14, 14), icon, role(ColorRole::onSurfaceVariant));
    drawText(p, QRect(chip.left() + 22, chip.top(), textWidth + 4, 20), text, f, role(ColorRole::onSurfaceVariant));
    return chip.width();
}
}  // namespace

// ---- Tile texts ----

namespace import_tile {

QString matchedName(const ImportedCompany& row) {
    const QString name = row.companyName.value_or(QString());
    return name.isEmpty() ? row.companyNumber.value_or(QString()) : name;
}

QString metaLine(const ImportedCompany& row) {
    QStringList parts{S("No. ") + row.companyNumber.value_or(QString())};
    if (row.companyStatus && !row.companyStatus->isEmpty()) parts.append(*row.companyStatus);
    if (row.matchConfidence > 0) parts.append(S("%1% match").arg(int(std::floor(row.matchConfidence * 100 + 0.5))));
    return parts.join(S(" · "));
}

QString noteLine(const ImportedCompany& row) {
    if (import_results::isMatched(row)) {
        if (row.status == ImportStatus::duplicate) return row.error.value_or(S("Already added"));
        if (row.sicCodes.isEmpty()) return {};
        QString s = SicCodes::labelled(row.sicCodes.first());
        if (row.sicCodes.size() > 1) s += S("  (+%1 more)").arg(row.sicCodes.size() - 1);
        return s;
    }
    if (row.status == ImportStatus::retriable) return S("Will retry — ") + row.error.value_or(S("temporary problem"));
    return row.error.value_or(S("No match"));
}

QString statusIcon(ImportStatus status) {
    switch (status) {
    case ImportStatus::pending: return S("hourglass_empty");
    case ImportStatus::needsReview: return S("help_outline");
    case ImportStatus::done: return S("check_circle");
    case ImportStatus::failed: return S("error_outline");
    case ImportStatus::retriable: return S("sync_problem");
    case ImportStatus::skipped: return S("remove_circle_outline");
    case ImportStatus::duplicate: return S("content_copy");
    }
    return S("hourglass_empty");
}

}  // namespace import_tile

// ---- Model ----

ImportResultsModel::ImportResultsModel(ImportScreenController* controller, QObject* parent)
    : QAbstractListModel(parent), m_controller(controller) {
    connect(controller, &ImportScreenController::rowsReset, this, &ImportResultsModel::reload);
    connect(controller, &ImportScreenController::rowUpdated, this, &ImportResultsModel::rowSaved);
    reload();
}

void ImportResultsModel::reload() {
    beginResetModel();
    m_shown = m_controller ? m_controller->filteredIndexes() : QList<qsizetype>();
    endResetModel();
}

void ImportResultsModel::rowSaved(qint64 sourceRow) {
    if (!m_controller) return;
    const QList<qsizetype> now = m_controller->filteredIndexes();
    // One row changed: it stayed where it was, came into the filter or left it.
    const qsizetype common = std::min(now.size(), m_shown.size());
    qsizetype first = 0;
    while (first < common && now.at(first) == m_shown.at(first)) ++first;
    if (first == now.size() && first == m_shown.size()) {
        const QList<ImportedCompany>& rows = m_controller->rows();
        const auto it = std::lower_bound(m_shown.cbegin(), m_shown.cend(), sourceRow,
                                         [&](qsizetype i, qint64 n) { return rows.at(i).sourceRow < n; });
        if (it != m_shown.cend() && rows.at(*it).sourceRow == sourceRow) {
            const int row = int(it - m_shown.cbegin());
            emit dataChanged(index(row), index(row));
        }
        return;
    }
    const int at = int(first);
    if (now.size() == m_shown.size() + 1 &&
        std::equal(now.cbegin() + first + 1, now.cend(), m_shown.cbegin() + first)) {
        beginInsertRows({}, at, at);
        m_shown = now;
        endInsertRows();
        return;
    }
    if (now.size() + 1 == m_shown.size() &&
        std::equal(m_shown.cbegin() + first + 1, m_shown.cend(), now.cbegin() + first)) {
        beginRemoveRows({}, at, at);
        m_shown = now;
        endRemoveRows();
        return;
    }
    reload();
}

int ImportResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_shown.size());
}

const ImportedCompany* ImportResultsModel::rowAt(int row) const {
    if (!m_controller || row < 0 || row >= m_shown.size()) return nullptr;
    const QList<ImportedCompany>& rows = m_controller->rows();
    const qsizetype at = m_shown.at(row);
    return at < rows.size() ? &rows.at(at) : nullptr;
}

QVariant ImportResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.model() != this) return {};
    const ImportedCompany* r = rowAt(index.row());
    if (!r) return {};
    switch (role) {
    case Qt::DisplayRole: return r->sourceName;
    case SourceRowRole: return r->sourceRow;
    case StatusRole: return importStatusWire(r->status);
    case MatchedRole: return import_results::isMatched(*r);
    default: return {};
    }
}

// ---- Delegate ----

ImportResultDelegate::ImportResultDelegate(ImportScreenController* controller, QObject* parent)
    : QStyledItemDelegate(parent), m_controller(controller) {}

QSize ImportResultDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // No width of its own: the list gives each tile the viewport's width, and a wider hint would
    // only bring a sideways scroll bar.
    return {0, kRowHeight};
}

QRect ImportResultDelegate::checkRect(const QRect& tile) {
    return QRect(tile.left() + kPad, tile.top() + kPad, 22, 22);
}

QRect ImportResultDelegate::menuRect(const QRect& tile) {
    return QRect(tile.right() - kPad - 28, tile.top() + kPad - 2, 28, 28);
}

QRect ImportResultDelegate::buttonRect(const QRect& tile) {
    return QRect(menuRect(tile).left() - 84, tile.top() + kPad, 80, 26);
}

QString ImportResultDelegate::buttonText(const ImportedCompany& row) {
    switch (row.status) {
    case ImportStatus::needsReview: return S("Review");
    case ImportStatus::failed: return S("Retry");
    case ImportStatus::retriable: return S("Retry now");
    default: return {};
    }
}

void ImportResultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const ImportResultsModel*>(index.model());
    const ImportedCompany* row = model ? model->rowAt(index.row()) : nullptr;
    if (!row || !m_controller) return;
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect tile = option.rect;
    p.setClipRect(tile);
    const bool inactive = import_results::isMatched(*row) && import_results::isInactive(row->companyStatus);
    if (inactive) {
        QColor tint = role(ColorRole::error);
        tint.setAlphaF(0.25);
        p.fillRect(tile, tint);
        p.fillRect(QRect(tile.left(), tile.top(), 3, tile.height()), role(ColorRole::error));
    } else if (option.state & QStyle::State_MouseOver) {
        QColor hover = role(ColorRole::onSurface);
        hover.setAlphaF(0.04);
        p.fillRect(tile, hover);
    }
    const bool selecting = m_controller->selectionMode();
    int x = tile.left() + kPad;
    if (selecting) {
        const QRect box = checkRect(tile);
        const bool matched = import_results::isMatched(*row);
        const bool ticked = m_controller->selection().contains(row->sourceRow);
        QColor c = ticked ? role(ColorRole::primary) : role(ColorRole::onSurfaceVariant);
        if (!matched) c.setAlphaF(0.3);
        velmora::paintIcon(p, box, ticked ? S("check_box") : S("check_box_outline_blank"), c);
        x = box.right() + 10;
    }
    const QColor sc = statusColor(row->status);
    velmora::paintIcon(p, QRectF(x, tile.top() + kPad, 22, 22), import_tile::statusIcon(row->status), sc);
    x += 32;
    const int right = selecting ? tile.right() - kPad : buttonRect(tile).left() - 8;
    const int width = std::max(40, right - x);
    int y = tile.top() + kPad;
    const QColor muted = role(ColorRole::onSurfaceVariant);

    // FROM line
    QFont tag = fontOf(10, QFont::Bold);
    tag.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    drawText(p, QRect(x, y, 40, 20), S("FROM"), tag, muted);
    drawText(p, QRect(x + 42, y, width - 42, 20), row->sourceName, fontOf(13), role(ColorRole::onSurface));
    y += 22;
    if (!row->sourceTechnology.isEmpty() || !row->sourceRegion.isEmpty()) {
        int cx = x;
        if (!row->sourceTechnology.isEmpty())
            cx += drawMiniChip(p, cx, y, S("bolt"), row->sourceTechnology, width / 2) + 6;
        if (!row->sourceRegion.isEmpty()) drawMiniChip(p, cx, y, S("place"), row->sourceRegion, width / 2);
        y += 24;
    }
    if (import_results::isMatched(*row)) {
        drawText(p, QRect(x, y, 20, 20), S("→"), fontOf(13, QFont::Bold), muted);
        QString name = import_tile::matchedName(*row);
        int nameWidth = width - 22;
        QString badge;
        if (inactive) {
            badge = row->companyStatus->toUpper();
            nameWidth -= QFontMetrics(fontOf(10, QFont::Bold)).horizontalAdvance(badge) + 20;
        }
        const QFont nameFont = fontOf(14, QFont::DemiBold);
        drawText(p, QRect(x + 22, y, nameWidth, 20), name, nameFont, role(ColorRole::onSurface));
        if (!badge.isEmpty()) {
            const int used = std::min(nameWidth, QFontMetrics(nameFont).horizontalAdvance(name));
            QFont bf = fontOf(10, QFont::Bold);
            bf.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
            const QRect br(x + 22 + used + 8, y + 2, QFontMetrics(bf).horizontalAdvance(badge) + 12, 16);
            p.setPen(Qt::NoPen);
            p.setBrush(role(ColorRole::error));
            p.drawRoundedRect(br, 4, 4);
            drawText(p, br, badge, bf, QColor(Qt::white), Qt::AlignCenter);
        }
        y += 22;
        drawText(p, QRect(x, y, width, 18), import_tile::metaLine(*row), fontOf(12), muted);
        y += 20;
        const QString note = import_tile::noteLine(*row);
        if (!note.isEmpty())
            drawText(p, QRect(x, y, width, 18), note, fontOf(12),
                     row->status == ImportStatus::duplicate ? sc : muted);
    } else {
        drawText(p, QRect(x, y, width, 20), import_tile::noteLine(*row), fontOf(12), sc);
    }

    if (!selecting) {
        const QString button = buttonText(*row);
        if (!button.isEmpty()) {
            const QRect br = buttonRect(tile);
            drawText(p, br, button, fontOf(13, QFont::DemiBold), role(ColorRole::primary), Qt::AlignCenter);
        }
        velmora::paintIcon(p, menuRect(tile).adjusted(4, 4, -4, -4), S("more_vert"), muted);
    }
    p.setClipping(false);
    p.fillRect(QRect(tile.left(), tile.bottom(), tile.width(), 1), role(ColorRole::outlineVariant));
    p.restore();
}

bool ImportResultDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease || !m_controller) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    const auto* results = qobject_cast<const ImportResultsModel*>(model);
    const ImportedCompany* row = results ? results->rowAt(index.row()) : nullptr;
    if (!row) return false;
    const qint64 key = row->sourceRow;
    const QPoint at = mouse->position().toPoint();
    if (!m_controller->selectionMode()) {
        if (menuRect(option.rect).contains(at)) {
            emit menuRequested(key, mouse->globalPosition().toPoint());
            return true;
        }
        if (!buttonText(*row).isEmpty() && buttonRect(option.rect).contains(at)) {
            emit buttonClicked(key);
            return true;
        }
    }
    emit rowClicked(key);
    return true;
}

}  // namespace kelvanto

#include "moc_import_results_list.cpp"
