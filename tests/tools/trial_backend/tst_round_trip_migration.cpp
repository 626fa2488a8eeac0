// The one-off upload of what older versions kept only on this computer (the watch list and the
// found e-mail contacts), run by the program's own migration against the trial backend, then read
// back from another computer the way the watch list, the company page and Company Contacts read it.
#include "trial_round_trip.h"
#include "write_ticket_for_tests.h"

#include "core/cache/hive_boxes.h"
#include "features/company/data/backend_company_repository.h"
#include "features/company/data/contact_models.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/import/data/backend_oracle_import_repository.h"
#include "features/migration/data/local_to_oracle_migration.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"

#include <QTimeZone>
#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// QStringLiteral accepts a string literal only, so S() cannot wrap a variable. Text put together
// at run time starts from a literal and goes through arg().
#define S(x) QStringLiteral(x)

// A register company nobody watches on the trial stack.
const QString kAcreWind = S("13100000");

// An import an older version ran: its job and rows in the local box alone.
void keepImportLocally(qint64 rows) {
    ImportJob job;
    job.sourceFileName = S("prospects-2024.xlsx");
    job.total = rows;
    // The cursor equals the total, so the kept job describes an import that had gone through its
    // last row, which matches the done status each row gets below.
    job.cursor = rows;
    job.startedAt = QDateTime(QDate(2024, 5, 1), QTime(9, 0), QTimeZone::utc());
    // The job and its rows share one box: the job sits under its own named key, the rows under
    // their numbers from 0 to rows - 1.
    std::map<BoxKey, QVariant> entries;
    entries.emplace(BoxKey(BackendOracleImportRepository::kJobKey), job.toMap());
    for (qint64 n = 0; n < rows; ++n) {
        ImportedCompany r(n, S("Company %1").arg(n), QString(), QString(), ImportStatus::done);
        // The offset is added to 13100000 and padded to eight digits, so row 0 gets 13100000 and
        // row 3 gets 13100003. The import row at the end of the table relies on that second
        // number.
        r.companyNumber = S("%1").arg(13100000 + n, 8, 10, QLatin1Char('0'));
        entries.emplace(BoxKey(n), r.toMap());
    }
    HiveBoxes::importResultsBox().putAll(entries);
}

// Builds new repositories and a new migration on each call, then waits for the chosen upload to
// end before returning, so the caller can read back at once. The flag picks one upload; the other
// is not run.
void runMigration(TrialRoundTrip& t, bool contacts) {
    BackendOracleImportRepository imports(t.api());
    BackendCompanyRepository companies(t.api());
    LocalToOracleMigration migration(t.api(), imports, companies);
    if (contacts)
        awaitTask(migration.runContactsIfNeeded());
    else
        awaitTask(migration.runWatchlistIfNeeded());
}

// Changes the trial as well as reading it: freshComputer runs before the list is fetched. Call it
// before filling a local box that the migration is to find, not between the two.
std::optional<WatchedCompany> watchedElsewhere(TrialRoundTrip& t, const QString& number) {
    t.freshComputer();
    BackendOracleWatchlistRepository repo(t.api());
    for (const WatchedCompany& c : awaitTask(repo.all()))
        if (c.companyNumber == number) return c;
    return std::nullopt;
}

}  // namespace

// Qt Test pairs writeIsReadBack_data with the slot writeIsReadBack by name, so the suffix must
// stay. Each row carries a function that does its own writes and checks.
class TstRoundTripMigration : public RoundTripTable {
    Q_OBJECT

private slots:
    void writeIsReadBack_data() {
        QTest::addColumn<RoundTripRow>("row");

        QTest::newRow("upload the local watch list: another computer watches the company, by its name")
            << RoundTripRow([](TrialRoundTrip& t) {
                   // Proves that the company is not watched beforehand. Without this, an entry
                   // already on the trial backend would let the checks after the upload pass.
                   QVERIFY(!watchedElsewhere(t, kAcreWind));
                   const WatchedCompany local(kAcreWind, S("ACRE WIND LIMITED"),
                                              QDateTime(QDate(2024, 5, 1), QTime(9, 30), QTimeZone::utc()),
                                              S("active"));
                   HiveBoxes::watchlistBox().put(local.companyNumber, local.toMap());
                   runMigration(t, false);
                   const std::optional<WatchedCompany> seen = watchedElsewhere(t, kAcreWind);
                   QVERIFY(seen);
                   QCOMPARE(seen->companyName, S("ACRE WIND LIMITED"));
                   QCOMPARE(seen->status, std::optional<QString>(S("active")));
               });
        QTest::newRow(
            "upload the local e-mail contacts: another computer's company page and Company "
            "Contacts list the address")
            << RoundTripRow([](TrialRoundTrip& t) {
                   CompanyContacts found;
                   CompanyContact c;
                   c.email = S("gwen.price@acrewind.example");
                   found.contacts.append(c);
                   // The local entry is a map keyed by company number, with the number repeated
                   // inside it and the contacts under "result". The migration has to find it in
                   // this form.
                   HiveBoxes::hunterContactsBox().put(
                       kAcreWind, QVariantMap{{S("companyNumber"), kAcreWind}, {S("result"), found.toMap()}});
                   runMigration(t, true);
                   t.freshComputer();
                   BackendCompanyRepository companies(t.api());
                   QStringList onPage;
                   // An empty answer leaves onPage empty, so the check below fails cleanly instead
                   // of reading through a null optional. Addresses are lowered first, so letter
                   // case does not matter.
                   if (const std::optional<CompanyContacts> held =
                           awaitTask(companies.refreshContacts(kAcreWind)))
                       for (const CompanyContact& contact : held->contacts)
                           onPage.append(contact.email.toLower());
                   QVERIFY(onPage.contains(S("gwen.price@acrewind.example")));
                   ContactListsRepository lists(t.api());
                   QStringList listed;
                   // The list covers many companies, so only entries under this company's number
                   // are gathered. The address turning up under another company would not satisfy
                   // the check.
                   for (const CompanyWithContacts& company : awaitTask(lists.companiesWithContacts()))
                       if (company.companyNumber == kAcreWind)
                           for (const CompanyContactRow& row : company.contacts)
                               listed.append(row.email.toLower());
                   QVERIFY(listed.contains(S("gwen.price@acrewind.example")));
               });
        QTest::newRow("upload the local import: another computer finds its job and every row")
            << RoundTripRow([](TrialRoundTrip& t) {
                   {
                       // The trial's own finished import gives way first, as "Clear" would.
                       BackendOracleImportRepository seeded(t.api());
                       // The account source is set before hydrate on both repositories that load a
                       // stored import here, so the load already knows whose import to ask for.
                       seeded.setAccountSource([] { return TrialRoundTrip::kUid; });
                       (void)awaitTask(seeded.hydrate());
                       awaitTask(seeded.clear());
                   }
                   t.freshComputer();
                   // Five rows are kept only after the clearing and the switch of computer, so the
                   // count of 5 returned below can come from these rows alone.
                   keepImportLocally(5);
                   BackendOracleImportRepository imports(t.api());
                   BackendCompanyRepository companies(t.api());
                   LocalToOracleMigration migration(t.api(), imports, companies);
                   QCOMPARE(awaitTask(migration.migrateImport(testTicket())), 5);
                   t.freshComputer();
                   BackendOracleImportRepository elsewhere(t.api());
                   elsewhere.setAccountSource([] { return TrialRoundTrip::kUid; });
                   (void)awaitTask(elsewhere.hydrate());
                   QCOMPARE(elsewhere.loadJob()->sourceFileName, S("prospects-2024.xlsx"));
                   QCOMPARE(elsewhere.allRows().size(), qsizetype(5));
                   // Row 3 was built as 13100000 + 3, so finding 13100003 shows that the rows kept
                   // their numbers and their order, not just their count.
                   QCOMPARE(elsewhere.row(3)->companyNumber, std::optional<QString>(S("13100003")));
               });
    }
};

QTEST_MAIN(TstRoundTripMigration)
#include "tst_round_trip_migration.moc"
