#pragma once

#include "platform/firestore/firestore_value.h"
#include "platform/net/reply_size_cap.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace kelvanto::firestore {

// Every failure of a Cloud Firestore call. code is the service's status name ("NOT_FOUND",
// "PERMISSION_DENIED", "FAILED_PRECONDITION", …), "UNAVAILABLE" when nothing came back.
class FirestoreException : public std::exception {
public:
    FirestoreException(QString code, QString message, int httpStatus = 0)
        : m_code(std::move(code)),
          m_message(std::move(message)),
          m_httpStatus(httpStatus),
          m_what(m_message.toStdString()) {}
    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    int httpStatus() const { return m_httpStatus; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_code;
    QString m_message;
    int m_httpStatus;
    std::string m_what;
};

// A field change the server works out at commit time.
struct FieldTransform {
    enum class Kind { serverTime, arrayUnion, arrayRemove };
    QString fieldPath;
    Kind kind = Kind::serverTime;
    QList<Value> elements;

    static FieldTransform serverTime(QString field) { return {std::move(field), Kind::serverTime, {}}; }
    static FieldTransform arrayUnion(QString field, QList<Value> values) {
        return {std::move(field), Kind::arrayUnion, std::move(values)};
    }
    static FieldTransform arrayRemove(QString field, QList<Value> values) {
        return {std::move(field), Kind::arrayRemove, std::move(values)};
    }
};

// The condition a write needs to hold on the stored document.
struct Precondition {
    std::optional<bool> exists;
    std::optional<Timestamp> updateTime;

    static Precondition mustExist() { return {true, std::nullopt}; }
    static Precondition mustNotExist() { return {false, std::nullopt}; }
    static Precondition unchangedSince(Timestamp t) { return {std::nullopt, t}; }
};

// One write of a commit. documentPath is relative to the database's documents ("groups/abc").
struct Write {
    enum class Kind { update, remove };
    Kind kind = Kind::update;
    QString documentPath;
    Fields fields;
    // With a mask only the named fields change (an empty mask changes none, leaving only the
    // transforms); without one the document is replaced whole.
    std::optional<QStringList> updateMask;
    QList<FieldTransform> transforms;
    std::optional<Precondition> precondition;

    static Write set(QString path, Fields fields, QList<FieldTransform> transforms = {},
                     std::optional<Precondition> precondition = std::nullopt);
    static Write update(QString path, Fields fields, QList<FieldTransform> transforms = {},
                        std::optional<Precondition> precondition = Precondition::mustExist());
    static Write remove(QString path, std::optional<Precondition> precondition = std::nullopt);
};

struct WriteResult {
    std::optional<Timestamp> updateTime;
    QList<Value> transformResults;
};

struct CommitResult {
    std::optional<Timestamp> commitTime;
    QList<WriteResult> writeResults;
};

// One equality condition of a query.
struct FieldFilter {
    QString fieldPath;
    Value value;
};

// Gives the signed-in user's ID token, or none.
using IdTokenSource = std::function<QCoro::Task<std::optional<QString>>()>;

struct ClientOptions {
    // Base of the REST API, "https://firestore.googleapis.com" or "http://127.0.0.1:8080".
    QUrl baseUrl;
    QString projectId;
    IdTokenSource tokenSource;
    std::chrono::milliseconds transferTimeout{20'000};
    // A larger reply fails with "RESOURCE_EXHAUSTED" rather than filling memory.
    qint64 maxReplyBytes = kMaxReplyBytes;

    // The build's address and the Firebase app's project; FIRESTORE_EMULATOR_HOST, when set,
    // redirects every call to that emulator over plain HTTP.
    static ClientOptions fromApp(IdTokenSource tokenSource);
};

// Our thin client of the Cloud Firestore REST API (v1) for the one database "(default)".
class Client : public QObject {
    Q_OBJECT
public:
    explicit Client(ClientOptions options, QObject* parent = nullptr);
    // Calls still under way end here, as cancelled, so whatever awaits them finishes instead of
    // waiting forever on a reply the network manager deletes with it.
    ~Client() override;

    const ClientOptions& options() const { return m_options; }
    void setTokenSource(IdTokenSource source) { m_options.tokenSource = std::move(source); }
    // "projects/p/databases/(default)/documents"
    QString documentsRoot() const;
    // A new random document id of 20 letters and digits, as the service makes them.
    static QString newDocumentId();

    // Documents of `collection` whose fields equal the given values (all must hold).
    QCoro::Task<QList<Document>> runQuery(QString collection, QList<FieldFilter> equalities);
    // One document, or none when it does not exist.
    QCoro::Task<std::optional<Document>> getDocument(QString documentPath);
    // The writes together: all or none take effect.
    QCoro::Task<CommitResult> commit(QList<Write> writes);

    QJsonObject writeToJson(const Write& write) const;

private:
    QCoro::Task<QJsonValue> call(QByteArray method, QString url, std::optional<QJsonObject> body);
    QUrl urlFor(const QString& pathAfterDocuments) const;

    ClientOptions m_options;
    QNetworkAccessManager m_nam;
};

}  // namespace kelvanto::firestore
