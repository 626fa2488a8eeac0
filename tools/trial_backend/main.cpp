// kelvanto_trial_backend --port N --seed DIR
// Answers "METHOD /path" from every *.json file in DIR (objects of "METHOD /path" → reply;
// a reply {"$status": 404, "$body": …} sets the status). Writes are accepted: a PUT or POST to
// a path stores its body as that path's GET reply, a DELETE removes it; both answer 200.
#include "fake_backend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <optional>

using kelvanto::test::FakeBackend;
using kelvanto::test::FakeReply;
using kelvanto::test::FakeRequest;

namespace {
FakeReply replyFor(const QJsonValue& v) {
    if (v.isObject() && v.toObject().contains(QLatin1String("$status"))) {
        const QJsonObject o = v.toObject();
        return FakeReply::json(o.value(QLatin1String("$body")), o.value(QLatin1String("$status")).toInt(200));
    }
    return FakeReply::json(v);
}

// A list reply whose items carry a "status" answers "?status=x" with the matching items only,
// so state filters work on the trial stack as they do on the real backend.
std::optional<QString> statusListKey(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QJsonArray items = it.value().toArray();
        if (!items.isEmpty() && items.first().toObject().contains(QLatin1String("status"))) return it.key();
    }
    return std::nullopt;
}

FakeReply filteredByStatus(const QJsonObject& reply, const QString& key, const FakeRequest& r) {
    const QString wanted = r.queryValue(QStringLiteral("status"));
    if (wanted.isEmpty()) return FakeReply::json(reply);
    QJsonArray kept;
    for (const QJsonValue& item : reply.value(key).toArray())
        if (item.toObject().value(QLatin1String("status")).toString() == wanted) kept.append(item);
    QJsonObject out = reply;
    out.insert(key, kept);
    return FakeReply::json(out);
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1."), QStringLiteral("port"),
                      QStringLiteral("8787")});
    parser.addOption(
        {QStringLiteral("seed"), QStringLiteral("Folder of seed JSON files."), QStringLiteral("dir")});
    parser.process(app);

    FakeBackend backend;
    // Unknown writes are accepted and remembered so a screen shows what it saved.
    auto store = [&backend](const FakeRequest& r) {
        if (r.method == "DELETE") {
            backend.removeRoute("GET", r.path);
            return FakeReply::json(QJsonObject{});
        }
        const QJsonValue body = r.json();
        if (r.method == "PUT" && !body.isUndefined()) backend.on("GET", r.path, FakeReply::json(body));
        return FakeReply::json(body.isUndefined() ? QJsonValue(QJsonObject{}) : body);
    };
    for (const QByteArray& m :
         {QByteArray("POST"), QByteArray("PUT"), QByteArray("DELETE"), QByteArray("PATCH")})
        backend.handle(m, QStringLiteral("/**"), store);

    int routes = 0;
    const QDir seed(parser.value(QStringLiteral("seed")));
    for (const QString& name : seed.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile f(seed.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
        if (!doc.isObject()) {
            std::fprintf(stderr, "seed %s: %s\n", qPrintable(name), qPrintable(err.errorString()));
            return 2;
        }
        const QJsonObject o = doc.object();
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QString key = it.key();
            const int space = key.indexOf(QLatin1Char(' '));
            if (space < 1 || key.startsWith(QLatin1Char('_'))) continue;  // "_comment" keys
            const QByteArray method = key.left(space).toLatin1();
            const QString path = key.mid(space + 1);
            const std::optional<QString> listKey = method == "GET" ? statusListKey(it.value()) : std::nullopt;
            if (listKey) {
                const QJsonObject reply = it.value().toObject();
                const QString k = *listKey;
                backend.handle(method, path,
                               [reply, k](const FakeRequest& r) { return filteredByStatus(reply, k, r); });
            } else {
                backend.on(method, path, replyFor(it.value()));
            }
            ++routes;
        }
    }
    if (!backend.start(quint16(parser.value(QStringLiteral("port")).toUInt()))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%s\n",
                     qPrintable(parser.value(QStringLiteral("port"))));
        return 1;
    }
    QObject::connect(&backend, &FakeBackend::requestReceived, [](const FakeRequest& r) {
        std::printf("%s %s\n", r.method.constData(), qPrintable(r.path));
        std::fflush(stdout);
    });
    std::printf("trial backend on %s with %d seeded routes\n", qPrintable(backend.baseUrl().toString()),
                routes);
    std::fflush(stdout);
    return app.exec();
}
