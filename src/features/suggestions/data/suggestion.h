#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kelvanto {

// The state of a suggestion, in the order of the board's filter chips and menus. The wire form is
// the value's name.
enum class SuggestionStatus { suggested, accepted, scheduled, developed, released, rejected };

// The theme colour a state is shown in (the board maps it onto the current scheme).
enum class SuggestionStatusColor { onSurfaceVariant, primary, tertiary, secondary, releasedGreen, error };

namespace SuggestionStatusX {
// All six states in order.
QList<SuggestionStatus> all();
// "accepted", "scheduled", "developed", "released" and "rejected" (exactly) give those states;
// anything else, none included, gives suggested.
SuggestionStatus fromWire(const std::optional<QString>& text);
QString wire(SuggestionStatus status);
QString label(SuggestionStatus status);        // "Suggested"
QString description(SuggestionStatus status);  // the menu subtitle: "Waiting to be looked at"
QString iconName(SuggestionStatus status);     // in the house icon set: "lightbulb_outline"
SuggestionStatusColor color(SuggestionStatus status);
// The fixed green of released suggestions.
inline constexpr const char* releasedGreen = "#388E3C";
}  // namespace SuggestionStatusX

// One improvement suggestion and what became of it.
struct Suggestion {
    qint64 suggestionId = 0;
    QString title;
    std::optional<QString> detail;
    std::optional<QString> area;  // the part of the program it is about
    SuggestionStatus status = SuggestionStatus::suggested;
    std::optional<QString> raisedBy;
    std::optional<QString> raisedName;  // the author's display name
    std::optional<QDateTime> raisedAt;
    std::optional<QString> decidedBy;
    std::optional<QString> decidedName;
    std::optional<QDateTime> decidedAt;
    std::optional<QString> decisionNote;   // the reason or note given with the last move
    std::optional<QString> targetRelease;  // planned for, or went into
    std::optional<QString> releaseLink;
    std::optional<QDateTime> releasedAt;

    // Throws std::runtime_error when "suggestionId" is missing or not a number, or when a text
    // field holds anything but a text: the whole reply then fails.
    static Suggestion fromJson(const QJsonObject& o);
    QJsonObject toJson() const;

    friend bool operator==(const Suggestion&, const Suggestion&) = default;
};

}  // namespace kelvanto
