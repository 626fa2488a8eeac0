/*
 * Converts a group between its in-memory form and two outside ones, the local backup map and the
 * cloud document. Both readers are tolerant: missing or odd values become empty text, false or a
 * fallback date. toMap and fromMap carry the id and both dates, while toFields leaves them out and
 * fromDocument takes the id from the document itself. sortedByName orders a finished list.
 */
#include "features/groups/data/group.h"

#include "core/util/clock.h"
#include "core/util/json_read.h"

#include <QJsonValue>

#include <algorithm>

namespace kelvanto {

namespace {

// Text passes through unchanged and other values go through their JSON text, so an id or company
// number stored as a number is still read.
QString textOf(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return {};
    if (v.typeId() == QMetaType::QString) return v.toString();
    return json::valueText(QJsonValue::fromVariant(v));
}

// A missing, null or unparsable date reads as the epoch, so a damaged backup entry still gives a
// group with a valid date.
QDateTime dateOf(const QVariant& v) {
    if (v.isValid() && !v.isNull()) {
        if (auto t = json::parseDateTime(textOf(v))) return *t;
    }
    return QDateTime::fromMSecsSinceEpoch(0);
}

// Unlike dateOf, this falls back to the present moment, so two reads of a document whose stamp is
// still pending can give groups that differ under operator==.
QDateTime stampOf(const firestore::Fields& f, const QString& key) {
    if (auto t = f.value(key).toTimestamp()) return t->toDateTime().toLocalTime();
    return Clock::now();
}

}  // namespace

Group Group::fromMap(const QVariantMap& m) {
    Group g;
    g.id = textOf(m.value(QStringLiteral("id")));
    g.name = textOf(m.value(QStringLiteral("name")));
    g.ownerUid = textOf(m.value(QStringLiteral("owner_uid")));
    g.ownerEmail = textOf(m.value(QStringLiteral("owner_email")));
    const QVariant shared = m.value(QStringLiteral("shared"));
    // Only a real boolean counts: a stored text "true" or number 1 reads as not shared.
    g.shared = shared.typeId() == QMetaType::Bool && shared.toBool();
    for (const QVariant& n : m.value(QStringLiteral("company_numbers")).toList())
        if (n.isValid() && !n.isNull()) g.companyNumbers.append(textOf(n));
    g.createdAt = dateOf(m.value(QStringLiteral("created_at")));
    g.updatedAt = dateOf(m.value(QStringLiteral("updated_at")));
    return g;
}

QVariantMap Group::toMap() const {
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("owner_uid"), ownerUid},
        {QStringLiteral("owner_email"), ownerEmail},
        {QStringLiteral("shared"), shared},
        {QStringLiteral("company_numbers"), QVariant(companyNumbers)},
        {QStringLiteral("created_at"), json::isoUtc(createdAt)},
        {QStringLiteral("updated_at"), json::isoUtc(updatedAt)},
    };
}

Group Group::fromDocument(const firestore::Document& d) {
    using firestore::Value;
    Group g;
    g.id = d.id();
    g.name = d.fields.value(QStringLiteral("name")).toString();
    g.ownerUid = d.fields.value(QStringLiteral("ownerUid")).toString();
    g.ownerEmail = d.fields.value(QStringLiteral("ownerEmail")).toString();
    g.shared = d.fields.value(QStringLiteral("shared")).toBool();
    // Kept alive for the loop: the list belongs to this value.
    const Value numbers = d.fields.value(QStringLiteral("companyNumbers"));
    for (const Value& v : numbers.toArray()) {
        // Integers and doubles are turned into text, so 1234567 gives "1234567"; values of other
        // kinds are left out.
        if (v.kind() == Value::Kind::string)
            g.companyNumbers.append(v.toString());
        else if (v.kind() == Value::Kind::integer)
            g.companyNumbers.append(QString::number(v.toInteger()));
        else if (v.kind() == Value::Kind::doubleValue)
            g.companyNumbers.append(json::numberText(v.toDouble()));
    }
    g.createdAt = stampOf(d.fields, QStringLiteral("createdAt"));
    g.updatedAt = stampOf(d.fields, QStringLiteral("updatedAt"));
    return g;
}

firestore::Fields Group::toFields() const {
    using firestore::Value;
    return {
        {QStringLiteral("name"), Value::string(name)},
        {QStringLiteral("ownerUid"), Value::string(ownerUid)},
        {QStringLiteral("ownerEmail"), Value::string(ownerEmail)},
        {QStringLiteral("shared"), Value::boolean(shared)},
        {QStringLiteral("companyNumbers"), Value::stringArray(companyNumbers)},
    };
}

QList<Group> sortedByName(QList<Group> groups) {
    // For example "beta", "Alpha", "alpha" comes out as "Alpha", "alpha", "beta": the first two
    // compare equal and keep their given order.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return a.name.toLower() < b.name.toLower(); });
    return groups;
}

}  // namespace kelvanto
