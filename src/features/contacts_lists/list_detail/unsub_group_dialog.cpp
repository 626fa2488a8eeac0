/*
 * Shows a modal chooser for a list's unsubscribe group and hands the pick back to a waiting
 * coroutine. Both static entry points open the dialog, catch the pick from the chosen signal in a
 * shared holder and read it once the dialog wait is over, so a dismissal yields none. One gets its
 * groups up front; the other opens on the loading row and starts a fetch that ends in options or
 * in a failure text. build() has to run before either ending, since it makes the widgets they hide
 * and fill.
 */
#include "features/contacts_lists/list_detail/unsub_group_dialog.h"

#include "core/diagnostics/failure_detail.h"
#include "core/diagnostics/spawn.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

namespace kelvanto {

using namespace Qt::StringLiterals;

namespace {

// A radio option with a title and a muted subtitle under it, both plain text.
QRadioButton* option(const QString& title, const QString& subtitle, bool checked, QWidget* parent) {
    auto* b = new QRadioButton(parent);
    b->setObjectName(u"unsubOption"_s);
    b->setChecked(checked);
    auto* col = new QVBoxLayout(b);
    col->setContentsMargins(28, 4, 0, 4);
    col->setSpacing(0);
    col->addWidget(velmora::makeLabel(title, velmora::TextStyle::bodyLarge, "onSurface", b));
    col->addWidget(velmora::makeLabel(subtitle, velmora::TextStyle::bodySmall, "onSurfaceVariant", b));
    // The button has no text of its own, so its natural height ignores the two labels; the minimum
    // comes from their layout instead.
    b->setMinimumHeight(col->sizeHint().height());
    // With the title in a child label, a screen reader would find no name on the button itself.
    b->setAccessibleName(title);
    return b;
}

}  // namespace

UnsubGroupDialog::UnsubGroupDialog(QWidget* parent, const QList<UnsubGroup>& groups,
                                   std::optional<qint64> current)
    : QDialog(parent), m_current(current) {
    build();
    // build() leaves the loading row showing, and setGroups() hides it before the dialog is ever
    // opened.
    setGroups(groups);
}

UnsubGroupDialog::UnsubGroupDialog(QWidget* parent, std::optional<qint64> current)
    : QDialog(parent), m_current(current) {
    build();
}

void UnsubGroupDialog::build() {
    setObjectName(u"unsubGroupDialog"_s);
    setWindowTitle(u"Unsubscribe group"_s);
    setModal(true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 16);
    col->setSpacing(8);
    col->addWidget(
        velmora::makeLabel(u"Unsubscribe group"_s, velmora::TextStyle::titleLarge, "onSurface", this));
    auto* note = velmora::makeLabel(
        u"People who have left the chosen group are kept out of this list automatically."_s,
        velmora::TextStyle::bodyMedium, "onSurfaceVariant", this);
    note->setWordWrap(true);
    col->addWidget(note);

    m_loading = new QWidget(this);
    m_loading->setObjectName(u"unsubGroupsLoading"_s);
    auto* loadingRow = new QHBoxLayout(m_loading);
    loadingRow->setContentsMargins(0, 4, 0, 4);
    loadingRow->addWidget(new velmora::BusyIndicator(m_loading, 20));
    loadingRow->addWidget(
        velmora::makeLabel(u"Loading groups…"_s, velmora::TextStyle::bodyMedium, "onSurfaceVariant", m_loading));
    loadingRow->addStretch(1);
    col->addWidget(m_loading);
    m_message = velmora::makeLabel(QString(), velmora::TextStyle::bodyMedium, "onSurfaceVariant", this);
    m_message->setObjectName(u"unsubGroupsMessage"_s);
    m_message->setWordWrap(true);
    m_message->hide();
    col->addWidget(m_message);
    m_optionsBox = new QVBoxLayout();
    m_optionsBox->setSpacing(8);
    col->addLayout(m_optionsBox);

    auto* cancel = velmora::makeButton(u"Cancel"_s, velmora::ButtonKind::text, {}, this);
    cancel->setObjectName(u"unsubCancel"_s);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    col->addWidget(cancel, 0, Qt::AlignRight);
    // Focus starts on Cancel, not on a radio button, where the space bar would count as a click
    // and could answer at once.
    cancel->setFocus();
}

bool UnsubGroupDialog::isLoading() const {
    // isHidden() looks at the row's own flag, so the answer holds even before the dialog is on
    // screen; isVisible() would be false then.
    return !m_loading->isHidden();
}

QString UnsubGroupDialog::message() const {
    return m_message->isHidden() ? QString() : m_message->text();
}

// Call this once per dialog: options are appended to the layout and to m_options, and earlier ones
// are not cleared.
void UnsubGroupDialog::setGroups(const QList<UnsubGroup>& groups) {
    m_loading->hide();
    // Without groups not even "Not set" is added, so Cancel or closing is the way out.
    if (groups.isEmpty()) {
        m_message->setText(u"No unsubscribe groups yet — add them in SendGrid, then sync under Admin → "
                           u"Unsubscribe groups."_s);
        m_message->show();
        adjustSize();
        return;
    }
    m_message->hide();
    const std::optional<qint64> current = m_current;
    const auto add = [this](QRadioButton* b, UnsubGroupChoice c, bool isCurrent) {
        m_optionsBox->addWidget(b);
        m_options.append(b);
        // A click never unticks the current option and only another option answers.
        b->setAutoExclusive(false);
        connect(b, &QRadioButton::clicked, this, [this, b, c, isCurrent] {
            // The click has already toggled the button, so this puts the tick back to where it
            // stood. It cannot loop, because setChecked() does not emit clicked.
            b->setChecked(isCurrent);
            if (isCurrent) return;
            // Stored before the signal, so that a receiver calling choice() already sees the pick.
            m_choice = c;
            emit chosen(c);
            accept();
        });
    };
    add(option(u"Not set"_s, u"Global rules only"_s, !current, this), UnsubGroupChoice{}, !current);
    for (const UnsubGroup& g : groups) {
        // An empty current equals no id. With current 7 and groups 5 and 7, only the second group
        // is ticked; if 7 is not among the groups, nothing is.
        const bool isCurrent = current == g.groupId;
        add(option(g.name, QString::number(g.unsubCount) + u" opted out"_s, isCurrent, this),
            UnsubGroupChoice{g.groupId, g.name}, isCurrent);
    }
    if (isVisible()) adjustSize();
}

void UnsubGroupDialog::showLoadFailed(const QString& text) {
    m_loading->hide();
    m_message->setText(text);
    m_message->show();
    adjustSize();
}

QCoro::Task<void> UnsubGroupDialog::loadGroups(QPointer<ContactListsRepository> repository) {
    const QPointer<UnsubGroupDialog> self(this);
    QList<UnsubGroup> groups;
    std::exception_ptr failure;
    try {
        if (!repository) throw std::runtime_error("The contact lists are not available.");
        groups = co_await repository->unsubGroups();
    } catch (...) {
        // The failure is kept and shown after the self check, because the dialog may have been
        // closed and deleted during the fetch.
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure)
        showLoadFailed(u"Couldn’t load groups: "_s + failureDetail(failure) + u'.');
    else
        setGroups(groups);
}

QCoro::Task<std::optional<UnsubGroupChoice>> UnsubGroupDialog::askLoading(
    QWidget* parent, QPointer<ContactListsRepository> repository, std::optional<qint64> current) {
    QPointer<UnsubGroupDialog> dialog = new UnsubGroupDialog(parent, current);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog deletes itself on closing, so the pick is kept outside it, owned jointly by this
    // coroutine and the slot.
    auto out = std::make_shared<std::optional<UnsubGroupChoice>>();
    connect(dialog, &UnsubGroupDialog::chosen, dialog, [out](const UnsubGroupChoice& c) { *out = c; });
    dialog->open();
    // The fetch is started but not awaited, which lets Cancel end the dialog while the reply is
    // still out.
    spawn(dialog->loadGroups(std::move(repository)), u"Unsubscribe group"_s);
    co_await velmora::dialogResult(dialog.data());
    const std::optional<UnsubGroupChoice> choice = *out;
    co_return choice;
}

QCoro::Task<std::optional<UnsubGroupChoice>> UnsubGroupDialog::ask(QWidget* parent, QList<UnsubGroup> groups,
                                                                   std::optional<qint64> current) {
    QPointer<UnsubGroupDialog> dialog = new UnsubGroupDialog(parent, groups, current);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto out = std::make_shared<std::optional<UnsubGroupChoice>>();
    connect(dialog, &UnsubGroupDialog::chosen, dialog, [out](const UnsubGroupChoice& c) { *out = c; });
    dialog->open();
    co_await velmora::dialogResult(dialog.data());
    const std::optional<UnsubGroupChoice> choice = *out;
    co_return choice;
}

}  // namespace kelvanto

#include "moc_unsub_group_dialog.cpp"
