#pragma once

#include "features/company/data/company_models.h"

#include <QAbstractListModel>
#include <QSet>
#include <QStyledItemDelegate>

namespace kelvanto {

// A filing category made readable: "confirmation-statement" reads "Confirmation Statement".
QString prettyFilingCategory(const QString& category);

// The filings on show, each with whether its document is being fetched or has a local copy.
class FilingHistoryModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        SubtitleRole = Qt::UserRole + 1,  // date and readable category, " · " between
        DocumentIdRole,                   // empty without a document
        HasDocumentRole,
        BusyRole,
        DownloadedRole,
        AccountsRole,  // the category is "accounts"
    };

    using QAbstractListModel::QAbstractListModel;

    void setFilings(QList<FilingItem> filings);
    void setMarks(QSet<QString> busy, QSet<QString> downloaded);
    const QList<FilingItem>& filings() const { return m_filings; }
    FilingItem filing(int row) const { return m_filings.value(row); }

    // The row's title: the description, else the type, else "Filing".
    static QString title(const FilingItem& filing);
    static QString subtitle(const FilingItem& filing);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<FilingItem> m_filings;
    QSet<QString> m_busy;
    QSet<QString> m_downloaded;
};

// One filing painted at a fixed height: its icon, title and date line, and at the end a progress
// ring while its document is fetched, else "View" and a download (or green downloaded) button.
class FilingRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 56;

    using QStyledItemDelegate::QStyledItemDelegate;

    // Where the buttons of a row painted in `row` are.
    static QRect downloadButtonRect(const QRect& row);
    static QRect viewButtonRect(const QRect& row);
    static QRect ringRect(const QRect& row);
    // The download button's tooltip.
    static QString downloadToolTip(bool downloaded);

    // The progress rings' turn, in degrees (the list advances it while something is busy).
    void setSpinAngle(int degrees) { m_angle = degrees; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    void viewRequested(int row);
    void downloadRequested(int row);

private:
    int m_angle = 0;
};

}  // namespace kelvanto
