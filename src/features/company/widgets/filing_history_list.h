#pragma once

#include "features/company/data/company_models.h"
#include "velmora_design/card.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QTimer>

class QLabel;
class QListView;
class QScrollArea;
class QToolButton;

namespace velmora {
class Chip;
}

namespace kelvanto {

class FilingHistoryModel;
class FilingRowDelegate;
class LocalDocumentRepository;

// The company's filing history as the register reports it, filterable by category, each filing's
// PDF to view or to download to this computer. Filings with a downloaded copy (read from the
// document repository when the card is first shown) carry a green check.
class FilingHistoryList : public velmora::Card {
    Q_OBJECT
public:
    // The category that stands for every filing.
    static inline const QString allCategories = QStringLiteral("__all__");

    FilingHistoryList(QPointer<LocalDocumentRepository> documents, QString companyNumber,
                      QList<FilingItem> filings, QWidget* parent = nullptr);
    // New filings from the page; the selected category and the marks stay.
    void setFilings(QList<FilingItem> filings);

    // The distinct non-empty categories, in text order.
    QStringList categories() const;
    QString selectedCategory() const { return m_selected; }
    void selectCategory(const QString& category);
    QList<FilingItem> visibleFilings() const;
    QSet<QString> busyDocuments() const { return m_busy; }
    QSet<QString> downloadedDocuments() const { return m_downloaded; }

    bool isExpanded() const;
    void setExpanded(bool expanded);

    // For tests and the page: the parts as shown.
    QLabel* subtitleLabel() const { return m_subtitle; }
    QList<velmora::Chip*> chips() const { return m_chips; }
    QListView* listView() const { return m_list; }
    FilingHistoryModel* model() const { return m_model; }

    QCoro::Task<void> download(FilingItem filing);
    QCoro::Task<void> view(FilingItem filing);

signals:
    // The stored documents have been read (after the first show).
    void downloadedLoaded();
    // A download or a view finished, well or not.
    void documentActionFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadDownloaded();
    void rebuildFilterBar();
    void render();
    void showMarks();

    QPointer<LocalDocumentRepository> m_documents;
    QString m_companyNumber;
    QList<FilingItem> m_filings;
    QString m_selected = allCategories;
    QSet<QString> m_busy;
    QSet<QString> m_downloaded;
    bool m_loadAsked = false;

    QToolButton* m_toggle;
    QLabel* m_subtitle;
    QWidget* m_content;
    QScrollArea* m_filterBar;
    QList<velmora::Chip*> m_chips;
    QLabel* m_empty;
    QListView* m_list;
    FilingHistoryModel* m_model;
    FilingRowDelegate* m_delegate;
    QTimer m_spin;
    int m_angle = 0;
};

}  // namespace kelvanto
