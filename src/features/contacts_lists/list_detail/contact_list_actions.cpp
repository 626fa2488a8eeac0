// The list page's two actions that reach beyond its own members: moving or copying the selection
// to another list, and binding the list to an unsubscribe group.
#include "core/api/outcome_unknown.h"
#include "core/api/write_failure.h"
#include "core/diagnostics/failure_detail.h"
#include "core/diagnostics/spawn.h"
#include "core/widgets/reread_when_back.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/contacts_lists/list_detail/contact_list_detail_screen.h"
#include "features/contacts_lists/list_detail/move_to_group_sheet.h"
#include "features/contacts_lists/list_detail/unsub_group_dialog.h"
#include "velmora_design/snack_bar.h"

#include "core/util/plural.h"
namespace kelvanto {

using namespace Qt::StringLiterals;

// Adds first, one member at a time, and takes the members out of this list only after every add
// has gone through: a failure part-way loses nobody, and nothing is undone.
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

    try {
        for (const ContactListMember& m : targets) {
            if (!self || !repo) co_return;  // the page has closed: send nothing more
            co_await repo->addMember(choice->listId, m.companyNumber, m.email);
        }
        if (move) {
            if (!self || !repo) co_return;
            co_await repo->bulkRemoveMembers(pageListId, targets);
        }
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        const WriteFailure failure(thrown, u"Couldn’t complete: "_s + failureDetail(thrown),
                                   move ? u"the move"_s : u"the copy"_s, u"made"_s);
        if (!self) co_return;
        velmora::showSnack(self, failure.text());
        // Unanswered: some may be in the group already (adding one twice makes no second); the
        // selection stays, and the page reads the list again once the server answers to show
        // what arrived. Refused: nothing is undone, and the selection stays for another try.
        if (failure.mayHaveArrived()) RereadWhenBack::of(this, [this] { return rereadQuietly(); })->arm();
        emit actionFinished();
        co_return;
    }
    if (!self) co_return;
    setSelecting(false);
    const QString done = (move ? u"Moved "_s : u"Copied "_s) +
                         countOf(targets.size(), u"contact", u"contacts") + u" to “"_s + choice->name +
                         u"”."_s;
    velmora::showSnack(this, done);
    co_await load();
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
    try {
        if (!repo) co_return;
        co_await repo->setListUnsubGroup(listId, choice->id);
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        if (self) {
            velmora::showSnack(self, WriteFailure(thrown, u"Couldn’t save: "_s + failureDetail(thrown),
                                                       u"the change"_s, u"saved"_s).text());
            emit self->actionFinished();
        }
        co_return;
    }
    if (!self) co_return;
    m_list.unsubGroupId = choice->id;
    m_list.unsubGroupName = choice->name;
    render();
    velmora::showSnack(this, choice->id
                                 ? u"This list now sends to “"_s + choice->name.value_or(QString()) + u"”."_s
                                 : u"Unsubscribe group cleared."_s);
    reload();
    emit actionFinished();
}

}  // namespace kelvanto
