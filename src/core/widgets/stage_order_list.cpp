/*
 * Shows a list whose rows are reordered by dragging or from the keyboard, and reports the whole
 * new order of ids. The two ways differ: a drop lets Qt move the row and compares order() before
 * and after, while moveRow() works out the new order and emits it without touching the rows shown.
 */
#include "core/widgets/stage_order_list.h"

#include "core/widgets/name_entry_dialog.h"

#include <QKeyEvent>

namespace kelvanto {

StageOrderList::StageOrderList(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("stageList"));
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setSpacing(2);
}

QList<qint64> StageOrderList::order() const {
    QList<qint64> ids;
    for (int i = 0; i < count(); ++i) ids << item(i)->data(kStageIdRole).toLongLong();
    return ids;
}

// With ids 1, 2, 3, 4, moving row 0 to row 2 reports 2, 3, 1, 4. A row out of range, or a move
// onto itself, reports nothing.
void StageOrderList::moveRow(int from, int to) {
    QList<qint64> ids = order();
    if (from < 0 || from >= ids.size() || to < 0 || to >= ids.size() || from == to) return;
    // The row's place after the move, so no correction for the row taken out is needed.
    ids.move(from, to);
    emit reordered(ids);
}

void StageOrderList::dropEvent(QDropEvent* event) {
    // The list moves the row itself; the order is read back from what it then shows.
    const QList<qint64> before = order();
    QListWidget::dropEvent(event);
    const QList<qint64> after = order();
    // A row dropped back in its place is no change, and a drop that altered the number of rows is
    // not a reordering.
    if (after != before && after.size() == before.size()) emit reordered(after);
}

void StageOrderList::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & Qt::AltModifier) {
        const int row = currentRow();
        // At either end of the list the key falls through to the base class.
        if (event->key() == Qt::Key_Up && row > 0) return moveRow(row, row - 1);
        if (event->key() == Qt::Key_Down && row >= 0 && row + 1 < count()) return moveRow(row, row + 1);
    }
    QListWidget::keyPressEvent(event);
}

QCoro::Task<std::optional<QString>> askStageName(QWidget* parent, QString title, QString start) {
    NameEntryTexts texts;
    texts.title = title;
    texts.fieldLabel = QStringLiteral("Stage name");
    texts.confirmLabel = QStringLiteral("Save");
    texts.dialogName = QStringLiteral("stageNameDialog");
    texts.fieldName = QStringLiteral("stageNameField");
    texts.cancelName = QStringLiteral("stageNameCancel");
    texts.confirmName = QStringLiteral("stageNameSave");
    texts.startText = start;
    return askName(parent, texts);
}

}  // namespace kelvanto

#include "moc_stage_order_list.cpp"
