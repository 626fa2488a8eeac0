#pragma once

#include "features/contacts_lists/data/contact_list.h"
#include "features/pipeline/data/pipeline_models.h"
#include "velmora_design/bottom_sheet.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <exception>
#include <optional>
#include <utility>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kelvanto {

class ApiClient;
class ContactListsRepository;

// What the new-deal sheet reaches: the deals client, and the held companies with their contacts.
struct CreateDealDependencies {
    QPointer<ApiClient> api;
    QPointer<ContactListsRepository> contactLists;
};

// The companies a search text finds, at most 30, in the order held: by name or by number, any case.
QList<CompanyWithContacts> filterCompanies(const QList<CompanyWithContacts>& companies,
                                           const QString& search);

// Starts a deal by hand: a held company, optionally its primary contact, a title, a value and a
// starting stage.
class CreateDealSheet : public velmora::BottomSheet {
    Q_OBJECT
public:
    CreateDealSheet(CreateDealDependencies dependencies, QList<PipelineStage> stages,
                    std::optional<QString> initialNumber, std::optional<QString> initialName,
                    QWidget* context);

    const std::optional<CompanyWithContacts>& chosen() const { return m_chosen; }
    QLineEdit* searchField() const { return m_search; }
    QListWidget* companyList() const { return m_list; }
    QLineEdit* titleField() const { return m_title; }
    QLineEdit* valueField() const { return m_value; }
    QComboBox* contactField() const { return m_contact; }
    QComboBox* stageField() const { return m_stage; }
    QPushButton* createButton() const { return m_create; }
    QPushButton* cancelButton() const { return m_cancel; }
    QString valueError() const;
    bool wasCreated() const { return m_created; }

    // The stages offered, given after the sheet opened: until then the field says they load;
    // none means they could not be fetched, and the deal goes in without a chosen stage.
    void setStagesLoading();
    void setStages(const std::optional<QList<PipelineStage>>& stages);
    // Says the stages load and fetches them itself, for a sheet opened before they are known.
    void loadStages();

    void reload();
    void choose(const CompanyWithContacts& company);
    void change();
    void save();

signals:
    void companiesLoaded();
    void saveFinished();

protected:
    void firstShown() override;

private:
    QCoro::Task<void> loadCompanies();
    QCoro::Task<void> runSave();
    void refresh();
    void fillList();

    QCoro::Task<void> fetchStages();

    CreateDealDependencies m_deps;
    QList<PipelineStage> m_stages;
    std::optional<QString> m_initialNumber;
    std::optional<QString> m_initialName;
    QList<CompanyWithContacts> m_companies;
    bool m_loading = true;
    bool m_saving = false;
    bool m_created = false;
    // The company number and title of a create that went unanswered: the deal may exist, and is
    // looked for before it is made again.
    std::optional<std::pair<QString, QString>> m_maybeCreated;
    std::exception_ptr m_error;
    std::optional<CompanyWithContacts> m_chosen;

    QWidget* m_pickBox;
    QLineEdit* m_search;
    QListWidget* m_list;
    QLabel* m_listMessage;
    QPushButton* m_retry;
    QWidget* m_formBox;
    QLabel* m_companyName;
    QLabel* m_companyNumber;
    QWidget* m_contactBox;
    QComboBox* m_contact;
    QLineEdit* m_title;
    QLineEdit* m_value;
    QLabel* m_valueError;
    QComboBox* m_stage;
    QPushButton* m_create;
    QPushButton* m_cancel;
};

}  // namespace kelvanto
