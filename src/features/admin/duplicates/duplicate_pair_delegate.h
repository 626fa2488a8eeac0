#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>

namespace kelvanto {

class DuplicateCompaniesController;
struct MergeSuggestion;

// The pairs the controller has on show, one row each, in its order.
class DuplicatePairsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { FromNumberRole = Qt::UserRole + 1, TargetNumberRole, ConfidenceRole };

    explicit DuplicatePairsModel(DuplicateCompaniesController* controller, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Reads the rows again after the controller changed them.
    void refresh();
    // Repaints every row (busy marks changed; the rows did not).
    void repaintAll();
    DuplicateCompaniesController* controller() const { return m_controller; }
    // The pair on row `row`; rows are valid only between refreshes.
    const MergeSuggestion& pair(int row) const;

private:
    QPointer<DuplicateCompaniesController> m_controller;
    int m_rows = 0;
};

// Paints a pair as a card of its own height: band pill and contact count, the duplicate, "merge
// into", the target, the evidence and reasons (hidden once the administrator chose the target),
// and the three actions, which it reports when clicked. A row's height depends on the width only
// through the wrapped warning and the button rows, so working it out costs a few additions.
class DuplicatePairDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Action { none, notSame, choose, merge };

    explicit DuplicatePairDelegate(QObject* parent = nullptr);

    // The width rows are laid out for (the view's viewport).
    void setWidth(int width);
    int width() const { return m_width; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where an action's button is drawn in a row at `rowRect`; empty when the row has none.
    QRect actionRect(const QModelIndex& index, const QRect& rowRect, Action action) const;
    // Whether the action can be used now.
    static bool isEnabled(const QModelIndex& index, Action action);
    // The texts painted on a row, top to bottom, for tests and screen readers.
    static QStringList shownTexts(const QModelIndex& index);

signals:
    void actionClicked(const QString& fromNumber, kelvanto::DuplicatePairDelegate::Action action);

private:
    Action actionAt(const QModelIndex& index, const QRect& rowRect, const QPoint& pos) const;

    int m_width = 600;
};

}  // namespace kelvanto
