#include "features/segments/data/segment_models.h"

#include "core/api/api_client.h"
#include "core/util/strict_json.h"

#include <array>

namespace kelvanto {

using namespace Qt::StringLiterals;

namespace {

struct FieldInfo {
    SegmentField field;
    const char16_t* wire;
    const char16_t* label;
    SegKind kind;
};

constexpr std::array<FieldInfo, 17> kFields{{
    {SegmentField::email, u"email", u"Email", SegKind::text},
    {SegmentField::firstName, u"firstName", u"First name", SegKind::text},
    {SegmentField::lastName, u"lastName", u"Last name", SegKind::text},
    {SegmentField::company, u"company", u"Company", SegKind::text},
    {SegmentField::position, u"position", u"Position / role", SegKind::text},
    {SegmentField::validated, u"validated", u"Validated", SegKind::boolean},
    {SegmentField::targetProspect, u"targetProspect", u"Target prospect", SegKind::boolean},
    {SegmentField::bounced, u"bounced", u"Bounced", SegKind::boolean},
    {SegmentField::unsubscribed, u"unsubscribed", u"Unsubscribed", SegKind::boolean},
    {SegmentField::dateAdded, u"dateAdded", u"Date added", SegKind::date},
    {SegmentField::lastUpdated, u"lastUpdated", u"Last updated", SegKind::date},
    {SegmentField::lastClicked, u"lastClicked", u"Last clicked", SegKind::date},
    {SegmentField::lastOpened, u"lastOpened", u"Last opened", SegKind::date},
    {SegmentField::lastEmailed, u"lastEmailed", u"Last emailed", SegKind::date},
    {SegmentField::lastEngaged, u"lastEngaged", u"Last engaged", SegKind::date},
    {SegmentField::engagementScore, u"engagementScore", u"Engagement score", SegKind::number},
    {SegmentField::leadScore, u"leadScore", u"Lead score", SegKind::number},
}};

struct OpInfo {
    SegmentOp op;
    const char16_t* wire;
    const char16_t* label;
};

constexpr std::array<OpInfo, 4> kOps{{
    {SegmentOp::contains, u"contains", u"contains"},
    {SegmentOp::notContains, u"notContains", u"does not contain"},
    {SegmentOp::is_, u"is", u"is"},
    {SegmentOp::between, u"between", u"between"},
}};

const FieldInfo& info(SegmentField field) {
    return kFields[size_t(field)];
}
const OpInfo& info(SegmentOp op) {
    return kOps[size_t(op)];
}

QByteArray jsonText(const QJsonValue& value) {
    return encodeJsonValue(value);
}

}  // namespace

QString wire(SegmentOp op) {
    return QString::fromUtf16(info(op).wire);
}
QString label(SegmentOp op) {
    return QString::fromUtf16(info(op).label);
}

SegmentOp segmentOpFromWire(const std::optional<QString>& text) {
    if (text)
        for (const OpInfo& o : kOps)
            if (*text == QStringView(o.wire)) return o.op;
    return SegmentOp::contains;
}

QList<SegmentOp> operatorsFor(SegKind kind) {
    switch (kind) {
        case SegKind::text:
            return {SegmentOp::contains, SegmentOp::notContains};
        case SegKind::boolean:
            return {SegmentOp::is_};
        case SegKind::date:
        case SegKind::number:
            break;
    }
    return {SegmentOp::between};
}

QString wire(SegmentField field) {
    return QString::fromUtf16(info(field).wire);
}
QString label(SegmentField field) {
    return QString::fromUtf16(info(field).label);
}
SegKind kindOf(SegmentField field) {
    return info(field).kind;
}

SegmentField segmentFieldFromWire(const std::optional<QString>& text) {
    if (text)
        for (const FieldInfo& f : kFields)
            if (*text == QStringView(f.wire)) return f.field;
    return SegmentField::email;
}

QList<SegmentField> allSegmentFields() {
    QList<SegmentField> out;
    for (const FieldInfo& f : kFields) out.append(f.field);
    return out;
}

SegmentRule SegmentRule::forField(SegmentField field) {
    SegmentRule r;
    r.field = field;
    r.op = operatorsFor(kindOf(field)).first();
    if (kindOf(field) == SegKind::boolean) r.value = u"true"_s;
    return r;
}

SegmentRule SegmentRule::fromJson(const QJsonObject& json) {
    SegmentRule r;
    r.field = segmentFieldFromWire(strict::optText(json, u"field"_s));
    r.op = segmentOpFromWire(strict::optText(json, u"op"_s));
    r.value = strict::optText(json, u"value"_s);
    r.from = strict::optText(json, u"from"_s);
    r.to = strict::optText(json, u"to"_s);
    return r;
}

QList<std::pair<QString, QJsonValue>> SegmentRule::jsonMembers() const {
    QList<std::pair<QString, QJsonValue>> out{{u"field"_s, wire(field)}, {u"op"_s, wire(op)}};
    if (value) {
        if (kindOf(field) == SegKind::boolean)
            out.append({u"value"_s, *value == u"true"_s});
        else
            out.append({u"value"_s, *value});
    }
    if (from && !from->isEmpty()) out.append({u"from"_s, *from});
    if (to && !to->isEmpty()) out.append({u"to"_s, *to});
    return out;
}

QJsonObject SegmentRule::toJson() const {
    QJsonObject o;
    for (const auto& [key, v] : jsonMembers()) o.insert(key, v);
    return o;
}

QByteArray SegmentRule::toJsonText() const {
    QList<std::pair<QString, QByteArray>> members;
    for (const auto& [key, v] : jsonMembers()) members.append({key, jsonText(v)});
    return orderedJsonText(members);
}

Segment Segment::fromJson(const QJsonObject& json) {
    Segment s;
    s.segmentId = strict::requiredInt(json, u"segmentId"_s);
    s.name = strict::text(json, u"name"_s);
    s.matchMode = strict::text(json, u"matchMode"_s, u"all"_s);
    s.rules = strict::objects(json, u"rules"_s, strict::NonList::emptyIfAbsent, &SegmentRule::fromJson);
    s.count = strict::optInt(json, u"count"_s);
    (void)strict::optInt(json, u"baseListId"_s);  // not kept, but a wrong type fails the read
    return s;
}

SegmentMember SegmentMember::fromJson(const QJsonObject& json) {
    SegmentMember m;
    m.companyNumber = strict::text(json, u"companyNumber"_s);
    m.companyName = strict::optText(json, u"companyName"_s);
    m.email = strict::text(json, u"email"_s);
    m.firstName = strict::optText(json, u"firstName"_s);
    m.lastName = strict::optText(json, u"lastName"_s);
    m.position = strict::optText(json, u"position"_s);
    m.leadScore = strict::optInt(json, u"leadScore"_s);
    return m;
}

QString SegmentMember::displayName() const {
    QStringList names;
    for (const std::optional<QString>& n : {firstName, lastName})
        if (n && !n->trimmed().isEmpty()) names.append(*n);
    const QString joined = names.join(u' ').trimmed();
    if (!joined.isEmpty()) return joined;
    const qsizetype at = email.indexOf(u'@');
    if (at >= 1) return email.left(at);
    return email;
}

QByteArray orderedJsonText(const QList<std::pair<QString, QByteArray>>& members) {
    QByteArray out = "{";
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i > 0) out += ',';
        out += jsonText(members[i].first);
        out += ':';
        out += members[i].second;
    }
    out += '}';
    return out;
}

}  // namespace kelvanto
