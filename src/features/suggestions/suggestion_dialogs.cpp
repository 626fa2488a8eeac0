/*
 * Builds the two forms of the suggestions board from a few shared helpers for fields, captions and
 * the button row. The dialogs just collect text: confirming closes them whatever was typed,
 * without trimming or checking, so the caller has to enforce required fields afterwards. The
 * accessors read the live fields, which means a dialog must still exist when its result is
 * fetched.
 */
#include "features/suggestions/suggestion_dialogs.h"

#include "velmora_design/velmora_kit.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

namespace {

// Stacks a caption over the field and moves the field into the new box, so hiding the returned box
// hides both; MoveSuggestionDialog relies on this for its release fields. The buddy link ties the
// caption to its field.
QWidget* labelled(const QString& label, QWidget* field, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto* l = makeLabel(label, TextStyle::labelMedium, "onSurfaceVariant", box);
    l->setBuddy(field);
    col->addWidget(l);
    field->setParent(box);
    col->addWidget(field);
    return box;
}

QLineEdit* lineField(const QString& name, const QString& hint, int maxLength, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setPlaceholderText(hint);
    // Set before the caller fills the field in, so a longer starting text is cut to the limit as
    // well.
    e->setMaxLength(maxLength);
    return e;
}

// A multi-line field between `minLines` and `maxLines` high that keeps at most `maxLength` characters.
QPlainTextEdit* textField(const QString& name, const QString& hint, int minLines, int maxLines, int maxLength,
                          QWidget* parent) {
    auto* e = new QPlainTextEdit(parent);
    e->setObjectName(name);
    e->setPlaceholderText(hint);
    // Tab moves on to the next field here instead of typing a tab character.
    e->setTabChangesFocus(true);
    // The height limits follow the font: with a line spacing of 17, a field of 3 to 6 lines may be
    // 67 to 118 high.
    const int line = QFontMetrics(e->font()).lineSpacing();
    const int frame = 16;  // the field's padding and border
    e->setMinimumHeight(minLines * line + frame);
    e->setMaximumHeight(maxLines * line + frame);
    // QPlainTextEdit has no length limit of its own, so the text is measured after each change and
    // cut from the end. With a limit of 2000, a paste into the middle that makes 2010 characters
    // loses the last 10 of the whole text, not of the paste.
    QObject::connect(e, &QPlainTextEdit::textChanged, e, [e, maxLength] {
        const QString text = e->toPlainText();
        if (text.size() <= maxLength) return;
        // setPlainText() would emit textChanged and enter this handler again; the blocker holds
        // the signal back until the handler returns.
        QSignalBlocker block(e);
        e->setPlainText(text.left(maxLength));
        // Replacing the text sends the cursor to the start, where further typing would land in
        // front of everything.
        e->moveCursor(QTextCursor::End);
    });
    return e;
}

QHBoxLayout* actionRow(QPushButton* cancel, QPushButton* confirm) {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch();
    for (QPushButton* b : {cancel, confirm}) {
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a line field
        // would then press one of them.
        b->setAutoDefault(false);
        b->setDefault(false);
        row->addWidget(b);
    }
    return row;
}

// The states whose dialog shows the release fields. It decides visibility and does not make a
// release mandatory.
bool needsRelease(SuggestionStatus s) {
    return s == SuggestionStatus::scheduled || s == SuggestionStatus::released;
}

}  // namespace

AddSuggestionDialog::AddSuggestionDialog(const SuggestionDraft& draft, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("addSuggestionDialog"));
    setWindowTitle(QStringLiteral("Suggest an improvement"));
    setMinimumWidth(460);
    setMaximumWidth(600);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 18);
    col->setSpacing(14);
    col->addWidget(
        makeLabel(QStringLiteral("Suggest an improvement"), TextStyle::titleLarge, "onSurface", this));
    auto* intro =
        makeLabel(QStringLiteral("What would make this better? Say what you were trying to do — that is "
                                 "usually more useful than a proposed solution."),
                  TextStyle::bodySmall, "onSurfaceVariant", this);
    intro->setWordWrap(true);
    col->addWidget(intro);

    m_title = lineField(QStringLiteral("suggestionTitleField"),
                        QStringLiteral("e.g. Let me filter the board by owner"), 300, this);
    // Filling the fields from the draft brings back text kept from an earlier attempt, or a preset
    // area on a first one.
    m_title->setText(draft.title);
    m_detail = textField(QStringLiteral("suggestionDetailField"), {}, 3, 6, 100000, this);
    // The length check is already connected, so a stored detail over the limit is cut here too.
    m_detail->setPlainText(draft.detail);
    m_area =
        lineField(QStringLiteral("suggestionAreaField"), QStringLiteral("e.g. Sales pipeline"), 120, this);
    m_area->setText(draft.area);
    col->addWidget(labelled(QStringLiteral("In one line"), m_title, this));
    col->addWidget(labelled(QStringLiteral("More detail (optional)"), m_detail, this));
    col->addWidget(labelled(QStringLiteral("Which part of the app"), m_area, this));

    m_cancel = makeButton(QStringLiteral("Cancel"), ButtonKind::text, {}, this);
    m_send = makeButton(QStringLiteral("Send it"), ButtonKind::filled, {}, this);
    col->addSpacing(4);
    col->addLayout(actionRow(m_cancel, m_send));

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_send, &QPushButton::clicked, this, &QDialog::accept);
    m_title->setFocus();
}

// Returns the text exactly as typed, so the board can put it back unchanged into a later dialog;
// trimming happens when it is sent.
SuggestionDraft AddSuggestionDialog::draft() const {
    return SuggestionDraft{m_title->text(), m_detail->toPlainText(), m_area->text()};
}

MoveSuggestionDialog::MoveSuggestionDialog(const Suggestion& suggestion, SuggestionStatus target,
                                           QWidget* parent)
    : QDialog(parent), m_target(target) {
    setObjectName(QStringLiteral("moveSuggestionDialog"));
    // For a label "Scheduled" this reads "Mark as scheduled".
    const QString heading = QStringLiteral("Mark as ") + SuggestionStatusX::label(target).toLower();
    setWindowTitle(heading);
    setMinimumWidth(460);
    setMaximumWidth(600);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 18);
    col->setSpacing(14);
    col->addWidget(makeLabel(heading, TextStyle::titleLarge, "onSurface", this));
    auto* title = makeLabel(suggestion.title, TextStyle::titleSmall, "onSurface", this);
    title->setObjectName(QStringLiteral("moveSuggestionTitle"));
    title->setWordWrap(true);
    col->addWidget(title);

    // Affects the wording and the focus only. That a rejection has a note is checked by
    // SuggestionsScreen::move() after the dialog closes.
    const bool rejecting = target == SuggestionStatus::rejected;
    m_note = textField(QStringLiteral("moveNoteField"),
                       rejecting ? QStringLiteral("The person who suggested this will read it") : QString(),
                       2, 4, 2000, this);
    col->addWidget(labelled(
        rejecting ? QStringLiteral("Why not? (required)") : QStringLiteral("Note (optional)"), m_note, this));

    m_release = lineField(QStringLiteral("moveReleaseField"), QStringLiteral("e.g. v1.4"), 60, this);
    // An absent release becomes empty text here, and the board turns empty text back into no value
    // when sending, so an untouched field stays absent.
    m_release->setText(suggestion.targetRelease.value_or(QString()));
    m_link = lineField(QStringLiteral("moveLinkField"), {}, 32767, this);
    m_link->setText(suggestion.releaseLink.value_or(QString()));
    // The boxes are kept as variables because visibility is set on them, which takes the caption
    // away together with its field.
    QWidget* releaseBox = labelled(QStringLiteral("Release"), m_release, this);
    QWidget* linkBox = labelled(QStringLiteral("Link to the release note (optional)"), m_link, this);
    col->addWidget(releaseBox);
    col->addWidget(linkBox);
    // Other targets keep the values without showing them, so a move never drops a release.
    releaseBox->setVisible(needsRelease(target));
    linkBox->setVisible(needsRelease(target));

    m_cancel = makeButton(QStringLiteral("Cancel"), ButtonKind::text, {}, this);
    m_confirm = makeButton(SuggestionStatusX::label(target), ButtonKind::filled, {}, this);
    col->addSpacing(4);
    col->addLayout(actionRow(m_cancel, m_confirm));

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    if (rejecting) m_note->setFocus();
}

// Untrimmed, so a note of spaces is not yet empty at this point.
QString MoveSuggestionDialog::note() const {
    return m_note->toPlainText();
}
QString MoveSuggestionDialog::release() const {
    return m_release->text();
}
QString MoveSuggestionDialog::releaseLink() const {
    return m_link->text();
}

}  // namespace kelvanto

#include "moc_suggestion_dialogs.cpp"
