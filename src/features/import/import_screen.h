#pragma once

#include "features/import/import_screen_controller.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QMenu;
class QStackedWidget;
class QToolButton;

namespace kelvanto {

class AuthService;
class ImportLoadingView;
class ImportMappingView;
class ImportResultsView;
class ImportStartView;
class ImportWaitDialog;
class TopBar;

// Turns a spreadsheet of company names into matched companies: the start view, the column
// mapping, then the results with the progress card, filters, review and filing into groups.
// With an AuthService it is the "imports" destination inside the shell; without one a plain page
// with its own back arrow.
class ImportScreen : public QWidget {
    Q_OBJECT
public:
    explicit ImportScreen(ImportScreenServices services, AuthService* auth = nullptr, QWidget* parent = nullptr);
    ~ImportScreen() override;

    ImportScreenController* controller() const { return m_controller; }
    ImportStartView* startView() const { return m_start; }
    ImportMappingView* mappingView() const { return m_mapping; }
    ImportResultsView* resultsView() const { return m_results; }
    QToolButton* importMoreButton() const { return m_importMore; }
    QWidget* currentView() const;
    TopBar* topBar() const { return m_topBar; }

    // The row flows (public for the row menu, taps and tests).
    void tapRow(qint64 sourceRow);
    void showDetail(qint64 sourceRow);
    QCoro::Task<void> review(qint64 sourceRow);
    QCoro::Task<void> enterCompanyNumber(qint64 sourceRow);
    QCoro::Task<void> moveToGroup(qint64 sourceRow);
    QCoro::Task<void> bulkMoveToGroup();
    // The row menu's entries for a row.
    QMenu* rowMenu(qint64 sourceRow);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void showExportWait();
    QCoro::Task<void> reprocessUnderWait(qint64 sourceRow, QString number, QString success, QString failurePrefix);

    ImportScreenController* m_controller;
    TopBar* m_topBar;
    QToolButton* m_importMore;
    QStackedWidget* m_stack;
    ImportLoadingView* m_loading;
    ImportStartView* m_start;
    ImportMappingView* m_mapping;
    ImportResultsView* m_results;
    std::optional<SheetPreview> m_shownPreview;
    QPointer<ImportWaitDialog> m_exportWait;  // while a large export is written
    bool m_opened = false;
};

}  // namespace kelvanto
