#pragma once

#include "features/pipeline/data/pipeline_models.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>

namespace kelvanto {

// The other contacts of a deal's company, one row each.
class DealParticipantsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        NameRole = Qt::DisplayRole,
        EmailRole = Qt::UserRole + 1,  // trimmed; empty when none
        PositionRole,                  // trimmed; empty when none
        MarkRole,                      // "doNotEmail", "targetProspect" or empty
        MarkToolTipRole,
    };

    explicit DealParticipantsModel(QList<DealContact> contacts, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<DealContact> m_contacts;
};

// Paints a participant as the person block of the sidebar draws one: the name with a do-not-email
// or target-prospect mark, the position (two lines at most) and the address.
class DealParticipantDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit DealParticipantDelegate(QObject* parent = nullptr);

    // Where a row's mark sits, if it has one.
    QRect markRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    void refreshFonts();
    QFont m_name;
    QFont m_small;
};

// The participants as one list that is as tall as its rows, for a panel inside a scrolling column.
// A click, or Return, Enter or Space on the current row, opens a participant who has an address.
class DealParticipantsView : public QListView {
    Q_OBJECT
public:
    DealParticipantsView(QList<DealContact> contacts, std::function<void(const QString& email)> openContact,
                         QWidget* parent = nullptr);

    DealParticipantsModel* participants() const { return m_model; }
    // The row's rectangle in the view, for tests and tooltips.
    QRect rowRect(int row) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void open(const QModelIndex& index);
    void fitHeight();

    DealParticipantsModel* m_model;
    std::function<void(const QString&)> m_openContact;
    int m_fittedWidth = -1;
};

}  // namespace kelvanto
