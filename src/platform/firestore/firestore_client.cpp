/*
 * Turns queries, document reads and commits into Cloud Firestore REST requests, and the replies
 * back into documents and results. runQuery, getDocument and commit prepare a path and, where
 * needed, a JSON body, then await call, which builds the URL, attaches the token, sends the
 * request and throws FirestoreException on failure. A call can suspend twice, for the token and
 * for the reply, and the client may be destroyed during either wait. Replies belong to the
 * client's network manager, so the destructor has to finish them before that member goes.
 */
#include "platform/firestore/firestore_client.h"

#include "kelvanto/build_config.h"
#include "platform/firebase_core/firebase_app.h"
#include "platform/net/reply_size_cap.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <memory>

namespace kelvanto::firestore {

namespace {

const QString kUnreachable = QStringLiteral("Could not reach Cloud Firestore.");

bool isLoopback(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The ID token goes over HTTPS, or over plain HTTP only to an emulator on this computer.
bool mayCarryToken(const QUrl& url) {
    // QUrl holds schemes in lower case, so an exact comparison is enough. When this is false, call
    // still sends the request, but without the Authorization header.
    return url.scheme() == QLatin1String("https") ||
           (url.scheme() == QLatin1String("http") && isLoopback(url.host()));
}

// Splitting before encoding keeps the slashes as separators while the rest of each segment is
// escaped: "groups/a b" becomes "groups/a%20b". An empty path splits into one empty segment, so it
// is refused like a leading, trailing or doubled slash.
QString encodePath(const QString& path) {
    QStringList out;
    for (const QString& segment : path.split(QLatin1Char('/'))) {
        // Percent-encoding leaves dots as they are, so a ".." segment would reach the URL
        // unchanged and could resolve to a different path.
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            throw FirestoreException(QStringLiteral("INVALID_ARGUMENT"),
                                     QStringLiteral("Invalid document path \"%1\".").arg(path));
        out.append(QString::fromLatin1(QUrl::toPercentEncoding(segment)));
    }
    return out.join(QLatin1Char('/'));
}

QJsonObject preconditionJson(const Precondition& p) {
    QJsonObject o;
    // The test is on whether the optional holds a value, not on the value itself, so the false of
    // mustNotExist is still sent.
    if (p.exists) o.insert(QStringLiteral("exists"), *p.exists);
    if (p.updateTime) o.insert(QStringLiteral("updateTime"), p.updateTime->toString());
    return o;
}

QJsonObject transformJson(const FieldTransform& t) {
    QJsonObject o{{QStringLiteral("fieldPath"), t.fieldPath}};
    QJsonArray values;
    for (const Value& v : t.elements) values.append(v.toJson());
    switch (t.kind) {
        case FieldTransform::Kind::serverTime:
            o.insert(QStringLiteral("setToServerValue"), QStringLiteral("REQUEST_TIME"));
            break;
        case FieldTransform::Kind::arrayUnion:
            o.insert(QStringLiteral("appendMissingElements"),
                     QJsonObject{{QStringLiteral("values"), values}});
            break;
        case FieldTransform::Kind::arrayRemove:
            o.insert(QStringLiteral("removeAllFromArray"), QJsonObject{{QStringLiteral("values"), values}});
            break;
    }
    return o;
}

// Reads the error from a plain object or from the first element of an array. The service's own
// status name wins, and the HTTP status is used only without one: a 409 whose body says
// "ALREADY_EXISTS" keeps that code, while a bare 409 becomes "ABORTED".
FirestoreException failureFrom(int status, const QJsonValue& parsed, QNetworkReply::NetworkError error) {
    QJsonObject e;
    if (parsed.isObject()) e = parsed.toObject().value(QLatin1String("error")).toObject();
    if (parsed.isArray() && !parsed.toArray().isEmpty())
        e = parsed.toArray().first().toObject().value(QLatin1String("error")).toObject();
    QString code = e.value(QLatin1String("status")).toString();
    QString message = e.value(QLatin1String("message")).toString().trimmed();
    if (code.isEmpty()) {
        switch (status) {
            case 400:
                code = QStringLiteral("INVALID_ARGUMENT");
                break;
            case 401:
                code = QStringLiteral("UNAUTHENTICATED");
                break;
            case 403:
                code = QStringLiteral("PERMISSION_DENIED");
                break;
            case 404:
                code = QStringLiteral("NOT_FOUND");
                break;
            case 409:
                code = QStringLiteral("ABORTED");
                break;
            case 429:
                code = QStringLiteral("RESOURCE_EXHAUSTED");
                break;
            case 503:
                code = QStringLiteral("UNAVAILABLE");
                break;
            default:
                // A transfer can be cancelled after its status line came in, for example a 200
                // whose body stalls, so the network error is looked at here too.
                code = error == QNetworkReply::OperationCanceledError ? QStringLiteral("DEADLINE_EXCEEDED")
                                                                      : QStringLiteral("UNKNOWN");
        }
    }
    if (message.isEmpty()) message = QStringLiteral("Cloud Firestore answered with status %1.").arg(status);
    return FirestoreException(code, message, status);
}

}  // namespace

// ---- Write ----

Write Write::set(QString path, Fields fields, QList<FieldTransform> transforms,
                 std::optional<Precondition> precondition) {
    Write w;
    w.documentPath = std::move(path);
    w.fields = std::move(fields);
    w.transforms = std::move(transforms);
    w.precondition = precondition;
    return w;
}

Write Write::update(QString path, Fields fields, QList<FieldTransform> transforms,
                    std::optional<Precondition> precondition) {
    Write w = set(std::move(path), std::move(fields), std::move(transforms), precondition);
    // The names are taken from w.fields because the parameter has already been moved from. Fields
    // "name" and "size" give a mask of those two; no fields give an empty mask, which differs from
    // the absent mask that set leaves.
    w.updateMask = w.fields.keys();
    return w;
}

Write Write::remove(QString path, std::optional<Precondition> precondition) {
    Write w;
    w.kind = Kind::remove;
    w.documentPath = std::move(path);
    w.precondition = precondition;
    return w;
}

// ---- ClientOptions ----

ClientOptions ClientOptions::fromApp(IdTokenSource tokenSource) {
    ClientOptions o;
    const QString emulator = FirebaseApp::firestoreEmulatorHost();
    o.baseUrl = emulator.isEmpty() ? QUrl(QString::fromUtf8(build::firestoreUrl))
                                   : QUrl(QStringLiteral("http://") + emulator);
    o.projectId = FirebaseApp::options().projectId;
    // The app's options are empty until initializeApp has run, so the build's project id stands in
    // for them.
    if (o.projectId.isEmpty()) o.projectId = FirebaseOptions::fromBuild().projectId;
    o.tokenSource = std::move(tokenSource);
    return o;
}

// ---- Client ----

Client::Client(ClientOptions options, QObject* parent) : QObject(parent), m_options(std::move(options)) {
    // A redirect comes back as an ordinary reply instead of being followed, so the token goes only
    // to the address that was checked. Its 3xx status then ends in failureFrom.
    m_nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

// Replies are children of m_nam, which outlives this body, so they can still be found here. The
// resumed calls run inside this loop and may read m_options, which is also still alive.
Client::~Client() {
    for (QNetworkReply* reply : m_nam.findChildren<QNetworkReply*>()) {
        if (reply->isRunning()) reply->abort();
        // The awaiting call resumes through an event queued on the reply: deliver it now.
        QCoreApplication::sendPostedEvents(reply);
    }
}

// The project id stays unescaped because this is a resource name for JSON bodies; urlFor builds
// the escaped form for addresses.
QString Client::documentsRoot() const {
    return QStringLiteral("projects/%1/databases/(default)/documents").arg(m_options.projectId);
}

QString Client::newDocumentId() {
    // The alphabet has 62 characters and bounded gives 0 to 61, so an id carries about 119 random
    // bits. Uniqueness rests on that alone, as no lookup is made.
    static const QLatin1String alphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString id;
    id.reserve(20);
    for (int i = 0; i < 20; ++i)
        id.append(QChar(alphabet[int(QRandomGenerator::system()->bounded(int(alphabet.size())))]));
    return id;
}

QUrl Client::urlFor(const QString& pathAfterDocuments) const {
    QString base = m_options.baseUrl.toString(QUrl::FullyEncoded);
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    const QString project = QString::fromLatin1(QUrl::toPercentEncoding(m_options.projectId));
    // Strict parsing keeps the existing escapes and yields an invalid URL on malformed input,
    // which call refuses before sending.
    return QUrl::fromEncoded((base + QStringLiteral("/v1/projects/") + project +
                              QStringLiteral("/databases/(default)/documents") + pathAfterDocuments)
                                 .toUtf8(),
                             QUrl::StrictMode);
}

QJsonObject Client::writeToJson(const Write& write) const {
    const QString name = documentsRoot() + QLatin1Char('/') + write.documentPath;
    QJsonObject o;
    // A removal sends just the name and the precondition; fields, mask and transforms set on the
    // write are ignored.
    if (write.kind == Write::Kind::remove) {
        o.insert(QStringLiteral("delete"), name);
    } else {
        o.insert(QStringLiteral("update"),
                 QJsonObject{{QStringLiteral("name"), name},
                             {QStringLiteral("fields"), fieldsToJson(write.fields)}});
        // A mask that is present but empty is still written, since leaving it out would ask for
        // the whole document to be replaced.
        if (write.updateMask)
            o.insert(
                QStringLiteral("updateMask"),
                QJsonObject{{QStringLiteral("fieldPaths"), QJsonArray::fromStringList(*write.updateMask)}});
        if (!write.transforms.isEmpty()) {
            QJsonArray transforms;
            for (const FieldTransform& t : write.transforms) transforms.append(transformJson(t));
            o.insert(QStringLiteral("updateTransforms"), transforms);
        }
    }
    if (write.precondition)
        o.insert(QStringLiteral("currentDocument"), preconditionJson(*write.precondition));
    return o;
}

QCoro::Task<QList<Document>> Client::runQuery(QString collection, QList<FieldFilter> equalities) {
    QJsonObject query{
        {QStringLiteral("from"), QJsonArray{QJsonObject{{QStringLiteral("collectionId"), collection}}}}};
    QJsonArray filters;
    for (const FieldFilter& f : equalities)
        filters.append(QJsonObject{
            {QStringLiteral("fieldFilter"),
             QJsonObject{{QStringLiteral("field"), QJsonObject{{QStringLiteral("fieldPath"), f.fieldPath}}},
                         {QStringLiteral("op"), QStringLiteral("EQUAL")},
                         {QStringLiteral("value"), f.value.toJson()}}}});
    // One condition goes in directly and two or more are joined under an AND. With none, "where"
    // is left out and every document of the collection matches.
    if (filters.size() == 1)
        query.insert(QStringLiteral("where"), filters.first());
    else if (filters.size() > 1)
        query.insert(QStringLiteral("where"),
                     QJsonObject{{QStringLiteral("compositeFilter"),
                                  QJsonObject{{QStringLiteral("op"), QStringLiteral("AND")},
                                              {QStringLiteral("filters"), filters}}}});

    const QJsonObject body{{QStringLiteral("structuredQuery"), query}};
    const QString where = QStringLiteral(":runQuery");
    const QJsonValue reply = co_await call(QByteArray("POST"), where, body);
    QList<Document> out;
    // The reply is an array of entries, and one without a document, such as an entry with only a
    // read time, adds nothing to the result.
    for (const QJsonValue& part : reply.toArray()) {
        const QJsonObject o = part.toObject();
        // An error can arrive inside a 200 reply after some documents. Throwing drops those
        // already collected, so a partial list is never returned as complete.
        if (o.contains(QLatin1String("error"))) throw failureFrom(200, QJsonArray{o}, QNetworkReply::NoError);
        if (o.contains(QLatin1String("document")))
            out.append(Document::fromJson(o.value(QLatin1String("document")).toObject()));
    }
    co_return out;
}

QCoro::Task<std::optional<Document>> Client::getDocument(QString documentPath) {
    // This stands outside the try block, so a malformed path reaches the caller as
    // "INVALID_ARGUMENT" and not as a missing document.
    const QString path = QLatin1Char('/') + encodePath(documentPath);
    try {
        const QJsonValue reply = co_await call(QByteArray("GET"), path, std::nullopt);
        co_return Document::fromJson(reply.toObject());
    } catch (const FirestoreException& e) {
        // Other codes are rethrown, which lets the caller tell a missing document from a refused
        // or unreachable one.
        if (e.code() == QLatin1String("NOT_FOUND")) co_return std::nullopt;
        throw;
    }
}

QCoro::Task<CommitResult> Client::commit(QList<Write> writes) {
    QJsonArray wire;
    for (const Write& w : writes) {
        (void)encodePath(w.documentPath);  // refuses empty and dot segments before anything is sent
        wire.append(writeToJson(w));
    }
    const QJsonObject body{{QStringLiteral("writes"), wire}};
    const QString where = QStringLiteral(":commit");
    const QJsonValue reply = co_await call(QByteArray("POST"), where, body);
    const QJsonObject o = reply.toObject();
    CommitResult result;
    result.commitTime = Timestamp::parse(o.value(QLatin1String("commitTime")).toString());
    // Results keep the order of the reply, in which entry i belongs to write i, so callers can
    // match them by index.
    for (const QJsonValue& r : o.value(QLatin1String("writeResults")).toArray()) {
        WriteResult wr;
        wr.updateTime = Timestamp::parse(r.toObject().value(QLatin1String("updateTime")).toString());
        for (const QJsonValue& t : r.toObject().value(QLatin1String("transformResults")).toArray())
            wr.transformResults.append(Value::fromJson(t.toObject()));
        result.writeResults.append(wr);
    }
    co_return result;
}

// Parameters are taken by value because the coroutine frame must own them across its suspensions.
// Without a body the payload is empty, as for GET.
QCoro::Task<QJsonValue> Client::call(QByteArray method, QString pathAfterDocuments,
                                     std::optional<QJsonObject> body) {
    const QUrl url = urlFor(pathAfterDocuments);
    if (!url.isValid() || m_options.projectId.isEmpty())
        throw FirestoreException(QStringLiteral("INVALID_ARGUMENT"),
                                 QStringLiteral("Cloud Firestore is not set up in this build."));

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // The limit is on time without any bytes moving, not on the whole call, and it does not cover
    // the wait for the token below.
    request.setTransferTimeout(int(m_options.transferTimeout.count()));
    if (m_options.tokenSource && mayCarryToken(url)) {
        // No reply exists during the token wait, so the destructor has nothing to abort and the
        // client can vanish unnoticed. The later wait needs no such pointer, because the
        // destructor resumes it while the members still live.
        QPointer<Client> self(this);
        std::optional<QString> token;
        try {
            token = co_await m_options.tokenSource();
        } catch (...) {
            token.reset();  // the call goes without a token and the rules decide
        }
        // This must come before any further use of m_options or m_nam, which are gone along with
        // the client.
        if (!self) throw FirestoreException(QStringLiteral("CANCELLED"), kUnreachable);
        if (token && !token->isEmpty()) request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    }

    const QByteArray payload = body ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray();
    QNetworkReply* reply = m_nam.sendCustomRequest(request, method, payload);
    // The guard releases the reply on every way out, throws included. Deletion is deferred because
    // this coroutine may resume while the reply is still handling its own signal or event.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> guard(
        reply, [](QNetworkReply* r) { r->deleteLater(); });
    capReplySize(reply, m_options.maxReplyBytes);
    co_await qCoro(reply).waitForFinished();

    // Tested ahead of the status, so an oversized reply gets this code even when it came with a
    // 200.
    if (replyTooLarge(reply))
        throw FirestoreException(QStringLiteral("RESOURCE_EXHAUSTED"),
                                 QStringLiteral("Cloud Firestore sent a reply larger than %1.")
                                     .arg(replyCapText(m_options.maxReplyBytes)));
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Zero stands for no HTTP status at all, as when the connection failed or timed out before an
    // answer.
    const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    const QByteArray replyBody = reply->isOpen() ? reply->readAll() : QByteArray();
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(replyBody, &parseError);
    // An empty or unparsable body becomes an empty object, so later lookups find no values instead
    // of needing a separate check.
    const QJsonValue parsed = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());

    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        // An empty body on success is accepted and returned as an empty object; only text that
        // fails to parse is an error.
        if (parseError.error != QJsonParseError::NoError && !replyBody.trimmed().isEmpty())
            throw FirestoreException(QStringLiteral("INTERNAL"),
                                     QStringLiteral("Cloud Firestore sent an unreadable reply."), status);
        co_return parsed;
    }
    if (status == 0) {
        if (reply->error() == QNetworkReply::OperationCanceledError ||
            reply->error() == QNetworkReply::TimeoutError)
            throw FirestoreException(QStringLiteral("DEADLINE_EXCEEDED"),
                                     QStringLiteral("Cloud Firestore did not answer in time."));
        throw FirestoreException(QStringLiteral("UNAVAILABLE"), kUnreachable);
    }
    // Besides 4xx and 5xx this takes unfollowed redirects and 2xx replies whose transfer broke
    // off. A 200 cancelled midway leaves no error object and becomes "DEADLINE_EXCEEDED".
    throw failureFrom(status, parsed, reply->error());
}

}  // namespace kelvanto::firestore

#include "moc_firestore_client.cpp"
