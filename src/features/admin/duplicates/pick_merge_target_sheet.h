#pragma once

#include "features/company/data/company_merge_repository.h"
#include "velmora_design/bottom_sheet.h"

#include <QCoro/QCoroTask>
#include <QTimer>

#include <chrono>
#include <exception>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

namespace velmora {
class LinearProgress;
}

namespace kelvanto {

class HeldCompaniesModel;

// Searches every company held in the system for the one a duplicate should merge into, and
// closes with the company the user taps. Typing searches after a short pause, Enter at once; only
// the latest search's reply is shown. Dissolved companies are listed and can be chosen.
class PickMergeTargetSheet : public velmora::BottomSheet {
    Q_OBJECT
public:
    PickMergeTargetSheet(QString duplicateName, QString initialQuery, QWidget* context);

    // The pause after the last keystroke before a search (tests shorten it).
    static std::chrono::milliseconds searchDelay();
    static void setSearchDelay(std::chrono::milliseconds delay);

    const std::optional<HeldCompany>& chosen() const { return m_chosen; }
    QLineEdit* searchField() const { return m_field; }
    QListView* resultsView() const { return m_list; }
    HeldCompaniesModel* resultsModel() const { return m_model; }
    bool isSearching() const { return m_loading; }
    // What the result area shows: "error", "prompt", "nothing" or "results".
    QString face() const;
    // The error line's text ("Couldn’t search: …"), empty when none is shown.
    QString errorText() const;

    // Searches the field's text now.
    void searchNow();
    // Closes the sheet with the company on `row`.
    void choose(int row);

signals:
    // A search ended, was dropped as out of date, or fell short of two characters.
    void searchFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> run(QString text);
    void refresh();

    std::optional<HeldCompany> m_chosen;
    QTimer m_timer;
    bool m_started = false;
    bool m_loading = false;
    bool m_searched = false;
    std::exception_ptr m_error;
    quint64 m_generation = 0;

    QLineEdit* m_field = nullptr;
    velmora::LinearProgress* m_progress = nullptr;
    QStackedWidget* m_area = nullptr;
    QWidget* m_errorPage = nullptr;
    QLabel* m_errorLabel = nullptr;
    QWidget* m_promptPage = nullptr;
    QWidget* m_nothingPage = nullptr;
    QListView* m_list = nullptr;
    HeldCompaniesModel* m_model = nullptr;
};

// Opens the sheet over `context` and completes with the company the user tapped, or nothing when
// the sheet was dismissed.
QCoro::Task<std::optional<HeldCompany>> showPickMergeTargetSheet(QWidget* context, QString duplicateName,
                                                                 QString initialQuery);

}  // namespace kelvanto
