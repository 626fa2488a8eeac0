#pragma once

#include "core/widgets/lines_confirm_dialog.h"
#include "features/company/data/company_merge_repository.h"
#include "features/company/data/company_models.h"
#include "features/company/unverified_company.h"
#include "velmora_design/bottom_sheet.h"

#include <QDialog>
#include <QTimer>

#include <exception>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

namespace velmora {
class BusyIndicator;
}

namespace kelvanto {

class SearchResultsModel;

// Searches the register for the company behind an unverified record, shows a dry run of folding
// the record into the chosen company, and merges once the user confirms. Closes with the chosen
// company's number after a completed merge; cannot be dismissed while a dry run or merge runs, so
// a completed merge always reaches whoever opened it.
class MapCompanySheet : public velmora::BottomSheet {
    Q_OBJECT
public:
    MapCompanySheet(CompanySheetDependencies dependencies, QString companyName, QString companyNumber,
                    QWidget* context);

    // The registered number the record was merged into, once the merge has completed.
    const std::optional<QString>& mappedNumber() const { return m_mapped; }

    QLineEdit* searchField() const { return m_query; }
    QListView* resultsView() const { return m_list; }
    SearchResultsModel* resultsModel() const { return m_model; }
    QString errorText() const;
    QTimer& searchTimer() { return m_timer; }
    bool isSearching() const { return m_searching; }
    bool hasSearched() const { return m_searched; }
    const QList<CompanySearchResult>& results() const { return m_results; }
    // The face of the result area: "results", "nothing", "busy" or "blank".
    QString resultFace() const;

    // Searches at once (Enter, and the pause after typing).
    void search(const QString& text);
    // Maps the record to `result` after a dry run and the user's yes.
    void choose(const CompanySearchResult& result);

    static constexpr int kSearchDelayMs = 400;

signals:
    // A search ended (also one whose reply was dropped as out of date).
    void searchFinished();
    // A choice ended without closing the sheet (refused, cancelled or failed).
    void chooseFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> runSearch(QString text);
    QCoro::Task<void> runChoose(CompanySearchResult result);
    void setError(const std::optional<QString>& error);
    void setWorking(bool busy);
    void refreshArea();

    CompanySheetDependencies m_deps;
    QString m_name;
    QString m_number;
    std::optional<QString> m_mapped;
    QList<CompanySearchResult> m_results;
    bool m_searching = false;
    bool m_searched = false;
    bool m_started = false;
    quint64 m_searchGeneration = 0;
    QTimer m_timer;

    QLineEdit* m_query = nullptr;
    velmora::BusyIndicator* m_searchSpinner = nullptr;
    QLabel* m_error = nullptr;
    QStackedWidget* m_area = nullptr;
    QListView* m_list = nullptr;
    SearchResultsModel* m_model = nullptr;
    QWidget* m_nothing = nullptr;
    QWidget* m_busyPage = nullptr;
    QWidget* m_blank = nullptr;
};

// The question before a merge: who becomes whom, what moves, what is dropped as already held,
// and that it cannot be undone. Answers yes only on "Map it".
class MapConfirmDialog : public LinesConfirmDialog {
    Q_OBJECT
public:
    MapConfirmDialog(QWidget* parent, const CompanyMergeResult& dryRun);

    static QString title() { return QStringLiteral("Map to this company?"); }
    // The moves section ("Nothing to move — …" or "This moves:" and a line a kind) and the dropped
    // section (empty when nothing is dropped), as shown.
    static QString movesText(const CompanyMergeResult& dryRun);
    static QString droppedText(const CompanyMergeResult& dryRun);
    static LinesConfirmSpec question(const CompanyMergeResult& dryRun);
};

// Asks MapConfirmDialog's question (the dialogs' next-answer hook answers first when set).
QCoro::Task<bool> confirmMap(QWidget* parent, CompanyMergeResult dryRun);

}  // namespace kelvanto
