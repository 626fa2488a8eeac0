#pragma once

#include "features/contacts/data/person_dossier.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

namespace kelvanto {

// The icon of an e-mail event's kind, matched exactly (letter case included); any other kind gets
// the plain envelope.
QString eventIconName(const QString& eventType);

// One row per e-mail event, in the order received. The rows are painted by EmailEventDelegate, so
// thousands of events cost no widgets.
class EmailEventsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IconNameRole = Qt::UserRole + 1,
        MachineRole,    // bool: looks automated
        LinesRole,      // QStringList: campaign, reason, url (each only when present), then the time
        LineKindsRole,  // QStringList of the same length: "campaign", "reason", "url", "time"
        OpacityRole,    // double
    };

    explicit EmailEventsModel(QList<PersonEvent> events, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    static const QString machineTip;

private:
    QList<PersonEvent> m_events;
};

// Paints an event row: icon, kind (with a robot mark when automated), the muted lines under it,
// the whole row at the model's opacity. The robot mark has its own tooltip.
class EmailEventDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where the robot mark of an automated row is drawn, in the view's coordinates.
    static QRect robotRect(const QStyleOptionViewItem& option, const QModelIndex& index);
};

}  // namespace kelvanto
