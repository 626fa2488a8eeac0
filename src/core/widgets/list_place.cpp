#include "core/widgets/list_place.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QScrollBar>

namespace kelvanto {

ListPlace takeListPlace(const QAbstractItemView& view, int keyRole) {
    ListPlace place;
    place.scroll = view.verticalScrollBar()->value();
    if (view.currentIndex().isValid()) place.current = view.currentIndex().data(keyRole);
    if (const QItemSelectionModel* selection = view.selectionModel())
        for (const QModelIndex& index : selection->selectedIndexes())
            place.selected.append(index.data(keyRole));
    return place;
}

void restoreListPlace(QAbstractItemView& view, const ListPlace& place, int keyRole) {
    QAbstractItemModel* model = view.model();
    QItemSelectionModel* selection = view.selectionModel();
    if (model && selection && (place.current.isValid() || !place.selected.isEmpty())) {
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            const QVariant key = index.data(keyRole);
            if (place.current.isValid() && key == place.current)
                selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            if (place.selected.contains(key)) selection->select(index, QItemSelectionModel::Select);
        }
    }
    // A list out of sight is laid out when it shows (and keeps its scroll position meanwhile); one
    // on show is laid out now, so the scroll range is the new one before the position goes back.
    if (!view.isVisible()) return;
    view.doItemsLayout();
    view.verticalScrollBar()->setValue(place.scroll);
}

}  // namespace kelvanto
