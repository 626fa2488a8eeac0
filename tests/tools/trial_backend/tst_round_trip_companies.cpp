// Every write the program makes to the watch list and to a company's page, made through the
// program's own repositories against the trial backend, then read back the way the watch list and
// the company page read it, from a computer that never saw the write.
#include "trial_round_trip.h"
#include "write_ticket_for_tests.h"

#include "core/cache/hive_boxes.h"
#include "core/util/clock.h"
#include "features/company/data/backend_company_repository.h"
#include "features/company/data/company_merge_repository.h"
#include "features/contacts/data/person_repository.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/documents/data/local_document_repository.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"

#include <QFile>
#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// Takes string literals only, as it expands to QStringLiteral.
#define S(x) QStringLiteral(x)

// The watch list as its screen loads it.
QList<WatchedCompany> watchList(TrialRoundTrip& t) {
    BackendOracleWatchlistRepository repo(t.api());
    return awaitTask(repo.all());
}

// Reloads the list and compares numbers exactly, letter case included. Nullopt is how the tests
// say that a company is not being watched.
std::optional<WatchedCompany> watched(TrialRoundTrip& t, const QString& number) {
    for (const WatchedCompany& c : watchList(t))
        if (c.companyNumber == number) return c;
    return std::nullopt;
}

// The company page's record of a watched company: the local copy the watch list's load left.
std::optional<WatchedCompany> companyPageRecord(TrialRoundTrip& t, const QString& number) {
    // get() returns at once from the local copy, so all() has to finish first. On a fresh
    // computer, reading without that load would find nothing to return.
    BackendOracleWatchlistRepository repo(t.api());
    (void)awaitTask(repo.all());
    return repo.get(number);
}

// The company page's contacts card, as it loads on opening the page.
QStringList pageContacts(TrialRoundTrip& t, const QString& number) {
    // A company without a contacts record and one whose record is empty both give an empty list.
    // Addresses are put in lower case here and in companyContactsRow so that the two can be
    // compared directly.
    BackendCompanyRepository repo(t.api());
    QStringList out;
    if (const std::optional<CompanyContacts> c = awaitTask(repo.refreshContacts(number)))
        for (const CompanyContact& contact : c->contacts) out.append(contact.email.toLower());
    return out;
}

// Company Contacts' row of a company: its addresses, or none when the company is not listed.
std::optional<QStringList> companyContactsRow(TrialRoundTrip& t, const QString& number) {
    // The addresses keep the order of the reply. Tests that compare this row with pageContacts
    // directly therefore require the same order as well as the same people.
    ContactListsRepository repo(t.api());
    for (const CompanyWithContacts& c : awaitTask(repo.companiesWithContacts())) {
        if (c.companyNumber != number) continue;
        QStringList out;
        for (const CompanyContactRow& row : c.contacts) out.append(row.email.toLower());
        return out;
    }
    return std::nullopt;
}

// The companies the contact page lists for an address.
QStringList contactPageCompanies(TrialRoundTrip& t, const QString& email) {
    // Gives the company numbers from the person's dossier, which is the contact's side of a link
    // that the other helpers read from the company's side.
    PersonRepository repo(t.api());
    QStringList out;
    for (const PersonCompanyContext& c : awaitTask(repo.dossier(email)).companies)
        out.append(c.companyNumber);
    return out;
}

// Looks through one page of 50 entries. An id that is not among them gives a default entry rather
// than an error, so a check that needs done to be true, or a particular subject, also shows that
// the entry was found.
CompanyActivity historyEntry(TrialRoundTrip& t, const QString& number, qint64 id) {
    BackendCompanyRepository repo(t.api());
    for (const CompanyActivity& a : awaitTask(repo.activities(number, 50)).activities)
        if (a.activityId == id) return a;
    return {};
}

}  // namespace

// The table rows each make a write and follow it to the screens that show it, comparing one screen
// with another where they share data. The two slots after the table write nothing to the backend:
// they go through the companies it holds and check that the separate reads agree. The checks often
// begin by reading the state before the write, so that a value already in place cannot pass for
// its result.
class TstRoundTripCompanies : public RoundTripTable {
    Q_OBJECT

private slots:
    void writeIsReadBack_data() {
        QTest::addColumn<RoundTripRow>("row");

        QTest::newRow("watch a company found in the register: named on the list and the page")
            << RoundTripRow([](TrialRoundTrip& t) {
                   BackendOracleWatchlistRepository repo(t.api());
                   const WatchedCompany added(S("12012345"), S("PENNINE LOOM TEXTILES LIMITED"), Clock::now(),
                                              S("active"));
                   // The repository that made the write is not used for reading. The helpers build
                   // their own after freshComputer(), so the record has to come from the backend.
                   awaitTask(repo.add(added));
                   t.freshComputer();
                   const std::optional<WatchedCompany> c = watched(t, S("12012345"));
                   QVERIFY(c);
                   QCOMPARE(c->companyName, S("PENNINE LOOM TEXTILES LIMITED"));
                   QCOMPARE(c->status, std::optional<QString>(S("active")));
                   // The company was added without SIC codes, so these have to be filled in by the
                   // backend and cannot be an echo of the request.
                   QCOMPARE(c->sicCodes, (QStringList{S("13200"), S("46410")}));
                   QCOMPARE(companyPageRecord(t, S("12012345"))->companyName, c->companyName);
               });
        QTest::newRow("edit a watched company's links and note: kept whole") << RoundTripRow(
            [](TrialRoundTrip& t) {
                BackendOracleWatchlistRepository repo(t.api());
                (void)awaitTask(repo.all());
                // A field left unset here keeps its value in copyWith, an optional holding text
                // replaces it, and cleared empties it. That is why the website can be removed
                // while the company name, which is not mentioned, stays.
                WatchedCompanyChanges changes;
                changes.linkedinUrl = std::optional<QString>(S("https://www.linkedin.com/company/tamar"));
                changes.notes = std::optional<QString>(S("Met at the expo"));
                changes.website = cleared;
                // Copies the record before the write, for the comparisons at the end. The load
                // above must come first, because get() reads the local copy.
                const WatchedCompany before = *repo.get(S("06874120"));
                awaitTask(repo.add(before.copyWith(changes)));
                t.freshComputer();
                const std::optional<WatchedCompany> c = companyPageRecord(t, S("06874120"));
                QVERIFY(c);
                QCOMPARE(c->linkedinUrl, std::optional<QString>(S("https://www.linkedin.com/company/tamar")));
                QCOMPARE(c->notes, std::optional<QString>(S("Met at the expo")));
                QVERIFY(!c->website);
                // What the write body never carries stays as it was.
                QCOMPARE(c->companyName, before.companyName);
                QCOMPARE(c->sicCodes, before.sicCodes);
                // Editing a link or a note must not count as validating the company again, nor
                // undo a validation already made.
                QCOMPARE(c->validated, before.validated);
                QCOMPARE(c->validatedAt, before.validatedAt);
            });
        QTest::newRow("watch several at once: each named") << RoundTripRow([](TrialRoundTrip& t) {
            BackendOracleWatchlistRepository repo(t.api());
            awaitTask(
                repo.addAll({WatchedCompany(S("12012345"), S("PENNINE LOOM TEXTILES LIMITED"), Clock::now()),
                             WatchedCompany(S("10877654"), S("PENNINE LOOM HOLDINGS LTD"), Clock::now(),
                                            S("dissolved"))}));
            t.freshComputer();
            QCOMPARE(watched(t, S("12012345"))->companyName, S("PENNINE LOOM TEXTILES LIMITED"));
            QCOMPARE(watched(t, S("10877654"))->companyName, S("PENNINE LOOM HOLDINGS LTD"));
            // The first company was sent without a status and the second as dissolved, so this
            // also shows that a batch keeps the details of its own entries apart.
            QCOMPARE(watched(t, S("10877654"))->status, std::optional<QString>(S("dissolved")));
        });
        QTest::newRow("stop watching: gone from the list and the page")
            << RoundTripRow([](TrialRoundTrip& t) {
                   BackendOracleWatchlistRepository repo(t.api());
                   const qsizetype before = awaitTask(repo.all()).size();
                   awaitTask(repo.remove(S("06874120")));
                   t.freshComputer();
                   // One fewer, and not just this company missing, shows that the others stayed on
                   // the list.
                   QCOMPARE(watchList(t).size(), before - 1);
                   QVERIFY(!companyPageRecord(t, S("06874120")));
               });
        QTest::newRow("tick validated: the time is now and the person is whoever ticked")
            << RoundTripRow([](TrialRoundTrip& t) {
                   BackendOracleWatchlistRepository repo(t.api());
                   (void)awaitTask(repo.all());
                   // The second taken off allows for a time kept in whole seconds. A tick at
                   // 10:00:00.700 stored as 10:00:00 would be earlier than the moment the test
                   // began, but it is later than 09:59:59.700.
                   const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
                   // Already ticked in the seed: ticking again renews the time.
                   const WatchedCompany answered = awaitTask(repo.setValidated(S("09876543"), true));
                   // The call's own answer is checked before the reload, since it should already
                   // hold the new time. The test for a value comes first because comparing an
                   // empty optional by dereferencing it is not allowed.
                   QVERIFY(answered.validatedAt && *answered.validatedAt >= before);
                   t.freshComputer();
                   const std::optional<WatchedCompany> c = companyPageRecord(t, S("09876543"));
                   QVERIFY(c->validated);
                   QVERIFY(c->validatedAt && *c->validatedAt >= before);
                   // setValidated is given no name, so the person has to come from the signed-in
                   // session.
                   QCOMPARE(c->validatedBy, std::optional<QString>(TrialRoundTrip::kEmail));
               });
        QTest::newRow("untick validated: no time, no person") << RoundTripRow([](TrialRoundTrip& t) {
            BackendOracleWatchlistRepository repo(t.api());
            (void)awaitTask(repo.all());
            (void)awaitTask(repo.setValidated(S("09876543"), false));
            t.freshComputer();
            const std::optional<WatchedCompany> c = companyPageRecord(t, S("09876543"));
            // The three fields go together: a time or a person left behind would describe a
            // validation that no longer stands.
            QVERIFY(!c->validated && !c->validatedAt && !c->validatedBy);
        });

        // ---- The company page ----
        QTest::newRow("add a contact by hand: on the page, in Company Contacts and on the contact page")
            << RoundTripRow([](TrialRoundTrip& t) {
                   const QString email = S("nina.patel@harbourlaneanalytics.example");
                   const QStringList before = pageContacts(t, S("09876543"));
                   BackendCompanyRepository repo(t.api());
                   (void)awaitTask(repo.addManualContact(S("09876543"), email, S("Nina Patel"), S("Buyer")));
                   t.freshComputer();
                   const QStringList after = pageContacts(t, S("09876543"));
                   // Exactly one more address, together with the next check, means that the
                   // addition did not replace or drop a contact already there.
                   QCOMPARE(after.size(), before.size() + 1);
                   QVERIFY(after.contains(email));
                   QCOMPARE(companyContactsRow(t, S("09876543")), std::optional(after));
                   // The whole list is compared, so the new person must be tied to this company
                   // and to no other.
                   QCOMPARE(contactPageCompanies(t, email), QStringList{S("09876543")});
               });
        QTest::newRow("remove a contact: gone from the page and from Company Contacts")
            << RoundTripRow([](TrialRoundTrip& t) {
                   const QString email = S("tom.whitlock@harbourlaneanalytics.example");
                   // The address must be there to begin with, or its absence afterwards would say
                   // nothing about the removal.
                   QVERIFY(pageContacts(t, S("09876543")).contains(email));
                   BackendCompanyRepository repo(t.api());
                   (void)awaitTask(repo.removeContact(S("09876543"), email));
                   t.freshComputer();
                   const QStringList after = pageContacts(t, S("09876543"));
                   QVERIFY(!after.contains(email));
                   QCOMPARE(companyContactsRow(t, S("09876543")), std::optional(after));
                   QVERIFY(!contactPageCompanies(t, email).contains(S("09876543")));
               });
        QTest::newRow("clear the found contacts, keeping those added by hand") << RoundTripRow(
            [](TrialRoundTrip& t) {
                const QString email = S("nina.patel@harbourlaneanalytics.example");
                (void)pageContacts(t, S("09876543"));
                BackendCompanyRepository repo(t.api());
                (void)awaitTask(repo.addManualContact(S("09876543"), email, S("Nina Patel"), std::nullopt));
                (void)awaitTask(repo.clearContacts(S("09876543"), true));
                t.freshComputer();
                // Comparing with a list of one address checks both halves at once: the found
                // contacts are gone and the one added by hand survived the clearing, which was
                // asked for with the keeping flag set to true.
                QCOMPARE(pageContacts(t, S("09876543")), QStringList{email});
                QCOMPARE(companyContactsRow(t, S("09876543")), std::optional(QStringList{email}));
            });
        QTest::newRow("find contacts with the e-mail finder: kept for the page and Company Contacts")
            << RoundTripRow([](TrialRoundTrip& t) {
                   BackendCompanyRepository repo(t.api());
                   const CompanyContacts found =
                       awaitTask(repo.findContacts(S("13100007"), S("ACRE GRID SERVICES LTD")));
                   // Without this, a search that found nobody would pass the size comparison below
                   // as 0 against 0.
                   QVERIFY(!found.contacts.isEmpty());
                   t.freshComputer();
                   const QStringList after = pageContacts(t, S("13100007"));
                   QCOMPARE(after.size(), found.contacts.size());
                   QCOMPARE(companyContactsRow(t, S("13100007")), std::optional(after));
               });
        QTest::newRow("upload the contacts an older version kept on this computer")
            << RoundTripRow([](TrialRoundTrip& t) {
                   CompanyContacts kept;
                   CompanyContact c;
                   c.email = S("kept.locally@tamarbridge.example");
                   c.firstName = S("Kept");
                   c.isManual = true;
                   kept.contacts.append(c);
                   // Written straight into the local box, not through a repository, because the
                   // row needs contacts that exist on this computer before the backend has heard
                   // of them. The map's shape, a company number beside a result, is the one
                   // uploadAllContacts has to read.
                   HiveBoxes::hunterContactsBox().put(
                       S("06874120"),
                       QVariantMap{{S("companyNumber"), S("06874120")}, {S("result"), kept.toMap()}});
                   BackendCompanyRepository repo(t.api());
                   // One company with one contact was put in the box, hence 1. The upload must
                   // come before freshComputer(), after which the address can be found only if the
                   // backend has it.
                   QCOMPARE(awaitTask(repo.uploadAllContacts(testTicket())), 1);
                   t.freshComputer();
                   QVERIFY(pageContacts(t, S("06874120")).contains(c.email));
                   QVERIFY(companyContactsRow(t, S("06874120"))->contains(c.email));
               });
        QTest::newRow("tick a follow-up done, then open it again: the history and its counts follow")
            << RoundTripRow([](TrialRoundTrip& t) {
                   BackendCompanyRepository repo(t.api());
                   // The counts are kept so that the open figure can be followed down by one and
                   // back. With 4 open it must read 3 after the tick and 4 once the entry is
                   // opened again.
                   const CompanyActivityCounts before = awaitTask(repo.activityCounts(S("09876543")));
                   QVERIFY(!historyEntry(t, S("09876543"), 65433).done);
                   awaitTask(repo.setActivityDone(testTicket(), 65433, true));
                   t.freshComputer();
                   QVERIFY(historyEntry(t, S("09876543"), 65433).done);
                   QVERIFY(historyEntry(t, S("09876543"), 65433).doneAt);
                   QCOMPARE(awaitTask(repo.activityCounts(S("09876543"))).open, before.open - 1);
                   // The final true asks for open entries only, so the ticked one must drop out of
                   // this list while historyEntry, which asks without it, still finds it.
                   const QList<CompanyActivity> open =
                       awaitTask(repo.activities(S("09876543"), 50, 0, {}, true)).activities;
                   QVERIFY(std::none_of(open.begin(), open.end(),
                                        [](const CompanyActivity& a) { return a.activityId == 65433; }));
                   awaitTask(repo.setActivityDone(testTicket(), 65433, false));
                   QVERIFY(!historyEntry(t, S("09876543"), 65433).done);
                   QCOMPARE(awaitTask(repo.activityCounts(S("09876543"))).open, before.open);
               });
        QTest::newRow("edit an unverified company's details: its name on the list and its page")
            << RoundTripRow([](TrialRoundTrip& t) {
                   // The body the edit sheet sends.
                   const QJsonObject body{{S("companyName"), S("Pennine Loom Textiles (Hebden)")},
                                          {S("website"), S("https://pennineloom.example")},
                                          {S("jurisdiction"), S("England")}};
                   (void)awaitTask(t.api().put(testTicket(), S("/watchlist/XX00004521/details"), body));
                   t.freshComputer();
                   const std::optional<WatchedCompany> c = companyPageRecord(t, S("XX00004521"));
                   QCOMPARE(c->companyName, S("Pennine Loom Textiles (Hebden)"));
                   QCOMPARE(c->website, std::optional<QString>(S("https://pennineloom.example")));
                   QCOMPARE(c->jurisdiction, std::optional<QString>(S("England")));
                   // The body sent no registry reference, and giving the company a name and a
                   // website must not make it look registered.
                   QVERIFY(!c->registryRef);
                   // The profile is a separate read from the watch list record checked above, and
                   // the new name has to reach both.
                   BackendCompanyRepository repo(t.api());
                   QCOMPARE(awaitTask(repo.profile(S("XX00004521"))).companyName,
                            S("Pennine Loom Textiles (Hebden)"));
               });
        QTest::newRow("map an unverified company to its registered company")
            << RoundTripRow([](TrialRoundTrip& t) {
                   CompanyMergeRepository merges(t.api());
                   // The first number is the company that goes and the second the one that stays.
                   // True makes this a dry run, and the next line confirms that the unverified
                   // company is still watched after it.
                   const CompanyMergeResult dry =
                       awaitTask(merges.merge(testTicket(), S("XX00004521"), S("12012345"), true));
                   QVERIFY(watched(t, S("XX00004521")));
                   (void)awaitTask(merges.merge(testTicket(), S("XX00004521"), S("12012345"), false));
                   t.freshComputer();
                   QVERIFY(!watched(t, S("XX00004521")));
                   const std::optional<WatchedCompany> winner = watched(t, S("12012345"));
                   QVERIFY(winner);
                   // The name promised by the dry run must be the one the list shows after the
                   // real merge.
                   QCOMPARE(winner->companyName, dry.winnerName);
                   const QStringList page = pageContacts(t, S("12012345"));
                   QVERIFY(page.contains(S("orders@pennineloom.example")));
                   QCOMPARE(companyContactsRow(t, S("12012345")), std::optional(page));
                   // Empty here and present under the registered number: the contacts were moved,
                   // not copied.
                   QVERIFY(pageContacts(t, S("XX00004521")).isEmpty());
               });
        QTest::newRow("map an edited unverified company: its website, notes and history move across")
            << RoundTripRow([](TrialRoundTrip& t) {
                   const QJsonObject details{{S("companyName"), S("Pennine Loom Textiles")},
                                            {S("website"), S("www.pennineloom.example")}};
                   (void)awaitTask(t.api().put(testTicket(), S("/watchlist/XX00004521/details"), details));
                   // Loaded after the details were written, so that the local record handed to
                   // add() below already carries the new name and website along with the note.
                   BackendOracleWatchlistRepository repo(t.api());
                   (void)awaitTask(repo.all());
                   WatchedCompanyChanges changes;
                   changes.notes = std::optional<QString>(S("Samples sent after the Harrogate fair"));
                   awaitTask(repo.add(repo.get(S("XX00004521"))->copyWith(changes)));
                   CompanyMergeRepository merges(t.api());
                   const CompanyMergeResult dry =
                       awaitTask(merges.merge(testTicket(), S("XX00004521"), S("12012345"), true));
                   // The dry run reports what would move as pairs of a kind and a count. The 1 is
                   // spelled qint64(1) so that the deduced pair has the same type as the elements
                   // being searched.
                   QVERIFY(dry.moved.contains(std::pair{S("company_activity"), qint64(1)}));
                   (void)awaitTask(merges.merge(testTicket(), S("XX00004521"), S("12012345"), false));
                   t.freshComputer();
                   const std::optional<WatchedCompany> winner = companyPageRecord(t, S("12012345"));
                   QVERIFY(winner);
                   QCOMPARE(winner->website, std::optional<QString>(S("www.pennineloom.example")));
                   QCOMPARE(winner->notes, std::optional<QString>(S("Samples sent after the Harrogate fair")));
                   // The entry is looked up under the registered company by the id it had before,
                   // so it must move as it is and not be written again as a new one.
                   QCOMPARE(historyEntry(t, S("12012345"), 45001).subject,
                            S("Met at the Harrogate trade fair; wants samples"));
                   BackendCompanyRepository companies(t.api());
                   // A total of 1 shows that the moved entry was not doubled and that nothing else
                   // was added to the history by the merge.
                   QCOMPARE(awaitTask(companies.activityCounts(S("12012345"))).total, 1);
               });
        QTest::newRow("spend surplus finder credits: the usage shows them spent")
            << RoundTripRow([](TrialRoundTrip& t) {
                   BackendCompanyRepository repo(t.api());
                   const HunterUsage before = awaitTask(repo.hunterUsage());
                   const SurplusResult spent = awaitTask(repo.spendSurplusCredits(testTicket(), 5));
                   const HunterUsage after = awaitTask(repo.hunterUsage());
                   // Measured against what the call says it spent and not against the 5 asked for,
                   // so spending fewer is accepted as long as the usage agrees. If 3 were spent,
                   // used rises by 3 and remaining falls by 3.
                   QCOMPARE(after.used, before.used + spent.creditsSpent);
                   QCOMPARE(after.remaining, before.remaining - spent.creditsSpent);
               });
    }
    // Every filing of every watched company downloads as a PDF, and an accounts document reads as
    // the figures the company's accounts hold for its period (the one read from a PDF among them).
    void everyFilingDownloadsAndItsFiguresRead() {
        BackendCompanyRepository companies(trip->api());
        LocalDocumentRepository documents(trip->api());
        // Set before the first download so that the files are saved in the test's own folder.
        documents.setDocumentsFolder(trip->localFolder());
        BackendOracleWatchlistRepository watchlist(trip->api());
        int accountsRead = 0, fromPdf = 0;
        for (const WatchedCompany& c : awaitTask(watchlist.all())) {
            const AccountsSummary summary = awaitTask(companies.accountsSummary(c.companyNumber));
            for (const FilingItem& f : awaitTask(companies.filingHistory(c.companyNumber))) {
                // The id is dereferenced further down, so a filing without one stops the test
                // here, naming its company.
                QVERIFY2(f.documentId, qPrintable(c.companyNumber));
                const StoredDocument saved = awaitTask(documents.download(c.companyNumber, f));
                QFile file(saved.localPath);
                QVERIFY(file.open(QIODevice::ReadOnly));
                // A PDF file begins with this marker and its version number. Reading it back from
                // the saved file checks what reached the disk, not just that the download reported
                // success.
                QVERIFY2(file.readAll().startsWith("%PDF-1."), qPrintable(*f.documentId));
                // Comparing optionals makes a filing with no category differ from "accounts" too,
                // so it is skipped like any other kind of document.
                if (f.category != std::optional<QString>(S("accounts"))) continue;
                const AccountsSummary read =
                    awaitTask(companies.parseDocumentAccounts(c.companyNumber, *f.documentId));
                for (const AccountsPeriod& held : summary.periods) {
                    // Pairs the document with the held period that ends on the same date. value(0)
                    // gives a default period when none was read, where first() would be invalid on
                    // an empty list. Documents that cannot be read and periods that do not match
                    // are passed over without failing.
                    if (!read.available || held.madeUpTo != read.periods.value(0).madeUpTo) continue;
                    QCOMPARE(read.periods.size(), qsizetype(1));
                    QCOMPARE(read.periods.first().netAssets, held.netAssets);
                    QCOMPARE(read.periods.first().turnover, held.turnover);
                    ++accountsRead;
                    // The comparison adds 1 when the held figures came from a PDF and 0 otherwise.
                    fromPdf += held.source == std::optional<QString>(S("pdf"));
                }
            }
        }
        // Because the loop skips what it cannot pair, these two minimums keep the test from
        // passing after comparing little or nothing.
        QVERIFY(accountsRead > 50);
        QVERIFY(fromPdf > 20);
    }

    // Before any write the screens already agree: every company Company Contacts lists opens on a
    // company page holding the same people, and every company the register search offers opens.
    void everyHeldCompanyOpensWithItsPeople() {
        ContactListsRepository lists(trip->api());
        BackendCompanyRepository companies(trip->api());
        const QList<CompanyWithContacts> held = awaitTask(lists.companiesWithContacts());
        // Guards the loop below, which would pass on an empty list without checking a single
        // company.
        QVERIFY(held.size() > 50);
        for (const CompanyWithContacts& c : held) {
            QCOMPARE(awaitTask(companies.profile(c.companyNumber)).companyNumber, c.companyNumber);
            QStringList listed;
            for (const CompanyContactRow& row : c.contacts) listed.append(row.email.toLower());
            QStringList page = pageContacts(*trip, c.companyNumber);
            // Both lists are sorted because the order of people is not at issue here, while
            // QCOMPARE would fail on it. An address listed twice on one side alone is still
            // caught.
            listed.sort();
            page.sort();
            QCOMPARE(page, listed);
        }
        // Each hit is opened by the number the search gave, and the profile must answer with that
        // same number. A query without hits passes, as there is nothing to open.
        for (const QString& query : {S("pennine"), S("harbour"), S("valley")})
            for (const CompanySearchResult& hit : awaitTask(companies.search(query)))
                QCOMPARE(awaitTask(companies.profile(hit.companyNumber)).companyNumber, hit.companyNumber);
    }
};

// Provides this program's main(). The moc include has to follow the class, since the generated
// code refers to it.
QTEST_MAIN(TstRoundTripCompanies)
#include "tst_round_trip_companies.moc"
