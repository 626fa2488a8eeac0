/*
 * Asks for another website domain in a small form and gives the text back through a coroutine.
 * askSearchDomain takes a queued answer if there is one; otherwise it opens the dialog, suspends
 * until it closes and then reads answer(). Enter and "Re-search" both end in confirm(), the one
 * place that sets the answer, so an unset answer means the dialog closed some other way.
 */
#include "features/company/widgets/search_domain_dialog.h"

#include "features/company/widgets/contact_dialog_parts.h"

#include "velmora_design/dialog_wait.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvanto {

using velmora::TextStyle;

const QString SearchDomainDialog::title = QStringLiteral("Search a different domain");

SearchDomainDialog::SearchDomainDialog(const QString& currentDomain, QWidget* parent) : QDialog(parent) {
    auto* col = beginContactDialog(this, QStringLiteral("searchDomainDialog"), title,
                                   QStringLiteral("Enter the company’s correct website domain to search it for "
                                                  "contact emails. This uses one Hunter credit."));
    m_domain = addLabelledField(this, col, QStringLiteral("Domain"), QStringLiteral("domainField"),
                                QStringLiteral("e.g. acme.co.uk"));
    m_domain->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    m_domain->setText(currentDomain);

    QHBoxLayout* row = addButtonRow(col);
    m_cancel = velmora::makeButton(QStringLiteral("Cancel"), velmora::ButtonKind::text, {}, this);
    m_cancel->setObjectName(QStringLiteral("searchDomainCancel"));
    row->addWidget(m_cancel);
    m_search = velmora::makeButton(QStringLiteral("Re-search"), velmora::ButtonKind::filled, {}, this);
    m_search->setObjectName(QStringLiteral("searchDomainConfirm"));
    row->addWidget(m_search);
    finishButtonRow(this);

    connect(m_domain, &QLineEdit::returnPressed, this, &SearchDomainDialog::confirm);
    connect(m_search, &QPushButton::clicked, this, &SearchDomainDialog::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_domain->setFocus();
}

void SearchDomainDialog::confirm() {
    // Set before accept(), since closing the dialog is what lets the waiting coroutine go on and
    // read it. An empty field still gives a set, empty text, distinct from a cancel.
    m_answer = m_domain->text().trimmed();
    accept();
}

QCoro::Task<std::optional<QString>> askSearchDomain(QWidget* parent, QString currentDomain) {
    velmora::DialogAnswers::noteAsked(SearchDomainDialog::title);
    if (std::optional<QVariant> queued = velmora::DialogAnswers::takeNextAnswer()) {
        if (queued->typeId() != QMetaType::QString) co_return std::nullopt;
        co_return queued->toString().trimmed();
    }
    // The dialog can be destroyed together with its parent while the coroutine is suspended. The
    // QPointer then turns null, which reads as cancelled.
    QPointer<SearchDomainDialog> dialog = new SearchDomainDialog(currentDomain, parent);
    dialog->open();
    dialog->domainField()->setFocus();
    co_await velmora::dialogResult(dialog.data());
    std::optional<QString> answer = dialog ? dialog->answer() : std::nullopt;
    // Deferred, because the coroutine may resume from inside one of the dialog's own signals.
    if (dialog) dialog->deleteLater();
    co_return answer;
}

}  // namespace kelvanto

#include "moc_search_domain_dialog.cpp"
