// Every write the program makes to contact lists, people and the Global Contact List, made through
// the program's own repositories against the trial backend, then read back the way Contact Lists,
// a list's page, Company Contacts, the company page, the contact page and the Global Contact List
// read it.
#include "trial_round_trip.h"
#include "write_ticket_for_tests.h"

#include "features/company/data/backend_company_repository.h"
#include "features/contacts/data/person_repository.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/person_import/data/person_import_repository.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"

#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// The argument must be a string literal, because QStringLiteral builds the QString at compile
// time. A variable passed here does not compile.
#define S(x) QStringLiteral(x)

// Written in lower case on purpose: members() and companyPageContacts() lower-case what they read,
// and contains() on their result is case-sensitive. An address with a capital here would never be
// found.
const QString kGrace = S("grace.okafor@harbourlaneanalytics.example");
const QString kTom = S("tom.whitlock@harbourlaneanalytics.example");
// Company numbers are text throughout, so the leading zero counts. As a number this would become
// 9876543 and match nothing.
const QString kHarbour = S("09876543");

// Reads all the lists again through a new repository on each call, so the answer does not come
// from the repository object that made the write. An empty result means the list is gone, which is
// what the delete row looks for.
std::optional<ContactList> contactList(TrialRoundTrip& t, qint64 id) {
    ContactListsRepository repo(t.api());
    for (const ContactList& l : awaitTask(repo.all()))
        if (l.listId == id) return l;
    return std::nullopt;
}

// For a list whose id a row does not know, such as "All contacts". If two lists shared a name, the
// first one returned would win.
std::optional<ContactList> contactListNamed(TrialRoundTrip& t, const QString& name) {
    ContactListsRepository repo(t.api());
    for (const ContactList& l : awaitTask(repo.all()))
        if (l.name == name) return l;
    return std::nullopt;
}

// A list's page: its members' addresses.
QStringList members(TrialRoundTrip& t, qint64 listId) {
    ContactListsRepository repo(t.api());
    QStringList out;
    // Lower-cased so that rows can compare without caring how an address was stored. Whatever is
    // looked up in the result must be lower case too.
    for (const ContactListMember& m : awaitTask(repo.members(listId))) out.append(m.email.toLower());
    return out;
}

// Contact Lists counts what the list's page lists.
qint64 shownCount(TrialRoundTrip& t, qint64 listId) {
    // Gives the count only when it agrees with the number of members read, and -1 otherwise, so
    // one check covers both. With a count of 12 and 11 members it returns -1, which fails a
    // comparison with 12 and also a "> 0" check. The list must exist, as the optional is
    // dereferenced directly.
    const qint64 count = contactList(t, listId)->count;
    return count == members(t, listId).size() ? count : -1;
}

// Finds the company first, then the address inside it, ignoring case. An empty result can mean
// either that the company has no entry or that the address is not among its contacts.
std::optional<CompanyContactRow> companyContact(TrialRoundTrip& t, const QString& number,
                                                const QString& email) {
    ContactListsRepository repo(t.api());
    for (const CompanyWithContacts& c : awaitTask(repo.companiesWithContacts()))
        if (c.companyNumber == number)
            for (const CompanyContactRow& r : c.contacts)
                if (r.email.compare(email, Qt::CaseInsensitive) == 0) return r;
    return std::nullopt;
}

QStringList companyPageContacts(TrialRoundTrip& t, const QString& number) {
    BackendCompanyRepository repo(t.api());
    QStringList out;
    // When the repository has no contacts to give, the list stays empty, so a row expecting an
    // address fails on its own check and not on an empty optional.
    if (const std::optional<CompanyContacts> c = awaitTask(repo.refreshContacts(number)))
        for (const CompanyContact& contact : c->contacts) out.append(contact.email.toLower());
    return out;
}

// The company page's lists of an address.
QStringList companyPageLists(TrialRoundTrip& t, const QString& number, const QString& email) {
    ContactListsRepository repo(t.api());
    // The answer is keyed by lower-case address. An address with no entry gives an empty list, so
    // "on no list" and "not there" look the same to the caller.
    return awaitTask(repo.listsForCompany(number)).value(email.toLower());
}

// Any address the person holds should open the same page. The row that records a new address
// relies on this, opening the page by the new address and then by the old one.
PersonDossier contactPage(TrialRoundTrip& t, const QString& email) {
    PersonRepository repo(t.api());
    return awaitTask(repo.dossier(email));
}

QStringList contactPageLists(TrialRoundTrip& t, const QString& email) {
    QStringList out;
    // A membership without a name is kept as an empty string, so the result still has one entry
    // for each list on the page.
    for (const PersonListMembership& l : contactPage(t, email).lists) out.append(l.name.value_or(QString()));
    return out;
}

// Rows and status counts come back in one listing. A row that compares the two should keep a
// single result, since each call asks the backend again.
PersonImportListing globalContactList(TrialRoundTrip& t) {
    PersonImportRepository repo(t.api());
    return awaitTask(repo.listStaged());
}

// Despite its name, this does not look at the status: a processed, excluded or suppressed person
// is found as well. The suppression row needs that, because the person is no longer staged when it
// looks them up.
std::optional<StagedPerson> staged(TrialRoundTrip& t, const QString& email) {
    for (const StagedPerson& p : globalContactList(t).rows)
        if (p.email().compare(email, Qt::CaseInsensitive) == 0) return p;
    return std::nullopt;
}

// Only people still waiting are returned, so a row must take the ids before it processes, excludes
// or deletes them. Asked again afterwards, this no longer returns those people. The domain must
// match exactly, case included.
QList<qint64> stagedIdsAt(TrialRoundTrip& t, const QString& domain) {
    QList<qint64> out;
    for (const StagedPerson& p : globalContactList(t).rows)
        if (p.emailDomain() == domain && p.status == PersonImportStatus::staged) out.append(p.id);
    return out;
}

// Looks for the number in the full watchlist, so a link or an import is judged by what the
// watchlist shows and not by what the write returned.
bool isWatched(TrialRoundTrip& t, const QString& number) {
    BackendOracleWatchlistRepository repo(t.api());
    for (const WatchedCompany& c : awaitTask(repo.all()))
        if (c.companyNumber == number) return true;
    return false;
}

// A processed person is everywhere a held contact is: their company's page and its row in
// Company Contacts, their own page, the list they were put on, and the company is watched.
void heldEverywhere(TrialRoundTrip& t, const StagedPerson& p, std::optional<qint64> listId) {
    // A failed check returns from this helper alone. Qt Test marks the row as failed, but by
    // default the caller's loop goes on to the next person.
    QCOMPARE(p.status, PersonImportStatus::processed);
    // Has to come before the checks below, which dereference the company number.
    QVERIFY(p.companyNumber);
    const QString email = p.email().toLower();
    QVERIFY2(companyPageContacts(t, *p.companyNumber).contains(email), qPrintable(email));
    QVERIFY(companyContact(t, *p.companyNumber, email));
    // Read once and kept, so the company, status and list checks below all judge the same answer.
    const PersonDossier page = contactPage(t, email);
    QVERIFY(std::any_of(page.companies.begin(), page.companies.end(),
                        [&](const PersonCompanyContext& c) { return c.companyNumber == *p.companyNumber; }));
    QVERIFY(page.staged);
    // The contact page carries the status as text while the listing carries it as an enum, hence
    // the comparison with the word "processed".
    QCOMPARE(page.staged->status, std::optional<QString>(S("processed")));
    QVERIFY(isWatched(t, *p.companyNumber));
    // Without a list id the two membership checks are skipped and the rest still applies.
    if (listId) {
        QVERIFY(members(t, *listId).contains(email));
        QVERIFY(std::any_of(page.lists.begin(), page.lists.end(),
                            [&](const PersonListMembership& l) { return l.listId == *listId; }));
    }
}

}  // namespace

// Adds only the table of rows to RoundTripTable. Each row is a whole scenario in one lambda, so a
// write and the reads that prove it stay side by side.
class TstRoundTripContacts : public RoundTripTable {
    Q_OBJECT

private slots:
    // Qt Test pairs a data function with its test by name: this one feeds writeIsReadBack.
    // Renaming either alone leaves the test without its rows.
    void writeIsReadBack_data() {
        // The rows lean on known starting data, such as lists 1, 2, 4 and 5, and not on each
        // other. One row deletes list 1 and a later one removes a member from it, so each row must
        // start from data no other row has changed.
        QTest::addColumn<RoundTripRow>("row");

        // ---- Contact lists ----
        QTest::newRow("create a list: listed empty, owned by whoever made it")
            << RoundTripRow([](TrialRoundTrip& t) {
                   ContactListsRepository repo(t.api());
                   const qint64 id = awaitTask(repo.create(testTicket(), S("Autumn event")));
                   const std::optional<ContactList> l = contactList(t, id);
                   QVERIFY(l);
                   QCOMPARE(l->name, S("Autumn event"));
                   QCOMPARE(l->count, qint64(0));
                   // create() is given a name and no owner, so the owner read back has to come
                   // from the user the trial session is signed in as.
                   QCOMPARE(l->ownerUid, TrialRoundTrip::kUid);
                   QCOMPARE(l->ownerEmail, std::optional<QString>(TrialRoundTrip::kEmail));
                   QVERIFY(members(t, id).isEmpty());
               });
        QTest::newRow("rename a list: every place that names it follows")
            << RoundTripRow([](TrialRoundTrip& t) {
                   ContactListsRepository repo(t.api());
                   awaitTask(repo.rename(testTicket(), 1, S("Spring offer")));
                   QCOMPARE(contactList(t, 1)->name, S("Spring offer"));
                   QVERIFY(contactPageLists(t, kGrace).contains(S("Spring offer")));
                   // An exact comparison, unlike the contact page check above: list 1 is the only
                   // list this address is on at this company. The delete row depends on the same
                   // fact when it expects no lists at all.
                   QCOMPARE(companyPageLists(t, kHarbour, kGrace), QStringList{S("Spring offer")});
               });
        QTest::newRow("delete a list: gone, and from its members' pages")
            << RoundTripRow([](TrialRoundTrip& t) {
                   ContactListsRepository repo(t.api());
                   awaitTask(repo.deleteList(testTicket(), 1));
                   QVERIFY(!contactList(t, 1));
                   QVERIFY(!contactPageLists(t, kGrace).contains(S("Spring mailshot")));
                   QVERIFY(companyPageLists(t, kHarbour, kGrace).isEmpty());
                   // A new list never takes the old one's members.
                   const qint64 id = awaitTask(repo.create(testTicket(), S("Spring mailshot")));
                   QVERIFY(members(t, id).isEmpty());
               });
        QTest::newRow("add a member: on the list, its count, the contact page and the company page")
            << RoundTripRow([](TrialRoundTrip& t) {
                   ContactListsRepository repo(t.api());
                   // Checks the starting point first. If the address were already on list 4, the
                   // checks after the write would pass without the write doing anything.
                   QVERIFY(!members(t, 4).contains(kTom));
                   awaitTask(repo.addMember(testTicket(), 4, kHarbour, kTom));
                   QVERIFY(members(t, 4).contains(kTom));
                   // Also proves that the count and the member list agree, because shownCount()
                   // gives -1 when they differ.
                   QVERIFY(shownCount(t, 4) > 0);
                   QVERIFY(companyContact(t, kHarbour, kTom)->listIds.contains(4));
                   QVERIFY(contactPageLists(t, kTom).contains(S("Trade show 2025")));
                   QVERIFY(companyPageLists(t, kHarbour, kTom).contains(S("Trade show 2025")));
               });
        QTest::newRow("remove a member: off the list everywhere") << RoundTripRow([](TrialRoundTrip& t) {
            ContactListsRepository repo(t.api());
            QVERIFY(members(t, 1).contains(kGrace));
            awaitTask(repo.removeMember(testTicket(), 1, kHarbour, kGrace));
            QVERIFY(!members(t, 1).contains(kGrace));
            // Needs list 1 to have other members. If this address were the last one, the count
            // would be a correct 0 and the check would fail.
            QVERIFY(shownCount(t, 1) > 0);
            QVERIFY(!contactPageLists(t, kGrace).contains(S("Spring mailshot")));
            QVERIFY(!companyPageLists(t, kHarbour, kGrace).contains(S("Spring mailshot")));
        });
        QTest::newRow("remove several members at once") << RoundTripRow([](TrialRoundTrip& t) {
            ContactListsRepository repo(t.api());
            const QList<ContactListMember> all = awaitTask(repo.members(2));
            // More than three, so that some members remain and the row can tell removing three
            // from emptying the list. With 10 members, 7 must be left.
            QVERIFY(all.size() > 3);
            awaitTask(repo.bulkRemoveMembers(testTicket(), 2, all.mid(0, 3)));
            const QStringList left = members(t, 2);
            QCOMPARE(left.size(), all.size() - 3);
            QCOMPARE(shownCount(t, 2), qint64(left.size()));
            // The sizes alone would also match if the wrong three had gone, so each removed
            // address is checked by name.
            for (const ContactListMember& gone : all.mid(0, 3)) {
                QVERIFY(!left.contains(gone.email.toLower()));
                QVERIFY(!contactPageLists(t, gone.email).contains(S("Finance contacts")));
            }
        });
        QTest::newRow("bind an unsubscribe group to a list, then none")
            << RoundTripRow([](TrialRoundTrip& t) {
                   ContactListsRepository repo(t.api());
                   // This copy is taken before the write and serves as the baseline for both
                   // counts below. The row needs at least one group, the same group first on each
                   // read, and list 2 not yet bound to it. A group used by 2 lists must show 3,
                   // then 2 again.
                   const UnsubGroup group = awaitTask(repo.unsubGroups()).first();
                   awaitTask(repo.setListUnsubGroup(testTicket(), 2, group.groupId));
                   QCOMPARE(contactList(t, 2)->unsubGroupId, std::optional(group.groupId));
                   QCOMPARE(contactList(t, 2)->unsubGroupName, std::optional(group.name));
                   QCOMPARE(awaitTask(repo.unsubGroups()).first().listCount, group.listCount + 1);
                   // An empty group id clears the binding and leaves the list itself in place.
                   awaitTask(repo.setListUnsubGroup(testTicket(), 2, std::nullopt));
                   QVERIFY(!contactList(t, 2)->unsubGroupId);
                   QCOMPARE(awaitTask(repo.unsubGroups()).first().listCount, group.listCount);
               });
        QTest::newRow("flag a contact validated and a target: Company Contacts, lists and the contact page")
            << RoundTripRow([](TrialRoundTrip& t) {
                   ContactListsRepository repo(t.api());
                   awaitTask(repo.setFlags(testTicket(), kHarbour, kTom, true, true));
                   const CompanyContactRow row = *companyContact(t, kHarbour, kTom);
                   QVERIFY(row.validated && row.targetProspect);
                   for (const ContactListMember& m : awaitTask(repo.members(5)))
                       if (m.email == kTom) QVERIFY(m.validated && m.targetProspect);
                   const PersonDossier page = contactPage(t, kTom);
                   // With exactly one company on the page, first() below can only be the one whose
                   // flags were set.
                   QCOMPARE(page.companies.size(), qsizetype(1));
                   QVERIFY(page.companies.first().validated && page.companies.first().targetProspect);
                   // An empty flag means "leave as it is", not "clear". After this call validated
                   // is off, while the target flag keeps the true set by the first call.
                   awaitTask(repo.setFlags(testTicket(), kHarbour, kTom, false, std::nullopt));
                   QVERIFY(!companyContact(t, kHarbour, kTom)->validated);
                   QVERIFY(companyContact(t, kHarbour, kTom)->targetProspect);
               });
        QTest::newRow("import contacts into a list: held by their company and on the list")
            << RoundTripRow([](TrialRoundTrip& t) {
                   ContactListsRepository repo(t.api());
                   // Neither entry names a company, so the address has to lead to it. This one
                   // uses a domain whose company is held, and the stranger's does not, which gives
                   // one match and one address handed back as unmatched.
                   ImportContactEntry known;
                   known.email = S("new.buyer@harbourlaneanalytics.example");
                   known.firstName = S("Noor");
                   known.lastName = S("Shah");
                   ImportContactEntry stranger;
                   stranger.email = S("someone@unknown-company.example");
                   const ContactImportResult r =
                       awaitTask(repo.importContacts(testTicket(), {known, stranger}, true, false, 4));
                   QCOMPARE(r.matched.size(), qsizetype(1));
                   QCOMPARE(r.unmatched, QStringList{stranger.email});
                   QVERIFY(members(t, 4).contains(known.email));
                   QVERIFY(shownCount(t, 4) > 0);
                   QVERIFY(companyPageContacts(t, kHarbour).contains(known.email));
                   const PersonDossier page = contactPage(t, known.email);
                   QCOMPARE(page.name(), S("Noor Shah"));
                   // She came from a sheet, not from someone typing her in.
                   QCOMPARE(page.companies.size(), qsizetype(1));
                   QVERIFY(!page.companies.first().isManual);
                   QVERIFY(contactPageLists(t, known.email).contains(S("Trade show 2025")));
               });
        QTest::newRow("sync the unsubscribe groups from the mailing service")
            << RoundTripRow([](TrialRoundTrip& t) {
                   ContactListsRepository repo(t.api());
                   const QList<UnsubGroup> before = awaitTask(repo.unsubGroups());
                   (void)awaitTask(repo.syncUnsubGroups(testTicket()));
                   // Compares the groups in order and by content. The trial data already agrees
                   // with the mailing service, so a sync must change nothing, neither adding a
                   // group twice nor losing one.
                   QCOMPARE(awaitTask(repo.unsubGroups()), before);
               });

        // ---- People ----
        QTest::newRow("record a new address for a person: on their page and in Company Contacts")
            << RoundTripRow([](TrialRoundTrip& t) {
                   const PersonDossier before = contactPage(t, kGrace);
                   PersonRepository repo(t.api());
                   const QString address = S("grace.o@harbourlaneanalytics.example");
                   QVERIFY(awaitTask(repo.addEmail(testTicket(), *before.personId, address)).added);
                   // Opened by the new address. One more address than before, together with the
                   // old name, shows that it joined the existing person and did not start a second
                   // one.
                   const PersonDossier after = contactPage(t, address);
                   QCOMPARE(after.emails.size(), before.emails.size() + 1);
                   QCOMPARE(after.name(), S("Grace Okafor"));
                   QVERIFY(companyContact(t, kHarbour, address));
                   QVERIFY(companyPageContacts(t, kHarbour).contains(address));
                   // A list the new address joins is on her page, whichever address opens it.
                   ContactListsRepository lists(t.api());
                   awaitTask(lists.addMember(testTicket(), 4, kHarbour, address));
                   QVERIFY(contactPageLists(t, kGrace).contains(S("Trade show 2025")));
               });

        // ---- The Global Contact List ----
        QTest::newRow("upload people: staged in the Global Contact List")
            << RoundTripRow([](TrialRoundTrip& t) {
                   PersonImportRepository repo(t.api());
                   const qint64 before = globalContactList(t).counts.staged;
                   PersonImportRow row;
                   row.fullName = S("Priya Natarajan");
                   row.organisation = S("Tamar Bridge Software");
                   row.emailWork = S("priya.natarajan@tamarbridgesoftware.co.uk");
                   const PersonUploadResult r =
                       awaitTask(repo.uploadStaged(testTicket(), {row}, {}, S("autumn.csv")));
                   QCOMPARE(r.inserted, qint64(1));
                   const std::optional<StagedPerson> p = staged(t, *row.emailWork);
                   QVERIFY(p);
                   QCOMPARE(p->sourceFileName, std::optional<QString>(S("autumn.csv")));
                   QCOMPARE(globalContactList(t).counts.staged, before + 1);
                   // The contact page opens for someone who is only staged, and shows the name as
                   // uploaded.
                   QCOMPARE(contactPage(t, *row.emailWork).staged->fullName, row.fullName);
               });
        QTest::newRow("reconcile staged people with the held contacts")
            << RoundTripRow([](TrialRoundTrip& t) {
                   PersonImportRepository repo(t.api());
                   const PersonImportCounts before = globalContactList(t).counts;
                   const ReconcileResult r = awaitTask(repo.reconcile(testTicket()));
                   // Reconciling may add staged rows, and backfilled says how many. With 40 staged
                   // and 3 backfilled, 43 must follow, so nobody already staged may drop out of
                   // that status on the way.
                   QCOMPARE(globalContactList(t).counts.staged, before.staged + r.backfilled);
               });
        QTest::newRow("auto-map runs to the end, then a cleared domain loses its match")
            << RoundTripRow([](TrialRoundTrip& t) {
                   PersonImportRepository repo(t.api());
                   PremapJob job = awaitTask(repo.startPremap(testTicket()));
                   // Asks for the status at most 200 times, so a job that never ends fails the
                   // next check and does not hang the run. That check also wants something
                   // committed, since the second half needs a match to clear.
                   for (int i = 0; i < 200 && job.running; ++i) job = awaitTask(repo.premapStatus());
                   QVERIFY(!job.running && job.committed > 0);
                   QString domain;
                   // There is no break, so the domain of the last auto-linked person is kept. Any
                   // such domain would do.
                   for (const StagedPerson& p : globalContactList(t).rows)
                       if (p.isAutoLinked()) domain = p.emailDomain();
                   QVERIFY(!domain.isEmpty());
                   QVERIFY(awaitTask(repo.clearPremap(testTicket(), domain)) > 0);
                   // Clearing works on the whole domain, so everyone at it is checked and not just
                   // the person it was picked from.
                   for (const StagedPerson& p : globalContactList(t).rows)
                       if (p.emailDomain() == domain) QVERIFY(!p.isPremapped());
               });
        QTest::newRow("stop the auto-map") << RoundTripRow([](TrialRoundTrip& t) {
            PersonImportRepository repo(t.api());
            (void)awaitTask(repo.startPremap(testTicket()));
            (void)awaitTask(repo.cancelPremap(testTicket()));
            // Only the end state is checked. The job may have finished before the cancel reached
            // it, and what the two calls return is not looked at.
            QVERIFY(!awaitTask(repo.premapStatus()).running);
        });
        QTest::newRow("link a domain to a company: watched, and its people match it") << RoundTripRow(
            [](TrialRoundTrip& t) {
                PersonImportRepository repo(t.api());
                // Taken before the link, and reused after it is undone, so both aggregates are
                // about the same people.
                const QList<qint64> ids = stagedIdsAt(t, S("cobaltdigital.co.uk"));
                QVERIFY(!ids.isEmpty());
                (void)awaitTask(repo.acceptDomain(testTicket(), S("13100007"), S("cobaltdigital.co.uk"),
                                                  S("ACRE GRID SERVICES LTD")));
                QVERIFY(isWatched(t, S("13100007")));
                const BatchAggregate a = awaitTask(repo.aggregate(ids));
                // The aggregate groups people by company: however many ids share this domain, they
                // make one matched entry.
                QCOMPARE(a.matched.size(), qsizetype(1));
                QCOMPARE(a.matched.first().companyNumber, S("13100007"));
                QVERIFY(a.matched.first().watched);
                QCOMPARE(awaitTask(repo.checkDomain(S("cobaltdigital.co.uk")))->companyNumber, S("13100007"));
                (void)awaitTask(
                    repo.unacceptDomain(testTicket(), S("13100007"), S("cobaltdigital.co.uk"), true));
                // Called with true as its last argument, unacceptDomain() must take the company
                // off the watchlist as well as unlink the domain.
                QVERIFY(!isWatched(t, S("13100007")));
                QVERIFY(awaitTask(repo.aggregate(ids)).matched.isEmpty());
            });
        QTest::newRow("resolve domains on their own: the resolved ones are linked and watched")
            << RoundTripRow([](TrialRoundTrip& t) {
                   PersonImportRepository repo(t.api());
                   const AutoResolveResult r = awaitTask(
                       repo.autoResolve(testTicket(), {S("cobaltdigital.co.uk"), S("brambledesign.co.uk")}));
                   // Not every domain asked for has to resolve, but at least one must, or the loop
                   // below would check nothing.
                   QVERIFY(!r.resolved.isEmpty());
                   for (const AutoResolvedDomain& d : r.resolved) {
                       QVERIFY(isWatched(t, d.companyNumber));
                       QCOMPARE(awaitTask(repo.checkDomain(d.domain))->companyNumber, d.companyNumber);
                   }
               });
        QTest::newRow("mark a domain as not found, then not") << RoundTripRow([](TrialRoundTrip& t) {
            PersonImportRepository repo(t.api());
            const QList<qint64> ids = stagedIdsAt(t, S("cobaltdigital.co.uk"));
            (void)awaitTask(
                repo.acceptDomain(testTicket(), S("13100007"), S("cobaltdigital.co.uk"), std::nullopt));
            awaitTask(repo.markNotFound(testTicket(), {S("cobaltdigital.co.uk")}));
            // Marking a domain as not found outweighs the link accepted just before it, so its
            // people no longer match a company.
            QVERIFY(awaitTask(repo.aggregate(ids)).matched.isEmpty());
            // The domain is linked again after this, so the row shows that a link can be made once
            // the mark is gone. It does not claim that unmarking brings the old link back.
            awaitTask(repo.unmarkNotFound(testTicket(), {S("cobaltdigital.co.uk")}));
            (void)awaitTask(
                repo.acceptDomain(testTicket(), S("13100007"), S("cobaltdigital.co.uk"), std::nullopt));
            QCOMPARE(awaitTask(repo.aggregate(ids)).matched.size(), qsizetype(1));
        });
        QTest::newRow("process a batch into a list: each person held, watched and listed")
            << RoundTripRow([](TrialRoundTrip& t) {
                   PersonImportRepository repo(t.api());
                   // Taken while these people are still staged. Processing changes their status,
                   // and stagedIdsAt() would then leave them out.
                   const QList<qint64> ids = stagedIdsAt(t, S("cobaltdigital.co.uk"));
                   (void)awaitTask(repo.acceptDomain(testTicket(), S("13100007"), S("cobaltdigital.co.uk"),
                                                     std::nullopt));
                   const qint64 before = contactList(t, 4)->count;
                   const PersonProcessResult r = awaitTask(repo.processBatch(testTicket(), ids, 4));
                   QCOMPARE(r.matched, qint64(ids.size()));
                   // Holds only if none of them was on list 4 already. With 20 members before and
                   // 3 processed, both the count and the list's page must show 23.
                   QCOMPARE(shownCount(t, 4), before + r.matched);
                   for (const StagedPerson& p : globalContactList(t).rows)
                       if (ids.contains(p.id)) heldEverywhere(t, p, 4);
               });
        QTest::newRow("quick import into a list: everyone whose domain is linked")
            << RoundTripRow([](TrialRoundTrip& t) {
                   PersonImportRepository repo(t.api());
                   (void)awaitTask(repo.acceptDomain(testTicket(), S("13100007"), S("cobaltdigital.co.uk"),
                                                     std::nullopt));
                   const QList<qint64> ids = stagedIdsAt(t, S("cobaltdigital.co.uk"));
                   // The preview counts everyone whose domain is linked, which may be more than
                   // the people in ids. The import must match exactly this number and leave a
                   // preview of 0.
                   const qint64 waiting = awaitTask(repo.quickImportPreview());
                   QVERIFY(waiting > 0);
                   const qint64 before = contactList(t, 4)->count;
                   const QuickImportResult r = awaitTask(repo.quickImport(testTicket(), 4));
                   QCOMPARE(r.matched, waiting);
                   QCOMPARE(shownCount(t, 4), before + waiting);
                   QCOMPARE(awaitTask(repo.quickImportPreview()), qint64(0));
                   for (const StagedPerson& p : globalContactList(t).rows)
                       if (ids.contains(p.id)) heldEverywhere(t, p, 4);
               });
        QTest::newRow("quick import into All Contacts") << RoundTripRow([](TrialRoundTrip& t) {
            PersonImportRepository repo(t.api());
            const QList<QuickMatchRow> rows = awaitTask(repo.quickImportAllMapping());
            QVERIFY(!rows.isEmpty());
            const qint64 before = contactListNamed(t, S("All contacts"))->count;
            QList<qint64> ids;
            // Takes at most five; mid() simply gives fewer when the mapping is shorter. The
            // matched count is therefore compared with ids.size() and not with 5.
            for (const QuickMatchRow& r : rows.mid(0, 5)) ids.append(r.id);
            const QuickImportResult r = awaitTask(repo.quickImportAll(testTicket(), ids));
            QCOMPARE(r.matched, qint64(ids.size()));
            QCOMPARE(contactListNamed(t, S("All contacts"))->count, before + r.matched);
            for (const StagedPerson& p : globalContactList(t).rows)
                if (ids.contains(p.id)) heldEverywhere(t, p, contactListNamed(t, S("All contacts"))->listId);
        });
        QTest::newRow("set people's status: the list and its counts show it")
            << RoundTripRow([](TrialRoundTrip& t) {
                   PersonImportRepository repo(t.api());
                   const PersonImportListing before = globalContactList(t);
                   const QList<qint64> ids = stagedIdsAt(t, S("brambledesign.co.uk"));
                   awaitTask(repo.setStatus(testTicket(), ids, PersonImportStatus::excluded));
                   const PersonImportListing after = globalContactList(t);
                   // The two counts must move by the same amount in opposite directions. Excluding
                   // 2 people turns 30 staged and 1 excluded into 28 and 3, so nobody is lost or
                   // counted twice.
                   QCOMPARE(after.counts.excluded, before.counts.excluded + ids.size());
                   QCOMPARE(after.counts.staged, before.counts.staged - ids.size());
                   for (const StagedPerson& p : after.rows)
                       if (ids.contains(p.id)) QCOMPARE(p.status, PersonImportStatus::excluded);
               });
        QTest::newRow("delete people from the Global Contact List") << RoundTripRow([](TrialRoundTrip& t) {
            PersonImportRepository repo(t.api());
            const qint64 before = globalContactList(t).counts.sum();
            const QList<qint64> ids = stagedIdsAt(t, S("brambledesign.co.uk"));
            awaitTask(repo.deleteRows(testTicket(), ids));
            // Uses the sum over the statuses and not the staged count, because moving people to
            // another status would lower staged as well. Only a real deletion lowers the sum.
            QCOMPARE(globalContactList(t).counts.sum(), before - ids.size());
            QVERIFY(stagedIdsAt(t, S("brambledesign.co.uk")).isEmpty());
        });
        QTest::newRow("never email someone: suppressed with the note on their page")
            << RoundTripRow([](TrialRoundTrip& t) {
                   const StagedPerson p =
                       globalContactList(t).rows.at(stagedIdsAt(t, S("brambledesign.co.uk")).size());
                   // The body the Global Contact List sends.
                   (void)awaitTask(
                       t.api().post(testTicket(), S("/person-import/suppress"),
                                    QJsonObject{{S("email"), p.email()}, {S("note"), S("Asked by phone")}}));
                   // Found again by address, since stagedIdsAt() no longer returns a person once
                   // suppressed.
                   QCOMPARE(staged(t, p.email())->status, PersonImportStatus::suppressed);
                   const PersonDossier page = contactPage(t, p.email());
                   // Guards the dereference below, and expects a reason to be filled in although
                   // the request carried only an address and a note.
                   QVERIFY(page.staged && page.staged->suppressReason);
                   QCOMPARE(page.staged->suppressNote, std::optional<QString>(S("Asked by phone")));
               });
    }
};

// Supplies main() and runs the class's slots. Because a Q_OBJECT class is defined in a .cpp file,
// the generated .moc must be included below it, under this file's own base name.
QTEST_MAIN(TstRoundTripContacts)
#include "tst_round_trip_contacts.moc"
