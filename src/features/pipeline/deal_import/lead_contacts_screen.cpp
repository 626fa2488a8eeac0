/*
 * Shows the imported lead contacts under a row of status chips and starts the changes made to
 * them. fetch() replaces m_contacts, and render() counts the chips from it, filters it by m_filter
 * and hands the result to the model, so a change of filter needs no new read. Clicks arrive from
 * the delegate as row numbers and are looked up in the model's list, then lead to editEmail(),
 * findEmail(), promote() or remove(). Those four turn away a contact that isMarked() reports, and
 * the work itself runs in coroutines that can outlast the page.
 */
#include "features/pipeline/deal_import/lead_contacts_screen.h"

#include "core/diagnostics/spawn.h"
#include "core/nav/screen_openers.h"
#include "core/widgets/name_entry_dialog.h"
#include "core/widgets/state_view.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "features/pipeline/deal_import/lead_contact_rows.h"
#include "velmora_design/chip.h"
#include "velmora_design/sideways_wheel.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;
using namespace Qt::StringLiterals;

namespace {
// Turns a stored status into the chip's wording; note that "staged" reads "Unmatched". A value not
// listed here falls through to "All".
QString chipLabel(const QString& filter) {
    if (filter == u"staged"_s) return u"Unmatched"_s;
    if (filter == u"matched"_s) return u"Matched"_s;
    if (filter == u"promoted"_s) return u"Promoted"_s;
    return u"All"_s;
}
}  // namespace

HelpContent LeadContactsScreen::helpContent() {
    return HelpContent{
        u"Lead contacts"_s,
        {{u"What this is"_s,
          u"People imported name-only (no email) that are waiting to become real contacts. Each row shows "
          u"the "
          u"person and the company they were matched to."_s},
         {u"Add an email"_s,
          u"A contact needs an email before it can be promoted. Look one up automatically via Hunter, or "
          u"type it "
          u"in by hand if you already know it."_s},
         {u"Promote"_s,
          u"Once a contact has an email, promote it to a real company contact — it then attaches to its "
          u"company "
          u"and appears everywhere contacts do. Remove takes a staged contact out of the queue."_s},
         {u"Filter"_s,
          u"Use the status filter to focus on contacts still needing an email, those ready to promote, or "
          u"those "
          u"already handled."_s}}};
}

// The order is a contract: the constructor adds the chips in it, and render() pairs filters()[i]
// with m_chips[i]. setFilter() also uses the list to decide which values it accepts.
const QStringList& LeadContactsScreen::filters() {
    static const QStringList all{u"all"_s, u"staged"_s, u"matched"_s, u"promoted"_s};
    return all;
}

LeadContactsScreen::LeadContactsScreen(PipelineQueueServices services, QWidget* parent)
    : QueuePage(std::move(services), u"Lead contacts"_s, helpContent(), parent) {
    setObjectName(u"leadContactsScreen"_s);

    auto* chipScroll = new QScrollArea(this);
    chipScroll->setFrameShape(QFrame::NoFrame);
    // Lets the chip row grow to the width of the scroll area, so the stretch after the last chip
    // can hold the chips to the left.
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    velmora::scrollSidewaysWithWheel(chipScroll);
    auto* chipRow = new QWidget;
    auto* chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(12, 8, 12, 8);
    chips->setSpacing(8);
    for (const QString& f : filters()) {
        auto* chip = new Chip(chipLabel(f), {}, true, chipRow);
        chip->setObjectName(u"filter_"_s + f);
        connect(chip, &Chip::clicked, this, [this, f] { setFilter(f); });
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    chips->addStretch(1);
    chipScroll->setWidget(chipRow);
    // Measured after the chips are in the row, because the height comes from their size hints.
    chipScroll->setFixedHeight(chipRow->sizeHint().height() + 4);
    // The filter chips sit between the top bar and the list.
    column()->insertWidget(1, chipScroll);
    column()->insertWidget(2, makeDivider(this));

    m_model = new LeadContactsModel(this);
    m_delegate = new LeadContactDelegate(this);
    m_list = makeRowList(u"leadContactList"_s, m_model, m_delegate);
    connect(m_delegate, &LeadContactDelegate::rowClicked, this, [this](int row) {
        // The row number counts the filtered rows, so it is looked up in the model and not in
        // m_contacts. Under "matched", row 0 may be the fourth contact received.
        const QList<LeadContact>& shownNow = m_model->contacts();
        if (row < 0 || row >= shownNow.size() || shownNow[row].isPromoted()) return;
        editEmail(shownNow[row]);
    });
    connect(m_delegate, &LeadContactDelegate::trailingClicked, this, [this](int row, QPoint at) {
        const QList<LeadContact>& shownNow = m_model->contacts();
        // openMenu() has no check for marks of its own, so a contact with a change under way is
        // stopped here.
        if (row < 0 || row >= shownNow.size() || isMarked(shownNow[row].leadContactId)) return;
        // A promoted contact has no menu, so the trailing button removes it directly; for the
        // others it opens the menu.
        if (shownNow[row].isPromoted())
            remove(shownNow[row]);
        else
            openMenu(row, at);
    });
    // Comes last because render() uses the chips, the model and the list made above.
    render();
}

// Compares the status exactly, so a contact whose status is none of the three named ones shows
// under "all" alone.
QList<LeadContact> LeadContactsScreen::shown() const {
    if (m_filter == u"all"_s) return m_contacts;
    QList<LeadContact> out;
    for (const LeadContact& c : m_contacts)
        if (c.status == m_filter) out.append(c);
    return out;
}

void LeadContactsScreen::setFilter(const QString& filter) {
    // An unknown value leaves the filter as it was, which keeps m_filter among the values that
    // have a chip.
    if (!filters().contains(filter)) return;
    m_filter = filter;
    render();
}

QMenu* LeadContactsScreen::openMenu(int row, QPoint at) {
    const QList<LeadContact>& shownNow = m_model->contacts();
    if (row < 0 || row >= shownNow.size() || shownNow[row].isPromoted()) return nullptr;
    // A copy, because popup() returns at once and a reload may replace the model's list while the
    // menu is still open. The handler below captures this copy.
    const LeadContact contact = shownNow[row];
    QMenu* menu = makeLeadContactMenu(contact, this);
    // The menu deletes itself on closing, so a caller must not keep the returned pointer beyond
    // that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu, &QMenu::triggered, this,
            [this, contact](QAction* action) { runMenuChoice(contact, action->data().toString()); });
    menu->popup(at);
    return menu;
}

// An unknown value does nothing. Neither do "contact" without an email and "company" without a
// company number, since their conditions fail and no later line matches.
void LeadContactsScreen::runMenuChoice(const LeadContact& contact, const QString& value) {
    if (value == u"find"_s) return findEmail(contact);
    if (value == u"email"_s) return editEmail(contact);
    if (value == u"contact"_s && contact.email) return openContact(this, *contact.email);
    if (value == u"company"_s && contact.companyNumber) return openCompany(this, *contact.companyNumber);
    if (value == u"promote"_s) return promote(contact);
    if (value == u"delete"_s) return remove(contact);
}

// A contact whose change is on its way, or may have been done, takes no other change until the
// queue is read again.
void LeadContactsScreen::editEmail(const LeadContact& contact) {
    if (isMarked(contact.leadContactId)) return;
    spawn(runEditEmail(contact), source());
}
void LeadContactsScreen::findEmail(const LeadContact& contact) {
    if (isMarked(contact.leadContactId)) return;
    spawn(runFindEmail(contact), source());
}
void LeadContactsScreen::promote(const LeadContact& contact) {
    if (isMarked(contact.leadContactId)) return;
    // Captures the id by value: the change runs later, when the caller's contact may no longer
    // exist.
    const Change change = [id = contact.leadContactId](PipelineRepository& repo, WriteTicket ticket) {
        return repo.promoteLeadContact(ticket, id);
    };
    WriteWords words{u"Couldn’t promote "_s + contact.displayName(), contact.displayName(), u"promoted"_s};
    words.doneText = contact.displayName() + u" promoted to a contact."_s;
    spawn(runAction(contact.leadContactId, change, words), source());
}
void LeadContactsScreen::remove(const LeadContact& contact) {
    if (isMarked(contact.leadContactId)) return;
    const Change change = [id = contact.leadContactId](PipelineRepository& repo, WriteTicket ticket) {
        return repo.deleteLeadContact(ticket, id);
    };
    const WriteWords words{u"Couldn’t delete"_s, u"the contact"_s, u"deleted"_s};
    spawn(runAction(contact.leadContactId, change, words), source());
}

// The repository is taken by value so that it lives in the coroutine across the wait. A failed
// read leaves as an exception before m_contacts is touched, so the earlier contacts stay.
QCoro::Task<void> LeadContactsScreen::fetch(PipelineRepository repo, int generation) {
    QPointer<LeadContactsScreen> self(this);
    const QList<LeadContact> contacts = co_await repo.leadContacts();
    // The page may have been destroyed during the wait, so this test must come before any use of a
    // member.
    if (!self) co_return;
    // An answer to a read that is no longer the current one is dropped, so it cannot overwrite
    // newer contacts.
    if (isCurrent(generation)) {
        m_contacts = contacts;
        showLoaded();
    }
}

QCoro::Task<bool> LeadContactsScreen::saveEmail(LeadContact contact, std::optional<QString> email,
                                                QString success) {
    const Change change = [id = contact.leadContactId, email](PipelineRepository& repo, WriteTicket ticket) {
        return repo.setLeadContactEmail(ticket, id, email);
    };
    WriteWords words{u"Couldn’t save email"_s, u"the email"_s, u"saved"_s};
    words.doneText = success;
    // Nothing of the page is touched after this wait, so no guard pointer is needed here; the
    // result tells the caller whether the page is still there.
    const bool stillShown = co_await runChange(contact.leadContactId, change, words);
    co_return stillShown;
}

// Takes the contact by value, since the dialog stays open long after the caller's reference may
// have gone. The current address is offered as the starting text.
QCoro::Task<void> LeadContactsScreen::runEditEmail(LeadContact contact) {
    QPointer<LeadContactsScreen> self(this);
    NameEntryTexts texts;
    texts.title = contact.displayName();
    texts.note = contact.companyName.value_or(QString());
    texts.fieldLabel = u"Email"_s;
    texts.confirmLabel = u"Save"_s;
    texts.dialogName = u"leadEmailDialog"_s;
    texts.fieldName = u"leadEmailField"_s;
    texts.cancelName = u"leadEmailCancel"_s;
    texts.confirmName = u"leadEmailSave"_s;
    texts.startText = contact.email.value_or(QString());
    const std::optional<QString> answer = co_await askName(this, texts);
    if (!self) co_return;
    // No answer means the dialog was left without saving: nothing is written, but actionFinished()
    // still marks the end of the action.
    if (!answer) {
        emit actionFinished();
        co_return;
    }
    const QString trimmed = answer->trimmed();
    // An address left blank clears the one on record.
    const std::optional<QString> email = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    // Left empty, so the save brings no success text of its own.
    const QString success;
    const bool stillShown = co_await saveEmail(contact, email, success);
    // The page may have gone during the save, so the signal depends on the returned flag.
    if (stillShown) emit actionFinished();
}

void LeadContactsScreen::render() {
    refreshButton()->setEnabled(!isLoading());
    // Counts run over all contacts, not just the visible ones. With three staged, one matched and
    // one promoted, the chips read "All (5)", "Unmatched (3)", "Matched (1)" and "Promoted (1)"
    // under any filter.
    for (int i = 0; i < m_chips.size(); ++i) {
        const QString& f = filters()[i];
        const qsizetype count = f == u"all"_s
                                    ? m_contacts.size()
                                    : std::count_if(m_contacts.begin(), m_contacts.end(),
                                                    [&](const LeadContact& c) { return c.status == f; });
        m_chips[i]->setText(chipLabel(f) + u" ("_s + QString::number(count) + u")"_s);
        m_chips[i]->setChecked(f == m_filter);
    }
    StateView* view = stateView();
    // A reload keeps the rows shown (a note says when it waits or failed); the spinner and the
    // error face are only for a first read.
    if (isLoading()) return view->showReloading();
    // Tested after loading, so a retry under way shows as reloading and not as the earlier
    // failure.
    if (m_error) return view->showReloadFailed(m_error, [this] { reload(); });
    const QList<LeadContact> visible = shown();
    if (visible.isEmpty()) {
        QLabel* empty = makeLabel(u"No lead contacts here."_s, TextStyle::bodyMedium, "onSurfaceVariant");
        empty->setObjectName(u"leadContactsEmpty"_s);
        empty->setAlignment(Qt::AlignCenter);
        return view->showEmpty(empty);
    }
    // Equal contacts are not set again, so a pass that changes just the marks does not refill the
    // list.
    if (m_model->contacts() != visible) m_model->setContacts(visible);
    m_model->setMarked(markedRows());
    view->showContent(m_list);  // the note of a reload that answered goes too
}

}  // namespace kelvanto

#include "moc_lead_contacts_screen.cpp"
