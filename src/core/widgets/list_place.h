#pragma once

#include <QVariant>
#include <QVariantList>

class QAbstractItemView;

namespace kelvanto {

// Where a list view stands: how far it is scrolled, and its current and selected rows by a key
// (the value of one model role, such as an id). Taken before the model is reset and put back
// after, so an update neither throws the list back to its top nor loses the rows the user was on.
struct ListPlace {
    int scroll = 0;
    QVariant current;
    QVariantList selected;
};

ListPlace takeListPlace(const QAbstractItemView& view, int keyRole);
// Rows whose key is gone stay unselected; the scroll position is kept within the new range. A list
// out of sight is left to lay itself out when it shows.
void restoreListPlace(QAbstractItemView& view, const ListPlace& place, int keyRole);

}  // namespace kelvanto
