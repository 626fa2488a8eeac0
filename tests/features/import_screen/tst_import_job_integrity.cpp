// The import screen keeps the job whole whatever the user does meanwhile: leaving during a start,
// correcting a row with a mistyped number, uploading during a run, clearing or restoring after a
// run that spent credits, and changes the server refused, kept until sent or discarded.
#include "core/diagnostics/spawn.h"
#include "features/import/widgets/import_progress_card.h"
#include "features/import/widgets/import_refused_banner.h"
#include "features/import/widgets/import_results_view.h"
#include "import_screen_env.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {
QByteArray fixture(const QString& name) {
    QFile f(QStringLiteral(KELVANTO_IMPORT_SCREEN_FIXTURES "/") + name);
    if (!f.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

QList<ImportedCompany> pendingRows(const QStringList& names) {
    QList<ImportedCompany> rows;
    for (int i = 0; i < names.size(); ++i)
        rows.append(ImportedCompany(i, names[i], QString(), QString(), ImportStatus::pending));
    return rows;
}
}  // namespace

class TestImportJobIntegrity : public QObject {
    Q_OBJECT

    std::unique_ptr<ImportScreenEnv> env;

    FakeReply registerAnswer(const FakeRequest& r) {
        return env->reg->answer(r).value_or(FakeReply::json(QJsonObject(), 404));
    }

private slots:
    void init() { env = std::make_unique<ImportScreenEnv>(); }
    void cleanup() { env.reset(); }

    // The user leaves while the start's (or the append's) rows are on their way to the backend:
    // no run goes on without the screen, and the next visit opens at once and resumes.
    void leavingDuringAStartLeavesNoRunBehind_data() {
        QTest::addColumn<bool>("append");
        QTest::newRow("start") << false;
        QTest::newRow("add to existing") << true;
    }
    void leavingDuringAStartLeavesNoRunBehind() {
        QFETCH(bool, append);
        if (append) env->storeImport(jobOf(1, 1), {matchedRow(0, u"Acme Wind"_s, u"01234567"_s, 0.95)});
        QPointer<ImportScreen> screen = env->openScreen();
        awaitTask(screen->controller()->takePickedFile(u"more.xlsx"_s, fixture(u"three_names.xlsx"_s)));
        const QByteArray method = append ? "PUT" : "POST";
        const QString route = append ? u"/imports/current/rows/*"_s : u"/imports"_s;
        env->backend.handle(method, route, [this, &screen](const FakeRequest& r) {
            if (screen)
                QMetaObject::invokeMethod(
                    env->navigator, [this] { env->navigator->pop(); }, Qt::QueuedConnection);
            // Answered once the screen has gone.
            return registerAnswer(r).after(std::chrono::milliseconds(50));
        });
        if (append) velmora::DialogAnswers::setNextAnswer(u"Add to existing"_s);
        QCoro::Task<void> started = screen->controller()->startImport();
        QTRY_VERIFY(!screen);
        awaitTask(std::move(started));
        awaitTask(ImportService::whenIdle());
        QCOMPARE(env->searches(), 0);
        QVERIFY(env->store->loadJob()->isUnfinished());

        env->backend.handle(method, route, [this](const FakeRequest& r) { return registerAnswer(r); });
        env->openScreen();  // fails the test unless it loads at once
        QTRY_VERIFY(env->searches() > 0);
        QTRY_VERIFY(!env->store->loadJob()->isUnfinished());
    }

    // A number the register does not know leaves a good match as it was, and says so.
    void aMistypedNumberLeavesTheMatchAsItWas() {
        const ImportedCompany matched = matchedRow(0, u"Acme"_s, u"01234567"_s, 0.95);
        env->storeImport(jobOf(1, 1), {matched});
        ImportScreen* screen = env->openScreen();
        env->backend.clearRequests();
        const QString message = awaitTask(screen->controller()->reprocessWithOverride(
            0, u"ZZ999999"_s, u"Looked up ZZ999999 and attached it."_s, u"Couldn’t find company ZZ999999"_s));
        QVERIFY2(message.startsWith(u"Couldn’t find company ZZ999999: "_s), qPrintable(message));
        QCOMPARE(*env->store->row(0), matched);
        QCOMPARE(env->backend.count("PUT", u"/imports/current/rows/0"_s), 0);
    }

    // "Upload to server" while the run saves rows: each row reaches the backend as it is when sent,
    // never an older copy after a newer one.
    void anUploadDuringARunLeavesTheBackendWithTheNewestRows() {
        const QStringList names = env->registerNames(6);
        env->storeImport(jobOf(6, 0), pendingRows(names));
        // A row sent as it was before the run worked it is answered slowly, so an older copy
        // would arrive after the run's.
        env->backend.handle("PUT", u"/imports/current/rows/*"_s, [this](const FakeRequest& r) {
            const bool unworked = r.json()[u"raw"_s][u"status"_s].toString() == u"pending"_s;
            const FakeReply reply = registerAnswer(r);
            return unworked ? reply.after(std::chrono::milliseconds(100)) : reply;
        });
        QPointer<ImportScreen> screen;
        std::optional<QCoro::Task<void>> upload;
        env->backend.handle("GET", u"/companies/search"_s, [this, &screen, &upload](const FakeRequest& r) {
            if (screen && !upload) upload.emplace(screen->controller()->uploadToServer());
            return registerAnswer(r);
        });
        screen = env->openScreen();
        QTRY_VERIFY(upload.has_value());
        awaitTask(std::move(*upload));
        QTRY_VERIFY(!env->service->isRunning());
        awaitTask(env->store->resendPending());
        QCOMPARE(env->store->pendingCount(), 0);
        const QMap<qint64, QJsonObject> backendRows = env->reg->importRows();
        QCOMPARE(backendRows.size(), 6);
        for (const ImportedCompany& local : env->store->allRows())
            QCOMPARE(ImportedCompany::fromJson(backendRows.value(local.sourceRow)).toMap(), local.toMap());
        QVERIFY2(env->messages.contains(u"Uploaded 6 rows to the server."_s),
                 qPrintable(env->messages.join(u'\n')));
    }

    // The credits a run spent belong to its job: a clear or a restore starts the count afresh.
    void creditsUsedGoWithTheJob_data() {
        QTest::addColumn<bool>("restore");
        QTest::newRow("clear") << false;
        QTest::newRow("restore") << true;
    }
    void creditsUsedGoWithTheJob() {
        QFETCH(bool, restore);
        ImportJob job = jobOf(2, 0);
        job.hunterCreditsUsed = 12;
        env->storeImport(job, pendingRows(env->registerNames(2)));
        ImportScreen* screen = env->openScreen();
        QTRY_VERIFY(!env->service->isRunning() && screen->controller()->progress().processed == 2);
        QCOMPARE(screen->controller()->progress().creditsUsed, qint64(12));
        if (restore) {
            velmora::DialogAnswers::setNextAnswer(u"Restore"_s);
            const QList<ImportedCompany> exported{matchedRow(0, u"Acme"_s, u"01234567"_s, 0.95)};
            awaitTask(screen->controller()->takeExport(u"old.xlsx"_s, ImportIo::buildXlsx(exported)));
        } else {
            velmora::DialogAnswers::setNextAnswer(u"Clear"_s);
            awaitTask(screen->controller()->clear());
        }
        QTRY_COMPARE(screen->controller()->progress().total, restore ? qint64(1) : qint64(0));
        QCoreApplication::processEvents();
        QCOMPARE(screen->controller()->progress().creditsUsed, qint64(0));
        QVERIFY(!ImportProgressCard::summaryFor(screen->controller()->progress()).contains(u"credits"_s));
    }

    // A change the server refused shows under the card until it is sent or discarded.
    void refusedChangesShowUntilSentOrDiscarded() {
        env->storeImport(jobOf(2, 2), {matchedRow(0, u"Acme"_s, u"01234567"_s, 0.95),
                                       matchedRow(1, u"Beta"_s, u"07654321"_s, 0.9)});
        ImportScreen* screen = env->openScreen();
        auto* banner = screen->resultsView()->progressCard()->findChild<ImportRefusedBanner*>();
        QVERIFY(banner);
        QVERIFY(!banner->isVisible());
        env->backend.onJson("PUT", u"/imports/current/rows/*"_s, QJsonObject{{u"message"_s, u"Locked"_s}},
                            423);
        for (qint64 n : {0, 1}) {
            try {
                awaitTask(env->store->saveRow(matchedRow(n, u"Changed"_s, u"01234567"_s, 0.95)));
            } catch (const ApiException&) {
            }
        }
        QTRY_VERIFY(banner->isVisible());
        QCOMPARE(
            banner->findChild<QLabel*>(u"refusedText"_s)->text(),
            u"2 changes the server refused are kept on this computer and go again when the import resumes."_s);

        // Taken for one row, refused again for the other.
        env->backend.handle("PUT", u"/imports/current/rows/*"_s, [](const FakeRequest& r) {
            return r.decodedPath.endsWith(u"/0"_s)
                       ? FakeReply::empty(204)
                       : FakeReply::json(QJsonObject{{u"message"_s, u"Locked"_s}}, 423);
        });
        QTest::mouseClick(banner->findChild<QPushButton*>(u"sendRefusedAgain"_s), Qt::LeftButton);
        QTRY_COMPARE(
            banner->findChild<QLabel*>(u"refusedText"_s)->text(),
            u"1 change the server refused is kept on this computer and goes again when the import resumes."_s);

        velmora::DialogAnswers::setNextAnswer(u"Discard"_s);
        QTest::mouseClick(banner->findChild<QPushButton*>(u"discardRefused"_s), Qt::LeftButton);
        QTRY_VERIFY(!banner->isVisible());
        QCOMPARE(velmora::DialogAnswers::lastTitle(), u"Discard the refused changes?"_s);
        QCOMPARE(env->store->pendingCount(), 0);
        QCOMPARE(env->store->row(1)->sourceName, u"Changed"_s);
    }
};

QTEST_MAIN(TestImportJobIntegrity)
#include "tst_import_job_integrity.moc"
