/*
 * Puts up the small dialogs of an import: a question with several actions, a wait box and a prompt
 * for a company number. The two questions are coroutines, so a caller awaits the answer while the
 * event loop keeps running. The wait box is driven from outside instead: its owner changes the
 * line with setText(), which can take a string built by progressText(), and closes it with
 * finish().
 */
#include "features/import/widgets/import_dialogs.h"

#include "features/import/import_count_texts.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvanto {

#define S(x) QStringLiteral(x)

// The texts are taken by value so that they live in the coroutine frame and do not depend on a
// caller's temporaries after a suspension.
QCoro::Task<QString> askChoice(QWidget* parent, QString title, QString text, QStringList actions) {
    // The kit's question, so it looks as every other dialog does.
    velmora::ChoiceRequest request{std::move(title), std::move(text), std::move(actions)};
    const QString chosen = co_await velmora::choose(parent, request);
    co_return chosen;
}

ImportWaitDialog::ImportWaitDialog(QWidget* parent, const QString& text) : QDialog(parent) {
    setObjectName(S("importWaitDialog"));
    setModal(true);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto* row = new QHBoxLayout(this);
    row->addWidget(new velmora::BusyIndicator(this, 22));
    m_label = velmora::makeLabel(text, velmora::TextStyle::bodyMedium, nullptr, this);
    row->addWidget(m_label, 1);
    setMinimumWidth(300);
}

void ImportWaitDialog::setText(const QString& text) {
    m_label->setText(text);
}

QString ImportWaitDialog::text() const {
    return m_label->text();
}

QString ImportWaitDialog::progressText(const QString& label, int done, int total) {
    // The three-argument arg() fills the markers in one pass, so a label that itself contains "%2"
    // stays intact. A total of 0 gives the bare label rather than a count out of nothing.
    return total > 0 ? S("%1  %2/%3").arg(label, import_texts::number(done), import_texts::number(total))
                     : label;
}

void ImportWaitDialog::finish() {
    // Goes through done() because reject() is overridden to do nothing and would leave the box
    // open.
    done(QDialog::Accepted);
}

QCoro::Task<std::optional<QString>> askCompanyNumber(QWidget* parent, QString sourceName, QString current) {
    const QString title = S("Enter company number");
    velmora::DialogAnswers::noteAsked(title);
    // A prepared answer skips the dialog. An invalid or null value counts as a cancel, while "
    // 01234567 " comes back as "01234567".
    if (const std::optional<QVariant> answer = velmora::DialogAnswers::takeNextAnswer()) {
        if (!answer->isValid() || answer->isNull()) co_return std::nullopt;
        co_return answer->toString().trimmed();
    }
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(S("companyNumberDialog"));
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(velmora::makeLabel(title, velmora::TextStyle::titleMedium, nullptr, dialog));
    auto* body = velmora::makeLabel(S("For “%1”. Type the Companies House number you found — we’ll look it up and "
                                      "attach it to this row.")
                                        .arg(sourceName),
                                    velmora::TextStyle::bodyMedium, "onSurfaceVariant", dialog);
    body->setWordWrap(true);
    body->setMinimumWidth(360);
    column->addWidget(body);
    column->addWidget(velmora::makeLabel(S("Company number"), velmora::TextStyle::labelMedium, nullptr, dialog));
    auto* field = new QLineEdit(current, dialog);
    field->setObjectName(S("companyNumberField"));
    field->setPlaceholderText(S("e.g. 01234567 or SC123456"));
    field->setInputMethodHints(Qt::ImhPreferUppercase);
    // Capital letters by default: what is typed shows in upper case.
    QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString& text) {
        // setText() moves the cursor to the end, so its position is put back; otherwise an edit in
        // the middle of the number would throw the user to the end. textEdited fires for user
        // edits only, so this setText() does not re-enter the handler.
        const int at = field->cursorPosition();
        field->setText(text.toUpper());
        field->setCursorPosition(at);
    });
    column->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel = velmora::makeButton(S("Cancel"), velmora::ButtonKind::text, QString(), dialog);
    QPushButton* look = velmora::makeButton(S("Look up"), velmora::ButtonKind::filled, QString(), dialog);
    buttons->addWidget(cancel);
    buttons->addWidget(look);
    column->addLayout(buttons);
    // Filled by confirm alone: Cancel leaves it as nullopt, whereas confirming an empty field
    // gives an empty string. Shared ownership keeps the value alive for both the handlers and the
    // coroutine.
    auto answer = std::make_shared<std::optional<QString>>();
    // Copies the text before accept(), because the dialog deletes itself on closing and takes the
    // field with it.
    const auto confirm = [dialog, field, answer] {
        *answer = field->text().trimmed();
        dialog->accept();
    };
    QObject::connect(look, &QPushButton::clicked, dialog, confirm);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, confirm);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    field->setFocus();
    // The dialog may be gone once this resumes, so only the shared answer is read afterwards.
    co_await velmora::dialogResult(dialog);
    co_return *answer;
}

}  // namespace kelvanto

#include "moc_import_dialogs.cpp"
