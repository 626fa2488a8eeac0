#pragma once

#include "platform/firestore/firestore_value.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace kelvanto {

// A named set of company numbers in the cloud store's collection "groups".
struct Group {
    QString id;
    QString name;
    QString ownerUid;
    QString ownerEmail;
    bool shared = false;
    QStringList companyNumbers;
    QDateTime createdAt;
    QDateTime updatedAt;

    // The local backup form (box "groups"): snake_case keys, ISO-8601 date-times.
    static Group fromMap(const QVariantMap& map);
    QVariantMap toMap() const;
    // A stored document; a missing or still pending time stamp reads as now.
    static Group fromDocument(const firestore::Document& document);
    // The document's fields as written (without the time stamps, which the server sets).
    firestore::Fields toFields() const;

    // Whether this user may rename, share, hide or delete the group.
    bool canEdit(const QString& userId, bool isAdmin) const {
        return ownerUid.isEmpty() || ownerUid == userId || isAdmin;
    }

    friend bool operator==(const Group&, const Group&) = default;
};

// Sorted by lower-cased name, in plain text order (stable for equal names).
QList<Group> sortedByName(QList<Group> groups);

}  // namespace kelvanto
