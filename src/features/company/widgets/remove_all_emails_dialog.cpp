/*
 * Asks before a company's contact emails are removed and reports which kind of removal was chosen;
 * the removal itself is left to the caller. The hasManual flag decides between two forms: with
 * emails added by hand there are two removal buttons, without them one. The answer is true to keep
 * the manual emails, false to remove everything, and none when a queued answer matches no button
 * or the dialog is gone after the wait.
 */
#include "features/company/widgets/remove_all_emails_dialog.h"

#include "features/company/widgets/contact_dialog_parts.h"

#include "velmora_design/dialog_wait.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvanto {

using velmora::TextStyle;

namespace {
namespace remove_all_texts {
// These texts label the buttons and are also what a queued answer is compared with, so rewording
// one changes the answer that has to be queued.
const QString foundOnly = QStringLiteral("Remove found only");
const QString everything = QStringLiteral("Remove everything");
const QString all = QStringLiteral("Remove all");
}  // namespace remove_all_texts
}  // namespace

const QString RemoveAllEmailsDialog::title = QStringLiteral("Remove all emails?");

RemoveAllEmailsDialog::RemoveAllEmailsDialog(bool hasManual, QWidget* parent) : QDialog(parent) {
    const QString message =
        hasManual ? QStringLiteral(
                        "This company has some emails you added yourself. Remove the looked-up ones "
                        "(e.g. from a wrong domain), or remove everything?")
                  : QStringLiteral(
                        "Remove all contact emails for this company? (Use this when the wrong domain "
                        "was searched and the emails are wrong.)");
    QLabel* text = nullptr;
    auto* col = beginContactDialog(this, QStringLiteral("removeAllEmailsDialog"), title, message, &text);
    text->setObjectName(QStringLiteral("removeAllMessage"));

    QHBoxLayout* row = addButtonRow(col);
    m_cancel = velmora::makeButton(QStringLiteral("Cancel"), velmora::ButtonKind::text, {}, this);
    m_cancel->setObjectName(QStringLiteral("removeAllCancel"));
    row->addWidget(m_cancel);
    // Without manual emails this button is not created, and m_foundOnly is not assigned here.
    if (hasManual) {
        m_foundOnly =
            velmora::makeButton(remove_all_texts::foundOnly, velmora::ButtonKind::outlined, {}, this);
        m_foundOnly->setObjectName(QStringLiteral("removeFoundOnly"));
        row->addWidget(m_foundOnly);
        connect(m_foundOnly, &QPushButton::clicked, this, [this] {
            // Set before accept(), since closing ends the wait in askRemoveAllEmails(), which then
            // reads it. The other removal button keeps the same order.
            m_keepManual = true;
            accept();
        });
    }
    m_everything = velmora::makeButton(hasManual ? remove_all_texts::everything : remove_all_texts::all,
                                       velmora::ButtonKind::filled, {}, this);
    m_everything->setObjectName(QStringLiteral("removeEverything"));
    row->addWidget(m_everything);
    finishButtonRow(this);

    connect(m_everything, &QPushButton::clicked, this, [this] {
        m_keepManual = false;
        accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The focus starts on Cancel, so pressing Space straight away removes nothing.
    m_cancel->setFocus();
}

QCoro::Task<std::optional<bool>> askRemoveAllEmails(QWidget* parent, bool hasManual) {
    velmora::DialogAnswers::noteAsked(RemoveAllEmailsDialog::title);
    if (std::optional<QVariant> queued = velmora::DialogAnswers::takeNextAnswer()) {
        // An answer that is not a text becomes an empty one, which matches no button.
        const QString pressed = queued->typeId() == QMetaType::QString ? queued->toString() : QString();
        // Counts only when that button would exist: with hasManual false, "Remove found only"
        // gives none and "Remove all" gives false.
        if (hasManual && pressed == remove_all_texts::foundOnly) co_return true;
        if (pressed == (hasManual ? remove_all_texts::everything : remove_all_texts::all)) co_return false;
        co_return std::nullopt;
    }
    QPointer<RemoveAllEmailsDialog> dialog = new RemoveAllEmailsDialog(hasManual, parent);
    dialog->open();
    co_await velmora::dialogResult(dialog.data());
    // The parent may have deleted the dialog during the wait; the QPointer is then null and the
    // answer none.
    std::optional<bool> answer = dialog ? dialog->keepManual() : std::nullopt;
    if (dialog) dialog->deleteLater();
    co_return answer;
}

}  // namespace kelvanto

#include "moc_remove_all_emails_dialog.cpp"
