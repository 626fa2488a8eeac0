#pragma once

#include "features/contacts_lists/data/contact_list.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <optional>

class QRadioButton;

namespace kelvanto {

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

    // "Not set" first, then the groups in order.
    QList<QRadioButton*> options() const { return m_options; }
    std::optional<UnsubGroupChoice> choice() const { return m_choice; }

    // Shows the dialog; none when it was dismissed.
    static QCoro::Task<std::optional<UnsubGroupChoice>> ask(QWidget* parent, QList<UnsubGroup> groups,
                                                            std::optional<qint64> current);

signals:
    void chosen(const kelvanto::UnsubGroupChoice& choice);

private:
    QList<QRadioButton*> m_options;
    std::optional<UnsubGroupChoice> m_choice;
};

}  // namespace kelvanto
