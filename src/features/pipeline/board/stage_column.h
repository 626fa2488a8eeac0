#pragma once

#include "features/pipeline/board/deal_column.h"
#include "features/pipeline/data/pipeline_models.h"

#include <QList>
#include <QWidget>

class QLabel;

namespace kelvanto {

// One stage of the board: a header with the stage's mark, name, count and total, then the list of
// its shown deals (a model and painted cards, so a column of thousands costs only what is in
// sight). Deals of other stages may be dropped anywhere on it; reordering within the column happens
// on the cards only, and only while `reorderAllowed`. The column lights up while a deal it takes
// hovers where no card takes it.
class StageColumn : public QWidget {
    Q_OBJECT
public:
    StageColumn(const PipelineStage& stage, QList<Deal> deals, int width, bool reorderAllowed,
                QWidget* parent = nullptr);

    const PipelineStage& stage() const { return m_model->stage(); }
    const QList<Deal>& deals() const { return m_model->deals(); }
    DealColumnModel* model() const { return m_model; }
    DealColumnView* view() const { return m_view; }
    // The total line, or null when the column has none.
    QLabel* totalLabel() const;
    QLabel* countLabel() const { return m_count; }
    // "Drop a deal here", shown instead of the list while no deal is shown.
    QLabel* emptyHint() const { return m_hint; }
    bool isHighlighted() const { return m_highlighted; }
    // Shows `deals` instead; the list keeps how far it was scrolled and its current card.
    void setDeals(QList<Deal> deals, bool reorderAllowed);
    void setColumnWidth(int width);
    // Redraws in the current theme's colours.
    void refreshTheme();

    // "£1,234,567": whole pounds, halves away from zero.
    static QString money(double total);
    // The mark's colour: green for a won stage, the error colour for a lost one, else primary.
    static QColor markColor(const PipelineStage& stage);

signals:
    void openRequested(qint64 dealId);
    void dropRequested(qint64 dealId, const kelvanto::PipelineStage& stage,
                       const kelvanto::DealDropPoint& point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setHighlighted(bool on);
    // Whether the column itself takes a drag carrying `data` (a deal of another stage).
    bool takes(const QMimeData* data) const;
    void dropOnColumn(const QMimeData* data);

    DealColumnModel* m_model;
    DealColumnView* m_view;
    QWidget* m_mark;
    QLabel* m_totalLabel = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_hint = nullptr;
    bool m_highlighted = false;
};

}  // namespace kelvanto
