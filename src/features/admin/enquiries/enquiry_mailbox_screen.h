#pragma once

#include "core/help/help_content.h"
#include "velmora_design/velmora_colors.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QWidget>

#include <exception>
#include <optional>

class QToolButton;

namespace velmora {
class ToggleSwitch;
}  // namespace velmora

namespace kelvanto {

class AdminEntry;
class StateView;

// How the backend's collection of enquiry e-mails is doing on this system: its health, the switch
// for the automatic check here, "Check now", the way into the inbox and the mailbox's details.
class EnquiryMailboxScreen : public QWidget {
    Q_OBJECT
public:
    explicit EnquiryMailboxScreen(QWidget* parent = nullptr);

    static HelpContent helpContent();

    // The face of a "health" value; anything but the five known words (a missing value too) is
    // "Unknown". A fixed colour, when valid, wins over the role.
    struct HealthLook {
        QString title;
        QString icon;
        velmora::ColorRole role = velmora::ColorRole::onSurfaceVariant;
        QColor fixed;
    };
    static HealthLook healthLook(const QJsonValue& health);

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    StateView* stateView() const { return m_view; }
    // Parts of the status view; null while it is not on show.
    velmora::ToggleSwitch* switchBox() const;
    AdminEntry* checkNowTile() const;
    AdminEntry* inboxTile() const;
    QToolButton* refreshButton() const;
    // The value shown beside a detail's label; empty when there is no such line.
    QString detail(const QString& label) const;

    void reload();
    void setEnabledHere(bool enabled);
    void pollNow();

signals:
    void loadFinished();
    void actionFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> load();
    QCoro::Task<void> switchCheck(bool enabled);
    QCoro::Task<void> poll();
    // After a write went unanswered, once the server answers: the mailbox's state read without
    // the loading face. False when the server did not answer.
    QCoro::Task<bool> rereadQuietly();
    void render();
    QWidget* body(const QJsonObject& status);

    StateView* m_view;
    QWidget* m_content = nullptr;
    bool m_started = false;
    bool m_loading = true;
    bool m_busy = false;
    int m_generation = 0;
    std::exception_ptr m_error;
    std::optional<QJsonObject> m_status;
};

}  // namespace kelvanto
