#pragma once

#include "core/help/help_content.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QWidget>

#include <exception>
#include <optional>

class QPushButton;
class QToolButton;

namespace velmora {
class BottomSheet;
}

namespace kelvanto {

class StateView;

// The fifty most recent messages of the enquiry mailbox, collected or not, each readable in full,
// processed by hand (or forced into a new lead), handed back to the other system by marking it
// unread, and linked to the lead or deal it produced. Everything in a message comes from whoever
// sent it and is shown as plain text.
class EnquiryInboxScreen : public QWidget {
    Q_OBJECT
public:
    explicit EnquiryInboxScreen(QWidget* parent = nullptr);

    static HelpContent helpContent();
    // The card's title: the subject, or "(no subject)" when it is missing or blank.
    static QString cardSubject(const QJsonObject& message);
    // The full view's title: the subject as it is, "(no subject)" only when it is missing.
    static QString fullSubject(const QJsonObject& message);
    // "Name <address>", "unknown" for a missing address; trimmed on the card, not in the full view.
    static QString senderLine(const QJsonObject& message, bool trimmed);

    bool isLoading() const { return m_loading; }
    StateView* stateView() const { return m_view; }
    QToolButton* refreshButton() const { return m_refresh; }
    bool isBusy(const QString& id) const { return m_busy.contains(id); }
    // The card of a message by its id; null when not shown.
    QWidget* card(const QString& id) const;
    // The chips' texts and the buttons of a card.
    QStringList chips(const QString& id) const;
    QPushButton* button(const QString& id, const QString& name) const;
    // The full-message sheet on show, if any.
    velmora::BottomSheet* fullView() const { return m_sheet; }

    void reload();
    void process(const QJsonObject& message, bool force = false);
    void handBack(const QJsonObject& message);
    void openLead(qint64 leadId);
    void openDeal(qint64 dealId);
    void showFull(const QJsonObject& message);

signals:
    void loadFinished();
    void actionFinished();
    void opened();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> load();
    // After a write went unanswered, once the server answers: the inbox as it is now, read
    // without the loading face. False when the server did not answer.
    QCoro::Task<bool> rereadQuietly();
    QCoro::Task<void> reprocess(QJsonObject message, bool force);
    QCoro::Task<void> markUnread(QJsonObject message);
    void render();
    QWidget* messageCard(const QJsonObject& message, QWidget* parent);

    StateView* m_view;
    QToolButton* m_refresh;
    QWidget* m_list = nullptr;
    bool m_started = false;
    bool m_loading = true;
    int m_generation = 0;
    std::exception_ptr m_error;
    std::optional<QJsonArray> m_messages;
    // The messages whose own call is running: each keeps its buttons off until its call ends,
    // whatever another message's call does meanwhile.
    QSet<QString> m_busy;
    QSet<QString> m_awaited;  // processed without an answer: busy until read again
    velmora::BottomSheet* m_sheet = nullptr;
};

}  // namespace kelvanto
