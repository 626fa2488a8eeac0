#pragma once

#include "core/help/help_content.h"
#include "core/nav/app_scaffold.h"
#include "features/engagement/data/engagement_import_rules.h"
#include "features/engagement/data/engagement_models.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace velmora {
class Card;
}

namespace kelvanto {

class EngagementRepository;
class TopBar;

// "Import email engagement": a SendGrid event-stats export (CSV or Excel) mapped column by
// column onto e-mail events and recorded in batches with progress; a result card tells what was
// new, already held, suppressed or not a contact yet. The top bar also recomputes every score.
class ImportEngagementScreen : public QWidget {
    Q_OBJECT
public:
    // Inside AppScaffold, with the imports destination marked.
    ImportEngagementScreen(AuthService& auth, EngagementRepository& repository, QWidget* parent = nullptr);
    // Pushed above another screen (the imports hub): the top bar's back arrow pops it.
    explicit ImportEngagementScreen(EngagementRepository& repository, QWidget* parent = nullptr);
    ~ImportEngagementScreen() override;

    static HelpContent helpContent();
    // The note after scores were recomputed.
    static QString recomputedText(qint64 contacts);

    // Loads a picked file as the file card does (for the pick itself and for tests).
    QCoro::Task<void> loadFile(QString name, QByteArray bytes);
    void pickFile();
    void startImport();
    void recompute();
    void clear();

    bool isBusy() const { return m_busy; }
    std::optional<QString> progressText() const { return m_progress; }
    const QStringList& headers() const { return m_table.headers; }
    // The file's rows as read, and how many of them are data.
    const engagement_import::EventTable& table() const { return m_table; }
    qsizetype rowCount() const { return qsizetype(m_table.dataRows.size()); }
    const QMap<QString, QString>& mapping() const { return m_mapping; }
    const std::optional<RecordEventsResult>& result() const { return m_result; }
    // The drop-down of a field, by its key.
    QComboBox* mappingBox(const QString& key) const { return m_boxes.value(key); }
    QPushButton* importButton() const { return m_import; }
    QPushButton* clearButton() const { return m_clear; }
    QLabel* fileTitle() const { return m_fileTitle; }
    QLabel* fileSubtitle() const { return m_fileSubtitle; }
    QWidget* resultCard() const { return m_resultCard; }
    QToolButton* recomputeButton() const { return m_recompute; }
    TopBar* topBar() const { return m_bar; }
    // Null when pushed.
    AppScaffold* scaffold() const { return m_scaffold; }

signals:
    void fileLoaded();
    void importFinished();
    void recomputeFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ImportEngagementScreen(AuthService* auth, EngagementRepository& repository, QWidget* parent);
    QCoro::Task<void> pick();
    QCoro::Task<void> runImport();
    QCoro::Task<void> runRecompute();
    void releaseTable();
    void buildMappingRows();
    void render();
    void renderResult();
    void revealResult();

    QPointer<EngagementRepository> m_repository;
    TopBar* m_bar = nullptr;
    AppScaffold* m_scaffold = nullptr;
    bool m_busy = false;
    // Bumped by each file read and by each import: a read that finishes after either is set aside.
    int m_readGeneration = 0;
    // The generation the latest import took: a read older than it was set aside by the import,
    // one set aside by a later file only is not (that file is the user's choice now).
    int m_importGeneration = 0;
    std::optional<QString> m_progress;
    std::optional<QString> m_fileName;
    engagement_import::EventTable m_table;
    std::optional<RecordEventsResult> m_result;
    QMap<QString, QString> m_mapping;

    velmora::Card* m_fileCard = nullptr;
    QLabel* m_fileTitle = nullptr;
    QLabel* m_fileSubtitle = nullptr;
    QPushButton* m_clear = nullptr;
    QWidget* m_mappingSection = nullptr;
    QVBoxLayout* m_mappingRows = nullptr;
    QMap<QString, QComboBox*> m_boxes;
    QPushButton* m_import = nullptr;
    QWidget* m_resultCard = nullptr;
    QVBoxLayout* m_column = nullptr;
    QScrollArea* m_scroll = nullptr;
    QToolButton* m_recompute = nullptr;
};

}  // namespace kelvanto
