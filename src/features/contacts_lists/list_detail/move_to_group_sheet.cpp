/*
 * Asks for a destination list, lets the user create one on the spot, and hands the choice to a
 * waiting coroutine. ask() and askLoading() open the sheet and wait for it to close; finish()
 * emits the choice, which a connection copies into storage outside the sheet, and then accepts.
 * The selection lives in m_chosen as a list id, and refreshOptions() redraws the box and buttons
 * from it and the loading and creating flags, so it must follow each change to them. The member
 * coroutines hold a QPointer to the sheet and test it after waiting, before touching members.
 */
#include "features/contacts_lists/list_detail/move_to_group_sheet.h"

#include "core/diagnostics/failure_detail.h"
#include "core/diagnostics/spawn.h"
#include "core/util/plural.h"
#include "core/widgets/create_write.h"
#include "core/widgets/write_runner.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_kit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <stdexcept>

namespace kelvanto {

using namespace Qt::StringLiterals;

MoveToGroupSheet::MoveToGroupSheet(QWidget* context, QList<ContactList> candidates, int count, bool allowMove,
                                   QPointer<ContactListsRepository> repository)
    : velmora::BottomSheet(context), m_candidates(std::move(candidates)), m_repo(std::move(repository)) {
    setObjectName(u"moveToGroupSheet"_s);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(16, 8, 16, 16);
    col->setSpacing(12);
    auto* heading = velmora::makeLabel(u"Add "_s + countOf(count, u"contact", u"contacts") + u" to…"_s,
                                       velmora::TextStyle::titleMedium, "onSurface", body);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    col->addWidget(heading);

    col->addWidget(velmora::makeLabel(u"Destination group"_s, velmora::TextStyle::labelMedium,
                                      "onSurfaceVariant", body));
    m_destination = new QComboBox(body);
    m_destination->setObjectName(u"destinationGroup"_s);
    m_destination->setPlaceholderText(u"Destination group"_s);
    // activated comes from the user's picks and not from setCurrentIndex(), so the rebuild does
    // not call back into this handler. The id is read first because refreshOptions() clears the
    // items.
    connect(m_destination, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) m_chosen = m_destination->itemData(index).toLongLong();
        refreshOptions();
    });
    col->addWidget(m_destination);
    m_failed = velmora::makeLabel(QString(), velmora::TextStyle::bodyMedium, "error", body);
    m_failed->setObjectName(u"destinationsFailed"_s);
    m_failed->setWordWrap(true);
    m_failed->hide();
    col->addWidget(m_failed);

    auto* createRow = new QHBoxLayout;
    m_name = new QLineEdit(body);
    m_name->setObjectName(u"newGroupName"_s);
    m_name->setPlaceholderText(u"or new group name"_s);
    createRow->addWidget(m_name, 1);
    m_create = velmora::makeButton(u"Create"_s, velmora::ButtonKind::outlined, {}, body);
    m_create->setObjectName(u"createGroup"_s);
    createRow->addWidget(m_create);
    col->addLayout(createRow);
    connect(m_create, &QPushButton::clicked, this, [this] { spawn(createGroup(), u"Move to group"_s); });
    // Enter still works while the Create button is disabled, so it is the check in createGroup()
    // that stops a second creation.
    connect(m_name, &QLineEdit::returnPressed, this, [this] { spawn(createGroup(), u"Move to group"_s); });

    auto* buttons = new QHBoxLayout;
    // Without this branch m_move stays null, which refreshOptions() has to allow for.
    if (allowMove) {
        m_move = velmora::makeButton(u"Move"_s, velmora::ButtonKind::filled, u"drive_file_move"_s, body);
        m_move->setObjectName(u"moveButton"_s);
        connect(m_move, &QPushButton::clicked, this, [this] { finish(true); });
        buttons->addWidget(m_move, 1);
    }
    m_copy = velmora::makeButton(u"Copy"_s, velmora::ButtonKind::outlined, u"content_copy"_s, body);
    m_copy->setObjectName(u"copyButton"_s);
    connect(m_copy, &QPushButton::clicked, this, [this] { finish(false); });
    buttons->addWidget(m_copy, 1);
    col->addLayout(buttons);
    setContent(body);
    // Nothing is chosen yet, so this leaves Move and Copy disabled.
    refreshOptions();
}

void MoveToGroupSheet::refreshOptions() {
    // Clearing and refilling change the box's current index; blocking its signals keeps these
    // passing states from being reported.
    QSignalBlocker block(m_destination);
    m_destination->clear();
    for (const ContactList& l : m_candidates) m_destination->addItem(l.name, l.listId);
    if (m_created) m_destination->addItem(m_created->name, m_created->listId);
    // The selection is found again by id, as positions may shift in a rebuild. With candidates 4
    // and 9 and a created list 12, a chosen 12 gives index 2; with nothing chosen, -1 shows the
    // placeholder.
    m_destination->setCurrentIndex(m_chosen ? m_destination->findData(*m_chosen) : -1);
    m_destination->setPlaceholderText(m_loading ? u"Loading groups…"_s : u"Destination group"_s);
    if (m_move) m_move->setEnabled(m_chosen.has_value());
    m_copy->setEnabled(m_chosen.has_value());
    m_create->setEnabled(!m_creating);
    m_create->setText(m_creating ? u"Creating…"_s : u"Create"_s);
}

// An empty name or a creation already running returns at once, without createFinished. The flag is
// set before the first wait, so a second press finds it. The trimmed name is copied, so later
// typing in the field does not alter this creation.
QCoro::Task<void> MoveToGroupSheet::createGroup() {
    const QString name = m_name->text().trimmed();
    if (name.isEmpty() || m_creating) co_return;
    const QPointer<MoveToGroupSheet> self(this);
    const QPointer<ContactListsRepository> repo = m_repo;
    m_creating = true;
    refreshOptions();
    // Must be asked before steps.show runs, because that step records this same name as possibly
    // sent.
    const bool look = m_unanswered.wentOut(name);
    // The id of the group made now, or of the one an unanswered create made earlier.
    auto id = std::make_shared<qint64>(0);
    // Captures the repository pointer, name and id rather than the sheet, so it does not depend on
    // the sheet's lifetime. The captures live in the lambda object, not in the coroutine's frame,
    // so the function object must outlast the run. The match is exact: "Leads" does not find
    // "leads". The first match that is not a system list sets the id.
    std::function<QCoro::Task<bool>()> find = [repo, name, id]() -> QCoro::Task<bool> {
        if (!repo) throw std::runtime_error("The contact lists are not available.");
        const QList<ContactList> all = co_await repo->all();
        for (const ContactList& l : all)
            if (!l.system && l.name == name) {
                *id = l.listId;
                co_return true;
            }
        co_return false;
    };
    std::function<QCoro::Task<void>(WriteTicket)> write = [repo, name,
                                                           id](WriteTicket ticket) -> QCoro::Task<void> {
        if (!repo) throw std::runtime_error("The contact lists are not available.");
        *id = co_await repo->create(ticket, name);
    };
    // Shared by the send step and onDone, which runs later and reads from it how the creation
    // ended.
    auto outcome = std::make_shared<CreateOutcome>(CreateOutcome::made);
    WriteSteps steps;
    // Remembered as sent until it is known to be done: "Create" again looks for it first.
    steps.show = [this, name] { (void)m_unanswered.settle(name, CreateOutcome::maybeSent); };
    steps.send = createThroughRunner(look, std::move(find), std::move(write), outcome);
    steps.takeBack = [this] { m_unanswered.forget(); };
    steps.reread = [this] { return lookForUnansweredGroup(); };
    // The id was filled in by either find or write, so a group found again and one just made are
    // chosen in the same way. An empty text from settle() means there is nothing to say.
    steps.onDone = [this, name, id, outcome] {
        const QString said = m_unanswered.settle(name, *outcome);
        chooseCreated(*id, name);
        if (!said.isEmpty()) velmora::showSnack(parentWidget(), said);
    };
    steps.words = WriteWords{u"Couldn’t create"_s, u"the group"_s, u"sent"_s, true, QString()};
    // Said on the page under the sheet.
    const SayText say = sayOn(parentWidget());
    co_await runWrite(this, say, std::move(steps));
    // The sheet may have been destroyed during the write. If it still exists, the button is
    // released and the end is signalled without looking at the result; choosing the group is left
    // to onDone.
    if (!self) co_return;
    m_creating = false;
    refreshOptions();
    emit createFinished();
}

// The list is kept apart from m_candidates, so a fetch that finishes later and replaces the
// candidates does not drop it from the box.
void MoveToGroupSheet::chooseCreated(qint64 listId, const QString& name) {
    m_created = ContactList::withId(listId, name);
    m_chosen = listId;
    refreshOptions();
}

// Once the server answers after a create left unanswered: a group of that name found is the one
// made, and chosen as a create that answered would be. The name stays remembered, so "Create"
// again looks before it sends.
QCoro::Task<bool> MoveToGroupSheet::lookForUnansweredGroup() {
    // Gives false only when fetching the lists fails. With no name waiting, or the repository
    // gone, there is nothing to look up and the answer is true.
    const QPointer<MoveToGroupSheet> self(this);
    const QPointer<ContactListsRepository> repo = m_repo;
    const QString waiting = m_unanswered.waiting();
    if (waiting.isEmpty() || !repo) co_return true;
    QList<ContactList> all;
    try {
        all = co_await repo->all();
    } catch (...) {
        co_return false;
    }
    if (!self) co_return true;
    // Another creation may have changed the waiting name during the fetch; the result then belongs
    // to an older question and is dropped.
    if (m_unanswered.waiting() != waiting) co_return true;
    for (const ContactList& l : all)
        if (!l.system && l.name == waiting) {
            chooseCreated(l.listId, waiting);
            break;
        }
    co_return true;
}

QCoro::Task<void> MoveToGroupSheet::loadCandidates(qint64 exceptListId) {
    const QPointer<MoveToGroupSheet> self(this);
    const QPointer<ContactListsRepository> repo = m_repo;
    m_loading = true;
    refreshOptions();
    QList<ContactList> candidates;
    // The failure is kept here and shown after the check that the sheet still exists.
    std::exception_ptr failure;
    try {
        if (!repo) throw std::runtime_error("The contact lists are not available.");
        const QList<ContactList> all = co_await repo->all();
        for (const ContactList& l : all)
            if (!l.system && l.listId != exceptListId) candidates.append(l);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    m_loading = false;
    if (failure) {
        m_failed->setText(u"Couldn’t load lists: "_s + failureDetail(failure) + u'.');
        m_failed->show();
    } else {
        // With lists 3 (system), 5 and 8 and exceptListId 5, only 8 is offered. After a failure
        // the earlier candidates stay as they were.
        m_candidates = candidates;
    }
    refreshOptions();
}

// The order matters: the choice is emitted before accept(), since closing the sheet ends the
// caller's wait and the caller then reads the stored choice. The name is what the box shows for
// the chosen id, or empty if the id is not in it.
void MoveToGroupSheet::finish(bool move) {
    if (!m_chosen) return;
    const int index = m_destination->findData(*m_chosen);
    m_choice = MoveToGroupChoice{*m_chosen, move, index >= 0 ? m_destination->itemText(index) : QString()};
    emit chosen(*m_choice);
    accept();
}

QCoro::Task<std::optional<MoveToGroupChoice>> MoveToGroupSheet::ask(
    QWidget* context, QList<ContactList> candidates, int count, bool allowMove,
    QPointer<ContactListsRepository> repository) {
    QPointer<MoveToGroupSheet> sheet =
        new MoveToGroupSheet(context, std::move(candidates), count, allowMove, std::move(repository));
    // Kept outside the sheet, which may be gone by the time the wait resumes.
    auto out = std::make_shared<std::optional<MoveToGroupChoice>>();
    // Runs directly inside the emit, so the choice is stored before the sheet closes. Dismissing
    // the sheet emits nothing and leaves the result empty.
    connect(sheet, &MoveToGroupSheet::chosen, sheet, [out](const MoveToGroupChoice& c) { *out = c; });
    sheet->open();
    co_await velmora::dialogResult(sheet.data());
    const std::optional<MoveToGroupChoice> choice = *out;
    co_return choice;
}

QCoro::Task<std::optional<MoveToGroupChoice>> MoveToGroupSheet::askLoading(
    QWidget* context, qint64 exceptListId, int count, bool allowMove, QPointer<ContactListsRepository> repository) {
    QPointer<MoveToGroupSheet> sheet = new MoveToGroupSheet(context, {}, count, allowMove, std::move(repository));
    auto out = std::make_shared<std::optional<MoveToGroupChoice>>();
    connect(sheet, &MoveToGroupSheet::chosen, sheet, [out](const MoveToGroupChoice& c) { *out = c; });
    sheet->open();
    // Started without being awaited, so the sheet can be used, and even closed, while the lists
    // are being fetched. A group created meanwhile can be chosen before they arrive.
    spawn(sheet->loadCandidates(exceptListId), u"Move to group"_s);
    co_await velmora::dialogResult(sheet.data());
    const std::optional<MoveToGroupChoice> choice = *out;
    co_return choice;
}

}  // namespace kelvanto

#include "moc_move_to_group_sheet.cpp"
