#pragma once

#include "features/leads/data/lead_models.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>

namespace kelvanto {

// The signals of To Process, in the order received, and whether one of them is being processed
// (every row's buttons then wait).
class SignalListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        SignalRole = Qt::UserRole + 1,
        SignalIdRole,
        BusyRole,
        CountsLineRole,    // "ACME LTD  ·  1 opens · 0 clicks"
        CampaignLineRole,  // "Campaign: June", or empty
        AddLabelRole,      // "Add lead (matched)" or "Add lead"
        MarkIconRole,      // "link" or "question_mark"
        WaitingRole,       // what the row says while its processing went unanswered, or empty
    };
    using QAbstractListModel::QAbstractListModel;

    // Everything anew (a load).
    void setSignals(QList<LeadSignal> list);
    // Takes out the rows of one signal; the others keep their places.
    void removeSignal(qint64 signalId);
    // A signal whose processing went out without an answer: its row stays, saying so, and offers
    // neither button until a read shows what the server holds. A load ends every wait.
    void setWaiting(qint64 signalId, const QString& note);
    bool isWaiting(qint64 signalId) const { return m_waiting.contains(signalId); }
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    const QList<LeadSignal>& leadSignals() const { return m_signals; }
    // The row of a signal, or -1.
    int rowOf(qint64 signalId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    static QString countsLine(const LeadSignal& signal);
    static QString campaignLine(const LeadSignal& signal);
    static QString addLabel(const LeadSignal& signal);
    static QString markIcon(const LeadSignal& signal);
    // "Sent — waiting for the server"
    static QString waitingNote();

private:
    QList<LeadSignal> m_signals;
    QHash<qint64, QString> m_waiting;
    bool m_busy = false;
};

enum class SignalButton { none, add, dismiss };

// Where each part of a signal row stands, in the row's coordinates.
struct SignalRowGeometry {
    QRect email;
    QRect mark;
    QRect counts;
    QRect campaign;  // empty without a campaign
    QRect add;
    QRect dismiss;
};

// Paints a signal row: the address with its matched or unmatched mark, who and how often, the
// campaign, and the "Add lead" and "Dismiss" buttons, over a divider.
class SignalRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static int rowHeight(bool withCampaign, const QFont& base);
    static SignalRowGeometry geometry(const QRect& row, const LeadSignal& signal, const QFont& base);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The list of signals. The painted buttons answer the pointer as buttons do; from the keyboard,
// Left and Right choose a row's button, Return, Enter or Space presses it and Delete dismisses.
class SignalListView : public QListView {
    Q_OBJECT
public:
    explicit SignalListView(QWidget* parent = nullptr);

    SignalListModel* signalModel() const;
    // A button of a row, in the viewport's coordinates (empty when the row is not laid out).
    QRect buttonRect(int row, SignalButton button) const;
    // The button under the pointer, and the row it belongs to.
    SignalButton hoveredButton() const { return m_hoverButton; }
    int hoveredRow() const { return m_hoverRow; }
    // The button the keyboard presses on the current row.
    SignalButton focusedButton() const { return m_focusButton; }

signals:
    void buttonClicked(qint64 signalId, kelvanto::SignalButton button);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    SignalButton buttonAt(const QPoint& pos, int* row) const;
    void setHover(int row, SignalButton button);
    void press(int row, SignalButton button);

    int m_hoverRow = -1;
    SignalButton m_hoverButton = SignalButton::none;
    int m_pressRow = -1;
    SignalButton m_pressButton = SignalButton::none;
    SignalButton m_focusButton = SignalButton::add;
};

}  // namespace kelvanto
