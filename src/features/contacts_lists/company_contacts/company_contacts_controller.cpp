/*
 * Holds the companies, their contacts, the contact lists and the selection behind a contacts
 * screen, and runs the writes on them. Reads replace the companies and lists together, and touch()
 * then marks the filtered view stale and announces the change. Single writes show their effect
 * first and take it back if needed; bulk writes change rows only once the outcome is known. Two
 * counters, m_generation for loads and m_writes for writes, decide whether a late answer may still
 * be used. Each coroutine keeps a weak pointer to the controller and tests it after waiting,
 * before using members.
 */
#include "features/contacts_lists/company_contacts/company_contacts_controller.h"

#include "core/api/api_exception.h"
#include "core/api/outcome_unknown.h"
#include "core/util/plural.h"
#include "core/widgets/create_write.h"
#include "features/contacts_lists/data/contact_lists_repository.h"

#include <QCoro/QCoroTask>

#include <algorithm>
#include <functional>
#include <memory>

namespace kelvanto {

namespace {

using namespace Qt::StringLiterals;

const QString kGone = u"The contact lists are no longer available."_s;

// A free coroutine taking its arguments by value: they are copied into its frame, so a send under
// way depends on neither the controller nor the lambda that started it. Callers give one of the
// two flags a value and leave the other empty.
QCoro::Task<void> sendFlags(WriteTicket ticket, QPointer<ContactListsRepository> repo, QString companyNumber,
                            QString email, std::optional<bool> validated,
                            std::optional<bool> targetProspect) {
    if (!repo) throw ApiException(0, kGone);
    co_await repo->setFlags(ticket, companyNumber, email, validated, targetProspect);
}

// Sends one contact's membership either way: `in` true adds it to the list, false removes it. Its
// arguments are copied into the frame as in sendFlags.
QCoro::Task<void> sendMembership(WriteTicket ticket, QPointer<ContactListsRepository> repo, qint64 listId,
                                 QString companyNumber, QString email, bool in) {
    if (!repo) throw ApiException(0, kGone);
    if (in)
        co_await repo->addMember(ticket, listId, companyNumber, email);
    else
        co_await repo->removeMember(ticket, listId, companyNumber, email);
}

// The lists as the server holds them after a create; none when that read fails (what is shown stays).
QCoro::Task<QList<ContactList>> freshLists(QPointer<ContactListsRepository> repo) {
    QList<ContactList> lists;
    try {
        // An empty result stands both for a failed read and for a server without lists; callers
        // treat the two alike and keep the lists they have.
        if (repo) lists = co_await repo->all();
    } catch (...) {
        lists.clear();
    }
    co_return lists;
}

}  // namespace

CompanyContactsController::CompanyContactsController(ContactListsRepository& repository, QObject* parent)
    : QObject(parent), m_repo(&repository) {}

QString CompanyContactsController::listName(qint64 listId) const {
    for (const ContactList& l : m_lists)
        if (l.listId == listId) return l.name;
    // A list not among those loaded still gets a name to show: id 42 gives "List 42".
    return u"List "_s + QString::number(listId);
}

void CompanyContactsController::setFilter(const CompanyContactsFilter& filter) {
    // An equal filter sends no signal, so setting it again causes no repaint.
    if (filter == m_filter) return;
    m_filter = filter;
    touch();
}

// Works the filtered list out on first use after touch() and keeps it until the next one. The
// reference points at the cached member, whose content changes when it is worked out again, so
// callers should not hold it across a change.
const QList<CompanyWithContacts>& CompanyContactsController::filtered() const {
    if (m_filteredStale) {
        m_filtered = m_companies ? m_filter.apply(*m_companies) : QList<CompanyWithContacts>();
        // Counted in the same pass, so the number belongs to the list beside it: companies with 3
        // and 2 matching contacts give 5.
        m_visibleContacts = 0;
        for (const CompanyWithContacts& c : m_filtered) m_visibleContacts += int(c.contacts.size());
        m_filteredStale = false;
    }
    return m_filtered;
}

// Calls filtered() first for its side effect; without that the count could belong to the previous
// filter or the previous rows.
int CompanyContactsController::visibleContacts() const {
    (void)filtered();
    return m_visibleContacts;
}

// To be called after a change to the companies, their rows or the filter. The stale mark is set
// before the signal because listeners may ask for filtered() while it is being sent.
void CompanyContactsController::touch() {
    m_filteredStale = true;
    emit changed();
}

// ---- Selection ----

QString CompanyContactsController::keyOf(const QString& companyNumber, const QString& email) {
    // Company "77" and address "a|b" give "77|a|b"; refOf cuts at the first bar and gets both
    // parts back.
    return companyNumber + u'|' + email;
}

ContactRef CompanyContactsController::refOf(const QString& key) {
    // Company numbers hold no "|", so an address holding one comes back whole.
    const qsizetype bar = key.indexOf(u'|');
    // A key without a bar is taken as a company number with an empty address.
    if (bar < 0) return {key, QString()};
    return {key.left(bar), key.mid(bar + 1)};
}

// Entering and leaving both start from an empty selection.
void CompanyContactsController::toggleSelecting() {
    m_selecting = !m_selecting;
    m_selection.clear();
    m_selected.clear();
    emit changed();
}

// The selection is held twice: m_selection keeps the order of picking, m_selected answers quickly
// whether a key is in. Both must change together. The test for an unchanged state also keeps a key
// from entering the list twice.
void CompanyContactsController::setSelected(const QString& key, bool selected) {
    if (selected == m_selected.contains(key)) return;
    if (selected) {
        m_selected.insert(key);
        m_selection.append(key);
    } else {
        m_selected.remove(key);
        m_selection.removeOne(key);
    }
    emit changed();
}

// Gives true for all, false for none and no value for some: with three keys of which one is
// selected, n is 1 and the result is empty.
std::optional<bool> CompanyContactsController::selectionState(const QStringList& keys) const {
    qsizetype n = 0;
    for (const QString& k : keys) n += m_selected.contains(k) ? 1 : 0;
    // Tested before the full count, so an empty list of keys gives false and not true.
    if (n == 0) return false;
    if (n == keys.size()) return true;
    return std::nullopt;
}

// Clears only when all keys are selected; otherwise it adds the missing ones. With one of three
// selected, the other two are appended and the first keeps its place. One signal covers the whole
// change.
void CompanyContactsController::toggleAll(const QStringList& keys) {
    if (keys.isEmpty()) return;
    const bool clear = selectionState(keys) == std::optional<bool>(true);
    for (const QString& k : keys) {
        // remove() tells whether the key was there, so the slower search through the ordered list
        // runs only for keys that are in it.
        if (clear && m_selected.remove(k)) m_selection.removeOne(k);
        if (!clear && !m_selected.contains(k)) {
            m_selected.insert(k);
            m_selection.append(k);
        }
    }
    emit changed();
}

// Entry i belongs to m_selection[i]. The bulk writes rely on this, as their outcome names contacts
// by position.
QList<ContactRef> CompanyContactsController::selectedRefs() const {
    QList<ContactRef> refs;
    refs.reserve(m_selection.size());
    for (const QString& k : m_selection) refs.append(refOf(k));
    return refs;
}

// Points into m_companies, so the result is good only until the companies are replaced. After a
// co_await the row has to be looked up again. Number and address must match exactly, letter case
// included.
CompanyContactRow* CompanyContactsController::findRow(const QString& companyNumber, const QString& email) {
    if (!m_companies) return nullptr;
    for (CompanyWithContacts& c : *m_companies) {
        if (c.companyNumber != companyNumber) continue;
        for (CompanyContactRow& r : c.contacts)
            if (r.email == email) return &r;
    }
    return nullptr;
}

// ---- Loading ----

QCoro::Task<void> CompanyContactsController::load() {
    const QPointer<CompanyContactsController> self(this);
    const QPointer<ContactListsRepository> repo = m_repo;
    // Raising the number makes any load still under way outdated; its answer is dropped below.
    const int generation = ++m_generation;
    m_loading = true;
    // The old error goes at once, while the companies and lists already shown stay until new ones
    // arrive.
    m_error = nullptr;
    emit changed();
    std::exception_ptr failure;
    QList<CompanyWithContacts> companies;
    QList<ContactList> lists;
    if (!repo) {
        failure = std::make_exception_ptr(ApiException(0, u"The contact lists are no longer available."_s));
    } else {
        // Both requests go out before either answer is awaited.
        QCoro::Task<QList<CompanyWithContacts>> companiesTask = repo->companiesWithContacts();
        QCoro::Task<QList<ContactList>> listsTask = repo->all();
        try {
            companies = co_await std::move(companiesTask);
        } catch (...) {
            failure = std::current_exception();
        }
        // Awaited even when the first request failed, so both requests are over before the result
        // is judged. If both fail, the first error is the one kept.
        try {
            lists = co_await std::move(listsTask);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    // `self` is tested first, because m_generation is a member and must not be read once the
    // controller is gone. An outdated load leaves m_loading alone and sends no loadFinished, since
    // the newer load does both.
    if (!self || generation != m_generation) co_return;
    if (failure) {
        m_error = failure;
    } else {
        // Companies and lists are replaced together or not at all, so list ids on the rows match
        // the names read alongside them.
        m_companies = std::move(companies);
        m_lists = std::move(lists);
    }
    // Cleared before touch(), so listeners to changed() already see the load as over.
    m_loading = false;
    touch();
    emit loadFinished();
}

// Reads everything again without the loading state, an error or loadFinished. The result says
// whether the matter is settled: false means the shown data could not be brought up to date and
// another try is wanted, true that it was, or that a newer load has taken over.
QCoro::Task<bool> CompanyContactsController::rereadQuietly() {
    const QPointer<CompanyContactsController> self(this);
    const QPointer<ContactListsRepository> repo = m_repo;
    // Both counters are noted before the requests go out, to be compared when the answers are in.
    const int generation = m_generation;
    const int writes = m_writes;
    if (!repo) co_return false;
    QList<CompanyWithContacts> companies;
    QList<ContactList> lists;
    QCoro::Task<QList<CompanyWithContacts>> companiesTask = repo->companiesWithContacts();
    QCoro::Task<QList<ContactList>> listsTask = repo->all();
    bool answered = true;
    try {
        companies = co_await std::move(companiesTask);
    } catch (...) {
        answered = false;  // what is shown stays; the next try follows
    }
    try {
        lists = co_await std::move(listsTask);
    } catch (...) {
        answered = false;
    }
    if (!self || !answered) co_return false;
    // A load since has its own say; a write since was not in this answer yet.
    if (generation != m_generation) co_return true;
    // If m_writes was 4 at the start and is 5 now, the answer may lack the fifth write, and using
    // it would make that change vanish from the screen.
    if (writes != m_writes) co_return false;
    m_companies = std::move(companies);
    m_lists = std::move(lists);
    // Fresh data has arrived, so an error left by an earlier load no longer applies.
    m_error = nullptr;
    touch();
    co_return true;
}

// ---- Single-contact writes ----

SayText CompanyContactsController::sayHere() {
    // The returned function may be called after the controller is gone; it then says nothing.
    const QPointer<CompanyContactsController> self(this);
    return [self](const QString& text) {
        if (self) emit self->message(text);
    };
}

// Hands over to setFlag, where the third argument picks the flag: true for validated, false for
// target prospect.
QCoro::Task<void> CompanyContactsController::setValidated(QString companyNumber, QString email, bool value) {
    return setFlag(std::move(companyNumber), std::move(email), true, value);
}

QCoro::Task<void> CompanyContactsController::setTargetProspect(QString companyNumber, QString email,
                                                               bool value) {
    return setFlag(std::move(companyNumber), std::move(email), false, value);
}

// Shows one flag's new value at once, sends it, and leaves it to the write runner to take it back
// or read again. The texts are taken by value because the steps use them after the caller has
// moved on.
QCoro::Task<void> CompanyContactsController::setFlag(QString companyNumber, QString email, bool validatedFlag,
                                                     bool value) {
    const QPointer<CompanyContactsController> self(this);
    const QPointer<ContactListsRepository> repo = m_repo;
    // Just one of the two gets a value. Marking a contact validated gives v = true and an empty t,
    // so the request carries only the flag that was pressed.
    const std::optional<bool> v = validatedFlag ? std::optional<bool>(value) : std::nullopt;
    const std::optional<bool> t = validatedFlag ? std::nullopt : std::optional<bool>(value);
    // Finds the row anew on each call, since a load between showing and taking back may have
    // replaced the rows. A contact that is no longer there is passed over.
    const std::function<void(bool)> setTo = [this, companyNumber, email, validatedFlag](bool on) {
        if (CompanyContactRow* row = findRow(companyNumber, email)) {
            (validatedFlag ? row->validated : row->targetProspect) = on;
            touch();
        }
    };
    WriteSteps steps;
    steps.show = [this, setTo, value] {
        // Raised before the row changes, so a quiet read already under way is dropped and cannot
        // paint the old value over the new one.
        ++m_writes;
        setTo(value);
    };
    steps.send = [repo, companyNumber, email, v, t](WriteTicket ticket) {
        return sendFlags(ticket, repo, companyNumber, email, v, t);
    };
    steps.takeBack = [setTo, value] { setTo(!value); };
    // Unanswered, the chip stays as set until a read shows what the server holds.
    steps.reread = [this] { return rereadQuietly(); };
    steps.words = WriteWords{u"Couldn’t update"_s, u"the change"_s, u"saved"_s, false, QString()};
    const SayText say = sayHere();
    co_await runWrite(this, say, std::move(steps));
    // The controller may have been deleted during the write, so members and signals are used only
    // after this test.
    if (self) emit actionFinished();
}

// Puts a contact into a list or takes it out, whichever is the opposite of what its row shows now.
QCoro::Task<void> CompanyContactsController::toggleList(QString companyNumber, QString email, qint64 listId) {
    const QPointer<CompanyContactsController> self(this);
    const QPointer<ContactListsRepository> repo = m_repo;
    const CompanyContactRow* row = findRow(companyNumber, email);
    // Fixed once, before anything changes: showing, sending and taking back all follow from it, so
    // they agree even if the rows are replaced meanwhile. A contact that is not found counts as
    // outside the list, so it is added.
    const bool wasIn = row && row->listIds.contains(listId);
    const std::function<void(bool)> setIn = [this, companyNumber, email, listId](bool in) {
        CompanyContactRow* r = findRow(companyNumber, email);
        if (!r) return;
        QList<qint64> ids;  // always a new list in place of the old one
        // The id is dropped first and then appended if wanted, so it cannot appear twice. From 3,
        // 7, taking 7 out leaves 3, and putting 9 in gives 3, 7, 9.
        for (qint64 id : r->listIds)
            if (id != listId) ids.append(id);
        if (in) ids.append(listId);
        r->listIds = ids;
        touch();
    };
    WriteSteps steps;
    steps.show = [this, setIn, wasIn] {
        ++m_writes;
        setIn(!wasIn);
    };
    steps.send = [repo, listId, companyNumber, email, wasIn](WriteTicket ticket) {
        return sendMembership(ticket, repo, listId, companyNumber, email, !wasIn);
    };
    steps.takeBack = [setIn, wasIn] { setIn(wasIn); };
    // Unanswered, the tick stays as set until a read shows the truth; a second press sends the
    // other way, so there is nothing to look for first.
    steps.reread = [this] { return rereadQuietly(); };
    steps.words = WriteWords{u"Couldn’t update list"_s, u"the change"_s, u"saved"_s, false, QString()};
    const SayText say = sayHere();
    co_await runWrite(this, say, std::move(steps));
    if (self) emit actionFinished();
}

// Creates a list and puts one contact in it, as a single write with a single outcome. A blank name
// ends it without a signal. After success the lists are read again and the new id is added to the
// contact's row.
QCoro::Task<void> CompanyContactsController::createListThenAdd(QString companyNumber, QString email,
                                                               QString name) {
    const QPointer<CompanyContactsController> self(this);
    const QPointer<ContactListsRepository> repo = m_repo;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) co_return;
    // Name, company and address together mark the attempt, so the same name for another contact
    // counts as a different one.
    const QString key = typedKey({trimmed, companyNumber, email});
    // Asked before the write starts: steps.show enters this same key as maybe sent, and asked
    // later the answer would reflect this attempt and not an earlier one.
    const bool look = m_unanswered.wentOut(key);
    // Shared by the steps and the code after them: whichever of `find` and `write` runs fills in
    // the id, which is then put on the row.
    auto listId = std::make_shared<qint64>(0);
    // An earlier unanswered create is found by the list's name and the contact in it.
    std::function<QCoro::Task<bool>()> find = [repo, trimmed, companyNumber, email, listId]() -> QCoro::Task<bool> {
        if (!repo) throw ApiException(0, u"The contact lists are no longer available."_s);
        const QList<ContactList> all = co_await repo->all();
        // Takes the first list whose name is exactly the trimmed one.
        const auto made = std::find_if(all.cbegin(), all.cend(), [&](const ContactList& l) { return l.name == trimmed; });
        if (made == all.cend()) co_return false;
        *listId = made->listId;
        // Tested again after each wait, as the repository may have gone in the meantime.
        if (!repo) throw ApiException(0, u"The contact lists are no longer available."_s);
        const QList<ContactListMember> members = co_await repo->members(*listId);
        // The name alone does not prove the earlier attempt went through: the contact must be in
        // the list too. Addresses are compared here without regard to letter case, unlike in
        // findRow.
        co_return std::any_of(members.cbegin(), members.cend(), [&](const ContactListMember& m) {
            return m.companyNumber == companyNumber && m.email.compare(email, Qt::CaseInsensitive) == 0;
        });
    };
    // The order matters: adding the member needs the id that the create returns. The lambda is
    // itself the coroutine and its captures live in the function object, so that object must
    // outlast the task.
    std::function<QCoro::Task<void>(WriteTicket)> write = [repo, trimmed, companyNumber, email,
                                                           listId](WriteTicket ticket) -> QCoro::Task<void> {
        if (!repo) throw ApiException(0, u"The contact lists are no longer available."_s);
        *listId = co_await repo->create(ticket, trimmed);
        if (!repo) throw ApiException(0, u"The contact lists are no longer available."_s);
        co_await repo->addMember(ticket, *listId, companyNumber, email);
    };
    auto outcome = std::make_shared<CreateOutcome>(CreateOutcome::made);
    WriteSteps steps;
    // Remembered as sent until it is known to be done: a later "New list" starts with the name,
    // and sending it again looks for it first.
    steps.show = [this, key] { (void)m_unanswered.settle(key, CreateOutcome::maybeSent); };
    steps.send = createThroughRunner(look, std::move(find), std::move(write), outcome);
    steps.takeBack = [this] { m_unanswered.forget(); };
    steps.reread = [this] { return rereadQuietly(); };
    // Replaces the "maybe sent" mark with the real outcome, and passes on the text this gives, if
    // there is one.
    steps.onDone = [this, key, outcome] {
        const QString said = m_unanswered.settle(key, *outcome);
        if (!said.isEmpty()) emit message(said);
    };
    steps.words = WriteWords{u"Couldn’t create the list"_s, u"the list"_s, u"sent"_s, true, QString()};
    const SayText say = sayHere();
    const WriteOutcome sent = co_await runWrite(this, say, std::move(steps));
    if (!self) co_return;
    if (sent == WriteOutcome::done) {
        // Read before the row is touched, so the new list's name is normally known by the time the
        // row carries its id.
        const QList<ContactList> lists = co_await freshLists(repo);
        if (!self) co_return;
        if (!lists.isEmpty()) m_lists = lists;
        // Looked up only now, after the last wait, because a read in between may have replaced the
        // rows.
        if (CompanyContactRow* r = findRow(companyNumber, email)) {
            QList<qint64> ids = r->listIds;
            // Those reads may already have brought the membership, so the id is added only when it
            // is missing.
            if (!ids.contains(*listId)) ids.append(*listId);
            r->listIds = ids;
        }
        touch();
    }
    // Sent for failed writes as well, so a screen waiting for the end of the action is not left
    // waiting.
    emit actionFinished();
}

// Creates a list without putting a contact in it and returns it, or none when the name is blank,
// the write did not finish as done, or the controller is gone. Here the name alone marks the
// attempt, so an earlier unanswered create is looked for by name only.
QCoro::Task<std::optional<ContactList>> CompanyContactsController::createList(QString name) {
    const QPointer<CompanyContactsController> self(this);
    const QPointer<ContactListsRepository> repo = m_repo;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) co_return std::nullopt;
    const bool look = m_unanswered.wentOut(trimmed);
    auto listId = std::make_shared<qint64>(0);
    std::function<QCoro::Task<bool>()> find = [repo, trimmed, listId]() -> QCoro::Task<bool> {
        if (!repo) throw ApiException(0, u"The contact lists are no longer available."_s);
        const QList<ContactList> all = co_await repo->all();
        for (const ContactList& l : all)
            if (l.name == trimmed) {
                *listId = l.listId;
                co_return true;
            }
        co_return false;
    };
    std::function<QCoro::Task<void>(WriteTicket)> write = [repo, trimmed,
                                                           listId](WriteTicket ticket) -> QCoro::Task<void> {
        if (!repo) throw ApiException(0, u"The contact lists are no longer available."_s);
        *listId = co_await repo->create(ticket, trimmed);
    };
    auto outcome = std::make_shared<CreateOutcome>(CreateOutcome::made);
    WriteSteps steps;
    steps.show = [this, trimmed] { (void)m_unanswered.settle(trimmed, CreateOutcome::maybeSent); };
    steps.send = createThroughRunner(look, std::move(find), std::move(write), outcome);
    steps.takeBack = [this] { m_unanswered.forget(); };
    steps.reread = [this] { return rereadQuietly(); };
    steps.onDone = [this, trimmed, outcome] {
        const QString said = m_unanswered.settle(trimmed, *outcome);
        if (!said.isEmpty()) emit message(said);
    };
    steps.words = WriteWords{u"Couldn’t create the list"_s, u"the list"_s, u"sent"_s, true, QString()};
    const SayText say = sayHere();
    const WriteOutcome sent = co_await runWrite(this, say, std::move(steps));
    if (!self || sent != WriteOutcome::done) co_return std::nullopt;
    const QList<ContactList> lists = co_await freshLists(repo);
    if (!self) co_return std::nullopt;
    if (!lists.isEmpty()) m_lists = lists;
    // The server's own entry is preferred. If the read failed or does not hold the id, an entry is
    // made from the id and the name, so a finished create still gives the caller a list to use.
    for (const ContactList& l : m_lists)
        if (l.listId == *listId) co_return l;
    co_return ContactList::withId(*listId, trimmed);
}

// ---- Bulk writes ----

QCoro::Task<void> CompanyContactsController::bulkSetFlags(BulkFlag flag) {
    const QPointer<CompanyContactsController> self(this);
    const QPointer<ContactListsRepository> repo = m_repo;
    // Copied before the first wait, as the selection may change during the run. Position i means
    // the same contact in `keys`, in `refs` and in the outcome's numbers.
    const QStringList keys = m_selection;
    const QList<ContactRef> refs = selectedRefs();
    if (refs.isEmpty()) co_return;
    // Splits the choice into which flag and which value: markTarget gives validatedFlag false and
    // value true, so v is empty and t is true.
    const bool validatedFlag = flag == BulkFlag::markValidated || flag == BulkFlag::clearValidated;
    const bool value = flag == BulkFlag::markValidated || flag == BulkFlag::markTarget;
    const std::optional<bool> v = validatedFlag ? std::optional<bool>(value) : std::nullopt;
    const std::optional<bool> t = validatedFlag ? std::nullopt : std::optional<bool>(value);
    // Indexed by the enum's number, so the words must stay in the order in which BulkFlag declares
    // its values.
    static const QString words[] = {u"Validated"_s, u"cleared Validated"_s, u"Target prospect"_s,
                                    u"cleared Target prospect"_s};
    const QString word = words[int(flag)];
    // Raised once for the whole run, so a quiet read begun earlier cannot overwrite its results.
    ++m_writes;
    BulkWriteSteps steps;
    steps.count = int(refs.size());
    steps.send = [repo, refs, v, t](int i, WriteTicket ticket) {
        return sendFlags(ticket, repo, refs.at(i).companyNumber, refs.at(i).email, v, t);
    };
    steps.reread = [this] { return rereadQuietly(); };
    steps.one = u"contact"_s;
    steps.many = u"contacts"_s;
    steps.done = u"saved"_s;
    // The runner's count is said when something did not go; all done, the summary says what was set.
    const auto said = std::make_shared<QString>();
    const SayText keep = [said](const QString& text) { *said = text; };
    const BulkWriteOutcome outcome = co_await runBulkWrite(this, keep, std::move(steps));
    if (!self) co_return;
    // Changes the rows without announcing it; both ways out of this method call touch() soon
    // after.
    for (int i : outcome.saved)
        if (CompanyContactRow* row = findRow(refs.at(i).companyNumber, refs.at(i).email))
            (validatedFlag ? row->validated : row->targetProspect) = value;
    if (outcome.allDone()) {
        emit message(u"Set "_s + word + u" on "_s + countOf(outcome.saved.size(), u"contact", u"contacts") +
                     u"."_s);
        co_await endBulk();
        co_return;
    }
    emit message(*said);
    co_await keepUnsentSelected(keys, outcome);
}

// The list is taken by value, since its name is needed for the message after the run, when m_lists
// may have been replaced.
QCoro::Task<void> CompanyContactsController::bulkAddToList(ContactList list) {
    const QPointer<CompanyContactsController> self(this);
    const QPointer<ContactListsRepository> repo = m_repo;
    const QStringList keys = m_selection;
    const QList<ContactRef> refs = selectedRefs();
    if (refs.isEmpty()) co_return;
    const qint64 listId = list.listId;
    ++m_writes;
    BulkWriteSteps steps;
    steps.count = int(refs.size());
    steps.send = [repo, refs, listId](int i, WriteTicket ticket) {
        return sendMembership(ticket, repo, listId, refs.at(i).companyNumber, refs.at(i).email, true);
    };
    steps.reread = [this] { return rereadQuietly(); };
    steps.one = u"contact"_s;
    steps.many = u"contacts"_s;
    steps.done = u"added"_s;
    const auto said = std::make_shared<QString>();
    const SayText keep = [said](const QString& text) { *said = text; };
    const BulkWriteOutcome outcome = co_await runBulkWrite(this, keep, std::move(steps));
    if (!self) co_return;
    // A contact whose row already holds the id is left alone, so the list cannot appear twice on
    // it.
    for (int i : outcome.saved)
        if (CompanyContactRow* row = findRow(refs.at(i).companyNumber, refs.at(i).email);
            row && !row->listIds.contains(listId)) {
            QList<qint64> ids = row->listIds;
            ids.append(listId);
            row->listIds = ids;
        }
    if (outcome.allDone()) {
        emit message(u"Added "_s + countOf(outcome.saved.size(), u"contact", u"contacts") + u" to “"_s +
                     list.name + u"”."_s);
        co_await endBulk();
        co_return;
    }
    emit message(*said);
    co_await keepUnsentSelected(keys, outcome);
}

// Leaves selection mode after a run in which everything was saved. touch() shows the changed rows
// at once, and the load then replaces them with what the server holds; actionFinished waits for
// that load.
QCoro::Task<void> CompanyContactsController::endBulk() {
    const QPointer<CompanyContactsController> self(this);
    m_selecting = false;
    m_selection.clear();
    m_selected.clear();
    touch();
    co_await load();
    if (self) emit actionFinished();
}

// Takes the keys by value because m_selection is replaced below. With keys a, b, c, d where
// position 0 was saved, 1 went unanswered and 2 and 3 were not sent, b, c and d stay selected in
// that order.
QCoro::Task<void> CompanyContactsController::keepUnsentSelected(QStringList keys, BulkWriteOutcome outcome) {
    const QPointer<CompanyContactsController> self(this);
    // The contact left unanswered and those never sent stay selected for another press (sending
    // one again does no harm); the saved ones leave the selection.
    QStringList left;
    for (int i = 0; i < keys.size(); ++i)
        if (outcome.maybeSaved.contains(i) || outcome.notSent.contains(i)) left.append(keys.at(i));
    // Set again because selection mode may have been left during the run; the remaining contacts
    // could otherwise not be seen as selected.
    m_selecting = true;
    m_selection = left;
    // Rebuilt from the ordered list, so the two forms of the selection agree.
    m_selected = QSet<QString>(left.cbegin(), left.cend());
    touch();
    // Refused, the server answered: what it holds is read now. Unanswered, the runner reads it
    // once the server answers.
    if (outcome.refused) (void)co_await rereadQuietly();
    if (self) emit actionFinished();
}

}  // namespace kelvanto

#include "moc_company_contacts_controller.cpp"
