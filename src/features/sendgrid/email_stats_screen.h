#pragma once

#include "core/help/help_content.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace kelvanto {

class ApiClient;
class AppScaffold;
class AuthService;
class EmailStatsController;
class StateView;
class TopBar;

// How the users' e-mail did: SendGrid's figures for all e-mail of the last 7 days or for one
// single send, beside the verified (human) counts of our own event store, with the reputation,
// the funnel, the links clicked, the breakdown, the top contacts and the timeline. With an
// AuthService it is the Email Stats destination; without one a pushed page with a back arrow.
class EmailStatsScreen : public QWidget {
    Q_OBJECT
public:
    EmailStatsScreen(AuthService* auth, ApiClient& api, std::optional<QString> campaignId = std::nullopt,
                     QWidget* parent = nullptr);

    static HelpContent helpContent();
    // The recompute question's text.
    static QString recomputeQuestion();

    void load();
    EmailStatsController* controller() const { return m_controller; }
    StateView* stateView() const { return m_view; }
    QComboBox* picker() const { return m_picker; }
    QToolButton* importButton() const { return m_import; }
    QToolButton* recomputeButton() const { return m_recompute; }
    QToolButton* refreshButton() const { return m_refresh; }
    AppScaffold* scaffold() const { return m_scaffold; }
    // The scrolling data view's content. Its parts are made again only when what they show
    // changed; the campaign picker stays while the screen does.
    QWidget* content() const { return m_content; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The parts of the body, top to bottom.
    enum Part {
        reputationPart,
        pickerPart,
        headlinesPart,
        funnelPart,
        linksPart,
        breakdownPart,
        topContactsPart,
        timelinePart,
        partCount
    };
    struct ShownPart {
        QWidget* slot = nullptr;  // holds the part's card, hidden while there is none
        QPointer<QWidget> card;
        std::optional<std::vector<int>> key;  // the revisions it was made from
    };

    void render();
    void updateContent();
    // Makes the part again with `make` (which may give none) unless `key` is the one it was made from.
    void updatePart(Part part, std::vector<int> key, const std::function<QWidget*()>& make);
    void putCard(Part part, QWidget* card);
    void updatePicker();
    QWidget* buildHeadlines();
    void showRecipients(const std::optional<QString>& campaign, const QString& type, const QString& title);
    QCoro::Task<void> recomputeScores();
    QCoro::Task<void> importForCampaign();
    QCoro::Task<void> recipients(std::optional<QString> campaign, QString type, QString title);

    QPointer<ApiClient> m_api;
    EmailStatsController* m_controller = nullptr;
    bool m_started = false;
    AppScaffold* m_scaffold = nullptr;
    TopBar* m_bar = nullptr;
    QToolButton* m_import = nullptr;
    QToolButton* m_recompute = nullptr;
    QWidget* m_recomputeSpinner = nullptr;
    QToolButton* m_refresh = nullptr;
    StateView* m_view = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    std::array<ShownPart, partCount> m_parts;
    QComboBox* m_picker = nullptr;
};

}  // namespace kelvanto
