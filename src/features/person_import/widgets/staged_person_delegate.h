#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

namespace kelvanto {

class MasterContactsController;

// Paints the grouped list: a tinted group header (tick box in selection mode, domain, best
// organisation, count, fold arrow) and a person tile (avatar or tick box, name, bounce chip,
// address, organisation and position, the auto-map line with its buttons, the processed line,
// the company warning, the "do not process" line, the restore button and the status chip).
// Clicks on its parts are reported as actions.
class StagedPersonDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Action {
        toggleGroup,
        tickGroup,
        openPerson,
        tickPerson,
        accept,
        reject,
        undo,
        restore,
        copyName,
        copyEmail
    };
    Q_ENUM(Action)

    explicit StagedPersonDelegate(MasterContactsController* controller, QObject* parent = nullptr);
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The clickable parts of a row at `rect` (tests click them).
    QList<std::pair<Action, QRect>> hitAreas(const QModelIndex& index, const QRect& rect) const;
    // Where a person's company status warning chip sits in the row, or an empty rect when the
    // company's status is no warning sign.
    QRect warningChipRect(const QModelIndex& index, const QRect& rect) const;

signals:
    void activated(int row, kelvanto::StagedPersonDelegate::Action action);

private:
    QPointer<MasterContactsController> m_controller;
};

}  // namespace kelvanto
