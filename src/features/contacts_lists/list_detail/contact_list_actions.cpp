// The list page's two actions that reach beyond its own members: moving or copying the selection
// to another list, and binding the list to an unsubscribe group.
#include "core/api/outcome_unknown.h"
#include "core/diagnostics/spawn.h"
#include "core/util/plural.h"
#include "core/widgets/write_runner.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/contacts_lists/list_detail/contact_list_detail_screen.h"
#include "features/contacts_lists/list_detail/move_to_group_sheet.h"
#include "features/contacts_lists/list_detail/unsub_group_dialog.h"
#include "velmora_design/snack_bar.h"

#include <optional>
#include <stdexcept>

namespace kelvanto {

using namespace Qt::StringLiterals;

namespace {

// Adds first, one member at a time, and takes the members out of the page's list only after every
// add has gone through: a failure part-way loses nobody.
QCoro::Task<void> copyMembers(WriteTicket ticket, QPointer<const QObject> page,
                              QPointer<ContactListsRepository> repo, qint64 toListId, qint64 fromListId,
                              QList<ContactListMember> members, bool move) {
    for (const ContactListMember& m : members) {
        if (!page) co_return;  // the page has closed: send nothing more
        if (!repo) throw std::runtime_error("The contact lists are not available.");
        const QString number = m.companyNumber;
        const QString email = m.email;
        co_await repo->addMember(ticket, toListId, number, email);
    }
    if (!move || !page) co_return;
    if (!repo) throw std::runtime_error("The contact lists are not available.");
    co_await repo->bulkRemoveMembers(ticket, fromListId, members);
}

QCoro::Task<void> bindUnsubGroup(WriteTicket ticket, QPointer<ContactListsRepository> repo, qint64 listId,
                                 std::optional<qint64> groupId) {
    if (!repo) throw std::runtime_error("The contact lists are not available.");
    co_await repo->setListUnsubGroup(ticket, listId, groupId);
}

}  // namespace

// A move or copy is one write: the members are added to the other list one by one, then (a move)
// taken out of this one. Nothing is undone when it stops part-way.
QCoro::Task<void> ContactListDetailScreen::moveOrCopySelected() {
    const QPointer<ContactListDetailScreen> self(this);
    const QPointer<ContactListsRepository> repo = m_repo;
    const QList<ContactListMember> targets = selectedMembers();
    if (targets.isEmpty() || !repo) co_return;
    const qint64 pageListId = m_given.listId;
    const bool system = isSystemList();

    // The sheet opens at once and fetches the destinations itself: a slow server must not leave
    // the click without an answer.
    const std::optional<MoveToGroupChoice> choice =
        co_await MoveToGroupSheet::askLoading(this, pageListId, int(targets.size()), !system, repo);
    if (!self || !choice) co_return;
    const bool move = choice->move && !system;
    const qint64 toListId = choice->listId;
    const QString toName = choice->name;

    WriteSteps steps;
    // Nothing shows before the answer: the selection stays either way, and nothing is undone.
    const QPointer<const QObject> page(this);
    steps.send = [page, repo, toListId, pageListId, targets, move](WriteTicket ticket) {
        return copyMembers(ticket, page, repo, toListId, pageListId, targets, move);
    };
    // Unanswered, some may be in the group already (adding one twice makes no second): the page
    // reads the list again once the server answers to show what arrived.
    steps.reread = [this] { return rereadQuietly(); };
    steps.words =
        WriteWords{u"Couldn’t complete"_s, move ? u"the move"_s : u"the copy"_s, u"made"_s, false, QString()};
    const SayText say = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(this, say, std::move(steps));
    if (!self) co_return;
    if (outcome == WriteOutcome::done) {
        setSelecting(false);
        const QString done = (move ? u"Moved "_s : u"Copied "_s) +
                             countOf(targets.size(), u"contact", u"contacts") + u" to “"_s + toName + u"”."_s;
        velmora::showSnack(this, done);
        co_await load();
    }
    if (self) emit self->actionFinished();
}

QCoro::Task<void> ContactListDetailScreen::pickUnsubGroup() {
    const QPointer<ContactListDetailScreen> self(this);
    const QPointer<ContactListsRepository> repo = m_repo;
    if (!repo) co_return;
    // The dialog opens at once and fetches the groups itself: a slow server must not leave the
    // click without an answer.
    const std::optional<qint64> current = m_list.unsubGroupId;
    const std::optional<UnsubGroupChoice> choice = co_await UnsubGroupDialog::askLoading(this, repo, current);
    if (!self || !choice) co_return;
    const qint64 listId = m_list.listId;
    const std::optional<qint64> groupId = choice->id;
    const std::optional<QString> groupName = choice->name;
    const ContactList before = m_list;
    WriteSteps steps;
    // The binding shows at once (the app-bar icon and its tooltip); refused, the old one is back.
    steps.show = [this, groupId, groupName] {
        m_list.unsubGroupId = groupId;
        m_list.unsubGroupName = groupName;
        render();
    };
    steps.send = [repo, listId, groupId](WriteTicket ticket) {
        return bindUnsubGroup(ticket, repo, listId, groupId);
    };
    steps.takeBack = [this, before] {
        m_list.unsubGroupId = before.unsubGroupId;
        m_list.unsubGroupName = before.unsubGroupName;
        render();
    };
    // The binding changes who is in the list.
    steps.reread = [this] { return rereadQuietly(); };
    steps.onDone = [this] { reload(); };
    steps.words = WriteWords{u"Couldn’t save"_s, u"the change"_s, u"saved"_s, false, QString()};
    steps.words.doneText = groupId ? u"This list now sends to “"_s + groupName.value_or(QString()) + u"”."_s
                                   : u"Unsubscribe group cleared."_s;
    const SayText say = sayOn(this);
    co_await runWrite(this, say, std::move(steps));
    if (self) emit self->actionFinished();
}

}  // namespace kelvanto
