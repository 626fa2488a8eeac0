#pragma once

#include "features/company/data/company_models.h"
#include "features/leads/data/lead_models.h"
#include "features/pipeline/data/pipeline_write.h"
#include "velmora_design/bottom_sheet.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedLayout;

namespace kelvanto {

class ApiClient;
class BackendCompanyRepository;

// The query the match sheet starts with: the organisation as given; else the first label of the
// contact's mail domain, unless that is a free-mail domain; else nothing.
QString initialQueryFor(const Lead& lead);

// The free-mail domains whose addresses say nothing about the company.
const QStringList& freeMailDomains();

// The sheet that ties a lead to a company on the register: it searches as the user types (after a
// pause), shows the latest search's answer, and on a choice writes the company onto the lead.
class MatchCompanySheet : public velmora::BottomSheet {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTypingPause{400};

    MatchCompanySheet(QWidget* context, QPointer<ApiClient> api, QPointer<BackendCompanyRepository> companies,
                      Lead lead, std::chrono::milliseconds typingPause = kTypingPause);

    QLineEdit* searchField() const { return m_field; }
    QListWidget* results() const { return m_list; }
    // The body on show: "hint", "searching", "results", "none", "error" or "saving".
    QString face() const { return m_face; }
    QLabel* errorLabel() const { return m_errorText; }
    QLabel* noneLabel() const { return m_noneText; }
    QPushButton* retryButton() const { return m_retry; }
    const std::optional<QString>& chosenCompanyNumber() const { return m_chosen; }

    // Searches now with `text` (the keyboard's search action, "Retry").
    void search(const QString& text);
    // Chooses the result in row `row`.
    void choose(int row);
    // How the page behind reads itself again after a match left unanswered.
    void setPageReread(PageReread reread) { m_pageReread = std::move(reread); }

signals:
    // A search or a match ended (its outcome is on show).
    void searchFinished();
    void matchFailed();

private:
    QCoro::Task<void> runSearch(QString text);
    QCoro::Task<void> saveMatch(CompanySearchResult result);
    void onEdited(const QString& text);
    void showFace(const QString& face);
    void fillResults();

    QPointer<ApiClient> m_api;
    QPointer<BackendCompanyRepository> m_companies;
    PageReread m_pageReread;
    Lead m_lead;
    QTimer m_pause;
    int m_searchGeneration = 0;
    bool m_searched = false;
    bool m_saving = false;
    std::optional<QString> m_error;
    QList<CompanySearchResult> m_results;
    std::optional<QString> m_chosen;
    QString m_face;

    QLineEdit* m_field;
    QStackedLayout* m_body;
    QWidget* m_hint;
    QWidget* m_spinner;
    QWidget* m_errorView;
    QLabel* m_errorText;
    QPushButton* m_retry;
    QWidget* m_noneView;
    QLabel* m_noneText;
    QListWidget* m_list;
};

// Opens the match sheet for `lead`; the chosen company number once the lead was matched, none when
// the sheet was dismissed.
QCoro::Task<std::optional<QString>> showMatchCompanySheet(
    QWidget* context, QPointer<ApiClient> api, QPointer<BackendCompanyRepository> companies, Lead lead,
    std::chrono::milliseconds typingPause = MatchCompanySheet::kTypingPause, PageReread reread = {});

}  // namespace kelvanto
