/*
 * Shows the error log as a list whose rows open in place, with controls to copy, clear and set the
 * verbosity. A change in the log runs onChange, which refills the model and sets the buttons and
 * the page on show. The model gives each entry a key that outlives a refill, and both the open
 * state and the detail texts are held by that key. The delegate draws icon, message and subtitle,
 * and for an open row only reserves room below them. placeDetails then lays a selectable label
 * over that room, run from a zero timer so that the list has its new row positions first.
 */
#include "features/admin/error_log/error_log_screen.h"

#include "core/help/help_button.h"
#include "core/nav/top_bar.h"
#include "features/admin/panel/admin_panel_logic.h"
#include "features/admin/widgets/admin_page.h"
#include "velmora_design/chip.h"
#include "velmora_design/scaled_font.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace kelvanto {

namespace {
constexpr int kPad = 10;
constexpr int kIcon = 20;
// Text starts 52 px into the row: 16 of margin, 20 of icon, 16 of gap. paint, sizeHint and
// detailRect all build on this value.
constexpr int kTextLeft = 16 + kIcon + 16;

QFont smallFont(const QFont& base) {
    return velmora::scaledFont(base, 0.85);
}

QFont monoFont(const QFont& base) {
    // The fixed-pitch family at the size of the small text.
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFont small = smallFont(base);
    // A QFont carries its size either in pixels or in points and reports -1 for the other, so
    // whichever one is set gets copied.
    if (small.pixelSize() > 0)
        f.setPixelSize(small.pixelSize());
    else if (small.pointSizeF() > 0)
        f.setPointSizeF(small.pointSizeF());
    return f;
}

// The message cut to at most two lines of `width`, the second ending in an ellipsis when cut.
QStringList twoLines(const QString& text, const QFont& font, int width) {
    QStringList lines;
    // QTextLayout does not break at '\n', only at the line separator. The swap is one character
    // for one, so positions in the layout remain valid in the original text.
    QTextLayout layout(QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator), font);
    layout.beginLayout();
    int start = 0;
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        start = line.textStart();
        // The second line takes all that is left of the text, not just what fits, so that
        // elidedText can tell whether something was cut. Further line breaks become spaces:
        // "a\nb\nc" gives "a" and "b c".
        if (i == 1) {
            const QFontMetrics fm(font);
            lines.append(fm.elidedText(text.mid(start).simplified(), Qt::ElideRight, width));
            break;
        }
        // Trimming drops the space or line break at which the line was broken.
        lines.append(text.mid(start, line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}
// What tells one entry from another across a refill of the list: its time, source and message,
// and, for entries alike in all three (logged in the same millisecond), which of them it is,
// counted from the oldest so that newer entries arriving at the top leave the count alone.
QStringList errorEntryKeys(const QList<ErrorEntry>& newestFirst) {
    QStringList keys(newestFirst.size());
    QHash<QString, int> seen;
    // Runs from the last row up, since the oldest entry stands there. Two alike entries in rows 0
    // and 1 get #1 and #0; when a third arrives on top it gets #2 and the other two keep their
    // keys.
    for (qsizetype i = newestFirst.size() - 1; i >= 0; --i) {
        const ErrorEntry& e = newestFirst.at(i);
        const QString base = QString::number(e.time.toMSecsSinceEpoch()) + QLatin1Char('|') + e.source +
                             QLatin1Char('|') + e.message;
        keys[i] = base + QLatin1Char('#') + QString::number(seen[base]++);
    }
    return keys;
}
}  // namespace

ErrorLogModel::ErrorLogModel(QObject* parent) : QAbstractListModel(parent) {}

int ErrorLogModel::rowCount(const QModelIndex& parent) const {
    // A valid parent asks for the children of an entry, and a flat list has none.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant ErrorLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_entries.size()) return {};
    const ErrorEntry& e = m_entries.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return e.message;
        case Qt::ToolTipRole:
            return velmora::plainToolTip(e.message);
        case SubtitleRole:
            return subtitle(e);
        case IconRole:
            return iconName(e);
        case AlarmingRole:
            return isAlarming(e);
        case DetailRole:
            // An invalid QVariant means there is no detail. sizeHint and placeDetails test for
            // exactly that, so a detail that is present but empty still counts as one.
            return e.detail ? QVariant(*e.detail) : QVariant();
        case ExpandedRole:
            return m_expanded.contains(m_keys.at(index.row()));
        case KeyRole:
            return m_keys.at(index.row());
        default:
            return {};
    }
}

void ErrorLogModel::setEntries(QList<ErrorEntry> entries) {
    beginResetModel();
    m_entries = std::move(entries);
    // Keys run parallel to the entries by row, so both must be replaced together and inside the
    // reset; data() reads m_keys with the row it checked against m_entries.
    m_keys = errorEntryKeys(m_entries);
    // Entries still listed stay open; those gone from the log are forgotten.
    QSet<QString> still;
    for (const QString& key : std::as_const(m_keys))
        if (m_expanded.contains(key)) still.insert(key);
    m_expanded = still;
    endResetModel();
}

void ErrorLogModel::toggleExpanded(int row) {
    if (row < 0 || row >= m_entries.size()) return;
    const QString key = m_keys.at(row);
    // remove() returns false when the key was not there, so this one line flips the state either
    // way.
    if (!m_expanded.remove(key)) m_expanded.insert(key);
    emit dataChanged(index(row), index(row), {ExpandedRole});
    // Opening or closing changes the row's height, so the view has to lay out all rows again and
    // ask for new size hints, not just repaint this one.
    emit layoutChanged();
}

QString ErrorLogModel::timeText(const QDateTime& time) {
    return time.toLocalTime().time().toString(QStringLiteral("HH:mm:ss"));
}

QString ErrorLogModel::subtitle(const ErrorEntry& e) {
    QString text = timeText(e.time) + QStringLiteral(" · ") + e.source;
    // A missing code and a code of 0 are both left out; with 404 the line reads like "14:03:22 ·
    // source · 404".
    if (e.statusCode && *e.statusCode != 0) text += QStringLiteral(" · ") + QString::number(*e.statusCode);
    return text;
}

QString ErrorLogModel::iconName(const ErrorEntry& e) {
    return e.handled ? QStringLiteral("error_outline") : QStringLiteral("warning_amber");
}

bool ErrorLogModel::isAlarming(const ErrorEntry& e) {
    // Colour and icon are decided apart: a handled entry with status 503 keeps the handled icon
    // but in the error colour, while a handled 404 stays muted.
    return !e.handled || (e.statusCode && *e.statusCode >= 500);
}

void ErrorEntryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    using velmora::ColorRole;
    using velmora::VelmoraThemes;
    painter->save();
    const QRect r = option.rect;
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(r, VelmoraThemes::color(ColorRole::surfaceContainerHigh));
    const QColor muted = VelmoraThemes::color(ColorRole::onSurfaceVariant);
    const QColor iconColor =
        index.data(ErrorLogModel::AlarmingRole).toBool() ? VelmoraThemes::color(ColorRole::error) : muted;
    velmora::paintIcon(*painter, QRectF(r.left() + 16, r.top() + kPad + 2, kIcon, kIcon),
                       index.data(ErrorLogModel::IconRole).toString(), iconColor);
    // Must match the text width in sizeHint and detailRect, or the message would break differently
    // from what was measured. A row 400 wide leaves 400 - 52 - 16 = 332.
    const int width = r.width() - kTextLeft - 16;
    const QFontMetrics fm(option.font);
    int y = r.top() + kPad;
    painter->setPen(VelmoraThemes::color(ColorRole::onSurface));
    painter->setFont(option.font);
    for (const QString& line : twoLines(index.data(Qt::DisplayRole).toString(), option.font, width)) {
        painter->drawText(QRect(r.left() + kTextLeft, y, width, fm.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, line);
        // After the loop y stands just below the last message line, which puts the subtitle right
        // under a message of one line or two.
        y += fm.height();
    }
    const QFont small = smallFont(option.font);
    const QFontMetrics sm(small);
    painter->setFont(small);
    painter->setPen(muted);
    painter->drawText(
        QRect(r.left() + kTextLeft, y + 2, width, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
        sm.elidedText(index.data(ErrorLogModel::SubtitleRole).toString(), Qt::ElideRight, width));
    // The detail, when expanded, is the screen's selectable text laid over the room left here.
    painter->setPen(VelmoraThemes::color(ColorRole::outlineVariant));
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->restore();
}

// The screen sets this font on its detail labels and detailRect measures with the same one; if
// they differed, the text would not fit its room.
QFont ErrorEntryDelegate::detailFont(const QFont& base) {
    return monoFont(base);
}

// Gives the detail's place in the coordinates of the row passed in. placeDetails passes the row's
// real rectangle, while sizeHint passes one at the origin with no height and uses only the height
// of the result.
QRect ErrorEntryDelegate::detailRect(const QRect& row, const QFont& font, const QString& message,
                                     const QString& detail) {
    const int textWidth = qMax(100, row.width()) - kTextLeft - 16;
    const int lines = int(twoLines(message, font, textWidth).size());
    // With a one-line message 16 px high and a subtitle of 14, top is 10 + 16 + 14 + 2 = 42, and
    // the detail begins 6 px lower, at 48.
    const int top =
        kPad + qMax(1, lines) * QFontMetrics(font).height() + QFontMetrics(smallFont(font)).height() + 2;
    // Laid out as the label lays it out: at word boundaries, and anywhere in a word too long for a
    // line (a stack frame, a long address).
    QTextDocument doc;
    // A QTextDocument has a margin of its own by default, which would narrow the text and add to
    // the height.
    doc.setDocumentMargin(0);
    doc.setDefaultFont(monoFont(font));
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc.setDefaultTextOption(wrap);
    doc.setPlainText(detail);
    doc.setTextWidth(textWidth);
    // The document's height can be a fraction; rounding it down could cut into the last line.
    return {row.left() + kTextLeft, row.top() + top + 6, textWidth, int(std::ceil(doc.size().height()))};
}

QSize ErrorEntryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Wrapping needs a width even when the option brings none, hence 600; the floor of 100 is the
    // one detailRect uses too.
    const int width = qMax(100, option.rect.width() > 0 ? option.rect.width() : 600);
    const int textWidth = width - kTextLeft - 16;
    const QFontMetrics fm(option.font);
    const int lines = int(twoLines(index.data(Qt::DisplayRole).toString(), option.font, textWidth).size());
    int h = kPad + qMax(1, lines) * fm.height() + QFontMetrics(smallFont(option.font)).height() + 2 + kPad;
    const QVariant detail = index.data(ErrorLogModel::DetailRole);
    if (index.data(ErrorLogModel::ExpandedRole).toBool() && detail.isValid()) {
        const QRect room = detailRect(QRect(0, 0, width, 0), option.font,
                                      index.data(Qt::DisplayRole).toString(), detail.toString());
        // The 6 above the detail is the gap detailRect adds. A closed row of 52 px with a detail
        // 30 high grows to 52 + 6 + 30 + 4 = 92.
        h += 6 + room.height() + 4;
    }
    return {width, h};
}

ErrorLogScreen::ErrorLogScreen(QWidget* parent) : QWidget(parent), m_log(ErrorLog::instance()) {
    setObjectName(QStringLiteral("ErrorLogScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    TopBar* bar = makeAdminTopBar(this, QStringLiteral("Error log"));
    m_copy = velmora::makeIconButton(QStringLiteral("content_copy"), QStringLiteral("Copy all"), 22, bar);
    m_copy->setObjectName(QStringLiteral("copyAllButton"));
    m_clear = velmora::makeIconButton(QStringLiteral("delete"), QStringLiteral("Clear"), 22, bar);
    m_clear->setObjectName(QStringLiteral("clearButton"));
    bar->addAction(m_copy);
    bar->addAction(m_clear);
    bar->addAction(new HelpButton(helpContent(), bar));
    col->addWidget(bar);

    auto* verbosityRow = new QWidget(this);
    auto* row = new QHBoxLayout(verbosityRow);
    row->setContentsMargins(16, 8, 16, 8);
    row->addWidget(velmora::makeLabel(QStringLiteral("Show in UI"), velmora::TextStyle::bodyMedium, nullptr,
                                      verbosityRow));
    row->addStretch(1);
    m_verbosity = new QButtonGroup(this);
    m_verbosity->setExclusive(true);
    for (ErrorVerbosity v : {ErrorVerbosity::silent, ErrorVerbosity::normal, ErrorVerbosity::verbose}) {
        auto* b = new velmora::Chip(verbosityLabel(v), {}, true, verbosityRow);
        b->setObjectName(QStringLiteral("verbosity_") + verbosityLabel(v));
        // The enum value serves as the button's id, so a click can be cast back to a verbosity and
        // onChange can find the button for the current one.
        m_verbosity->addButton(b, int(v));
        row->addWidget(b);
    }
    col->addWidget(verbosityRow);
    col->addWidget(velmora::makeDivider(this));

    m_body = new QStackedWidget(this);
    auto* empty = velmora::makeLabel(QStringLiteral("No errors recorded."), velmora::TextStyle::bodyLarge,
                                     "onSurfaceVariant", m_body);
    empty->setObjectName(QStringLiteral("emptyText"));
    empty->setAlignment(Qt::AlignCenter);
    // The order of adding counts: this text is page 0 and the list page 1, and onChange and
    // showsEmptyText go by those numbers.
    m_body->addWidget(empty);
    m_model = new ErrorLogModel(this);
    m_list = new QListView(m_body);
    m_list->setObjectName(QStringLiteral("errorList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ErrorEntryDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    // An open row can be taller than the view, so scrolling goes by pixels rather than from row to
    // row.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Row heights depend on the width through line wrapping, so the rows must be laid out again on
    // a resize.
    m_list->setResizeMode(QListView::Adjust);
    m_body->addWidget(m_list);
    col->addWidget(m_body, 1);

    // A click on an entry without detail flips its state too, but neither its height nor its look
    // changes.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& i) {
        m_model->toggleExpanded(i.row());
        scheduleDetails();
    });
    // The detail labels are widgets of the viewport, not part of the rows, so scrolling and
    // resizing both call for placing them again.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &ErrorLogScreen::scheduleDetails);
    m_list->viewport()->installEventFilter(this);
    connect(m_copy, &QToolButton::clicked, this, [this] {
        QApplication::clipboard()->setText(m_log.asText());
        velmora::showSnack(this, QStringLiteral("Log copied"));
    });
    connect(m_clear, &QToolButton::clicked, this, [this] { m_log.clear(); });
    // idClicked comes from clicks and not from setChecked, so the check set in onChange does not
    // write the verbosity back to the log.
    connect(m_verbosity, &QButtonGroup::idClicked, this,
            [this](int id) { m_log.setVerbosity(static_cast<ErrorVerbosity>(id)); });
    connect(&m_log, &ErrorLog::changed, this, &ErrorLogScreen::onChange);
    // The signal only tells of later changes; this call shows what the log already holds.
    onChange();
}

QAbstractButton* ErrorLogScreen::verbosityButton(ErrorVerbosity v) const {
    return m_verbosity->button(int(v));
}

bool ErrorLogScreen::showsEmptyText() const {
    return m_body->currentIndex() == 0;
}

QLabel* ErrorLogScreen::detailLabel(int row) const {
    const QModelIndex index = m_model->index(row);
    if (!index.isValid()) return nullptr;
    // Null for a closed row or one without detail, and also right after a click, until the
    // scheduled placeDetails has run.
    return m_details.value(index.data(ErrorLogModel::KeyRole).toString());
}

bool ErrorLogScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport() && event->type() == QEvent::Resize) scheduleDetails();
    // The resize is only observed; the event still goes on to the viewport.
    return QWidget::eventFilter(watched, event);
}

void ErrorLogScreen::scheduleDetails() {
    // Many requests in one go, as while scrolling, end in a single placement.
    if (m_detailsScheduled) return;
    m_detailsScheduled = true;
    // After the list has laid its rows out again.
    QTimer::singleShot(0, this, [this] {
        // Cleared before placing, so that a request raised during the placement gets a run of its
        // own.
        m_detailsScheduled = false;
        placeDetails();
    });
}

void ErrorLogScreen::placeDetails() {
    // Labels still needed move from m_details to this hash, so what remains in m_details at the
    // end belongs to no open entry.
    QHash<QString, QLabel*> kept;
    const QRect visible = m_list->viewport()->rect();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row);
        const QVariant detail = index.data(ErrorLogModel::DetailRole);
        if (!index.data(ErrorLogModel::ExpandedRole).toBool() || !detail.isValid()) continue;
        const QString key = index.data(ErrorLogModel::KeyRole).toString();
        // A label already there is used again with its text untouched, so a selection in it can
        // outlast a refill of the list.
        QLabel* label = m_details.take(key);
        if (!label) {
            label = new QLabel(m_list->viewport());
            label->setObjectName(QStringLiteral("errorDetail"));
            // Without this QLabel would guess the format, and a detail that looks like markup
            // would be rendered as such.
            label->setTextFormat(Qt::PlainText);
            label->setText(detail.toString());
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            label->setCursor(Qt::IBeamCursor);
            label->setFont(ErrorEntryDelegate::detailFont(m_list->font()));
            velmora::setTone(label, "onSurface");
        }
        kept.insert(key, label);
        const QRect rowRect = m_list->visualRect(index);
        const QRect room = ErrorEntryDelegate::detailRect(rowRect, m_list->font(), index.data().toString(),
                                                          detail.toString());
        label->setGeometry(room);
        // A child added to a widget already on show stays hidden until told otherwise. Labels
        // scrolled out of view are kept, only hidden.
        label->setVisible(room.intersects(visible));
    }
    // Entries closed or gone from the log take their text along.
    qDeleteAll(m_details);
    // Has to follow the deletion at once, as m_details still holds pointers to the labels just
    // deleted.
    m_details = kept;
}

void ErrorLogScreen::onChange() {
    const QList<ErrorEntry> entries = m_log.entries();
    m_model->setEntries(entries);
    scheduleDetails();
    m_copy->setEnabled(!entries.isEmpty());
    m_clear->setEnabled(!entries.isEmpty());
    m_body->setCurrentIndex(entries.isEmpty() ? 0 : 1);
    // The group is exclusive, so checking this button unchecks the one before.
    if (QAbstractButton* b = m_verbosity->button(int(m_log.verbosity()))) b->setChecked(true);
}

}  // namespace kelvanto

#include "moc_error_log_screen.cpp"
