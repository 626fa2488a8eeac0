#pragma once

#include "features/leads/data/leads_repository.h"

#include <QDialog>

class QPushButton;

namespace kelvanto {

// What the mailshot tidy-up would do, asked before anything changes: the counts of leads it would
// delete, add and archive, some examples, and a confirming button that names the deletions.
class TidyUpDialog : public QDialog {
    Q_OBJECT
public:
    TidyUpDialog(const LeadTidyUpResult& dryRun, QWidget* parent = nullptr);

    // "Delete 3 & tidy up", or "Tidy up" when nothing would be deleted.
    static QString confirmLabel(const LeadTidyUpResult& dryRun);
    // The "•  …" lines in order.
    static QStringList bulletLines(const LeadTidyUpResult& dryRun);

    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QPushButton* m_confirm;
    QPushButton* m_cancel;
};

}  // namespace kelvanto
