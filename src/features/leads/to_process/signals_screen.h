#pragma once

#include "core/help/help_content.h"
#include "core/nav/app_scaffold.h"
#include "features/leads/data/lead_models.h"
#include "features/leads/to_process/signal_list.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QToolButton;

namespace kelvanto {

class ApiClient;
class LeadListLoad;
class LeadsRepository;
class StateView;

// "To Process": addresses not held as contacts that opened or clicked a mailshot, each to be made
// a lead (with the company matched from its domain) or dismissed. One signal is processed at a time.
class SignalsScreen : public AppScaffold {
    Q_OBJECT
public:
    SignalsScreen(AuthService& auth, ApiClient& api, QWidget* parent = nullptr);

    static HelpContent helpContent();
    // The placeholder a freshly created lead opens with until its page has loaded it.
    static Lead placeholderLead(qint64 leadId);

    bool isLoading() const;
    bool isBusy() const { return m_busy; }
    const QList<LeadSignal>& leadSignals() const { return m_model->leadSignals(); }
    StateView* view() const { return m_view; }
    QToolButton* refreshButton() const { return m_refresh; }
    SignalListView* listView() const { return m_list; }
    // A button of the row of `signalId`, in the list's viewport (empty when the row is not shown).
    QRect buttonRect(qint64 signalId, SignalButton button) const;
    // The texts of the row of `signalId`, top to bottom (the last is the add button's).
    QStringList rowTexts(qint64 signalId) const;
    QString rowIcon(qint64 signalId) const;
    // What the row of `signalId` says while its processing went unanswered (empty when it does not wait).
    QString rowWaiting(qint64 signalId) const;

    void reload();
    void process(qint64 signalId, const QString& action);
    void openLead(qint64 leadId);

signals:
    void loadFinished();
    void processFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> fetch(LeadsRepository repo, int generation);
    QCoro::Task<void> runProcess(LeadSignal signal, QString action);
    // After a processing left unanswered, once the server answers: the signals it holds, and the
    // rail's count; false when it did not answer.
    QCoro::Task<bool> rereadQuietly();
    void render();
    void setBusy(bool busy);

    QPointer<ApiClient> m_api;
    LeadListLoad* m_load;
    bool m_busy = false;
    StateView* m_view;
    QToolButton* m_refresh;
    SignalListModel* m_model;
    SignalListView* m_list;
    QWidget* m_listFace;  // the list with room above and below, kept for the screen's life
};

}  // namespace kelvanto
