#include "features/import/widgets/import_results_list.h"

#include "core/sic_codes.h"
#include "features/import/import_results_logic.h"
#include "features/import/import_screen_controller.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_themes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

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

// Draws text already cut to `rect`; plain text always.
void drawCut(QPainter& p, const QRect& rect, const QString& cut, const QFont& font, const QColor& color,
             Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    p.setFont(font);
    p.setPen(color);
    p.drawText(rect, int(align), cut);
}

// Rows no real import has, for painting tiles off screen.
constexpr qint64 kWarmRow = -1000;
constexpr qsizetype kMaxCuts = 20000;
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
        // By place, not through rows(): that would copy a list still shared.
        const auto numberAt = [&](qsizetype i) {
            const ImportedCompany* r = m_controller->rowAtPlace(i);
            return r ? r->sourceRow : -1;
        };
        const auto it = std::lower_bound(m_shown.cbegin(), m_shown.cend(), sourceRow,
                                         [&](qsizetype i, qint64 n) { return numberAt(i) < n; });
        if (it != m_shown.cend() && numberAt(*it) == sourceRow) {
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
    return m_controller->rowAtPlace(m_shown.at(row));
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

ImportResultDelegate::~ImportResultDelegate() = default;

const ImportResultDelegate::Style& ImportResultDelegate::style() const {
    const QFont app = QApplication::font();
    const int mode = int(velmora::VelmoraThemes::current().mode);
    if (m_style.tagFm && m_style.themeMode == mode && m_style.appFont == app) return m_style;
    Style& s = m_style;
    s.appFont = app;
    s.themeMode = mode;
    s.tag = fontOf(10, QFont::Bold);
    s.tag.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    s.source = fontOf(13);
    s.arrow = fontOf(13, QFont::Bold);
    s.name = fontOf(14, QFont::DemiBold);
    s.badgeMeasure = fontOf(10, QFont::Bold);
    s.badge = fontOf(10, QFont::Bold);
    s.badge.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    s.small = fontOf(12);
    s.chip = fontOf(11);
    s.button = fontOf(13, QFont::DemiBold);
    s.tagFm = std::make_unique<QFontMetrics>(s.tag);
    s.sourceFm = std::make_unique<QFontMetrics>(s.source);
    s.arrowFm = std::make_unique<QFontMetrics>(s.arrow);
    s.nameFm = std::make_unique<QFontMetrics>(s.name);
    s.badgeMeasureFm = std::make_unique<QFontMetrics>(s.badgeMeasure);
    s.badgeFm = std::make_unique<QFontMetrics>(s.badge);
    s.smallFm = std::make_unique<QFontMetrics>(s.small);
    s.chipFm = std::make_unique<QFontMetrics>(s.chip);
    s.buttonFm = std::make_unique<QFontMetrics>(s.button);
    m_cuts.clear();  // cut with the old metrics
    return s;
}

ImportResultDelegate::CutText ImportResultDelegate::cut(qint64 sourceRow, Line line, int width,
                                                        const QString& text, const QFontMetrics& fm) const {
    const CutKey key{sourceRow, line, width};
    if (const auto it = m_cuts.constFind(key); it != m_cuts.cend() && it->text == text) return *it;
    // Bounded: a long scroll meets every row once, and rows seen long ago are cheap to cut again.
    if (m_cuts.size() >= kMaxCuts) m_cuts.clear();
    CutText c{text, fm.elidedText(text, Qt::ElideRight, width), fm.horizontalAdvance(text)};
    m_cuts.insert(key, c);
    return c;
}

// A small rounded chip with an icon; gives its width.
int ImportResultDelegate::paintMiniChip(QPainter& p, const Style& st, qint64 sourceRow, Line line, int x,
                                        int y, const QString& icon, const QString& text, int maxWidth) const {
    // The advance does not depend on the width; the cut does, so it is keyed by the room given.
    const int advance = cut(sourceRow, line, -1, text, *st.chipFm).advance;
    const int textWidth = std::min(advance, std::max(0, maxWidth - 30));
    const QRect chip(x, y, textWidth + 30, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(role(ColorRole::surfaceContainerHigh));
    p.drawRoundedRect(chip, 10, 10);
    velmora::paintIcon(p, QRectF(chip.left() + 6, chip.top() + 3, 14, 14), icon,
                       role(ColorRole::onSurfaceVariant));
    const QRect textRect(chip.left() + 22, chip.top(), textWidth + 4, 20);
    drawCut(p, textRect, cut(sourceRow, line, textRect.width(), text, *st.chipFm).cut, st.chip,
            role(ColorRole::onSurfaceVariant));
    return chip.width();
}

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
    paintTile(*painter, option, *row);
}

void ImportResultDelegate::paintTile(QPainter& p, const QStyleOptionViewItem& option,
                                     const ImportedCompany& row) const {
    const Style& st = style();
    const qint64 key = row.sourceRow;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect tile = option.rect;
    p.setClipRect(tile);
    const bool matched = import_results::isMatched(row);
    const bool inactive = matched && import_results::isInactive(row.companyStatus);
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
    const bool selecting = m_controller && m_controller->selectionMode();
    int x = tile.left() + kPad;
    if (selecting) {
        const QRect box = checkRect(tile);
        const bool ticked = m_controller->selection().contains(row.sourceRow);
        QColor c = ticked ? role(ColorRole::primary) : role(ColorRole::onSurfaceVariant);
        if (!matched) c.setAlphaF(0.3);
        velmora::paintIcon(p, box, ticked ? S("check_box") : S("check_box_outline_blank"), c);
        x = box.right() + 10;
    }
    const QColor sc = statusColor(row.status);
    velmora::paintIcon(p, QRectF(x, tile.top() + kPad, 22, 22), import_tile::statusIcon(row.status), sc);
    x += 32;
    const int right = selecting ? tile.right() - kPad : buttonRect(tile).left() - 8;
    const int width = std::max(40, right - x);
    int y = tile.top() + kPad;
    const QColor muted = role(ColorRole::onSurfaceVariant);

    // FROM line
    drawCut(p, QRect(x, y, 40, 20), cut(kWarmRow, Line::source, 40, S("FROM"), *st.tagFm).cut, st.tag, muted);
    drawCut(p, QRect(x + 42, y, width - 42, 20),
            cut(key, Line::source, width - 42, row.sourceName, *st.sourceFm).cut, st.source,
            role(ColorRole::onSurface));
    y += 22;
    if (!row.sourceTechnology.isEmpty() || !row.sourceRegion.isEmpty()) {
        int cx = x;
        if (!row.sourceTechnology.isEmpty())
            cx += paintMiniChip(p, st, key, Line::technology, cx, y, S("bolt"), row.sourceTechnology,
                                width / 2) +
                  6;
        if (!row.sourceRegion.isEmpty())
            paintMiniChip(p, st, key, Line::region, cx, y, S("place"), row.sourceRegion, width / 2);
        y += 24;
    }
    if (matched) {
        drawCut(p, QRect(x, y, 20, 20), cut(kWarmRow, Line::name, 20, S("→"), *st.arrowFm).cut, st.arrow,
                muted);
        const QString name = import_tile::matchedName(row);
        int nameWidth = width - 22;
        QString badge;
        if (inactive) {
            badge = row.companyStatus->toUpper();
            nameWidth -= cut(key, Line::badgeMeasure, -1, badge, *st.badgeMeasureFm).advance + 20;
        }
        const CutText nameCut = cut(key, Line::name, nameWidth, name, *st.nameFm);
        drawCut(p, QRect(x + 22, y, nameWidth, 20), nameCut.cut, st.name, role(ColorRole::onSurface));
        if (!badge.isEmpty()) {
            const int used = std::min(nameWidth, nameCut.advance);
            const int badgeAdvance = cut(key, Line::badge, -1, badge, *st.badgeFm).advance;
            const QRect br(x + 22 + used + 8, y + 2, badgeAdvance + 12, 16);
            p.setPen(Qt::NoPen);
            p.setBrush(role(ColorRole::error));
            p.drawRoundedRect(br, 4, 4);
            drawCut(p, br, cut(key, Line::badge, br.width(), badge, *st.badgeFm).cut, st.badge,
                    role(ColorRole::onError), Qt::AlignCenter);
        }
        y += 22;
        drawCut(p, QRect(x, y, width, 18),
                cut(key, Line::meta, width, import_tile::metaLine(row), *st.smallFm).cut, st.small, muted);
        y += 20;
        const QString note = import_tile::noteLine(row);
        if (!note.isEmpty())
            drawCut(p, QRect(x, y, width, 18), cut(key, Line::note, width, note, *st.smallFm).cut, st.small,
                    row.status == ImportStatus::duplicate ? sc : muted);
    } else {
        drawCut(p, QRect(x, y, width, 20),
                cut(key, Line::note, width, import_tile::noteLine(row), *st.smallFm).cut, st.small, sc);
    }

    if (!selecting) {
        const QString button = buttonText(row);
        if (!button.isEmpty()) {
            const QRect br = buttonRect(tile);
            drawCut(p, br, cut(key, Line::button, br.width(), button, *st.buttonFm).cut, st.button,
                    role(ColorRole::primary), Qt::AlignCenter);
        }
        velmora::paintIcon(p, menuRect(tile).adjusted(4, 4, -4, -4), S("more_vert"), muted);
    }
    p.setClipping(false);
    p.fillRect(QRect(tile.left(), tile.bottom(), tile.width(), 1), role(ColorRole::outlineVariant));
    p.restore();
}

void ImportResultDelegate::warmUp(int tileWidth) const {
    const int w = std::max(tileWidth, 320);
    QList<ImportedCompany> samples;
    const ImportStatus statuses[] = {ImportStatus::pending,  ImportStatus::needsReview, ImportStatus::done,
                                     ImportStatus::failed,   ImportStatus::retriable,   ImportStatus::skipped,
                                     ImportStatus::duplicate};
    qint64 n = kWarmRow - 1;
    for (ImportStatus status : statuses) {
        // Unmatched, matched and matched but closed; with chips, so every font and glyph the
        // tiles' fixed texts use gets loaded.
        samples.append(
            ImportedCompany(n--, S("Sample Trading Ltd, a name long enough to be cut short in any tile"),
                            S("Solar"), S("North West"), status));
        for (const QString& state : {S("active"), S("dissolved")}) {
            samples.append(ImportedCompany(n--, S("Sample Trading Ltd"), S("Wind"), S("Wales"), status)
                               .copyWith({.companyNumber = S("01234567"),
                                          .companyName = S("SAMPLE TRADING LIMITED"),
                                          .companyStatus = state,
                                          .sicCodes = QStringList{S("62020"), S("70229")},
                                          .matchConfidence = 0.9}));
        }
    }
    QImage image(w, kRowHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, w, kRowHeight);
    for (const ImportedCompany& row : samples) {
        image.fill(Qt::transparent);
        paintTile(p, option, row);
        // The selection boxes, which paintTile only draws while selecting.
        velmora::paintIcon(p, checkRect(option.rect), S("check_box"), role(ColorRole::primary));
        velmora::paintIcon(p, checkRect(option.rect), S("check_box_outline_blank"), role(ColorRole::primary));
    }
    p.end();
    // Nothing of the samples needs keeping but the fonts and glyphs they loaded.
    for (auto it = m_cuts.begin(); it != m_cuts.end();)
        it = it.key().sourceRow < kWarmRow ? m_cuts.erase(it) : std::next(it);
}

QString ImportResultDelegate::toolTipAt(const QRect& tile, const QPoint& pos) const {
    // The ⋮ is painted only outside selection mode.
    if (m_controller && !m_controller->selectionMode() && menuRect(tile).contains(pos))
        return S("Row actions");
    return {};
}

bool ImportResultDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event && event->type() == QEvent::ToolTip) {
        const QString tip = toolTipAt(option.rect, event->pos());
        if (!tip.isEmpty()) {
            QToolTip::showText(event->globalPos(), tip, view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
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
