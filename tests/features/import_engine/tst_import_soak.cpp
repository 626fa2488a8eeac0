// A 2,000-row import from start to end through a register that answers 429 every few calls,
// expires the sign-in token in the middle, refuses one store write and is restarted twice, once
// during the final retry pass: every row is looked up once, no credit is spent twice, the counts
// add up, the backend ends with the local copy, and nothing is left waiting.
#include "fake_register.h"
#include "features/company/data/backend_company_repository.h"
#include "features/import/data/import_service.h"
#include "import_store_env.h"
#include "recording_keep_awake.h"
#include "virtual_waits.h"

#include <QJsonDocument>
#include <QSignalSpy>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

constexpr int kRows = 2000;
constexpr int kRateLimitEvery = 7;        // every seventh register call answers 429
constexpr int kTokenExpiresAt = 2500;     // the register call that finds the token expired
constexpr int kFirstRestartAfter = 1800;  // register calls
constexpr qint64 kRefusedRow = 1500;
const QStringList kDownNames{u"outage one"_s, u"outage two"_s};  // searched during an outage

bool isRegisterCall(const FakeRequest& r) {
    return r.method == "GET" && r.decodedPath.startsWith(u"/companies/"_s) &&
           !r.decodedPath.endsWith(u"/contacts"_s);
}

}  // namespace

class TestImportSoak : public QObject {
    Q_OBJECT

    std::unique_ptr<ImportStoreEnv> env;
    std::unique_ptr<FakeRegister> reg;
    std::unique_ptr<BackendCompanyRepository> companies;
    std::shared_ptr<VirtualWaits> waits = std::make_shared<VirtualWaits>();
    std::unique_ptr<ImportService> service;
    std::unique_ptr<QSignalSpy> progress;

    int tokenVersion = 1;
    int registerCalls = 0;
    bool tokenExpired = false;
    int outageLeft = 6 * int(kDownNames.size());  // each down name fails six times: it will retry
    bool refusedOnce = false;
    bool restartAsked = false;
    int restarts = 0;
    QHash<QString, int> foundBySearch;   // query -> searches answered
    QHash<QString, int> contactLookups;  // register name -> contact look-ups made for it
    qint64 charged = 0;                  // credits the finder charged in all
    QStringList names;
    QStringList downNumbers;  // the companies of kDownNames

    QCoro::Task<void> refreshToken() {
        ++tokenVersion;
        co_return;
    }

    void makeService() {
        companies = std::make_unique<BackendCompanyRepository>(*env->api);
        service = std::make_unique<ImportService>(
            std::shared_ptr<CompanyRepository>(companies.get(), [](CompanyRepository*) {}),
            QPointer<BackendOracleImportRepository>(env->repo.get()), waits,
            std::make_shared<RecordingKeepAwake>());
        service->lookup().setTokenRefresh([this] { return refreshToken(); });
        progress = std::make_unique<QSignalSpy>(service.get(), &ImportService::progress);
    }

    // The program closed (the run paused first, as leaving the screen does) and started again:
    // the store read from its files, a new runner, and the screen's opening.
    void restart() {
        awaitTask(ImportService::whenIdle());
        if (restarts == 1) {
            // The retry pass was cut short with every row reached: the other down row still waits.
            const ImportJob job = *env->repo->loadJob();
            QCOMPARE(job.cursor, job.total);
            QCOMPARE(env->repo->row(1)->status, ImportStatus::retriable);
        }
        progress.reset();
        service.reset();
        companies.reset();
        env->reopen();
        makeService();
        awaitTask(env->repo->hydrate());
        ++restarts;
    }

    FakeReply answer(const FakeRequest& r) {
        if (tokenExpired && r.header("Authorization").endsWith("-v1"))
            return FakeReply::json(QJsonObject{{u"message"_s, u"Token expired"_s}}, 401);
        if (isRegisterCall(r)) {
            ++registerCalls;
            const QString q = r.queryValue(u"q"_s);
            if (registerCalls == kTokenExpiresAt) {
                tokenExpired = true;
                return FakeReply::json(QJsonObject{{u"message"_s, u"Token expired"_s}}, 401);
            }
            if (kDownNames.contains(q) && outageLeft > 0) {
                --outageLeft;
                return FakeReply::json(QJsonObject{{u"message"_s, u"Service unavailable"_s}}, 503);
            }
            if (registerCalls % kRateLimitEvery == 0)
                return FakeReply::json(QJsonObject{{u"message"_s, u"Too many requests"_s}}, 429);
            if (r.decodedPath == u"/companies/search"_s) ++foundBySearch[q];
            // The restarts come as a row's last register call is answered, so no call of that row
            // meets a rate limit while the pause stands (which would leave it to be looked up
            // again): the first in the main pass, the second in the final retry pass, after the
            // first of its two rows.
            const std::optional<ImportJob> job = env->repo->loadJob();
            const bool retryPass = job && job->cursor == job->total;
            if (r.decodedPath.endsWith(u"/officers"_s) &&
                ((restarts == 0 && registerCalls > kFirstRestartAfter) ||
                 (restarts == 1 && retryPass && r.decodedPath.contains(downNumbers.first())))) {
                restartAsked = true;
                service->pause();
            }
        }
        if (r.method == "PUT" && r.decodedPath == u"/imports/current/rows/%1"_s.arg(kRefusedRow) &&
            !refusedOnce) {
            refusedOnce = true;
            return FakeReply::json(QJsonObject{{u"message"_s, u"Write conflict"_s}}, 500);
        }
        const std::optional<FakeReply> reply = reg->answer(r);
        if (reply && r.decodedPath == u"/hunter/contacts"_s) {
            ++contactLookups[r.queryValue(u"company"_s)];
            charged += QJsonDocument::fromJson(reply->body).object().value(u"creditsUsed"_s).toInt();
        }
        return reply.value_or(FakeReply::json(QJsonObject{{u"message"_s, u"Not found"_s}}, 404));
    }

private slots:
    void initTestCase() {
        env = std::make_unique<ImportStoreEnv>();
        env->api->setTokenSource([this]() -> QCoro::Task<std::optional<QString>> {
            co_return u"token-alice-v%1"_s.arg(tokenVersion);
        });
        QList<QJsonObject> generated = FakeRegister::generate(kRows, 11);
        for (int i = 0; i < int(kDownNames.size()); ++i) {
            QJsonObject c = generated[i];
            c.insert(u"company_name"_s, kDownNames[i].toUpper());
            generated[i] = c;
            downNumbers.append(c.value(u"company_number"_s).toString());
        }
        reg = std::make_unique<FakeRegister>(generated);
        reg->setCreditsPerLookup(3);
        for (const QByteArray& method :
             {QByteArray("GET"), QByteArray("POST"), QByteArray("PUT"), QByteArray("DELETE")})
            for (const char* route : {"/companies/**", "/hunter/**", "/imports", "/imports/**"})
                env->backend.handle(method, QString::fromLatin1(route),
                                    [this](const FakeRequest& r) { return answer(r); });
        for (const QJsonObject& c : generated) names.append(c.value(u"company_name"_s).toString().toLower());
        makeService();
    }
    void cleanupTestCase() {
        progress.reset();
        service.reset();
        companies.reset();
        env.reset();
    }

    void aLongImportThroughEveryTroubleEndsWholeAndSettled() {
        QList<SourceRow> sheet;
        for (const QString& n : names) sheet.append(SourceRow{n, QString(), QString()});
        sheet.insert(10, SourceRow{u"   "_s, QString(), QString()});  // a row without a name
        awaitTask(service->start(u"soak.xlsx"_s, sheet, 0, true, {}), 600'000);
        int stoppedByError = 0;
        for (int round = 0; round < 12; ++round) {
            for (const QList<QVariant>& args : *progress)
                if (args.first().value<ImportProgress>().stoppedError) ++stoppedByError;
            progress->clear();
            if (restartAsked) {
                restartAsked = false;
                restart();
            }
            bool retryLeft = false;
            for (const ImportedCompany& r : env->repo->allRows())
                retryLeft = retryLeft || r.status == ImportStatus::retriable;
            if (!env->repo->loadJob()->isUnfinished() && !retryLeft && env->repo->pendingCount() == 0) break;
            awaitTask(service->run(), 600'000);  // the screen's resume, or the user's
        }
        QCOMPARE(restarts, 2);
        QCOMPARE(stoppedByError, 1);  // the refused write
        QVERIFY(tokenExpired);
        QVERIFY(tokenVersion > 1);

        // Every row with a name was looked up once, each the row of its own name.
        const QList<ImportedCompany> rows = env->repo->allRows();
        QCOMPARE(rows.size(), kRows + 1);
        for (const ImportedCompany& r : rows) {
            if (r.status == ImportStatus::skipped) {
                QVERIFY(r.sourceName.trimmed().isEmpty());
                continue;
            }
            QVERIFY2(r.status == ImportStatus::done || r.status == ImportStatus::duplicate,
                     qPrintable(u"%1: %2 %3"_s.arg(r.sourceRow)
                                    .arg(importStatusWire(r.status), r.error.value_or(QString()))));
            if (r.status == ImportStatus::done) QCOMPARE(foundBySearch.value(r.sourceName), 1);
        }

        // No credit spent twice: contacts were bought once for each row that was looked up (two
        // rows may name one company), and the job's total is what the rows hold and what the
        // finder charged.
        QHash<QString, int> rowsNamed;
        qint64 rowCredits = 0;
        for (const ImportedCompany& r : rows) {
            rowCredits += r.hunterCreditsUsed;
            if (r.status == ImportStatus::done) ++rowsNamed[r.companyName.value_or(QString())];
        }
        for (auto it = contactLookups.cbegin(); it != contactLookups.cend(); ++it)
            QVERIFY2(it.value() <= rowsNamed.value(it.key()), qPrintable(it.key()));
        QVERIFY(charged > 0);
        QCOMPARE(rowCredits, charged);
        QCOMPARE(env->repo->loadJob()->hunterCreditsUsed, charged);

        // The counts add up, as the card shows them.
        service->refreshProgress();
        QTRY_VERIFY(!progress->isEmpty());
        const ImportProgress p = progress->last().first().value<ImportProgress>();
        QCOMPARE(p.total, qint64(rows.size()));
        QCOMPARE(p.processed, p.total);
        QCOMPARE(p.done + p.needsReview + p.failed + p.duplicate + p.skipped, p.processed);
        QCOMPARE(p.retriable, 0);
        QCOMPARE(p.skipped, 1);
        QCOMPARE(p.creditsUsed, charged);

        // Nothing left waiting, and the backend holds what this computer holds.
        QVERIFY(!service->isRunning());
        QCOMPARE(env->repo->pendingCount(), 0);
        const ImportJob job = *env->repo->loadJob();
        QCOMPARE(job.cursor, job.total);
        QCOMPARE(ImportJob::fromJson(reg->importJob().toObject()).toMap(), job.toMap());
        const QMap<qint64, QJsonObject> mirrored = reg->importRows();
        QCOMPARE(mirrored.size(), rows.size());
        for (const ImportedCompany& r : rows)
            QCOMPARE(ImportedCompany::fromJson(mirrored.value(r.sourceRow)).toMap(), r.toMap());
    }
};

QTEST_GUILESS_MAIN(TestImportSoak)
#include "tst_import_soak.moc"
