// The trial backend's administration: the seeded accounts changed as the users and administrators
// screens change them (in memory, and through the Authentication emulator's claims), and the
// duplicate companies' suggestions, held-company search and merges.
#include "auth_emulator.h"
#include "await_task.h"
#include "fake_backend.h"
#include "rules/trial_rules.h"
#include "trial_store.h"
#include "write_ticket_for_tests.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/diagnostics/error_log.h"
#include "core/nav/app_destination.h"
#include "features/admin/data/admin_repository.h"
#include "features/company/data/company_merge_repository.h"

#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// Ignores letter case and skips accounts without an e-mail address. Returns a copy of the first
// match, or nothing when there is none.
std::optional<AppUser> userOf(const QList<AppUser>& users, const QString& email) {
    for (const AppUser& u : users)
        if (u.email && u.email->compare(email, Qt::CaseInsensitive) == 0) return u;
    return std::nullopt;
}

// An administrator without an address still adds an empty entry, so comparing the whole list also
// checks how many administrators there are.
QStringList adminEmails(const QList<AdminUser>& admins) {
    QStringList out;
    for (const AdminUser& a : admins) out.append(a.email.value_or(QString()));
    return out;
}

// Taken from the program's own navigation, so the expected screens follow it when a Sales
// destination is added. The order is that of the sections, and the comparison below depends on it.
QStringList salesScreens() {
    QStringList out;
    for (const NavSection& s : navSections())
        if (s.title == QLatin1String("Sales"))
            for (AppDestination d : s.destinations) out.append(destinationName(d));
    return out;
}

// Keeps the order of the results, so a test comparing these numbers checks the ranking too.
QStringList numbersOf(const QList<HeldCompany>& companies) {
    QStringList out;
    for (const HeldCompany& c : companies) out.append(c.companyNumber);
    return out;
}

}  // namespace

// The tests start the backend themselves rather than in `init()`, because one of them needs the
// Authentication emulator and the others must run without it. `walkThroughAccount` is shared by
// both modes, so accounts held in memory and accounts held in the emulator must behave alike.
class TstAdminTrialRules : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    // Refers to the backend, so `cleanup()` resets it first.
    std::unique_ptr<trial::TrialStore> store;
    std::unique_ptr<ApiClient> api;

    // The trial backend as the stack starts it; `emulator` names the Authentication emulator.
    void startBackend(const QString& emulator = {}) {
        // The variable belongs to the whole process and may be inherited from the environment, so
        // it is cleared explicitly for the in-memory mode. It is set before the store is built and
        // stays set through seeding and the installation of the rules. Anything in the rules that
        // needs the host must read it by then.
        if (emulator.isEmpty())
            qunsetenv("FIREBASE_AUTH_EMULATOR_HOST");
        else
            qputenv("FIREBASE_AUTH_EMULATOR_HOST", emulator.toUtf8());
        backend = std::make_unique<FakeBackend>();
        store = std::make_unique<trial::TrialStore>(*backend);
        QString error;
        QVERIFY2(store->addSeedFolder(QDir(QStringLiteral(KELVANTO_TRIAL_SEED)), &error) > 0,
                 qPrintable(error));
        trial::installTrialRules(*store);
        // Removed again so that the emulator's address does not carry over into later tests.
        qunsetenv("FIREBASE_AUTH_EMULATOR_HOST");
        QVERIFY(backend->start());
        ApiClientOptions o;
        o.baseUrl = backend->baseUrl();
        api = std::make_unique<ApiClient>(o);
    }

    // The users screen's life cycle of one account: authorised for one area, made an
    // administrator and back, disabled.
    void walkThroughAccount(const QString& email) {
        // The steps build on each other and must stay in this order. The account ends up disabled,
        // so a test that needs it active has to do its work before calling this.
        BackendAdminRepository admin(*api);
        // With the role "sales" the screens come from the role, and the list passed along must
        // have no effect. The entry "ignored" would show up in `u->screens` if it were used.
        awaitTask(
            admin.authoriseUser(testTicket(), email, QStringLiteral("sales"), {QStringLiteral("ignored")}));
        std::optional<AppUser> u = userOf(awaitTask(admin.listUsers()), email);
        QVERIFY(u);
        QCOMPARE(u->status, QStringLiteral("authorised"));
        QCOMPARE(u->role, std::optional<QString>(QStringLiteral("sales")));
        QCOMPARE(u->screens, salesScreens());

        // With the role "custom" the passed list is what counts. It must replace the sales
        // screens, not add to them, so exactly one screen is expected.
        awaitTask(
            admin.authoriseUser(testTicket(), email, QStringLiteral("custom"), {QStringLiteral("leads")}));
        u = userOf(awaitTask(admin.listUsers()), email);
        QCOMPARE(u->screens, QStringList{QStringLiteral("leads")});

        awaitTask(admin.grantAdmin(testTicket(), email));
        // Letter case is ignored because the caller may pass an address written differently from
        // the stored one.
        QVERIFY(adminEmails(awaitTask(admin.listAdmins())).contains(email, Qt::CaseInsensitive));
        awaitTask(admin.revokeAdmin(testTicket(), email));
        QVERIFY(!adminEmails(awaitTask(admin.listAdmins())).contains(email, Qt::CaseInsensitive));

        // Disabling comes after the administrator right is revoked, so the last check concerns an
        // ordinary account.
        awaitTask(admin.disableUser(testTicket(), email));
        QCOMPARE(userOf(awaitTask(admin.listUsers()), email)->status, QStringLiteral("disabled"));
    }

private slots:
    // Only the error log is reset here. Each test calls `startBackend()` with the mode it needs.
    void init() { ErrorLog::resetForTests(); }
    void cleanup() {
        api.reset();
        store.reset();
        backend.reset();
    }

    void seededAccountsChangeInMemory() {
        startBackend();
        BackendAdminRepository admin(*api);
        const QList<AppUser> users = awaitTask(admin.listUsers());
        QCOMPARE(userOf(users, QStringLiteral("new.starter@kelvanto.test"))->status,
                 QStringLiteral("pending"));
        QCOMPARE(userOf(users, QStringLiteral("left.company@kelvanto.test"))->status,
                 QStringLiteral("disabled"));
        // Compares the whole list, so a second seeded administrator would fail here.
        QCOMPARE(adminEmails(awaitTask(admin.listAdmins())),
                 QStringList{QStringLiteral("admin@kelvanto.test")});
        // The capitals are deliberate: the seed spells the address in lower case, so every step
        // also checks that accounts are found whatever the case.
        walkThroughAccount(QStringLiteral("New.Starter@kelvanto.test"));
    }

    void anUnknownAddressIsRefused() {
        startBackend();
        BackendAdminRepository admin(*api);
        try {
            // Must throw. If it returns, the next line fails the test, and any status other than
            // 404 fails in the handler.
            awaitTask(admin.grantAdmin(testTicket(), QStringLiteral("nobody@kelvanto.test")));
            QFAIL("granted to an unknown address");
        } catch (const ApiException& e) {
            QCOMPARE(e.statusCode(), 404);
        }
    }

    // Against the emulator: a new sign-up is authorised by setting its claims there.
    void accountsChangeThroughTheEmulator() {
        // An empty host means that no emulator is running, and the test is skipped rather than
        // failed.
        const QString host = AuthEmulator::host();
        if (host.isEmpty()) QSKIP("The Authentication emulator fixture did not run.");
        // A fresh address for each run, so an account left in the emulator by an earlier run does
        // not clash with this sign-up.
        const QString email = AuthEmulator::uniqueEmail(QStringLiteral("trial-signup"));
        IdentityToolkitClient client(AuthEmulator::endpoints());
        // The account is made directly in the emulator and is not part of the seed. Finding it as
        // pending in the users list shows that the backend reads accounts from there.
        awaitTask(client.signUp(email, QStringLiteral("secret-123")));
        startBackend(host);
        BackendAdminRepository admin(*api);
        const QList<AppUser> users = awaitTask(admin.listUsers());
        QCOMPARE(userOf(users, email)->status, QStringLiteral("pending"));
        // The seed's accounts were made there too.
        QCOMPARE(userOf(users, QStringLiteral("left.company@kelvanto.test"))->status,
                 QStringLiteral("disabled"));
        walkThroughAccount(email);
    }

    // `maxCredits` is a ceiling, not an amount that must be spent: a cap of 40 spends 40, while a
    // cap of 5000 spends only the 588 available. The second figure depends on the usage the trial
    // backend starts with and has to change along with it.
    void aSurplusRunSpendsFromTheUsage_data() {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("spent");
        QTest::newRow("cap of 40") << QJsonObject{{QStringLiteral("maxCredits"), 40}} << 40;
        QTest::newRow("cap above what is left") << QJsonObject{{QStringLiteral("maxCredits"), 5000}} << 588;
    }
    void aSurplusRunSpendsFromTheUsage() {
        QFETCH(QJsonObject, body);
        QFETCH(int, spent);
        // Every row starts a new backend, so the 40 credits spent by the first row are not missing
        // from the second.
        startBackend();
        // Usage is read on both sides of the run, so the test checks the change in the stored
        // balance as well as the figures the run reports about itself.
        const QJsonObject before = awaitTask(api->get(QStringLiteral("/hunter/usage"))).toObject();
        const QJsonObject run =
            awaitTask(api->post(testTicket(), QStringLiteral("/hunter/spend-surplus"), body)).toObject();
        const QJsonObject after = awaitTask(api->get(QStringLiteral("/hunter/usage"))).toObject();
        QCOMPARE(run.value(QStringLiteral("creditsSpent")).toInt(), spent);
        QCOMPARE(after.value(QStringLiteral("remaining")).toInt(),
                 before.value(QStringLiteral("remaining")).toInt() - spent);
        // The run's own balance must equal the one read afterwards, while the reset date must not
        // move.
        QCOMPARE(run.value(QStringLiteral("creditsRemaining")), after.value(QStringLiteral("remaining")));
        QCOMPARE(run.value(QStringLiteral("resetDate")), before.value(QStringLiteral("resetDate")));
        // Where the credits went adds up to what was spent, and no more e-mails were found than
        // look-ups made.
        const QJsonObject counts = run.value(QStringLiteral("counts")).toObject();
        // In the first row the four parts must add up to 40. `emailsFound` is left out of the sum
        // because it counts results, not credits.
        int breakdown = 0;
        for (const char* part : {"leadPeople", "dealPeople", "companiesSearched", "companiesRechecked"})
            breakdown += counts.value(QLatin1String(part)).toInt();
        QCOMPARE(breakdown, spent);
        QVERIFY(counts.value(QStringLiteral("emailsFound")).toInt() <= spent);
        QVERIFY(counts.value(QStringLiteral("emailsFound")).toInt() > 0);
    }

    // Checks that the seed holds an example of each kind of suggestion: all three confidence
    // bands, one shared address, several shared addresses, and no target company.
    void duplicatesAreSeededAcrossTheBands() {
        startBackend();
        CompanyMergeRepository merges(*api);
        const QList<MergeSuggestion> all = awaitTask(merges.suggestions());
        QVERIFY(all.size() >= 40);
        QHash<QString, int> bands;
        int oneShared = 0, severalShared = 0, withoutTarget = 0;
        for (const MergeSuggestion& s : all) {
            // A band seen for the first time starts at 0. A band that never occurs reads as 0
            // below and fails the check.
            ++bands[s.confidence];
            oneShared += s.sharedEmails.size() == 1;
            severalShared += s.sharedEmails.size() > 1;
            withoutTarget += s.toNumber.isEmpty();
        }
        QVERIFY(bands.value(QStringLiteral("high")) > 0 && bands.value(QStringLiteral("medium")) > 0 &&
                bands.value(QStringLiteral("low")) > 0);
        QVERIFY(oneShared > 0 && severalShared > 0);
        // Exactly one suggestion has an empty `toNumber`. The merge test takes the first
        // suggestion and needs a target there, so this one must not be listed first.
        QCOMPARE(withoutTarget, 1);
    }

    // The expected numbers are in result order. In the last row 11299991 comes before 04400123, so
    // the results are not simply sorted by number.
    void heldSearchIgnoresSuffixes_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("suffix left out")
            << QStringLiteral("LG Energy") << QStringList{QStringLiteral("11299992")};
        // Seven digits of an eight-digit number match each company that contains them, here the
        // three ending in 0, 1 and 2.
        QTest::newRow("part of a number")
            << QStringLiteral("1129999")
            << QStringList{QStringLiteral("11299990"), QStringLiteral("11299991"),
                           QStringLiteral("11299992")};
        QTest::newRow("dissolved listed")
            << QStringLiteral("windrush ltd")
            << QStringList{QStringLiteral("11299991"), QStringLiteral("04400123")};
    }
    void heldSearchIgnoresSuffixes() {
        QFETCH(QString, query);
        QFETCH(QStringList, numbers);
        startBackend();
        CompanyMergeRepository merges(*api);
        QCOMPARE(numbersOf(awaitTask(merges.searchHeld(query))), numbers);
    }

    // The last argument of `merge` selects a trial run: true only counts, false carries the merge
    // out. The same pair goes through both, so the preview can be compared with the real result.
    void aMergeCountsFirstAndThenRetiresTheDuplicate() {
        startBackend();
        CompanyMergeRepository merges(*api);
        const MergeSuggestion pair = awaitTask(merges.suggestions()).first();
        const CompanyMergeResult dry =
            awaitTask(merges.merge(testTicket(), pair.fromNumber, pair.toNumber, true));
        QCOMPARE(dry.winnerName, pair.toName);
        // Both totals must be above zero, otherwise the later comparison could pass with nothing
        // to move.
        QVERIFY(dry.totalMoved() > 0);
        QVERIFY(dry.totalDropped() > 0);
        QCOMPARE(awaitTask(merges.suggestions()).first().fromNumber, pair.fromNumber);  // nothing written

        const CompanyMergeResult done =
            awaitTask(merges.merge(testTicket(), pair.fromNumber, pair.toNumber, false));
        // The real merge must move as many records as the preview promised.
        QCOMPARE(done.totalMoved(), dry.totalMoved());
        // The list is fetched again, and the retired number must no longer be offered as a
        // duplicate in any pair.
        for (const MergeSuggestion& s : awaitTask(merges.suggestions()))
            QVERIFY(s.fromNumber != pair.fromNumber);
        // A duplicate chosen as its own target, in another letter case.
        const QString other = awaitTask(merges.suggestions()).first().fromNumber;
        // Stays false when the call succeeds or fails with another status, so only a 400 passes.
        // The call is a trial run, which means the refusal has to apply to previews as well.
        bool refused = false;
        try {
            awaitTask(merges.merge(testTicket(), other, other.toLower(), true));
        } catch (const ApiException& e) {
            refused = e.statusCode() == 400;
        }
        QVERIFY(refused);
    }
};

QTEST_MAIN(TstAdminTrialRules)
#include "tst_admin_trial_rules.moc"
