#pragma once

#include "core/help/help_content.h"
#include "features/company/data/contact_models.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kelvanto {

// How many e-mail finder credits are left this month, and a run that spends the surplus on
// missing contacts before the monthly reset, with an optional cap. The backend does the work.
class HunterSurplusScreen : public QWidget {
    Q_OBJECT
public:
    explicit HunterSurplusScreen(QWidget* parent = nullptr);

    static HelpContent helpContent();
    // The cap field read: none for blank, the number for a whole number above 0; false in `ok`
    // for anything else.
    static std::optional<int> readCap(const QString& text, bool* ok);
    // The confirmation's text for a cap (none: all remaining) and the remaining credits if known.
    static QString confirmText(std::optional<int> cap, std::optional<qint64> remaining);

    QLineEdit* capField() const { return m_cap; }
    QPushButton* runButton() const { return m_run; }
    QToolButton* refreshButton() const { return m_refresh; }
    QString creditText() const;
    QString renewsText() const;
    std::optional<QString> errorText() const { return m_error; }
    std::optional<SurplusResult> result() const { return m_result; }
    QWidget* resultCard() const { return m_resultCard; }

    void run();

signals:
    void usageLoaded();
    void runFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> loadUsage();
    QCoro::Task<void> confirmAndRun();
    // After a run went unanswered, once the server answers: the credit position. False when the
    // server did not answer.
    QCoro::Task<bool> rereadUsage();
    void render();

    bool m_started = false;
    bool m_loading = true;
    bool m_running = false;
    std::optional<HunterUsage> m_usage;
    std::optional<SurplusResult> m_result;
    std::optional<QString> m_error;
    QLabel* m_credit;
    QLabel* m_renews;
    QToolButton* m_refresh;
    QLineEdit* m_cap;
    QPushButton* m_run;
    QLabel* m_runningNote;
    QLabel* m_errorLabel;
    QWidget* m_errorCard;
    QWidget* m_resultCard = nullptr;
    QVBoxLayout* m_column;
};

}  // namespace kelvanto
