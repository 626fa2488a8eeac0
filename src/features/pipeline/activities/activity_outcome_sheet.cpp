/*
 * Asks what came of an activity and keeps the answer until the caller reads it. Both constructors
 * lay out the same parts, with the failure line, the chips and the note hidden; the outcomes, or
 * the news that they failed to load, then reveal what applies. A chip and "Just done" both end in
 * finishWith, which stores the answer and closes the sheet as accepted, while "Cancel" closes it
 * as rejected with no answer. askActivityOutcome runs the whole exchange as one coroutine for a
 * caller that already has the outcomes.
 */
#include "features/pipeline/activities/activity_outcome_sheet.h"

#include "core/widgets/chip_flow_layout.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/chip.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

// Goes straight to showChips, so an empty list leaves this sheet open with the note and "Just
// done"; only setOutcomes closes it for an empty list.
ActivityOutcomeSheet::ActivityOutcomeSheet(QWidget* context, const QString& title,
                                           const QList<ActivityOutcome>& outcomes)
    : BottomSheet(context) {
    build(title);
    showChips(outcomes);
}

ActivityOutcomeSheet::ActivityOutcomeSheet(QWidget* context, const QString& title) : BottomSheet(context) {
    build(title);
}

void ActivityOutcomeSheet::build(const QString& title) {
    setObjectName(QStringLiteral("outcomeSheet"));
    auto* content = new QWidget();
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 8, 16, 16);
    col->setSpacing(8);
    col->addWidget(makeLabel(QStringLiteral("What happened?"), TextStyle::titleLarge, nullptr, content));
    QLabel* subject = makeLabel(title, TextStyle::bodyMedium, "onSurfaceVariant", content);
    subject->setObjectName(QStringLiteral("outcomeSubject"));
    subject->setWordWrap(true);
    col->addWidget(subject);

    m_loading = new QWidget(content);
    m_loading->setObjectName(QStringLiteral("outcomesLoading"));
    auto* loadingRow = new QHBoxLayout(m_loading);
    loadingRow->setContentsMargins(0, 4, 0, 4);
    loadingRow->addWidget(new BusyIndicator(m_loading, 20));
    loadingRow->addWidget(makeLabel(QStringLiteral("Loading outcomes…"), TextStyle::bodyMedium,
                                    "onSurfaceVariant", m_loading));
    loadingRow->addStretch(1);
    col->addWidget(m_loading);

    m_failed = makeLabel(QStringLiteral("Couldn’t load the outcomes. You can still mark it done."),
                         TextStyle::bodyMedium, "error", content);
    m_failed->setObjectName(QStringLiteral("outcomesFailed"));
    m_failed->setWordWrap(true);
    m_failed->hide();
    col->addWidget(m_failed);

    m_chipBox = new QWidget(content);
    new ChipFlowLayout(m_chipBox, 8, 8);
    m_chipBox->hide();
    col->addWidget(m_chipBox);

    m_noteLabel = makeLabel(QStringLiteral("Anything to add? (optional)"), TextStyle::labelLarge,
                            "onSurfaceVariant", content);
    col->addWidget(m_noteLabel);
    m_note = new QLineEdit(content);
    m_note->setObjectName(QStringLiteral("outcomeNote"));
    m_note->setPlaceholderText(QStringLiteral("e.g. try after 5pm, asked for pricing"));
    m_note->setMaxLength(kNoteLimit);
    col->addWidget(m_note);
    // The note waits with the outcomes: a type without any closes the sheet when they come, and
    // a note typed meanwhile would go unseen.
    m_noteLabel->hide();
    m_note->hide();
    col->addSpacing(8);

    auto* buttons = new QHBoxLayout();
    m_cancel = makeButton(QStringLiteral("Cancel"), ButtonKind::text, {}, content);
    m_cancel->setObjectName(QStringLiteral("outcomeCancel"));
    m_justDone = makeButton(QStringLiteral("Just done"), ButtonKind::tonal, {}, content);
    m_justDone->setObjectName(QStringLiteral("justDone"));
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_justDone);
    col->addLayout(buttons);
    // m_answer is not touched here, so answer() gives none after a cancel.
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(m_justDone, &QPushButton::clicked, this, [this] { finishWith(std::nullopt); });
    setContent(content);
}

bool ActivityOutcomeSheet::isLoading() const {
    // isHidden reads the row's own flag, so this holds even before the sheet is on screen, when
    // isVisible would be false.
    return !m_loading->isHidden();
}

void ActivityOutcomeSheet::setOutcomes(const QList<ActivityOutcome>& outcomes) {
    if (outcomes.isEmpty()) {
        // Hidden before closing, so that isLoading turns false on this path too.
        m_loading->hide();
        finishWith(std::nullopt);
        return;
    }
    showChips(outcomes);
}

void ActivityOutcomeSheet::showChips(const QList<ActivityOutcome>& outcomes) {
    m_loading->hide();
    m_failed->hide();
    // The cast relies on build giving m_chipBox a ChipFlowLayout; change the two together.
    auto* flow = static_cast<ChipFlowLayout*>(m_chipBox->layout());
    // Chips are added without removing earlier ones, so call this once per sheet.
    for (const ActivityOutcome& o : outcomes) {
        auto* chip = new Chip(o.name, {}, false, m_chipBox);
        chip->setObjectName(QStringLiteral("outcome_%1").arg(o.outcomeId));
        // The handler keeps a copy of the id, because `o` refers into the caller's list, which may
        // be gone by the time of the click.
        const qint64 id = o.outcomeId;
        connect(chip, &QPushButton::clicked, this, [this, id] { finishWith(id); });
        flow->addWidget(chip);
        m_chips.append(chip);
    }
    m_chipBox->show();
    m_noteLabel->show();
    m_note->show();
}

// The chip box stays hidden; the note appears because "Just done" still sends it along.
void ActivityOutcomeSheet::showOutcomesFailed() {
    m_loading->hide();
    m_failed->show();
    m_noteLabel->show();
    m_note->show();
}

void ActivityOutcomeSheet::finishWith(std::optional<qint64> outcomeId) {
    // " asked for pricing " is kept as "asked for pricing", and a note of spaces alone becomes
    // none.
    const QString note = m_note->text().trimmed();
    m_answer = OutcomeAnswer{outcomeId, note.isEmpty() ? std::nullopt : std::optional<QString>(note)};
    // Closes only after m_answer is set, since whoever waits for the result reads the answer next.
    done(QDialog::Accepted);
}

QCoro::Task<std::optional<OutcomeAnswer>> askActivityOutcome(QWidget* context, QString title,
                                                             QList<ActivityOutcome> outcomes) {
    // The QPointer turns null if the sheet is destroyed during the wait, so it is tested before
    // the sheet is used again.
    QPointer<ActivityOutcomeSheet> sheet(new ActivityOutcomeSheet(context, title, outcomes));
    sheet->open();
    const int result = co_await dialogResult(sheet);
    if (!sheet || result != QDialog::Accepted) co_return std::nullopt;
    std::optional<OutcomeAnswer> answer = sheet->answer();
    co_return answer;
}

}  // namespace kelvanto

#include "moc_activity_outcome_sheet.cpp"
