#include "features/pipeline/activities/activity_outcome_sheet.h"

#include "core/widgets/chip_flow_layout.h"
#include "velmora_design/chip.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

ActivityOutcomeSheet::ActivityOutcomeSheet(QWidget* context, const QString& title,
                                           const QList<ActivityOutcome>& outcomes)
    : BottomSheet(context) {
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

    auto* chips = new QWidget(content);
    auto* flow = new ChipFlowLayout(chips, 8, 8);
    for (const ActivityOutcome& o : outcomes) {
        auto* chip = new Chip(o.name, {}, false, chips);
        chip->setObjectName(QStringLiteral("outcome_%1").arg(o.outcomeId));
        const qint64 id = o.outcomeId;
        connect(chip, &QPushButton::clicked, this, [this, id] { finishWith(id); });
        flow->addWidget(chip);
        m_chips.append(chip);
    }
    col->addWidget(chips);

    col->addWidget(makeLabel(QStringLiteral("Anything to add? (optional)"), TextStyle::labelLarge,
                             "onSurfaceVariant", content));
    m_note = new QLineEdit(content);
    m_note->setObjectName(QStringLiteral("outcomeNote"));
    m_note->setPlaceholderText(QStringLiteral("e.g. try after 5pm, asked for pricing"));
    m_note->setMaxLength(kNoteLimit);
    col->addWidget(m_note);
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
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(m_justDone, &QPushButton::clicked, this, [this] { finishWith(std::nullopt); });
    setContent(content);
}

void ActivityOutcomeSheet::finishWith(std::optional<qint64> outcomeId) {
    const QString note = m_note->text().trimmed();
    m_answer = OutcomeAnswer{outcomeId, note.isEmpty() ? std::nullopt : std::optional<QString>(note)};
    done(QDialog::Accepted);
}

QCoro::Task<std::optional<OutcomeAnswer>> askActivityOutcome(QWidget* context, QString title,
                                                             QList<ActivityOutcome> outcomes) {
    QPointer<ActivityOutcomeSheet> sheet(new ActivityOutcomeSheet(context, title, outcomes));
    sheet->open();
    const int result = co_await dialogResult(sheet);
    if (!sheet || result != QDialog::Accepted) co_return std::nullopt;
    std::optional<OutcomeAnswer> answer = sheet->answer();
    co_return answer;
}

}  // namespace kelvanto

#include "moc_activity_outcome_sheet.cpp"
