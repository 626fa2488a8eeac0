/*
 * Gets a start page and a page count from the user, or from a preset answer, and turns both
 * sources into a choice through readPageChoice, so the same rules hold for each. askPageChoice
 * opens the dialog and waits; read() stores the choice and closes the dialog; the choice is then
 * fetched before the dialog is deleted. Cancelling and an unusable start page both come out as no
 * choice.
 */
#include "features/documents/widgets/page_choice_dialog.h"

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

using namespace velmora;

// Serves as window title, as heading and as the name under which askPageChoice notes the question,
// so a change of wording reaches all three.
const QString PageChoiceDialog::kTitle = QStringLiteral("Read the accounts figures");

std::optional<PageChoice> readPageChoice(const QString& startText, const QString& pagesText) {
    bool ok = false;
    const int start = startText.trimmed().toInt(&ok);
    if (!ok || start <= 0) return std::nullopt;
    // The second call overwrites `ok`, which now speaks for the page count alone. The flag is
    // needed because toInt gives 0 for unreadable text, which would otherwise end as 1 page: "17"
    // with "abc" gives 17 and 2, while "17" with "0" gives 17 and 1.
    int pages = pagesText.trimmed().toInt(&ok);
    if (!ok) pages = 2;
    if (pages <= 0) pages = 1;
    return PageChoice{start, pages};
}

namespace {

QWidget* pageField(const QString& label, QLineEdit* field, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto* caption = makeLabel(label, TextStyle::labelMedium, "onSurfaceVariant", box);
    caption->setBuddy(field);
    col->addWidget(caption);
    // The field was created as a child of the dialog and moves under the box here; the dialog's
    // own pointer to it stays valid.
    field->setParent(box);
    col->addWidget(field);
    return box;
}

}  // namespace

PageChoiceDialog::PageChoiceDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("pageChoiceDialog"));
    setWindowTitle(kTitle);
    setMinimumWidth(380);
    setMaximumWidth(560);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 18);
    col->setSpacing(14);
    auto* title = makeLabel(kTitle, TextStyle::titleLarge, "onSurface", this);
    title->setWordWrap(true);
    col->addWidget(title);
    auto* text = makeLabel(
        QStringLiteral(
            "Open the PDF and find the page where the accounts figures start — usually headed "
            "“Statement of Profit and Loss”, “Income statement” or “Balance sheet”. Enter that page, "
            "and how many pages the accounts cover (typically 2–4)."),
        TextStyle::bodyMedium, "onSurfaceVariant", this);
    text->setWordWrap(true);
    col->addWidget(text);

    m_view = makeButton(QStringLiteral("Open PDF to find the page"), ButtonKind::outlined,
                        QStringLiteral("visibility"), this);
    m_view->setObjectName(QStringLiteral("pageChoiceView"));
    connect(m_view, &QPushButton::clicked, this, &PageChoiceDialog::viewRequested);
    col->addWidget(m_view, 0, Qt::AlignLeft);

    m_start = new QLineEdit(this);
    m_start->setObjectName(QStringLiteral("pageChoiceStart"));
    m_start->setPlaceholderText(QStringLiteral("e.g. 17"));
    // The preset matches the count that readPageChoice falls back to when this field is emptied.
    m_pages = new QLineEdit(QStringLiteral("2"), this);
    m_pages->setObjectName(QStringLiteral("pageChoicePages"));
    m_pages->setPlaceholderText(QStringLiteral("e.g. 2"));
    connect(m_pages, &QLineEdit::returnPressed, this, &PageChoiceDialog::read);
    auto* fields = new QHBoxLayout();
    fields->setSpacing(12);
    fields->addWidget(pageField(QStringLiteral("Start page"), m_start, this), 1);
    fields->addWidget(pageField(QStringLiteral("Pages"), m_pages, this), 1);
    col->addLayout(fields);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    actions->addStretch();
    m_cancel = makeButton(QStringLiteral("Cancel"), ButtonKind::text, {}, this);
    m_cancel->setObjectName(QStringLiteral("pageChoiceCancel"));
    m_read = makeButton(QStringLiteral("Read figures"), ButtonKind::filled, {}, this);
    m_read->setObjectName(QStringLiteral("pageChoiceRead"));
    // QDialog hands Enter to an auto-default button. With that switched off, Enter in the pages
    // field runs read() alone and cannot also press "Open PDF to find the page" or "Cancel".
    for (QPushButton* b : {m_view, m_cancel, m_read}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    actions->addWidget(m_cancel);
    actions->addWidget(m_read);
    col->addSpacing(4);
    col->addLayout(actions);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_read, &QPushButton::clicked, this, &PageChoiceDialog::read);
    m_start->setFocus();
}

void PageChoiceDialog::read() {
    // Stored before the dialog closes, because closing ends the wait in askPageChoice, which then
    // asks for choice().
    m_choice = readPageChoice(m_start->text(), m_pages->text());
    // A start page that is not one closes the dialog without reading.
    if (m_choice)
        accept();
    else
        reject();
}

QCoro::Task<std::optional<PageChoice>> askPageChoice(QWidget* parent, std::function<void()> onView) {
    // Noted ahead of the preset answer, so the question counts as asked even when no dialog opens.
    DialogAnswers::noteAsked(PageChoiceDialog::kTitle);
    if (auto answer = DialogAnswers::takeNextAnswer()) {
        const QStringList fields = answer->toStringList();
        if (fields.size() == 2) co_return readPageChoice(fields.at(0), fields.at(1));
        co_return std::nullopt;
    }
    // The parent can be destroyed during the wait and takes the dialog with it; the pointer then
    // turns null and the result is no choice.
    QPointer<PageChoiceDialog> dialog = new PageChoiceDialog(parent);
    // An empty function is not connected, since calling it would throw.
    if (onView) QObject::connect(dialog.data(), &PageChoiceDialog::viewRequested, dialog.data(), onView);
    dialog->open();
    co_await dialogResult(dialog.data());
    std::optional<PageChoice> choice;
    if (dialog) {
        choice = dialog->choice();
        dialog->deleteLater();
    }
    co_return choice;
}

}  // namespace kelvanto

#include "moc_page_choice_dialog.cpp"
