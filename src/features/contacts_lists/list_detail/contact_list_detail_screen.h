#pragma once

#include "core/help/help_content.h"
#include "core/widgets/write_runner.h"
#include "features/contacts_lists/data/contact_list.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <exception>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QToolButton;

namespace kelvanto {

class AppSettingsService;
class CompanyCardsModel;
class ContactGroupCard;
class ContactListsRepository;
class StateView;

// The page of one contact list: its members grouped by company in Name · Email · Role columns, a
// filter, a select mode for removing, moving or copying members, the list's unsubscribe group and
// the way to its segments. A system list is read-only: its members can only be copied elsewhere.
// Closed groups are painted rows; a group's member rows are made only when it is open and in view.
class ContactListDetailScreen : public QWidget {
    Q_OBJECT
public:
    ContactListDetailScreen(ContactList list, ContactListsRepository& repository,
                            QPointer<AppSettingsService> settings = {}, QWidget* parent = nullptr);

    static HelpContent helpContent();
    // A member's identity: company number, "|", address, both as the backend sent them.
    static QString keyOf(const ContactListMember& m) { return m.companyNumber + u'|' + m.email; }

    // A company's members, in the order the company first occurs.
    struct Group {
        QString companyNumber;
        QList<ContactListMember> members;
    };
    // "<n> contact(s) in <m> company/companies".
    static QString countLine(qsizetype contacts, qsizetype companies);

    const ContactList& list() const { return m_list; }
    bool isSystemList() const { return m_given.system; }
    bool isLoading() const { return m_loading; }
    bool isSelecting() const { return m_selecting; }
    const QSet<QString>& selection() const { return m_selection; }
    const std::optional<QList<ContactListMember>>& members() const { return m_members; }
    const QList<Group>& shownGroups() const { return m_groups; }

    StateView* stateView() const { return m_view; }
    QToolButton* segmentsButton() const { return m_segments; }
    QToolButton* selectToggle() const { return m_selectToggle; }
    QToolButton* unsubButton() const { return m_unsub; }
    QToolButton* refreshButton() const { return m_refresh; }
    QLineEdit* filterField() const { return m_filter; }
    QLabel* countLabel() const { return m_count; }
    QWidget* selectionBar() const { return m_selectionBar; }
    QPushButton* allNoneButton() const { return m_allNone; }
    QLabel* selectedLabel() const { return m_selected; }
    QToolButton* moveCopyButton() const { return m_moveCopy; }
    QPushButton* removeSelectedButton() const { return m_removeSelected; }
    QListView* groupsView() const { return m_groupsView; }
    CompanyCardsModel* groupsModel() const { return m_model; }

    // Opens or closes a group; the card of an open group once it has been made, else null.
    void openGroup(const QString& companyNumber);
    void closeGroup(const QString& companyNumber);
    ContactGroupCard* groupCard(const QString& companyNumber) const;

    void reload();
    void setSelecting(bool on);
    QCoro::Task<void> removeOne(ContactListMember member);
    QCoro::Task<void> removeSelected();
    QCoro::Task<void> moveOrCopySelected();
    QCoro::Task<void> pickUnsubGroup();
    // The list's own import, offered where the list is empty; loads the page again after it.
    QCoro::Task<void> importContacts();

signals:
    void loadFinished();
    // An action started from the page ended (whatever its outcome).
    void actionFinished();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> load();
    // Reads the members again and shows them; true when the server answered.
    QCoro::Task<bool> rereadQuietly();
    // Shows the members without `gone` (a removal on its way), or `before` again (taken back).
    void showWithout(const QList<ContactListMember>& gone);
    void showAgain(const QList<ContactListMember>& before);
    void render();
    void renderBar();
    void renderGroups();
    // The members the filter keeps, grouped by company.
    QList<Group> grouped();
    void indexMembers();
    // Whether every shown member is selected (true), none (false) or some (none).
    std::optional<bool> shownSelection() const;
    void buildCardsInView();
    QWidget* buildCard(const Group& group);
    int openHeight(const QString& companyNumber) const;
    bool isOpen(const Group& group) const;
    std::optional<bool> selectionOf(const QList<ContactListMember>& members) const;
    void setSelected(const QList<ContactListMember>& members, bool on);
    QList<ContactListMember> selectedMembers() const;
    QWidget* buildContent();

    const ContactList m_given;
    ContactList m_list;
    QPointer<ContactListsRepository> m_repo;
    QPointer<AppSettingsService> m_settings;
    bool m_started = false;
    bool m_loading = true;
    std::exception_ptr m_error;
    std::optional<QList<ContactListMember>> m_members;
    // What the filter matches of each member, lower-cased once per load (at its first filter) rather
    // than per keystroke.
    struct FilterKey {
        QString company;
        QString number;
        QString email;
        QString name;
        QString position;
    };
    QList<FilterKey> m_filterKeys;  // one per member, in the same order
    int m_generation = 0;
    QString m_filterText;
    bool m_selecting = false;
    QSet<QString> m_selection;
    QList<Group> m_groups;
    QHash<QString, qsizetype> m_groupAt;  // company number → its group in m_groups
    QSet<QString> m_opened;               // groups of two or more the user opened
    QHash<QString, QPointer<ContactGroupCard>> m_cards;
    bool m_buildQueued = false;

    StateView* m_view;
    QToolButton* m_segments = nullptr;
    QToolButton* m_selectToggle;
    QToolButton* m_unsub = nullptr;
    QToolButton* m_refresh;
    QWidget* m_content = nullptr;
    QLineEdit* m_filter = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_selectionBar = nullptr;
    QPushButton* m_allNone = nullptr;
    QLabel* m_selected = nullptr;
    QToolButton* m_moveCopy = nullptr;
    QPushButton* m_removeSelected = nullptr;
    QListView* m_groupsView = nullptr;
    CompanyCardsModel* m_model = nullptr;
};

}  // namespace kelvanto
