#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QAction;

namespace velmora {
class Chip;
class IconLabel;
}  // namespace velmora

namespace kelvanto {

class PipelineBoardController;

// The bar above the board's columns: search, status, source pipeline, sort, the three switches,
// "Clear", the count and, while a sort is applied, why dragging within a column is paused. It
// changes only the controller's filter settings and wraps onto further lines when narrow.
class PipelineFilterBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSearchWidth = 260;

    explicit PipelineFilterBar(PipelineBoardController& controller, QWidget* parent = nullptr);

    // Shows the controller's settings, the board's pipelines and the count.
    void sync(int shown, int total);

    QLineEdit* searchField() const { return m_search; }
    QAction* clearSearchAction() const { return m_clearSearch; }
    QComboBox* statusBox() const { return m_status; }
    QComboBox* pipelineBox() const { return m_pipeline; }
    QComboBox* sortBox() const { return m_sort; }
    velmora::Chip* attentionChip() const { return m_attention; }
    velmora::Chip* noNextStepChip() const { return m_noNext; }
    velmora::Chip* mineChip() const { return m_mine; }
    QPushButton* clearButton() const { return m_clear; }
    QLabel* countLabel() const { return m_count; }
    velmora::IconLabel* sortInfo() const { return m_info; }

    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

private:
    PipelineBoardController& m_controller;
    QLineEdit* m_search;
    QAction* m_clearSearch;
    QComboBox* m_status;
    QComboBox* m_pipeline;
    QComboBox* m_sort;
    velmora::Chip* m_attention;
    velmora::Chip* m_noNext;
    velmora::Chip* m_mine;
    QPushButton* m_clear;
    QLabel* m_count;
    velmora::IconLabel* m_info;
    bool m_syncing = false;
};

}  // namespace kelvanto
