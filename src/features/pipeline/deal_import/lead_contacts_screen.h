#pragma once

#include "core/help/help_content.h"
#include "features/pipeline/data/pipeline_results.h"
#include "features/pipeline/pipeline_queue_services.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <exception>

class QListView;
class QMenu;
class QToolButton;

namespace velmora {
class Chip;
}

namespace kelvanto {

class LeadContactDelegate;
class LeadContactsModel;
class StateView;
class TopBar;

// The texts of a failed e-mail lookup: fixed ones for no credits (402), rate limiting (429) and a
// restricted contact (451), else "Hunter lookup failed: " and the failure's text.
QString hunterErrorText(const std::exception_ptr& failure);

// "Lead contacts": the named people of lead imports, waiting for an e-mail address and then for
// promotion to a real company contact. Filter by status; find an address through the backend's
// finder, type one, promote, open the contact or the company, or remove. A page of its own.
class LeadContactsScreen : public QWidget {
    Q_OBJECT
public:
    explicit LeadContactsScreen(PipelineQueueServices services = PipelineQueueServices::installed(),
                                QWidget* parent = nullptr);

    static HelpContent helpContent();
    // "all", "staged", "matched", "promoted", in chip order.
    static const QStringList& filters();

    bool isLoading() const { return m_loading; }
    const QList<LeadContact>& contacts() const { return m_contacts; }
    const QString& filter() const { return m_filter; }
    // The contacts the filter lets through, in the order received.
    QList<LeadContact> shown() const;
    StateView* stateView() const { return m_view; }
    QListView* list() const { return m_list; }
    LeadContactsModel* model() const { return m_model; }
    QList<velmora::Chip*> filterChips() const { return m_chips; }
    QToolButton* refreshButton() const { return m_refresh; }
    TopBar* topBar() const { return m_topBar; }

    void reload();
    void setFilter(const QString& filter);
    // What a menu entry runs, by its value ("find", "email", "contact", "company", "promote", "delete").
    void runMenuChoice(const LeadContact& contact, const QString& value);
    // The menu of the contact in row `row` of the list (promoted contacts have none), opened at `at`.
    QMenu* openMenu(int row, QPoint at);
    void editEmail(const LeadContact& contact);
    void findEmail(const LeadContact& contact);
    void promote(const LeadContact& contact);
    void remove(const LeadContact& contact);

signals:
    void loadFinished();
    void actionFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> load();
    QCoro::Task<void> runEditEmail(LeadContact contact);
    QCoro::Task<void> runFindEmail(LeadContact contact);
    QCoro::Task<void> pickFromCandidates(LeadContact contact, LeadEmailLookupResult result, QString credits);
    QCoro::Task<void> runPromote(LeadContact contact);
    QCoro::Task<void> runRemove(LeadContact contact);
    void render();

    PipelineQueueServices m_services;
    bool m_loading = true;
    bool m_started = false;
    int m_generation = 0;
    std::exception_ptr m_error;
    QList<LeadContact> m_contacts;
    QString m_filter = QStringLiteral("all");
    TopBar* m_topBar;
    QToolButton* m_refresh;
    QList<velmora::Chip*> m_chips;
    StateView* m_view;
    QListView* m_list;
    LeadContactsModel* m_model;
    LeadContactDelegate* m_delegate;
};

}  // namespace kelvanto
