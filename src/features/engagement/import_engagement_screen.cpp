#include "features/engagement/import_engagement_screen.h"

#include "core/api/api_exception.h"
#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/nav/back_button.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/util/plural.h"
#include "core/util/spreadsheet.h"
#include "core/util/worker_thread.h"
#include "core/widgets/write_runner.h"
#include "features/engagement/data/engagement_import_rules.h"
#include "features/engagement/data/engagement_repository.h"
#include "platform/file_picker/file_picker.h"
#include "velmora_design/bring_into_view.h"
#include "velmora_design/busy_button.h"
#include "velmora_design/card.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace kelvanto {

namespace {

QCoro::Task<void> recordInto(WriteTicket ticket, QPointer<EngagementRepository> repo,
                             QList<EmailEvent> events, EngagementRepository::Progress onProgress,
                             std::shared_ptr<std::optional<RecordEventsResult>> recorded) {
    if (!repo) throw ApiException(0, QStringLiteral("Engagement is not available"));
    *recorded = co_await repo->recordEvents(ticket, events, onProgress);
}

QCoro::Task<void> recomputeInto(WriteTicket ticket, QPointer<EngagementRepository> repo,
                                std::shared_ptr<qint64> updated) {
    if (!repo) throw ApiException(0, QStringLiteral("Engagement is not available"));
    *updated = co_await repo->recomputeScores(ticket);
}

}  // namespace

using namespace Qt::StringLiterals;
using velmora::ColorRole;
using velmora::TextStyle;
namespace ei = engagement_import;

namespace {

const QString kImportSource = u"Import email engagement"_s;

QString rowsText(qsizetype n) {
    return countOf(n, u"row", u"rows");
}

ColorRole roleNamed(const QString& name) {
    if (name == u"primary"_s) return ColorRole::primary;
    if (name == u"tertiary"_s) return ColorRole::tertiary;
    if (name == u"error"_s) return ColorRole::error;
    return ColorRole::outline;
}

}  // namespace

HelpContent ImportEngagementScreen::helpContent() {
    return HelpContent{
        u"Import email engagement"_s,
        {
            {u"What this is"_s,
             u"Fold SendGrid campaign results into the app. Export the event stats CSV (or Excel) from "
             u"SendGrid and "
             "upload it here; every open, click and bounce is matched to a contact by email address and "
             "recorded "
             "against them."_s},
            {u"Map the columns"_s,
             u"After you pick a file, match each field to a column from your file. Recipient email and Event "
             u"type "
             "are required; the rest (subject, URL, bounce reason, campaign, message id…) are optional. The "
             "obvious "
             "columns are auto-filled from your headers — just adjust any that are wrong, then Import."_s},
            {u"What gets recorded"_s,
             u"Opens and clicks increment the contact’s engagement counts (and log a timeline entry — clicks "
             u"keep "
             "the exact link followed). A bounce flags the contact as bounced, classified hard (address "
             "doesn’t "
             "exist) or soft (temporary). This is separate from the manual “Validated” flag, which stays "
             "under your "
             "control."_s},
            {u"Re-uploading & automation"_s,
             u"Re-uploading the same export is safe — events already recorded aren’t counted twice. Later, a "
             u"live "
             "SendGrid webhook can feed the same engagement record automatically, so this manual upload "
             "becomes a "
             "backfill/optional path."_s},
        }};
}

ImportEngagementScreen::ImportEngagementScreen(AuthService& auth, EngagementRepository& repository,
                                               QWidget* parent)
    : ImportEngagementScreen(&auth, repository, parent) {}

ImportEngagementScreen::ImportEngagementScreen(EngagementRepository& repository, QWidget* parent)
    : ImportEngagementScreen(nullptr, repository, parent) {}

ImportEngagementScreen::ImportEngagementScreen(AuthService* auth, EngagementRepository& repository,
                                               QWidget* parent)
    : QWidget(parent), m_repository(&repository) {
    setObjectName(u"importEngagementScreen"_s);
    m_bar = new TopBar(u"Import email engagement"_s);
    TopBar* bar = m_bar;
    auto* body = new QWidget;
    auto* shell = new QVBoxLayout(this);
    shell->setContentsMargins(0, 0, 0, 0);
    shell->setSpacing(0);
    if (auth) {
        m_scaffold = new AppScaffold(AppDestination::imports, *auth, bar, body, nullptr, this);
        shell->addWidget(m_scaffold);
    } else {
        QToolButton* back = makeBackButton(this);
        bar->setLeading(back);
        bar->setParent(this);
        body->setParent(this);
        shell->addWidget(bar);
        shell->addWidget(body, 1);
    }
    m_recompute = velmora::makeIconButton(u"calculate"_s, u"Recompute lead/engagement scores"_s, 22);
    m_recompute->setObjectName(u"recomputeScores"_s);
    connect(m_recompute, &QToolButton::clicked, this, &ImportEngagementScreen::recompute);
    bar->addAction(m_recompute);
    bar->addAction(new HelpButton(helpContent(), bar));

    auto* outer = new QVBoxLayout(body);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(body);
    m_scroll = scroll;
    scroll->setObjectName(u"importEngagementScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    // The page fills the scroll area and centres a column of at most 820 px, as the other import
    // pages do: capped alone, the page sat at the left of a wide window.
    auto* page = new QWidget(scroll);
    page->setObjectName(u"importEngagementPage"_s);
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(20, 16, 20, 24);
    auto* column = new QWidget(page);
    column->setObjectName(u"importEngagementColumn"_s);
    column->setMaximumWidth(820);
    centre->addStretch(0);
    centre->addWidget(column, 1);
    centre->addStretch(0);
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(14);
    auto* intro = velmora::makeLabel(
        u"Upload a SendGrid event-stats export (CSV or Excel). Each event (open, click, bounce, delivered…) "
        u"is "
        "matched to a contact by email and recorded — opens and clicks build the engagement picture, bounces "
        "flag "
        "the address, and clicks log which link was followed. Re-uploading the same export won’t double-count."_s,
        TextStyle::bodyMedium, "onSurfaceVariant", column);
    intro->setWordWrap(true);
    m_column->addWidget(intro);

    m_fileCard = new velmora::Card(column, velmora::CardKind::outlined);
    m_fileCard->setObjectName(u"engagementFileCard"_s);
    m_fileCard->setCursor(Qt::PointingHandCursor);
    m_fileCard->installEventFilter(this);
    auto* cardRow = new QHBoxLayout();
    cardRow->setSpacing(12);
    auto* upload = new QLabel(m_fileCard);
    upload->setPixmap(
        velmora::icon(u"upload_file"_s, velmora::VelmoraThemes::color(ColorRole::primary)).pixmap(28, 28));
    cardRow->addWidget(upload);
    auto* texts = new QVBoxLayout();
    m_fileTitle = velmora::makeLabel(QString(), TextStyle::titleMedium, "onSurface", m_fileCard);
    m_fileTitle->setObjectName(u"engagementFileTitle"_s);
    m_fileSubtitle = velmora::makeLabel(QString(), TextStyle::bodySmall, "onSurfaceVariant", m_fileCard);
    m_fileSubtitle->setObjectName(u"engagementFileSubtitle"_s);
    texts->addWidget(m_fileTitle);
    texts->addWidget(m_fileSubtitle);
    cardRow->addLayout(texts, 1);
    m_clear = velmora::makeButton(u"Clear"_s, velmora::ButtonKind::text, u"close"_s, m_fileCard);
    m_clear->setObjectName(u"engagementClear"_s);
    connect(m_clear, &QPushButton::clicked, this, &ImportEngagementScreen::clear);
    cardRow->addWidget(m_clear);
    m_fileCard->body()->addLayout(cardRow);
    m_column->addWidget(m_fileCard);

    m_mappingSection = new QWidget(column);
    m_mappingSection->setObjectName(u"engagementMapping"_s);
    auto* mcol = new QVBoxLayout(m_mappingSection);
    mcol->setContentsMargins(0, 0, 0, 0);
    mcol->setSpacing(8);
    mcol->addWidget(
        velmora::makeLabel(u"Map columns"_s, TextStyle::titleMedium, "onSurface", m_mappingSection));
    auto* how = velmora::makeLabel(
        u"Match each field to a column from your file. Recipient email and Event type are required; the rest "
        u"are "
        "optional. We’ve auto-filled the obvious ones from your headers — adjust any that are wrong."_s,
        TextStyle::bodySmall, "onSurfaceVariant", m_mappingSection);
    how->setWordWrap(true);
    mcol->addWidget(how);
    m_mappingRows = new QVBoxLayout();
    m_mappingRows->setSpacing(6);
    mcol->addLayout(m_mappingRows);
    m_import = velmora::makeButton(QString(), velmora::ButtonKind::filled, u"check"_s, m_mappingSection);
    m_import->setObjectName(u"engagementImport"_s);
    connect(m_import, &QPushButton::clicked, this, &ImportEngagementScreen::startImport);
    mcol->addSpacing(6);
    mcol->addWidget(m_import);
    m_column->addWidget(m_mappingSection);
    m_column->addStretch(1);
    scroll->setWidget(page);
    render();
}

bool ImportEngagementScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_fileCard && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        pickFile();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ImportEngagementScreen::pickFile() {
    if (m_busy) return;
    spawn(pick(), kImportSource);
}

QCoro::Task<void> ImportEngagementScreen::pick() {
    QPointer<ImportEngagementScreen> self(this);
    std::optional<PickedSpreadsheet> picked;
    try {
        const QStringList filters{u"Event exports (*.csv *.xlsx *.xls)"_s};
        picked = co_await pickFileWithContents(u"Choose a SendGrid CSV or Excel file"_s, filters);
    } catch (const FilePickerError& e) {
        if (self) velmora::showSnack(self, QString::fromUtf8(e.what()));
        co_return;
    }
    if (!self || !picked) co_return;
    co_await loadFile(picked->name, picked->bytes);
}

QCoro::Task<void> ImportEngagementScreen::loadFile(QString name, QByteArray bytes) {
    QPointer<ImportEngagementScreen> self(this);
    const int generation = ++m_readGeneration;
    // Read on a worker, blank rows left out there too: an export can hold hundreds of thousands.
    QCoro::Task<ei::EventTable> reading =
        runOnWorkerThread([name, bytes = std::move(bytes)] { return ei::readEventTable(name, bytes); });
    ei::EventTable read = co_await std::move(reading);
    if (!self) co_return;
    if (generation != m_readGeneration) {
        // An import (or a later file) started meanwhile: this file must not replace what it uses.
        // Only an import needs saying; a later file is simply the one the user chose.
        if (m_importGeneration > generation)
            velmora::showSnack(this, u"“"_s + name + u"” was not opened: an import started meanwhile."_s);
        destroyOnWorkerThread(std::move(read));
        emit fileLoaded();
        co_return;
    }
    if (read.fileRowCount() < 2) {
        velmora::showSnack(this, u"No data rows found in that file."_s);
        emit fileLoaded();
        co_return;
    }
    // A first row holding an address is data, not column names: taken as the headers it would be
    // lost from the import.
    const bool noHeaderRow = std::any_of(read.headers.cbegin(), read.headers.cend(),
                                         [](const QString& h) { return h.contains(u'@'); });
    if (noHeaderRow) {
        velmora::showSnack(this, u"The first row of “"_s + name +
                                     u"” holds data, not column names: add a header row (such as Email, "
                                     u"Event) and choose the file again."_s);
        destroyOnWorkerThread(std::move(read));
        emit fileLoaded();
        co_return;
    }
    m_fileName = name;
    releaseTable();
    m_table = std::move(read);
    m_result.reset();
    m_mapping = ei::autoMapping(m_table.headers);
    buildMappingRows();
    render();
    emit fileLoaded();
}

void ImportEngagementScreen::buildMappingRows() {
    while (QLayoutItem* item = m_mappingRows->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    m_boxes.clear();
    for (const ei::Field& f : ei::fields()) {
        auto* row = new QWidget(m_mappingSection);
        row->setObjectName(u"mappingRow"_s);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* labelBox = new QWidget(row);
        labelBox->setFixedWidth(150);
        auto* lh = new QHBoxLayout(labelBox);
        lh->setContentsMargins(0, 0, 0, 0);
        lh->setSpacing(0);
        lh->addWidget(velmora::makeLabel(f.label, TextStyle::bodyMedium, "onSurface", labelBox));
        if (f.required) lh->addWidget(velmora::makeLabel(u" *"_s, TextStyle::bodyMedium, "error", labelBox));
        lh->addStretch(1);
        h->addWidget(labelBox);
        auto* box = new QComboBox(row);
        box->setObjectName(u"map_"_s + f.key);
        box->addItem(u"— not mapped —"_s, -1);
        for (int c = 0; c < m_table.headers.size(); ++c) {
            const QString& header = m_table.headers.at(c);
            // Repeated header texts are told apart by their column; the mapping still names the
            // header, so it uses the first column that bears it.
            const bool repeated = m_table.headers.count(header) > 1;
            box->addItem(repeated ? header + u" (column "_s + QString::number(c + 1) + u")"_s : header, c);
        }
        const auto it = m_mapping.find(f.key);
        box->setCurrentIndex(it == m_mapping.end() ? 0 : int(m_table.headers.indexOf(*it)) + 1);
        const QString key = f.key;
        connect(box, &QComboBox::activated, this, [this, box, key](int index) {
            const int column = box->itemData(index).toInt();
            if (column < 0)
                m_mapping.remove(key);
            else
                m_mapping.insert(key, m_table.headers.at(column));
        });
        h->addWidget(box, 1);
        m_boxes.insert(f.key, box);
        m_mappingRows->addWidget(row);
    }
}

void ImportEngagementScreen::startImport() {
    if (m_busy) return;
    for (const ei::Field& f : ei::fields()) {
        if (f.required && !m_mapping.contains(f.key)) {
            velmora::showSnack(this, u"Map the “"_s + f.label + u"” column first."_s);
            return;
        }
    }
    spawn(runImport(), kImportSource);
}

QCoro::Task<void> ImportEngagementScreen::runImport() {
    QPointer<ImportEngagementScreen> self(this);
    // The events are built on a worker, the screen busy meanwhile so nothing can change or start
    // twice; the rows are shared with the worker, not copied.
    m_busy = true;
    m_importGeneration = ++m_readGeneration;  // a file still being read stays out of this import
    m_progress.reset();
    render();
    auto build = [table = m_table, mapping = m_mapping] { return ei::eventsFromTable(table, mapping); };
    QCoro::Task<QList<EmailEvent>> building = runOnWorkerThread(std::move(build));
    QList<EmailEvent> events = co_await std::move(building);
    if (!self) co_return;
    if (events.isEmpty()) {
        m_busy = false;
        render();
        velmora::showSnack(this, u"No usable events — check the Event / Recipient email columns."_s);
        emit importFinished();
        co_return;
    }
    m_result.reset();
    render();
    QPointer<EngagementRepository> repo = m_repository;
    EngagementRepository::Progress onProgress = [self](qint64 sent, qint64 total) {
        if (!self || sent >= total) return;
        self->m_progress =
            u"Recording "_s + QString::number(sent) + u" / "_s + QString::number(total) + u"…"_s;
        self->render();
    };
    auto recorded = std::make_shared<std::optional<RecordEventsResult>>();
    WriteSteps steps;
    steps.send = [repo, events, onProgress, recorded](WriteTicket ticket) {
        return recordInto(ticket, repo, events, onProgress, recorded);
    };
    // Left unanswered the events may have been recorded: recording them again keeps one of each.
    steps.words = WriteWords{u"Import failed"_s, u"the events"_s, u"recorded"_s, false, QString()};
    const SayText say = sayOn(this);
    co_await runWrite(this, say, std::move(steps));
    if (self && *recorded) self->m_result = **recorded;
    // The events are freed once the window has shown the result (the system's memory bookkeeping
    // meanwhile slows the window too).
    if (self) {
        m_busy = false;
        m_progress.reset();
        render();
        revealResult();
    }
    destroyOnWorkerThread(std::move(events));
    if (self) emit importFinished();
}

void ImportEngagementScreen::recompute() {
    spawn(runRecompute(), kImportSource);
}

QString ImportEngagementScreen::recomputedText(qint64 contacts) {
    return u"Recomputed lead/engagement scores for "_s + countOf(contacts, u"contact", u"contacts") + u"."_s;
}

QCoro::Task<void> ImportEngagementScreen::runRecompute() {
    QPointer<ImportEngagementScreen> self(this);
    QPointer<EngagementRepository> repo = m_repository;
    auto updated = std::make_shared<qint64>(0);
    WriteSteps steps;
    steps.send = [repo, updated](WriteTicket ticket) { return recomputeInto(ticket, repo, updated); };
    steps.onDone = [this, updated] { velmora::showSnack(this, recomputedText(*updated)); };
    steps.words =
        WriteWords{u"Couldn’t recompute scores"_s, u"the scores"_s, u"recomputed"_s, false, QString()};
    const SayText say = sayOn(this);
    co_await runWrite(this, say, std::move(steps));
    if (self) emit recomputeFinished();
}

ImportEngagementScreen::~ImportEngagementScreen() {
    releaseTable();
}

// A workbook's rows are millions of strings; a run still reading them keeps its share.
void ImportEngagementScreen::releaseTable() {
    ei::EventTable old = std::exchange(m_table, {});
    if (old.compact || old.listed) destroyOnWorkerThread(std::move(old));
}

void ImportEngagementScreen::clear() {
    if (m_busy) return;
    m_fileName.reset();
    releaseTable();
    m_mapping.clear();
    m_result.reset();
    buildMappingRows();
    render();
}

void ImportEngagementScreen::render() {
    const bool loaded = !m_table.headers.isEmpty();
    m_fileTitle->setText(m_fileName.value_or(u"Choose a SendGrid CSV or Excel file"_s));
    m_fileSubtitle->setText(loaded ? rowsText(rowCount()) + u" · map the columns below"_s
                                   : u"Event stats export from SendGrid"_s);
    m_clear->setVisible(loaded);
    m_clear->setEnabled(!m_busy);
    m_fileCard->setEnabled(!m_busy);
    m_mappingSection->setVisible(loaded);
    if (m_busy) {
        velmora::setButtonBusy(m_import, true, m_progress.value_or(u"Importing…"_s));
    } else {
        velmora::setButtonBusy(m_import, false);
        // Once the file has gone in, the button says so rather than offering the same rows as new.
        m_import->setText(u"Import "_s + rowsText(rowCount()) + (m_result ? u" again"_s : QString()));
        m_import->setIcon(velmora::icon(u"check"_s, velmora::VelmoraThemes::color(ColorRole::onPrimary)));
    }
    renderResult();
}

void ImportEngagementScreen::renderResult() {
    if (m_resultCard) {
        m_resultCard->deleteLater();
        m_resultCard = nullptr;
    }
    if (!m_result) return;
    auto* card = new velmora::Card(m_mappingSection->parentWidget(), velmora::CardKind::tonal);
    card->setObjectName(u"engagementResultCard"_s);
    auto* title = velmora::makeLabel(ei::resultTitle(*m_result), TextStyle::titleMedium, "onSurface", card);
    title->setObjectName(u"resultTitle"_s);
    card->body()->addWidget(title);
    for (const ei::ResultLine& line : ei::resultLines(*m_result)) {
        if (line.text.isEmpty()) {
            card->body()->addWidget(velmora::makeDivider(card));
            continue;
        }
        auto* row = new QHBoxLayout();
        row->setSpacing(10);
        auto* icon = new QLabel(card);
        icon->setPixmap(
            velmora::icon(line.icon, velmora::VelmoraThemes::color(roleNamed(line.role))).pixmap(18, 18));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* text = velmora::makeLabel(line.text, TextStyle::bodyMedium, "onSurface", card);
        text->setObjectName(u"resultLine"_s);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        card->body()->addLayout(row);
    }
    m_resultCard = card;
    m_column->insertWidget(m_column->count() - 1, card);
}

// The card lands below the mapping, out of sight on a short window, and the page must not jump
// elsewhere meanwhile: once the page has made room for the card, it is scrolled into view.
void ImportEngagementScreen::revealResult() {
    if (m_resultCard) velmora::bringIntoView(m_resultCard);
}

}  // namespace kelvanto

#include "moc_import_engagement_screen.cpp"
