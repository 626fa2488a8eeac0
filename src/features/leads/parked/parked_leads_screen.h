#pragma once

#include "core/help/help_content.h"
#include "features/leads/data/lead_models.h"
#include "features/leads/parked/parked_list.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QToolButton;

namespace kelvanto {

class ApiClient;
class LeadListLoad;
class LeadsRepository;
class StateView;

// "Snoozed & merged": the leads off the board but not finished with. Each row opens the lead page,
// and the list reloads when that page returns.
class ParkedLeadsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ParkedLeadsScreen(ApiClient& api, QWidget* parent = nullptr);

    static HelpContent helpContent();
    // The subtitle of a snoozed row and of a merged row.
    static QString snoozedSubtitle(const Lead& lead);
    static QString mergedSubtitle(const Lead& lead);

    bool isLoading() const;
    const QList<Lead>& leads() const { return m_leads; }
    StateView* view() const { return m_view; }
    QToolButton* refreshButton() const { return m_refresh; }
    ParkedLeadsView* listView() const { return m_list; }
    ParkedLeadsModel* model() const { return m_model; }
    // What the list shows, top to bottom: section headings ("Snoozed (2)") and rows ("title | subtitle").
    QStringList shownLines() const;

    void reload();
    void open(qint64 leadId);

signals:
    void loadFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> fetch(LeadsRepository repo, int generation);
    QCoro::Task<void> openLead(Lead lead);
    void render();

    LeadListLoad* m_load;
    QList<Lead> m_leads;
    StateView* m_view;
    QToolButton* m_refresh;
    ParkedLeadsModel* m_model;
    ParkedLeadsView* m_list;
};

}  // namespace kelvanto
