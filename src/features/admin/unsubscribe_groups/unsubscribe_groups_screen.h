#pragma once

#include "core/help/help_content.h"
#include "features/contacts_lists/data/contact_list.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <exception>
#include <optional>

class QPushButton;
class QToolButton;

namespace kelvanto {

class StateView;

// The unsubscribe groups mirrored from the mailing service: who left what, a sync, and a
// read-only report of the people blocked from every mailing only because they left one group.
class UnsubscribeGroupsScreen : public QWidget {
    Q_OBJECT
public:
    explicit UnsubscribeGroupsScreen(QWidget* parent = nullptr);

    static HelpContent helpContent();
    // "12 opted out · 1 list use it · Monthly newsletter".
    static QString groupLine(const UnsubGroup& group);
    // "Synced 3 groups · 2 no longer in SendGrid (kept, marked inactive)".
    static QString syncMessage(const UnsubGroupSync& sync);
    // The report box's sentence.
    static QString reportSentence(qint64 affected);

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    StateView* stateView() const { return m_view; }
    QToolButton* syncButton() const { return m_sync; }
    QToolButton* refreshButton() const { return m_refresh; }
    // The lines of the report box as shown (sentence, "For example:", addresses); empty before a check.
    QStringList reportLines() const;
    // Whether the report box is tinted as a finding (not the neutral box).
    bool reportIsFinding() const;
    QPushButton* checkButton() const;
    QStringList groupLines() const;

    void reload();
    void sync();
    void check();

signals:
    void loadFinished();
    void actionFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> load();
    QCoro::Task<void> runSync();
    // After a sync went unanswered, once the server answers: the groups read without the loading
    // face. False when the server did not answer.
    QCoro::Task<bool> rereadQuietly();
    QCoro::Task<void> runCheck();
    void render();
    QWidget* reportPanel(QWidget* parent);

    StateView* m_view;
    QToolButton* m_sync;
    QToolButton* m_refresh;
    QWidget* m_content = nullptr;
    bool m_started = false;
    bool m_loading = true;
    bool m_busy = false;
    int m_generation = 0;
    std::exception_ptr m_error;
    std::optional<QList<UnsubGroup>> m_groups;
    std::optional<WronglySuppressedReport> m_report;
};

}  // namespace kelvanto
