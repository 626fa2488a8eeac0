#pragma once

#include "core/help/help_content.h"
#include "features/admin/data/qualification_repository.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <chrono>
#include <exception>
#include <optional>

class QButtonGroup;
class QLabel;
class QPushButton;
class QTimer;

namespace kelvanto {

class QualificationStepper;
class StateView;

// The editor of the rule that turns campaign engagement into leads: the rule in words, its
// thresholds, what to do with unknown senders, a preview of its effect while editing, saving, and
// bringing the existing leads into line after a dry run.
class LeadQualificationScreen : public QWidget {
    Q_OBJECT
public:
    explicit LeadQualificationScreen(std::chrono::milliseconds previewDelay = std::chrono::milliseconds(500),
                                     QWidget* parent = nullptr);

    static HelpContent helpContent();
    // The rule in one sentence, built here from the thresholds.
    static QString describeLocally(const QualificationRule& rule);
    // The preview's lines on contacts with no lead yet and contacts not yet checked for scanners.
    static QString withoutLeadText(qint64 contacts);
    static QString uncheckedText(qint64 contacts);

    bool isLoading() const { return m_loading; }
    bool isDirty() const;
    bool isPreviewing() const { return m_previewing; }
    const QualificationRule& rule() const { return m_rule; }
    const std::optional<QualificationPreview>& preview() const { return m_preview; }
    StateView* stateView() const { return m_view; }
    // Parts of the form; null before it is built.
    QualificationStepper* stepper(const QString& label) const;
    QPushButton* saveButton() const { return m_save; }
    QPushButton* discardButton() const { return m_discard; }
    QPushButton* applyButton() const { return m_applyButton; }
    QString ruleInWords() const;
    // The preview card's lines as shown.
    QStringList previewLines() const;
    QString lastChangedLine() const;

    void reload();
    void edit(const QualificationRule& rule);
    void saveRule();
    void discard();
    void checkAndApply();

signals:
    void loadFinished();
    void previewFinished();
    void saveFinished();
    void applyFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> load();
    QCoro::Task<void> runPreview();
    QCoro::Task<void> save();
    QCoro::Task<void> apply();
    // After a save or an apply went unanswered, once the server answers: the bar as stored, and
    // what it does now. False when the server did not answer.
    QCoro::Task<bool> rereadQuietly();
    void schedulePreview();
    void render();
    void refreshForm();
    QWidget* buildForm();

    StateView* m_view;
    QWidget* m_form = nullptr;
    bool m_started = false;
    bool m_loading = true;
    std::exception_ptr m_error;
    QualificationRule m_rule;
    std::optional<QualificationRule> m_saved;
    std::optional<QString> m_updatedBy;
    std::optional<QString> m_updatedAt;
    std::optional<QualificationPreview> m_preview;
    bool m_previewing = false;
    // Each preview is numbered; only the reply to the newest one is kept, so a late reply never
    // describes a rule that is no longer on screen.
    int m_previewNumber = 0;
    QTimer* m_debounce;
    bool m_saving = false;
    bool m_applying = false;

    QLabel* m_words = nullptr;
    QButtonGroup* m_match = nullptr;
    QButtonGroup* m_stranger = nullptr;
    QWidget* m_previewCard = nullptr;
    QWidget* m_previewBusy = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_discard = nullptr;
    QPushButton* m_applyButton = nullptr;
    QLabel* m_lastChanged = nullptr;
};

}  // namespace kelvanto
