/*
 * Builds a form that gathers contacts from a picked file or a paste box, sends them as one import
 * and shows what was matched. The paste box's entries are kept line by line as its text changes; a
 * file's entries are held apart and win over them until the box is edited. render() redraws the
 * button, ring and file label from that state and renderResult() rebuilds the result block, so a
 * change of state needs the matching call after it. Picking and importing are coroutines that
 * check the screen still exists after waiting, before they touch its members.
 */
#include "features/contacts_lists/import_contacts/import_contacts_screen.h"

#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/nav/back_button.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/util/plural.h"
#include "core/util/spreadsheet.h"
#include "core/widgets/write_runner.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/contacts_lists/import_contacts/contact_import_rows.h"
#include "features/contacts_lists/widgets/list_tiles.h"
#include "platform/file_picker/file_picker.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/card.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <stdexcept>

namespace kelvanto {

namespace {

using namespace Qt::StringLiterals;
using velmora::ColorRole;
using velmora::TextStyle;

const QString kImportContactsScreenSource = u"Import contacts"_s;

// A free coroutine with by-value parameters, so its frame owns what it needs while it waits, even
// if the screen or the calling lambda has gone. The reply goes out through the shared result,
// which stays empty when the request fails.
QCoro::Task<void> sendImport(WriteTicket ticket, QPointer<ContactListsRepository> repo,
                             QList<ImportContactEntry> entries, bool addToWatch, bool lookup,
                             std::optional<qint64> listId,
                             std::shared_ptr<std::optional<ContactImportResult>> result) {
    // Thrown inside the coroutine, this reaches whoever awaits the task, in the same way as a
    // failed request.
    if (!repo) throw std::runtime_error("The contact lists are not available.");
    *result = co_await repo->importContacts(ticket, entries, addToWatch, lookup, listId);
}

QLabel* wrapped(const QString& text, TextStyle style, const char* tone) {
    auto* l = velmora::makeLabel(text, style, tone);
    l->setWordWrap(true);
    // Grows to the lines it wraps to inside cards too, whose layouts ask for its height first.
    l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return l;
}

// Adds a ticked box and its explanation to col and returns the box, whose state runImport() reads
// later. Both options therefore start switched on.
QCheckBox* switchRow(const QString& title, const QString& subtitle, QVBoxLayout* col, const QString& name) {
    auto* box = new QCheckBox(title);
    box->setObjectName(name);
    box->setChecked(true);
    col->addWidget(box);
    auto* sub = wrapped(subtitle, TextStyle::bodySmall, "onSurfaceVariant");
    sub->setContentsMargins(28, 0, 0, 4);
    col->addWidget(sub);
    return box;
}

QWidget* summaryRow(const QString& icon, ColorRole role, const QString& text) {
    auto* row = new QWidget;
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    auto* i = new QLabel;
    i->setPixmap(velmora::icon(icon, role).pixmap(20, 20));
    l->addWidget(i);
    auto* t = velmora::makeLabel(text, TextStyle::bodyMedium, "onSurface");
    t->setObjectName(u"summaryText"_s);
    l->addWidget(t, 1);
    return row;
}

}  // namespace

HelpContent ImportContactsScreen::helpContent() {
    return HelpContent{
        u"Import contacts"_s,
        {{u"What this does"_s,
          u"Adds contacts in bulk from pasted rows or a CSV or Excel file. Each contact’s e-mail domain is "
          u"matched to a company’s website, preferring companies you watch, and the contact is attached to "
          u"that company."_s},
         {u"Importing into a list"_s,
          u"Opened from a list, matched contacts also join that list, named in the banner at the top. Opened "
          u"on its own, contacts are attached to their companies only."_s},
         {u"Options"_s,
          u"“Add matched companies to my watch list” adds newly matched companies to your watch list so "
          u"they match automatically next time. “Look up unknown companies on Companies House” searches the "
          u"register for companies not found among those you hold, instead of skipping them."_s},
         {u"Preview & safety"_s,
          u"Importing the same people again is safe: existing contacts are updated, not duplicated."_s}}};
}

// The list is moved into m_list, so the body must read m_list and not the parameter, which is
// spent by then.
ImportContactsScreen::ImportContactsScreen(ContactListsRepository& repository,
                                           std::optional<ContactList> list, QWidget* parent)
    : QWidget(parent), m_repo(&repository), m_list(std::move(list)) {
    setObjectName(u"importContactsScreen"_s);
    setAttribute(Qt::WA_StyledBackground, true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new TopBar(m_list ? u"Import to "_s + m_list->name : u"Import contacts"_s, this);
    QToolButton* back = makeBackButton(this);
    bar->setLeading(back);
    bar->addAction(new HelpButton(helpContent(), bar));
    outer->addWidget(bar);

    auto* area = new QScrollArea(this);
    // Kept so that renderResult() can scroll to a new result.
    m_area = area;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setProperty("velmoraTransparent", true);
    auto* content = new QWidget;
    content->setProperty("velmoraTransparent", true);
    content->setMaximumWidth(880);
    auto* col = new QVBoxLayout(content);
    // The column is never squeezed below what its wrapped texts and cards need; it scrolls instead.
    col->setSizeConstraint(QLayout::SetMinimumSize);
    col->setContentsMargins(16, 16, 16, 24);
    col->setSpacing(12);
    area->setWidget(content);
    outer->addWidget(area, 1);

    const velmora::VelmoraColorScheme& s = velmora::VelmoraThemes::current().scheme;
    if (m_list) {
        auto* banner = new velmora::Card(content, velmora::CardKind::tonal);
        banner->setObjectName(u"targetBanner"_s);
        banner->setCardColor(s.primaryContainer);
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        banner->body()->addLayout(row);
        row->addWidget(makeRoundBadge(u"list"_s, {}, s.primary, s.onPrimary, 36));
        auto* text = new QVBoxLayout;
        auto* title =
            velmora::makeLabel(u"Adding to “"_s + m_list->name + u"”"_s, TextStyle::titleSmall, "onSurface");
        title->setObjectName(u"bannerTitle"_s);
        title->setWordWrap(true);
        text->addWidget(title);
        text->addWidget(velmora::makeLabel(u"Matched contacts also join this list."_s, TextStyle::bodySmall,
                                           "onSurfaceVariant"));
        row->addLayout(text, 1);
        col->addWidget(banner);
        m_banner = banner;
    }
    col->addWidget(wrapped(
        u"Add contacts by pasting them or uploading a CSV or Excel file. Each contact is matched to a "
        u"company — "
        u"first by its email domain, then by the Organisation column (against companies you hold, then "
        u"Companies House). Matched companies are added to your watch list; anything unresolved is kept "
        u"under "
        u"“Unmatched contacts”."_s,
        TextStyle::bodyMedium, "onSurfaceVariant"));

    auto* fileCard = new velmora::Card(content, velmora::CardKind::outlined);
    fileCard->body()->setSpacing(6);
    fileCard->body()->addWidget(
        velmora::makeLabel(u"Upload CSV or Excel"_s, TextStyle::titleSmall, "onSurface"));
    fileCard->body()->addWidget(
        wrapped(u"Columns: email (required), first name, last name, position. A header row is detected "
                u"automatically."_s,
                TextStyle::bodySmall, "onSurfaceVariant"));
    auto* fileRow = new QHBoxLayout;
    m_choose = velmora::makeButton(u"Choose file"_s, velmora::ButtonKind::outlined, u"upload_file"_s);
    m_choose->setObjectName(u"chooseFile"_s);
    connect(m_choose, &QPushButton::clicked, this,
            [this] { spawn(pickFile(), kImportContactsScreenSource); });
    fileRow->addWidget(m_choose);
    // render() casts this label back to ElidedLabel, so a change of type here has to be made there
    // too.
    m_fileLabel = new velmora::ElidedLabel(QString());
    m_fileLabel->setObjectName(u"fileLabel"_s);
    fileRow->addWidget(m_fileLabel, 1);
    fileCard->body()->addLayout(fileRow);
    col->addWidget(fileCard);

    auto* pasteCard = new velmora::Card(content, velmora::CardKind::outlined);
    pasteCard->body()->setSpacing(6);
    pasteCard->body()->addWidget(velmora::makeLabel(u"Or paste"_s, TextStyle::titleSmall, "onSurface"));
    pasteCard->body()->addWidget(
        velmora::makeLabel(u"One per line: an email, or “email, first, last, position”."_s,
                           TextStyle::bodySmall, "onSurfaceVariant"));
    m_paste = new QPlainTextEdit;
    m_paste->setObjectName(u"pasteBox"_s);
    m_paste->setPlaceholderText(u"jane@acme.co.uk\njohn@acme.co.uk, John, Smith, Director"_s);
    // Room for about six lines of the box's font plus 16 pixels: a line spacing of 17 gives 118.
    // The height is fixed, so longer text scrolls inside the box.
    m_paste->setFixedHeight(m_paste->fontMetrics().lineSpacing() * 6 + 16);
    // The document reports which stretch changed before the box says its text changed.
    connect(m_paste->document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { syncPasted(position, added); });
    // By the time this runs, syncPasted() has handled the same edit, so the count that render()
    // shows is already the new one.
    connect(m_paste, &QPlainTextEdit::textChanged, this, [this] {
        // Typing in the box drops a file read earlier, and says so, with a way to take it back (it
        // went silently, leaving "Import 0 contacts" where a file of rows had been).
        if (m_fileName) {
            // The name and entries are taken out before the members are cleared, because the
            // snack's text and its Undo need them afterwards.
            const QString name = *m_fileName;
            // Moving spares a copy of the rows. The clear() after it makes the member certain to
            // be empty, which is what entries() and render() test before they turn to the pasted
            // lines.
            QList<ImportContactEntry> entries = std::move(m_fileEntries);
            m_fileEntries.clear();
            m_fileName.reset();
            const QPointer<ImportContactsScreen> self(this);
            velmora::SnackOptions undo;
            undo.durationMs = 8000;
            undo.actionLabel = u"Undo"_s;
            // Undo can be pressed after the screen has gone, hence the guarded pointer. It
            // restores the file without touching the pasted text; the file's entries count again
            // because entries() prefers them.
            undo.onAction = [self, name, entries] {
                if (!self) return;
                self->m_fileName = name;
                self->m_fileEntries = entries;
                self->render();
            };
            velmora::showSnack(this, u"“"_s + name + u"” set aside: the pasted text is imported instead."_s,
                               std::move(undo));
        }
        render();
    });
    pasteCard->body()->addWidget(m_paste);
    col->addWidget(pasteCard);

    m_watch = switchRow(u"Add matched companies to my watch list"_s,
                        u"Companies a contact matches are added to your watch list if not already there."_s,
                        col, u"addToWatch"_s);
    m_lookup =
        switchRow(u"Look up unknown companies on Companies House"_s,
                  u"When a contact’s email domain doesn’t match, use the Organisation column to find the "
                  u"company on Companies House and attach the contact there. Anything still unresolved is "
                  u"kept under “Unmatched contacts”."_s,
                  col, u"chLookup"_s);

    // The caption is left empty here; render() writes it from the number of entries.
    m_import = velmora::makeButton(QString(), velmora::ButtonKind::filled, u"person_add"_s);
    m_import->setObjectName(u"importButton"_s);
    connect(m_import, &QPushButton::clicked, this,
            [this] { spawn(runImport(), kImportContactsScreenSource); });
    // A ring turns beside the button while the contacts go in.
    auto* importRow = new QHBoxLayout;
    importRow->setSpacing(12);
    importRow->addWidget(m_import);
    m_importSpin = new velmora::BusyIndicator(this, 20);
    m_importSpin->setObjectName(u"importProgress"_s);
    m_importSpin->hide();
    importRow->addWidget(m_importSpin, 0, Qt::AlignVCenter);
    importRow->addStretch(1);
    col->addLayout(importRow);
    // Stays empty until renderResult() puts a result block in it, which keeps the result below the
    // button and above the stretch.
    m_resultHost = new QVBoxLayout;
    col->addLayout(m_resultHost);
    col->addStretch(1);
    // Has to come after the widgets are made: render() uses the button, the ring and the file
    // label, and m_import and m_fileLabel hold no value until they are assigned above.
    render();
}

// The two sources are not merged: a file's entries replace the pasted ones as a whole. A file
// whose rows held no address leaves m_fileEntries empty, so the pasted entries are used even while
// a file name is set.
QList<ImportContactEntry> ImportContactsScreen::entries() const {
    return m_fileEntries.isEmpty() ? pastedEntries() : m_fileEntries;
}

// Joins the per-line lists in document order. m_pastedCount is their total, so one reservation is
// enough.
QList<ImportContactEntry> ImportContactsScreen::pastedEntries() const {
    QList<ImportContactEntry> out;
    out.reserve(m_pastedCount);
    for (const QList<ImportContactEntry>& line : m_lineEntries) out.append(line);
    return out;
}

namespace {

// A block's entries. The box's plain text is its blocks joined by line breaks, with line and
// paragraph separators read as line breaks and no-break spaces as spaces; a line never spans two
// blocks, so reading block by block gives what reading the whole text gives.
QList<ImportContactEntry> entriesOf(const QTextBlock& block) {
    // A block can hold several lines, since a line separator does not end it. That is why a block
    // maps to a list of entries and not to one at most.
    QString text = block.text();
    for (QChar& c : text) {
        if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u'\n';
        else if (c == QChar::Nbsp)
            c = u' ';
    }
    return parsePastedContacts(text);
}

}  // namespace

// Builds the lists and their total from nothing, at the cost of parsing the whole text. A block
// without an address still gets its empty list, because syncPasted() uses block numbers as indexes
// into m_lineEntries.
void ImportContactsScreen::rereadPasted() {
    const QTextDocument* doc = m_paste->document();
    m_lineEntries.clear();
    m_lineEntries.reserve(doc->blockCount());
    m_pastedCount = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        m_lineEntries.append(entriesOf(b));
        m_pastedCount += m_lineEntries.last().size();
    }
}

// Replaces only the lists of the blocks an edit touched. It relies on m_lineEntries matching the
// blocks as they stood before the edit and on m_pastedCount being the sum of the lists' sizes;
// both must hold again when it returns.
void ImportContactsScreen::syncPasted(int position, int added) {
    const QTextDocument* doc = m_paste->document();
    const int blocks = doc->blockCount();
    // The document has already changed and m_lineEntries has not, so this is the number of blocks
    // gained, or lost when negative. Counting from 0, pressing Enter inside block 2 gives grown =
    // 1, first = 2, last = 3 and oldLast = 2: one old list makes way for two. Joining blocks 2 and
    // 3 gives grown = -1, first = last = 2 and oldLast = 3: two make way for one.
    const int grown = blocks - int(m_lineEntries.size());
    const QTextBlock firstBlock = doc->findBlock(position);
    const QTextBlock lastBlock = doc->findBlock(position + added);
    const int first = firstBlock.isValid() ? firstBlock.blockNumber() : 0;
    // findBlock() gives an invalid block for a position outside the document; the edit is then
    // taken to reach the last block.
    const int last = lastBlock.isValid() ? lastBlock.blockNumber() : blocks - 1;
    // The edit replaced the old lines first..oldLast with the new lines first..last.
    const int oldLast = last - grown;
    // An oldLast of first - 1 is allowed: no old list goes and the new ones are only inserted.
    // Anything further out does not fit the lists held, so the whole text is read again, as it is
    // when no lists have been built yet.
    if (m_lineEntries.isEmpty() || first > last || oldLast < first - 1 || oldLast >= m_lineEntries.size()) {
        rereadPasted();
        return;
    }
    // The outgoing entries leave the total before their lists are removed, since the sizes cannot
    // be read afterwards.
    for (int i = first; i <= oldLast; ++i) m_pastedCount -= m_lineEntries[i].size();
    m_lineEntries.remove(first, oldLast - first + 1);
    QList<QList<ImportContactEntry>> fresh;
    fresh.reserve(last - first + 1);
    QTextBlock b = doc->findBlockByNumber(first);
    for (int i = first; i <= last && b.isValid(); ++i, b = b.next()) {
        fresh.append(entriesOf(b));
        m_pastedCount += fresh.last().size();
    }
    // Opens the whole gap with empty lists in one step and then moves the new ones in, so the
    // lists behind it shift once and not once per line.
    m_lineEntries.insert(first, fresh.size(), {});
    for (qsizetype i = 0; i < fresh.size(); ++i) m_lineEntries[first + i] = std::move(fresh[i]);
}

void ImportContactsScreen::render() {
    // Counted without building the list, as this runs at each change of the text. The choice of
    // source has to match entries(), or the button would show a different number from the one
    // sent.
    const qsizetype n = m_fileEntries.isEmpty() ? m_pastedCount : m_fileEntries.size();
    m_importSpin->setVisible(m_importing);
    // While an import runs the button stays disabled whatever the count, so typing in the meantime
    // cannot enable it.
    if (m_importing) {
        m_import->setText(u"Importing…"_s);
        m_import->setEnabled(false);
    } else {
        m_import->setText(u"Import "_s + countOf(n, u"contact", u"contacts"));
        m_import->setEnabled(n > 0);
    }
    // The number is of entries kept, not of rows in the file: a header and 10 rows, one of them
    // without an address, show as "9 rows".
    static_cast<velmora::ElidedLabel*>(m_fileLabel)
        ->setFullText(m_fileName ? *m_fileName + u" · "_s + countOf(m_fileEntries.size(), u"row", u"rows")
                                 : QString());
}

// Drops the block on show and builds a new one from m_result, or none when that is empty.
// Resetting m_result and calling this is how an earlier result is taken off the screen.
void ImportContactsScreen::renderResult() {
    if (m_resultView) {
        // The deletion waits for the event loop, so the pointer is cleared at once; otherwise
        // resultView() could hand out a widget that is about to go.
        m_resultView->deleteLater();
        m_resultView = nullptr;
    }
    if (!m_result) return;
    m_resultView = new QWidget;
    m_resultView->setObjectName(u"importResult"_s);
    auto* col = new QVBoxLayout(m_resultView);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(6);
    col->addWidget(velmora::makeLabel(u"Result"_s, TextStyle::titleMedium, "onSurface"));
    col->addWidget(summaryRow(u"check_circle"_s, ColorRole::primary,
                              QString::number(m_result->matched.size()) + u" attached to a company"_s));
    col->addWidget(
        summaryRow(u"help_outline"_s, ColorRole::error,
                   QString::number(m_result->unmatched.size()) + u" couldn’t be matched to a company"_s));
    if (!m_result->unmatched.isEmpty()) {
        col->addWidget(velmora::makeLabel(u"Unmatched (no company with that email domain):"_s,
                                          TextStyle::labelLarge, "onSurfaceVariant"));
        QStringList lines;
        // With 53 unmatched addresses this lists 50 and the next step adds "…and 3 more"; with
        // exactly 50 there is no closing line.
        for (qsizetype i = 0; i < m_result->unmatched.size() && i < kMaxUnmatchedShown; ++i)
            lines.append(u"· "_s + m_result->unmatched[i]);
        if (m_result->unmatched.size() > kMaxUnmatchedShown)
            lines.append(u"…and "_s + QString::number(m_result->unmatched.size() - kMaxUnmatchedShown) +
                         u" more"_s);
        auto* list = velmora::makeLabel(lines.join(u'\n'), TextStyle::bodySmall, "onSurface");
        list->setObjectName(u"unmatchedLines"_s);
        list->setTextInteractionFlags(Qt::TextSelectableByMouse);
        col->addWidget(list);
    }
    // This also places the block inside the scrolled content, which mapTo() below needs in order
    // to work out its position there.
    m_resultHost->addWidget(m_resultView);
    // The result lands under the form: bring its heading into view once it is laid out.
    QTimer::singleShot(
        0, m_resultView, [area = QPointer<QScrollArea>(m_area), view = QPointer<QWidget>(m_resultView)] {
            // Its top, not its middle: a long unmatched list is read from the start.
            if (area && area->widget() && view)
                area->verticalScrollBar()->setValue(view->mapTo(area->widget(), QPoint(0, 0)).y() - 16);
        });
}

// Reads a picked file and makes its entries the ones to import. When no rows come back, the
// earlier file, its entries and the last result stay as they were.
QCoro::Task<void> ImportContactsScreen::pickFile() {
    const QPointer<ImportContactsScreen> self(this);
    std::optional<PickedSpreadsheet> picked;
    const QString caption = u"Choose a file"_s;
    const QStringList filters{u"Contacts (*.csv *.xlsx *.xls)"_s};
    try {
        picked = co_await pickFileWithContents(caption, filters);
    } catch (const FilePickerError&) {
        // An unreadable file changes nothing and says nothing.
    }
    QList<QStringList> rows;
    if (picked) rows = co_await readContactFileRows(picked->name, picked->bytes);
    // The screen may have closed during either wait, so no member is touched before this check.
    if (!self) co_return;
    // Rows are read only when picked holds a value, so having some also proves that picked can be
    // dereferenced.
    if (!rows.isEmpty()) {
        // The paste box is left as it is: editing it after this point would run its textChanged
        // handler, which sets the file aside again.
        m_fileName = picked->name;
        m_fileEntries = rowsToContactEntries(rows);
        // The last result belongs to other contacts, so it goes as soon as a new file is taken in.
        m_result.reset();
        renderResult();
        render();
    }
    emit fileFinished();
}

// Sends the entries as they stand at the press. What the request needs is copied into locals
// before the wait, so later edits to the box, the file or the switches affect the next import and
// not this one.
QCoro::Task<void> ImportContactsScreen::runImport() {
    const QPointer<ImportContactsScreen> self(this);
    const QList<ImportContactEntry> toSend = entries();
    // The button is disabled at a count of 0, but this method is public and can be called without
    // it.
    if (toSend.isEmpty()) {
        velmora::showSnack(this, u"No emails found to import."_s);
        co_return;
    }
    // The flag is set below before the first wait, so a second call made while an import runs
    // stops here.
    if (m_importing) co_return;
    const QPointer<ContactListsRepository> repo = m_repo;
    m_importing = true;
    m_result.reset();
    renderResult();
    render();
    const bool addToWatch = m_watch->isChecked();
    const bool lookup = m_lookup->isChecked();
    const std::optional<qint64> into = listId();
    // Shared between this coroutine and the send, so the reply has somewhere to go even if the
    // screen closes first.
    auto result = std::make_shared<std::optional<ContactImportResult>>();
    WriteSteps steps;
    steps.send = [repo, toSend, addToWatch, lookup, into, result](WriteTicket ticket) {
        return sendImport(ticket, repo, toSend, addToWatch, lookup, into, result);
    };
    // Unanswered, the import may have run: it is said so, and the file stays for another press
    // once the list has been looked at. Refused, it stays too.
    steps.words = WriteWords{u"Import failed"_s, u"the import"_s, u"done"_s, false, QString()};
    const SayText say = sayOn(this);
    co_await runWrite(this, say, std::move(steps));
    if (!self) co_return;
    // The entries are not cleared, even after a success, so the button comes back with the same
    // contacts ready to send.
    m_importing = false;
    // Without a reply *result is still empty, and m_result was reset before the send, so no result
    // block is shown.
    if (*result) m_result = **result;
    renderResult();
    render();
    emit importFinished();
}

}  // namespace kelvanto

#include "moc_import_contacts_screen.cpp"
