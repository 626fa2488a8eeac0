#pragma once

#include "features/person_import/process_batch/process_batch_controller.h"
#include "features/person_import/widgets/domain_validator.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace velmora {
class BusyIndicator;
}  // namespace velmora

namespace kelvanto {

class BatchStepHeader;
class DomainValidator;
class StateView;

// The batch wizard: a batch of staged people rolled up by e-mail domain (Companies), the open
// domains matched to register companies (Validate), the contact list to file them in (List) and
// the processing report (Done). Pushed as a full page; it answers true (finished(true)) when left
// by "Done", nothing when left by the back arrow.
class ProcessBatchScreen : public QWidget {
    Q_OBJECT
public:
    ProcessBatchScreen(QList<qint64> ids, PersonImportRepository& repository, ContactListsRepository& lists,
                       QWidget* parent = nullptr);

    ProcessBatchController* controller() const { return m_controller; }
    BatchStepHeader* stepHeader() const { return m_header; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* primaryButton() const { return m_primary; }
    // The card of an open domain on the Validate step, once built.
    DomainValidator* card(const QString& domain) const { return m_cards.value(domain); }

signals:
    void finished(bool done);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshCompanies();
    void refreshValidate();
    void refreshLists();
    void refreshDone();
    void refreshFooter();
    QWidget* buildCompanies(const BatchAggregate& aggregate);
    DomainValidatorInput inputFor(const DomainUnmatched& domain) const;
    void close(bool done);

    ProcessBatchController* m_controller;
    bool m_started = false;
    BatchStepHeader* m_header;
    QStackedWidget* m_pages;

    StateView* m_companies;

    QWidget* m_validate;
    QWidget* m_banner;
    QVBoxLayout* m_cardColumn;
    QHash<QString, DomainValidator*> m_cards;
    QHash<QString, QString> m_cardState;  // what each card was last given, to skip unchanged ones

    QStackedWidget* m_listPage;
    StateView* m_listsState;
    QWidget* m_listChoices = nullptr;
    QButtonGroup* m_listGroup = nullptr;
    std::optional<QList<ContactList>> m_shownLists;

    QWidget* m_done;

    QWidget* m_footer;
    QPushButton* m_back;
    QPushButton* m_primary;
    velmora::BusyIndicator* m_primarySpin;
};

// Pushes the wizard above `from` with the batch and waits until it leaves: true when it was left
// by "Done".
QCoro::Task<bool> openProcessBatch(QWidget* from, PersonImportRepository& repository,
                                   ContactListsRepository& lists, QList<qint64> ids);

}  // namespace kelvanto
