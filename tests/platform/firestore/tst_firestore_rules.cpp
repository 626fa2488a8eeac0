// firestore.rules in the real emulator, for each kind of account the program knows: only the
// accounts its own gates let in (status "authorised", or an administrator who is not disabled)
// may read or change groups; a pending or disabled account is refused everything, even on a
// group it owns.
#include "emulators/firestore/firestore_emulator_env.h"
#include "platform/firestore/firestore_client.h"
#include "support/await_task.h"

#include <QJsonObject>
#include <QTest>

using namespace kelvanto::firestore;
using kelvanto::test::awaitFailure;
using kelvanto::test::awaitTask;

// A table of accounts drives one test: each row names a uid, its token claims and two expected
// answers, and the body tries the same nine operations for each. Documents are arranged and
// inspected with the emulator's own rights, and the account's token is in force only between those
// two steps.
class TstFirestoreRules : public QObject {
    Q_OBJECT

    QString m_project;
    // The client's token source shares this string, so assigning to it switches the account for
    // the requests that follow.
    std::shared_ptr<QString> m_token = std::make_shared<QString>();
    std::unique_ptr<Client> m_client;

    // Starts each group with exactly one company number; the count at the end of the test relies
    // on it.
    static Fields groupFields(const QString& name, const QString& owner, bool shared) {
        return {{QStringLiteral("name"), Value::string(name)},
                {QStringLiteral("ownerUid"), Value::string(owner)},
                {QStringLiteral("ownerEmail"), Value::string(owner + QStringLiteral("@example.co.uk"))},
                {QStringLiteral("shared"), Value::boolean(shared)},
                {QStringLiteral("companyNumbers"), Value::stringArray({QStringLiteral("00000001")})}};
    }
    void put(const QString& id, const Fields& fields) {
        awaitTask(m_client->commit({Write::set(QStringLiteral("groups/") + id, fields)}));
    }
    // Whether the call went through; any other failure than the rules' refusal fails the test.
    template <typename T>
    static bool allowed(QCoro::Task<T> task) {
        try {
            (void)awaitTask(std::move(task));
            return true;
        } catch (const FirestoreException& e) {
            // A code such as NOT_FOUND must not pass for a refusal, or a mistake in arranging the
            // documents would look like a rule at work.
            if (e.code() != QLatin1String("PERMISSION_DENIED")) throw;
            return false;
        }
    }
    // Turns a commit into a task with a plain result for allowed. The list is taken by value so
    // that the coroutine frame owns it while suspended. An exception from commit leaves through
    // co_await, so true is returned only after success.
    QCoro::Task<bool> commitDone(QList<Write> writes) {
        co_await m_client->commit(writes);
        co_return true;
    }

private slots:
    void initTestCase() {
        if (kelvanto::test::useFirestoreEmulator().isEmpty())
            QSKIP("No Cloud Firestore emulator (run through CTest).");
    }
    void init() {
        m_project = kelvanto::test::freshProjectId(QStringLiteral("rules"));
        ClientOptions o;
        o.baseUrl = QUrl(QStringLiteral("http://") + kelvanto::test::useFirestoreEmulator());
        o.projectId = m_project;
        o.tokenSource = kelvanto::test::tokenFrom(m_token);
        m_client = std::make_unique<Client>(o);
    }

    // Manager implies member in each row, and the colleague is the one row where they differ: bob
    // may fill alice's shared group but not rename or delete it.
    void onlyAdmittedAccountsReachGroups_data() {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QJsonObject>("claims");
        QTest::addColumn<bool>("member");   // reads and fills shared groups, keeps groups of its own
        QTest::addColumn<bool>("manager");  // may also rename and delete the owner's shared group
        const QString status = QStringLiteral("status");
        const QString admin = QStringLiteral("admin");
        const QString authorised = QStringLiteral("authorised");
        const QString disabled = QStringLiteral("disabled");
        QTest::newRow("owner") << QStringLiteral("alice") << QJsonObject{{status, authorised}} << true
                               << true;
        QTest::newRow("colleague") << QStringLiteral("bob") << QJsonObject{{status, authorised}} << true
                                   << false;
        // Carries no status at all, so the admin claim has to be enough by itself.
        QTest::newRow("administrator")
            << QStringLiteral("boss") << QJsonObject{{admin, true}} << true << true;
        // Each refused account still owns the group called mine, so these rows also show that
        // ownership does not make up for a missing or wrong status.
        QTest::newRow("pending account, no status")
            << QStringLiteral("newbie") << QJsonObject{} << false << false;
        QTest::newRow("pending account, other status")
            << QStringLiteral("newbie") << QJsonObject{{status, QStringLiteral("pending")}} << false << false;
        QTest::newRow("disabled account")
            << QStringLiteral("carol") << QJsonObject{{status, disabled}} << false << false;
        // Both claims are present and the disabled status has to win over admin.
        QTest::newRow("disabled administrator")
            << QStringLiteral("exboss") << QJsonObject{{status, disabled}, {admin, true}} << false << false;
        // The claim is the text "true", not the boolean, and must not count as administrator
        // rights.
        QTest::newRow("administrator flag as text")
            << QStringLiteral("mallory") << QJsonObject{{admin, QStringLiteral("true")}} << false << false;
    }
    void onlyAdmittedAccountsReachGroups() {
        QFETCH(QString, uid);
        QFETCH(QJsonObject, claims);
        QFETCH(bool, member);
        QFETCH(bool, manager);
        *m_token = QStringLiteral("owner");  // the emulator's own rights arrange the documents
        // The shared group belongs to alice in each row, while mine belongs to the account under
        // test. In the owner row both are alice's.
        put(QStringLiteral("team"), groupFields(QStringLiteral("Team"), QStringLiteral("alice"), true));
        put(QStringLiteral("mine"), groupFields(QStringLiteral("Mine"), uid, false));
        *m_token = kelvanto::test::unsignedIdToken(uid, m_project, claims);

        const QList<FieldFilter> sharedOnes{{QStringLiteral("shared"), Value::boolean(true)}};
        QCOMPARE(allowed(m_client->getDocument(QStringLiteral("groups/team"))), member);
        // The filter matches what the rules let a member read; Firestore judges a query by what it
        // could return, so one without it might be refused to members too.
        QCOMPARE(allowed(m_client->runQuery(QStringLiteral("groups"), sharedOnes)), member);
        QCOMPARE(allowed(m_client->getDocument(QStringLiteral("groups/mine"))), member);
        // Touches the members and updatedAt only, the change that a colleague may make to a shared
        // group.
        QCOMPARE(allowed(commitDone(
                     {Write::update(QStringLiteral("groups/team"), {},
                                    {FieldTransform::arrayUnion(QStringLiteral("companyNumbers"),
                                                                {Value::string(QStringLiteral("00000009"))}),
                                     FieldTransform::serverTime(QStringLiteral("updatedAt"))})})),
                 member);
        // The new group names the account itself as owner. It is not deleted later, so its
        // presence can be checked at the end.
        QCOMPARE(allowed(commitDone({Write::set(QStringLiteral("groups/fresh"),
                                                groupFields(QStringLiteral("Fresh"), uid, false), {},
                                                Precondition::mustNotExist())})),
                 member);
        QCOMPARE(allowed(commitDone(
                     {Write::update(QStringLiteral("groups/mine"),
                                    {{QStringLiteral("name"), Value::string(QStringLiteral("M"))}})})),
                 member);
        // From here on the order matters: renaming needs the team group in place, so its deletion
        // comes after, and both deletions come last.
        QCOMPARE(allowed(commitDone(
                     {Write::update(QStringLiteral("groups/team"),
                                    {{QStringLiteral("name"), Value::string(QStringLiteral("T"))}})})),
                 manager);
        QCOMPARE(allowed(commitDone({Write::remove(QStringLiteral("groups/team"))})), manager);
        QCOMPARE(allowed(commitDone({Write::remove(QStringLiteral("groups/mine"))})), member);

        // What the emulator holds afterwards agrees: a refused account changed nothing.
        *m_token = QStringLiteral("owner");
        const auto team = awaitTask(m_client->getDocument(QStringLiteral("groups/team")));
        // Deleting the group was a manager's right, so it is gone for the owner and the
        // administrator and still there for everyone else.
        QCOMPARE(team.has_value(), !manager);
        // Where the group is left, a member's union has added 00000009 to 00000001, making 2. For
        // a refused account the count stays at 1.
        if (team)
            QCOMPARE(team->fields.value(QStringLiteral("companyNumbers")).toArray().size(), member ? 2 : 1);
        // Read with administrator rights, so an absent document comes back as an empty result
        // instead of a refusal.
        QCOMPARE(awaitTask(m_client->getDocument(QStringLiteral("groups/fresh"))).has_value(), member);
    }
};

QTEST_GUILESS_MAIN(TstFirestoreRules)
#include "tst_firestore_rules.moc"
