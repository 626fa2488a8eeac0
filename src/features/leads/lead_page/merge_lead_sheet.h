#pragma once

#include "features/leads/data/lead_models.h"
#include "features/pipeline/data/pipeline_models.h"
#include "features/pipeline/data/pipeline_write.h"
#include "velmora_design/bottom_sheet.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QListView>
#include <QPointer>

#include <exception>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;

namespace kelvanto {

class ApiClient;

// One row of the merge list: a section heading, a deal or a lead.
struct MergeCandidateRow {
    enum class Kind { heading, deal, lead } kind = Kind::heading;
    QString title;
    QString subtitle;
    qint64 id = 0;
};

// The records a lead may merge into: deals first, then leads, narrowed by the search text (already
// trimmed and in lower case). Deals that are merged or that the user may not edit are left out, and
// so is the source lead.
class MergeCandidates {
public:
    void setCandidates(const QList<Deal>& deals, const QList<Lead>& leads, qint64 sourceLeadId);
    QList<MergeCandidateRow> rowsFor(const QString& search) const;
    int dealCount() const { return int(m_deals.size()); }
    int leadCount() const { return int(m_leads.size()); }

private:
    struct Entry {
        MergeCandidateRow row;
        QString haystack;
    };
    QList<Entry> m_deals;
    QList<Entry> m_leads;
};

class MergeCandidateModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, SubtitleRole, IdRole };
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<MergeCandidateRow> rows);
    const QList<MergeCandidateRow>& rows() const { return m_rows; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<MergeCandidateRow> m_rows;
};

// Picks the record a lead merges into, shows the backend's dry run of that merge, and carries it
// out on "Merge". Closes with Accepted once merged.
class MergeLeadSheet : public velmora::BottomSheet {
    Q_OBJECT
public:
    MergeLeadSheet(QWidget* context, QPointer<ApiClient> api, Lead source);
    // How the page behind reads itself again after a merge left unanswered.
    void setPageReread(PageReread reread) { m_pageReread = std::move(reread); }

    // State, for tests.
    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    const std::optional<MergePreview>& preview() const { return m_preview; }
    const std::optional<QString>& targetType() const { return m_targetType; }
    std::optional<qint64> targetId() const { return m_targetId; }
    QLineEdit* searchField() const { return m_search; }
    QListView* list() const { return m_list; }
    MergeCandidateModel* listModel() const { return m_model; }
    QLabel* noneLabel() const { return m_none; }
    QLabel* errorLabel() const { return m_errorText; }
    QWidget* previewPanel() const { return m_previewPanel; }
    // The preview's lines as shown.
    QStringList previewLines() const;
    QPushButton* pickAnotherButton() const { return m_pickAnother; }
    QPushButton* mergeButton() const { return m_merge; }

    void reload();
    // A tap on the list row `row` (headings do nothing).
    void tapRow(int row);
    void pickAnother();
    void commit();

signals:
    void loadFinished();
    void previewFinished();
    void mergeFailed();

private:
    QCoro::Task<void> load();
    QCoro::Task<void> runPreview(QString type, qint64 id, QString title);
    QCoro::Task<void> runCommit();
    void refilter();
    void render();
    void fillPreview();

    QPointer<ApiClient> m_api;
    PageReread m_pageReread;
    Lead m_source;
    bool m_loading = true;
    std::exception_ptr m_error;
    MergeCandidates m_candidates;
    QString m_searchText;
    std::optional<QString> m_targetType;
    std::optional<qint64> m_targetId;
    QString m_targetTitle;
    std::optional<MergePreview> m_preview;
    bool m_busy = false;
    int m_generation = 0;

    QStackedLayout* m_faces;
    QWidget* m_pickPage;
    QLineEdit* m_search;
    QStackedLayout* m_listFaces;
    QWidget* m_spinner;
    QWidget* m_errorView;
    QLabel* m_errorText;
    QLabel* m_none;
    QListView* m_list;
    MergeCandidateModel* m_model;
    QWidget* m_previewPanel;
    QLabel* m_into;
    QLabel* m_moved;
    QLabel* m_companyMoved;
    QLabel* m_filled;
    QLabel* m_noneFilled;
    QPushButton* m_pickAnother;
    QPushButton* m_merge;
};

// Opens the sheet; true once the lead was merged, none when the sheet was dismissed.
QCoro::Task<std::optional<bool>> showMergeLeadSheet(QWidget* context, QPointer<ApiClient> api, Lead lead,
                                                    PageReread reread = {});

}  // namespace kelvanto
