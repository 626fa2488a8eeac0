#pragma once

#include "core/help/help_content.h"
#include "features/company/data/company_models.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <exception>
#include <optional>

class QVBoxLayout;

namespace kelvanto {

class BackendCompanyRepository;
class DocumentRow;
class LocalDocumentRepository;
class StateView;
class TopBar;

// A company's accounts filings that have a PDF: view or download each, and have the figures of a
// scanned one read from a page range. Pushed above the company page; when it is left, the
// readings held for the listed filings go back to the page joined into one summary.
class DocumentsScreen : public QWidget {
    Q_OBJECT
public:
    DocumentsScreen(QPointer<LocalDocumentRepository> documents, QPointer<BackendCompanyRepository> companies,
                    QString companyNumber, QWidget* parent = nullptr);

    static HelpContent helpContent();
    // The words for a failed view, download or reading, after `prefix` where the failure has no
    // words of its own for the user.
    static QString friendlyFailure(const QString& prefix, const std::exception_ptr& failure);

    const QString& companyNumber() const { return m_companyNumber; }
    // The readings held, joined in the order they were first held; none when there are none.
    std::optional<AccountsSummary> joinedReadings() const;
    QList<QString> readingIds() const;
    bool isLoading() const { return m_loading; }
    StateView* stateView() const { return m_view; }
    TopBar* topBar() const { return m_topBar; }
    // The rows on show, in the order of the filings.
    QList<DocumentRow*> rows() const;

public slots:
    void reload();
    // Pops the screen: the one way back, whichever control asked.
    void leave();

signals:
    void loadFinished();
    // A reading was added or replaced (the joined summary changed).
    void readingsChanged();
    // A view, download or reading of a document ended.
    void documentActionFinished(const QString& documentId);

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QCoro::Task<void> load();
    QCoro::Task<void> readFiling(FilingItem filing);
    QCoro::Task<void> viewFiling(FilingItem filing);
    QCoro::Task<void> downloadFiling(FilingItem filing);
    void putReading(const QString& documentId, const AccountsSummary& summary);
    void render();
    void refreshRow(const QString& documentId);
    QWidget* buildList(const QList<FilingItem>& filings);
    QSet<QString> savedIds() const;

    QPointer<LocalDocumentRepository> m_documents;
    QPointer<BackendCompanyRepository> m_companies;
    QString m_companyNumber;

    std::optional<QList<FilingItem>> m_filings;
    std::exception_ptr m_error;
    bool m_loading = true;
    QSet<QString> m_busy;
    QSet<QString> m_reading;
    QList<std::pair<QString, AccountsSummary>> m_readings;  // in the order first held
    QSet<QString> m_saved;
    quint64 m_generation = 0;
    bool m_started = false;

    TopBar* m_topBar;
    StateView* m_view;
    QHash<QString, DocumentRow*> m_rows;
};

// Pushes the documents screen of `companyNumber` above the screen of `context` and completes,
// once it has left, with the joined readings held for its filings (none when there were none).
QCoro::Task<std::optional<AccountsSummary>> openDocumentsScreen(QWidget* context,
                                                                QPointer<LocalDocumentRepository> documents,
                                                                QPointer<BackendCompanyRepository> companies,
                                                                QString companyNumber);

}  // namespace kelvanto
