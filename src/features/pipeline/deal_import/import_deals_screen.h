#pragma once

#include "core/help/help_content.h"
#include "features/pipeline/data/pipeline_results.h"
#include "features/pipeline/deal_import/import_deals_logic.h"
#include "features/pipeline/pipeline_queue_services.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/velmora_kit.h"

#include <QComboBox>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace kelvanto {

class TopBar;

// Turns the rows of a CSV or Excel export of another CRM into pipeline deals or into leads: the
// user picks the mode and a file, maps each field to a column (suggested from the headers, or from
// a saved preset) and imports; the backend matches companies and holds what it cannot place, and
// the result cards lead to the two review queues. A page of its own above the current screen.
class ImportDealsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ImportDealsScreen(PipelineQueueServices services = PipelineQueueServices::installed(),
                               QWidget* parent = nullptr);

    static HelpContent helpContent();

    ImportMode mode() const { return m_mode; }
    const std::optional<QString>& fileName() const { return m_fileName; }
    const QStringList& headers() const { return m_table.headers; }
    const ImportTable& table() const { return m_table; }
    qsizetype rowCount() const { return m_table.rowCount(); }
    // Every data row as the object an import sends, made on each call.
    QJsonArray rows() const { return m_table.rowObjects(); }
    const ImportColumnMapping& mapping() const { return m_mapping; }
    const QList<ImportMapping>& presets() const { return m_presets; }
    bool isBusy() const { return m_busy; }
    bool isReading() const { return m_reading; }
    const std::optional<DealImportResult>& dealResult() const { return m_dealResult; }
    const std::optional<LeadImportResult>& leadResult() const { return m_leadResult; }

    TopBar* topBar() const { return m_topBar; }
    QPushButton* chooseButton() const { return m_choose; }
    // Present while a file is loaded.
    QComboBox* presetBox() const { return m_presetBox; }
    QPushButton* savePresetButton() const { return m_savePreset; }
    QPushButton* importButton() const { return m_import; }
    // The column drop-down of a field (by key) while a file is loaded.
    QComboBox* fieldBox(const QString& key) const;

    void setMode(ImportMode mode);
    // The choose-file action, the import action and saving the mapping as a preset.
    void pickFile();
    void startImport();
    void savePreset();
    // Applies the loaded preset with this id (an unknown id does nothing).
    void applyPreset(qint64 mappingId);
    void loadPresets();

signals:
    // A file was read, or turned away with a message.
    void fileFinished();
    void importFinished();
    void presetsLoaded();
    void presetSaveFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> pick();
    QCoro::Task<void> runImport();
    QCoro::Task<void> save();
    QCoro::Task<void> fetchPresets();
    // Reads the presets again after a save left unanswered: true once the server answered.
    QCoro::Task<bool> rereadPresets();
    void message(const QString& text);
    void render();
    QWidget* buildFileCard(QWidget* parent);
    void renderFileCard();
    void renderMapped();
    void renderImportButton();
    QWidget* fieldRow(const ImportField& field, QWidget* parent);
    QWidget* resultCard(const DealImportResult& result, QWidget* parent);
    QWidget* leadResultCard(const LeadImportResult& result, QWidget* parent);
    void openDealStaging();
    void openLeadContacts();

    PipelineQueueServices m_services;
    ImportMode m_mode = ImportMode::deals;
    std::optional<QString> m_fileName;
    ImportTable m_table;
    ImportColumnMapping m_mapping;
    QList<ImportMapping> m_presets;
    bool m_busy = false;
    bool m_reading = false;
    std::optional<DealImportResult> m_dealResult;
    std::optional<LeadImportResult> m_leadResult;
    bool m_started = false;

    TopBar* m_topBar;
    QPushButton* m_dealsMode;
    QPushButton* m_leadsMode;
    QVBoxLayout* m_column;
    QPointer<QWidget> m_hint;
    QPointer<QWidget> m_fieldsCard;
    std::optional<ImportMode> m_fieldsCardMode;
    velmora::ElidedLabel* m_fileTitle = nullptr;
    QLabel* m_fileSubtitle = nullptr;
    QPointer<QWidget> m_mapped;
    QPushButton* m_choose = nullptr;
    QPointer<QComboBox> m_presetBox;
    QPointer<QPushButton> m_savePreset;
    QPointer<QPushButton> m_import;
    QPointer<velmora::BusyIndicator> m_importSpinner;
    velmora::BusyOverlay* m_readingOverlay;
};

}  // namespace kelvanto
