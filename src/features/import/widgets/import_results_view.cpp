/*
 * Builds the results side of an import, from the progress card and filter chips down to the list
 * of tiles, and keeps it in step with one controller. The controller holds the filter: a filter
 * click or a keystroke copies its ImportFilter, changes one field, hands it back through setFilter
 * and then updates the widgets. A reset of the list's model leads to showListOrEmpty, which picks
 * the page and ends in placeStatusChips. refresh() is the full update and takes that same path
 * last, because the widths measured there depend on the chips and fields it has just shown or
 * hidden.
 */
#include "features/import/widgets/import_results_view.h"

#include "features/import/import_count_texts.h"
#include "features/import/import_screen_controller.h"
#include "features/import/widgets/import_progress_card.h"
#include "features/import/widgets/import_results_list.h"
#include "velmora_design/chip.h"
#include "velmora_design/sideways_wheel.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kelvanto {

// Takes string literals only: the QString data is laid out at compile time, so a variable cannot
// be passed.
#define S(x) QStringLiteral(x)

namespace {
// A sideways-scrolling strip of chips, `height` high with room for its scroll bar under the
// chips; gives its row.
QHBoxLayout* strip(QBoxLayout* into, int height, QWidget** holder = nullptr) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    velmora::scrollSidewaysWithWheel(scroll);
    // The scroll bar's height is added on top of the chips' height, with at least 8 pixels: for
    // `height` 34, a bar of 14 gives 48 and a bar of 5 gives 42. Without it the bar would cover
    // the chips as soon as the strip overflows.
    scroll->setFixedHeight(height + std::max(8, scroll->horizontalScrollBar()->sizeHint().height()));
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setAlignment(Qt::AlignLeft | Qt::AlignTop);  // chips above the scroll bar, not behind it
    row->setSpacing(6);
    // The layout has to be on `inner` before this call, or the scroll area would not show what is
    // added to it. The scroll area owns `inner` from here on.
    scroll->setWidget(inner);
    into->addWidget(scroll);
    if (holder) *holder = scroll;
    return row;
}

// Empties a row of its chips and its stretch alike, so a caller that wants a stretch at the end
// must add it again. takeAt hands over the layout item but not its widget, which is why the two
// are freed separately.
void clearRow(QHBoxLayout* row) {
    while (QLayoutItem* item = row->takeAt(0)) {
        // Deleted later, not at once: a rebuild can start from the click of a chip in this very
        // row (click, setFilter, refresh, rebuild), and that chip must outlive its own signal.
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
}

// The chips a row shows: name, text and checked state.
struct ChipSpec {
    // `name` becomes the chip's object name and is its identity for updateInPlace; a different
    // text or checked state alone does not call for a new chip.
    QString name, text;
    bool checked;
};

// Sets the texts and checked states of a row's chips when it holds exactly these chips (a count
// changed); false when the row must be built again.
bool updateInPlace(QHBoxLayout* row, const QList<ChipSpec>& specs) {
    // A stretch in the row has no widget, so the cast gives null and it is not counted as a chip.
    QList<QPushButton*> chips;
    for (int i = 0; i < row->count(); ++i)
        if (auto* c = qobject_cast<QPushButton*>(row->itemAt(i)->widget())) chips.append(c);
    if (chips.size() != specs.size()) return false;
    // Names are compared place by place, so the same chips in another order also count as a
    // different row. All are checked before any chip is touched: a false return leaves the row as
    // it was.
    for (qsizetype i = 0; i < chips.size(); ++i)
        if (chips[i]->objectName() != specs[i].name) return false;
    for (qsizetype i = 0; i < chips.size(); ++i) {
        if (chips[i]->text() != specs[i].text) chips[i]->setText(specs[i].text);
        if (chips[i]->isChecked() != specs[i].checked) chips[i]->setChecked(specs[i].checked);
    }
    return true;
}

// A thin upright line between two groups of chips in one strip.
QWidget* groupDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(20);
    line->setStyleSheet(S("color: palette(mid);"));
    return line;
}

// One group of chips inside a strip's row.
QHBoxLayout* chipGroup(QHBoxLayout* strip) {
    // A nested layout lets clearRow empty one group while the dividers, the other groups and the
    // strip's closing stretch stay in place.
    auto* group = new QHBoxLayout;
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(6);
    strip->addLayout(group);
    return group;
}

velmora::Chip* chip(const QString& text, bool checked, int height, const QString& icon = {}) {
    auto* c = new velmora::Chip(text, icon, true);
    c->setChecked(checked);
    c->setFixedHeight(height);
    return c;
}
}  // namespace

// Creates every widget once, then connects them, and calls refresh() only at the end, since that
// reaches the card, the chip rows, the model and the empty label. `controller` must not be null
// and must outlive the view's use of it: the handlers call it unchecked.
ImportResultsView::ImportResultsView(ImportScreenController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(S("importResultsView"));
    auto* column = new QVBoxLayout(this);
    // The column and the search row are kept as members because placeStatusChips moves the status
    // strip between them.
    m_column = column;
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(8);
    m_card = new ImportProgressCard(controller, this);
    column->addWidget(m_card);

    // The status chips stand before the search field where the window is wide enough, on a line
    // of their own above it where it is not (see placeStatusChips).
    auto* searchRow = new QHBoxLayout;
    m_searchRow = searchRow;
    // The search row is not in the column yet, so the strip has no parent until addLayout below
    // gives it one.
    m_statusRow = strip(searchRow, 34, &m_statusStrip);
    m_statusStrip->setObjectName(S("statusChips"));
    m_search = new QLineEdit(this);
    m_search->setObjectName(S("importSearch"));
    m_search->setPlaceholderText(S("Search name or number"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(velmora::icon(S("search")), QLineEdit::LeadingPosition);
    searchRow->addWidget(m_search, 1);
    // The status chips count every row whatever the search; while a search is typed, this says
    // how many rows it finds.
    m_matchCount = velmora::makeLabel(QString(), velmora::TextStyle::bodySmall, "onSurfaceVariant", this);
    m_matchCount->setObjectName(S("searchMatchCount"));
    m_matchCount->hide();
    searchRow->addWidget(m_matchCount);
    m_sicBox = new QWidget(this);
    auto* sicRow = new QHBoxLayout(m_sicBox);
    sicRow->setContentsMargins(0, 0, 0, 0);
    m_sic = new QLineEdit(m_sicBox);
    m_sic->setObjectName(S("sicFilter"));
    m_sic->setPlaceholderText(S("Filter by SIC"));
    m_sic->setClearButtonEnabled(true);
    m_sic->addAction(velmora::icon(S("category")), QLineEdit::LeadingPosition);
    m_sic->setMaximumWidth(240);
    m_sic->setMinimumWidth(120);
    // placeStatusChips reads this least width, and the SIC field's largest width, when it works
    // out whether the status chips fit beside them.
    m_search->setMinimumWidth(200);
    sicRow->addWidget(m_sic);
    m_suggestions = new QStringListModel(this);
    m_completer = new QCompleter(m_suggestions, this);
    // The suggestions are already chosen by sicSuggestions, so the completer shows them as they
    // are; its own prefix matching against the field's text would filter them a second time.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    // Attached with setWidget rather than QLineEdit::setCompleter, so the field neither opens the
    // popup nor takes over the picked text by itself: sicTyped and pickSicSuggestion do both.
    m_completer->setWidget(m_sic);
    m_completer->popup()->setMaximumWidth(320);
    m_completer->popup()->setMaximumHeight(280);
    m_completer->popup()->setMinimumWidth(320);
    searchRow->addWidget(m_sicBox);
    m_selectToggle = velmora::makeIconButton(S("checklist"), S("Select to group"), 22, this);
    m_selectToggle->setObjectName(S("selectionToggle"));
    searchRow->addWidget(m_selectToggle);
    // The same 3 to 2 shares that placeStatusChips restores when it brings the strip back to this
    // row.
    searchRow->setStretchFactor(m_statusStrip, 3);
    searchRow->setStretchFactor(m_search, 2);
    column->addLayout(searchRow);

    // State, match band and technology share one strip, one group after the other (three strips
    // of their own took a row of results at a laptop's window); the technologies, as many as the
    // sheet has, come last, so that the fixed groups stay in view.
    QWidget* filterStrip = nullptr;
    QHBoxLayout* filters = strip(column, 34, &filterStrip);
    filterStrip->setObjectName(S("filterChips"));
    // Wider than the 6 pixels between chips of one group, so that the groups read as separate.
    filters->setSpacing(8);
    QWidget* inner = filters->parentWidget();
    m_stateRow = chipGroup(filters);
    filters->addWidget(groupDivider(inner));
    m_bandRow = chipGroup(filters);
    m_techDivider = groupDivider(inner);
    filters->addWidget(m_techDivider);
    m_techRow = chipGroup(filters);
    filters->addStretch(1);
    m_letterRow = strip(column, 30);
    const QStringList letters = [] {
        QStringList l{S("#")};
        for (char c = 'A'; c <= 'Z'; ++c) l.append(QString(QLatin1Char(c)));
        return l;
    }();
    // These 27 chips are made once and never rebuilt; rebuildFilterChips only sets their checked
    // states, by comparing each chip's text with the filter's letter.
    for (const QString& letter : letters) {
        velmora::Chip* c = chip(letter, false, 30);
        c->setObjectName(S("letter_") + letter);
        connect(c, &QPushButton::clicked, this, [this, letter] {
            ImportFilter f = m_controller->filter();
            // A click on the letter already set clears it. With "B" set, "B" gives an empty letter
            // and "C" gives "C"; the refresh then unchecks the old chip, as no button group does
            // so.
            f.letter = f.letter == letter ? QString() : letter;
            m_controller->setFilter(f);
            refresh();
        });
        m_letterRow->addWidget(c);
    }
    m_letterRow->addStretch(1);

    m_selectionBar = new QFrame(this);
    m_selectionBar->setObjectName(S("selectionBar"));
    m_selectionBar->setAutoFillBackground(true);
    auto* bar = new QHBoxLayout(m_selectionBar);
    bar->setContentsMargins(12, 4, 12, 4);
    m_selectedCount = velmora::makeLabel(QString(), velmora::TextStyle::labelLarge, "onSecondaryContainer", m_selectionBar);
    bar->addWidget(m_selectedCount);
    m_selectAll = velmora::makeButton(S("Select all"), velmora::ButtonKind::text, QString(), m_selectionBar);
    bar->addWidget(m_selectAll);
    bar->addStretch(1);
    m_move = velmora::makeButton(S("Move to group"), velmora::ButtonKind::filled, S("folder"), m_selectionBar);
    m_move->setObjectName(S("moveToGroup"));
    bar->addWidget(m_move);
    // The style sheet finds the bar by its object name, so the two have to change together.
    m_selectionBar->setStyleSheet(S("QFrame#selectionBar { background: palette(alternate-base); border-radius: 8px; }"));
    column->addWidget(m_selectionBar);

    m_listStack = new QStackedWidget(this);
    m_model = new ImportResultsModel(controller, this);
    m_delegate = new ImportResultDelegate(controller, this);
    m_list = new QListView(m_listStack);
    m_list->setObjectName(S("importResultsList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // Holds because each tile has the same height; the view can then measure one row instead of
    // asking for the size of all of them.
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // tiles take the list's width
    // The rows picked for grouping are kept by the controller, not by the view's selection model.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setSpacing(0);
    m_delegate->warmUp(0);  // fonts and glyphs loaded now, not on the first scroll
    m_listStack->addWidget(m_list);
    m_empty = velmora::makeLabel(S("Nothing to show for this filter."), velmora::TextStyle::bodyMedium,
                                 "onSurfaceVariant", m_listStack);
    m_empty->setObjectName(S("emptyFilter"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_listStack->addWidget(m_empty);
    column->addWidget(m_listStack, 1);

    // The chips need no update here, since neither their texts nor their checked states depend on
    // the search; only the page and the match count do.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        ImportFilter f = m_controller->filter();
        f.search = text;
        m_controller->setFilter(f);
        showListOrEmpty();
    });
    connect(m_sic, &QLineEdit::textEdited, this, &ImportResultsView::sicTyped);
    // textEdited stays silent when code clears the field, so an emptied field is caught here and
    // the SIC filter goes with it. When typing empties it, sicTyped may run twice, with the same
    // result.
    connect(m_sic, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty()) sicTyped(text);
    });
    connect(m_completer, qOverload<const QString&>(&QCompleter::activated), this,
            &ImportResultsView::pickSicSuggestion);
    // This and "Select all" only change the controller; the icon, the bar and its count follow at
    // the next refresh().
    connect(m_selectToggle, &QToolButton::clicked, this,
            [this] { m_controller->setSelectionMode(!m_controller->selectionMode()); });
    connect(m_selectAll, &QPushButton::clicked, m_controller, &ImportScreenController::selectAll);
    connect(m_move, &QPushButton::clicked, this, &ImportResultsView::moveSelectedRequested);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ImportResultsView::showListOrEmpty);
    refresh();
}

void ImportResultsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeStatusChips();
}

void ImportResultsView::placeStatusChips() {
    // Beside the search only while every chip shows whole there, the search keeping its least
    // width and the SIC filter its largest; else on a line of their own, where the strip scrolls
    // when the window is narrower still. The chips' width is measured: their counts and a "Will
    // retry" chip come and go.
    auto* strip = qobject_cast<QScrollArea*>(m_statusStrip);
    // The width wanted by the strip's content, not the strip's own width, which shrinks with the
    // window and would hide that chips are cut off.
    const int chips = strip && strip->widget() ? strip->widget()->sizeHint().width() : 0;
    const int spacing = std::max(0, m_searchRow->spacing());
    // Two gaps: chips to search, and search to toggle. Each optional field below adds its own
    // width and one more gap.
    int others = m_selectToggle->sizeHint().width() + 2 * spacing;
    // isVisibleTo tells whether the box would show once the window does; isVisible would be false
    // for everything during construction and leave it out of the sum.
    if (m_sicBox->isVisibleTo(this)) others += m_sic->maximumWidth() + spacing;
    if (m_matchCount->isVisibleTo(this)) others += m_matchCount->sizeHint().width() + spacing;
    const QMargins margins = m_column->contentsMargins();
    const int room = width() - margins.left() - margins.right();
    // Say the chips take 620, the search 200 and the others 304, together 1124. A view 1200 wide
    // has 1200 - 32 = 1168 of room, so they share the row and the search may grow to 1168 - 620 -
    // 304 = 244. At 1100 the room is 1068 and the chips get their own line.
    const bool beside = chips + m_search->minimumWidth() + others <= room;
    // Beside them, the search stops short of the chips' whole width (a largest width, unlike a
    // least one on the strip, never holds the window wider than it is).
    m_search->setMaximumWidth(beside ? room - chips - others : QWIDGETSIZE_MAX);
    // The width limit above is set before this return because it changes with every resize, while
    // the strip moves only when the answer flips. The flag must agree with the layout that really
    // holds the strip, or the removal below would be asked of the wrong one.
    if (beside == m_statusBesideSearch) return;
    m_statusBesideSearch = beside;
    if (beside) {
        m_column->removeWidget(m_statusStrip);
        m_searchRow->insertWidget(0, m_statusStrip, 3);
        m_searchRow->setStretchFactor(m_search, 2);
    } else {
        m_searchRow->removeWidget(m_statusStrip);
        // Right under the card, which puts it above the search row.
        m_column->insertWidget(m_column->indexOf(m_card) + 1, m_statusStrip);
        m_searchRow->setStretchFactor(m_search, 1);
    }
}

// Filters by the text as typed, then offers the codes that suit it. An empty list of suggestions
// closes the popup.
void ImportResultsView::sicTyped(const QString& text) {
    ImportFilter f = m_controller->filter();
    f.sic = text;
    m_controller->setFilter(f);
    QStringList labels;
    for (const QString& code : import_results::sicSuggestions(m_controller->sicCodes(), text))
        labels.append(import_results::sicLabel(code));
    m_suggestions->setStringList(labels);
    // The popup is placed against the field, so it opens only while the field is really on screen.
    if (!labels.isEmpty() && m_sic->isVisible()) m_completer->complete();
    else m_completer->popup()->hide();
    refresh();
}

// The filter gets the bare code while the field shows the full label. Further typing goes through
// sicTyped, which puts the field's whole text into the filter again.
void ImportResultsView::pickSicSuggestion(const QString& label) {
    // The code is what stands before the first separator: "62012 — Software" gives "62012". A
    // label without a separator is taken whole.
    const QString code = label.section(S(" — "), 0, 0);
    ImportFilter f = m_controller->filter();
    f.sic = code;
    m_controller->setFilter(f);
    // Keeps the new text from reaching the textChanged handler, so that it is not handled as if it
    // had been typed. The block lasts until the function returns.
    const QSignalBlocker block(m_sic);
    m_sic->setText(import_results::sicLabel(code));
    m_completer->popup()->hide();
    refresh();
}

void ImportResultsView::showListOrEmpty() {
    m_empty->setText(m_controller->starting() ? S("The companies show here once their rows are saved.")
                                              : S("Nothing to show for this filter."));
    // Goes by the model's rows, so the model must have taken in a new filter before this runs; its
    // modelReset signal calls this again whenever the list is reset.
    m_listStack->setCurrentWidget(m_model->rowCount() == 0 ? static_cast<QWidget*>(m_empty) : m_list);
    // A search of spaces alone does not count as one and leaves the match count hidden.
    const bool searching = !m_search->text().trimmed().isEmpty();
    if (searching) m_matchCount->setText(import_texts::matchCountText(m_model->rowCount()));
    m_matchCount->setVisible(searching);
    // Showing or hiding the match count, or a longer number in it, changes the room left for the
    // chips.
    placeStatusChips();
}

void ImportResultsView::rebuildStatusChips() {
    const ImportCounts n = m_controller->counts();
    const QString current = m_controller->filter().status;
    struct Entry {
        QString key, label;
        qint64 count;
    };
    QList<Entry> entries{{S("all"), S("All"), n.all},
                         {S("done"), S("Done"), n.done},
                         {S("needsReview"), S("Needs review"), n.needsReview},
                         {S("failed"), S("Failed"), n.failed}};
    // This chip exists only while its count is above zero. Going from 0 to 2 turns five chips into
    // six, so updateInPlace gives up and the row is built again.
    if (n.retriable > 0) entries.append({S("retriable"), S("Will retry"), n.retriable});
    entries.append({S("duplicate"), S("Already added"), n.duplicate});
    QList<ChipSpec> specs;
    for (const Entry& e : entries)
        specs.append({S("status_") + e.key, S("%1 (%2)").arg(e.label, import_texts::number(e.count)),
                      current == e.key});
    if (updateInPlace(m_statusRow, specs)) return;
    clearRow(m_statusRow);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        velmora::Chip* c = chip(specs[i].text, specs[i].checked, 30);
        c->setObjectName(specs[i].name);
        const QString key = entries[i].key;
        connect(c, &QPushButton::clicked, this, [this, key] {
            ImportFilter f = m_controller->filter();
            // Unlike the other groups, a second click does not clear the status; "all" is the key
            // that stands for no restriction.
            f.status = key;
            m_controller->setFilter(f);
            refresh();
        });
        m_statusRow->addWidget(c);
    }
    m_statusRow->addStretch(1);
}

void ImportResultsView::rebuildFilterChips() {
    const ImportFilter f = m_controller->filter();
    // Makes the click handler shared by the state, technology and band chips; `field` says which
    // part of the filter it sets. With state "active", a click on "active" empties it and one on
    // "matched" replaces it, so each group holds one choice at most. Field and key are captured by
    // value because the handler outlives this call.
    const auto toggle = [this](QString ImportFilter::*field, const QString& key) {
        return [this, field, key] {
            ImportFilter next = m_controller->filter();
            next.*field = next.*field == key ? QString() : key;
            m_controller->setFilter(next);
            refresh();
        };
    };
    const QList<std::pair<QString, QString>> states{
        {S("active"), S("Active")}, {S("dissolved"), S("Dissolved")}, {S("matched"), S("Matched")}, {S("unmatched"), S("Unmatched")}};
    QList<ChipSpec> stateSpecs;
    for (const auto& [key, label] : states) stateSpecs.append({S("state_") + key, label, f.state == key});
    if (!updateInPlace(m_stateRow, stateSpecs)) {
        clearRow(m_stateRow);
        for (const auto& [key, label] : states) {
            velmora::Chip* c = chip(label, f.state == key, 30);
            c->setObjectName(S("state_") + key);
            connect(c, &QPushButton::clicked, this, toggle(&ImportFilter::state, key));
            m_stateRow->addWidget(c);
        }
    }

    const QStringList techs = m_controller->technologies();
    // Without technologies the last group is empty, and its divider would stand at the end with
    // nothing after it.
    m_techDivider->setVisible(!techs.isEmpty());
    QList<ChipSpec> techSpecs;
    for (const QString& t : techs)
        techSpecs.append({S("tech_") + t,
                          S("%1 (%2)").arg(t, import_texts::number(m_controller->technologyCount(t))),
                          f.technology == t});
    // With no technologies and an empty row the two match, and nothing is built.
    if (!updateInPlace(m_techRow, techSpecs)) {
        clearRow(m_techRow);
        for (qsizetype i = 0; i < techs.size(); ++i) {
            velmora::Chip* c = chip(techSpecs[i].text, techSpecs[i].checked, 30, S("bolt"));
            c->setObjectName(techSpecs[i].name);
            connect(c, &QPushButton::clicked, this, toggle(&ImportFilter::technology, techs[i]));
            m_techRow->addWidget(c);
        }
    }

    const ImportCounts n = m_controller->counts();
    const QList<std::tuple<QString, QString, qint64>> bands{{S("high"), S("Match ≥90%"), n.high},
                                                            {S("mid_high"), S("Match 81–89%"), n.midHigh},
                                                            {S("mid_low"), S("Match 60–80%"), n.midLow},
                                                            {S("low"), S("Match <60%"), n.low}};
    QList<ChipSpec> bandSpecs;
    for (const auto& [key, label, count] : bands)
        bandSpecs.append(
            {S("band_") + key, S("%1 (%2)").arg(label, import_texts::number(count)), f.band == key});
    if (!updateInPlace(m_bandRow, bandSpecs)) {
        clearRow(m_bandRow);
        for (qsizetype i = 0; i < bands.size(); ++i) {
            velmora::Chip* c = chip(bandSpecs[i].text, bandSpecs[i].checked, 30);
            c->setObjectName(bandSpecs[i].name);
            connect(c, &QPushButton::clicked, this, toggle(&ImportFilter::band, std::get<0>(bands[i])));
            m_bandRow->addWidget(c);
        }
    }
    // An empty letter matches no chip, so all of them end up unchecked.
    for (int i = 0; i < m_letterRow->count(); ++i)
        if (auto* c = qobject_cast<QPushButton*>(m_letterRow->itemAt(i)->widget()))
            c->setChecked(c->text() == f.letter);
}

// Brings every part up to date with the controller; cheap to call often, since the chips are
// skipped while their version stands still.
void ImportResultsView::refresh() {
    m_card->refresh();
    // Chips are rebuilt when the rows or the filter changed, not on every progress snapshot.
    const quint64 version = m_controller->rowsChange() * 1000003ull + qHash(m_controller->filter().status) +
                            qHash(m_controller->filter().state) + qHash(m_controller->filter().technology) +
                            qHash(m_controller->filter().band) + qHash(m_controller->filter().letter);
    if (version != m_chipsVersion) {
        m_chipsVersion = version;
        rebuildStatusChips();
        rebuildFilterChips();
    }
    m_sicBox->setVisible(!m_controller->sicCodes().isEmpty());
    const bool selecting = m_controller->selectionMode();
    m_selectToggle->setIcon(velmora::icon(selecting ? S("close") : S("checklist"),
                                          selecting ? velmora::ColorRole::primary : velmora::ColorRole::onSurfaceVariant));
    m_selectToggle->setToolTip(selecting ? S("Cancel selection") : S("Select to group"));
    m_selectionBar->setVisible(selecting);
    const int k = int(m_controller->selection().size());
    m_selectedCount->setText(S("%1 selected").arg(import_texts::number(k)));
    m_move->setEnabled(k > 0);
    // Last, because it measures the chips and the SIC box as they stand after the steps above.
    showListOrEmpty();
}

}  // namespace kelvanto

#include "moc_import_results_view.cpp"
