#pragma once

#include "core/api/outcome_unknown.h"
#include "core/help/help_content.h"
#include "features/contacts_lists/data/contact_list.h"
#include "features/segments/data/segment_models.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velmora {
class BusyIndicator;
}

namespace kelvanto {

class ApiClient;
class SegmentRuleCard;
class TopBar;

// Builds a new segment of a contact list, or edits one of the user's own: a name, whether a contact
// must match all rules or any, the rules, and a live count of the contacts that match what is on
// screen now. It works on copies and never changes the Segment it was given. After a successful
// save it emits saved() and closes; left by the back arrow (or Alt+Left, Escape) it closes without,
// asking first when something on it has not been saved.
class SegmentBuilderScreen : public QWidget {
    Q_OBJECT
public:
    SegmentBuilderScreen(ContactList list, std::optional<Segment> segment, ApiClient& api,
                         QWidget* parent = nullptr);

    static HelpContent helpContent();

    const QList<SegmentRule>& rules() const { return m_rules; }
    QString matchMode() const { return m_match; }
    std::optional<qint64> count() const { return m_count; }
    bool isPreviewing() const { return m_previewing; }
    bool isSaving() const { return m_saving; }
    // The name, the match mode or the rules differ from what was opened.
    bool hasUnsavedChanges() const;

    TopBar* topBar() const { return m_bar; }
    QLineEdit* nameField() const { return m_name; }
    QPushButton* allButton() const { return m_all; }
    QPushButton* anyButton() const { return m_any; }
    QPushButton* addRuleButton() const { return m_addRule; }
    QPushButton* saveButton() const { return m_save; }
    QLabel* countLabel() const { return m_countLabel; }
    velmora::BusyIndicator* countSpinner() const { return m_countSpinner; }
    QList<SegmentRuleCard*> ruleCards() const;

    void setMatchMode(const QString& mode);
    void addRule();
    void save();
    // Asks the count of the rules on screen now; only the newest request's reply is shown.
    void refreshPreview();
    // Closes the page the way its back arrow does.
    void leave();

signals:
    void saved();
    // A count reply (or failure) has arrived, whether it was shown or dropped as stale.
    void previewReplied();
    // A save has ended without closing the page.
    void saveFailed();
    // A save went unanswered (it may have been saved); `said` is what the builder said of it.
    void saveUnanswered(const QString& said);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> runPreview(int sequence, qint64 listId, QString match, QList<SegmentRule> rules);
    QCoro::Task<void> runSave(QString name, QString match, QList<SegmentRule> rules);
    QCoro::Task<void> askAndLeave();
    // What is typed now, as the key of a save left unanswered.
    QString typedNow() const;
    // Once the server answers after a save left unanswered: whether it arrived (the list holds the
    // segment as sent), and if so the builder takes it as saved. False when the server did not answer.
    QCoro::Task<bool> lookForUnansweredSave();
    void closePage();
    void rebuildRules();
    void renderCount();
    void renderSaving();

    ContactList m_list;
    std::optional<Segment> m_segment;
    QPointer<ApiClient> m_api;
    QString m_match = QStringLiteral("all");
    QList<SegmentRule> m_rules;
    std::optional<qint64> m_count;
    bool m_previewing = false;
    bool m_saving = false;
    UnansweredCreate m_unanswered{QStringLiteral("the segment")};
    bool m_started = false;
    bool m_asking = false;
    // What was opened, to tell unsaved edits from none.
    QString m_openedName;
    QString m_openedMatch;
    QList<SegmentRule> m_openedRules;
    int m_previewSequence = 0;

    TopBar* m_bar = nullptr;
    QLineEdit* m_name = nullptr;
    QPushButton* m_all = nullptr;
    QPushButton* m_any = nullptr;
    QVBoxLayout* m_ruleColumn = nullptr;
    QPushButton* m_addRule = nullptr;
    QPushButton* m_save = nullptr;
    velmora::BusyIndicator* m_saveSpinner = nullptr;
    QLabel* m_countLabel = nullptr;
    velmora::BusyIndicator* m_countSpinner = nullptr;
};

}  // namespace kelvanto
