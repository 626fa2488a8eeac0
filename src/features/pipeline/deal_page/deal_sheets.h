#pragma once

#include "core/api/write_ticket.h"
#include "core/widgets/write_runner.h"
#include "features/pipeline/data/pipeline_models.h"
#include "features/pipeline/data/pipeline_results.h"
#include "features/pipeline/data/pipeline_write.h"
#include "velmora_design/bottom_sheet.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>

#include <exception>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace velmora {
class DateRow;
}

namespace kelvanto {

class ApiClient;
class StateView;

// ---- Edit ----

// The day an expected-close text names, read from the text as written ("2025-03-31…" → 31 March
// whatever the zone); none when it names no day.
std::optional<QDate> expectedCloseDay(const std::optional<QString>& text);
// A picked day as sent: that day at midnight UTC.
QString expectedCloseWire(const QDate& day);

// Changes a deal's title, value, primary contact address and expected close.
class EditDealSheet : public velmora::BottomSheet {
    Q_OBJECT
public:
    EditDealSheet(const Deal& deal, QPointer<ApiClient> api, QWidget* context);

    QLineEdit* titleField() const { return m_title; }
    QLineEdit* valueField() const { return m_value; }
    QLineEdit* emailField() const { return m_email; }
    QPushButton* closeButton() const { return m_closeBox; }
    QPushButton* clearCloseButton() const { return m_clearClose; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QString titleError() const;
    QString valueError() const;
    const std::optional<QDate>& closeDay() const { return m_close; }
    bool wasSaved() const { return m_saved; }
    void setPageReread(PageReread reread) { m_pageReread = std::move(reread); }

    void pickClose();
    void clearClose();
    void save();

signals:
    void saveFinished();
    void closeChosen();

private:
    QCoro::Task<void> runPickClose();
    QCoro::Task<void> runSave();
    void refresh();

    Deal m_deal;
    QPointer<ApiClient> m_api;
    PageReread m_pageReread;
    std::optional<QDate> m_close;
    bool m_hadClose;
    bool m_saving = false;
    bool m_saved = false;
    QLineEdit* m_title;
    QLabel* m_titleError;
    QLineEdit* m_value;
    QLabel* m_valueError;
    QLineEdit* m_email;
    velmora::DateRow* m_closeRow;
    QPushButton* m_closeBox;
    QPushButton* m_clearClose;
    QPushButton* m_cancel;
    QPushButton* m_save;
};

QCoro::Task<bool> showEditDealSheet(QWidget* context, Deal deal, QPointer<ApiClient> api,
                                    PageReread reread = {});

// ---- Merge ----

// Whether `candidate` may be offered as the deal to merge `loser` into: another deal, not a
// record of an earlier merge, on which the user has full or manage rights.
bool isMergeCandidate(const Deal& loser, const Deal& candidate);
// The lines of a dry run's panel, in order: timeline entries always, the others only when above 0.
QStringList mergePreviewLines(const DealMergePreview& preview);

// Folds the deal on show into another after a dry run that shows what would move.
class MergeDealSheet : public velmora::BottomSheet {
    Q_OBJECT
public:
    MergeDealSheet(const Deal& loser, QPointer<ApiClient> api, QWidget* context);

    const QList<Deal>& candidates() const { return m_candidates; }
    QLineEdit* searchField() const { return m_search; }
    QListWidget* list() const { return m_list; }
    QWidget* previewPanel() const { return m_panel; }
    QPushButton* mergeButton() const { return m_merge; }
    QPushButton* pickAnotherButton() const { return m_pickAnother; }
    QLabel* listMessage() const { return m_message; }
    bool isBusy() const { return m_busy; }
    std::optional<qint64> targetId() const { return m_targetId; }
    const std::optional<DealMergePreview>& preview() const { return m_preview; }
    bool wasMerged() const { return m_merged; }
    void setPageReread(PageReread reread) { m_pageReread = std::move(reread); }

    void reload();
    // A tap on a candidate row: ignored while a dry run or the merge runs.
    void previewMerge(const Deal& candidate);
    void commit();

signals:
    void loadFinished();
    void previewFinished();
    void commitFinished();

protected:
    void firstShown() override;

private:
    QCoro::Task<void> load();
    QCoro::Task<void> runPreview(Deal candidate);
    QCoro::Task<void> runCommit();
    void refresh();
    void fillList();
    void buildPanel();

    Deal m_loser;
    QPointer<ApiClient> m_api;
    PageReread m_pageReread;
    bool m_loading = true;
    std::exception_ptr m_error;
    QList<Deal> m_candidates;
    QString m_searchText;
    std::optional<qint64> m_targetId;
    QString m_targetTitle;
    std::optional<DealMergePreview> m_preview;
    bool m_busy = false;
    bool m_merged = false;
    QWidget* m_pickBox;
    QLineEdit* m_search;
    QListWidget* m_list;
    QLabel* m_message;
    QPushButton* m_retry;
    QWidget* m_panelBox;
    QWidget* m_panel = nullptr;
    QPushButton* m_pickAnother;
    QPushButton* m_merge;
    QWidget* m_progress;
};

QCoro::Task<bool> showMergeDealSheet(QWidget* context, Deal deal, QPointer<ApiClient> api,
                                     PageReread reread = {});

// ---- Share ----

// Who can reach one deal: its owner and each grant, with a level to change and a way to remove it.
class ShareDealSheet : public velmora::BottomSheet {
    Q_OBJECT
public:
    ShareDealSheet(qint64 dealId, QPointer<ApiClient> api, QWidget* context);

    const std::optional<DealAccess>& access() const { return m_access; }
    StateView* stateView() const { return m_view; }
    QToolButton* addPersonButton() const { return m_addPerson; }
    // The level drop-down and remove button of a grant's row.
    QComboBox* levelOf(const QString& uid) const;
    QToolButton* removeOf(const QString& uid) const;

    void reload();
    // Offers the team members without access; the next-answer hook (velmora::DialogAnswers)
    // answers the chooser first with a uid (any other value dismisses it).
    void addPerson();
    void grant(const QString& uid, const QString& permission);
    void revoke(const QString& uid);

signals:
    void loadFinished();
    void changeFinished();

protected:
    void firstShown() override;

private:
    QCoro::Task<void> load();
    // Reads the access again, leaving the list on show when no answer comes: true once answered.
    QCoro::Task<bool> rereadQuietly();
    // A change of the access: shown at once, sent through the write runner.
    QCoro::Task<void> change(DealAccess shown, std::function<QCoro::Task<void>(WriteTicket)> send,
                             WriteWords words);
    QCoro::Task<void> runAddPerson();
    QCoro::Task<void> runGrant(QString uid, QString permission);
    QCoro::Task<void> runRevoke(QString uid);
    void refresh();
    QWidget* buildList(const DealAccess& access);

    qint64 m_dealId;
    QPointer<ApiClient> m_api;
    bool m_loading = true;
    std::exception_ptr m_error;
    std::optional<DealAccess> m_access;
    QList<TeamMember> m_members;
    StateView* m_view;
    QToolButton* m_addPerson;
};

QCoro::Task<void> showShareDealSheet(QWidget* context, qint64 dealId, QPointer<ApiClient> api);

}  // namespace kelvanto
