#pragma once

#include "features/leads/data/lead_models.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

namespace kelvanto {

// The parked leads as the list shows them: a heading and the rows of the snoozed leads, then a
// heading and the rows of the merged ones, each in the order received. Leads of any other status
// are left out, and a section without leads has no heading.
class ParkedLeadsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { heading, snoozed, merged };
    enum Roles {
        KindRole = Qt::UserRole + 1,
        LeadRole,
        LeadIdRole,    // rows only
        TitleRole,     // a heading's name ("Snoozed") or a lead's title
        SubtitleRole,  // a heading's muted line or a row's subtitle
        CountRole,     // a heading's number of leads
        KeyRole,       // stays with a heading or a lead across loads
    };
    using QAbstractListModel::QAbstractListModel;

    void setLeads(const QList<Lead>& leads);
    // The row of a lead, or -1.
    int rowOf(qint64 leadId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The subtitle of a snoozed row and of a merged row.
    static QString snoozedSubtitle(const Lead& lead);
    static QString mergedSubtitle(const Lead& lead);

private:
    struct Item {
        Kind kind;
        Lead lead;      // rows
        int count = 0;  // headings
    };
    QList<Item> m_items;
};

// Paints the headings ("Snoozed (2)" with the count in bold, a muted line under it) and the rows
// (the snooze or merge mark, the title, the subtitle and a chevron).
class ParkedLeadDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The parts of a row, in its coordinates.
    struct RowGeometry {
        QRect icon;
        QRect title;
        QRect subtitle;
        QRect chevron;
    };
    static RowGeometry rowGeometry(const QRect& row, int subtitleLines, const QFont& base);
    // The lines a row's subtitle takes at the list's width: one for a snoozed lead, up to two for
    // a merged one.
    static int subtitleLines(const QModelIndex& index, int width, const QFont& base);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The list: a row opens its lead on a click, or from the keyboard with Return or Enter.
class ParkedLeadsView : public QListView {
    Q_OBJECT
public:
    explicit ParkedLeadsView(QWidget* parent = nullptr);

signals:
    void leadActivated(qint64 leadId);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    qint64 leadAt(const QModelIndex& index) const;
};

}  // namespace kelvanto
