#pragma once

#include "platform/firebase_auth/identity_toolkit_client.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUuid>

namespace kelvanto::test {

// The Firebase Authentication emulator started by the CTest fixture "auth_emulator".
struct AuthEmulator {
    static constexpr const char* projectId = "demo-kelvanto";

    // "127.0.0.1:<port>" from the fixture's host file (KELVANTO_AUTH_EMULATOR_HOST_FILE); empty
    // when the fixture did not run.
    static QString host() {
        QFile file(QString::fromLocal8Bit(qgetenv("KELVANTO_AUTH_EMULATOR_HOST_FILE")));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).trimmed();
    }

    static FirebaseAuthEndpoints endpoints() {
        return FirebaseAuthEndpoints::forEmulator(host(), QStringLiteral("fake-api-key"));
    }

    // An address nobody else in the run uses.
    static QString uniqueEmail(const QString& tag) {
        return tag + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(12) +
               QStringLiteral("@example.com");
    }

    // Sets custom claims through the emulator's own admin endpoint; false on failure.
    static bool setCustomClaims(const QString& uid, const QJsonObject& claims) {
        QNetworkAccessManager nam;
        QNetworkRequest request(QUrl(QStringLiteral("http://") + host() +
                                     QStringLiteral("/identitytoolkit.googleapis.com/v1/projects/") +
                                     QLatin1String(projectId) + QStringLiteral("/accounts:update")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer owner");
        const QJsonObject body{{QStringLiteral("localId"), uid},
                               {QStringLiteral("customAttributes"),
                                QString::fromUtf8(QJsonDocument(claims).toJson(QJsonDocument::Compact))}};
        QNetworkReply* reply = nam.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const bool ok = reply->error() == QNetworkReply::NoError;
        reply->deleteLater();
        return ok;
    }
};

}  // namespace kelvanto::test
