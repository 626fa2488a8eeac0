#pragma once

// What the group tests share: a Cloud Firestore project of their own in the emulator, an
// administrator's client to arrange documents, and a group store signed in as a test user.
#include "core/api/api_client.h"
#include "core/cache/hive_boxes.h"
#include "emulators/firestore/firestore_emulator_env.h"
#include "features/groups/data/firestore_group_repository.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "support/await_task.h"
#include "support/fake_backend.h"

#include <QTemporaryDir>
#include <QTest>

#include <tuple>

namespace kelvanto::test {

struct GroupTestEnv {
    QString project = freshProjectId(QStringLiteral("groups"));
    std::shared_ptr<QString> adminToken = std::make_shared<QString>(QStringLiteral("owner"));
    std::shared_ptr<QString> userToken = std::make_shared<QString>();
    std::unique_ptr<firestore::Client> admin;
    QTemporaryDir dir;
    std::unique_ptr<BoxStore> boxes;

    GroupTestEnv() {
        admin = std::make_unique<firestore::Client>(options(adminToken));
        boxes = std::make_unique<BoxStore>(dir.path());
        HiveBoxes::openAll(*boxes);
    }
    ~GroupTestEnv() {
        HiveBoxes::reset();
        boxes.reset();
    }

    firestore::ClientOptions options(std::shared_ptr<QString> token) const {
        firestore::ClientOptions o;
        o.baseUrl = QUrl(QStringLiteral("http://") + useFirestoreEmulator());
        o.projectId = project;
        o.tokenSource = tokenFrom(std::move(token));
        return o;
    }

    // The boxes the group writes and the backend's missed group calls wait in.
    Box& writesBox() { return boxes->open(QStringLiteral("group_writes")); }
    Box& mirrorBox() { return boxes->open(QStringLiteral("group_mirror_outbox")); }
    // As a restart of the program: every box read again from its file. Nothing may hold a box.
    void reopenBoxes() {
        HiveBoxes::reset();
        boxes.reset();
        boxes = std::make_unique<BoxStore>(dir.path());
        HiveBoxes::openAll(*boxes);
    }

    // A store for `uid`, reading every 100 ms and retrying waiting writes as often; by default
    // straight at the emulator, else at `address` ("host:port").
    std::unique_ptr<FirestoreGroupRepository> storeFor(const QString& uid, const QString& address = {}) {
        firestore::ClientOptions o = options(userToken);
        if (!address.isEmpty()) o.baseUrl = QUrl(QStringLiteral("http://") + address);
        auto store = std::make_unique<FirestoreGroupRepository>(o, writesBox());
        store->setPollIntervals({std::chrono::milliseconds(100), std::chrono::milliseconds(100)});
        store->outbox().setRetryInterval(std::chrono::milliseconds(100));
        store->setReadyTimeout(std::chrono::milliseconds(10'000));
        signIn(*store, uid);
        return store;
    }
    // A started fake backend that accepts every call, a client of it, and the backend mirror over
    // a store for `uid`: for `std::tie(backend, api, groups) = env.mirrorFor(uid)`.
    std::tuple<std::unique_ptr<FakeBackend>, std::unique_ptr<ApiClient>,
               std::unique_ptr<OracleMirroredGroupRepository>>
    mirrorFor(const QString& uid) {
        auto backend = std::make_unique<FakeBackend>();
        if (!backend->start()) qFatal("fake backend did not start");
        backend->setFallback(FakeReply::json(QJsonObject{}));
        ApiClientOptions o;
        o.baseUrl = backend->baseUrl();
        auto api = std::make_unique<ApiClient>(o);
        auto groups =
            std::make_unique<OracleMirroredGroupRepository>(storeFor(uid).release(), *api, mirrorBox());
        return {std::move(backend), std::move(api), std::move(groups)};
    }
    // An ID token of an account the program has let in.
    QString authorisedToken(const QString& uid) const {
        return unsignedIdToken(uid, project, {{QStringLiteral("status"), QStringLiteral("authorised")}});
    }
    void signIn(FirestoreGroupRepository& store, const QString& uid) {
        *userToken = authorisedToken(uid);
        store.setSignedInUser(GroupUser{uid, uid + QStringLiteral("@kelvanto.test")});
    }

    void putGroup(const QString& id, const QString& name, const QString& owner, bool shared,
                  const QStringList& members = {}) {
        Group g;
        g.name = name;
        g.ownerUid = owner;
        g.ownerEmail = owner + QStringLiteral("@kelvanto.test");
        g.shared = shared;
        g.companyNumbers = members;
        awaitTask(admin->commit(
            {firestore::Write::set(QStringLiteral("groups/") + id, g.toFields(),
                                   {firestore::FieldTransform::serverTime(QStringLiteral("createdAt")),
                                    firestore::FieldTransform::serverTime(QStringLiteral("updatedAt"))})}));
    }

    // Every stored group as "name=member,member", by name and then id.
    QStringList stored() {
        QList<Group> all;
        for (const firestore::Document& d : awaitTask(admin->runQuery(QStringLiteral("groups"), {})))
            all.append(Group::fromDocument(d));
        std::sort(all.begin(), all.end(), [](const Group& a, const Group& b) {
            return a.name.toLower() != b.name.toLower() ? a.name.toLower() < b.name.toLower() : a.id < b.id;
        });
        QStringList out;
        for (const Group& g : all)
            out.append(g.name + QLatin1Char('=') + g.companyNumbers.join(QLatin1Char(',')));
        return out;
    }
};

inline QStringList namesOf(const QList<Group>& groups) {
    QStringList out;
    for (const Group& g : groups) out.append(g.name);
    return out;
}

// The backend mirror over the emulator for one user, as the mirror tests set it up: a test class
// derives from it, calls startMirror() in init() and stopMirror() in cleanup().
struct MirrorFixture {
    std::unique_ptr<GroupTestEnv> env;
    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<OracleMirroredGroupRepository> groups;

    void startMirror(const QString& uid) {
        env = std::make_unique<GroupTestEnv>();
        std::tie(backend, api, groups) = env->mirrorFor(uid);
    }
    // The repository goes before the client it calls, the client before its backend.
    void stopMirror() {
        groups.reset();
        api.reset();
        backend.reset();
        env.reset();
    }
};

}  // namespace kelvanto::test
