/*
 * Lets the user pick a spreadsheet, match its columns to deal or lead fields, and send the rows to
 * the server. The mode, the table, the mapping, the presets, the last result and the busy and
 * reading flags are the screen's state; handlers change them and then call render(), which redraws
 * the page from them. Picking, importing and saving are coroutines started through spawn, and
 * after a wait they test a QPointer to the screen before touching it again. The signals they emit
 * at their ends tell listeners that the step is over, whether or not it succeeded.
 */
#include "features/pipeline/deal_import/import_deals_screen.h"

#include "core/api/api_client.h"
#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/nav/back_button.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/util/spreadsheet.h"
#include "core/widgets/name_entry_dialog.h"
#include "core/widgets/write_runner.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "features/pipeline/data/pipeline_write.h"
#include "features/pipeline/deal_import/deal_staging_screen.h"
#include "features/pipeline/deal_import/import_deals_cards.h"
#include "features/pipeline/deal_import/lead_contacts_screen.h"
#include "velmora_design/bring_into_view.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/card.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

namespace kelvanto {

using namespace velmora;
using namespace Qt::StringLiterals;

namespace {

const QString kImportDealsScreenSource = u"Import deals & leads"_s;

// Puts `content` in `slot` in place of what it held. The old content leaves the slot at once and is
// deleted on the next turn of the loop: it may hold the drop-down whose choice asked for this.
void refill(QWidget* slot, QWidget* content) {
    // The list is taken before anything is moved, so changing parents inside the loop is fine. New
    // content is usually created as a child of the slot already, hence the test that spares it.
    for (QWidget* old : slot->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (old == content) continue;
        old->hide();
        // Leaving the slot now, not at deletion, also takes the old widgets out of name searches:
        // the new section uses the same object names, and findChild must not return a box that is
        // about to go.
        old->setParent(nullptr);
        old->deleteLater();
    }
    if (content) slot->layout()->addWidget(content);
}

// A drop-down of the page that a turning wheel scrolls past unless it was clicked first: the page
// is scrolled with the pointer over the mapping rows, and a wheel that changed the box under it
// would remap a column, or apply a preset, without a word.
class PageComboBox : public QComboBox {
public:
    // StrongFocus takes focus from a click or the Tab key but not from the wheel. With a policy
    // that includes the wheel, the first turn would give the box the focus that wheelEvent tests
    // for.
    explicit PageComboBox(QWidget* parent) : QComboBox(parent) { setFocusPolicy(Qt::StrongFocus); }

protected:
    void wheelEvent(QWheelEvent* event) override {
        if (!hasFocus()) {
            // An ignored wheel event goes on to the parent widgets, and so reaches the scroll
            // area.
            event->ignore();
            return;
        }
        QComboBox::wheelEvent(event);
    }
};

// An empty holder without margins. refill puts its content into this layout, so a slot must have
// one.
QWidget* slotWidget(QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return w;
}

}  // namespace

HelpContent ImportDealsScreen::helpContent() {
    return HelpContent{
        u"Import deals & leads"_s,
        {{u"What this does"_s,
          u"Imports rows from any CSV or Excel file as either pipeline deals or pre-pipeline leads. Switch "
          u"the "
          u"Deals / Leads mode at the top — leads carry a contact name (no email) and an organisation type, "
          u"deals "
          u"carry a stage, status and contact email."_s},
         {u"Mapping columns"_s,
          u"After you pick a file, map each pipeline field to one of your source columns. Sensible matches "
          u"are "
          u"auto-suggested from the header names; adjust any that are wrong. Title and Company are required; "
          u"the "
          u"rest are optional."_s},
         {u"Saved mappings"_s,
          u"Once a file is mapped you can save the mapping as a named preset and load it next time you "
          u"import the "
          u"same report shape — so you only map each source once."_s},
         {u"Matching & import"_s,
          u"Company is matched by name; a stage that doesn’t exist yet is created automatically. When the "
          u"import "
          u"finishes, a report shows how many rows matched, how many were created, and how many were held "
          u"because "
          u"their company couldn’t be matched."_s},
         {u"Held rows"_s,
          u"Rows whose company didn’t match aren’t lost — deals go to “Deals to review” and leads to “Lead "
          u"contacts”, where you can map or complete them. Both are reachable from the Imports hub."_s}}};
}

ImportDealsScreen::ImportDealsScreen(PipelineQueueServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)) {
    setObjectName(u"importDealsScreen"_s);
    setAttribute(Qt::WA_StyledBackground, true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_topBar = new TopBar(u"Import deals & leads"_s, this);
    QToolButton* back = makeBackButton(this);
    m_topBar->setLeading(back);
    m_topBar->addAction(new HelpButton(helpContent()));
    placeOnAppBar(m_topBar);
    outer->addWidget(m_topBar);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    page->setObjectName(u"importDealsPage"_s);
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(16, 16, 16, 24);
    auto* columnHost = new QWidget(page);
    // The column takes the width up to 820 pixels; past that the stretches on both sides share the
    // rest and keep it centred.
    columnHost->setMaximumWidth(820);
    centre->addStretch(0);
    centre->addWidget(columnHost, 1);
    centre->addStretch(0);
    m_column = new QVBoxLayout(columnHost);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);

    auto* modeRow = new QHBoxLayout;
    modeRow->setSpacing(0);
    m_dealsMode = makeButton(u"Deals"_s, ButtonKind::outlined, u"view_kanban"_s, columnHost);
    m_dealsMode->setObjectName(u"modeDeals"_s);
    m_leadsMode = makeButton(u"Leads"_s, ButtonKind::outlined, u"person_search"_s, columnHost);
    m_leadsMode->setObjectName(u"modeLeads"_s);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (QPushButton* b : {m_dealsMode, m_leadsMode}) {
        b->setCheckable(true);
        group->addButton(b);
        modeRow->addWidget(b, 1);
    }
    m_dealsMode->setChecked(true);
    // The signal is clicked, not toggled: render() sets the checked state itself, and that must
    // not come back here as a change of mode.
    connect(m_dealsMode, &QPushButton::clicked, this, [this] { setMode(ImportMode::deals); });
    connect(m_leadsMode, &QPushButton::clicked, this, [this] { setMode(ImportMode::leads); });
    m_column->addLayout(modeRow);
    QLabel* hint = makeLabel(QString(), TextStyle::bodySmall, "onSurfaceVariant", columnHost);
    hint->setObjectName(u"modeHint"_s);
    hint->setWordWrap(true);
    m_hint = hint;
    m_column->addWidget(hint);
    // Both slots start empty and are filled by render(), which can then replace their content
    // without disturbing the cards around them.
    m_fieldsCard = slotWidget(columnHost);
    m_column->addWidget(m_fieldsCard);
    m_column->addWidget(buildFileCard(columnHost));
    m_mapped = slotWidget(columnHost);
    m_column->addWidget(m_mapped);
    m_column->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    m_readingOverlay = new BusyOverlay(this);
    // Comes last because it writes to the widgets made above, from the mode buttons to the file
    // card.
    render();
}

// Builds the card with empty texts. renderFileCard fills them in and decides whether the button
// can be used, so this runs once while the state may change many times.
QWidget* ImportDealsScreen::buildFileCard(QWidget* parent) {
    auto* card = new Card(parent, CardKind::outlined);
    card->setObjectName(u"fileCard"_s);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(new IconLabel(u"upload_file"_s, 28, ColorRole::primary, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_fileTitle = new ElidedLabel(QString(), card);
    m_fileTitle->setObjectName(u"fileTitle"_s);
    QFont f = m_fileTitle->font();
    f.setWeight(QFont::DemiBold);
    m_fileTitle->setFont(f);
    texts->addWidget(m_fileTitle);
    m_fileSubtitle = makeLabel(QString(), TextStyle::bodySmall, "onSurfaceVariant", card);
    m_fileSubtitle->setObjectName(u"fileSubtitle"_s);
    texts->addWidget(m_fileSubtitle);
    row->addLayout(texts, 1);
    m_choose = makeButton(u"Choose"_s, ButtonKind::tonal, QString(), card);
    m_choose->setObjectName(u"chooseFileButton"_s);
    connect(m_choose, &QPushButton::clicked, this, &ImportDealsScreen::pickFile);
    row->addWidget(m_choose);
    card->body()->addLayout(row);
    return card;
}

void ImportDealsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget is shown again each time it comes back into view, but the presets are loaded on the
    // first showing alone.
    if (m_started) return;
    m_started = true;
    // The zero timer lets the showing finish before the request starts, and it is dropped if the
    // screen is deleted first.
    QTimer::singleShot(0, this, &ImportDealsScreen::loadPresets);
}

QComboBox* ImportDealsScreen::fieldBox(const QString& key) const {
    // Gives null before a file is loaded, and for a key that the current mode's fields do not
    // have.
    if (!m_mapped) return nullptr;
    return m_mapped->findChild<QComboBox*>(u"fieldBox_"_s + key);
}

void ImportDealsScreen::message(const QString& text) {
    showSnack(this, text);
}

void ImportDealsScreen::setMode(ImportMode mode) {
    // Nothing is reset when the chosen mode is clicked again, so the mapping and the result card
    // survive; render() just puts the buttons back in line.
    if (mode == m_mode) {
        render();
        return;
    }
    m_mode = mode;
    // The two modes have different field keys, so the mapping starts anew. The file stays loaded
    // and its headers are matched against the new mode's fields.
    m_mapping.clear();
    m_dealResult.reset();
    m_leadResult.reset();
    if (!m_table.headers.isEmpty()) autoSuggest(m_mode, m_table.headers, m_mapping);
    // The other kind's presets must not be offered while this kind's load.
    m_presets.clear();
    render();
    // Must follow the change of m_mode, since fetchPresets notes the mode at its start and asks
    // for that kind.
    loadPresets();
}

void ImportDealsScreen::loadPresets() {
    spawn(fetchPresets(), kImportDealsScreenSource);
}

QCoro::Task<void> ImportDealsScreen::fetchPresets() {
    // The screen may be deleted during the wait, and the pointer then reads null. Members are
    // touched after it only once this has been tested.
    QPointer<ImportDealsScreen> self(this);
    QPointer<ApiClient> api = m_services.api;
    const ImportMode asked = m_mode;
    try {
        // Thrown to reach the handler below, so a missing client ends like a failed request, with
        // presetsLoaded still emitted.
        if (!api) throw std::runtime_error("No connection to the server");
        PipelineRepository repo(*api);
        const QList<ImportMapping> presets = co_await repo.mappings(importKind(asked));
        // A reply for the mode left meanwhile is dropped: the new mode's load follows.
        if (self && m_mode == asked) {
            m_presets = presets;
            render();
        }
    } catch (...) {
        // The list stays as it was; a missing preset list is no reason to interrupt.
    }
    // Emitted after a good reply, a failure and a reply dropped for the other mode alike, so it
    // does not say that the list changed.
    if (self) emit presetsLoaded();
}

void ImportDealsScreen::applyPreset(qint64 mappingId) {
    for (const ImportMapping& preset : m_presets) {
        if (preset.mappingId != mappingId) continue;
        // Replaces the whole mapping, suggestions included. A field whose preset column is absent
        // from this file ends up unmapped: a preset naming "Org" does nothing for a file with the
        // header "Company".
        m_mapping = presetMapping(preset.mapping, m_table.headers);
        render();
        return;
    }
}

void ImportDealsScreen::pickFile() {
    spawn(pick(), kImportDealsScreenSource);
}

// Wherever the screen is still there, each way out emits fileFinished, including a cancelled
// dialog and a file without rows.
QCoro::Task<void> ImportDealsScreen::pick() {
    QPointer<ImportDealsScreen> self(this);
    std::optional<PickedSpreadsheet> picked;
    try {
        const QStringList filters{u"CSV or Excel files (*.csv *.xlsx *.xls *.CSV *.XLSX *.XLS)"_s};
        picked = co_await pickFileWithContents(u"Choose a CSV or Excel file"_s, filters);
    } catch (const std::exception& e) {
        if (self) {
            message(QString::fromUtf8(e.what()));
            emit fileFinished();
        }
        co_return;
    }
    if (!self) co_return;
    if (!picked) {
        emit fileFinished();
        co_return;
    }
    // Set before render() so that the Choose and import buttons are drawn disabled while the
    // worker reads.
    m_reading = true;
    m_readingOverlay->start(u"Reading the file…"_s);
    render();
    const std::optional<ImportTable> table = co_await readImportFile(picked->name, picked->bytes);
    if (!self) co_return;
    m_reading = false;
    m_readingOverlay->stop();
    // The earlier file, its mapping and its result card stay as they were when the new file gives
    // no table.
    if (!table) {
        message(u"No data rows found in that file."_s);
        render();
        emit fileFinished();
        co_return;
    }
    // From here the new file replaces the old one. Old results go, as they counted other rows, and
    // the mapping is cleared first because autoSuggest leaves fields without a match untouched.
    m_fileName = picked->name;
    m_table = std::move(*table);
    m_dealResult.reset();
    m_leadResult.reset();
    m_mapping.clear();
    autoSuggest(m_mode, m_table.headers, m_mapping);
    render();
    emit fileFinished();
}

void ImportDealsScreen::startImport() {
    spawn(runImport(), kImportDealsScreenSource);
}

QCoro::Task<void> ImportDealsScreen::runImport() {
    QPointer<ImportDealsScreen> self(this);
    // A second start while one runs leaves silently; importFinished comes from the import already
    // under way.
    if (m_busy) co_return;
    // Tested before the busy flag is set, so this early way out has nothing to undo. The first
    // missing field in display order is the one named.
    if (const std::optional<QString> missing = firstUnmappedRequired(m_mode, m_mapping)) {
        message(u"Map the “"_s + *missing + u"” column first."_s);
        emit importFinished();
        co_return;
    }
    m_busy = true;
    // Cleared at the start, so a failed import does not leave an earlier success card on the page.
    m_dealResult.reset();
    m_leadResult.reset();
    render();
    // A copy taken now: choices made in the boxes while the request runs do not change what is
    // sent.
    const QJsonObject mapping = m_mapping.mappedJson();
    // The rows are written out on a worker thread from a snapshot sharing the file's cells.
    const auto table = std::make_shared<const ImportTable>(m_table);
    // The writer holds a share of the table, which therefore lives as long as any copy of the
    // writer, even if another file is picked or the screen is closed.
    const PipelineRepository::ImportRowsWriter rows = [table](QByteArray& out) { table->writeRowsJson(out); };
    const ImportMode mode = m_mode;
    // Shared between the sending step and onDone, which run at different times; each lambda keeps
    // them alive by its own copy.
    auto dealResult = std::make_shared<DealImportResult>();
    auto leadResult = std::make_shared<LeadImportResult>();
    // Everything is captured by value and nothing through the screen, so sending does not depend
    // on the screen still existing.
    const PipelineChange change = [mode, mapping, rows, dealResult, leadResult](PipelineRepository& repo,
                                                                                WriteTicket ticket) {
        return mode == ImportMode::leads ? answerKept(repo.importLeads(ticket, mapping, rows), leadResult)
                                         : answerKept(repo.importDeals(ticket, mapping, rows), dealResult);
    };
    WriteSteps steps;
    steps.send = [api = m_services.api, change](WriteTicket ticket) {
        return sendPipelineChange(ticket, api, change);
    };
    // Uses the mode the import was started in, not m_mode, so the counts land in the member of
    // their own kind.
    steps.onDone = [this, mode, dealResult, leadResult] {
        if (mode == ImportMode::leads)
            m_leadResult = *leadResult;
        else
            m_dealResult = *dealResult;
    };
    // Left unanswered it may have been done: its rows are on the board and in the review queues,
    // which read the server themselves; this screen holds nothing of the server's to read again.
    steps.words = WriteWords{u"Import failed"_s, u"the import"_s, u"done"_s};
    const SayText sayHere = [this](const QString& text) { message(text); };
    co_await runWrite(this, sayHere, std::move(steps));
    if (!self) co_return;
    // Reached after success and failure alike, so the buttons come back in both cases. render()
    // has to follow before the search for a result card, because it is what builds the card; after
    // a failure there is none to find.
    m_busy = false;
    render();
    // The result card sits above the import button, below the fold on a short window.
    for (const QString& name : {u"dealResultCard"_s, u"leadResultCard"_s})
        if (QWidget* card = m_mapped->findChild<QWidget*>(name)) velmora::bringIntoView(card);
    emit importFinished();
}

void ImportDealsScreen::savePreset() {
    spawn(save(), kImportDealsScreenSource);
}

QCoro::Task<void> ImportDealsScreen::save() {
    QPointer<ImportDealsScreen> self(this);
    NameEntryTexts texts;
    texts.title = u"Save mapping as…"_s;
    texts.fieldLabel = u"Preset name (e.g. Pipedrive deals)"_s;
    texts.confirmLabel = u"Save"_s;
    texts.dialogName = u"presetNameDialog"_s;
    texts.fieldName = u"presetNameField"_s;
    texts.cancelName = u"presetNameCancel"_s;
    texts.confirmName = u"presetNameSave"_s;
    const std::optional<QString> answer = co_await askName(this, texts);
    if (!self) co_return;
    // Cancelling the dialog and entering just spaces end the same way: nothing is sent, but
    // presetSaveFinished is still emitted.
    if (!answer || answer->trimmed().isEmpty()) {
        emit presetSaveFinished();
        co_return;
    }
    const QString name = answer->trimmed();
    // Read after the dialog closes, together with the mode, so the preset holds the mapping as it
    // stands when the name is confirmed. The full form keeps fields set to "not mapped" as null.
    const QJsonObject mapping = m_mapping.fullJson();
    const QString kind = importKind(m_mode);
    const PipelineChange change = [kind, name, mapping](PipelineRepository& repo, WriteTicket ticket) {
        return answerDropped(repo.saveMapping(ticket, kind, name, mapping));
    };
    WriteSteps steps;
    steps.send = [api = m_services.api, change](WriteTicket ticket) {
        return sendPipelineChange(ticket, api, change);
    };
    // It may be among the presets once the server answers.
    steps.reread = [this] { return rereadPresets(); };
    steps.words = WriteWords{u"Couldn’t save mapping"_s, u"the mapping"_s, u"saved"_s};
    const SayText sayHere = [this](const QString& text) { message(text); };
    const WriteOutcome outcome = co_await runWrite(this, sayHere, std::move(steps));
    if (!self) co_return;
    if (outcome == WriteOutcome::done) {
        // Waiting for the list first means the new preset can be loaded by the time the message
        // appears. fetchPresets handles its own failures, so the message comes even if the list
        // could not be read.
        co_await fetchPresets();
        if (!self) co_return;
        message(u"Mapping “"_s + *answer + u"” saved."_s);
    }
    emit presetSaveFinished();
}

// Tells runWrite whether the server could be asked: false for a missing client or a failed
// request, true once a reply came. Unlike fetchPresets it reports the failure to its caller and
// emits nothing.
QCoro::Task<bool> ImportDealsScreen::rereadPresets() {
    QPointer<ImportDealsScreen> self(this);
    QPointer<ApiClient> api = m_services.api;
    const ImportMode asked = m_mode;
    if (!api) co_return false;
    QList<ImportMapping> presets;
    try {
        PipelineRepository repo(*api);
        presets = co_await repo.mappings(importKind(asked));
    } catch (...) {
        co_return false;  // the list stays as it was; the next try follows
    }
    // After a change of mode the reply is not shown, but the answer is still true, since the read
    // itself worked.
    if (self && m_mode == asked) {
        m_presets = presets;
        render();
    }
    co_return true;
}

void ImportDealsScreen::openDealStaging() {
    // Without a navigator around this screen the click does nothing. The new screen gets its own
    // copy of the services.
    if (Navigator* nav = Navigator::of(this)) nav->push(new DealStagingScreen(m_services));
}

void ImportDealsScreen::openLeadContacts() {
    if (Navigator* nav = Navigator::of(this)) nav->push(new LeadContactsScreen(m_services));
}

// Draws the whole state and can be called at any time after construction. The mapping section is
// built anew on each call, so widgets inside it must not be kept across one.
void ImportDealsScreen::render() {
    const bool leads = m_mode == ImportMode::leads;
    // In an exclusive group the checked button cannot be unchecked directly. Going to leads, the
    // first call has no effect and the second one checks Leads, which releases Deals.
    m_dealsMode->setChecked(!leads);
    m_leadsMode->setChecked(leads);
    // The chosen segment is filled, as a two-way switch shows its side.
    const QString chosen = u"QPushButton:checked { background: %1; color: %2; }"_s.arg(
        cssColor(VelmoraThemes::color(ColorRole::secondaryContainer)),
        cssColor(VelmoraThemes::color(ColorRole::onSecondaryContainer)));
    m_dealsMode->setStyleSheet(chosen);
    m_leadsMode->setStyleSheet(chosen);
    if (auto* hint = qobject_cast<QLabel*>(m_hint.data()))
        hint->setText(
            leads ? u"Leads create a deal in a “Leads” stage + stage each named contact for later email "
                    u"lookup."_s
                  : u"Deals import straight onto the pipeline board."_s);
    // The fields card depends on the mode alone, so it is rebuilt when that differs from the mode
    // it was last built for, not on each redraw.
    if (m_fieldsCardMode != m_mode) {
        m_fieldsCardMode = m_mode;
        refill(m_fieldsCard, makeExpectedFieldsCard(leads ? u"Fields a Leads import expects"_s
                                                          : u"Fields a Deals import expects"_s,
                                                    importFields(m_mode), m_fieldsCard));
    }
    renderFileCard();
    renderMapped();
}

void ImportDealsScreen::renderFileCard() {
    // Having headers is what counts as a loaded file throughout this screen; there is no separate
    // flag.
    const bool loaded = !m_table.headers.isEmpty();
    m_fileTitle->setFullText(loaded && m_fileName ? *m_fileName : u"Choose a CSV or Excel file"_s);
    m_fileSubtitle->setText(loaded ? fileSummary(m_table.rowCount(), m_table.headers.size())
                                   : u"Deals export from Pipedrive or any tool"_s);
    m_choose->setEnabled(!m_reading && !m_busy);
}

QWidget* ImportDealsScreen::fieldRow(const ImportField& field, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(u"fieldRow_"_s + field.key);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto* name = new QWidget(row);
    // One fixed width for all rows lines up their drop-downs, whatever the length of the label.
    name->setFixedWidth(170);
    auto* nh = new QHBoxLayout(name);
    nh->setContentsMargins(0, 0, 0, 0);
    nh->setSpacing(0);
    nh->addWidget(makeLabel(field.label, TextStyle::bodyMedium, nullptr, name));
    if (field.required) nh->addWidget(makeLabel(u" *"_s, TextStyle::bodyMedium, "error", name));
    nh->addStretch(1);
    h->addWidget(name);
    auto* box = new PageComboBox(row);
    box->setObjectName(u"fieldBox_"_s + field.key);
    box->setAccessibleName(field.label);
    box->addItem(u"— not mapped —"_s);
    for (const QString& header : m_table.headers) box->addItem(header);
    const std::optional<QString> mapped = m_mapping.column(field.key);
    // Item 0 is "not mapped", so header i is item i + 1. With the headers Name and Company, a
    // field mapped to Company gives 1 + 1 = 2. A column not among the headers gives -1 + 1 = 0,
    // shown as not mapped.
    box->setCurrentIndex(mapped ? int(m_table.headers.indexOf(*mapped)) + 1 : 0);
    // The box is sized by a minimum of 12 characters, so a long header does not force the row
    // wider than the page.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(12);
    // activated fires for a user's choice and not for setCurrentIndex, so building the row does
    // not write to the mapping. The box already shows the choice, so no render() is needed.
    connect(box, &QComboBox::activated, this, [this, key = field.key](int index) {
        m_mapping.set(key, index <= 0 || index > m_table.headers.size()
                               ? std::nullopt
                               : std::optional<QString>(m_table.headers[index - 1]));
    });
    h->addWidget(box, 1);
    return row;
}

void ImportDealsScreen::renderMapped() {
    if (m_table.headers.isEmpty()) {
        // Without a file the slot is emptied, and the pointers into the old section are cleared
        // with it. renderImportButton relies on m_import being null here.
        refill(m_mapped, nullptr);
        m_presetBox = nullptr;
        m_savePreset = nullptr;
        m_import = nullptr;
        return;
    }
    auto* section = new QWidget(m_mapped);
    section->setObjectName(u"mappedSection"_s);
    auto* col = new QVBoxLayout(section);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    auto* presetRow = new QHBoxLayout;
    presetRow->setSpacing(8);
    auto* presets = new PageComboBox(section);
    presets->setObjectName(u"presetBox"_s);
    presets->setAccessibleName(u"Load a saved mapping"_s);
    presets->setPlaceholderText(u"Load a saved mapping"_s);
    // The id travels with the item, so two presets of the same name can still be told apart.
    for (const ImportMapping& p : m_presets) presets->addItem(p.name, QVariant::fromValue(p.mappingId));
    presets->setCurrentIndex(-1);
    connect(presets, &QComboBox::activated, this, [this, presets](int index) {
        // The id is read before the selection is reset to the placeholder. applyPreset comes last
        // because its render() replaces this very box; refill puts off the deletion, so the box
        // outlives this handler.
        const qint64 id = presets->itemData(index).toLongLong();
        presets->setCurrentIndex(-1);
        applyPreset(id);
    });
    presetRow->addWidget(presets, 1);
    m_presetBox = presets;
    QPushButton* savePreset = makeButton(u"Save"_s, ButtonKind::outlined, u"save"_s, section);
    savePreset->setObjectName(u"savePresetButton"_s);
    connect(savePreset, &QPushButton::clicked, this, &ImportDealsScreen::savePreset);
    presetRow->addWidget(savePreset);
    m_savePreset = savePreset;
    col->addLayout(presetRow);

    QLabel* heading = makeLabel(u"Map columns"_s, TextStyle::titleMedium, nullptr, section);
    col->addWidget(heading);
    col->addWidget(makeLabel(u"Match each pipeline field to a column from your file."_s, TextStyle::bodySmall,
                             "onSurfaceVariant", section));
    for (const ImportField& field : importFields(m_mode)) col->addWidget(fieldRow(field, section));

    // runImport clears both results before it sends, then stores one, so a single card follows an
    // import.
    if (m_dealResult)
        col->addWidget(makeDealResultCard(
            *m_dealResult, [this] { openDealStaging(); }, section));
    if (m_leadResult)
        col->addWidget(makeLeadResultCard(
            *m_leadResult, [this] { openLeadContacts(); }, section));

    QPushButton* import = makeButton(QString(), ButtonKind::filled, QString(), section);
    import->setObjectName(u"importButton"_s);
    import->setMinimumHeight(40);
    // The layout sits on the button itself, so the spinner lies at its left edge while the button
    // goes on drawing its own centred text.
    auto* inside = new QHBoxLayout(import);
    inside->setContentsMargins(14, 0, 0, 0);
    auto* spinner = new BusyIndicator(import, 16);
    inside->addWidget(spinner);
    inside->addStretch(1);
    m_importSpinner = spinner;
    connect(import, &QPushButton::clicked, this, &ImportDealsScreen::startImport);
    col->addWidget(import);
    m_import = import;
    // Needs m_import and m_importSpinner, both set just above, and sets the text, icon and state
    // the new button lacks.
    renderImportButton();
    // The finished section goes in as the last step. It is already a child of the slot, so refill
    // keeps it and removes the previous one.
    refill(m_mapped, section);
}

void ImportDealsScreen::renderImportButton() {
    if (!m_import) return;
    // The count is the number of data rows, blank ones left out, so it matches the rows that
    // writeRowsJson sends.
    m_import->setText(m_busy ? u"Importing…"_s : importButtonText(m_mode, m_table.rowCount()));
    m_import->setIcon(m_busy ? QIcon() : icon(u"done"_s, ColorRole::onPrimary));
    // Disabled during a read as well as an import, because the table the button would send may be
    // about to be replaced.
    m_import->setEnabled(!m_busy && !m_reading);
    if (m_importSpinner) m_importSpinner->setVisible(m_busy);
}

}  // namespace kelvanto

#include "moc_import_deals_screen.cpp"
