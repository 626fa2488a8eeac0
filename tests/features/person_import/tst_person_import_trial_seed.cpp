// The trial backend's person-import stand-in, read through the strict service as a new user's
// session would: the seeded list in every status, an auto-map run to its end, an upload merged by
// e-mail, a batch rolled up, accepted and processed, and a quick import.
#include "core/api/api_client.h"
#include "core/diagnostics/error_log.h"
#include "fake_backend.h"
#include "features/person_import/data/people_sheet.h"
#include "features/person_import/data/person_import_repository.h"
#include "rules/trial_rules.h"
#include "support/await_task.h"
#include "support/write_ticket_for_tests.h"
#include "trial_store.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

// Each test works on a freshly seeded backend and reaches it through the real client and
// repository. The tests change what the store holds, so nothing may carry over between them.
class TstPersonImportTrialSeed : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    // Built on *m_backend, as the repository is built on *m_api. That dependency fixes the order
    // in which init() creates these objects and cleanup() lets them go.
    std::unique_ptr<trial::TrialStore> m_trial;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<PersonImportRepository> m_repo;

private slots:
    void init() {
        ErrorLog::resetForTests();
        m_backend = std::make_unique<FakeBackend>();
        m_trial = std::make_unique<trial::TrialStore>(*m_backend);
        QString error;
        // addSeedFolder() must report more than zero, so an empty or wrong folder stops here with
        // its error text. Without this check the later tests would fail on missing rows with no
        // hint of the cause.
        QVERIFY2(m_trial->addSeedFolder(QDir(QStringLiteral(KELVANTO_TRIAL_SEED)), &error) > 0,
                 qPrintable(error));
        trial::installTrialRules(*m_trial);
        // The seed and the rules are in place before the backend starts to answer, so the first
        // request already sees the full store.
        QVERIFY(m_backend->start());
        m_api = std::make_unique<ApiClient>(ApiClientOptions{m_backend->baseUrl()});
        m_repo = std::make_unique<PersonImportRepository>(*m_api);
    }
    void cleanup() {
        // Takes things down in the reverse order of init(): whatever holds a reference goes before
        // the object it refers to.
        m_repo.reset();
        m_api.reset();
        m_trial.reset();
        m_backend.reset();
    }

    void seededListInEveryStatus() {
        const PersonImportListing l = awaitTask(m_repo->listStaged());
        QVERIFY(l.rows.size() >= 250);
        // At least one row is needed in each of these statuses, so that a trial user can see them
        // all in the list.
        for (qint64 n : {l.counts.staged, l.counts.processed, l.counts.skipped, l.counts.failed,
                         l.counts.excluded, l.counts.notfound, l.counts.suppressed})
            QVERIFY(n > 0);
        QSet<QString> domains;
        int suggested = 0, linked = 0, hard = 0, bounced = 0, liquidation = 0;
        for (const StagedPerson& p : l.rows) {
            domains.insert(p.emailDomain());
            // The flags are booleans added up as 0 or 1, which turns one pass over the rows into
            // several counts.
            suggested += p.isSuggested();
            linked += p.isAutoLinked();
            bounced += p.bounced;
            hard += p.bounceType == u"hard"_s;
            liquidation += p.companyStatus == u"liquidation"_s;
        }
        QVERIFY(domains.size() >= 40);
        QVERIFY(suggested > 0 && linked > 0);
        // These three are exact numbers, not lower limits, so a change to the seed's bounced
        // people or companies in liquidation has to be matched here.
        QCOMPARE(bounced, 2);
        QCOMPARE(hard, 1);
        QCOMPARE(liquidation, 1);
    }

    void autoMapRunsToItsEnd() {
        PremapJob job = awaitTask(m_repo->startPremap(testTicket()));
        QVERIFY(job.running);
        QVERIFY(job.total > 3);
        int reads = 0;
        // Stops after 100 reads, so a job that never ends fails the checks below and does not hang
        // the test.
        while (job.running && reads < 100) {
            job = awaitTask(m_repo->premapStatus());
            ++reads;
        }
        QVERIFY(reads > 1);  // over several polls
        QVERIFY(!job.running);
        QCOMPARE(job.done, job.total);
        // Each domain ends in exactly one of three results, so together they must make up the
        // total; one counted twice or left out would show here.
        QCOMPARE(job.committed + job.suggested + job.unresolved, job.total);
        // Nothing is left to map now.
        QCOMPARE(awaitTask(m_repo->startPremap(testTicket())).total, 0);
    }

    void uploadMergesByEmail() {
        QFile sample(QStringLiteral(KELVANTO_TRIAL_SAMPLES "/people_sample.csv"));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        const auto read = readPeopleFile(u"people_sample.csv"_s, sample.readAll());
        // The reader returns a variant, so the kind is checked first; std::get on the wrong one
        // would throw.
        QVERIFY(std::holds_alternative<QList<PersonImportRow>>(read));
        const QList<PersonImportRow> people = std::get<QList<PersonImportRow>>(read);
        QCOMPARE(people.size(), 40);  // the row without an address is dropped by the reader
        const qint64 before = awaitTask(m_repo->listStaged()).rows.size();
        const PersonUploadResult first =
            awaitTask(m_repo->uploadStaged(testTicket(), people, {}, u"people_sample.csv"_s));
        // Only the sum is fixed, since an address may already be in the seed and then counts as
        // updated. The next check ties the number inserted to the growth of the list.
        QCOMPARE(first.inserted + first.updated, 40);
        QCOMPARE(awaitTask(m_repo->listStaged()).rows.size(), before + first.inserted);
        const PersonUploadResult again =
            awaitTask(m_repo->uploadStaged(testTicket(), people, {}, u"people_sample.csv"_s));
        // The same file again must add nothing: all 40 addresses are known by now, so each row is
        // merged into an existing one.
        QCOMPARE(again.inserted, 0);
        QCOMPARE(again.updated, 40);
    }

    // Suppressing a person takes their row out of company matching: the suggestion it carried is
    // gone (no Accept / Reject left on it), while the rest of its domain keeps theirs.
    void suppressedPersonKeepsNoSuggestion() {
        const QList<StagedPerson> before = awaitTask(m_repo->listStaged()).rows;
        std::optional<StagedPerson> chosen;
        for (const StagedPerson& p : before) {
            // The count includes p itself, so more than one means that at least one other person
            // in the domain has a suggestion. Without that person the last check of this test
            // would have nothing to find.
            const auto suggestedAlike = std::count_if(
                before.begin(), before.end(),
                [&](const StagedPerson& o) { return o.emailDomain() == p.emailDomain() && o.isSuggested(); });
            if (p.isSuggested() && suggestedAlike > 1) {
                chosen = p;
                break;
            }
        }
        QVERIFY2(chosen, "the seed holds a domain with several suggested people");
        // The rule must hold for the seed's own suppressed rows as well, before anything is
        // changed here.
        for (const StagedPerson& p : before)
            if (p.status == PersonImportStatus::suppressed) QVERIFY(!p.isPremapped());

        const QString path = u"/person-import/suppress"_s;
        // The address is sent in capitals on purpose: the row must be found whatever the case of
        // the e-mail.
        const QJsonObject body{{u"email"_s, chosen->email().toUpper()}, {u"note"_s, u"asked by phone"_s}};
        // Posts through the client directly and not through the repository, with the write ticket
        // that the client asks for.
        awaitTask(m_api->post(testTicket(), path, body));

        int othersSuggested = 0;
        for (const StagedPerson& p : awaitTask(m_repo->listStaged()).rows) {
            if (p.id == chosen->id) {
                QCOMPARE(p.status, PersonImportStatus::suppressed);
                QVERIFY(!p.isPremapped());
                QVERIFY(!p.isSuggested());
            } else if (p.emailDomain() == chosen->emailDomain() && p.isSuggested()) {
                // Counts the others in the same domain who still have a suggestion, which shows
                // that suppressing one person does not clear the whole domain.
                ++othersSuggested;
            }
        }
        QVERIFY(othersSuggested > 0);
    }

    // Follows one batch through the steps a user would take: roll up by domain, search the
    // register for an unmatched domain, accept a company, roll up again, process, then quick
    // import. Each step uses what the one before it returned, so the order matters.
    void batchThroughAcceptAndProcess() {
        const PersonImportListing l = awaitTask(m_repo->listStaged());
        QList<qint64> ids;
        // Takes the first 30 rows, in list order, that are still staged and have no company
        // mapped, so that the roll-up has unmatched domains to work with.
        for (const StagedPerson& p : l.rows)
            if (p.status == PersonImportStatus::staged && !p.isPremapped() && ids.size() < 30)
                ids.append(p.id);
        const BatchAggregate a = awaitTask(m_repo->aggregate(ids));
        QCOMPARE(a.totalContacts, ids.size());
        QVERIFY(!a.unmatched.isEmpty());
        const QString domain = a.unmatched.first().domain;
        // Searches with the term the roll-up suggests for this domain, so the term itself must be
        // good enough to find a company.
        const QList<ChCandidate> found = awaitTask(m_repo->chSearch(a.unmatched.first().searchTerm));
        QVERIFY(!found.isEmpty());
        QVERIFY(awaitTask(m_repo->acceptDomain(testTicket(), found.first().companyNumber, domain,
                                               found.first().title))
                    .watchAdded);
        const BatchAggregate again = awaitTask(m_repo->aggregate(ids));
        // The same ids are rolled up again, and the accepted domain must now be among the matched
        // ones.
        QVERIFY(std::any_of(again.matched.begin(), again.matched.end(),
                            [&](const DomainMatch& m) { return m.domain == domain; }));
        const PersonProcessResult done = awaitTask(m_repo->processBatch(testTicket(), ids, 1));
        QVERIFY(done.processed > 0);
        QVERIFY(done.matched > 0);
        // Has to be read before the import, which uses up the rows it counts. The import must
        // process just as many as were announced, and a preview taken afterwards is 0.
        const qint64 preview = awaitTask(m_repo->quickImportPreview());
        const QuickImportResult quick = awaitTask(m_repo->quickImport(testTicket()));
        QVERIFY(preview > 0);
        QCOMPARE(quick.processed, preview);
        QCOMPARE(awaitTask(m_repo->quickImportPreview()), 0);
    }
};

QTEST_MAIN(TstPersonImportTrialSeed)
#include "tst_person_import_trial_seed.moc"
