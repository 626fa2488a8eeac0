#pragma once

#include "features/company/data/company_merge_repository.h"

#include "core/widgets/lines_confirm_dialog.h"

#include <QCoro/QCoroTask>

class QLabel;

namespace kelvanto {

// The question before a merge, built from its dry run: which record moves into which, what moves
// (the ten largest kinds), what is dropped as already held, and that it cannot be undone by
// editing. Answers yes only on "Merge".
class MergeConfirmDialog : public LinesConfirmDialog {
    Q_OBJECT
public:
    MergeConfirmDialog(QWidget* parent, const CompanyMergeResult& dryRun);

    static QString title() { return QStringLiteral("Merge these companies?"); }
    // A record kind as people call it ("company_contact" → "contacts").
    static QString friendlyKind(const QString& kind);
    // The lines of the dialog, top to bottom, as shown.
    static QStringList lines(const CompanyMergeResult& dryRun);
    static LinesConfirmSpec question(const CompanyMergeResult& dryRun);
};

// Shown at once while a merge's dry run is asked for: the question's title, a spinner and
// "Cancel". The dry run then turns it into MergeConfirmDialog's question (its lines and "Merge"),
// or a failed dry run is said in it and its button becomes "Close".
class MergeCheckingDialog : public LinesConfirmDialog {
    Q_OBJECT
public:
    explicit MergeCheckingDialog(QWidget* parent);
    void showQuestion(const CompanyMergeResult& dryRun);
    void showFailure(const QString& text);
    // What went wrong, once said; empty while checking.
    QString failure() const;
    bool isChecking() const;

private:
    QLabel* m_failure;
};

// Asks MergeConfirmDialog's question (the dialogs' next-answer hook answers first when set).
QCoro::Task<bool> confirmMerge(QWidget* parent, CompanyMergeResult dryRun);

}  // namespace kelvanto
