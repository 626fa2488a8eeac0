#pragma once

#include "features/engagement/data/engagement_models.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QUrl>

#include <optional>

namespace kelvanto {

// The engagement sheet's list: first the summary (a row that holds the sheet's own summary
// widget), then one row per recorded event in the order the backend sent them. A contact behind a
// mail scanner can hold thousands of events, so they are painted, not built.
class EngagementTimelineModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        EventRole = Qt::UserRole + 1,
        IsSummaryRole,
        TitleRole,      // the type with its first character in capitals
        IconRole,       // the icon name of the type
        ColorRoleRole,  // the velmora::ColorRole of the type, as an int
        LikelyBotRole,
        LinkRole,         // the address the open button opens (a web link), or nothing
        AddressTextRole,  // an address that is not a web link, shown and never opened
    };
    using QAbstractListModel::QAbstractListModel;

    void setEvents(QList<EngagementEvent> events);
    const QList<EngagementEvent>& events() const { return m_events; }
    // The model row of an event.
    static int rowOfEvent(int event) { return event + 1; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    static QString titleFor(const QString& eventType);
    static QString iconFor(const QString& eventType);
    static int colorRoleFor(const QString& eventType);
    // The open-in-new address of an event: only an absolute http or https address.
    static std::optional<QUrl> launchableUrl(const QString& address);

private:
    QList<EngagementEvent> m_events;
};

// Paints one event: its icon in the type's colour, the title (with the robot mark of a likely
// automated event), the time as received, the campaign, the reason in the error colour on up to
// two lines, and the open-in-new button of a clicked link. The summary row is left to its widget.
class EngagementEventDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    struct Geometry {
        QRect icon;
        QRect title;
        QRect bot;  // empty unless likely automated
        QRect at;
        QRect campaign;
        QRect reason;
        QRect address;
        QRect open;  // empty without a web link
    };
    static Geometry geometry(const QRect& row, const QModelIndex& index, const QFont& base);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The list itself: the open button opens its link in the web browser (Return or Enter does the
// same for the current event); the robot mark and the open button explain themselves on hover.
class EngagementTimelineView : public QListView {
    Q_OBJECT
public:
    explicit EngagementTimelineView(QWidget* parent = nullptr);

    // The open button of a model row, in the viewport's coordinates (empty when it has none).
    QRect openButtonRect(int row) const;
    QRect botMarkRect(int row) const;
    int hoveredOpenRow() const { return m_hoverOpen; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void open(int row);
    void setHoverOpen(int row);

    int m_hoverOpen = -1;
};

}  // namespace kelvanto
