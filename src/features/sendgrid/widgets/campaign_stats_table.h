#pragma once

#include "features/sendgrid/data/campaign_stats_export.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QStyledItemDelegate>

#include <optional>

namespace kelvanto {

// The campaign matrix as a table: the campaign column, then the ten figure columns as counts or
// as percentages of their base, with a heat fill per column. The column maxima are worked out
// once per change of rows or mode, not in every paint.
class CampaignStatsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Roles { RowRole = Qt::UserRole + 1, ShortDateRole, HeatRole, BadRole };
    static constexpr int kCampaignWidth = 200;
    static constexpr int kFigureWidth = 78;

    using QAbstractTableModel::QAbstractTableModel;

    void setRows(QList<CampaignMatrixRow> rows);
    const QList<CampaignMatrixRow>& rows() const { return m_rows; }
    void setPercent(bool percent);
    bool percent() const { return m_percent; }
    void setHeat(bool heat);
    bool heat() const { return m_heat; }
    const QList<double>& maxima() const { return m_maxima; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The number behind a figure cell in a mode, or none ("—" or an empty cell).
    static std::optional<double> cellValue(const CampaignMatrixRow& row, const CampaignStatsColumn& column,
                                           bool percent);
    static QString cellText(const CampaignMatrixRow& row, const CampaignStatsColumn& column, bool percent);
    // Per column, the largest value over the rows in the mode; 1 when none is above 0.
    static QList<double> columnMaxima(const QList<CampaignMatrixRow>& rows, bool percent);
    // The fill's opacity: 0.08 to 0.46 by the value's share of the column's maximum; none with
    // heat off or without a value above 0.
    static std::optional<double> heatOpacity(std::optional<double> value, double max, bool heat);
    // "CAMPAIGN", then each screen label in capitals.
    static QStringList headings();

private:
    void recomputeMaxima();

    QList<CampaignMatrixRow> m_rows;
    QList<double> m_maxima;
    bool m_percent = false;
    bool m_heat = true;
};

// Paints the campaign cell (name, send date, chevron) and the figure cells with their heat.
class CampaignStatsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kRowHeight = 56;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The header band: bold small muted capitals, centred, on a tinted band with a divider under it.
class CampaignStatsHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit CampaignStatsHeader(QWidget* parent = nullptr);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sizeHint() const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The campaign column takes the width the figures leave, never less than its own: the table
    // fills a wide window and scrolls sideways in a narrow one.
    void fitWidth();
};

}  // namespace kelvanto
