#pragma once

#include "features/company/data/company_models.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

namespace kelvanto {

// What a row of register search results ends with. `watchingWaiting`: watched here, not yet
// taken by the backend.
enum class SearchRowEnd { chevron, watch, watching, watchingWaiting };

// One row as shown: the company's title, one or two lines under it, and its end.
struct SearchRow {
    QString companyNumber;
    QString title;
    QString subtitle;
    QString secondLine;  // empty: a two-line row
    SearchRowEnd end = SearchRowEnd::chevron;
};

// The rows of a register search, for a list view painted by SearchResultDelegate.
class SearchResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kNumberRole = Qt::UserRole + 1;
    static constexpr int kSubtitleRole = Qt::UserRole + 2;
    static constexpr int kSecondLineRole = Qt::UserRole + 3;
    static constexpr int kEndRole = Qt::UserRole + 4;  // a SearchRowEnd as int

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void setRows(QList<SearchRow> rows);
    const QList<SearchRow>& rows() const { return m_rows; }
    void setEnd(const QString& companyNumber, SearchRowEnd end);
    // The row of a number, -1 when none.
    int rowOf(const QString& companyNumber) const;

private:
    QList<SearchRow> m_rows;
};

// Paints search rows at a fixed height (taller with a second line), the title and lines cut with
// an ellipsis, and the row's end: a chevron, a "Watch" button or a "Watching" mark. A click on
// "Watch" is reported by watchClicked().
class SearchResultDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where a row's end is drawn within the row's rectangle.
    QRect endRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;

signals:
    void watchClicked(const QModelIndex& index);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

// The lines of a search result: on the map sheet one line joining number, status and address;
// on the add-company screen "No. …", status and incorporation date, with the address under it.
SearchRow mapSheetRow(const CompanySearchResult& result);
SearchRow addCompanyRow(const CompanySearchResult& result, bool watched);

}  // namespace kelvanto
