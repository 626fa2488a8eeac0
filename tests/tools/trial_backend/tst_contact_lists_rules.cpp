// The trial backend's contact lists: the seeded companies and lists read through the real service,
// and flag, membership and list writes that later reads show.
#include "await_task.h"
#include "fake_backend.h"
#include "rules/trial_rules.h"
#include "trial_store.h"
#include "write_ticket_for_tests.h"

#include "core/api/api_client.h"
#include "core/diagnostics/error_log.h"
#include "features/contacts_lists/data/contact_lists_repository.h"

#include <QDir>
#include <QtTest>

#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

// Starts a seeded backend for each test, reads its contact lists through ContactListsRepository,
// and confirms each write by asking for the data again. Calls run from the repository through the
// ApiClient to the FakeBackend, whose answers come from the TrialStore and the installed rules.
// The two lookup helpers work on lists already fetched. This one returns a pointer into the list
// it is given, or null when number and email match no row, so the list must be a named variable
// that outlives the pointer.
const CompanyContactRow* find(const QList<CompanyWithContacts>& companies, const QString& number,
                              const QString& email) {
    for (const CompanyWithContacts& c : companies)
        if (c.companyNumber == number)
            for (const CompanyContactRow& r : c.contacts)
                if (r.email == email) return &r;
    return nullptr;
}

// Gives -1 for an absent list, so a missing list can't be mistaken for an empty one with count 0.
qint64 countOf(const QList<ContactList>& lists, qint64 id) {
    for (const ContactList& l : lists)
        if (l.listId == id) return l.count;
    return -1;
}

}  // namespace

class TstContactListsRules : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    // Built on a reference to the backend above, so it must be destroyed first; both the member
    // order and cleanup() see to that.
    std::unique_ptr<trial::TrialStore> m_store;
    std::unique_ptr<ApiClient> m_api;

private slots:
    void init() {
        // The log is shared by the whole process. Emptying it here makes the isEmpty() checks at
        // the end of a test speak for that test alone.
        ErrorLog::resetForTests();
        m_backend = std::make_unique<FakeBackend>();
        m_store = std::make_unique<trial::TrialStore>(*m_backend);
        QString error;
        QVERIFY2(m_store->addSeedFolder(QDir(QStringLiteral(KELVANTO_TRIAL_SEED)), &error) > 0,
                 qPrintable(error));
        // Runs before each test function, so writes don't carry over: a list made in
        // aNewListCanBeJoined would otherwise turn the 5 lists expected by theSeedReadsWhole into
        // 6.
        trial::installTrialRules(*m_store);
        QVERIFY(m_backend->start());
        m_api = std::make_unique<ApiClient>(ApiClientOptions{m_backend->baseUrl()});
    }
    void cleanup() {
        // Reverse of the order in init(): the client goes before the server it calls, and the
        // store before the backend it refers to.
        m_api.reset();
        m_store.reset();
        m_backend.reset();
    }

    void theSeedReadsWhole() {
        ContactListsRepository repo(*m_api);
        const QList<CompanyWithContacts> companies = awaitTask(repo.companiesWithContacts());
        QVERIFY(companies.size() >= 60);
        const QList<ContactList> lists = awaitTask(repo.all());
        QCOMPARE(lists.size(), 5);
        QCOMPARE(std::count_if(lists.begin(), lists.end(), [](const ContactList& l) { return l.system; }), 1);
        QVERIFY(ErrorLog::instance().entries().isEmpty());
    }

    void flagsAndMembershipsAreKept() {
        ContactListsRepository repo(*m_api);
        const QString number = u"09876543"_s;
        const QString email = u"grace.okafor@harbourlaneanalytics.example"_s;
        const QList<CompanyWithContacts> before = awaitTask(repo.companiesWithContacts());
        const CompanyContactRow* grace = find(before, number, email);
        QVERIFY(grace);
        // Writing the opposite of the seeded value guarantees a real change: if the seed says
        // false, true is written and true must come back.
        const bool wasValidated = grace->validated;
        const qint64 tradeShow = countOf(awaitTask(repo.all()), 4);

        awaitTask(repo.setFlags(testTicket(), number, email, !wasValidated));
        awaitTask(repo.addMember(testTicket(), 4, number, email));
        QList<CompanyWithContacts> after = awaitTask(repo.companiesWithContacts());
        QCOMPARE(find(after, number, email)->validated, !wasValidated);
        QVERIFY(find(after, number, email)->listIds.contains(4));
        // The count is compared with the one read before the write, so the seed may change freely:
        // 7 members must become 8 here and 7 again after the removal.
        QCOMPARE(countOf(awaitTask(repo.all()), 4), tradeShow + 1);
        // A second way to the same membership: list names keyed by email for one company, which
        // also ties id 4 to its name.
        QVERIFY(awaitTask(repo.listsForCompany(number)).value(email).contains(u"Trade show 2025"_s));

        awaitTask(repo.removeMember(testTicket(), 4, number, email));
        after = awaitTask(repo.companiesWithContacts());
        QVERIFY(!find(after, number, email)->listIds.contains(4));
        QCOMPARE(countOf(awaitTask(repo.all()), 4), tradeShow);
    }

    void aNewListCanBeJoined() {
        ContactListsRepository repo(*m_api);
        const qint64 id = awaitTask(repo.create(testTicket(), u"Hot leads"_s));
        // The new id must lie above 5, the highest list id used in these tests, so the count read
        // below can't belong to a seeded list.
        QVERIFY(id > 5);
        awaitTask(
            repo.addMember(testTicket(), id, u"09876543"_s, u"grace.okafor@harbourlaneanalytics.example"_s));
        QCOMPARE(countOf(awaitTask(repo.all()), id), 1);
    }

    void membersBindingsAndImportsAreKept() {
        ContactListsRepository repo(*m_api);
        // A list's members are the contacts holding it; the system list holds every contact.
        const QList<ContactListMember> finance = awaitTask(repo.members(2));
        QVERIFY(!finance.isEmpty());
        qsizetype everyone = 0;
        for (const CompanyWithContacts& c : awaitTask(repo.companiesWithContacts()))
            everyone += c.contacts.size();
        // The sum counts contact rows per company, so somebody listed under two companies adds 2,
        // and the system list must count in the same way.
        QCOMPARE(awaitTask(repo.members(5)).size(), everyone);

        // A bulk removal takes every member given out of the list.
        const QList<ContactListMember> two = finance.mid(0, 2);
        awaitTask(repo.bulkRemoveMembers(testTicket(), 2, two));
        // Needs at least two seeded members in list 2. mid() stops at the end of the list, so with
        // one member only one would be removed and the expected size would be -1.
        QCOMPARE(awaitTask(repo.members(2)).size(), finance.size() - 2);

        // Binding and clearing an unsubscribe group shows on the list.
        const auto listOf = [&](qint64 id) {
            for (const ContactList& l : awaitTask(repo.all()))
                if (l.listId == id) return l;
            return ContactList{};
        };
        // The seed must bind list 3 to a group, or clearing it below would prove nothing.
        QCOMPARE(listOf(3).unsubGroupName, std::optional<QString>(u"Newsletter"_s));
        awaitTask(repo.setListUnsubGroup(testTicket(), 2, 2));
        QCOMPARE(listOf(2).unsubGroupName, std::optional<QString>(u"Events & webinars"_s));
        awaitTask(repo.setListUnsubGroup(testTicket(), 3, std::nullopt));
        QCOMPARE(listOf(3).unsubGroupId, std::nullopt);
        QCOMPARE(awaitTask(repo.unsubGroups()).size(), 4);

        // An import matches by domain, adds the new person to the company and the list.
        QList<ImportContactEntry> entries{
            ImportContactEntry{u"priya.shah@harbourlaneanalytics.example"_s, u"Priya"_s, {}, {}, {}},
            ImportContactEntry{u"who@unheard-of.example"_s, {}, {}, {}, {}}};
        const ContactImportResult result =
            awaitTask(repo.importContacts(testTicket(), entries, true, true, 4));
        // The first address shares its domain with a seeded contact of company 09876543, so it
        // matches although the person is new; the second domain belongs to no company and comes
        // back as unmatched.
        QCOMPARE(result.matched.size(), 1);
        QCOMPARE(result.matched[0].companyNumber, u"09876543"_s);
        QCOMPARE(result.unmatched, QStringList{u"who@unheard-of.example"_s});
        const QList<CompanyWithContacts> after = awaitTask(repo.companiesWithContacts());
        QVERIFY(find(after, u"09876543"_s, u"priya.shah@harbourlaneanalytics.example"_s));
        bool inList = false;
        for (const ContactListMember& m : awaitTask(repo.members(4)))
            inList = inList || m.email == u"priya.shah@harbourlaneanalytics.example"_s;
        QVERIFY(inList);
        QVERIFY(ErrorLog::instance().entries().isEmpty());
    }
};

// The test class is declared in a .cpp file, so the moc output is included below to supply its
// meta-object code.
QTEST_MAIN(TstContactListsRules)
#include "tst_contact_lists_rules.moc"
