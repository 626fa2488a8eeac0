// Our Cloud Firestore client against the real emulator: equality queries, writes with field
// transforms, update masks and preconditions, deletes, microsecond time stamps and the
// security rules of firestore.rules.
#include "emulators/firestore/firestore_emulator_env.h"
#include "platform/firestore/firestore_client.h"
#include "support/await_task.h"

#include <QTest>

using namespace kelvanto::firestore;
using kelvanto::test::awaitFailure;
using kelvanto::test::awaitTask;

// Every test works in a project of its own: init picks a new project id and builds a client with
// administrator rights, put arranges documents past the rules, and signInAs then switches the same
// client to an ordinary account. Document ids such as g1 can therefore be used again from test to
// test. A test that does not change the token runs with administrator rights throughout.
class TstFirestoreClient : public QObject {
    Q_OBJECT

    QString m_project;
    // Shared with the client's token source, so writing through this pointer changes who the next
    // request speaks as without building a new client. Assign to the string, as signInAs does; a
    // new pointer here would leave the source with the old one until init runs again.
    std::shared_ptr<QString> m_token = std::make_shared<QString>();
    std::unique_ptr<Client> m_client;

    // An account the program has let in; the rules refuse everyone else.
    void signInAs(const QString& uid) {
        *m_token = kelvanto::test::unsignedIdToken(
            uid, m_project, {{QStringLiteral("status"), QStringLiteral("authorised")}});
    }
    // Called by init before each test, because the shared string would otherwise keep the account
    // of the test before.
    void actAsAdministrator() { *m_token = QStringLiteral("owner"); }  // the emulator's own rights
    // Builds the complete field set of a group. The owner's e-mail is derived from the uid so that
    // the two agree, and an empty member list stores an empty array rather than leaving the field
    // out.
    static Fields groupFields(const QString& name, const QString& owner, bool shared,
                              const QStringList& members) {
        return {{QStringLiteral("name"), Value::string(name)},
                {QStringLiteral("ownerUid"), Value::string(owner)},
                {QStringLiteral("ownerEmail"), Value::string(owner + QStringLiteral("@example.co.uk"))},
                {QStringLiteral("shared"), Value::boolean(shared)},
                {QStringLiteral("companyNumbers"), Value::stringArray(members)}};
    }
    // States no precondition, so it works whether or not the id exists. The server fills in
    // createdAt. Call it before signInAs when the account under test could not write the document
    // itself.
    void put(const QString& id, const Fields& fields) {
        awaitTask(m_client->commit({Write::set(QStringLiteral("groups/") + id, fields,
                                               {FieldTransform::serverTime(QStringLiteral("createdAt"))})}));
    }
    // Reads with the rights of the token in force and dereferences the result directly, so the
    // document has to exist and be readable by the current account. Members come back in stored
    // order, not sorted.
    QStringList membersOf(const QString& id) {
        const auto d = awaitTask(m_client->getDocument(QStringLiteral("groups/") + id));
        QStringList out;
        for (const Value& v : d->fields.value(QStringLiteral("companyNumbers")).toArray())
            out.append(v.toString());
        return out;
    }
    // Sorts the ids so that comparisons do not depend on the order in which a query returns its
    // documents.
    static QStringList ids(const QList<Document>& docs) {
        QStringList out;
        for (const Document& d : docs) out.append(d.id());
        out.sort();
        return out;
    }

private slots:
    void initTestCase() {
        // A skip in initTestCase makes Qt Test leave out the entire class, so no other slot has to
        // check for the emulator.
        if (kelvanto::test::useFirestoreEmulator().isEmpty())
            QSKIP("No Cloud Firestore emulator (run through CTest).");
    }
    void init() {
        // Qt Test calls init before each data row as well as each plain test, so rows do not see
        // one another's documents either.
        m_project = kelvanto::test::freshProjectId(QStringLiteral("client"));
        ClientOptions o;
        o.baseUrl = QUrl(QStringLiteral("http://") + kelvanto::test::useFirestoreEmulator());
        o.projectId = m_project;
        o.tokenSource = kelvanto::test::tokenFrom(m_token);
        m_client = std::make_unique<Client>(o);
        actAsAdministrator();
    }

    // The four groups cover each pairing of owner and sharing: own1 is alice's and private, own2
    // alice's and shared, team bob's and shared, bobs bob's and private. No query here may return
    // bobs.
    void bothEqualityQueries() {
        put(QStringLiteral("own1"), groupFields(QStringLiteral("Mine"), QStringLiteral("alice"), false, {}));
        put(QStringLiteral("own2"),
            groupFields(QStringLiteral("Mine shared"), QStringLiteral("alice"), true, {}));
        put(QStringLiteral("team"), groupFields(QStringLiteral("Team"), QStringLiteral("bob"), true, {}));
        put(QStringLiteral("bobs"), groupFields(QStringLiteral("Bob's"), QStringLiteral("bob"), false, {}));
        signInAs(QStringLiteral("alice"));
        // Sent as alice, the filter has to fit the rules: Firestore refuses a query that could
        // match documents the account may not read, instead of leaving those documents out.
        const auto own = awaitTask(
            m_client->runQuery(QStringLiteral("groups"),
                               {{QStringLiteral("ownerUid"), Value::string(QStringLiteral("alice"))}}));
        QCOMPARE(ids(own), (QStringList{QStringLiteral("own1"), QStringLiteral("own2")}));
        const auto shared = awaitTask(
            m_client->runQuery(QStringLiteral("groups"), {{QStringLiteral("shared"), Value::boolean(true)}}));
        QCOMPARE(ids(shared), (QStringList{QStringLiteral("own2"), QStringLiteral("team")}));
        // Filters are joined by AND: own1 fails on shared and team on ownerUid, which leaves own2.
        const auto both = awaitTask(m_client->runQuery(
            QStringLiteral("groups"), {{QStringLiteral("ownerUid"), Value::string(QStringLiteral("alice"))},
                                       {QStringLiteral("shared"), Value::boolean(true)}}));
        QCOMPARE(ids(both), QStringList{QStringLiteral("own2")});
    }

    void createSetsServerTimeAndRefusesAnExistingDocument() {
        signInAs(QStringLiteral("alice"));
        // One minute of slack absorbs a difference between this clock and the emulator's.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-60);
        // Kept in a variable because the identical commit is sent twice: mustNotExist lets the
        // first through and makes the second fail.
        const QList<Write> create{
            Write::set(QStringLiteral("groups/g1"),
                       groupFields(QStringLiteral("North"), QStringLiteral("alice"), false, {}),
                       {FieldTransform::serverTime(QStringLiteral("createdAt")),
                        FieldTransform::serverTime(QStringLiteral("updatedAt"))},
                       Precondition::mustNotExist())};
        const CommitResult r = awaitTask(m_client->commit(create));
        // One write yields one result, however many transforms it carries; here there are two.
        QCOMPARE(r.writeResults.size(), 1);
        const auto d = awaitTask(m_client->getDocument(QStringLiteral("groups/g1")));
        QVERIFY(d.has_value());
        const auto created = d->fields.value(QStringLiteral("createdAt")).toTimestamp();
        QVERIFY(created.has_value());
        QVERIFY(created->toDateTime() > before);
        QCOMPARE(d->fields.value(QStringLiteral("name")).toString(), QStringLiteral("North"));

        const auto again = awaitFailure<FirestoreException>(m_client->commit(create));
        QCOMPARE(again.code(), QStringLiteral("ALREADY_EXISTS"));
    }

    void updateWithMaskKeepsOtherFields() {
        put(QStringLiteral("g1"),
            groupFields(QStringLiteral("Old"), QStringLiteral("alice"), false, {QStringLiteral("1")}));
        signInAs(QStringLiteral("alice"));
        // The field map holds name alone. Were the document replaced instead of masked,
        // companyNumbers would be lost and the check of the members below would fail.
        awaitTask(m_client->commit({Write::update(
            QStringLiteral("groups/g1"), {{QStringLiteral("name"), Value::string(QStringLiteral("New"))}},
            {FieldTransform::serverTime(QStringLiteral("updatedAt"))})}));
        const auto d = awaitTask(m_client->getDocument(QStringLiteral("groups/g1")));
        QCOMPARE(d->fields.value(QStringLiteral("name")).toString(), QStringLiteral("New"));
        QCOMPARE(membersOf(QStringLiteral("g1")), QStringList{QStringLiteral("1")});
        QVERIFY(d->fields.value(QStringLiteral("updatedAt")).toTimestamp().has_value());
    }

    // The flag picks both the target and the precondition: true aims at a document that does not
    // exist, false at one that has been written since the given time.
    void preconditionsRefuse_data() {
        QTest::addColumn<bool>("missingDocument");
        QTest::newRow("update of a missing document") << true;
        QTest::newRow("update since changed") << false;
    }
    void preconditionsRefuse() {
        QFETCH(bool, missingDocument);
        // The token stays the administrator's, so the refusal comes from the precondition and not
        // from the rules.
        put(QStringLiteral("g1"), groupFields(QStringLiteral("G"), QStringLiteral("alice"), false, {}));
        // No precondition is stated for the missing document, yet NOT_FOUND is expected: an update
        // must not create its target, as a set would.
        Write w = Write::update(missingDocument ? QStringLiteral("groups/gone") : QStringLiteral("groups/g1"),
                                {{QStringLiteral("name"), Value::string(QStringLiteral("X"))}});
        // 1'000'000 microseconds is one second after the epoch, long before put wrote g1, so the
        // document's update time cannot match.
        if (!missingDocument) w.precondition = Precondition::unchangedSince(Timestamp::fromMicros(1'000'000));
        const auto e = awaitFailure<FirestoreException>(m_client->commit({w}));
        QCOMPARE(e.code(),
                 missingDocument ? QStringLiteral("NOT_FOUND") : QStringLiteral("FAILED_PRECONDITION"));
        QVERIFY(!awaitTask(m_client->getDocument(QStringLiteral("groups/gone"))).has_value());
    }

    void arrayUnionAddsNoDuplicateAndRemovalRemoves() {
        put(QStringLiteral("g1"), groupFields(QStringLiteral("G"), QStringLiteral("alice"), false,
                                              {QStringLiteral("00000001"), QStringLiteral("00000002")}));
        signInAs(QStringLiteral("alice"));
        // Wraps plain text as Value, the element type that the array transforms take.
        const auto strings = [](QStringList l) {
            QList<Value> out;
            for (const QString& s : l) out.append(Value::string(s));
            return out;
        };
        // The field map is empty, so the transform is the write's one effect. The server merges
        // into the stored array and no earlier read is needed: leaving out the leading zeros, {1,
        // 2} joined with {2, 3} gives {1, 2, 3}, with 2 stored once.
        awaitTask(m_client->commit(
            {Write::update(QStringLiteral("groups/g1"), {},
                           {FieldTransform::arrayUnion(
                               QStringLiteral("companyNumbers"),
                               strings({QStringLiteral("00000002"), QStringLiteral("00000003")}))})}));
        QCOMPARE(membersOf(QStringLiteral("g1")),
                 (QStringList{QStringLiteral("00000001"), QStringLiteral("00000002"),
                              QStringLiteral("00000003")}));
        // Removing 99, which the array does not hold, is no error: {1, 2, 3} less {1, 99} leaves
        // {2, 3}.
        awaitTask(m_client->commit({Write::update(
            QStringLiteral("groups/g1"), {},
            {FieldTransform::arrayRemove(QStringLiteral("companyNumbers"),
                                         strings({QStringLiteral("00000001"), QStringLiteral("99")}))})}));
        QCOMPARE(membersOf(QStringLiteral("g1")),
                 (QStringList{QStringLiteral("00000002"), QStringLiteral("00000003")}));
    }

    void oneCommitIsAllOrNothing() {
        put(QStringLiteral("a"),
            groupFields(QStringLiteral("A"), QStringLiteral("alice"), false, {QStringLiteral("1")}));
        signInAs(QStringLiteral("alice"));
        // Moves number 1 from group a to a group that does not exist. The write that can succeed
        // comes first, so a commit that stopped halfway would show as a lost member.
        const QList<Write> move{
            Write::update(QStringLiteral("groups/a"), {},
                          {FieldTransform::arrayRemove(QStringLiteral("companyNumbers"),
                                                       {Value::string(QStringLiteral("1"))})}),
            Write::update(QStringLiteral("groups/missing"), {},
                          {FieldTransform::arrayUnion(QStringLiteral("companyNumbers"),
                                                      {Value::string(QStringLiteral("1"))})})};
        (void)awaitFailure<FirestoreException>(m_client->commit(move));
        // The number is still in a, so the removal was not applied without the matching addition.
        // Which code the failure carried is left open.
        QCOMPARE(membersOf(QStringLiteral("a")), QStringList{QStringLiteral("1")});
    }

    void deleteRemovesTheDocument() {
        put(QStringLiteral("g1"), groupFields(QStringLiteral("G"), QStringLiteral("alice"), false, {}));
        signInAs(QStringLiteral("alice"));
        // Passing without an exception also shows that an owner may delete her own group.
        awaitTask(m_client->commit({Write::remove(QStringLiteral("groups/g1"))}));
        actAsAdministrator();  // the rules refuse reading a document that is not there
        QVERIFY(!awaitTask(m_client->getDocument(QStringLiteral("groups/g1"))).has_value());
    }

    void timestampsKeepMicroseconds() {
        // The final digits, 456, are what a conversion through milliseconds, as in QDateTime,
        // would drop.
        const Timestamp t = *Timestamp::parse(QStringLiteral("2025-06-30T23:59:59.123456Z"));
        Fields f = groupFields(QStringLiteral("G"), QStringLiteral("alice"), false, {});
        f.insert(QStringLiteral("updatedAt"), Value::timestamp(t));
        awaitTask(m_client->commit({Write::set(QStringLiteral("groups/g1"), f)}));
        const auto d = awaitTask(m_client->getDocument(QStringLiteral("groups/g1")));
        QCOMPARE(d->fields.value(QStringLiteral("updatedAt")).toTimestamp()->toString(),
                 QStringLiteral("2025-06-30T23:59:59.123456Z"));
        // The server keeps updateTime for each document, apart from the updatedAt field written
        // above.
        QVERIFY(d->updateTime.has_value());
    }

    void anotherUserCannotChangeAPrivateGroup() {
        put(QStringLiteral("priv"),
            groupFields(QStringLiteral("Private"), QStringLiteral("alice"), false, {}));
        // signInAs gives mallory the authorised status too, so the refusals below come from the
        // group being private and someone else's, not from the account's standing.
        signInAs(QStringLiteral("mallory"));
        const auto rename = awaitFailure<FirestoreException>(m_client->commit(
            {Write::update(QStringLiteral("groups/priv"),
                           {{QStringLiteral("name"), Value::string(QStringLiteral("Mine now"))}})}));
        QCOMPARE(rename.code(), QStringLiteral("PERMISSION_DENIED"));
        // Adding members is tried apart from renaming because a shared group allows a colleague
        // the one and not the other.
        const auto members = awaitFailure<FirestoreException>(m_client->commit(
            {Write::update(QStringLiteral("groups/priv"), {},
                           {FieldTransform::arrayUnion(QStringLiteral("companyNumbers"),
                                                       {Value::string(QStringLiteral("9"))})})}));
        QCOMPARE(members.code(), QStringLiteral("PERMISSION_DENIED"));
        const auto remove = awaitFailure<FirestoreException>(
            m_client->commit({Write::remove(QStringLiteral("groups/priv"))}));
        QCOMPARE(remove.code(), QStringLiteral("PERMISSION_DENIED"));
        (void)awaitFailure<FirestoreException>(m_client->getDocument(QStringLiteral("groups/priv")));
    }

    void sharedGroupTakesMembersButNotRenamesFromColleagues() {
        put(QStringLiteral("team"), groupFields(QStringLiteral("Team"), QStringLiteral("alice"), true, {}));
        signInAs(QStringLiteral("bob"));
        // A colleague's write may touch updatedAt along with the members, so both transforms can
        // travel in one commit.
        awaitTask(
            m_client->commit({Write::update(QStringLiteral("groups/team"), {},
                                            {FieldTransform::arrayUnion(QStringLiteral("companyNumbers"),
                                                                        {Value::string(QStringLiteral("7"))}),
                                             FieldTransform::serverTime(QStringLiteral("updatedAt"))})}));
        QCOMPARE(membersOf(QStringLiteral("team")), QStringList{QStringLiteral("7")});
        // Account and document are the same as in the accepted write; the changed field is name,
        // and that is what gets it refused.
        const auto rename = awaitFailure<FirestoreException>(m_client->commit(
            {Write::update(QStringLiteral("groups/team"),
                           {{QStringLiteral("name"), Value::string(QStringLiteral("Bob's"))}})}));
        QCOMPARE(rename.code(), QStringLiteral("PERMISSION_DENIED"));
    }

    void administratorMayChangeAnyGroup() {
        // The token set below has an admin claim and no status, and boss does not own the group,
        // so that claim alone has to open it. signInAs would add the authorised status and blur
        // this.
        put(QStringLiteral("priv"),
            groupFields(QStringLiteral("Private"), QStringLiteral("alice"), false, {}));
        *m_token = kelvanto::test::unsignedIdToken(QStringLiteral("boss"), m_project,
                                                   {{QStringLiteral("admin"), true}});
        // Nothing is compared here: awaitTask throws when a commit is refused, and that fails the
        // test.
        awaitTask(m_client->commit(
            {Write::update(QStringLiteral("groups/priv"),
                           {{QStringLiteral("name"), Value::string(QStringLiteral("Renamed"))}})}));
        awaitTask(m_client->commit({Write::remove(QStringLiteral("groups/priv"))}));
    }

    void unreachableServiceIsUnavailable() {
        // Starts from a copy of the working options, so the address is the one difference and
        // m_client keeps its own.
        ClientOptions o = m_client->options();
        // Nothing is expected to listen on port 1 of the loopback address, so the connection fails
        // without any outside network.
        o.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:1"));
        Client offline(o);
        const auto e = awaitFailure<FirestoreException>(offline.runQuery(QStringLiteral("groups"), {}));
        // No server answered, so the client itself has to turn the transport failure into a status
        // code that callers can handle like one from the service.
        QCOMPARE(e.code(), QStringLiteral("UNAVAILABLE"));
    }
};

QTEST_GUILESS_MAIN(TstFirestoreClient)
#include "tst_firestore_client.moc"
