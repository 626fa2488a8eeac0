#pragma once

#include <QStyledItemDelegate>

#include <memory>

class QLabel;

namespace kelvanto {

// One history entry, painted at a fixed height so that a thousand entries cost no more than the
// rows on show: the type icon, the title on up to two lines, the subtitle, the done tick of an
// open entry and an arrow when the entry opens to its full text. Overdue entries are amber.
// An opened entry grows by its full text, which sits under the header in a selectable label: the
// list's persistent editor of that row, so only opened rows hold a widget.
class TimelineEntryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static QColor overdueColor();  // amber, as the theme reads it

    explicit TimelineEntryDelegate(QObject* parent = nullptr);
    ~TimelineEntryDelegate() override;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The full text of an opened entry.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // The height a row of `width` takes for the entry at `index`, opened or not.
    int rowHeightFor(const QModelIndex& index, const QFont& font, int width) const;
    // The part of a row that the header (icon, title, subtitle, tick, arrow) takes.
    static QRect headerRect(const QRect& row, const QFont& font);

    // Where the tick of an open entry sits in a row's header.
    static QRect tickRect(const QRect& row);
    // The tick's tooltip for an entry that is (or is not) overdue.
    static QString tickToolTip(bool overdue);
    static int rowHeight(const QFont& font);

signals:
    void tickClicked(const QModelIndex& index);
    void entryClicked(const QModelIndex& index);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    int bodyHeight(const QString& text, int rowWidth) const;

    // Measures the full text exactly as the label that shows it lays it out.
    mutable std::unique_ptr<QLabel> m_measure;
};

}  // namespace kelvanto
