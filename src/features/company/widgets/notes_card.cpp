/*
 * Shows a company's shared note on a card and edits it through a dialog. The card draws itself
 * from its own copy of the watched record, and setWatched() replaces that copy and redraws. An
 * edit runs as a coroutine: askCompanyNote() gives the typed text, edit() turns it into a changed
 * record for the page operations, and a refused save starts another round with the same text. The
 * card or the dialog can be destroyed while the coroutine is suspended, so both are held by
 * QPointer and tested after each wait.
 */
#include "features/company/widgets/notes_card.h"

#include "core/diagnostics/spawn.h"
#include "features/company/widgets/company_page_operations.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

namespace {
const QString kDialogTitle = QStringLiteral("Company note");
}

NotesEditDialog::NotesEditDialog(const QString& note, QWidget* parent, const QString& notice)
    : QDialog(parent) {
    setObjectName(QStringLiteral("notesEditDialog"));
    setWindowTitle(kDialogTitle);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 18);
    col->setSpacing(16);
    col->addWidget(makeLabel(kDialogTitle, TextStyle::titleLarge, "onSurface", this));

    if (!notice.isEmpty()) {
        QLabel* line = makeLabel(notice, TextStyle::bodyMedium, "error", this);
        line->setObjectName(QStringLiteral("notesNotice"));
        line->setWordWrap(true);
        line->setTextFormat(Qt::PlainText);
        col->addWidget(line);
    }

    m_field = new QPlainTextEdit(this);
    m_field->setObjectName(QStringLiteral("notesField"));
    m_field->setPlaceholderText(QStringLiteral("Add a note about this company (shared with your team)…"));
    m_field->setPlainText(note);
    // Tab moves on to the buttons instead of putting a tab character into the note.
    m_field->setTabChangesFocus(true);
    m_field->setFixedWidth(480);
    // The field's height follows its font: with a line spacing of 20 it stays between 4 * 20 + 16
    // = 96 and 12 * 20 + 16 = 256 pixels, and longer notes scroll.
    const int line = QFontMetrics(m_field->font()).lineSpacing();
    const int frame = 16;  // the field's padding and border
    m_field->setMinimumHeight(4 * line + frame);
    m_field->setMaximumHeight(12 * line + frame);
    m_field->moveCursor(QTextCursor::End);
    col->addWidget(m_field);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = makeButton(QStringLiteral("Cancel"), ButtonKind::text, {}, this);
    m_save = makeButton(QStringLiteral("Save"), ButtonKind::filled, {}, this);
    for (QPushButton* b : {m_cancel, m_save}) {
        // Buttons in a QDialog are auto-default unless told otherwise, which would let Enter press
        // one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    col->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The answer is stored before accept(), because accepting ends the wait in askCompanyNote(),
    // which then reads it. Every other way of closing leaves it unset, which counts as cancelled.
    connect(m_save, &QPushButton::clicked, this, [this] {
        m_answer = m_field->toPlainText();
        accept();
    });
    m_field->setFocus();
}

QString noteNotSavedNotice() {
    return QStringLiteral("Your note wasn’t saved. What you typed is kept here: save it again, or cancel.");
}

// The texts are taken by value so that the coroutine's frame owns them while it is suspended;
// references could outlive the caller's strings.
QCoro::Task<std::optional<QString>> askCompanyNote(QWidget* parent, QString note, QString notice) {
    DialogAnswers::noteAsked(kDialogTitle);
    if (std::optional<QVariant> queued = DialogAnswers::takeNextAnswer()) {
        if (queued->typeId() != QMetaType::QString) co_return std::nullopt;
        co_return queued->toString();
    }
    // The dialog is a child of `parent` and goes when the parent goes. The pointer is then null
    // after the wait, and the result is the same as a cancel.
    QPointer<NotesEditDialog> dialog = new NotesEditDialog(note, parent, notice);
    // open() returns at once, so the event loop keeps running while the coroutine waits for the
    // result.
    dialog->open();
    dialog->field()->setFocus();
    co_await dialogResult(dialog.data());
    std::optional<QString> answer = dialog ? dialog->answer() : std::nullopt;
    // Deletion is left to the event loop, since the coroutine may be resumed from inside one of
    // the dialog's own signals.
    if (dialog) dialog->deleteLater();
    co_return answer;
}

NotesCard::NotesCard(std::optional<WatchedCompany> watched, CompanyPageOperations* ops, QWidget* parent)
    : Card(parent), m_watched(std::move(watched)), m_ops(ops) {
    setObjectName(QStringLiteral("notesCard"));
    body()->setSpacing(4);

    m_header = new QWidget(this);
    auto* head = new QHBoxLayout(m_header);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(8);
    head->addWidget(
        new IconLabel(QStringLiteral("sticky_note_2"), 20, ColorRole::onSurfaceVariant, m_header));
    head->addWidget(makeLabel(QStringLiteral("Notes"), TextStyle::titleMedium, "onSurface", m_header), 1);
    body()->addWidget(m_header);

    m_text = makeLabel(QString(), TextStyle::bodyMedium, nullptr, this);
    m_text->setObjectName(QStringLiteral("notesText"));
    m_text->setWordWrap(true);
    body()->addWidget(m_text);
    render();
}

void NotesCard::setWatched(std::optional<WatchedCompany> watched) {
    m_watched = std::move(watched);
    render();
}

// A note of nothing but white space counts as empty here, so the card then offers "Add note".
QString NotesCard::note() const {
    return m_watched && m_watched->notes ? m_watched->notes->trimmed() : QString();
}

// Brings the button and the text in line with the record. It can run any number of times: the
// button is created only when missing, and set back to null once deleted so that a later watched
// record gets a new one.
void NotesCard::render() {
    const QString shown = note();
    const bool watched = m_watched.has_value();
    if (watched && !m_edit) {
        m_edit = makeButton(QString(), ButtonKind::text, {}, m_header);
        m_edit->setObjectName(QStringLiteral("notesEditButton"));
        m_header->layout()->addWidget(m_edit);
        connect(m_edit, &QPushButton::clicked, this, [this] { spawn(edit(), QStringLiteral("NotesCard")); });
    } else if (!watched && m_edit) {
        delete m_edit;
        m_edit = nullptr;
    }
    if (m_edit) {
        const bool empty = shown.isEmpty();
        const QString iconName = empty ? QStringLiteral("add") : QStringLiteral("edit");
        m_edit->setText(empty ? QStringLiteral("Add note") : QStringLiteral("Edit"));
        m_edit->setIcon(icon(iconName, ColorRole::primary));
        m_edit->setProperty("velmoraIcon", iconName);
    }

    if (!watched) {
        m_text->setText(QStringLiteral("Watch this company to add a shared note."));
        setTone(m_text, "onSurfaceVariant");
        m_text->setTextInteractionFlags(Qt::NoTextInteraction);
    } else if (!shown.isEmpty()) {
        m_text->setText(shown);
        setTone(m_text, "onSurface");
        m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    } else {
        m_text->setText(QStringLiteral("No notes yet. Add one — it’s shared with your team."));
        setTone(m_text, "onSurfaceVariant");
        m_text->setTextInteractionFlags(Qt::NoTextInteraction);
    }
}

QCoro::Task<void> NotesCard::edit() {
    QPointer<NotesCard> self(this);
    // Said however the edit ends: saved, cancelled, or failed.
    const auto finished = qScopeGuard([self] {
        if (self) emit self->editFinished();
    });
    // Leaving here still emits editFinished(), because the guard above is already in place.
    if (!m_watched) co_return;
    // The dialog starts from the stored text untrimmed, unlike what note() shows.
    QString offered = m_watched->notes.value_or(QString());
    QString notice;
    while (true) {
        const std::optional<QString> typed = co_await askCompanyNote(this, offered, notice);
        // The card may be gone, the dialog cancelled or the company no longer watched by the time
        // the dialog closes. `self` is tested first, since the members can't be read without it.
        if (!self || !typed || !m_watched || !m_ops) co_return;
        const QString text = typed->trimmed();
        WatchedCompanyChanges changes;
        // An empty note is sent as an explicit clear, which is distinct from leaving the field
        // unchanged: "  " clears the note, " call back " stores "call back".
        changes.notes =
            text.isEmpty() ? Clearable<QString>(cleared) : Clearable<QString>(std::optional<QString>(text));
        // The copy is made from the record as it is now, not as it was when the dialog opened, so
        // changes that came through setWatched() in between are kept.
        const WatchedCompany updated = m_watched->copyWith(changes);
        CompanyPageOperations* ops = m_ops;
        const WriteOutcome outcome = co_await ops->saveNote(updated);
        // Only a refusal goes round again; every other outcome ends the edit.
        if (!self || outcome != WriteOutcome::refused) co_return;
        // The card shows the server's note again; what was typed goes back into the dialog.
        offered = *typed;
        notice = noteNotSavedNotice();
    }
}

}  // namespace kelvanto

#include "moc_notes_card.cpp"
