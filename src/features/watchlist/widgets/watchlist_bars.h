#pragma once

#include "features/company/data/contact_models.h"
#include "features/watchlist/watchlist_controller.h"
#include "features/watchlist/watchlist_logic.h"

#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLineEdit;

namespace kelvanto {

// The pieces stacked above the watch list's rows. Each is rebuilt from the controller's state when
// it changes; none holds state of its own except the search field.

// The portfolio summary: headline, six count chips that set the quick filter, the credit line and
// the financial totals. While `usagePending` (the usage is still being read), the credit line's
// room is kept empty, and while `figuresPending` (the totals are being worked out) so is the
// totals' room when the summary has none yet: the banner does not grow under the pointer when they
// come. `compact` (a narrow or short screen) puts the same on fewer lines: the headline with the
// credit line beside it, the chips on one line that scrolls sideways, the totals on one line.
QWidget* makeSummaryBanner(const watchlist::PortfolioSummary& summary, WatchFocus focus,
                           const std::optional<HunterUsage>& usage, bool usagePending, bool figuresPending,
                           std::function<void(WatchFocus)> onFocus, bool compact = false);

// Whether the summary goes compact on a screen of `size`: below these, the full banner leaves the
// rows room for hardly two cards.
constexpr int kCompactSummaryBelowWidth = 900;
constexpr int kCompactSummaryBelowHeight = 860;
bool summaryIsCompactFor(const QSize& size);

// The group tabs with their buttons.
struct GroupTabActions {
    std::function<void(std::optional<QString>)> select;
    std::function<void()> addCompanies;
    std::function<void()> options;
    std::function<void()> newGroup;
};
QWidget* makeGroupTabBar(WatchlistController& controller, GroupTabActions actions);

// A member job's banner: mark, counts, "Pause"/"Resume" and "Stop".
QWidget* makeJobBanner(const MemberJob& job, bool contacts, std::function<void(bool)> setPaused,
                       std::function<void()> stop);

// The selection strip: count, "Select all (n)" or "Clear these", and "Move to group".
QWidget* makeSelectionBar(WatchlistController& controller, const QStringList& visible, std::function<void()> move);

// The search field and the letter chips; the field survives rebuilds of the chips.
class WatchlistSearchBar : public QWidget {
    Q_OBJECT
public:
    explicit WatchlistSearchBar(WatchlistController& controller, QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    // Reads the letters and the chosen letter again.
    void refresh();

private:
    WatchlistController& m_controller;
    QLineEdit* m_field;
    QWidget* m_letters = nullptr;
    QHBoxLayout* m_lettersLayout = nullptr;
    QString m_shownKey;
};

}  // namespace kelvanto
