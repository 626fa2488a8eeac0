#pragma once

#include "core/help/help_content.h"
#include "features/suggestions/data/suggestion.h"
#include "features/suggestions/suggestion_dialogs.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QPushButton;
class QToolButton;

namespace velmora {
class Chip;
}

namespace kelvanto {

class ApiClient;
class StateView;
class TopBar;

// Whether the person looking may move suggestions between states; asked once per load. A check that
// fails counts as no. The backend still decides every move.
using MayMoveCheck = std::function<QCoro::Task<bool>()>;

// The suggestions board: every suggestion with its state, filtered by state, with counts per state;
// anyone can add one, and those the may-move check allows can move one along. A full page pushed
// above the current screen.
class SuggestionsScreen : public QWidget {
    Q_OBJECT
public:
    // `area` pre-fills "Which part of the app" of a new suggestion.
    SuggestionsScreen(ApiClient& api, std::optional<QString> area = std::nullopt, MayMoveCheck mayMove = {},
                      QWidget* parent = nullptr);

    static HelpContent helpContent();

    const std::optional<QString>& area() const { return m_area; }
    bool isLoading() const { return m_loading; }
    bool mayMove() const { return m_mayMove; }
    std::optional<SuggestionStatus> filter() const { return m_filter; }
    const QList<Suggestion>& suggestions() const { return m_suggestions; }
    const QMap<SuggestionStatus, int>& counts() const { return m_counts; }
    StateView* stateView() const { return m_view; }
    TopBar* topBar() const { return m_topBar; }
    QToolButton* refreshButton() const { return m_refresh; }
    QPushButton* suggestButton() const { return m_fab; }
    // The filter chips: "All" first, then one per state in order.
    QList<velmora::Chip*> filterChips() const { return m_chips; }

    // Starts a load now (what "Refresh" and "Retry" do).
    void reload();
    // Sets the state filter (none: all) and reloads.
    void setFilter(std::optional<SuggestionStatus> filter);
    // Opens the add dialog (the "Suggest" button).
    void openAddDialog();
    // Opens the move dialog for a card's suggestion (a choice of its "Move it on" menu).
    void openMoveDialog(const Suggestion& suggestion, SuggestionStatus target);

signals:
    // A load ended, well or not (the screen has shown its outcome).
    void loadFinished();
    // An add or move ended, whatever came of it.
    void actionFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> load();
    QCoro::Task<void> add();
    QCoro::Task<void> move(Suggestion suggestion, SuggestionStatus target);
    // Reads the suggestions and counts again and shows them; true when the server answered.
    QCoro::Task<bool> rereadQuietly();
    void render();
    void renderChips();
    QWidget* buildList(const QList<Suggestion>& suggestions);
    QWidget* buildEmpty();
    void placeFab();
    // Shows on the "Suggest" button that a send is under way.
    void showSending(bool sending);
    // Drops a draft that may have been sent when `list` shows it; true when it did.
    bool forgetDraftIfListed(const QList<Suggestion>& list);

    ApiClient* m_api;
    std::optional<QString> m_area;
    MayMoveCheck m_mayMoveCheck;

    bool m_loading = true;
    std::exception_ptr m_error;
    QList<Suggestion> m_suggestions;
    QMap<SuggestionStatus, int> m_counts;
    std::optional<SuggestionStatus> m_filter;
    bool m_mayMove = false;
    int m_generation = 0;
    bool m_started = false;
    // Typed into the add dialog and not sent yet (blank title or a failed send), or sent with no
    // answer (`m_draftMaybeSent`): then it may be on the list already, and is looked for before it
    // is offered again.
    std::optional<SuggestionDraft> m_draft;
    bool m_draftMaybeSent = false;

    TopBar* m_topBar;
    QToolButton* m_refresh;
    QList<velmora::Chip*> m_chips;
    StateView* m_view;
    QPushButton* m_fab;
};

}  // namespace kelvanto
