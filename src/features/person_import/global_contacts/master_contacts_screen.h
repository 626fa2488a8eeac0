#pragma once

#include "features/person_import/global_contacts/master_contacts_controller.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QToolButton;

namespace velmora {
class BusyIndicator;
class Chip;
class LinearProgress;
}  // namespace velmora

namespace kelvanto {

class AppScaffold;
class AuthService;
class AutoMapPanel;
class ContactListsRepository;
class LetterRail;
class PersonImportRepository;
class StagedPeopleModel;
class StagedPersonDelegate;
class StateView;

// The Global Contact List: every staged person grouped by e-mail domain, with the upload, sync,
// auto-map, quick imports, filters and the selection with its bulk actions. A destination screen
// inside AppScaffold, or a page pushed above the imports hub with a back arrow instead of the shell.
class MasterContactsScreen : public QWidget {
    Q_OBJECT
public:
    // Opens the batch wizard for the selected ids; completes with true when it finished.
    using BatchOpener = std::function<QCoro::Task<bool>(QWidget* from, QList<qint64> ids)>;
    // Opens the review of quick import to All Contacts; completes with true after an import.
    using QuickAllOpener = std::function<QCoro::Task<bool>(QWidget* from)>;

    // The destination, inside AppScaffold.
    MasterContactsScreen(AuthService& auth, PersonImportRepository& repository, ContactListsRepository& lists,
                         QWidget* parent = nullptr);
    // Pushed above another screen: the same page under a top bar whose back arrow pops it.
    MasterContactsScreen(PersonImportRepository& repository, ContactListsRepository& lists,
                         QWidget* parent = nullptr);
    ~MasterContactsScreen() override;

    MasterContactsController* controller() const { return m_controller; }
    StagedPeopleModel* model() const { return m_model; }
    StagedPersonDelegate* delegate() const { return m_delegate; }
    QListView* listView() const { return m_list; }
    // Null when pushed.
    AppScaffold* scaffold() const { return m_scaffold; }
    // Stand-ins for the batch wizard and the quick import to All Contacts (tests), which otherwise
    // push ProcessBatchScreen and QuickImportAllScreen.
    static void setBatchOpener(BatchOpener opener);
    static void setQuickAllOpener(QuickAllOpener opener);

protected:
    void showEvent(QShowEvent* event) override;

private:
    MasterContactsScreen(AuthService* auth, PersonImportRepository& repository, ContactListsRepository& lists,
                         QWidget* parent);
    QWidget* buildTopBarButton(QToolButton*& button, velmora::BusyIndicator*& spinner, const QString& icon,
                               const QString& tip, const QString& name, int iconSize = 20);
    QWidget* buildContent();
    QWidget* buildEmpty();
    void refresh();
    // The upload's progress line: what it is doing, and how many of how many people went.
    void refreshUpload();
    void refreshChips();
    void refreshSelectionBar();
    void onRowAction(int row, int action);
    void chooseLetter(const std::optional<QString>& letter);
    QCoro::Task<void> processSelected();
    QCoro::Task<void> openQuickAll();

    MasterContactsController* m_controller;
    AppScaffold* m_scaffold = nullptr;
    StateView* m_view = nullptr;
    QWidget* m_content = nullptr;
    bool m_started = false;

    QToolButton* m_upload = nullptr;
    QToolButton* m_sync = nullptr;
    QToolButton* m_premap = nullptr;
    QToolButton* m_quick = nullptr;
    QToolButton* m_quickAll = nullptr;
    QToolButton* m_select = nullptr;
    QToolButton* m_reload = nullptr;
    velmora::BusyIndicator* m_uploadSpin = nullptr;
    velmora::BusyIndicator* m_syncSpin = nullptr;
    velmora::BusyIndicator* m_premapSpin = nullptr;
    velmora::BusyIndicator* m_quickSpin = nullptr;
    velmora::BusyIndicator* m_quickAllSpin = nullptr;
    velmora::BusyIndicator* m_selectSpin = nullptr;
    velmora::BusyIndicator* m_reloadSpin = nullptr;

    QWidget* m_uploadStrip = nullptr;
    QLabel* m_uploadText = nullptr;
    velmora::LinearProgress* m_uploadBar = nullptr;
    AutoMapPanel* m_panel = nullptr;
    QList<std::pair<velmora::Chip*, int>> m_chips;  // chip and its status (-1 all, 100/101 auto-map)
    QLineEdit* m_search = nullptr;
    QWidget* m_selectionBar = nullptr;
    QLabel* m_selectedCount = nullptr;
    QToolButton* m_more = nullptr;
    QPushButton* m_process = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_emptyLine = nullptr;
    LetterRail* m_rail = nullptr;
    StagedPeopleModel* m_model = nullptr;
    StagedPersonDelegate* m_delegate = nullptr;
    quint64 m_shownGroups = ~quint64(0);
    bool m_shownSelecting = false;
};

}  // namespace kelvanto
