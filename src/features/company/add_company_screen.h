#pragma once

#include "core/help/help_content.h"
#include "features/company/data/company_models.h"
#include "features/company/widgets/company_search_results.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <optional>

class QLineEdit;
class QListView;
class QToolButton;

namespace kelvanto {

class BackendCompanyRepository;
class BackendOracleWatchlistRepository;
class SearchResultDelegate;
class SearchResultsModel;
class StateView;

// What the add-company screen searches and watches with.
struct AddCompanyDependencies {
    BackendCompanyRepository* companies = nullptr;
    BackendOracleWatchlistRepository* watchlist = nullptr;
};

// Searches the register by name or number and puts companies on the watch list with one click.
// Companies already watched are marked. The search runs once typing pauses; only the reply to the
// latest search is shown.
class AddCompanyScreen : public QWidget {
    Q_OBJECT
public:
    explicit AddCompanyScreen(AddCompanyDependencies dependencies, QWidget* parent = nullptr);

    static const HelpContent& helpContent();

    // Whether at least one company was watched during this visit.
    bool addedAny() const { return m_added; }
    const std::optional<QList<CompanySearchResult>>& results() const { return m_results; }
    const QSet<QString>& watchedNumbers() const { return m_watched; }
    bool isLoading() const { return m_loading; }

    QLineEdit* searchField() const { return m_field; }
    QTimer& searchTimer() { return m_timer; }
    StateView* stateView() const { return m_view; }
    QListView* resultsView() const { return m_list; }
    SearchResultsModel* resultsModel() const { return m_model; }
    SearchResultDelegate* resultsDelegate() const { return m_delegate; }
    QToolButton* backButton() const { return m_back; }

    // Searches at once (Enter, "Retry" and the pause after typing).
    void search(const QString& text);
    // Puts the shown result with this number on the watch list.
    void watch(const QString& companyNumber);

    static constexpr int kSearchDelayMs = 400;

signals:
    // A search ended, also one whose reply came too late to be shown.
    void searchFinished();
    // A company was put on the watch list (also while the backend cannot be reached).
    void companyWatched(const QString& companyNumber);
    // Watching a company ended, whatever came of it.
    void watchFinished(const QString& companyNumber);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<void> runSearch(QString text);
    // Once the server answers after a watch went unanswered: the row shows what the watch list holds.
    QCoro::Task<bool> rowSettled(QPointer<BackendOracleWatchlistRepository> watchlist, QString number);
    QCoro::Task<void> runWatch(CompanySearchResult result);
    void render();
    void leave();
    // "Watch", "Watching", or "Watching" marked as waiting for the backend.
    SearchRowEnd endFor(const QString& companyNumber) const;

    QPointer<BackendCompanyRepository> m_companies;
    QPointer<BackendOracleWatchlistRepository> m_watchlist;
    QString m_typed;
    std::optional<QList<CompanySearchResult>> m_results;
    std::exception_ptr m_error;
    bool m_loading = false;
    bool m_searched = false;
    bool m_added = false;
    QSet<QString> m_watched;
    QSet<QString> m_watching;
    quint64 m_generation = 0;
    QTimer m_timer;

    QToolButton* m_back = nullptr;
    QLineEdit* m_field = nullptr;
    StateView* m_view = nullptr;
    QListView* m_list = nullptr;
    SearchResultsModel* m_model = nullptr;
    SearchResultDelegate* m_delegate = nullptr;
};

// Pushes the add-company screen above `from`'s page and completes when it closes, with whether at
// least one company was watched during the visit (the caller then reloads its list).
QCoro::Task<bool> openAddCompanyScreen(QWidget* from, AddCompanyDependencies dependencies);

}  // namespace kelvanto
