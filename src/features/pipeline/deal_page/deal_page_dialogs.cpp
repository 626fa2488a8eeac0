/*
 * Asks the user for an optional reason when a deal is closed or sent back, supplies the wording
 * for those prompts, and reads an amount typed into a deal form. askReason drives the flow: it
 * takes a queued answer if one is waiting, and otherwise opens a ReasonDialog, suspends until it
 * closes and reads answer(). The dialog stores its answer before calling accept(), and cancelling
 * leaves it unset, so an empty reason and a cancelled prompt stay distinct for the caller.
 */
#include "features/pipeline/deal_page/deal_page_dialogs.h"

#include "velmora_design/dialog_wait.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

namespace {
// Shared by the field, its counter and the queued answer, so both routes cut at the same length.
// QString counts UTF-16 units, so an emoji can use up two.
constexpr int kReasonLimit = 500;
}

ReasonDialog::ReasonDialog(const ReasonDialogTexts& texts, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("reasonDialog"));
    setWindowTitle(texts.title);
    setMinimumWidth(420);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 18);
    col->setSpacing(8);
    col->addWidget(makeLabel(texts.title, TextStyle::titleLarge, "onSurface", this));
    QLabel* message = makeLabel(texts.message, TextStyle::bodySmall, "onSurfaceVariant", this);
    message->setWordWrap(true);
    col->addWidget(message);
    col->addSpacing(6);
    QLabel* label = makeLabel(texts.fieldLabel, TextStyle::labelMedium, "onSurfaceVariant", this);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("reasonField"));
    m_field->setPlaceholderText(texts.hint);
    m_field->setMaxLength(kReasonLimit);
    label->setBuddy(m_field);
    col->addWidget(label);
    col->addWidget(m_field);
    QLabel* count =
        makeLabel(QStringLiteral("0/%1").arg(kReasonLimit), TextStyle::labelSmall, "onSurfaceVariant", this);
    count->setObjectName(QStringLiteral("reasonCount"));
    count->setAlignment(Qt::AlignRight);
    col->addWidget(count);
    // The label is the context object, so the connection ends with it and the captured pointer
    // cannot be used after its deletion.
    connect(m_field, &QLineEdit::textChanged, count, [count](const QString& t) {
        count->setText(QStringLiteral("%1/%2").arg(t.size()).arg(kReasonLimit));
    });

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch();
    QPushButton* cancel = makeButton(QStringLiteral("Cancel"), ButtonKind::text, {}, this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    row->addWidget(cancel);
    if (texts.offerSkip) {
        m_skip = makeButton(QStringLiteral("Skip"), ButtonKind::text, {}, this);
        m_skip->setObjectName(QStringLiteral("skipButton"));
        row->addWidget(m_skip);
        connect(m_skip, &QPushButton::clicked, this, [this] {
            // An empty string still counts as an answer: it means going ahead without a reason,
            // and drops whatever was typed. Only an unset m_answer means cancelled.
            m_answer = QString();
            accept();
        });
    }
    m_confirm = makeButton(texts.confirmLabel, ButtonKind::filled, {}, this);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    row->addWidget(m_confirm);
    // A dialog's push buttons are auto-default, so Enter in the field could also press one of
    // them, even Cancel. Clearing this leaves returnPressed as the one route for Enter. The loop
    // must follow the creation of the buttons, since findChildren sees only those that exist.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    col->addSpacing(8);
    col->addLayout(row);
    const auto confirmNow = [this] {
        m_answer = m_field->text().trimmed();
        accept();
    };
    connect(m_field, &QLineEdit::returnPressed, this, confirmNow);
    connect(m_confirm, &QPushButton::clicked, this, confirmNow);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_field->setFocus();
}

ReasonDialogTexts closeReasonTexts(bool won) {
    if (won)
        return {
            QStringLiteral("Mark as won"),
            QStringLiteral("What won it? Anything you note here shows on the deal and builds up a picture "
                           "of what works."),
            QStringLiteral("Reason (optional)"),
            QStringLiteral("e.g. best price, existing relationship"),
            QStringLiteral("Mark won"),
            true};
    return {
        QStringLiteral("Mark as lost"),
        QStringLiteral("Why was it lost? Anything you note here shows on the deal and builds up a picture of "
                       "why deals go."),
        QStringLiteral("Reason (optional)"),
        QStringLiteral("e.g. price, timing, went to a competitor"),
        QStringLiteral("Mark lost"),
        true};
}

ReasonDialogTexts sendBackTexts() {
    return {
        QStringLiteral("Send back to leads"),
        QStringLiteral("This deal goes back to the leads board with its history, and comes off the pipeline. "
                       "It is not recorded as lost — the reports will not count it either way."),
        QStringLiteral("Why (optional)"),
        QStringLiteral("e.g. no budget yet, still qualifying"),
        QStringLiteral("Send back"),
        false};
}

// The texts are taken by value because a coroutine can outlive the caller's temporaries once it
// suspends.
QCoro::Task<std::optional<QString>> askReason(QWidget* parent, ReasonDialogTexts texts) {
    DialogAnswers::noteAsked(texts.title);
    if (std::optional<QVariant> queued = DialogAnswers::takeNextAnswer()) {
        if (queued->typeId() != QMetaType::QString) co_return std::nullopt;
        // Cut first and trim second, the order in which the field does it: 3 spaces and 499
        // letters are cut to 500 characters, which leaves 497 letters.
        co_return queued->toString().left(kReasonLimit).trimmed();
    }
    // The parent may destroy the dialog while this waits. The QPointer then turns null, and the
    // result is the same as for a cancelled prompt.
    QPointer<ReasonDialog> dialog = new ReasonDialog(texts, parent);
    dialog->open();
    dialog->field()->setFocus();
    co_await dialogResult(dialog.data());
    std::optional<QString> answer = dialog ? dialog->answer() : std::nullopt;
    if (dialog) dialog->deleteLater();
    co_return answer;
}

// The outer optional tells whether the text was acceptable, the inner one whether it held a value.
// " £12,500 " becomes "12500" and gives 12500; "£" alone becomes blank and gives an empty inner
// optional; "12." fails the pattern and gives nullopt.
std::optional<std::optional<double>> parseDealValue(const QString& text) {
    QString t = text.trimmed();
    t.remove(QLatin1Char(','));
    t.remove(QChar(0x00A3));
    t = t.trimmed();
    if (t.isEmpty()) return std::optional<double>();
    static const QRegularExpression plain(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    if (!plain.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // Reached by a digit string that fits the pattern but is too large for a double.
    if (!ok) return std::nullopt;
    return std::optional<double>(v);
}

}  // namespace kelvanto

#include "moc_deal_page_dialogs.cpp"
