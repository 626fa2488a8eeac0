#pragma once

#include "features/contacts_lists/data/contact_list.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <optional>

class QLabel;
class QRadioButton;
class QVBoxLayout;

namespace kelvanto {

class ContactListsRepository;

// The unsubscribe group chosen for a list: a group's id and name, or none and none for "Not set".
struct UnsubGroupChoice {
    std::optional<qint64> id;
    std::optional<QString> name;
};

// Picks the unsubscribe group of a list: "Not set", then one option per group with its number of
// people opted out. Choosing an option other than the current one closes the dialog with it;
// choosing the current one does nothing.
class UnsubGroupDialog : public QDialog {
    Q_OBJECT
public:
    UnsubGroupDialog(QWidget* parent, const QList<UnsubGroup>& groups, std::optional<qint64> current);
    // The dialog while the groups load: a spinner and Cancel.
    UnsubGroupDialog(QWidget* parent, std::optional<qint64> current);

    // The groups have come: "Not set" and one option each; none is said in the dialog.
    void setGroups(const QList<UnsubGroup>& groups);
    // The groups could not be fetched: said in the dialog.
    void showLoadFailed(const QString& text);
    bool isLoading() const;
    // What the dialog says instead of options (no groups, or a failed fetch); empty otherwise.
    QString message() const;

    // "Not set" first, then the groups in order.
    QList<QRadioButton*> options() const { return m_options; }
    std::optional<UnsubGroupChoice> choice() const { return m_choice; }

    // Shows the dialog; none when it was dismissed.
    static QCoro::Task<std::optional<UnsubGroupChoice>> ask(QWidget* parent, QList<UnsubGroup> groups,
                                                            std::optional<qint64> current);

    // Shows the dialog at once and fetches the groups while it is open; none when it was dismissed.
    static QCoro::Task<std::optional<UnsubGroupChoice>> askLoading(QWidget* parent,
                                                                   QPointer<ContactListsRepository> repository,
                                                                   std::optional<qint64> current);

signals:
    void chosen(const kelvanto::UnsubGroupChoice& choice);

private:
    void build();
    QCoro::Task<void> loadGroups(QPointer<ContactListsRepository> repository);

    std::optional<qint64> m_current;
    QVBoxLayout* m_optionsBox = nullptr;
    QWidget* m_loading = nullptr;
    QLabel* m_message = nullptr;
    QList<QRadioButton*> m_options;
    std::optional<UnsubGroupChoice> m_choice;
};

}  // namespace kelvanto
