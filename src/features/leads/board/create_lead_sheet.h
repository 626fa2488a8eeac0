#pragma once

#include "features/leads/data/lead_models.h"
#include "velmora_design/bottom_sheet.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>
#include <utility>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace kelvanto {

class ApiClient;

// The sheet that creates a lead by hand: a title, who and which organisation, the stage and the
// source. It closes with Accepted once the lead exists; a failure keeps what was typed.
class CreateLeadSheet : public velmora::BottomSheet {
    Q_OBJECT
public:
    CreateLeadSheet(QWidget* context, QPointer<ApiClient> api, QList<LeadStage> stages);

    // The source words offered, sent as shown.
    static QStringList sources();

    QLineEdit* titleField() const { return m_title; }
    QLineEdit* contactNameField() const { return m_contactName; }
    QLineEdit* contactEmailField() const { return m_contactEmail; }
    QLineEdit* organisationField() const { return m_organisation; }
    QComboBox* stageBox() const { return m_stage; }
    QComboBox* sourceBox() const { return m_source; }
    QPushButton* createButton() const { return m_create; }
    bool isSaving() const { return m_saving; }
    std::optional<qint64> chosenStageId() const { return m_stageId; }
    const QString& chosenSource() const { return m_chosenSource; }

    void save();

signals:
    // A save ended without closing the sheet (nothing sent, or a failure).
    void saveStopped();

private:
    QCoro::Task<void> send();
    void setSaving(bool saving);

    QPointer<ApiClient> m_api;
    QLineEdit* m_title;
    QLineEdit* m_contactName;
    QLineEdit* m_contactEmail;
    QLineEdit* m_organisation;
    QComboBox* m_stage;
    QComboBox* m_source;
    QPushButton* m_create;
    std::optional<qint64> m_stageId;
    QString m_chosenSource = QStringLiteral("inbound-email");
    bool m_saving = false;
    // The title and source of a create that went unanswered: the lead may exist, and is looked for
    // before it is made again.
    std::optional<std::pair<QString, QString>> m_maybeCreated;
};

// Opens the create-lead sheet over `context` with the board's stages; true once a lead was
// created, none when the sheet was dismissed.
QCoro::Task<std::optional<bool>> showCreateLeadSheet(QWidget* context, QPointer<ApiClient> api,
                                                     QList<LeadStage> stages);

}  // namespace kelvanto
