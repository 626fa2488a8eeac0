#pragma once

#include "core/help/help_content.h"
#include "features/admin/duplicates/duplicate_companies_controller.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QToolButton;

namespace velmora {
class Chip;
}

namespace kelvanto {

class DuplicatePairDelegate;
class DuplicatePairsModel;
class StateView;

// The pairs of company records the backend thinks are one company ("XX" records from the old
// import and the real company), for an administrator to review: search, band and contact filters,
// three sorts, evidence per pair, dismissing a pair, choosing another target, and merging after a
// dry run whose counts the administrator confirms. Nothing is kept once the screen closes.
class DuplicateCompaniesScreen : public QWidget {
    Q_OBJECT
public:
    explicit DuplicateCompaniesScreen(QWidget* parent = nullptr);

    static QString title() { return QStringLiteral("Duplicate companies"); }
    static HelpContent helpContent();
    // "Merged into <winner> — <n> record(s) moved."
    static QString mergedMessage(const CompanyMergeResult& result);

    DuplicateCompaniesController* controller() const { return m_controller; }
    StateView* stateView() const { return m_view; }
    QListView* listView() const { return m_list; }
    DuplicatePairsModel* model() const { return m_model; }
    DuplicatePairDelegate* delegate() const { return m_delegate; }
    QLineEdit* searchField() const { return m_search; }
    velmora::Chip* bandChip(const QString& band) const { return m_bandChips.value(band); }
    velmora::Chip* hasContactsChip() const { return m_hasContacts; }
    QComboBox* sortBox() const { return m_sort; }
    QLabel* shownLabel() const { return m_shownLabel; }
    QLabel* emptyLabel() const { return m_emptyLabel; }
    QToolButton* recheckButton() const { return m_recheck; }

    void reload();
    // The actions of a pair's card, by its duplicate's number.
    void dismiss(const QString& fromNumber);
    void pickTarget(const QString& fromNumber);
    void merge(const QString& fromNumber);

signals:
    // A dry run or merge ended (also one that stopped at a failure or the question).
    void mergeFinished();
    void pickFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> runMerge(QString fromNumber);
    QCoro::Task<void> runPick(QString fromNumber);
    QWidget* buildBody();
    void showState(bool rowsChanged);
    void updateBar();
    std::optional<MergeSuggestion> pairOf(const QString& fromNumber) const;

    DuplicateCompaniesController* m_controller;
    StateView* m_view;
    QToolButton* m_recheck;
    QWidget* m_body = nullptr;
    QLineEdit* m_search = nullptr;
    QHash<QString, velmora::Chip*> m_bandChips;
    velmora::Chip* m_hasContacts = nullptr;
    QComboBox* m_sort = nullptr;
    QLabel* m_shownLabel = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QListView* m_list = nullptr;
    DuplicatePairsModel* m_model = nullptr;
    DuplicatePairDelegate* m_delegate = nullptr;
    bool m_started = false;
};

}  // namespace kelvanto
