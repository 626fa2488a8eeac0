#pragma once

#include "features/company/data/activity_models.h"
#include "features/company/widgets/company_timeline_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <exception>

namespace kelvanto {

class BackendCompanyRepository;

// The state of a company's history card: its entries, counts, filters and paging, with the loads
// and the done tick. No widgets. Only the latest load's answer is applied: a load started by a
// filter change makes every earlier load's (and every earlier page's) answer stale.
class CompanyTimelineController : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 25;

    CompanyTimelineController(QPointer<BackendCompanyRepository> repository, QString companyNumber,
                              QObject* parent = nullptr);

    CompanyTimelineModel* model() { return &m_model; }
    bool loading() const { return m_loading; }
    std::exception_ptr error() const { return m_error; }
    const CompanyActivityCounts& counts() const { return m_counts; }
    qint64 total() const { return m_total; }
    bool loadingMore() const { return m_loadingMore; }
    const QStringList& typeFilter() const { return m_typeFilter; }
    bool openOnly() const { return m_openOnly; }
    bool hasFilters() const { return !m_typeFilter.isEmpty() || m_openOnly; }
    // Matching entries not loaded yet (0 when all are held).
    qint64 remaining() const;
    // The types to offer as chips: count above 0, highest count first, ties in the answer's order.
    QList<std::pair<QString, qint64>> typeChips() const;

public slots:
    void reload();
    void loadMore();
    void toggleType(const QString& type);
    void setOpenOnly(bool openOnly);
    void clearFilters();
    // Flips the entry's done flag at once and sends it; a refusal reloads the stored state, and an
    // unanswered one keeps the tick until a read once the server answers shows what it holds.
    void toggleDone(qint64 activityId);

signals:
    void changed();
    // A load whose answer was applied (successful or not); stale loads do not report.
    void loadFinished();
    void moreFinished();
    // An answer that arrived after a newer load had started, and was dropped.
    void answerDropped();
    // A done tick the backend refused, in words for a message.
    void doneFailed(const QString& message);

private:
    QCoro::Task<void> load();
    QCoro::Task<void> fetchMore();
    QCoro::Task<void> sendDone(qint64 activityId, bool done);
    // Shows an entry ticked or not (a tick since counts, so an older read does not undo it).
    void showDone(qint64 activityId, bool done);
    // Reads the shown entries and the counts again; true when the server answered.
    QCoro::Task<bool> rereadQuietly();

    QPointer<BackendCompanyRepository> m_repository;
    QString m_companyNumber;
    CompanyTimelineModel m_model;
    bool m_loading = true;
    std::exception_ptr m_error;
    CompanyActivityCounts m_counts;
    qint64 m_total = 0;
    bool m_loadingMore = false;
    QStringList m_typeFilter;  // in the order chosen
    bool m_openOnly = false;
    quint64 m_generation = 0;
    quint64 m_ticks = 0;  // done ticks sent: a read begun before one is not its truth
};

}  // namespace kelvanto
