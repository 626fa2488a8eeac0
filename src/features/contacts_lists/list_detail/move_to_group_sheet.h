#pragma once

#include "core/api/outcome_unknown.h"
#include "features/contacts_lists/data/contact_list.h"

#include "velmora_design/bottom_sheet.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kelvanto {

class ContactListsRepository;

// What the move-or-copy sheet was closed with: the destination list, whether to move (else copy)
// and the destination's name as the sheet showed it.
struct MoveToGroupChoice {
    qint64 listId = 0;
    bool move = false;
    QString name;
};

// Asks where selected members go: a destination drop-down over `candidates`, a field to create a
// new list on the spot, and "Move" (only when moving is allowed) and "Copy". A list created here
// exists at once, whatever the sheet is closed with, and keeps the name it was created with.
class MoveToGroupSheet : public velmora::BottomSheet {
    Q_OBJECT
public:
    MoveToGroupSheet(QWidget* context, QList<ContactList> candidates, int count, bool allowMove,
                     QPointer<ContactListsRepository> repository);

    QComboBox* destination() const { return m_destination; }
    QLineEdit* nameField() const { return m_name; }
    QPushButton* createButton() const { return m_create; }
    QPushButton* moveButton() const { return m_move; }  // null when moving is not allowed
    QPushButton* copyButton() const { return m_copy; }
    bool isCreating() const { return m_creating; }
    // True while the destinations are being fetched (see askLoading()).
    bool isLoading() const { return m_loading; }
    // Shown in the sheet when the destinations could not be fetched.
    QLabel* failureLabel() const { return m_failed; }
    std::optional<MoveToGroupChoice> choice() const { return m_choice; }

    // Shows the sheet and gives what it was closed with (none when dismissed).
    static QCoro::Task<std::optional<MoveToGroupChoice>> ask(QWidget* context, QList<ContactList> candidates,
                                                             int count, bool allowMove,
                                                             QPointer<ContactListsRepository> repository);

    // Shows the sheet at once and fetches the destinations while it is open: every list but the
    // system ones and `exceptListId`. A failed fetch is said in the sheet, where "Create" still works.
    static QCoro::Task<std::optional<MoveToGroupChoice>> askLoading(QWidget* context, qint64 exceptListId,
                                                                    int count, bool allowMove,
                                                                    QPointer<ContactListsRepository> repository);

signals:
    // A creation started here ended (made or failed).
    void createFinished();
    // "Move" or "Copy" was pressed; the sheet closes next.
    void chosen(const kelvanto::MoveToGroupChoice& choice);

private:
    QCoro::Task<void> createGroup();
    QCoro::Task<void> loadCandidates(qint64 exceptListId);
    QCoro::Task<bool> lookForUnansweredGroup();
    // Takes the list made here as the destination.
    void chooseCreated(qint64 listId, const QString& name);
    void refreshOptions();
    void finish(bool move);

    QList<ContactList> m_candidates;
    QPointer<ContactListsRepository> m_repo;
    std::optional<qint64> m_chosen;
    std::optional<ContactList> m_created;  // a list made in this sheet, with the name it was made with
    bool m_creating = false;
    UnansweredCreate m_unanswered{QStringLiteral("the group")};
    bool m_loading = false;
    std::optional<MoveToGroupChoice> m_choice;

    QComboBox* m_destination;
    QLabel* m_failed;
    QLineEdit* m_name;
    QPushButton* m_create;
    QPushButton* m_move = nullptr;
    QPushButton* m_copy;
};

}  // namespace kelvanto
