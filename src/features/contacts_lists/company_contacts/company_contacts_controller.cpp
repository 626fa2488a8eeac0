#include "features/contacts_lists/company_contacts/company_contacts_controller.h"

#include "core/api/api_exception.h"
#include "core/api/outcome_unknown.h"
#include "core/api/write_failure.h"
#include "core/diagnostics/failure_detail.h"
#include "core/util/plural.h"
#include "core/widgets/reread_when_back.h"
#include "features/contacts_lists/data/contact_lists_repository.h"

#include <QCoro/QCoroTask>

#include <algorithm>
#include <functional>
#include <memory>

namespace kelvanto {

namespace {

using namespace Qt::StringLiterals;

}  // namespace

CompanyContactsController::CompanyContactsController(ContactListsRepository& repository, QObject* parent)
    : QObject(parent), m_repo(&repository) {}

QString CompanyContactsController::listName(qint64 listId) const {
    for (const ContactList& l : m_lists)
        if (l.listId == listId) return l.name;
    return u"List "_s + QString::number(listId);
}

void CompanyContactsController::setFilter(const CompanyContactsFilter& filter) {
    if (filter == m_filter) return;
    m_filter = filter;
    touch();
}

const QList<CompanyWithContacts>& CompanyContactsController::filtered() const {
    if (m_filteredStale) {
        m_filtered = m_companies ? m_filter.apply(*m_companies) : QList<CompanyWithContacts>();
        m_visibleContacts = 0;
        for (const CompanyWithContacts& c : m_filtered) m_visibleContacts += int(c.contacts.size());
        m_filteredStale = false;
    }
    return m_filtered;
}

int CompanyContactsController::visibleContacts() const {
    (void)filtered();
    return m_visibleContacts;
}

void CompanyContactsController::touch() {
    m_filteredStale = true;
    emit changed();
}

// ---- Selection ----

QString CompanyContactsController::keyOf(const QString& companyNumber, const QString& email) {
    return companyNumber + u'|' + email;
}

ContactRef CompanyContactsController::refOf(const QString& key) {
    // Company numbers hold no "|", so an address holding one comes back whole.
    const qsizetype bar = key.indexOf(u'|');
    if (bar < 0) return {key, QString()};
    return {key.left(bar), key.mid(bar + 1)};
}

void CompanyContactsController::toggleSelecting() {
    m_selecting = !m_selecting;
    m_selection.clear();
    m_selected.clear();
    emit changed();
}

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

std::optional<bool> CompanyContactsController::selectionState(const QStringList& keys) const {
    qsizetype n = 0;
    for (const QString& k : keys) n += m_selected.contains(k) ? 1 : 0;
    if (n == 0) return false;
    if (n == keys.size()) return true;
    return std::nullopt;
}

void CompanyContactsController::toggleAll(const QStringList& keys) {
    if (keys.isEmpty()) return;
    const bool clear = selectionState(keys) == std::optional<bool>(true);
    for (const QString& k : keys) {
        if (clear && m_selected.remove(k)) m_selection.removeOne(k);
        if (!clear && !m_selected.contains(k)) {
            m_selected.insert(k);
            m_selection.append(k);
        }
    }
    emit changed();
}

QList<ContactRef> CompanyContactsController::selectedRefs() const {
    QList<ContactRef> refs;
    refs.reserve(m_selection.size());
    for (const QString& k : m_selection) refs.append(refOf(k));
    return refs;
}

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
    const int generation = ++m_generation;
    m_loading = true;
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
        try {
            lists = co_await std::move(listsTask);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (!self || generation != m_generation) co_return;
    if (failure) {
        m_error = failure;
    } else {
        m_companies = std::move(companies);
        m_lists = std::move(lists);
    }
    m_loading = false;
    touch();
    emit loadFinished();
}

void CompanyContactsController::rereadWhenBack() {
    RereadWhenBack::of(this, [this] { return rereadQuietly(); })->arm();
}

QCoro::Task<bool> CompanyContactsController::rereadQuietly() {
    const QPointer<CompanyContactsController> self(this);
    const QPointer<ContactListsRepository> repo = m_repo;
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
    if (writes != m_writes) co_return false;
    m_companies = std::move(companies);
    m_lists = std::move(lists);
    m_error = nullptr;
    touch();
    co_return true;
}

// ---- Single-contact writes ----

QCoro::Task<void> CompanyContactsController::setValidated(QString companyNumber, QString email, bool value) {
    return setFlag(std::move(companyNumber), std::move(email), true, value);
}

QCoro::Task<void> CompanyContactsController::setTargetProspect(QString companyNumber, QString email,
                                                               bool value) {
    return setFlag(std::move(companyNumber), std::move(email), false, value);
}

QCoro::Task<void> CompanyContactsController::setFlag(QString companyNumber, QString email, bool validatedFlag,
                                                     bool value) {
    const QPointer<CompanyContactsController> self(this);
    const QPointer<ContactListsRepository> repo = m_repo;
    if (CompanyContactRow* row = findRow(companyNumber, email)) {
        (validatedFlag ? row->validated : row->targetProspect) = value;
        touch();
    }
    ++m_writes;
    try {
        if (!repo) throw ApiException(0, u"The contact lists are no longer available."_s);
        const std::optional<bool> v = validatedFlag ? std::optional<bool>(value) : std::nullopt;
        const std::optional<bool> t = validatedFlag ? std::nullopt : std::optional<bool>(value);
        co_await repo->setFlags(companyNumber, email, v, t);
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        const WriteFailure failure(thrown, u"Couldn’t update: "_s + failureDetail(thrown), u"the change"_s,
                                   u"saved"_s);
        if (!self) co_return;
        emit message(failure.text());
        if (failure.mayHaveArrived()) {
            // It may have been saved: the chip stays as set until a read shows what the server holds.
            rereadWhenBack();
        } else if (CompanyContactRow* row = findRow(companyNumber, email)) {
            (validatedFlag ? row->validated : row->targetProspect) = !value;
            touch();
        }
    }
    if (!self) co_return;
    emit actionFinished();
}

QCoro::Task<void> CompanyContactsController::toggleList(QString companyNumber, QString email, qint64 listId) {
    const QPointer<CompanyContactsController> self(this);
    const QPointer<ContactListsRepository> repo = m_repo;
    CompanyContactRow* row = findRow(companyNumber, email);
    const bool wasIn = row && row->listIds.contains(listId);
    auto apply = [&](bool in) {
        CompanyContactRow* r = findRow(companyNumber, email);
        if (!r) return;
        QList<qint64> ids;  // always a new list in place of the old one
        for (qint64 id : r->listIds)
            if (id != listId) ids.append(id);
        if (in) ids.append(listId);
        r->listIds = ids;
        touch();
    };
    apply(!wasIn);
    ++m_writes;
    try {
        if (!repo) throw ApiException(0, u"The contact lists are no longer available."_s);
        if (wasIn)
            co_await repo->removeMember(listId, companyNumber, email);
        else
            co_await repo->addMember(listId, companyNumber, email);
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        const WriteFailure failure(thrown, u"Couldn’t update list: "_s + failureDetail(thrown), u"the change"_s,
                                   u"saved"_s);
        if (!self) co_return;
        emit message(failure.text());
        // Unanswered: the tick stays as set, as the server may have it, until a read shows the
        // truth; a second press sends the other way, so there is nothing to look for first.
        if (failure.mayHaveArrived())
            rereadWhenBack();
        else
            apply(wasIn);
    }
    if (!self) co_return;
    emit actionFinished();
}

QCoro::Task<void> CompanyContactsController::createListThenAdd(QString companyNumber, QString email,
                                                               QString name) {
    const QPointer<CompanyContactsController> self(this);
    const QPointer<ContactListsRepository> repo = m_repo;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) co_return;
    const QString key = typedKey({trimmed, companyNumber, email});
    const bool look = m_unanswered.wentOut(key);
    auto listId = std::make_shared<qint64>(0);
    // An earlier unanswered create is found by the list's name and the contact in it.
    std::function<QCoro::Task<bool>()> find = [repo, trimmed, companyNumber, email, listId]() -> QCoro::Task<bool> {
        if (!repo) throw ApiException(0, u"The contact lists are no longer available."_s);
        const QList<ContactList> all = co_await repo->all();
        const auto made = std::find_if(all.cbegin(), all.cend(), [&](const ContactList& l) { return l.name == trimmed; });
        if (made == all.cend()) co_return false;
        *listId = made->listId;
        if (!repo) throw ApiException(0, u"The contact lists are no longer available."_s);
        const QList<ContactListMember> members = co_await repo->members(*listId);
        co_return std::any_of(members.cbegin(), members.cend(), [&](const ContactListMember& m) {
            return m.companyNumber == companyNumber && m.email.compare(email, Qt::CaseInsensitive) == 0;
        });
    };
    std::function<QCoro::Task<void>()> write = [repo, trimmed, companyNumber, email, listId]() -> QCoro::Task<void> {
        if (!repo) throw ApiException(0, u"The contact lists are no longer available."_s);
        *listId = co_await repo->create(trimmed);
        if (!repo) throw ApiException(0, u"The contact lists are no longer available."_s);
        co_await repo->addMember(*listId, companyNumber, email);
    };
    std::optional<CreateOutcome> outcome;
    std::exception_ptr failure;
    QList<ContactList> lists;
    try {
        outcome = co_await createUnlessArrived(look, std::move(find), std::move(write));
        if (UnansweredCreate::isDone(*outcome)) {
            if (!repo) throw ApiException(0, u"The contact lists are no longer available."_s);
            lists = co_await repo->all();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        m_unanswered.forget();
        emit message(u"Couldn’t create the list: "_s + failureDetail(failure));
    } else {
        const QString said = m_unanswered.settle(key, *outcome);
        if (!said.isEmpty()) emit message(said);
        if (UnansweredCreate::isDone(*outcome)) {
            m_lists = lists;
            if (CompanyContactRow* r = findRow(companyNumber, email)) {
                QList<qint64> ids = r->listIds;
                ids.append(*listId);
                r->listIds = ids;
            }
            touch();
        }
    }
    emit actionFinished();
}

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
    std::function<QCoro::Task<void>()> write = [repo, trimmed, listId]() -> QCoro::Task<void> {
        if (!repo) throw ApiException(0, u"The contact lists are no longer available."_s);
        *listId = co_await repo->create(trimmed);
    };
    std::optional<CreateOutcome> outcome;
    std::exception_ptr failure;
    QList<ContactList> lists;
    try {
        outcome = co_await createUnlessArrived(look, std::move(find), std::move(write));
        if (UnansweredCreate::isDone(*outcome)) {
            if (!repo) throw ApiException(0, u"The contact lists are no longer available."_s);
            lists = co_await repo->all();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return std::nullopt;
    if (failure) {
        m_unanswered.forget();
        emit message(u"Couldn’t create the list: "_s + failureDetail(failure));
        co_return std::nullopt;
    }
    const QString said = m_unanswered.settle(trimmed, *outcome);
    if (!said.isEmpty()) emit message(said);
    if (!UnansweredCreate::isDone(*outcome)) co_return std::nullopt;
    m_lists = lists;
    for (const ContactList& l : m_lists)
        if (l.listId == *listId) co_return l;
    co_return ContactList::withId(*listId, trimmed);
}

// ---- Bulk writes ----

QCoro::Task<void> CompanyContactsController::bulkSetFlags(BulkFlag flag) {
    const QPointer<CompanyContactsController> self(this);
    const QPointer<ContactListsRepository> repo = m_repo;
    const QList<ContactRef> refs = selectedRefs();
    if (refs.isEmpty()) co_return;
    const bool validatedFlag = flag == BulkFlag::markValidated || flag == BulkFlag::clearValidated;
    const bool value = flag == BulkFlag::markValidated || flag == BulkFlag::markTarget;
    static const QString words[] = {u"Validated"_s, u"cleared Validated"_s, u"Target prospect"_s,
                                    u"cleared Target prospect"_s};
    const QString word = words[int(flag)];
    int done = 0;
    ++m_writes;
    for (const ContactRef& ref : refs) {
        try {
            if (!repo) throw ApiException(0, u"The contact lists are no longer available."_s);
            const std::optional<bool> v = validatedFlag ? std::optional<bool>(value) : std::nullopt;
            const std::optional<bool> t = validatedFlag ? std::nullopt : std::optional<bool>(value);
            co_await repo->setFlags(ref.companyNumber, ref.email, v, t);
        } catch (...) {
            const std::exception_ptr thrown = std::current_exception();
            const WriteFailure failure(thrown, u"Updated "_s + QString::number(done) + u", then failed: "_s +
                                                   failureDetail(thrown),
                                       u"the changes"_s, u"saved"_s);
            if (!self) co_return;
            emit message(failure.text());
            if (failure.mayHaveArrived()) {
                // It may have been saved: the selection stays for another press (sending it again
                // does no harm), and a read once the server answers shows what it holds.
                rereadWhenBack();
                emit actionFinished();
                co_return;
            }
            break;
        }
        if (!self) co_return;
        ++done;
    }
    if (!self) co_return;
    emit message(u"Set "_s + word + u" on "_s + countOf(done, u"contact", u"contacts") + u"."_s);
    m_selecting = false;
    m_selection.clear();
    m_selected.clear();
    emit changed();
    co_await load();
    if (self) emit actionFinished();
}

QCoro::Task<void> CompanyContactsController::bulkAddToList(ContactList list) {
    const QPointer<CompanyContactsController> self(this);
    const QPointer<ContactListsRepository> repo = m_repo;
    const QList<ContactRef> refs = selectedRefs();
    if (refs.isEmpty()) co_return;
    int done = 0;
    ++m_writes;
    for (const ContactRef& ref : refs) {
        try {
            if (!repo) throw ApiException(0, u"The contact lists are no longer available."_s);
            co_await repo->addMember(list.listId, ref.companyNumber, ref.email);
        } catch (...) {
            const std::exception_ptr thrown = std::current_exception();
            const WriteFailure failure(thrown, u"Added "_s + QString::number(done) + u", then failed: "_s +
                                                   failureDetail(thrown),
                                       u"the additions"_s, u"saved"_s);
            if (!self) co_return;
            emit message(failure.text());
            if (failure.mayHaveArrived()) {
                // It may have been saved: the selection stays for another press (sending it again
                // does no harm), and a read once the server answers shows what it holds.
                rereadWhenBack();
                emit actionFinished();
                co_return;
            }
            break;
        }
        if (!self) co_return;
        ++done;
    }
    if (!self) co_return;
    emit message(u"Added "_s + countOf(done, u"contact", u"contacts") + u" to “"_s + list.name + u"”."_s);
    m_selecting = false;
    m_selection.clear();
    m_selected.clear();
    emit changed();
    co_await load();
    if (self) emit actionFinished();
}

}  // namespace kelvanto

#include "moc_company_contacts_controller.cpp"
