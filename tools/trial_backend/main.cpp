// kelvanto_trial_backend --port N --seed DIR
// The trial stack's backend on 127.0.0.1: answers from every *.json file in DIR (objects of
// "METHOD /path" → reply; a reply {"$status": 404, "$body": …} sets the status) and keeps what it
// is sent in memory while it runs (see TrialStore). Every request is logged on standard output.
#include "rules/trial_rules.h"
#include "trial_server.h"
#include "trial_store.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>

#include <cstdio>
#include <memory>

using kelvanto::test::FakeReply;
using kelvanto::test::FakeRequest;
using kelvanto::trial::TrialServer;
using kelvanto::trial::TrialStore;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1."), QStringLiteral("port"),
                      QStringLiteral("8787")});
    parser.addOption(
        {QStringLiteral("seed"), QStringLiteral("Folder of seed JSON files."), QStringLiteral("dir")});
    parser.process(app);

    TrialServer backend;
    std::unique_ptr<TrialStore> store;
    QString error;
    int routes = 0;
    std::optional<QJsonValue> health;
    backend.onStoreThread([&] {
        store = std::make_unique<TrialStore>(backend);
        routes = store->addSeedFolder(QDir(parser.value(QStringLiteral("seed"))), &error);
        if (routes < 0) return;
        kelvanto::trial::installTrialRules(*store);
        health = store->seeded("GET", QStringLiteral("/health"));
    });
    // The store and its rules are ended on their own thread, before the server.
    const auto endStore = [&] { backend.onStoreThread([&] { store.reset(); }); };
    if (routes < 0) {
        std::fprintf(stderr, "seed %s\n", qPrintable(error));
        endStore();
        return 2;
    }
    // The program's reachability probe is answered at once, whatever the store is busy with.
    backend.answerAtOnce(
        "GET", QStringLiteral("/health"),
        FakeReply::json(health.value_or(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}})));
    if (!backend.start(quint16(parser.value(QStringLiteral("port")).toUInt()))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%s\n",
                     qPrintable(parser.value(QStringLiteral("port"))));
        endStore();
        return 1;
    }
    // The log line is all that is kept of a request: the tests' record of every request and its body
    // would grow without end over a long session (a hundred thousand people uploaded, for one).
    QObject::connect(&backend, &TrialServer::requestReceived, [&backend](const FakeRequest& r) {
        std::printf("%s %s\n", r.method.constData(), qPrintable(r.path));
        std::fflush(stdout);
        backend.clearRequests();
    });
    std::printf("trial backend on %s with %d seeded routes; writes are kept in memory until it stops\n",
                qPrintable(backend.baseUrl().toString()), routes);
    std::fflush(stdout);
    const int code = app.exec();
    endStore();
    return code;
}
