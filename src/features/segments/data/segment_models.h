#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>
#include <utility>

// Segments: saved, rule-based slices of one contact list. The backend stores and evaluates them;
// the client describes rules and shows what comes back. Readers use the strict reader
// (core/util/strict_json.h) and throw its ReplyFormatError on a wrong shape.
namespace kelvanto {

// How a field's value is compared and edited.
enum class SegKind { text, boolean, date, number };

enum class SegmentOp { contains, notContains, is_, between };

// The contact properties a rule can test, in the order the builder offers them.
enum class SegmentField {
    email,
    firstName,
    lastName,
    company,
    position,
    validated,
    targetProspect,
    bounced,
    unsubscribed,
    dateAdded,
    lastUpdated,
    lastClicked,
    lastOpened,
    lastEmailed,
    lastEngaged,
    engagementScore,
    leadScore,
};

QString wire(SegmentOp op);
QString label(SegmentOp op);
// The operator whose wire name is exactly `text` (letter case counts); contains otherwise.
SegmentOp segmentOpFromWire(const std::optional<QString>& text);
// The operators offered for a kind; the first is the default.
QList<SegmentOp> operatorsFor(SegKind kind);

QString wire(SegmentField field);
QString label(SegmentField field);
SegKind kindOf(SegmentField field);
// The field whose wire name is exactly `text`; email otherwise, also for none.
SegmentField segmentFieldFromWire(const std::optional<QString>& text);
QList<SegmentField> allSegmentFields();

// One condition. A rule is edited in place by the builder, which works on copies.
struct SegmentRule {
    SegmentField field = SegmentField::email;
    SegmentOp op = SegmentOp::contains;
    std::optional<QString> value;  // text fields: the compared text; boolean fields: "true"/"false"
    std::optional<QString> from;   // date and number ranges: bounds exactly as typed or picked
    std::optional<QString> to;

    // A fresh rule: the kind's first operator, "true" for a boolean field, nothing else set.
    static SegmentRule forField(SegmentField field);
    static SegmentRule fromJson(const QJsonObject& json);
    // "field", "op", then "value" when set (a JSON boolean for a boolean field), "from" and "to"
    // when set and not empty, always as text.
    QList<std::pair<QString, QJsonValue>> jsonMembers() const;
    QJsonObject toJson() const;
    // The same members as JSON text, in that order.
    QByteArray toJsonText() const;

    bool operator==(const SegmentRule&) const = default;
};

struct Segment {
    qint64 segmentId = 0;  // negative for the backend's automatic suppression segments
    QString name;
    QString matchMode = QStringLiteral("all");  // "all" or "any"
    QList<SegmentRule> rules;
    std::optional<qint64> count;

    // Automatic segments are kept by the backend and read-only here.
    bool isAutomatic() const { return segmentId < 0; }
    static Segment fromJson(const QJsonObject& json);
    bool operator==(const Segment&) const = default;
};

struct SegmentMember {
    QString companyNumber;
    std::optional<QString> companyName;
    QString email;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> position;
    std::optional<qint64> leadScore;

    static SegmentMember fromJson(const QJsonObject& json);
    // The names that are not blank, joined; else the address before its "@" when that is not its
    // first character; else the whole address.
    QString displayName() const;
    bool operator==(const SegmentMember&) const = default;
};

// JSON text of an object whose members are written in the given order.
QByteArray orderedJsonText(const QList<std::pair<QString, QByteArray>>& members);

}  // namespace kelvanto

Q_DECLARE_METATYPE(kelvanto::Segment)
Q_DECLARE_METATYPE(kelvanto::SegmentMember)
