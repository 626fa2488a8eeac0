/*
 * Turns suggestions into JSON and back, and maps each status to its wire text, label, description,
 * icon and colour. Reading is strict about the id and the type of text fields but lenient about
 * the status word, which falls back to suggested when unknown. The list from all() drives the
 * lookup in fromWire, which compares against wire(), so one table serves both directions. Optional
 * fields travel as nulls when written and come back as empty optionals.
 */
#include "features/suggestions/data/suggestion.h"

#include "core/util/json_read.h"

#include <cmath>
#include <stdexcept>

namespace kelvanto {

namespace SuggestionStatusX {

// A new state must be added here as well as to the switches below. Left out, fromWire would read
// its wire text as suggested, and a count map built from this list would have no entry for it.
QList<SuggestionStatus> all() {
    return {SuggestionStatus::suggested, SuggestionStatus::accepted, SuggestionStatus::scheduled,
            SuggestionStatus::developed, SuggestionStatus::released, SuggestionStatus::rejected};
}

// Tries each state's wire text in turn, so reading needs no second table. The comparison is
// case-sensitive: "released" matches, while "Released" falls through to suggested.
SuggestionStatus fromWire(const std::optional<QString>& text) {
    if (!text) return SuggestionStatus::suggested;
    for (const SuggestionStatus s : all())
        if (*text == wire(s)) return s;
    return SuggestionStatus::suggested;
}

// These texts are the contract with the backend, used in queries, bodies and count keys, so they
// must not change along with the labels. The switch has no default, which lets the compiler warn
// about an unhandled state; the last return is reached only by a value outside the enum.
QString wire(SuggestionStatus status) {
    switch (status) {
        case SuggestionStatus::suggested:
            return QStringLiteral("suggested");
        case SuggestionStatus::accepted:
            return QStringLiteral("accepted");
        case SuggestionStatus::scheduled:
            return QStringLiteral("scheduled");
        case SuggestionStatus::developed:
            return QStringLiteral("developed");
        case SuggestionStatus::released:
            return QStringLiteral("released");
        case SuggestionStatus::rejected:
            return QStringLiteral("rejected");
    }
    return QStringLiteral("suggested");
}

// Text for people only; nothing parses it back, so it can be reworded without touching the wire
// form. A value outside the enum gives an empty string here, whereas wire() gives "suggested".
QString label(SuggestionStatus status) {
    switch (status) {
        case SuggestionStatus::suggested:
            return QStringLiteral("Suggested");
        case SuggestionStatus::accepted:
            return QStringLiteral("Accepted");
        case SuggestionStatus::scheduled:
            return QStringLiteral("Scheduled");
        case SuggestionStatus::developed:
            return QStringLiteral("Developed");
        case SuggestionStatus::released:
            return QStringLiteral("Released");
        case SuggestionStatus::rejected:
            return QStringLiteral("Rejected");
    }
    return {};
}

QString description(SuggestionStatus status) {
    switch (status) {
        case SuggestionStatus::suggested:
            return QStringLiteral("Waiting to be looked at");
        case SuggestionStatus::accepted:
            return QStringLiteral("A good idea — not scheduled yet");
        case SuggestionStatus::scheduled:
            return QStringLiteral("Lined up to be built");
        case SuggestionStatus::developed:
            return QStringLiteral("Built, waiting for a release");
        case SuggestionStatus::released:
            return QStringLiteral("Out in a release");
        case SuggestionStatus::rejected:
            return QStringLiteral("Not going ahead");
    }
    return {};
}

QString iconName(SuggestionStatus status) {
    switch (status) {
        case SuggestionStatus::suggested:
            return QStringLiteral("lightbulb_outline");
        case SuggestionStatus::accepted:
            return QStringLiteral("thumb_up_off_alt");
        case SuggestionStatus::scheduled:
            return QStringLiteral("event");
        case SuggestionStatus::developed:
            return QStringLiteral("build");
        case SuggestionStatus::released:
            return QStringLiteral("rocket_launch");
        case SuggestionStatus::rejected:
            return QStringLiteral("do_not_disturb");
    }
    return {};
}

// Returns a role rather than a QColor, so this data code needs no knowledge of the current theme.
// The fallback matches the colour of suggested.
SuggestionStatusColor color(SuggestionStatus status) {
    switch (status) {
        case SuggestionStatus::suggested:
            return SuggestionStatusColor::onSurfaceVariant;
        case SuggestionStatus::accepted:
            return SuggestionStatusColor::primary;
        case SuggestionStatus::scheduled:
            return SuggestionStatusColor::tertiary;
        case SuggestionStatus::developed:
            return SuggestionStatusColor::secondary;
        case SuggestionStatus::released:
            return SuggestionStatusColor::releasedGreen;
        case SuggestionStatus::rejected:
            return SuggestionStatusColor::error;
    }
    return SuggestionStatusColor::onSurfaceVariant;
}

}  // namespace SuggestionStatusX

namespace {

// Tells absence from a wrong type: undefined or null gives no value, "" stays a present but empty
// text, and a number such as 42 throws with the key in the message.
std::optional<QString> strictText(const QJsonObject& o, const QString& key) {
    const QJsonValue v = json::field(o, key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isString())
        throw std::runtime_error("A suggestion's \"" + key.toStdString() + "\" is not a text.");
    return v.toString();
}

// Leaves all judging of the value to json::optDateValue; the type check of strictText does not
// apply to dates.
std::optional<QDateTime> dateTime(const QJsonObject& o, const QString& key) {
    return json::optDateValue(json::field(o, key));
}

// A default QJsonValue is null, not undefined, so the key stays in the written object with a null
// value.
QJsonValue nullable(const std::optional<QString>& s) {
    return s ? QJsonValue(*s) : QJsonValue();
}
QJsonValue nullable(const std::optional<QDateTime>& t) {
    return t ? QJsonValue(json::isoUtc(*t)) : QJsonValue();
}

}  // namespace

Suggestion Suggestion::fromJson(const QJsonObject& o) {
    const QJsonValue id = json::field(o, QStringLiteral("suggestionId"));
    // Only a JSON number is accepted: 12 passes, while the text "12" leaves this empty and is
    // refused below, as is a number that json::truncated cannot convert.
    const std::optional<qint64> number =
        id.isDouble() ? json::truncated<qint64>(id.toDouble()) : std::nullopt;
    // Checked before anything is filled in, because later status changes address a suggestion by
    // this id and the default 0 would pass for a real one.
    if (!number) throw std::runtime_error("A suggestion has no numeric \"suggestionId\".");
    Suggestion s;
    s.suggestionId = *number;
    // The title is not optional in the struct, so it is read through json::text instead of
    // strictText.
    s.title = json::text(o, QStringLiteral("title"));
    s.detail = strictText(o, QStringLiteral("detail"));
    s.area = strictText(o, QStringLiteral("area"));
    // Two rules meet here: a missing, null or unknown status becomes suggested, but a status that
    // is not a text throws in strictText before fromWire sees it.
    s.status = SuggestionStatusX::fromWire(strictText(o, QStringLiteral("status")));
    s.raisedBy = strictText(o, QStringLiteral("raisedBy"));
    s.raisedName = strictText(o, QStringLiteral("raisedName"));
    s.raisedAt = dateTime(o, QStringLiteral("raisedAt"));
    s.decidedBy = strictText(o, QStringLiteral("decidedBy"));
    s.decidedName = strictText(o, QStringLiteral("decidedName"));
    s.decidedAt = dateTime(o, QStringLiteral("decidedAt"));
    s.decisionNote = strictText(o, QStringLiteral("decisionNote"));
    s.targetRelease = strictText(o, QStringLiteral("targetRelease"));
    s.releaseLink = strictText(o, QStringLiteral("releaseLink"));
    s.releasedAt = dateTime(o, QStringLiteral("releasedAt"));
    return s;
}

// Writes all fifteen keys every time, with null for the empty optionals, unlike the request bodies
// of the repository, which leave absent values out. A status that was unknown when read is written
// as "suggested", since its original text is not kept.
QJsonObject Suggestion::toJson() const {
    return QJsonObject{{QStringLiteral("suggestionId"), suggestionId},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("detail"), nullable(detail)},
                       {QStringLiteral("area"), nullable(area)},
                       {QStringLiteral("status"), SuggestionStatusX::wire(status)},
                       {QStringLiteral("raisedBy"), nullable(raisedBy)},
                       {QStringLiteral("raisedName"), nullable(raisedName)},
                       {QStringLiteral("raisedAt"), nullable(raisedAt)},
                       {QStringLiteral("decidedBy"), nullable(decidedBy)},
                       {QStringLiteral("decidedName"), nullable(decidedName)},
                       {QStringLiteral("decidedAt"), nullable(decidedAt)},
                       {QStringLiteral("decisionNote"), nullable(decisionNote)},
                       {QStringLiteral("targetRelease"), nullable(targetRelease)},
                       {QStringLiteral("releaseLink"), nullable(releaseLink)},
                       {QStringLiteral("releasedAt"), nullable(releasedAt)}};
}

}  // namespace kelvanto
