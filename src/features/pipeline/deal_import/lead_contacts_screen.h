#pragma once

#include "core/help/help_content.h"
#include "features/pipeline/data/pipeline_results.h"
#include "features/pipeline/pipeline_queue_services.h"
#include "features/pipeline/widgets/queue_page.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

class QListView;
class QMenu;

namespace velmora {
class Chip;
}

namespace kelvanto {

class LeadContactDelegate;
class LeadContactsModel;

// Why an e-mail lookup was refused, as it reads after "Hunter lookup failed: ": fixed words for no
// credits (402), rate limiting (429) and a restricted contact (451); empty for any other failure,
// which the write runner words itself.
QString hunterRefusalReason(const std::exception_ptr& failure);

// "Lead contacts": the named people of lead imports, waiting for an e-mail address and then for
// promotion to a real company contact. Filter by status; find an address through the backend's
// finder, type one, promote, open the contact or the company, or remove. A page of its own.
class LeadContactsScreen : public QueuePage {
    Q_OBJECT
public:
    explicit LeadContactsScreen(PipelineQueueServices services = PipelineQueueServices::installed(),
                                QWidget* parent = nullptr);

    static HelpContent helpContent();
    // "all", "staged", "matched", "promoted", in chip order.
    static const QStringList& filters();

    const QList<LeadContact>& contacts() const { return m_contacts; }
    const QString& filter() const { return m_filter; }
    // The contacts the filter lets through, in the order received.
    QList<LeadContact> shown() const;
    QListView* list() const { return m_list; }
    LeadContactsModel* model() const { return m_model; }
    QList<velmora::Chip*> filterChips() const { return m_chips; }

    void setFilter(const QString& filter);
    // What a menu entry runs, by its value ("find", "email", "contact", "company", "promote", "delete").
    void runMenuChoice(const LeadContact& contact, const QString& value);
    // The menu of the contact in row `row` of the list (promoted contacts have none), opened at `at`.
    QMenu* openMenu(int row, QPoint at);
    void editEmail(const LeadContact& contact);
    void findEmail(const LeadContact& contact);
    void promote(const LeadContact& contact);
    void remove(const LeadContact& contact);

protected:
    QCoro::Task<void> fetch(PipelineRepository repo, int generation) override;
    void render() override;

private:
    QCoro::Task<void> runEditEmail(LeadContact contact);
    QCoro::Task<void> runFindEmail(LeadContact contact);
    QCoro::Task<void> pickFromCandidates(LeadContact contact, LeadEmailLookupResult result, QString credits);
    // Saves `email` (none clears it) through the write runner: `success` (when not empty) and a
    // reload once done. False when the page has gone meanwhile.
    QCoro::Task<bool> saveEmail(LeadContact contact, std::optional<QString> email, QString success);

    QList<LeadContact> m_contacts;
    QString m_filter = QStringLiteral("all");
    QList<velmora::Chip*> m_chips;
    QListView* m_list;
    LeadContactsModel* m_model;
    LeadContactDelegate* m_delegate;
};

}  // namespace kelvanto
