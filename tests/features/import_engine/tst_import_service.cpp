// The import runner on the fake backend and virtual time: what it writes, in which order, how
// it stops, resumes, appends and reprocesses, and what its listeners hear.
#include "fake_register.h"
#include "features/company/data/backend_company_repository.h"
#include "features/import/data/import_service.h"
#include "import_store_env.h"
#include "recording_keep_awake.h"
#include "virtual_waits.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>

#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

QList<SourceRow> sheet(const QStringList& names) {
    QList<SourceRow> out;
    for (const QString& n : names) out.append(SourceRow{n, QString(), QString()});
    return out;
}

// What the screen does for "Clear" and for a restore: stop the work, then write.
QCoro::Task<void> clearAsTheScreenDoes(ImportService* service, BackendOracleImportRepository* repo) {
    co_await service->stopAndWait();
    co_await repo->clear();
}
QCoro::Task<void> restoreAsTheScreenDoes(ImportService* service, BackendOracleImportRepository* repo) {
    co_await service->stopAndWait();
    const ImportJob job = importJob(1, 1, u"restored.xlsx"_s);
    const QList<ImportedCompany> rows{importRow(0, u"Zeta"_s, ImportStatus::done)};
    co_await repo->startJob(job, rows);
}

// Holds every thread of the shared worker pool until opened: work handed to it meanwhile waits.
class PoolGate {
public:
    PoolGate() : m_pool(QThreadPool::globalInstance()), m_threads(m_pool->maxThreadCount()) {
        m_pool->setMaxThreadCount(1);
        // Shared with the held task: it may wake only after the gate is gone.
        auto holding = std::make_shared<QSemaphore>();
        m_pool->start([gate = m_gate, holding] {
            holding->release();
            gate->acquire();
        });
        holding->acquire();
    }
    void open() {
        if (m_opened) return;
        m_opened = true;
        m_pool->setMaxThreadCount(m_threads);
        m_gate->release();
    }
    ~PoolGate() { open(); }
    PoolGate(const PoolGate&) = delete;
    PoolGate& operator=(const PoolGate&) = delete;

private:
    QThreadPool* m_pool;
    int m_threads;
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    bool m_opened = false;
};

// One piece of work that saves a row: the run, "Retry failed", or a row tied to a number.
QCoro::Task<void> workOnRowZero(ImportService* service, QString work) {
    if (work == u"run"_s) {
        co_await service->run();
    } else if (work == u"retry failed"_s) {
        co_await service->retryFailed();
    } else {
        const QString number = u"12345678"_s;
        co_await service->reprocess(0, number);
    }
}

ImportProgress lastOf(const QSignalSpy& spy) {
    return spy.last().first().value<ImportProgress>();
}

}  // namespace

class TestImportService : public QObject {
    Q_OBJECT

    std::unique_ptr<ImportStoreEnv> env;
    std::unique_ptr<BackendCompanyRepository> companies;
    std::shared_ptr<VirtualWaits> waits;
    std::shared_ptr<RecordingKeepAwake> keepAwake;
    std::unique_ptr<ImportService> service;
    QHash<QString, int> searchFailures;  // name -> searches still answered with 503
    std::function<void(const QString& path)> onRegister;

    // Every name is found as one active company whose number is made from the name.
    void serveRegister() {
        env->backend.handle("GET", u"/companies/**"_s, [this](const FakeRequest& r) {
            if (onRegister) onRegister(r.path);
            if (r.path == u"/companies/search"_s) {
                const QString q = r.queryValue(u"q"_s);
                if (searchFailures.value(q) > 0) {
                    --searchFailures[q];
                    return FakeReply::json(QJsonObject(), 503);
                }
                CompanySearchResult c;
                c.companyNumber = u"NR"_s + QString::number(qHash(q) % 1000000);
                c.title = q.toUpper();
                c.status = u"active"_s;
                return FakeReply::json(QJsonArray{c.toJson()});
            }
            if (r.path.endsWith(u"/officers"_s)) return FakeReply::json(QJsonArray());
            CompanyProfile p;
            p.companyNumber = r.path.section(u'/', 2, 2);
            p.companyName = u"REGISTERED "_s + p.companyNumber;
            p.status = u"active"_s;
            return FakeReply::json(p.toJson());
        });
        env->backend.setFallback(FakeReply::empty(204));
    }

    // "METHOD path" of the import writes and the searches, in order.
    QStringList writesAndSearches() const {
        QStringList out;
        for (const QString& line : env->log())
            if (line.contains(u"/imports"_s) || line.endsWith(u"/companies/search"_s)) out.append(line);
        return out;
    }

    QStringList searchedNames() const {
        QStringList out;
        for (const FakeRequest& r : env->backend.requestsTo("GET", u"/companies/search"_s))
            out.append(r.queryValue(u"q"_s));
        return out;
    }

    std::unique_ptr<ImportService> makeService() {
        auto s = std::make_unique<ImportService>(
            std::shared_ptr<CompanyRepository>(companies.get(), [](CompanyRepository*) {}),
            QPointer<BackendOracleImportRepository>(env->repo.get()), waits, keepAwake);
        return s;
    }

private slots:
    void init() {
        env = std::make_unique<ImportStoreEnv>();
        companies = std::make_unique<BackendCompanyRepository>(*env->api);
        waits = std::make_shared<VirtualWaits>();
        keepAwake = std::make_shared<RecordingKeepAwake>();
        searchFailures.clear();
        onRegister = nullptr;
        serveRegister();
        service = makeService();
    }
    void cleanup() {
        service.reset();
        companies.reset();
        env.reset();
    }

    void leadingDuplicatesArePassedWithOneJobWrite() {
        QStringList names;
        for (int i = 0; i < 100; ++i) names.append(u"Watched"_s);
        names << u"Acme"_s << u"Watched"_s << u"Beta"_s;
        KnownCompanies known;
        known.names.insert(u"watched"_s);
        awaitTask(service->start(u"list.xlsx"_s, sheet(names), 0, false, known));
        QCOMPARE(writesAndSearches(),
                 (QStringList{u"POST /imports"_s, u"PUT /imports/current/job"_s, u"GET /companies/search"_s,
                              u"PUT /imports/current/rows/100"_s, u"PUT /imports/current/job"_s,
                              u"PUT /imports/current/job"_s, u"GET /companies/search"_s,
                              u"PUT /imports/current/rows/102"_s, u"PUT /imports/current/job"_s,
                              u"PUT /imports/current/job"_s}));
        QCOMPARE(env->repo->loadJob()->cursor, 103);
        QCOMPARE(keepAwake->calls, (QStringList{u"enable"_s, u"disable"_s}));
    }

    // A whole run against the register stand-in: rides out a scripted rate limit or outage,
    // matches every name to its company, finds the domain and contacts the register holds, and
    // leaves the backend's copy of the import equal to the local one.
    void runOverTheRegisterMatchesEveryNameAndMirrorsTheImport_data() {
        QTest::addColumn<int>("rateLimited");
        QTest::addColumn<int>("outage");
        QTest::newRow("calm") << 0 << 0;
        QTest::newRow("rate limited for 12 calls") << 12 << 0;
        QTest::newRow("down for 4 calls") << 0 << 4;
    }
    void runOverTheRegisterMatchesEveryNameAndMirrorsTheImport() {
        QFETCH(int, rateLimited);
        QFETCH(int, outage);
        const QList<QJsonObject> generated = FakeRegister::generate(10, 3);
        FakeRegister reg(generated);
        reg.setCreditsPerLookup(7);
        reg.install(env->backend);
        if (rateLimited) reg.rateLimitFor(rateLimited);
        if (outage) reg.outageFor(outage);

        // The sheet names the companies as people type them: no company form, mixed case.
        const QList<int> picked{0, 1, 4, 8};
        QStringList names;
        for (int i : picked) {
            QStringList words = generated[i].value(u"company_name"_s).toString().split(u' ');
            if (words.size() > 2) words.removeLast();
            for (QString& w : words) w = w.at(0) + w.mid(1).toLower();
            names.append(words.join(u' '));
        }
        awaitTask(service->start(u"list.xlsx"_s, sheet(names), 0, true, {}));

        for (qsizetype k = 0; k < picked.size(); ++k) {
            const QJsonObject& company = generated[picked[k]];
            const ImportedCompany row = *env->repo->row(k);
            QCOMPARE(row.status, ImportStatus::done);
            QCOMPARE(row.companyNumber, company.value(u"company_number"_s).toString());
            QCOMPARE(row.companyName, company.value(u"company_name"_s).toString());
            QCOMPARE(row.hunterDomain.value_or(QString()), company.value(u"domain"_s).toString());
            QCOMPARE(row.hunterContacts.size(), company.value(u"contacts"_s).toArray().size());
            QCOMPARE(row.hunterCreditsUsed, company.contains(u"contacts"_s) ? 7 : 0);
            QCOMPARE(reg.savedContacts(*row.companyNumber).size(), row.hunterContacts.size());
            QVERIFY(!row.officers.isEmpty());
        }
        QCOMPARE(reg.registerCalls(), 3 * int(picked.size()) + rateLimited + outage);

        const QMap<qint64, QJsonObject> mirrored = reg.importRows();
        QCOMPARE(mirrored.size(), picked.size());
        for (auto it = mirrored.cbegin(); it != mirrored.cend(); ++it)
            QCOMPARE(ImportedCompany::fromJson(*it).toMap(), env->repo->row(it.key())->toMap());
    }

    void runDuringARunReturnsAtOnce() {
        awaitTask(env->repo->startJob(importJob(1), {importRow(0, u"Acme"_s)}));
        QCoro::Task<void> first = service->run();
        QVERIFY(service->isRunning());
        awaitTask(service->run());
        QVERIFY(service->isRunning());  // the first run goes on
        awaitTask(std::move(first));
        QCOMPARE(searchedNames(), QStringList{u"Acme"_s});
    }

    // A retry pass cut short (a pause, a rate limit, a restart) leaves its rows to the next run,
    // although the cursor is at the end.
    void aRunOverAReachedJobRetriesTheRowsLeftToRetry() {
        awaitTask(env->repo->startJob(importJob(3, 3), {importRow(0, u"Acme"_s, ImportStatus::retriable),
                                                        importRow(1, u"Beta"_s, ImportStatus::done),
                                                        importRow(2, u"Gamma"_s, ImportStatus::retriable)}));
        awaitTask(service->run());
        QCOMPARE(searchedNames(), (QStringList{u"Acme"_s, u"Gamma"_s}));
        QCOMPARE(env->repo->row(0)->status, ImportStatus::done);
        QCOMPARE(env->repo->row(2)->status, ImportStatus::done);
    }

    void rowLeftRetriableByAnOutageIsTriedAfterTheLast() {
        searchFailures.insert(u"Beta"_s, 6);  // outlasts the back-off once
        awaitTask(service->start(u"list.xlsx"_s, sheet({u"Acme"_s, u"Beta"_s, u"Gamma"_s}), 0, false, {}));
        const QStringList searched = searchedNames();
        QCOMPARE(searched.mid(searched.size() - 2), (QStringList{u"Gamma"_s, u"Beta"_s}));
        QCOMPARE(env->repo->row(1)->status, ImportStatus::done);
        QCOMPARE(env->repo->loadJob()->cursor, 3);
    }

    void pauseFinishesTheRowInHandAndStops() {
        onRegister = [this](const QString& path) {
            if (path.endsWith(u"/officers"_s)) service->pause();
        };
        awaitTask(service->start(u"list.xlsx"_s, sheet({u"Acme"_s, u"Beta"_s}), 0, false, {}));
        QCOMPARE(env->repo->row(0)->status, ImportStatus::done);
        QCOMPARE(env->repo->loadJob()->cursor, 1);
        QCOMPARE(searchedNames(), QStringList{u"Acme"_s});
    }

    void refusedRowWriteStopsTheRunAndTheNextRunPassesTheRow() {
        env->backend.on("PUT", u"/imports/current/rows/1"_s, FakeReply::json(QJsonObject(), 500));
        QSignalSpy progress(service.get(), &ImportService::progress);
        awaitTask(service->start(u"list.xlsx"_s, sheet({u"Acme"_s, u"Beta"_s, u"Gamma"_s}), 0, false, {}));
        QTRY_VERIFY(!progress.isEmpty() &&
                    progress.last().first().value<ImportProgress>().stoppedError.has_value());
        const ImportProgress last = progress.last().first().value<ImportProgress>();
        QVERIFY2(last.stoppedError->startsWith(u"ApiException(500)"_s), qPrintable(*last.stoppedError));
        QVERIFY(!last.running);
        QCOMPARE(env->repo->loadJob()->cursor, 1);
        QCOMPARE(env->repo->row(1)->status, ImportStatus::done);  // stored before the refusal

        env->backend.on("PUT", u"/imports/current/rows/*"_s, FakeReply::empty(204));
        awaitTask(service->run());
        QCOMPARE(searchedNames(), (QStringList{u"Acme"_s, u"Beta"_s, u"Gamma"_s}));
        QCOMPARE(env->repo->loadJob()->cursor, 3);
        // The refused write was kept and went again on resume: the backend's copy is current.
        QCOMPARE(env->backend.count("PUT", u"/imports/current/rows/1"_s), 2);
        QCOMPARE(env->backend.requestsTo("PUT", u"/imports/current/rows/1"_s)
                     .last()
                     .json()[u"raw"_s][u"status"_s]
                     .toString(),
                 u"done"_s);
        QCOMPARE(env->repo->pendingCount(), 0);
    }

    void appendsExtendTheNameAndSkipKnownNames() {
        awaitTask(service->start(u"list.xlsx"_s, sheet({u"Acme"_s, u"Beta"_s}), 0, false, {}));
        QStringList twelve;
        for (int i = 0; i < 12; ++i) twelve.append(u"New %1"_s.arg(i));
        QCOMPARE(awaitTask(service->startAppend(
                     u"more.xlsx"_s, sheet(twelve + QStringList{u" acme "_s, u""_s}), 0, false, {})),
                 12);
        QCOMPARE(
            awaitTask(service->startAppend(u"more.xlsx"_s, sheet({u"X"_s, u"Y"_s, u"Z"_s}), 0, false, {})),
            3);
        const ImportJob job = *env->repo->loadJob();
        QCOMPARE(job.sourceFileName, u"list.xlsx (+12) (+3)"_s);
        QCOMPARE(job.total, 17);
        QCOMPARE(job.cursor, 17);
        const qsizetype requests = env->backend.requests().size();
        QCOMPARE(awaitTask(service->startAppend(u"again.xlsx"_s, sheet({u"Acme"_s, u"X"_s}), 0, false, {})),
                 0);
        QCOMPARE(env->backend.requests().size(), requests);  // nothing started
    }

    // A replace, a restore or a clear while an append's rows are still on their way to the
    // backend: the append adds nothing to the import that took its place, and runs nothing.
    void anAppendNeverWritesIntoTheImportThatTookItsPlace_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("replace") << u"replace"_s;
        QTest::newRow("restore") << u"restore"_s;
        QTest::newRow("clear") << u"clear"_s;
    }
    void anAppendNeverWritesIntoTheImportThatTookItsPlace() {
        QFETCH(QString, action);
        awaitTask(service->start(u"list.xlsx"_s, sheet({u"Acme"_s, u"Beta"_s}), 0, false, {}));
        std::optional<QCoro::Task<void>> other;
        env->backend.handle("PUT", u"/imports/current/rows/*"_s, [&](const FakeRequest&) {
            if (!other) {
                if (action == u"replace")
                    other.emplace(service->start(u"other.xlsx"_s, sheet({u"Zeta"_s}), 0, false, {}));
                else if (action == u"restore")
                    other.emplace(restoreAsTheScreenDoes(service.get(), env->repo.get()));
                else
                    other.emplace(clearAsTheScreenDoes(service.get(), env->repo.get()));
            }
            return FakeReply::empty(204);
        });
        QStringList more;
        for (int i = 0; i < 30; ++i) more.append(u"New %1"_s.arg(i));
        awaitTask(service->startAppend(u"more.xlsx"_s, sheet(more), 0, false, {}));
        QVERIFY(other);
        awaitTask(std::move(*other));
        awaitTask(ImportService::whenIdle());

        QStringList stored;
        for (const ImportedCompany& r : env->repo->allRows()) stored.append(r.sourceName);
        if (action == u"clear") {
            QVERIFY(!env->repo->loadJob());
            QCOMPARE(stored, QStringList());
        } else {
            QCOMPARE(stored, QStringList{u"Zeta"_s});
            const ImportJob job = *env->repo->loadJob();
            QCOMPARE(job.sourceFileName, action == u"replace" ? u"other.xlsx"_s : u"restored.xlsx"_s);
            QCOMPARE(job.total, 1);
        }
        for (const QString& n : searchedNames()) QVERIFY2(!n.startsWith(u"New"_s), qPrintable(n));
    }

    // A replace, a restore or a clear while an append still makes its rows on a worker: the
    // append gives up rather than making them again for the import that took its place.
    void anAppendOutrunWhileItsRowsAreMadeGivesUp_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("replace") << u"replace"_s;
        QTest::newRow("restore") << u"restore"_s;
        QTest::newRow("clear") << u"clear"_s;
    }
    void anAppendOutrunWhileItsRowsAreMadeGivesUp() {
        QFETCH(QString, action);
        awaitTask(service->start(u"list.xlsx"_s, sheet({u"Acme"_s, u"Beta"_s}), 0, false, {}));
        awaitTask(ImportService::whenIdle());
        // An append to no import would start one instead: the first import must be held first.
        QTRY_VERIFY(env->repo->loadJob());
        QStringList more;
        for (int i = 0; i < 30; ++i) more.append(u"New %1"_s.arg(i));
        // Begun, it waits for its rows from the worker; the other write begins before they come.
        // The workers are held meanwhile: a worker that is done before its caller awaits it lets
        // the caller go on without a pause, and the append would then be written before the other.
        PoolGate gate;
        QCoro::Task<int> append = service->startAppend(u"more.xlsx"_s, sheet(more), 0, false, {});
        // The other import is stored at once (no run is going on for the screen to stop first).
        std::optional<QCoro::Task<void>> other;
        if (action == u"clear")
            other.emplace(env->repo->clear());
        else if (action == u"restore")
            other.emplace(env->repo->startJob(importJob(1, 1, u"restored.xlsx"_s),
                                              {importRow(0, u"Zeta"_s, ImportStatus::done)}));
        else  // the new import as "Replace" stores it
            other.emplace(env->repo->startJob(importJob(1, 0, u"other.xlsx"_s), {importRow(0, u"Zeta"_s)}));
        gate.open();
        QCOMPARE(awaitFailure<std::runtime_error>(std::move(append)).what(),
                 "The import was replaced or cleared before these rows were added, so they were not added.");
        awaitTask(std::move(*other));
        awaitTask(ImportService::whenIdle());

        QStringList stored;
        for (const ImportedCompany& r : env->repo->allRows()) stored.append(r.sourceName);
        if (action == u"clear") {
            QVERIFY(!env->repo->loadJob());
            QCOMPARE(stored, QStringList());
        } else {
            QCOMPARE(stored, QStringList{u"Zeta"_s});
            const ImportJob job = *env->repo->loadJob();
            QCOMPARE(job.sourceFileName, action == u"replace" ? u"other.xlsx"_s : u"restored.xlsx"_s);
            QCOMPARE(job.total, 1);
        }
        for (const QString& n : searchedNames()) QVERIFY2(!n.startsWith(u"New"_s), qPrintable(n));
    }

    // Rows filed during a run (too few for a large change) leave its counts at once, and its last
    // snapshot counts the import as it is then.
    void rowsFiledDuringARunLeaveItsCounts_data() {
        QTest::addColumn<qint64>("filed");
        QTest::newRow("a row worked already") << qint64(0);
        QTest::newRow("a row not reached yet") << qint64(2);
    }
    void rowsFiledDuringARunLeaveItsCounts() {
        QFETCH(qint64, filed);
        std::optional<QCoro::Task<void>> removal;
        int searches = 0;
        onRegister = [&](const QString& path) {
            // Filed once the first row is worked, while the second is looked up.
            if (path == u"/companies/search"_s && ++searches == 2 && !removal)
                removal.emplace(env->repo->removeRows({filed}));
        };
        QSignalSpy progress(service.get(), &ImportService::progress);
        awaitTask(service->start(u"list.xlsx"_s, sheet({u"Acme"_s, u"Beta"_s, u"Gamma"_s}), 0, false, {}));
        QVERIFY(removal);
        awaitTask(std::move(*removal));
        awaitTask(ImportService::whenIdle());
        QTRY_VERIFY(!progress.isEmpty() && !lastOf(progress).running);
        QCOMPARE(lastOf(progress).total, 2);
        QCOMPARE(lastOf(progress).processed, 2);
    }

    // Rows appended while a run goes on are worked by it and counted in its total at once.
    void rowsAddedDuringARunCountInItsTotal() {
        std::optional<QCoro::Task<int>> appended;
        onRegister = [&](const QString& path) {
            if (path == u"/companies/search"_s && !appended)
                appended.emplace(
                    service->startAppend(u"more.xlsx"_s, sheet({u"Delta"_s, u"Echo"_s}), 0, false, {}));
        };
        QSignalSpy progress(service.get(), &ImportService::progress);
        awaitTask(service->start(u"list.xlsx"_s, sheet({u"Acme"_s, u"Beta"_s, u"Gamma"_s}), 0, false, {}));
        QVERIFY(appended);
        QCOMPARE(awaitTask(std::move(*appended)), 2);
        // Rows whose write lands just after the run's last row are worked by a run started at once.
        awaitTask(ImportService::whenIdle());
        QTRY_VERIFY(!progress.isEmpty() && !lastOf(progress).running);
        for (const QList<QVariant>& args : progress) {
            const ImportProgress p = args.first().value<ImportProgress>();
            QVERIFY2(p.processed <= p.total, qPrintable(u"%1 / %2"_s.arg(p.processed).arg(p.total)));
        }
        QCOMPARE(lastOf(progress).total, 5);
        QCOMPARE(lastOf(progress).processed, 5);
        QCOMPARE(searchedNames().size(), 5);
    }

    // A row tied to a number by the user while the run is on its way to it: the run passes it
    // by, and the counts still add up to the total.
    void aRowCorrectedDuringARunIsCountedOnce() {
        std::optional<QCoro::Task<ImportedCompany>> corrected;
        onRegister = [&](const QString& path) {
            if (path == u"/companies/search"_s && !corrected)
                corrected.emplace(service->reprocess(2, u"12345678"_s));
        };
        QSignalSpy progress(service.get(), &ImportService::progress);
        awaitTask(service->start(u"list.xlsx"_s, sheet({u"Acme"_s, u"Beta"_s, u"Gamma"_s}), 0, false, {}));
        QVERIFY(corrected);
        QCOMPARE(awaitTask(std::move(*corrected)).companyNumber, std::optional<QString>(u"12345678"_s));
        QTRY_VERIFY(!progress.isEmpty() && !lastOf(progress).running);
        QCOMPARE(searchedNames(), (QStringList{u"Acme"_s, u"Beta"_s}));
        QCOMPARE(lastOf(progress).processed, 3);
        QCOMPARE(lastOf(progress).done, 3);
        QCOMPARE(lastOf(progress).total, 3);
    }

    // The e-mail finder's credits are spent on a row and the backend refuses the job write that
    // records them: the row keeps its contacts and stays matched, so nothing is paid for twice.
    void aRefusedCreditsSaveKeepsTheContactsPaidFor() {
        const QList<QJsonObject> generated = FakeRegister::generate(16, 3);
        FakeRegister reg(generated);
        reg.setCreditsPerLookup(7);
        reg.install(env->backend);
        QJsonObject withContacts;
        for (const QJsonObject& c : generated)
            if (!c.value(u"contacts"_s).toArray().isEmpty()) withContacts = c;
        QVERIFY(!withContacts.isEmpty());
        bool refused = false;
        env->backend.handle("PUT", u"/imports/current/job"_s, [&refused](const FakeRequest& r) {
            if (!refused && r.json()[u"hunterCreditsUsed"_s].toInt() > 0) {
                refused = true;
                return FakeReply::json(QJsonObject{{u"message"_s, u"Database busy"_s}}, 500);
            }
            return FakeReply::empty(204);
        });
        QSignalSpy progress(service.get(), &ImportService::progress);
        const QString name = withContacts.value(u"company_name"_s).toString();
        awaitTask(service->start(u"list.xlsx"_s, sheet({name}), 0, true, {}));
        QVERIFY(refused);
        const ImportedCompany row = *env->repo->row(0);
        QCOMPARE(row.status, ImportStatus::done);
        QCOMPARE(row.hunterContacts.size(), withContacts.value(u"contacts"_s).toArray().size());
        QCOMPARE(row.hunterCreditsUsed, 7);
        QCOMPARE(row.hunterError, std::nullopt);
        QCOMPARE(env->repo->loadJob()->hunterCreditsUsed, 7);
        QTRY_VERIFY(!progress.isEmpty() && !lastOf(progress).running);
        QCOMPARE(lastOf(progress).stoppedError, std::nullopt);
        QCOMPARE(lastOf(progress).failed, 0);
        QCOMPARE(awaitTask(service->retryFailed()), 0);
        QCOMPARE(env->backend.count("GET", u"/hunter/contacts"_s), 1);
        QCOMPARE(env->repo->pendingCount(), 0);  // a later job write carried the credits
    }

    // A row is announced once it is in the store: whoever reads it then (the screen's list, its
    // chips) reads it as saved, also while a worker holds the store's file (an upload to the
    // server, sent writes leaving the outbox).
    void aRowIsAnnouncedOnceStored_data() {
        QTest::addColumn<QString>("work");
        QTest::addColumn<bool>("held");
        for (const char* work : {"run", "retry failed", "tie to a number"}) {
            QTest::addRow("%s, the store free", work) << QString::fromLatin1(work) << false;
            QTest::addRow("%s, the store's file held by a worker", work) << QString::fromLatin1(work) << true;
        }
    }
    void aRowIsAnnouncedOnceStored() {
        QFETCH(QString, work);
        QFETCH(bool, held);
        const bool run = work == u"run"_s;
        const ImportJob job = importJob(1, run ? 0 : 1);
        const QList<ImportedCompany> rows{importRow(0, u"Acme"_s, run ? ImportStatus::pending : ImportStatus::failed)};
        awaitTask(env->repo->startJob(job, rows));
        // The upload starts as the row is looked up; its worker holds the file until let go.
        std::optional<PoolGate> gate;
        std::optional<QCoro::Task<BackendOracleImportRepository::RowUpload>> upload;
        onRegister = [&](const QString&) {
            if (!held || gate) return;
            gate.emplace();
            upload.emplace(env->repo->uploadRows({}));
        };
        QList<std::optional<ImportedCompany>> announced;  // the row as read when announced
        QObject listener;
        connect(service.get(), &ImportService::rowSaved, &listener,
                [&](qint64 n) { announced.append(env->repo->row(n)); });

        QCoro::Task<void> working = workOnRowZero(service.get(), work);
        if (held) {
            // The row is worked and its save waits for the file (announced already, were it early).
            QTRY_VERIFY(gate && env->repo->writesWaiting());
            gate->open();
            QCOMPARE(awaitTask(std::move(*upload)).failed, 0);
        }
        awaitTask(std::move(working));
        awaitTask(ImportService::whenIdle());
        QCOMPARE(announced.size(), 1);
        QVERIFY(announced[0]);
        QCOMPARE(announced[0]->status, ImportStatus::done);
        QCOMPARE(*announced[0], *env->repo->row(0));
    }

    void retryFailedCountsTheRowsThatResolve() {
        QList<ImportedCompany> rows;
        for (int i = 0; i < 5; ++i) rows.append(importRow(i, u"Failed %1"_s.arg(i), ImportStatus::failed));
        awaitTask(env->repo->startJob(importJob(5, 5), rows));
        env->backend.handle("GET", u"/companies/search"_s, [](const FakeRequest& r) {
            const QString q = r.queryValue(u"q"_s);
            if (q != u"Failed 1"_s && q != u"Failed 3"_s) return FakeReply::json(QJsonArray());
            CompanySearchResult c;
            c.companyNumber = u"12345678"_s;
            c.title = q;
            c.status = u"active"_s;
            return FakeReply::json(QJsonArray{c.toJson()});
        });
        QCOMPARE(awaitTask(service->retryFailed()), 2);
        QCOMPARE(env->repo->row(1)->status, ImportStatus::done);
        QCOMPARE(env->repo->row(0)->status, ImportStatus::failed);
    }

    void reprocessOfAMissingRowFails() {
        awaitTask(env->repo->startJob(importJob(1, 1), {importRow(0, u"Acme"_s, ImportStatus::failed)}));
        QString message;
        try {
            awaitTask(service->reprocess(7, u"12345678"_s));
        } catch (const std::exception& e) {
            message = QString::fromUtf8(e.what());
        }
        QCOMPARE(message, u"No such import row: 7"_s);
        const ImportedCompany tied = awaitTask(service->reprocess(0, u"12345678"_s));
        QCOMPARE(tied.status, ImportStatus::done);
        QCOMPARE(tied.matchConfidence, 1.0);
        QCOMPARE(env->repo->row(0)->companyNumber, std::optional<QString>(u"12345678"_s));
    }

    void missingDomainsAreFetchedOntoTheCurrentRows() {
        const ImportedCompany a =
            importRow(0, u"Acme"_s, ImportStatus::done)
                .copyWith({.companyNumber = u"11111111"_s, .companyName = u"ACME LTD"_s});
        const ImportedCompany b = importRow(1, u"Beta"_s, ImportStatus::done)
                                      .copyWith({.companyNumber = u"22222222"_s,
                                                 .companyName = u"BETA LTD"_s,
                                                 .hunterDomain = u"beta.example"_s});
        const ImportedCompany c =
            importRow(2, u"Gamma"_s, ImportStatus::done)
                .copyWith({.companyNumber = u"33333333"_s, .companyName = u"GAMMA LTD"_s});
        awaitTask(env->repo->startJob(importJob(3, 3), {a, b, c}));
        env->backend.handle("GET", u"/hunter/domain"_s, [](const FakeRequest& r) {
            QJsonArray candidates;
            if (r.queryValue(u"company"_s) == u"ACME LTD"_s)
                candidates.append(QJsonObject{{u"domain"_s, u"acme.example"_s}, {u"confidence"_s, 90}});
            return FakeReply::json(QJsonObject{{u"candidates"_s, candidates}});
        });
        QList<QList<int>> reports;
        const int found = awaitTask(service->fetchMissingDomains([&reports](int done, int toDo, int n) {
            reports.append({done, toDo, n});
        }));
        QCOMPARE(found, 1);
        QCOMPARE(reports, (QList<QList<int>>{{0, 2, 0}, {1, 2, 1}, {2, 2, 1}}));
        QCOMPARE(env->repo->row(0)->hunterDomain, std::optional<QString>(u"acme.example"_s));
        QCOMPARE(env->repo->row(0)->status, ImportStatus::done);
        QCOMPARE(env->repo->row(2)->hunterDomain, std::nullopt);
        QCOMPARE(waits->waits.count(120), 2);
    }

    void aNewServiceWaitsForTheOldOneToFinishItsRow() {
        std::unique_ptr<ImportService> second;
        std::optional<QCoro::Task<void>> replaced;
        onRegister = [&](const QString& path) {
            if (path == u"/companies/search"_s && !second) {
                // The screen closed and opened again, and the user starts another list.
                second = makeService();
                replaced.emplace(second->start(u"other.xlsx"_s, sheet({u"Zeta"_s}), 0, false, {}));
            }
        };
        awaitTask(service->start(u"list.xlsx"_s, sheet({u"Acme"_s, u"Beta"_s}), 0, false, {}));
        QVERIFY(replaced);
        awaitTask(std::move(*replaced));
        QCOMPARE(searchedNames(), (QStringList{u"Acme"_s, u"Zeta"_s}));
        QCOMPARE(env->repo->loadJob()->sourceFileName, u"other.xlsx"_s);
        QCOMPARE(env->repo->allRows().size(), 1);
        QCOMPARE(env->repo->row(0)->sourceName, u"Zeta"_s);
        QCOMPARE(env->repo->row(0)->status, ImportStatus::done);
        second.reset();
    }

    void watchdogFlagsAStallAndClearsItWhenARowFinishes() {
        int limited = 0;
        env->backend.handle("GET", u"/companies/search"_s, [this, &limited](const FakeRequest&) {
            // Rate-limited for about five minutes of virtual time.
            if (limited++ < 9) return FakeReply::json(QJsonObject(), 429);
            CompanySearchResult c;
            c.companyNumber = u"12345678"_s;
            c.title = u"ACME"_s;
            c.status = u"active"_s;
            return FakeReply::json(QJsonArray{c.toJson()});
        });
        QSignalSpy progress(service.get(), &ImportService::progress);
        awaitTask(service->start(u"list.xlsx"_s, sheet({u"Acme"_s}), 0, false, {}));
        QTRY_VERIFY(!progress.isEmpty() && !progress.last().first().value<ImportProgress>().running);
        QList<bool> stalled;
        for (const QList<QVariant>& args : progress)
            stalled.append(args.first().value<ImportProgress>().stalled);
        QVERIFY(stalled.contains(true));
        QVERIFY(!stalled.last());
        QCOMPARE(env->repo->row(0)->status, ImportStatus::done);
    }

    void rowsStoredPastTheTotalJoinTheRun() {
        // A crash between a row's write and the job's.
        awaitTask(env->repo->startJob(importJob(1), {importRow(0, u"Acme"_s)}));
        awaitTask(env->repo->saveRow(importRow(1, u"Beta"_s)));
        awaitTask(service->run());
        QCOMPARE(env->repo->loadJob()->total, 2);
        QCOMPARE(searchedNames(), (QStringList{u"Acme"_s, u"Beta"_s}));
        awaitTask(ImportService::whenIdle());
    }

    void afterDisposeNoSnapshotArrivesYetTheRowIsSaved() {
        QSignalSpy progress(service.get(), &ImportService::progress);
        qsizetype beforeDispose = -1;
        onRegister = [&](const QString& path) {
            if (path == u"/companies/search"_s && beforeDispose < 0) {
                beforeDispose = progress.size();
                service->pause();
                service->dispose();
            }
        };
        awaitTask(service->start(u"list.xlsx"_s, sheet({u"Acme"_s, u"Beta"_s}), 0, false, {}));
        QCoreApplication::processEvents();
        QVERIFY(beforeDispose >= 0);
        QCOMPARE(progress.size(), beforeDispose);  // the row's and the final snapshot are dropped
        QCOMPARE(env->repo->row(0)->status, ImportStatus::done);
        QCOMPARE(env->repo->loadJob()->cursor, 1);
    }
};

QTEST_GUILESS_MAIN(TestImportService)
#include "tst_import_service.moc"
