/*
 * Builds the widgets for editing the qualification thresholds and for confirming that the rule is
 * applied to existing leads. A stepper never changes its own value on a press: it emits the wanted
 * value and relies on its owner to call setValue(). For the confirmation, a dry-run result is
 * turned into text lines, shown in a dialog and awaited as a yes or no. The dialog is either made
 * after the dry run or opened earlier with a spinner and filled in later; both ways end in the
 * same waiting coroutine. A preset answer from DialogAnswers takes precedence over the user's.
 */
#include "features/admin/qualification/qualification_parts.h"

#include "core/util/plural.h"
#include "features/admin/widgets/tool_parts.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/fixed_colors.h"
#include "velmora_design/velmora_kit.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

namespace {
// The unclassified note's background: its amber at this opacity (the tint the contrast check uses).
constexpr double kUnclassifiedNoteTint = 0.16;
// Serves as window title, as heading inside the dialog and as the text given to noteAsked(), so
// new wording reaches all three.
const QString kTitle = QStringLiteral("Apply the bar to existing leads?");

// showDryRun() calls this again with the same count and compares the text to find the amber line,
// so the result must depend on n alone.
QString unclassifiedNote(qint64 n) {
    return countOf(n, u"contact", u"contacts") +
           pluralWord(n, u" has not been checked for automated scanner traffic yet, so its counts may be ",
                      u" have not been checked for automated scanner traffic yet, so their counts may be ") +
           QStringLiteral(
               "inflated. Run “Recompute engagement scores” on the Email Stats screen first for an "
               "accurate result.");
}
}  // namespace

QualificationStepper::QualificationStepper(const QString& label, const QString& hint, int step,
                                           QWidget* parent)
    : QWidget(parent), m_hintText(hint), m_step(step) {
    setObjectName(QStringLiteral("stepper"));
    // Each stepper gets the same object name, so this property is what tells one from another.
    setProperty("stepperLabel", label);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 4, 0, 4);
    col->setSpacing(2);
    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(velmora::makeLabel(label, velmora::TextStyle::bodyLarge, nullptr, this));
    m_hint = velmora::makeLabel(hint, velmora::TextStyle::bodySmall, "onSurfaceVariant", this);
    m_hint->setWordWrap(true);
    texts->addWidget(m_hint);
    row->addLayout(texts, 1);
    m_minus =
        velmora::makeIconButton(QStringLiteral("remove_circle_outline"), QStringLiteral("Less"), 22, this);
    m_minus->setObjectName(QStringLiteral("minusButton"));
    row->addWidget(m_minus);
    m_box = velmora::makeLabel(QString(), velmora::TextStyle::titleMedium, nullptr, this);
    m_box->setObjectName(QStringLiteral("stepperValue"));
    m_box->setAlignment(Qt::AlignCenter);
    // A fixed width keeps the minus button in place when the number gains or loses a digit.
    m_box->setFixedWidth(56);
    row->addWidget(m_box);
    m_plus = velmora::makeIconButton(QStringLiteral("add_circle_outline"), QStringLiteral("More"), 22, this);
    m_plus->setObjectName(QStringLiteral("plusButton"));
    row->addWidget(m_plus);
    col->addLayout(row);
    m_warning = makeTintedLabel(QString(), warningAmber(), true, this);
    m_warning->setObjectName(QStringLiteral("stepperWarning"));
    m_warning->hide();
    col->addWidget(m_warning);
    connect(m_minus, &QToolButton::clicked, this, [this] {
        // With a value of 3 and a step of 5 the difference is -2, which the clamp raises to 0, the
        // off state. The box keeps the old number until the owner answers with setValue().
        if (m_value > 0) emit changed(std::clamp<qint64>(m_value - m_step, 0, 9999));
    });
    connect(m_plus, &QToolButton::clicked, this, [this] { emit changed(m_value + m_step); });
    // m_value is still 0 here, so a new stepper shows itself as off until setValue() is called.
    redraw();
}

// Does not emit changed(), so an owner may call it from its handler of that signal without
// starting a loop.
void QualificationStepper::setValue(qint64 value) {
    m_value = value;
    redraw();
}

void QualificationStepper::setWarning(const QString& warning) {
    m_warning->setText(warning);
    m_warning->setVisible(!warning.isEmpty());
}

QString QualificationStepper::warning() const {
    // isVisibleTo() ignores whether the stepper itself is on screen, so a warning set before the
    // window is shown is already reported.
    return m_warning->isVisibleTo(this) ? m_warning->text() : QString();
}

QString QualificationStepper::shownValue() const {
    return m_box->text();
}

QString QualificationStepper::shownHint() const {
    return m_hint->text();
}

// Derives the whole look from m_value, so it has to run after each change of it. A value of 0 or
// less shows a dash, an italic "Off" hint and a disabled minus button.
void QualificationStepper::redraw() {
    const bool off = m_value < 1;
    m_box->setText(off ? QStringLiteral("—") : QString::number(m_value));
    m_box->setStyleSheet(off ? QStringLiteral("color: palette(mid);") : QString());
    // m_hintText keeps the caller's hint, because the label's own text is overwritten while the
    // criterion is off.
    m_hint->setText(off ? QStringLiteral("Off — not part of the test") : m_hintText);
    QFont f = m_hint->font();
    f.setItalic(off);
    m_hint->setFont(f);
    m_minus->setEnabled(m_value > 0);
}

// Counts of zero leave their line out, while "This will:" and the closing sentence are always
// present. With demoted 3 and created 1, the lines between them are one for removing 3 leads and
// one for adding 1.
QStringList QualificationApplyAsk::lines(const QualificationApplyResult& r) {
    QStringList out;
    if (r.unclassified > 0) out.append(unclassifiedNote(r.unclassified));
    out.append(QStringLiteral("This will:"));
    if (r.demoted > 0)
        out.append(QStringLiteral("•  Remove ") + countOf(r.demoted, u"lead", u"leads") +
                   pluralWord(r.demoted, u" that no longer meets the bar", u" that no longer meet the bar"));
    // "Their" refers to the leads of the removal line, so this line has to come right after it.
    if (r.heldBack > 0)
        out.append(QStringLiteral("•  Keep their engagement in “To Process” so nothing is lost"));
    if (r.archived > 0)
        out.append(QStringLiteral("•  Archive ") + QString::number(r.archived) +
                   QStringLiteral(" you have worked (kept, not deleted)"));
    if (r.created > 0)
        out.append(QStringLiteral("•  Add ") + countOf(r.created, u"lead", u"leads") +
                   pluralWord(r.created, u" that now meets the bar", u" that now meet the bar"));
    if (!r.samples.isEmpty()) {
        out.append(QStringLiteral("To be removed, for example:"));
        // The indent also keeps a sample from matching the "•  Remove " prefix that showDryRun()
        // colours as an error.
        for (const QString& s : r.samples) out.append(QStringLiteral("   ") + s);
    }
    out.append(
        QStringLiteral("A lead already promoted to a deal is never touched. A removed lead cannot be "
                       "restored with its history."));
    return out;
}

// Only removals change the wording: demoted 12 gives "Remove 12 & apply", while a run that just
// adds or archives leads gives "Apply".
QString QualificationApplyAsk::confirmLabel(const QualificationApplyResult& r) {
    return r.demoted == 0
               ? QStringLiteral("Apply")
               : QStringLiteral("Remove ") + QString::number(r.demoted) + QStringLiteral(" & apply");
}

QualificationApplyDialog::QualificationApplyDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("applyDialog"));
    setWindowTitle(kTitle);
    setMinimumWidth(420);
    setMaximumWidth(600);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 18);
    col->setSpacing(12);
    QLabel* title = velmora::makeLabel(kTitle, velmora::TextStyle::titleLarge, "onSurface", this);
    title->setWordWrap(true);
    col->addWidget(title);
    m_checking = new QWidget(this);
    m_checking->setObjectName(QStringLiteral("applyChecking"));
    auto* checkingRow = new QHBoxLayout(m_checking);
    checkingRow->setContentsMargins(0, 4, 0, 4);
    checkingRow->addWidget(new velmora::BusyIndicator(m_checking, 20));
    checkingRow->addWidget(velmora::makeLabel(QStringLiteral("Checking what would change…"),
                                              velmora::TextStyle::bodyMedium, "onSurfaceVariant", m_checking));
    checkingRow->addStretch(1);
    col->addWidget(m_checking);
    m_failure = velmora::makeLabel(QString(), velmora::TextStyle::bodyMedium, "error", this);
    m_failure->setObjectName(QStringLiteral("applyFailure"));
    m_failure->setWordWrap(true);
    m_failure->hide();
    col->addWidget(m_failure);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The result lines go into a scroll area, so a long list of samples scrolls instead of
    // stretching the dialog.
    auto* inner = new QWidget(scroll);
    m_lines = new QVBoxLayout(inner);
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(6);
    scroll->setWidget(inner);
    col->addWidget(scroll, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_cancel = velmora::makeButton(QStringLiteral("Cancel"), velmora::ButtonKind::text, {}, this);
    m_yes = velmora::makeButton(QStringLiteral("Apply"), velmora::ButtonKind::filled, {}, this);
    m_yes->setObjectName(QStringLiteral("applyConfirm"));
    // Stays hidden until showDryRun(), so nobody can confirm before seeing what would change.
    m_yes->hide();
    // Push buttons in a QDialog are auto-default, which would let Enter press one of them. Turning
    // that off makes confirming a deliberate act.
    for (QPushButton* b : {m_cancel, m_yes}) b->setAutoDefault(false);
    row->addWidget(m_cancel);
    row->addWidget(m_yes);
    col->addLayout(row);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_yes, &QPushButton::clicked, this, [this] {
        // Set before accept(), because closing the dialog can resume awaitConfirmation(), which
        // reads this flag.
        m_confirmed = true;
        accept();
    });
    m_cancel->setFocus();
}

bool QualificationApplyDialog::isChecking() const {
    // isHidden() reports an explicit hide(), so the answer is right even while the dialog itself
    // is not on screen yet.
    return !m_checking->isHidden();
}

// Swaps the spinner for the result and reveals the confirming button. Labels are appended to
// m_lines without clearing it, so call this once per dialog.
void QualificationApplyDialog::showDryRun(const QualificationApplyResult& dryRun) {
    m_checking->hide();
    QWidget* inner = m_lines->parentWidget();
    // Must match the start of the removal line built in QualificationApplyAsk::lines(); if the two
    // drift apart, that line loses its error colour.
    const QString removal = QStringLiteral("•  Remove ");
    for (const QString& line : QualificationApplyAsk::lines(dryRun)) {
        QLabel* label = nullptr;
        // The lines arrive as plain strings, so the note is recognised by building its text again.
        // The count is checked first because lines() adds no note for zero.
        if (dryRun.unclassified > 0 && line == unclassifiedNote(dryRun.unclassified)) {
            // The theme's amber on a faint tint of itself: readable on the dark dialog too.
            const QColor amber = velmora::fixedColor(velmora::FixedColor::warningAmber);
            label = makeTintedLabel(line, amber.name(), false, inner);
            label->setObjectName(QStringLiteral("unclassifiedNote"));
            label->setStyleSheet(
                QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 8px;")
                    .arg(amber.name(), velmora::cssColor(amber, kUnclassifiedNoteTint)));
        } else {
            label = velmora::makeLabel(line, velmora::TextStyle::bodyMedium,
                                       line.startsWith(removal) ? "error" : "onSurfaceVariant", inner);
            label->setWordWrap(true);
        }
        m_lines->addWidget(label);
    }
    m_yes->setText(QualificationApplyAsk::confirmLabel(dryRun));
    m_yes->show();
    // A dialog opened with the spinner is still small and has to grow now. One that is not open
    // yet gets its size when it is shown.
    if (isVisible()) adjustSize();
}

// Leaves the confirming button alone: when this comes instead of showDryRun(), the button is still
// hidden and the dialog can only be dismissed.
void QualificationApplyDialog::showFailure(const QString& text) {
    m_checking->hide();
    m_failure->setText(text);
    m_failure->show();
    m_cancel->setText(QStringLiteral("Close"));
}

namespace {

// Needs a live dialog on entry, which both callers ensure. The QPointer is held by value, so it
// outlives the suspension and turns null if the dialog is destroyed meanwhile, which counts as a
// no.
QCoro::Task<bool> awaitConfirmation(QPointer<QualificationApplyDialog> dialog) {
    // askIn() usually passes a dialog that is already on screen; one fresh from ask() is opened
    // here.
    if (!dialog->isVisible()) dialog->open();
    QDialog* shown = dialog.data();
    const int result = co_await velmora::dialogResult(shown);
    // Only the confirming button answers yes.
    const bool confirmed = dialog && dialog->confirmed() && result == QDialog::Accepted;
    // Deferred deletion, since this may resume from inside a signal of the dialog that is closing.
    if (dialog) dialog->deleteLater();
    co_return confirmed;
}

}  // namespace

// dryRun is taken by value because a coroutine's reference parameter could dangle once the caller
// has moved on.
QCoro::Task<bool> QualificationApplyAsk::ask(QWidget* parent, QualificationApplyResult dryRun) {
    velmora::DialogAnswers::noteAsked(kTitle);
    // With a preset answer no dialog is created at all.
    if (auto answer = velmora::DialogAnswers::takeNextAnswer()) co_return answer->toBool();
    QPointer<QualificationApplyDialog> dialog = new QualificationApplyDialog(parent);
    dialog->showDryRun(dryRun);
    const bool confirmed = co_await awaitConfirmation(dialog);
    co_return confirmed;
}

// Takes over the dialog: on each path where it still exists, it ends up scheduled for deletion.
QCoro::Task<bool> QualificationApplyAsk::askIn(QPointer<QualificationApplyDialog> dialog,
                                               QualificationApplyResult dryRun) {
    velmora::DialogAnswers::noteAsked(kTitle);
    if (auto answer = velmora::DialogAnswers::takeNextAnswer()) {
        // The waiting dialog is no longer needed once a preset answer exists, so it is closed and
        // released whatever that answer is.
        if (dialog) {
            dialog->reject();
            dialog->deleteLater();
        }
        co_return answer->toBool();
    }
    // The dialog was destroyed during the dry run, for instance along with its parent, and nobody
    // can confirm any more.
    if (!dialog) co_return false;
    dialog->showDryRun(dryRun);
    const bool confirmed = co_await awaitConfirmation(dialog);
    co_return confirmed;
}

}  // namespace kelvanto

#include "moc_qualification_parts.cpp"
