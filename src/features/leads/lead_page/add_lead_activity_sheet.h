#pragma once

#include "core/api/outcome_unknown.h"
#include "features/pipeline/data/pipeline_write.h"
#include "velmora_design/bottom_sheet.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace velmora {
class Chip;
}

namespace kelvanto {

class ApiClient;

// Logs a note, call, meeting, e-mail or task on a lead's timeline. Closes with Accepted once the
// entry was saved; a failed save keeps the sheet and what was typed.
class AddLeadActivitySheet : public velmora::BottomSheet {
    Q_OBJECT
public:
    AddLeadActivitySheet(QWidget* context, QPointer<ApiClient> api, qint64 leadId);

    QString kind() const { return m_kind; }
    void chooseKind(const QString& kind);
    velmora::Chip* kindChip(const QString& kind) const;
    QLineEdit* subjectField() const { return m_subject; }
    QPlainTextEdit* notesField() const { return m_notes; }
    QPushButton* addButton() const { return m_add; }
    bool isSaving() const { return m_saving; }
    // How the page behind reads itself again after an add left unanswered.
    void setPageReread(PageReread reread) { m_pageReread = std::move(reread); }

signals:
    void saveFailed();

private:
    QCoro::Task<void> save();

    QPointer<ApiClient> m_api;
    PageReread m_pageReread;
    qint64 m_leadId;
    QString m_kind;
    bool m_saving = false;
    UnansweredCreate m_unanswered{QStringLiteral("the activity")};
    QList<velmora::Chip*> m_chips;
    QLineEdit* m_subject;
    QPlainTextEdit* m_notes;
    QPushButton* m_add;
};

// Opens the sheet; true once an entry was added.
QCoro::Task<bool> showAddLeadActivitySheet(QWidget* context, QPointer<ApiClient> api, qint64 leadId,
                                           PageReread reread = {});

}  // namespace kelvanto
